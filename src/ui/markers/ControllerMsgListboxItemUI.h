#pragma once

#include "ui/widgets/ExtListboxItem.h"

#include <array>

class ListboxData_ForControllerMsgs;

/** A row of the message editor's batch list: five cells for a MIDI message (type, data 1, data 2,
    connection, channel) on the MIDI colour, three for an OSC message (address, data, connection) on
    the OSC colour, in the list's column widths.
*/
class ControllerMsgListboxItemUI : public ExtListboxItem
{
public:
    ControllerMsgListboxItemUI (ExtListbox& list, ListboxData_ForControllerMsgs& model, int row);

    /** Sets the row up for its message's kind and fills the cells. */
    void refill();

    bool isMidiRow() const noexcept { return isMidi; }
    juce::Label& getCell (int index) noexcept { return cells[(size_t) index]; }

    void resized() override;

private:
    void setUpForKind (bool midi);

    bool isMidi = true;
    bool kindSet = false;
    ListboxData_ForControllerMsgs* model = nullptr;
    std::array<juce::Label, 5> cells;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMsgListboxItemUI)
};
