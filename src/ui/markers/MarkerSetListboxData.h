#pragma once

#include "document/MarkerLabelSet.h"
#include "ui/widgets/ExtListboxContentData.h"

class MarkerLabelSetEditor;

/** The rows of the label-colour scheme editor: row i is entry i of the scheme, whose own tree is the
    list's tree. Deleting keeps at least one entry; the list menu adds and deletes entries.
*/
class MarkerSetListboxData : public ExtListboxContentData
{
public:
    MarkerSetListboxData (MarkerLabelSetEditor& owner, MarkerLabelSet::Ptr scheme);

    /** List menu ids. */
    enum MenuIds
    {
        addNewItem = 1,
        deleteItems = 2
    };

    juce::var getDragSourceDescription() const override { return "labelSet"; }
    void deleteRows (const juce::SparseSet<int>& rows) override;
    ExtListboxItem* createRowComponent (int row, ExtListbox& list) override;
    ExtListboxItem* updateRowComponent (ExtListboxItem* item, int row, bool selected) override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selectedRows) override;
    bool performPopupMenuItem (int menuResult, const juce::SparseSet<int>& selectedRows) override;
    void paintRowContent (int, juce::Graphics&, juce::Rectangle<int>, ExtListboxItem&) override {}

    /** The "Delete item(s)" entry of a menu, enabled while at least two entries exist and a row is selected. */
    void addDeleteItem (juce::PopupMenu& menu, int itemId, const juce::SparseSet<int>& selectedRows) const;

    /** The scheme's tree as it was when the editor opened. */
    juce::ValueTree backupTree;

private:
    MarkerLabelSetEditor& owner;
    MarkerLabelSet::Ptr labelSet;

    JUCE_DECLARE_NON_COPYABLE (MarkerSetListboxData)
};
