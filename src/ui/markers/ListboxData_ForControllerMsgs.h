#pragma once

#include "remote/ConnectionDir.h"
#include "ui/widgets/ExtListboxContentData.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MidiOscMessageEditor;

/** The rows of the message editor's batch list: row i is message i of the edited marker (a
    "MidiMessage" or "OscMessage" child), shown in the MIDI or the OSC columns. Deletions and moves
    go through the list's own undo manager; deleting keeps at least one message.
*/
class ListboxData_ForControllerMsgs : public ExtListboxContentData
{
public:
    explicit ListboxData_ForControllerMsgs (MidiOscMessageEditor& editor);

    enum MenuIds
    {
        addMidiItem = 1,
        addOscItem = 2,
        deleteItems = 9
    };

    struct Column
    {
        const char* title;
        int width;
        int maximumWidth;
    };

    static const std::array<Column, 5> midiColumns;
    static const std::array<Column, 3> oscColumns;

    const juce::Colour oscRowColour { 0xff00d411 };
    const juce::Colour midiRowColour { 0xff0078d4 };

    juce::var getDragSourceDescription() const override { return "ControllerMessagesData"; }
    void deleteRows (const juce::SparseSet<int>& rows) override;
    ExtListboxItem* createRowComponent (int row, ExtListbox& list) override;
    ExtListboxItem* updateRowComponent (ExtListboxItem* item, int row, bool selected) override;
    void addPopupMenuItems (juce::PopupMenu& menu, const juce::SparseSet<int>& selectedRows) override;
    bool performPopupMenuItem (int menuResult, const juce::SparseSet<int>& selectedRows) override;
    void rowDoubleClicked (int row, const juce::MouseEvent& e) override;
    void selectedRowsChanged (int lastRowSelected) override;
    void paintRowContent (int, juce::Graphics&, juce::Rectangle<int>, ExtListboxItem&) override {}

    /** The texts of a message's cells, in column order (MIDI: 5, OSC: 3). */
    juce::StringArray getCellTexts (const juce::ValueTree& message) const;

    MidiOscMessageEditor& getEditor() const noexcept { return editor; }

private:
    MidiOscMessageEditor& editor;

    JUCE_DECLARE_NON_COPYABLE (ListboxData_ForControllerMsgs)
};
