#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Stands where the pitch viewer's vertical keyboard goes until the pitch viewer exists: a piano
    keyboard from A0 to C8 laid along the height, low notes at the bottom, each C labelled with
    its octave. It takes no clicks.
*/
class PianoVerticalPlaceholder : public juce::Component
{
public:
    static constexpr int lowestNote = 21;
    static constexpr int highestNote = 108;

    PianoVerticalPlaceholder();
    ~PianoVerticalPlaceholder() override;

    static bool isBlackKey (int midiNote) noexcept;

    /** The vertical span (y, height) of a note's row in a keyboard `height` pixels high. */
    static juce::Range<float> getNoteRow (int midiNote, float height) noexcept;

    void paint (juce::Graphics& g) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoVerticalPlaceholder)
};
