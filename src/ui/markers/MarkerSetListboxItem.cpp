/*
 * Shows one scheme entry as a name label beside a colour field. Both hold Values that refer to the
 * entry's properties, so typing or picking a colour writes straight into the tree, and a change in
 * the tree shows in the row.
 */
#include "ui/markers/MarkerSetListboxItem.h"

#include "document/Identifiers.h"

MarkerSetListboxItem::MarkerSetListboxItem (ExtListbox& list, ExtListboxContentData& data, int rowNumber,
                                            MarkerLabelSet::Ptr scheme)
    : ExtListboxItem (list, data, rowNumber, ExtListboxContentData::highlightSelected)
    , labelSet (scheme)
    , colourField (juce::Value(), scheme)
{
    nameLabel.setFont (juce::Font (16.0f));
    nameLabel.setEditable (false, false, false);
    // Clicks reach the row (selection, dragging); a double click on the name edits it.
    nameLabel.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (nameLabel);
    addAndMakeVisible (colourField);
}

MarkerSetListboxItem::~MarkerSetListboxItem() = default;

void MarkerSetListboxItem::bindToEntry (const juce::ValueTree& entry)
{
    // Returns before touching the fields, so an earlier binding stays.
    if (!entry.isValid())
        return;
    // The copy is a handle to the same node, needed because getPropertyAsValue is not const.
    auto entryTree = entry;
    nameLabel.getTextValue().referTo (entryTree.getPropertyAsValue (IDs::name, nullptr));
    colourField.getValue().referTo (entryTree.getPropertyAsValue (IDs::color, nullptr));
}

void MarkerSetListboxItem::resized()
{
    ExtListboxItem::resized();
    const auto bounds = getLocalBounds();
    const auto w = bounds.getWidth(), h = bounds.getHeight();
    // At width 101 the name gets 50 pixels and the colour field runs from 52 to 99.
    nameLabel.setBounds (bounds.getX(), bounds.getY(), w / 2, h);
    colourField.setBounds (bounds.getX() + w / 2 + 2, bounds.getY() + 2, std::max (0, w - w / 2 - 4),
                           std::max (0, h - 4));
}

void MarkerSetListboxItem::mouseDoubleClick (const juce::MouseEvent& e)
{
    ExtListboxItem::mouseDoubleClick (e);
    if (nameLabel.getBounds().contains (e.getPosition()))
        nameLabel.showEditor();
}
