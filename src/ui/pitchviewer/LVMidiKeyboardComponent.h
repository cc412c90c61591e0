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

    /** Marks the keys of the nine drum classes (kick 36, snare 38, hi-hats 42 and 46, toms 43, 47
        and 50, crash 49, ride 51) with a strip at the top of the key in the colour, outlined in
        black. Repaints only when either changed.
    */
    void setDrumMarkers (bool shown, juce::Colour colour);
    bool areDrumMarkersShown() const noexcept { return drumMarkersShown; }
    juce::Colour getDrumMarkerColour() const noexcept { return drumMarkerColour; }

    /** True for the MIDI notes of the drum classes the drum transcription gives. */
    static bool isDrumClassNote (int midiNote) noexcept;

protected:
    void drawWhiteNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour lineColour, juce::Colour textColour) override;
    void drawBlackNote (int midiNoteNumber, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                        juce::Colour noteFillColour) override;

private:
    void drawDrumMarker (int midiNote, juce::Graphics& g, juce::Rectangle<float> area) const;

    const juce::Colour* noteColours = nullptr;
    bool drumMarkersShown = false;
    juce::Colour drumMarkerColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LVMidiKeyboardComponent)
};
