/*
 * Makes beat grids, bar lists and value trees for tests, loads them into a bound pair of beats and
 * time-signature models, and compares the results. An exact grid is turned into timings, then into
 * a "Beats" tree, and reaches the models through load(), as a plain bar list does.
 * GridState::capture() takes a snapshot that later changes to the trees leave alone, so a test can
 * capture before and after an operation and pass both to haveSameGrid().
 */
#include "support/BeatGridFixtures.h"

#include "models/ExactBeatGridRecord.h"

#include <cstring>

namespace lyrevale::test
{
// Padding beats lie on both sides of the bars. With a first bar at 1.0, a period of 0.5, two bars
// of 4 and 2 padding beats, k runs from -2 to 10: 13 times from 0.0 to 6.0, bar lines at indices
// 2, 6 and 10, and the range 2 to 11 passed with the times.
ExactBeatGrid::Ptr makeRegularGrid (double firstBarTime, double beatPeriod, int beatsPerBar, int numBars, int padBeats,
                                    int beatUnit)
{
    std::vector<double> times;
    const auto barBeats = beatsPerBar * numBars;

    for (int k = -padBeats; k <= barBeats + padBeats; ++k)
        times.push_back (firstBarTime + beatPeriod * k);

    std::vector<uint32_t> lines;

    // The loop includes numBars because the last bar needs a closing line, so there is one more
    // line than there are infos.
    for (int bar = 0; bar <= numBars; ++bar)
        lines.push_back ((uint32_t) (padBeats + bar * beatsPerBar));

    auto beatTimes = ExactBeatTimes::create (std::move (times), (size_t) padBeats, (size_t) (padBeats + barBeats + 1));
    std::vector<BarInfo> infos ((size_t) numBars, BarInfo { (uint32_t) beatsPerBar, (uint32_t) beatUnit, 0 });
    return ExactBeatGrid::create (std::move (beatTimes), std::move (lines), std::move (infos));
}

ExactBeatGrid::Ptr makeMetreGrid (double firstBarTime, double beatPeriod, const std::vector<int>& beatsPerBar,
                                  int padBeats)
{
    std::vector<uint32_t> lines { (uint32_t) padBeats };
    std::vector<BarInfo> infos;

    for (const auto beats : beatsPerBar)
    {
        lines.push_back (lines.back() + (uint32_t) beats);
        infos.push_back (BarInfo { (uint32_t) beats, 4, 0 });
    }

    std::vector<double> times;

    for (int i = 0; i <= (int) lines.back() + padBeats; ++i)
        times.push_back (firstBarTime + beatPeriod * (i - padBeats));

    auto beatTimes = ExactBeatTimes::create (std::move (times), (size_t) padBeats, (size_t) lines.back() + 1);
    return ExactBeatGrid::create (std::move (beatTimes), std::move (lines), std::move (infos));
}

ExactBeatGrid::Ptr makeGrid (std::vector<double> times, std::vector<uint32_t> barLines, BarInfo metre)
{
    // Read before the move, since a size taken within the same call could come from an already
    // emptied vector.
    const auto count = times.size();
    auto beatTimes = ExactBeatTimes::create (std::move (times), 0, count);
    // Bars lie between neighbouring lines, so n lines make n - 1 bars. The empty case is separate
    // because the unsigned subtraction would wrap round.
    std::vector<BarInfo> infos (barLines.empty() ? 0 : barLines.size() - 1, metre);
    return ExactBeatGrid::create (std::move (beatTimes), std::move (barLines), std::move (infos));
}

// Bars are numbered from 0 while the beat is always 1, and times are narrowed to float.
std::vector<BarBeat> makeBarList (const std::vector<double>& times)
{
    std::vector<BarBeat> bars;

    for (size_t i = 0; i < times.size(); ++i)
        bars.push_back (BarBeat { (float) times[i], (int32_t) i, 1, 0 });

    return bars;
}

juce::ValueTree makeBeatTimingsTree (const std::vector<BarBeat>& bars)
{
    juce::ValueTree tree (IDs::BeatTimings);

    for (const auto& entry : bars)
    {
        juce::ValueTree child (IDs::BarBeat);
        child.setProperty (IDs::time, (double) entry.time, nullptr);
        child.setProperty (IDs::bar, entry.bar, nullptr);
        child.setProperty (IDs::beat, entry.beat, nullptr);
        tree.appendChild (child, nullptr);
    }

    return tree;
}

juce::ValueTree makeTimeSigsTree (const std::vector<TimeSignature>& signatures)
{
    juce::ValueTree tree (IDs::TimeSigs);

    for (const auto& ts : signatures)
        tree.appendChild (TimeSignatureDataModel::createMarker (ts), nullptr);

    return tree;
}

BeatGridModels::BeatGridModels()
{
    beats.setTimeSignatureModel (&timeSignatures);
    timeSignatures.setBeatsModel (&beats);
    beats.setSampleRate (44100.0f);
}

BeatGridModels::~BeatGridModels()
{
    beats.setTimeSignatureModel (nullptr);
}

// Assigning a ValueTree shares its node, so the members and the caller's trees refer to the same
// data.
void BeatGridModels::load (juce::ValueTree newBeatsTree, juce::ValueTree newTimeSigsTree)
{
    beatsTree = newBeatsTree;
    timeSigsTree = newTimeSigsTree;
    beats.loadState (beatsTree, timeSigsTree, nullptr);
}

// The grid must not be null. It is stored twice, serialized as a property and as the bar list
// derived from it.
void BeatGridModels::loadExactGrid (ExactBeatGrid::Ptr grid, double songLength, std::vector<TimeSignature> signatures)
{
    const auto timings = makeBeatTimingsFromGrid (grid);
    juce::ValueTree tree (IDs::Beats);
    tree.setProperty (IDs::audioLength, songLength, nullptr);
    tree.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (*grid), nullptr);
    tree.appendChild (makeBeatTimingsTree (timings->bars), nullptr);

    // Start times passed in are overwritten with those of the bars, so barNumber must be a valid
    // index into the list. The signatures were taken by value, which leaves the caller's
    // untouched.
    for (auto& ts : signatures)
        ts.startTime = (double) timings->bars[(size_t) ts.barNumber].time;

    load (tree, makeTimeSigsTree (signatures));
}

// No exact grid is stored, and the signatures keep the start times they came with.
void BeatGridModels::loadBarList (const std::vector<double>& barTimes, double songLength,
                                  const std::vector<TimeSignature>& signatures)
{
    juce::ValueTree tree (IDs::Beats);
    tree.setProperty (IDs::audioLength, songLength, nullptr);
    tree.appendChild (makeBeatTimingsTree (makeBarList (barTimes)), nullptr);
    load (tree, makeTimeSigsTree (signatures));
}
GridState GridState::capture (BeatGridModels& models)
{
    GridState state;
    state.timings = models.beats.getBeatTimings();
    state.bars = state.timings->bars;

    // Without an exact grid the three vectors stay empty.
    if (const auto& grid = state.timings->exactGrid)
    {
        state.beatTimes = grid->getTimes();
        state.barLines = grid->barFirstBeat;
        state.barInfos = grid->barInfos;
    }

    state.barTree = models.beats.getState().createCopy();
    state.bpm = models.beats.bpm.get();
    state.avgBpm = models.beats.avgBpm.get();

    // These handles refer to the live markers and record their identity, whereas the deep copy
    // below records their property values at this moment.
    for (const auto& marker : models.timeSignatures.getTree())
        state.markerObjects.push_back (marker);

    state.markers = models.timeSignatures.getTree().createCopy();
    return state;
}

testing::AssertionResult haveSameGrid (const GridState& expected, const GridState& actual, bool sameMarkerObjects)
{
    // Comparing bytes is stricter than == for floating point: 0.0 and -0.0 differ. Sizes are
    // checked first so that memcmp stays within both vectors.
    const auto sameBits = [] (const auto& a, const auto& b)
    {
        using Item = typename std::decay_t<decltype (a)>::value_type;
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (Item)) == 0;
    };

    if (!sameBits (expected.bars, actual.bars))
        return testing::AssertionFailure() << "the bar lists differ";

    if (!sameBits (expected.beatTimes, actual.beatTimes) || expected.barLines != actual.barLines ||
        expected.barInfos != actual.barInfos || expected.timings->hasExactGrid() != actual.timings->hasExactGrid())
        return testing::AssertionFailure() << "the exact grids differ";

    if (!expected.barTree.isEquivalentTo (actual.barTree))
        return testing::AssertionFailure() << "the \"BeatTimings\" trees differ";

    if (expected.bpm != actual.bpm || expected.avgBpm != actual.avgBpm)
        return testing::AssertionFailure() << "the tempos differ: " << expected.bpm << "/" << expected.avgBpm
                                           << " against " << actual.bpm << "/" << actual.avgBpm;

    // ValueTree's != asks whether two handles share a node, so a marker replaced by an identical
    // one counts as different here but passes the check below.
    if (sameMarkerObjects && expected.markerObjects != actual.markerObjects)
        return testing::AssertionFailure() << "the marker objects differ";

    if (!expected.markers.isEquivalentTo (actual.markers))
        return testing::AssertionFailure() << "the marker properties differ:\n"
                                           << expected.markers.toXmlString() << "against\n"
                                           << actual.markers.toXmlString();

    return testing::AssertionSuccess();
}
} // namespace lyrevale::test
