/*
 * Supplies the scheme editor's list with rows and carries out its popup menu. The base class edits
 * the shared tree, which is the scheme's own, so a deletion or reordering reaches the scheme at
 * once, while new entries are made by the owning editor.
 */
#include "ui/markers/MarkerSetListboxData.h"

#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerSetListboxItem.h"

// backupTree is declared before labelSet, so the deep copy is taken before the scheme pointer is
// moved from.
MarkerSetListboxData::MarkerSetListboxData (MarkerLabelSetEditor& ownerEditor, MarkerLabelSet::Ptr scheme)
    : backupTree (scheme->getTree().createCopy())
    , owner (ownerEditor)
    , labelSet (std::move (scheme))
{
    tree = labelSet->getTree();
}

void MarkerSetListboxData::deleteRows (const juce::SparseSet<int>& rows)
{
    ExtListboxContentData::deleteRows (rowsKeepingFirst (rows, tree.getNumChildren()));
}

ExtListboxItem* MarkerSetListboxData::createRowComponent (int row, ExtListbox& list)
{
    auto* item = new MarkerSetListboxItem (list, *this, row, labelSet);
    item->bindToEntry (tree.getChild (row));
    return item;
}

ExtListboxItem* MarkerSetListboxData::updateRowComponent (ExtListboxItem* item, int row, bool selected)
{
    // List rows are reused for other entries, so the fields are bound anew on each update.
    ExtListboxContentData::updateRowComponent (item, row, selected);
    if (auto* schemeRow = dynamic_cast<MarkerSetListboxItem*> (item))
        schemeRow->bindToEntry (tree.getChild (row));
    item->repaint();
    return item;
}

void MarkerSetListboxData::addDeleteItem (juce::PopupMenu& menu, int itemId,
                                          const juce::SparseSet<int>& selectedRows) const
{
    // Row 2 alone counts as single; rows 2 and 3 form one range of length 2, and rows 1 and 4 form
    // two ranges.
    const auto single = selectedRows.getNumRanges() == 1 && selectedRows.getTotalRange().getLength() == 1;
    menu.addItem (itemId, single ? TRANS ("Delete item") : TRANS ("Delete items"),
                  tree.getNumChildren() >= 2 && !selectedRows.isEmpty());
}

void MarkerSetListboxData::addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selectedRows)
{
    menu.addItem (addNewItem, TRANS ("Add new..."));
    addDeleteItem (menu, deleteItems, selectedRows);
}

bool MarkerSetListboxData::performPopupMenuItem (int menuResult, const juce::SparseSet<int>& selectedRows)
{
    switch (menuResult)
    {
        case addNewItem:
            // Index 0 of the set is the lowest selected row; without a selection, -1 appends.
            owner.addNewEntry (selectedRows.isEmpty() ? -1 : selectedRows[0]);
            return true;
        case deleteItems:
            deleteRows (selectedRows);
            return true;
        default:
            return false;
    }
}
