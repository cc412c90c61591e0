#include "ui/markers/TimeSigEditTransaction.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "ui/markers/TimeSigLaneEdits.h"

#include <cmath>

namespace TimeSigEditTransactionDetail
{
// A new marker reads the time signature in force this long before its start: the one it follows.
constexpr double lookBehind = 0.09;
} // namespace TimeSigEditTransactionDetail

TimeSigEditTransaction::TimeSigEditTransaction (BeatsDataModel& beatsModel, TimeSignatureDataModel& signatures)
    : beats (&beatsModel)
    , timeSignatures (&signatures)
{
}

void TimeSigEditTransaction::load (const juce::ValueTree& markerCopy, bool isNewMarker, juce::UndoManager* undo)
{
    workingCopy = markerCopy.createCopy();
    isNew = isNewMarker;
    editedSignature = TimeSignatureDataModel::parseMarker (workingCopy);

    const auto t = editedSignature.startTime;
    addition = {};

    if (isNew)
    {
        if (undo != nullptr)
            addition = { undo->getUndoDescriptions().size(), undo->getNumActionsInCurrentTransaction(),
                         undo->getUndoDescription() };

        timeSignatures->getTimeSignatureAt (t - TimeSigEditTransactionDetail::lookBehind, signatureBefore);
        signatureBefore.startTime = t;
    }
    else
    {
        timeSignatures->getTimeSignatureAt (t, signatureBefore);

        if (undo != nullptr)
            undo->beginNewTransaction();
    }
}

double TimeSigEditTransaction::getTempoAtMarker() const
{
    return (double) beats->getBpmAt (editedSignature.startTime);
}

bool TimeSigEditTransaction::commit (const Choice& choice, juce::ValueTree sourceMarker, const juce::String& colourText,
                                     juce::UndoManager* undo)
{
    auto edited = TimeSignatureDataModel::parseMarker (workingCopy);
    edited.numerator = choice.numerator;
    edited.denominator = choice.denominator;

    {
        const auto timings = beats->getBeatTimings();
        const auto nearest = beats->findNearestBeat (edited.startTime);
        const auto awayFromBarLines =
            nearest != timings->bars.end() &&
            std::abs ((double) nearest->time - edited.startTime) >= TimeSigLaneEdits::minimumGap;

        // An existing time signature stands on its own bar line, which it may have made: that
        // bar line stays its own, to go with it when it is deleted.
        edited.addedBar = awayFromBarLines || (!isNew && edited.addedBar);
    }

    if (undo == nullptr)
        return false;

    if (isNew)
    {
        // The marker the lane added while the editor was open goes; the time signature takes its
        // place as a marker of the model, in the same transaction as the bars re-laid for it.
        if (isAdditionStillOpen (*undo))
        {
            undo->undoCurrentTransactionOnly();
        }
        else
        {
            undo->beginNewTransaction();
            takeBackAddition (sourceMarker, *undo);
        }

        timeSignatures->insertMarkerAtBar (edited, undo, false);

        // Coloured before the bars are re-laid, so that the grid's records hold the colour too.
        auto inserted = timeSignatures->getTree().getChild (timeSignatures->indexAt (edited.startTime));

        if (colourText.isNotEmpty() && inserted.isValid() && inserted[IDs::markerColor].toString() != colourText)
            inserted.setProperty (IDs::markerColor, colourText, nullptr);
    }
    else
    {
        undo->beginNewTransaction();

        if (colourText.isNotEmpty() && sourceMarker.isValid() &&
            sourceMarker[IDs::markerColor].toString() != colourText)
            sourceMarker.setProperty (IDs::markerColor, colourText, undo);
    }

    const auto recorded = timeSignatures->addOrChangeTimeSignature (isNew, signatureBefore, edited, choice.mode,
                                                                    choice.bpm, choice.bars, undo);
    undo->beginNewTransaction();
    return recorded;
}

bool TimeSigEditTransaction::hasTooFewBarLines() const
{
    return beats->getBeatTimings()->bars.size() < 3;
}

void TimeSigEditTransaction::cancel (juce::ValueTree editedMarker, juce::UndoManager* undo)
{
    if (!isNew || undo == nullptr)
        return;

    if (isAdditionStillOpen (*undo))
    {
        undo->undoCurrentTransactionOnly();
        return;
    }

    // Undoing now would take back what was done elsewhere while the editor was open.
    undo->beginNewTransaction();
    takeBackAddition (editedMarker, *undo);
    undo->beginNewTransaction();
}

bool TimeSigEditTransaction::isAdditionStillOpen (juce::UndoManager& undo) const
{
    // The editor itself records nothing while it is open, so the lane's transaction is unchanged
    // unless another edit has begun one of its own.
    return addition.actions > 0 && undo.getNumActionsInCurrentTransaction() == addition.actions
           && undo.getUndoDescriptions().size() == addition.depth && undo.getUndoDescription() == addition.name;
}

void TimeSigEditTransaction::takeBackAddition (juce::ValueTree addedMarker, juce::UndoManager& undo) const
{
    if (auto list = addedMarker.getParent(); list.isValid())
        list.removeChild (addedMarker, &undo);
}

std::optional<std::pair<int, int>> TimeSigEditTransaction::readText (const juce::String& text)
{
    if (text.trim().isEmpty())
        return std::make_pair (4, 4);

    return TimeSignatureDataModel::readTimeSignatureText (text);
}
