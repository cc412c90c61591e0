#pragma once

#include "ui/controls/SliderOscSender.h"

/** The speed slider (0.1 to 2.0 in steps of 0.01) whose track, tick scale and pointer the
    look-and-feel draws. Its value box sits over the pointer and fades in while the mouse is over
    the slider (or a value is typed into it) and out again after. A press on the tick scale below
    the track jumps to the nearest tenth; a press on the pointer drags in steps of 0.01. A
    double-click returns to 1.0.
*/
class TempoSlider : public SliderOscSender
{
public:
    /** The slider's value refers to `value` (normally the DSP model's "speed"). */
    explicit TempoSlider (const juce::Value& value = juce::Value (1.0));
    ~TempoSlider() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void lookAndFeelChanged() override;
    void resized() override;
    void paint (juce::Graphics& g) override;
    double snapValue (double attemptedValue, DragMode dragMode) override;

    /** The value box (the slider's first child), or nullptr. */
    juce::Component* getValueBox() const noexcept { return valueBox; }

private:
    /** Puts the value box centred above the pointer drawn last. */
    void placeValueBox();

    /** Reads the value box again (the slider's first child) and shows it only while it should be. */
    void adoptValueBox();

    /** True while the value box's editor is open. A press on the track leaves the box with the
        keyboard focus, which alone does not keep it shown. */
    bool isValueBeingTyped() const;

    /** Fades the value box out unless the mouse is over the slider or its box, or a value is typed. */
    void fadeOutValueBoxUnlessWanted();

    /** Hears the mouse leave the value box (the slider itself hears only its own area). */
    struct BoxExitWatcher : juce::MouseListener
    {
        explicit BoxExitWatcher (TempoSlider& s) : slider (s) {}
        void mouseExit (const juce::MouseEvent&) override { slider.fadeOutValueBoxUnlessWanted(); }
        TempoSlider& slider;
    };
    BoxExitWatcher boxExitWatcher { *this };

    // The slider deletes its value box and makes a new one whenever its look-and-feel changes, and
    // lays itself out in between: the old box must read as gone there.
    juce::Component::SafePointer<juce::Component> valueBox;
    juce::Rectangle<float> lastThumbBounds;
    juce::Point<int> mouseDownPosition;
    bool mouseDownOnThumb = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TempoSlider)
};
