// The entry points that install a new grid, with or without undo, and the snapshot protocol of
// interactive grid drags. Every path ends in applyBeatTimings.

#include "analysis/beats/ExactBeatGridConstruction.h"
#include "models/BeatsDataModel.h"
#include "models/ReplaceBeatTimingsAction.h"

#include <algorithm>

namespace BeatsGridInstallDetail
{
/** Bars an edited grid must keep: up to the bar of the last time signature, at least one. */
size_t barsNeededFor (const ExactBeatGrid& grid, const std::vector<TimeSignature>& signatures)
{
    size_t needed = 1;

    for (const auto& ts : signatures)
        needed =
            std::max (needed, std::min (grid.barIndexAt (grid.exactBarTime (ts.startTime)) + 1, grid.getNumBars()));

    return needed;
}
} // namespace BeatsGridInstallDetail

// Without an undo manager the timings are applied at once. With one, the same request is wrapped
// in an action, which the manager takes over and performs straight away.
void BeatsDataModel::setBeatTimings (BeatTimings::Ptr timings, bool retime, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (timings != nullptr);

    if (timings == nullptr)
        return;

    if (undo == nullptr)
    {
        applyBeatTimings (std::move (timings), retime, true, notify, false, nullptr, nullptr, false);
        return;
    }

    undo->perform (
        new ReplaceBeatTimingsAction (*this, timeSignatures, std::move (timings), retime, notify, {}, {}, false, {}),
        changeBeatTimingsName);
}

bool BeatsDataModel::setBarList (BeatTimings timings, bool retime, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    timings.exactGrid.reset();
    // With the exact grid cleared, the queries use their bar-list rules for these timings.
    auto& bars = timings.bars;

    if (bars.size() >= 2 && bars[0].bar != 0 && bars[0].time > 0.0f)
    {
        // The lead-in bar is as long as the first bar in the list: entries at 1.5 and 3.5 put it
        // at -0.5. Hence the need for two entries above.
        const auto leadIn = 2.0f * bars[0].time - bars[1].time;
        bars.insert (bars.begin(), BarBeat { leadIn, 0, 1, 0 });
    }

    extendBarsToSongEnd (bars);

    if (!hasStrictlyIncreasingTimes (bars))
        return false;

    // Numbering waits until the list is complete, because the lead-in bar shifts the entries after
    // it.
    for (size_t i = 0; i < bars.size(); ++i)
        bars[i].bar = (int32_t) i;

    updateSamplePositions (timings, sampleRate);
    setBeatTimings (std::make_shared<const BeatTimings> (std::move (timings)), retime, undo, notify);
    return true;
}

// False means that no timings could be made from the grid; the model then stays as it was.
bool BeatsDataModel::setExactGrid (ExactBeatGrid::Ptr grid, juce::UndoManager* undo)
{
    auto timings = makeBeatTimingsFromGrid (std::move (grid));

    if (timings == nullptr)
        return false;

    setBeatTimings (std::move (timings), false, undo, true);
    return true;
}

bool BeatsDataModel::setBeatsFromAnalysis (ExactBeatTimes::Ptr beatTimes, const std::vector<int>& candidates,
                                           const std::vector<double>& firstHintTimes,
                                           const std::vector<double>& secondHintTimes, juce::UndoManager* undo,
                                           const std::vector<float>* downbeatStrengths)
{
    JUCE_ASSERT_MESSAGE_THREAD
    return setExactGrid (buildExactBeatGrid (std::move (beatTimes), firstHintTimes, secondHintTimes, candidates,
                                             getTimeSignatureList(), audioLength.get(), downbeatStrengths),
                         undo);
}

void BeatsDataModel::applyEditedGrid (ExactBeatGrid::Ptr grid, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (grid == nullptr)
        return;

    const auto needed = BeatsGridInstallDetail::barsNeededFor (*grid, getTimeSignatureList());
    const auto songEnd = audioLength.get();
    const auto numBars = grid->getNumBars();

    // In a 60 s song, a closing line at 58 leaves the end uncovered, and a last bar starting at 61
    // is superfluous if no time signature needs it. Either case calls for a fit; otherwise the
    // grid stays as edited.
    if (!(grid->getBarLineTime (numBars) > songEnd) ||
        (needed < numBars && songEnd < grid->getBarLineTime (numBars - 1)))
        grid = grid->fitBarsToTime (songEnd, needed);

    auto timings = makeBeatTimingsFromGrid (std::move (grid));

    if (timings == nullptr)
        return;

    if (undo != nullptr)
    {
        undo->perform (
            new ReplaceBeatTimingsAction (*this, timeSignatures, std::move (timings), false, notify, {}, {}, true, {}),
            changeBarTimingsName);
        return;
    }

    // While a drag is running, the edit goes in as one more preview; otherwise it is installed as
    // final.
    const auto dragging = isGridEditInProgress();
    applyBeatTimings (std::move (timings), false, !dragging, notify, dragging, nullptr, nullptr, true);
}

// Puts back a grid together with its markers, for a cancelled drag or a marker edit without undo.
// The markers are written first, so the grid is applied against the signatures that belong to it.
void BeatsDataModel::restoreGridSnapshot (BeatTimings::Ptr timings, const TimeSignatureEditSnapshot& snapshot,
                                          bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (timeSignatures != nullptr && !snapshot.isEmpty())
    {
        const juce::ScopedValueSetter<bool> writing (updating, true);
        timeSignatures->restoreSnapshot (snapshot, false);
    }

    auto* ownTree = timeSignatures != nullptr ? &timeSignatures->getTree() : nullptr;
    applyBeatTimings (std::move (timings), false, true, notify, false, ownTree, nullptr, false);
}

//==============================================================================
void BeatsDataModel::beginGridEdit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (isGridEditInProgress() || !current->hasExactGrid())
        return;

    // The timings behind the pointer are const, so keeping the pointer is enough to preserve the
    // grid. A second call during a drag was turned away above and cannot overwrite this snapshot.
    gridEditTimings = current;
    gridEditTempo = 0.0f;
    gridEditTimeSignaturesChanged = false;
    gridEditTimeSignatures = timeSignatures != nullptr ? timeSignatures->getSnapshot() : TimeSignatureEditSnapshot {};
}

void BeatsDataModel::clearGridEdit()
{
    gridEditTimings.reset();
    gridEditTempo = 0.0f;
    gridEditTimeSignaturesChanged = false;
    gridEditTimeSignatures = {};
}

void BeatsDataModel::cancelGridEdit()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isGridEditInProgress())
        return;

    const auto snapshot = gridEditTimings;
    const auto markers = std::move (gridEditTimeSignatures);
    // Clearing empties the members, so both were taken out first. The restore then runs with the
    // drag already over.
    clearGridEdit();
    restoreGridSnapshot (snapshot, markers, true);
}

void BeatsDataModel::commitBarTimings (juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!isGridEditInProgress())
        return;

    const auto snapshot = gridEditTimings;
    auto markers = std::move (gridEditTimeSignatures);
    const auto markersChanged = gridEditTimeSignaturesChanged;
    clearGridEdit();

    // The drag ended on the snapshot grid, so there is no undo step. If marker previews ran in
    // between, the grid is still applied once more as final, with listeners told.
    if (snapshot == current)
    {
        if (markersChanged)
            applyBeatTimings (current, true, true, true, false, nullptr, nullptr, false);

        return;
    }

    if (const auto& grid = current->exactGrid)
    {
        const auto signatures = getTimeSignatureList();
        const auto lastBar = signatures.empty() ? 0 : std::max (0, signatures.back().barNumber);

        // Previews are not fitted to the song, so this is done now, keeping the bar of the last
        // time signature.
        if (auto fitted = grid->fitBarsToTime (audioLength.get(), (size_t) lastBar + 1);
            fitted != nullptr && fitted->getNumBarLines() != grid->getNumBarLines())
        {
            if (auto timings = makeBeatTimingsFromGrid (std::move (fitted)))
                installBeatTimings (std::move (timings));
        }
    }

    if (undo != nullptr)
    {
        // The dragged grid is already installed, so the action is also given the grid and markers
        // from the start of the drag to go back to.
        undo->perform (new ReplaceBeatTimingsAction (*this, timeSignatures, current, true, true, snapshot,
                                                     std::move (markers), false, {}),
                       changeBarTimingsName);
        return;
    }

    applyBeatTimings (current, true, true, true, false, nullptr, nullptr, false);
}
