/*
 * Swaps the song's beat grid for another one as a single history step and can run that swap in
 * both directions. The constructor fixes both grids and chooses how the markers travel: if neither
 * grid has exact beats, their recorded property changes are replayed, otherwise whole marker
 * snapshots are restored. The first perform() does the real edit and records its outcome, which
 * undo() and redo then build on. The models are held weakly, so perform() and undo() test them
 * before touching anything.
 */
#include "models/ReplaceBeatTimingsAction.h"

#include "models/BeatsDataModel.h"

#include <limits>

ReplaceBeatTimingsAction::ReplaceBeatTimingsAction (BeatsDataModel& m, TimeSignatureDataModel* signatures,
                                                    BeatTimings::Ptr timingsToInstall, bool retime, bool shouldNotify,
                                                    BeatTimings::Ptr timingsBefore,
                                                    TimeSignatureEditSnapshot markersBefore, bool snap,
                                                    TimeSignatureEditSnapshot markersAfter)
    : model (&m)
    , timeSignatures (signatures)
    , hasTimeSignatures (signatures != nullptr)
    , oldTimings (timingsBefore != nullptr ? std::move (timingsBefore) : m.getBeatTimings())
    , newTimings (std::move (timingsToInstall))
    , before (std::move (markersBefore))
    , after (std::move (markersAfter))
    , retimeTimeSignatures (retime)
    , notify (shouldNotify)
    , snapTimeSignatures (snap)
{
    jassert (newTimings != nullptr);

    // Has to be taken before perform() runs, since that may move the markers and undo() needs them
    // as they were.
    if (before.isEmpty() && timeSignatures != nullptr)
        before = timeSignatures->getSnapshot();

    // One exact grid on either side is enough to send the step down the snapshot path.
    barListOnly = !oldTimings->hasExactGrid() && !newTimings->hasExactGrid();
}

bool ReplaceBeatTimingsAction::areModelsGone() const
{
    // A null timeSignatures alone is ambiguous: either none was given or the model has since been
    // deleted. hasTimeSignatures tells the two apart.
    return model == nullptr || (hasTimeSignatures && timeSignatures == nullptr);
}

bool ReplaceBeatTimingsAction::perform()
{
    // Failing here would make the undo manager throw away the song's whole history.
    if (areModelsGone())
        return true;

    if (!performed && after.isEmpty())
    {
        // Only a bar-list step passes markerUndo, so that the marker changes made here are on
        // record for replayBarListStep().
        model->applyBeatTimings (newTimings, retimeTimeSignatures, true, notify, false, nullptr,
                                 barListOnly ? &markerUndo : nullptr, snapTimeSignatures);

        // Taken after the grid change, so it holds the markers in their moved places.
        if (timeSignatures != nullptr)
            after = timeSignatures->getSnapshot();
    }
    else if (barListOnly)
    {
        replayBarListStep (newTimings, true);
    }
    else
    {
        model->restoreGridSnapshot (newTimings, after, notify);
    }

    performed = true;
    return true;
}

bool ReplaceBeatTimingsAction::undo()
{
    if (areModelsGone())
        return true;

    if (barListOnly)
        replayBarListStep (oldTimings, false);
    else
        model->restoreGridSnapshot (oldTimings, before, notify);

    return true;
}

void ReplaceBeatTimingsAction::replayBarListStep (const BeatTimings::Ptr& timings, bool forward)
{
    // The markers of a grid without exact beats were moved by the first perform; replaying those
    // changes puts them back exactly, where re-timing them again could land elsewhere.
    {
        const juce::ScopedValueSetter<bool> writing (model->updating, true);

        if (forward)
            markerUndo.redo();
        else
            markerUndo.undo();
    }

    // The markers are already back in place here, so the grid goes in with re-timing and snapping
    // off.
    auto* ownTree = timeSignatures != nullptr ? &timeSignatures->getTree() : nullptr;
    model->applyBeatTimings (timings, false, true, notify, false, ownTree, nullptr, false);
}

int ReplaceBeatTimingsAction::getSizeInUnits()
{
    return estimateSize (oldTimings.get(), newTimings.get());
}

int ReplaceBeatTimingsAction::estimateSize (const BeatTimings* oldOne, const BeatTimings* newOne)
{
    // Summed as a double so that huge grids cannot overflow before the clamp below. Two plain
    // lists of 100 bars give 100 + 1600 + 1600 = 3300.
    double units = 100.0;
    const ExactBeatTimes* oldBeats = nullptr;

    for (const auto* timings : { oldOne, newOne })
    {
        if (timings == nullptr)
            continue;

        units += 16.0 * (double) timings->bars.size();

        if (const auto& grid = timings->exactGrid)
        {
            units += 12.0 * (double) grid->getNumBars() + 4.0 * (double) grid->getNumBarLines();

            // Compared by address: equal beat times held in two separate objects count twice.
            if (grid->beatTimes.get() != oldBeats)
                units += 8.0 * (double) grid->beatTimes->size();

            if (timings == oldOne)
                oldBeats = grid->beatTimes.get();
        }
    }

    constexpr auto limit = (double) std::numeric_limits<int>::max();
    return units >= limit ? std::numeric_limits<int>::max() : (int) units;
}
