/*
 * Shows one message of the model's tree as a row of text cells. refill reads the child at the
 * row's index, lets setUpForKind switch the layout when the kind differs from the last one, and
 * then writes the texts. resized places the cells from the column table of the current kind, so
 * isMidi must be set before it runs.
 */
#include "ui/markers/ControllerMsgListboxItemUI.h"

#include "document/ConnectionIdentifiers.h"
#include "ui/markers/ListboxData_ForControllerMsgs.h"

ControllerMsgListboxItemUI::ControllerMsgListboxItemUI (ExtListbox& list, ListboxData_ForControllerMsgs& rowModel,
                                                        int rowNumber)
    : ExtListboxItem (list, rowModel, rowNumber, ExtListboxContentData::highlightSelected)
    , model (&rowModel)
{
    for (auto& cell : cells)
    {
        // The labels let the mouse through, so clicks land on the row itself.
        cell.setInterceptsMouseClicks (false, false);
        addChildComponent (cell);
    }
    refill();
}

void ControllerMsgListboxItemUI::setUpForKind (bool midi)
{
    isMidi = midi;
    kindSet = true;
    itemColour = midi ? model->midiRowColour : model->oscRowColour;

    const auto used =
        midi ? ListboxData_ForControllerMsgs::midiColumns.size() : ListboxData_ForControllerMsgs::oscColumns.size();
    // Cells beyond the kind's column count are hidden: with three OSC columns, cells 3 and 4
    // disappear.
    for (size_t i = 0; i < cells.size(); ++i)
    {
        cells[i].setVisible (i < used);
        cells[i].setEditable (false);
        cells[i].setFont (juce::Font (16.0f));
        cells[i].setColour (juce::Label::textColourId, juce::Colours::white);
    }
    // A change of kind alters the column widths but not the row's size, so the layout has to be
    // run by hand.
    resized();
}

void ControllerMsgListboxItemUI::refill()
{
    const auto message = model->tree.getChild (row);
    // A row index without a message is treated as MIDI.
    const auto midi = !message.isValid() || message.hasType (ConnIDs::MidiMessage);
    // isMidi starts as true, so without kindSet a first MIDI row would skip its setup and its
    // cells would stay hidden.
    if (!kindSet || midi != isMidi)
        setUpForKind (midi);

    const auto texts = model->getCellTexts (message);
    for (int i = 0; i < (int) cells.size(); ++i)
        cells[(size_t) i].setText (texts[i], juce::dontSendNotification);
    repaint();
}

void ControllerMsgListboxItemUI::resized()
{
    ExtListboxItem::resized();
    auto area = getLocalBounds();
    // Each cell is cut from the left of what remains. With 50 pixels left, a column of 80 gets 50
    // and the following ones get 0.
    const auto place = [&] (size_t index, int width)
    { cells[index].setBounds (area.removeFromLeft (std::min (width, area.getWidth()))); };

    if (isMidi)
        for (size_t i = 0; i < ListboxData_ForControllerMsgs::midiColumns.size(); ++i)
            place (i, ListboxData_ForControllerMsgs::midiColumns[i].width);
    else
        for (size_t i = 0; i < ListboxData_ForControllerMsgs::oscColumns.size(); ++i)
            place (i, ListboxData_ForControllerMsgs::oscColumns[i].width);
}
