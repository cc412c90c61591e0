/*
 * Shows the children of a content data object's tree as list rows and forwards clicks, selection
 * changes, drags, menus and undo keys to that object. The list box is its own model: JUCE asks it
 * for row counts and row components, and it asks the data in turn. Without data it has no rows and
 * its handlers do nothing or fall back to the base class. After an edit made through the menu or
 * the undo keys, the selection is dropped before the rows are read again.
 */
#include "ui/widgets/ExtListbox.h"

#include "ui/widgets/ExtListboxItem.h"

ExtListbox::ExtListbox()
    : juce::ListBox ({}, nullptr)
{
    setModel (this);
}

ExtListbox::~ExtListbox()
{
    // Detached first, so that the base list box cannot call into a model that is already partly
    // destroyed.
    setModel (nullptr);
}

void ExtListbox::setContentData (ExtListboxContentData* contentData)
{
    data = contentData;
    // This re-reads the row count, which is 0 for null data; the repaint covers new data that
    // happens to have the same count.
    updateContent();
    repaint();
}

void ExtListbox::showPopupMenu()
{
    if (data == nullptr)
        return;

    // A copy taken now and captured below, so the chosen item acts on the rows the menu was built
    // for even if the selection changes while it is open.
    const auto rows = getSelectedRows();
    juce::PopupMenu menu;
    data->addPopupMenuItems (menu, rows);
    if (menu.getNumItems() == 0)
        return;

    // At the pointer (the row clicked, or its "..." button), not beside the whole list.
    const auto pointer = juce::Desktop::getMousePosition();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (
                            juce::Rectangle<int> (pointer.x, pointer.y, 1, 1)),
                        [safeList = juce::Component::SafePointer<ExtListbox> (this), rows] (int result)
                        {
                            // The menu answers later, when the list may be gone or its data reset,
                            // so the list is tested before its data is touched. A result of 0
                            // means the menu was dismissed.
                            if (safeList == nullptr || result == 0 || safeList->data == nullptr)
                                return;
                            if (safeList->data->performPopupMenuItem (result, rows))
                            {
                                safeList->deselectAllRows();
                                safeList->updateContent();
                            }
                        });
}

int ExtListbox::getNumRows()
{
    return data != nullptr ? data->tree.getNumChildren() : 0;
}

// The list box hands over ownership of the existing component: each path must either return it or
// delete it, or it leaks.
juce::Component* ExtListbox::refreshComponentForRow (int row, bool isRowSelected, juce::Component* existing)
{
    if (data == nullptr)
    {
        delete existing;
        return nullptr;
    }

    ExtListboxItem* item = nullptr;
    if (auto* existingItem = dynamic_cast<ExtListboxItem*> (existing))
    {
        // The data may return the same item, a different one or null. The old item is deleted here
        // in the latter two cases, so updateRowComponent must not delete it itself.
        item = data->updateRowComponent (existingItem, row, isRowSelected);
        if (item != existingItem)
            delete existingItem;
    }
    else
    {
        delete existing;
        item = data->createRowComponent (row, *this);
    }

    if (item != nullptr)
    {
        // Set on reused items too, since scrolling can give the component of row 3 to row 12.
        item->row = row;
        item->isSelected = isRowSelected;
        item->repaint();
    }
    return item;
}

void ExtListbox::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (data != nullptr)
        data->rowClicked (row, e);
}

void ExtListbox::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    if (data != nullptr)
        data->rowDoubleClicked (row, e);
}

void ExtListbox::selectedRowsChanged (int lastRowSelected)
{
    if (data != nullptr)
        data->selectedRowsChanged (lastRowSelected);
}

juce::var ExtListbox::getDragSourceDescription (const juce::SparseSet<int>&)
{
    return data != nullptr ? data->getDragSourceDescription() : juce::var();
}

void ExtListbox::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
        showPopupMenu();
    else
        juce::ListBox::mouseDown (e);
}

bool ExtListbox::keyPressed (const juce::KeyPress& key)
{
    // Exactly Ctrl (undo) or Ctrl+Shift (redo); Ctrl+Alt+Z and the rest are the list box's.
    const auto mods = key.getModifiers();
    const auto isZ = key.getKeyCode() == 'Z' || key.getKeyCode() == 'z';
    // With no data the key falls through to the list box. Otherwise it counts as handled, and the
    // selection is cleared, even when there was nothing to undo or redo.
    if (isZ && data != nullptr && mods.isCtrlDown() && !mods.isAltDown())
    {
        if (mods.isShiftDown())
            data->undoManager.redo();
        else
            data->undoManager.undo();
        refreshAfterEdit();
        return true;
    }

    return juce::ListBox::keyPressed (key);
}

void ExtListbox::refreshAfterEdit()
{
    // Row numbers may not survive the edit: if row 7 was selected and an undo leaves 5 rows, it
    // would point past the end. Clearing a selection also reaches the data through
    // selectedRowsChanged.
    deselectAllRows();
    updateContent();
    repaint();
}

//==============================================================================
ExtListboxDraggable::ExtListboxDraggable (ExtListboxContentData* contentData)
{
    listbox.setName ({});
    listbox.setContentData (contentData);
    listbox.setRowHeight (40);
    // Several rows can be selected together, which is why the menu calls take a set of rows and
    // not one index.
    listbox.setMultipleSelectionEnabled (true);
    addAndMakeVisible (listbox);
}
