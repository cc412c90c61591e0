/*
 * Assembles a tabbed modal window, starts it without blocking and finishes the work in a callback
 * once it is dismissed. showSettings moves the tabs into a button panel and the panel into the
 * window, which then owns them all; the helpers hold safe pointers that turn null when it is
 * deleted. The callback runs closed(), which calls applyPages for a non-zero result and then
 * stores the window state and active tab. Device recovery is suppressed before the audio page is
 * built and released in closed().
 */
#include "ui/settings/SettingsDialog.h"

#include "audio/AudioEngine.h"
#include "audio/LvAudioDeviceManager.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/AudioDeviceSelectorFactory.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/settings/GeneralSettingsComponent.h"
#include "ui/settings/KeystrokSettingsComponent.h"
#include "ui/settings/SettingsPage.h"
#include "ui/settings/ThemeSettings.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/widgets/FloatingToolWindow.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace settings_dialog_detail
{
// The pointer outlives each dialog and turns null by itself when the window is deleted, so no way
// of closing has to reset it.
juce::Component::SafePointer<juce::DialogWindow>& openWindow()
{
    static juce::Component::SafePointer<juce::DialogWindow> window;
    return window;
}

juce::Component::SafePointer<juce::TabbedComponent>& openTabs()
{
    static juce::Component::SafePointer<juce::TabbedComponent> tabs;
    return tabs;
}

void suppressDeviceRecovery (bool suppress)
{
    if (auto* context = AppContext::getInstance())
        if (auto* player = context->getSongAudioPlayer())
            player->setRecoverySuppressed (suppress);
}

LvAudioDeviceManager* findDeviceManager()
{
    auto* context = AppContext::getInstance();
    auto* engine = context != nullptr ? context->getAudioEngine() : nullptr;
    return engine != nullptr ? engine->getDeviceManager() : nullptr;
}

/** "Ok": every page with edits writes them, then the device state and the key mappings are stored. */
void applyPages (juce::TabbedComponent& tabs, AppSettings& settings)
{
    // Pages that change live objects, such as the key editor, fail the cast and are skipped. The
    // theme page may ask here whether to save, so the loop can wait for an answer.
    for (int i = 0; i < tabs.getNumTabs(); ++i)
        if (auto* page = dynamic_cast<SettingsPage*> (tabs.getTabContentComponent (i)))
            page->applySettings (settings);

    // With no state to store, the one saved earlier stays.
    if (auto* deviceManager = findDeviceManager())
        if (const auto state = deviceManager->createStateXml())
            settings.setAudioDeviceState (state.get());

    settings.saveRecentLists();
}

// Either pointer is null if the window was deleted directly, as close() does, and the steps that
// need it are skipped. During shut-down it returns before using the settings or the player.
void closed (int result, juce::DialogWindow* window, juce::TabbedComponent* tabs)
{
    auto* context = AppContext::getInstance();
    if (context == nullptr || context->isShuttingDown())
        return;

    suppressDeviceRecovery (false);
    auto* settings = context->getAppSettings();

    if (result != 0 && settings != nullptr && tabs != nullptr)
        applyPages (*tabs, *settings);

    // Place and tab are stored after "Cancel" too, as they do not depend on the result.
    if (window != nullptr)
        FloatingToolWindow::rememberWindowState (*window, IDs::SettingsDlg.toString());
    if (settings != nullptr && tabs != nullptr)
        settings->windowPos.setProperty (IDs::SettingsDlg_ActiveTab, tabs->getCurrentTabIndex(), nullptr);

    // A close by the window's button skips the body's callback: the flag is cleared here in any case.
    suppressDeviceRecovery (false);
}
} // namespace settings_dialog_detail

std::unique_ptr<juce::Component> SettingsDialog::createAudioPage (juce::AudioDeviceManager& deviceManager)
{
    auto selector = AudioDeviceSelectorFactory::create (deviceManager, 4);
    selector->setBounds (10, 30, 400, 400);
    return selector;
}

void SettingsDialog::close()
{
    // Does nothing when no dialog is open, since the pointer is null then.
    settings_dialog_detail::openWindow().deleteAndZero();
}

juce::DialogWindow* SettingsDialog::getOpenWindow()
{
    return settings_dialog_detail::openWindow().getComponent();
}

juce::TabbedComponent* SettingsDialog::getOpenTabs()
{
    return settings_dialog_detail::openTabs().getComponent();
}

void SettingsDialog::showSettings (AppTheme& theme)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    const auto transparent = juce::Colour (0x00000000);
    auto tabs = std::make_unique<juce::TabbedComponent> (juce::TabbedButtonBar::TabsAtTop);
    tabs->setSize (initialWidth, initialHeight);

    auto general = std::make_unique<GeneralSettingsComponent>();
    general->setSize (400, 400);
    // The last argument gives the page to the tabs. The order of the addTab calls fixes the index
    // stored as the active tab: General 0, Themes 1, Key Commands 2, Audio 3.
    tabs->addTab (TRANS ("General"), transparent, general.release(), true);

    auto themes = std::make_unique<ThemeSettings> (theme);
    themes->setSize (400, 400);
    tabs->addTab (TRANS ("Themes"), transparent, themes.release(), true);

    auto keys = std::make_unique<KeystrokSettingsComponent>();
    keys->setSize (400, 400);
    tabs->addTab (TRANS ("Key Commands"), transparent, keys.release(), true);

    // The audio page's device changes must not look like a lost device to the player.
    settings_dialog_detail::suppressDeviceRecovery (true);
    // Without a device manager an empty component fills the tab, so the tab count stays the same.
    std::unique_ptr<juce::Component> audio;
    if (auto* deviceManager = settings_dialog_detail::findDeviceManager())
        audio = createAudioPage (*deviceManager);
    else
        audio = std::make_unique<juce::Component>();
    tabs->addTab (TRANS ("Audio"), transparent, audio.release(), true);

    // Taken before the move below, which leaves tabs null; the later steps reach the tabs through
    // this pointer.
    juce::Component::SafePointer<juce::TabbedComponent> safeTabs (tabs.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (tabs), 0, ThemeColours::surface2, TRANS ("Ok"),
                                                          TRANS ("Cancel"), true);
    body->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    auto* context = AppContext::getInstance();
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = TRANS ("Settings");
    options.content.setOwned (body.release());
    options.componentToCentreAround = context != nullptr ? context->getMainWindowComponent() : nullptr;
    options.dialogBackgroundColour =
        juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    // Escape is left to the second button's shortcut, so it takes the same path as a click on
    // "Cancel".
    options.escapeKeyTriggersCloseButton = false;
    options.useNativeTitleBar = false;
    options.resizable = true;

    auto* window = options.create();
    window->setResizeLimits (300, 300, 800, 1000);
    FloatingToolWindow::placeWindow (*window, IDs::SettingsDlg.toString(), initialWidth, initialHeight, std::nullopt);

    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    const int activeTab =
        settings != nullptr ? (int) settings->windowPos.getProperty (IDs::SettingsDlg_ActiveTab, 0) : 0;
    // A stored index can be out of range: with four tabs, 7 becomes 3 and -1 becomes 0.
    safeTabs->setCurrentTabIndex (juce::jlimit (0, safeTabs->getNumTabs() - 1, activeTab), true);

    settings_dialog_detail::openWindow() = window;
    settings_dialog_detail::openTabs() = safeTabs;

    juce::Component::SafePointer<juce::DialogWindow> safeWindow (window);
    // The final argument makes the modal manager delete the window after the callback, so on a
    // normal close the callback still finds the window and tabs. It captures safe pointers because
    // close() can delete the window first.
    window->enterModalState (
        true,
        juce::ModalCallbackFunction::create (
            [safeWindow, safeTabs] (int result)
            { settings_dialog_detail::closed (result, safeWindow.getComponent(), safeTabs.getComponent()); }),
        true);
}
