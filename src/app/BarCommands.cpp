/*
 * Turns four command ids into edits of the song's beat grid. perform turns other ids away through
 * handles, then puts the edit between two transaction starts of the undo manager, so that one undo
 * takes back exactly one command.
 */
#include "app/BarCommands.h"

#include "app/CommandIDs.h"
#include "app/CommandTable.h"
#include "models/BeatsDataModel.h"

bool BarCommands::handles (juce::CommandID commandID)
{
    using ID = CommandIDs;
    return commandID == ID::halveBpm || commandID == ID::doubleBpm || commandID == ID::shiftBeatsLeft ||
           commandID == ID::shiftBeatsRight;
}

bool BarCommands::perform (juce::CommandID commandID, BeatsDataModel& beats, juce::UndoManager& undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using ID = CommandIDs;

    if (!handles (commandID))
        return false;

    // Must come after the check above: findRow's result is dereferenced at once, so each id that
    // handles accepts needs a row in the command table.
    undo.beginNewTransaction (CommandTable::findRow (commandID)->name);

    switch (commandID)
    {
        case ID::halveBpm:
            beats.halveBpm (&undo);
            break;
        case ID::doubleBpm:
            beats.doubleBpm (&undo);
            break;
        case ID::shiftBeatsLeft:
            beats.shiftBeatsBy (-1, &undo);
            break;
        case ID::shiftBeatsRight:
            beats.shiftBeatsBy (1, &undo);
            break;
        default:
            break;
    }

    // The edit is a step of its own: what the user does next starts another.
    undo.beginNewTransaction();
    return true;
}
