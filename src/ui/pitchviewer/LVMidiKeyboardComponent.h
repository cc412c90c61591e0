#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

/** The on-screen piano's keyboard: the framework's keyboard with keys lit in the colours of the
    notes that sound (a key whose colour is transparent black is not lit), a 6-pixel strip showing
    a pressed key under its colour, and note names on the C keys. Message thread only.
*/
class LVMidiKeyboardComponent : public juce::MidiKeyboardComponent
{
public:
    LVMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation);
    ~LVMidiKeyboardComponent() override;

    /** 128 colours indexed by MIDI note (not owned; nullptr: no key is lit). Repaints. */
    void setNoteColours (const juce::Colour* colours);

    /** True when key n has a colour that is not transparent black. */
    bool isHighlighted (int midiNote) const noexcept;

    /** The strip of a key's area that shows it pressed while it is lit: the bottom 6 pixels of a
        horizontal keyboard, the outer 6 of a vertical one.
    */
    juce::Rectangle<float> getPressedStrip (juce::Rectangle<float> area) const noexcept;

protected:
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    const juce::Colour* noteColours = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LVMidiKeyboardComponent)
};
