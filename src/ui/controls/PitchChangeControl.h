#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The semitone stepper of the control bar: the pitch offset as "[octaves] semitones.cents" with two
    arrow buttons that move it by one semitone. It follows the DSP tree's tuning properties; the DSP
    model keeps them within its range.
*/
class PitchChangeControl : public juce::Component, private juce::ValueTree::Listener
{
public:
    explicit PitchChangeControl (juce::ValueTree& dspTree);
    ~PitchChangeControl() override;

    /** The text for a tuning: "2.0", "-3.15", "[1] 0.0", "-1.-20". */
    static juce::String makeText (int octaves, int semitones, int cents);

    /** Re-reads the tuning and shows it. */
    void updateText();

    juce::TextEditor& getTextField() noexcept { return textField; }
    juce::DrawableButton& getDecButton() noexcept { return decButton; }
    juce::DrawableButton& getIncButton() noexcept { return incButton; }

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { updateText(); }

    juce::ValueTree& dspTree;
    juce::TextEditor textField;
    juce::DrawableButton decButton { "Dec", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton incButton { "Inc", juce::DrawableButton::ImageOnButtonBackground };
    juce::DrawableButton popupButton { "popup", juce::DrawableButton::ImageOnButtonBackground };
    juce::CachedValue<int> semitones, cents, octaves;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchChangeControl)
};
