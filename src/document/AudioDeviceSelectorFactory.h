#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace juce
{
class AudioDeviceManager;
}

/** Where the application's audio settings get their device selector. The user interface installs
    its own selector at start-up; until then (and in tests that install none) the framework's
    selector is used. The one place where the audio-settings dialog and the settings dialog's
    "Audio" page build a selector. Message thread.
*/
namespace AudioDeviceSelectorFactory
{
/** Makes a selector for a device manager, or nullptr to use the framework's. */
using Function = std::unique_ptr<juce::Component> (*) (juce::AudioDeviceManager& deviceManager, int maxOutputChannels);

/** Installs the user interface's selector (nullptr goes back to the framework's). */
void install (Function factory) noexcept;

/** A selector offering up to `maxOutputChannels` outputs: the installed one, else the framework's
    (no inputs, the outputs as stereo pairs, the MIDI inputs, the advanced options shown).
*/
std::unique_ptr<juce::Component> create (juce::AudioDeviceManager& deviceManager, int maxOutputChannels);
} // namespace AudioDeviceSelectorFactory
