/*
 * Supplies the default behaviour of a list's content: plain row drawing, empty event and menu
 * hooks, and the delete and move edits on the row tree. Both edits go through the one undo manager
 * between two beginNewTransaction calls, the first naming the step and the second closing it. Row
 * components call back here to paint themselves and to carry out a drop.
 */
#include "ui/widgets/ExtListboxContentData.h"

#include "ui/widgets/ExtListboxItem.h"

ExtListboxContentData::ExtListboxContentData() = default;
ExtListboxContentData::~ExtListboxContentData() = default;

juce::var ExtListboxContentData::getDragSourceDescription() const
{
    return "ExtListbox";
}

// Drops row 0 from a copy of the selection when the scan finds no gap. Three rows, all selected,
// give rows 1 and 2; a single selected row gives an empty set. For an empty list the selection
// comes back unchanged.
juce::SparseSet<int> ExtListboxContentData::rowsKeepingFirst (const juce::SparseSet<int>& selectedRows, int numRows)
{
    auto rows = selectedRows;
    bool everyRow = numRows > 0;
    for (int row = 0; row < numRows && everyRow; ++row)
        everyRow = rows.contains (row);
    if (everyRow)
        rows.removeRange ({ 0, 1 });
    return rows;
}

void ExtListboxContentData::deleteRows (const juce::SparseSet<int>& rows)
{
    undoManager.beginNewTransaction (TRANS ("Delete song(s)"));
    // From the last row to the first, so that the indices still to remove stay valid.
    for (int range = rows.getNumRanges(); --range >= 0;)
    {
        const auto r = rows.getRange (range);
        for (int row = r.getEnd(); --row >= r.getStart();)
            if (juce::isPositiveAndBelow (row, tree.getNumChildren()))
                tree.removeChild (row, &undoManager);
    }
    undoManager.beginNewTransaction();
}

ExtListboxItem* ExtListboxContentData::createRowComponent (int row, ExtListbox& list)
{
    return new ExtListboxItem (list, *this, row, highlightSelected | menuButton);
}

ExtListboxItem* ExtListboxContentData::updateRowComponent (ExtListboxItem* item, int row, bool selected)
{
    // The item's button and drop handler read the row number when they run, so a reused component
    // with a stale number would act on the wrong row.
    item->row = row;
    item->isSelected = selected;
    return item;
}

juce::Colour ExtListboxContentData::getDropIndicatorColour() const
{
    return juce::Colour (0xff32cd32);
}

void ExtListboxContentData::addPopupMenuItems (juce::PopupMenu&, const juce::SparseSet<int>&) {}

bool ExtListboxContentData::performPopupMenuItem (int, const juce::SparseSet<int>&)
{
    return false;
}

void ExtListboxContentData::rowDoubleClicked (int, const juce::MouseEvent&) {}
void ExtListboxContentData::rowClicked (int, const juce::MouseEvent&) {}
void ExtListboxContentData::selectedRowsChanged (int) {}

void ExtListboxContentData::paintRowContent (int row, juce::Graphics& g, juce::Rectangle<int> area, ExtListboxItem&)
{
    g.setColour (juce::Colour (0xffd3d3d3));
    g.fillRect (area);
    g.setColour (juce::Colours::black);
    g.drawRect (area, 1);
    g.drawText (tree.getChild (row).getProperty (displayProperty).toString(), area, juce::Justification::centred, true);
}

// Example with A B C D E, rows 0 and 3 dropped above row 2: A goes to index 1 (B A C D E), then D
// to index 2 (B A D C E), and the result is 1, 2.
std::pair<int, int> ExtListboxContentData::moveRows (const juce::SparseSet<int>& rows, int targetRow, bool dropAbove)
{
    undoManager.beginNewTransaction (TRANS ("move row(s)"));

    // The rows are found again by their trees before each move: with a selection on both sides of the
    // target, an index counted from the earlier moves would point at a row that was not selected.
    juce::Array<juce::ValueTree> moving;
    for (int range = 0; range < rows.getNumRanges(); ++range)
        for (int j = rows.getRange (range).getStart(); j < rows.getRange (range).getEnd(); ++j)
            moving.add (tree.getChild (j));

    auto target = targetRow;
    auto count = 0;
    juce::ValueTree first;

    for (int range = 0, k = 0; range < rows.getNumRanges(); ++range)
    {
        const auto r = rows.getRange (range);
        count += r.getLength();
        for (int j = r.getStart(); j < r.getEnd(); ++j, ++k)
        {
            const auto current = tree.indexOf (moving[k]);
            if (current < 0)
                continue;
            if (!first.isValid())
                first = moving[k];

            // The destination counts positions after the move. A row from above the target frees
            // its place and the target slides up by one, hence target - 1 for a drop above it.
            int destination;
            if (dropAbove)
                destination = current < target ? std::max (target - 1, 0) : std::max (target, 0);
            else
                destination = current <= target ? std::max (target, 0) : std::max (target + 1, 0);

            tree.moveChild (current, destination, &undoManager);

            // A row brought from the target's index or beyond pushes the insertion point down by
            // one, which keeps the moved rows in order.
            if (j >= target)
                ++target;
        }
    }

    const auto firstIndex = tree.indexOf (first);
    undoManager.beginNewTransaction();
    // For an empty row set no first tree is found and the result is -1, -1.
    return { firstIndex, std::max (firstIndex, firstIndex + count - 1) };
}
