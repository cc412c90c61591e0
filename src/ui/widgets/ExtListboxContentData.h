#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

class ExtListbox;
class ExtListboxItem;

/** The content of an ExtListbox: the rows' tree (row i is child i), the undo manager of the list's own
    edits, and what rows look like and what their menu offers. Each list derives its own.

    Moves and deletes are one undoable step each; a later edit never joins them. Message thread only.
*/
struct ExtListboxContentData
{
    /** Options given to each row component. */
    enum OptionFlags : int
    {
        highlightSelected = 1, ///< a selected row is also filled with the highlight colour
        menuButton = 2,        ///< a "..." button at the row's right end opens the list's menu
        colourStrip = 4        ///< the row's colour shows only as a strip at its left edge
    };

    ExtListboxContentData();
    virtual ~ExtListboxContentData();

    /** The description under which this list's rows are dragged. */
    virtual juce::var getDragSourceDescription() const;

    /** The rows a deletion of the selected rows removes from a list whose entries must not all go:
        when every one of `numRows` rows is selected, all but the first.
    */
    static juce::SparseSet<int> rowsKeepingFirst (const juce::SparseSet<int>& selectedRows, int numRows);

    /** Removes the rows from the tree as one undoable step named "Delete song(s)". */
    virtual void deleteRows (const juce::SparseSet<int>& rows);

    /** A new row component (caller owns it); the default draws with highlightSelected | menuButton. */
    virtual ExtListboxItem* createRowComponent (int row, ExtListbox& list);

    /** The component to use for a row, given the one the list has: the default reuses it. When another
        one is returned the list deletes the old.
    */
    virtual ExtListboxItem* updateRowComponent (ExtListboxItem* item, int row, bool selected);

    virtual juce::Colour getDropIndicatorColour() const;

    /** Fills the menu for the selected rows; an empty menu does not open. */
    virtual void addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selectedRows);

    /** Carries out a menu choice for the rows selected when the menu opened; true when the list changed. */
    virtual bool performPopupMenuItem (int menuResult, const juce::SparseSet<int>& selectedRows);

    virtual void rowDoubleClicked (int row, const juce::MouseEvent& e);
    virtual void rowClicked (int row, const juce::MouseEvent& e);
    virtual void selectedRowsChanged (int lastRowSelected);

    /** Draws a row's content inside `area` (the row less its button column). */
    virtual void paintRowContent (int row, juce::Graphics& g, juce::Rectangle<int> area, ExtListboxItem& item);

    /** Moves the rows, in their order, just above the target row (or just below it) as one undoable step
        named "move row(s)"; also when the target is one of the moved rows. Returns the first and last
        index (inclusive) where the moved rows now are.
    */
    std::pair<int, int> moveRows (const juce::SparseSet<int>& rows, int targetRow, bool dropAbove);

    juce::Identifier displayProperty;
    juce::ValueTree tree;
    juce::UndoManager undoManager { 30000, 30 };

    JUCE_DECLARE_NON_COPYABLE (ExtListboxContentData)
};
