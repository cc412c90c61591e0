#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace DrumMidi
{
/** The "Mapping..." button of the Pitches page, which opens the drum mapping window on the
    process's mapping store and the selection kept in the application settings. Holds the window
    while it exists.
*/
class DrumMappingLauncher : public juce::Component
{
public:
    DrumMappingLauncher();
    ~DrumMappingLauncher() override;

    /** Opens the drum mapping window, or brings the open one to the front. */
    void showMappingWindow();

    juce::Component* getMappingWindow() const noexcept { return mappingWindow.get(); }

    void resized() override;

private:
    juce::TextButton mappingButton { "Mapping..." };
    std::unique_ptr<juce::Component> mappingWindow;
};
} // namespace DrumMidi
