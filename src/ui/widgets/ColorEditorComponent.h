#pragma once

#include "ui/widgets/ColorPicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A colour field bound to a value that holds a colour as text (empty: the default colour). It shows
    the colour over a checkerboard with its ARGB text; a click opens its picker in a call-out box
    beside it, and every colour chosen there is written into the value. Message thread only.
*/
class ColorEditorComponent : public juce::Component, private juce::Value::Listener, private juce::ChangeListener
{
public:
    /** `picker` is owned. With `resetPickerOnShow` the picker is switched to its compact swatch mode
        before each showing; with `showResetButton` the pop-up offers "Reset to Default".
    */
    ColorEditorComponent (const juce::Value& value, juce::Colour defaultColour, std::unique_ptr<ColorPicker> picker,
                          bool showResetButton, bool resetPickerOnShow);
    ~ColorEditorComponent() override;

    /** The colour the value holds, or the default colour when it is empty. */
    juce::Colour getColour() const;

    /** The colour an empty value stands for. */
    void setDefaultColour (juce::Colour newDefault);
    juce::Colour getDefaultColour() const noexcept { return defaultColour; }

    juce::Value& getValue() noexcept { return colourValue; }
    ColorPicker& getPicker() noexcept { return *picker; }

    /** Opens the picker in a call-out box (nothing while one is open). A swatch taken with one click
        closes the box.
    */
    void showPopup();
    bool isPopupShowing() const noexcept { return popupBox != nullptr; }

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent& e) override;

private:
    class Popup;

    void valueChanged (juce::Value&) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    juce::Value colourValue;
    juce::Colour defaultColour;
    std::unique_ptr<ColorPicker> picker;
    const bool showResetButton, resetPickerOnShow;
    juce::Component::SafePointer<juce::CallOutBox> popupBox;
    juce::Component::SafePointer<Popup> popupContent;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorEditorComponent)
};
