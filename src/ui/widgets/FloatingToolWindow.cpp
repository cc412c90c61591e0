#include "ui/widgets/FloatingToolWindow.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace detail
{
AppSettings* findToolWindowSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}
} // namespace detail

FloatingToolWindow::FloatingToolWindow (const juce::String& title, const juce::String& key,
                                        std::unique_ptr<juce::Component> content, OwnerSlot& slot, bool resizable,
                                        int initialWidth, int initialHeight, int minimumWidth, int minimumHeight,
                                        int maximumWidth, int maximumHeight, bool useNativeTitleBar,
                                        std::function<void()> closeCallback, bool alwaysOnTop,
                                        bool escapeKeyTriggersCloseButton, bool addToDesktop,
                                        bool forwardKeysToMainWindow, std::optional<juce::Point<int>> initialPosition)
    : juce::DialogWindow (title,
                          content != nullptr ? ThemeColours::find (*content, ThemeColours::surface2)
                                             : ThemeColours::findCurrent (ThemeColours::surface2),
                          escapeKeyTriggersCloseButton, addToDesktop, 1.0f)
    , settingsKey (key)
    , ownerSlot (slot)
    , onClose (std::move (closeCallback))
{
    JUCE_ASSERT_MESSAGE_THREAD

    setUsingNativeTitleBar (useNativeTitleBar);
    setResizable (resizable, false);
    setResizeLimits (minimumWidth, minimumHeight, maximumWidth, maximumHeight);
    setContentOwned (content.release(), false);

    // The window this one replaces goes first: deleting it stores its state, so a window reopened
    // under the same key opens where the last one was left.
    ownerSlot.reset();

    placeWindow (*this, settingsKey, initialWidth, initialHeight, initialPosition);

    if (alwaysOnTop)
        setAlwaysOnTop (true);

    setVisible (true);

    ownerSlot.reset (this);

    if (forwardKeysToMainWindow)
    {
        if (auto* mainWindow = findMainWindow())
        {
            forwarder.setTarget (mainWindow);
            addKeyListener (&forwarder);
        }
    }
}

FloatingToolWindow::~FloatingToolWindow()
{
    removeKeyListener (&forwarder);

    rememberWindowState (*this, settingsKey);

    // Deleted other than through the slot (by a parent, say): the slot must not keep a dangling window.
    if (ownerSlot.get() == this)
        (void) ownerSlot.release();

    onClose = nullptr;
    clearContentComponent();
}

juce::Component* FloatingToolWindow::findMainWindow()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getMainWindowComponent() : nullptr;
}

void FloatingToolWindow::rememberWindowState (juce::ResizableWindow& window, const juce::String& settingsKey)
{
    if (settingsKey.isNotEmpty())
        if (auto* settings = detail::findToolWindowSettings())
            settings->windowPos.setProperty (settingsKey, window.getWindowStateAsString(), nullptr);
}

void FloatingToolWindow::placeWindow (juce::ResizableWindow& window, const juce::String& settingsKey,
                                      int initialWidth, int initialHeight,
                                      std::optional<juce::Point<int>> initialPosition)
{
    if (settingsKey.isNotEmpty())
    {
        if (auto* settings = detail::findToolWindowSettings())
        {
            const auto state = settings->windowPos.getProperty (settingsKey).toString();

            // A state that cannot be read would leave the window with no size at all; it is then
            // placed as if nothing had been remembered.
            if (state.isNotEmpty() && window.restoreWindowStateFromString (state) && !window.getBounds().isEmpty())
                return;
        }
    }

    if (initialPosition.has_value())
    {
        window.setBounds (initialPosition->x, initialPosition->y, initialWidth, initialHeight);
        return;
    }

    juce::Component* centreOver = nullptr;
    if (auto* mainWindow = findMainWindow())
    {
        centreOver = mainWindow;
        if (auto* mainResizable = dynamic_cast<juce::ResizableWindow*> (mainWindow))
            if (auto* content = mainResizable->getContentComponent())
                centreOver = content;
    }
    window.centreAroundComponent (centreOver, initialWidth, initialHeight);
}

void FloatingToolWindow::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface2));
    juce::DialogWindow::paint (g);
}

void FloatingToolWindow::closeButtonPressed()
{
    if (onClose != nullptr)
    {
        // The callback may delete this window itself (through its owner), so it runs from a copy
        // and the window checks afterwards that it still exists.
        juce::Component::SafePointer<FloatingToolWindow> self (this);
        auto callback = onClose;
        callback();
        if (self == nullptr)
            return;
    }

    // Deletes this window; nothing may touch a member after it.
    if (ownerSlot.get() == this)
        ownerSlot.reset();
}

bool FloatingToolWindow::escapeKeyPressed()
{
    closeButtonPressed();
    return true;
}
