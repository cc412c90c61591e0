/*
 * Makes analysed beats the song's grid by one of two routes. With exact beat times the beats model
 * builds the grid itself; without them the bars are estimated from the plain beats, and both the
 * first time signature and the bar list are written. Hint markers are first reduced to plain start
 * times, which both routes use. On the plain route each refusal comes before the first write, so a
 * false result leaves the models as they were.
 */
#include "jobs/InstallAnalysedBeats.h"

#include "analysis/beats/ExactBeatGridConstruction.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignatureDataModel.h"

namespace InstallAnalysedBeatsDetail
{
std::vector<double> collectStartTimes (const juce::ValueTree& markers)
{
    std::vector<double> times;
    times.reserve ((size_t) markers.getNumChildren());

    // Tree order is kept, and a marker without a start time counts as 0.0, since an empty var
    // converts to zero.
    for (const auto& marker : markers)
        times.push_back ((double) marker[IDs::startTime]);

    return times;
}
} // namespace InstallAnalysedBeatsDetail

bool installAnalysedBeats (std::shared_ptr<std::vector<double>> beatTimes, const std::vector<int>& allowedBeatsPerBar,
                           const juce::ValueTree& firstHintMarkers, const juce::ValueTree& secondHintMarkers,
                           ExactBeatTimes::Ptr exactBeatTimes)
{
    // Without an application context the undo manager is null and the change is not undoable. No
    // downbeat strengths are passed on, so the estimate works without them.
    auto* context = AppContext::getInstance();
    return installAnalysedBeats (std::move (beatTimes), allowedBeatsPerBar, firstHintMarkers, secondHintMarkers,
                                 std::move (exactBeatTimes),
                                 context != nullptr ? context->getShownSongUndoManager() : nullptr);
}

bool installAnalysedBeats (std::shared_ptr<std::vector<double>> beatTimes, const std::vector<int>& allowedBeatsPerBar,
                           const juce::ValueTree& firstHintMarkers, const juce::ValueTree& secondHintMarkers,
                           ExactBeatTimes::Ptr exactBeatTimes, juce::UndoManager* undo,
                           const std::vector<float>* downbeatStrengths)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (beatTimes == nullptr || beatTimes->size() < 2)
        return false;

    const auto firstHints = InstallAnalysedBeatsDetail::collectStartTimes (firstHintMarkers);
    const auto secondHints = InstallAnalysedBeatsDetail::collectStartTimes (secondHintMarkers);

    auto& store = getDataModelStore();
    auto& beats = store.get<BeatsDataModel>();

    // This route uses beatTimes only for the size check above; the grid and the result come from
    // the beats model.
    if (exactBeatTimes != nullptr)
        return beats.setBeatsFromAnalysis (std::move (exactBeatTimes), allowedBeatsPerBar, firstHints, secondHints,
                                           undo, downbeatStrengths);

    // Looked up before anything changes, so a missing model leaves the song as it was.
    auto& timeSignatures = store.get<TimeSignatureDataModel>();

    // Receives indices into beatTimes, not times, so the vector must not be reordered between the
    // estimate and the loop below.
    std::vector<int> barStarts;
    const auto beatsPerBar =
        estimateBarPhaseForBeats (*beatTimes, firstHints, secondHints, allowedBeatsPerBar, barStarts, downbeatStrengths);

    // A single bar line is no grid: the song keeps the one it has.
    if (beatsPerBar == 0 || barStarts.size() < 2)
        return false;

    BeatTimings bars;
    bars.bars.reserve (barStarts.size());
    const auto sampleRate = beats.getSampleRate();

    for (size_t k = 0; k < barStarts.size(); ++k)
    {
        // With beats every 0.5 s from 0.5 s and bar starts 0 and 4, bar 1 lies at 0.5 s and bar 2
        // at 2.5 s. The sample position is rounded from the double, before the time is narrowed to
        // float.
        const auto time = (*beatTimes)[(size_t) barStarts[k]];
        bars.bars.push_back (BarBeat { (float) time, (int32_t) k + 1, 1, juce::roundToInt (time * sampleRate) });
    }

    // The numerator and the bars are one step: undo must not leave bars of three beats under 4/4.
    TimeSignature first;
    // Reading the signature first keeps its other fields: with three beats estimated, 4/4 becomes
    // 3/4.
    timeSignatures.getTimeSignatureAt (0.0, first);
    first.numerator = beatsPerBar;
    timeSignatures.setTimeSignatureAt (first, true, undo);

    beats.setBarList (std::move (bars), false, undo, true);
    return true;
}
