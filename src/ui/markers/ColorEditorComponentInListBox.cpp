/*
 * Makes a colour field inside a list row pass its mouse events on to its parent component. A press
 * then continues into the field's own handling, while release, enter and exit end at the parent.
 */
#include "ui/markers/ColorEditorComponentInListBox.h"

#include "ui/markers/MarkerColorSwatchPicker.h"

ColorEditorComponentInListBox::ColorEditorComponentInListBox (const juce::Value& value, MarkerLabelSet::Ptr scheme)
    : ColorEditorComponent (value, juce::Colour (0xffffffe0),
                            std::make_unique<MarkerColorSwatchPicker> (std::move (scheme), pickerOptions), false, true)
{
}

// The handler points to a virtual member, so the call reaches the row's own override. The event is
// converted to the row's coordinates first, and without a parent nothing is sent.
void ColorEditorComponentInListBox::passToRow (const juce::MouseEvent& e,
                                               void (juce::Component::*handler) (const juce::MouseEvent&))
{
    if (auto* row = getParentComponent())
        (row->*handler) (e.getEventRelativeTo (row));
}

void ColorEditorComponentInListBox::mouseDown (const juce::MouseEvent& e)
{
    passToRow (e, &juce::Component::mouseDown);
    ColorEditorComponent::mouseDown (e);
}

void ColorEditorComponentInListBox::mouseUp (const juce::MouseEvent& e)
{
    passToRow (e, &juce::Component::mouseUp);
}

void ColorEditorComponentInListBox::mouseEnter (const juce::MouseEvent& e)
{
    passToRow (e, &juce::Component::mouseEnter);
}

void ColorEditorComponentInListBox::mouseExit (const juce::MouseEvent& e)
{
    passToRow (e, &juce::Component::mouseExit);
}
