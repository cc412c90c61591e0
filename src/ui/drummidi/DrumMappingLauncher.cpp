/*
 * Puts a button on the page that opens the drum mapping window, passing it the shared mapping
 * store and the selection from the application settings.
 */
#include "ui/drummidi/DrumMappingLauncher.h"

#include "document/AppContext.h"
#include "drummidi/SelectionSettingsFor.h"
#include "settings/AppSettings.h"
#include "ui/drummidi/MappingEditorComponent.h"

namespace DrumMidi
{
DrumMappingLauncher::DrumMappingLauncher()
{
    setName ("Pitches");
    mappingButton.setComponentID ("drumMappingButton");
    mappingButton.setTooltip ("Select or edit the drum mapping used for Save MIDI and drag export.");
    mappingButton.onClick = [this] { showMappingWindow(); };
    addAndMakeVisible (mappingButton);
}

DrumMappingLauncher::~DrumMappingLauncher() = default;

void DrumMappingLauncher::showMappingWindow()
{
    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    // Without settings there is no selection to work on, so the click does nothing.
    if (settings == nullptr)
        return;
    // The window pointer goes by reference, so the call can reuse the window held there or put a
    // new one in its place.
    ShowMappingDialog (mappingWindow, getDefaultMappingStore(), SettingsFor (*settings), *this);
}

void DrumMappingLauncher::resized()
{
    mappingButton.setBounds (10, 10, 76, 22);
}
} // namespace DrumMidi
