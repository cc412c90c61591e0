#include "ui/markers/NoteBarConversion.h"

#include "models/BeatsDataModel.h"

bool NoteBarConversion::convert (BeatsDataModel& beats, const std::vector<float>& startTimes,
                                 juce::UndoManager* undoManager)
{
    if (startTimes.empty())
        return false;

    const auto first = (double) startTimes.front();
    const juce::Range<double> range (first, juce::jmax ((double) startTimes.back(), first));

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    // The last note is a bar start too, so the range end is one of the new bar lines.
    beats.replaceBarsInRange (range, startTimes, true, undoManager, true);

    if (undoManager != nullptr)
        undoManager->beginNewTransaction();

    return true;
}
