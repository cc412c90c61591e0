/*
 * Connects the list of a marker's controller messages to the editor that shows it. Cell texts are
 * read from a message's tree, except the target's name, which the editor supplies. Adding a
 * message and showing the selected one are handed on to the editor, while deletions go to the base
 * class after the row set has been cut down. The popup menu is built and carried out here with the
 * same ids, so both methods have to change together.
 */
#include "ui/markers/ListboxData_ForControllerMsgs.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/UserDialogs.h"
#include "remote/ControllerMessageEdits.h"
#include "ui/markers/ControllerMsgListboxItemUI.h"
#include "ui/markers/MidiOscMessageEditor.h"

// The order has to match the texts getCellTexts adds for a MIDI message. "Send To" is the only
// column here whose maximum (300) lies above its width (130).
const std::array<ListboxData_ForControllerMsgs::Column, 5> ListboxData_ForControllerMsgs::midiColumns { {
    { "Type/Address", 100, 100 },
    { "Data1", 50, 50 },
    { "Data2", 50, 50 },
    { "Send To", 130, 300 },
    { "Chn", 50, 50 },
} };

// Three columns, in the order of the texts getCellTexts adds for an OSC message.
const std::array<ListboxData_ForControllerMsgs::Column, 3> ListboxData_ForControllerMsgs::oscColumns { {
    { "Address", 100, 100 },
    { "Data", 100, 100 },
    { "Send To", 200, 200 },
} };

ListboxData_ForControllerMsgs::ListboxData_ForControllerMsgs (MidiOscMessageEditor& ownerEditor)
    : editor (ownerEditor)
{
}

juce::StringArray ListboxData_ForControllerMsgs::getCellTexts (const juce::ValueTree& message) const
{
    juce::StringArray texts;
    // A tree of another type than OscMessage is read as a MIDI message.
    if (message.hasType (ConnIDs::OscMessage))
    {
        texts.add (message[ConnIDs::oscAddress].toString());
        texts.add (message[ConnIDs::oscData].toString());
        texts.add (editor.getConnectionDisplayName (message));
        return texts;
    }

    texts.add (ControllerMessageEdits::getTypeName (message[ConnIDs::midiMsgType]));
    texts.add (message[ConnIDs::midiMsgParam1].toString());
    texts.add (message[ConnIDs::midiMsgParam2].toString());
    texts.add (editor.getConnectionDisplayName (message));
    texts.add (message[ConnIDs::midiMsgChannel].toString());
    return texts;
}

void ListboxData_ForControllerMsgs::deleteRows (const juce::SparseSet<int>& rows)
{
    // The row count goes along so that the set can be trimmed before the base class deletes; a
    // selection of all rows must not empty the list.
    ExtListboxContentData::deleteRows (rowsKeepingFirst (rows, tree.getNumChildren()));
}

ExtListboxItem* ListboxData_ForControllerMsgs::createRowComponent (int row, ExtListbox& list)
{
    // The caller receives the new row; no pointer to it is kept here.
    return new ControllerMsgListboxItemUI (list, *this, row);
}

ExtListboxItem* ListboxData_ForControllerMsgs::updateRowComponent (ExtListboxItem* item, int row, bool selected)
{
    ExtListboxContentData::updateRowComponent (item, row, selected);
    // The cast gives null for a null item and for a row of another class, and such an item is
    // returned without a refill.
    if (auto* messageRow = dynamic_cast<ControllerMsgListboxItemUI*> (item))
        messageRow->refill();
    return item;
}

void ListboxData_ForControllerMsgs::addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selectedRows)
{
    menu.addItem (addMidiItem, TRANS ("Add Midi message..."));
    menu.addItem (addOscItem, TRANS ("Add OSC message..."));
    // An empty selection counts as single. Rows 3 and 4 form one range of length 2, and rows 2 and
    // 5 form two ranges, so both give the plural text.
    const auto single = selectedRows.getNumRanges() <= 1 && selectedRows.getTotalRange().getLength() <= 1;
    menu.addItem (deleteItems, single ? TRANS ("Delete item") : TRANS ("Delete items"),
                  tree.getNumChildren() >= 2 && !selectedRows.isEmpty());
}

bool ListboxData_ForControllerMsgs::performPopupMenuItem (int menuResult, const juce::SparseSet<int>& selectedRows)
{
    // New messages go directly after the first selected row: with rows 2 and 4 selected the index
    // is 3. Without a selection -1 is passed.
    const auto index = selectedRows.isEmpty() ? -1 : selectedRows[0] + 1;
    switch (menuResult)
    {
        case addMidiItem:
            editor.addMidiMessage (index);
            return true;
        case addOscItem:
            editor.addOscMessage (index);
            return true;
        case deleteItems:
            deleteRows (selectedRows);
            return true;
        default:
            // False tells the caller that the menu id is not one of this list's own.
            return false;
    }
}

void ListboxData_ForControllerMsgs::rowDoubleClicked (int, const juce::MouseEvent&)
{
    auto* context = AppContext::getInstance();
    if (context != nullptr)
        context->getUserDialogs().showInformation (TRANS ("Controller Message"),
                                                   TRANS ("Use the edit fields above to edit messages."), TRANS ("OK"));
}

void ListboxData_ForControllerMsgs::selectedRowsChanged (int lastRowSelected)
{
    // -1 means that no row is selected; the editor then keeps the message it shows.
    if (lastRowSelected == -1)
        return;
    editor.setCurrentMessageIndex (lastRowSelected);
    editor.loadMessage (tree.getChild (lastRowSelected));
}
