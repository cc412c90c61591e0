#include "app/AudioSettingsDialog.h"

#include "audio/AudioEngine.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/UserDialogs.h"
#include "models/PianoBarDataModel.h"
#include "settings/AppSettings.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace AudioSettingsDialogDetail
{
LvAudioDeviceManager* findDeviceManager (AppContext& context)
{
    auto* engine = context.getAudioEngine();
    return engine != nullptr ? engine->getDeviceManager() : nullptr;
}

// The dialog on the screen, if any: it listens to the device manager, so it must not outlive it.
juce::Component::SafePointer<juce::Component>& getOpenDialog()
{
    static juce::Component::SafePointer<juce::Component> dialog;
    return dialog;
}
} // namespace AudioSettingsDialogDetail

bool AudioSettingsDialog::canShow (AppContext& context)
{
    return AudioSettingsDialogDetail::findDeviceManager (context) != nullptr;
}

void AudioSettingsDialog::show (AppContext& context, const juce::String& title)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* deviceManager = AudioSettingsDialogDetail::findDeviceManager (context);
    if (deviceManager == nullptr)
        return;

    // One dialog at a time: a song that starts playing while the start-up report's dialog is open
    // asks for the same settings again.
    if (auto* open = AudioSettingsDialogDetail::getOpenDialog().getComponent())
    {
        open->toFront (true);
        return;
    }

    // The dismissal looks the context up again: the dialog may outlive the one that opened it.
    AudioSettingsDialogDetail::getOpenDialog() = context.getUserDialogs().showAudioDeviceSettings (
        title, *deviceManager, context.getMainWindowComponent(), [] { dismissed(); });
}

void AudioSettingsDialog::close()
{
    AudioSettingsDialogDetail::getOpenDialog().deleteAndZero();
}

void AudioSettingsDialog::dismissed()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* context = AppContext::getInstance();
    if (context == nullptr || context->isShuttingDown())
        return;

    // Notes held while the device changed would otherwise hang on the new device.
    if (auto* pianoBar = context->getDataModelStore().tryGet<PianoBarDataModel>())
        pianoBar->allNotesOff();

    auto* settings = context->getAppSettings();
    auto* deviceManager = AudioSettingsDialogDetail::findDeviceManager (*context);
    if (settings == nullptr || deviceManager == nullptr)
        return;

    // A manager that was never given a device setup has no state; the stored one is then kept
    // rather than erased, so the next start still tries the device the user chose before.
    if (const auto state = deviceManager->createStateXml())
        settings->setAudioDeviceState (state.get());

    settings->saveIfNeeded();
}
