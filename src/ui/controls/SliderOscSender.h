#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider that stands for one parameter of the OSC remote control.

    While the user drags it, the parameter's name is held as the one being dragged, so that remote
    messages for that parameter cannot fight the drag; releasing the slider clears it. The slider
    sends nothing itself: its value goes out through the model that its owner changes.
*/
class SliderOscSender : public juce::Slider
{
public:
    /** `oscParameterName` is given without the leading "/"; it may be empty. */
    explicit SliderOscSender (const juce::String& oscParameterName);
    ~SliderOscSender() override;

    const juce::String& getOscParameterName() const noexcept { return oscParameterName; }
    void setOscParameterName (const juce::String& name) { oscParameterName = name; }

    /** The OSC parameter of the slider that the user is dragging now; empty while none is dragged.
        The OSC receiver drops incoming messages for it. Message thread only.
    */
    static juce::String getParamBeingDragged();

    /** Holds a parameter as the one being dragged (the empty text for none); for the sliders that
        report their drags through a listener instead of this class.
    */
    static void setParamBeingDragged (const juce::String& name);

private:
    juce::String oscParameterName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderOscSender)
};
