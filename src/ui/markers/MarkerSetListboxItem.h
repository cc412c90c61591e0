#pragma once

#include "document/MarkerLabelSet.h"
#include "ui/markers/ColorEditorComponentInListBox.h"
#include "ui/widgets/ExtListboxItem.h"

/** A row of the label-colour scheme editor: the entry's name (edited on double click; leaving the
    field keeps the edit) in the left half and its colour field in the right half, both bound to the
    entry's tree without undo, so edits change the scheme at once. Rows are reordered by dragging.
*/
class MarkerSetListboxItem : public ExtListboxItem
{
public:
    MarkerSetListboxItem (ExtListbox& list, ExtListboxContentData& data, int row, MarkerLabelSet::Ptr scheme);
    ~MarkerSetListboxItem() override;

    /** Binds the row's fields to an entry of the scheme (an invalid tree leaves them unbound). */
    void bindToEntry (const juce::ValueTree& entry);

    juce::Label& getNameLabel() noexcept { return nameLabel; }
    ColorEditorComponentInListBox& getColourField() noexcept { return colourField; }

    void resized() override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

private:
    juce::Label nameLabel;
    MarkerLabelSet::Ptr labelSet;
    ColorEditorComponentInListBox colourField;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerSetListboxItem)
};
