#pragma once

#include "document/MarkerLabelSet.h"
#include "ui/widgets/ColorEditorComponent.h"

/** The colour field of a label-colour scheme row: a colour field whose call-out opens on the scheme's
    swatches, and whose mouse events reach the row first, so that a click also selects the row.
*/
class ColorEditorComponentInListBox : public ColorEditorComponent
{
public:
    ColorEditorComponentInListBox (const juce::Value& value, MarkerLabelSet::Ptr scheme);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;

    /** The picker options of the swatch picker in a list row. */
    static constexpr int pickerOptions = 26;

private:
    void passToRow (const juce::MouseEvent& e, void (juce::Component::*handler) (const juce::MouseEvent&));

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorEditorComponentInListBox)
};
