#include "support/BeatGridFixtures.h"

namespace lyrevale::test
{
ExactBeatGrid::Ptr makeRegularGrid (double firstBarTime, double beatPeriod, int beatsPerBar, int numBars, int padBeats,
                                    int beatUnit)
{
    std::vector<double> times;
    const auto barBeats = beatsPerBar * numBars;

    for (int k = -padBeats; k <= barBeats + padBeats; ++k)
        times.push_back (firstBarTime + beatPeriod * k);

    std::vector<uint32_t> lines;

    for (int bar = 0; bar <= numBars; ++bar)
        lines.push_back ((uint32_t) (padBeats + bar * beatsPerBar));

    auto beatTimes = ExactBeatTimes::create (std::move (times), (size_t) padBeats, (size_t) (padBeats + barBeats + 1));
    std::vector<BarInfo> infos ((size_t) numBars, BarInfo { (uint32_t) beatsPerBar, (uint32_t) beatUnit, 0 });
    return ExactBeatGrid::create (std::move (beatTimes), std::move (lines), std::move (infos));
}

ExactBeatGrid::Ptr makeGrid (std::vector<double> times, std::vector<uint32_t> barLines, BarInfo metre)
{
    const auto count = times.size();
    auto beatTimes = ExactBeatTimes::create (std::move (times), 0, count);
    std::vector<BarInfo> infos (barLines.empty() ? 0 : barLines.size() - 1, metre);
    return ExactBeatGrid::create (std::move (beatTimes), std::move (barLines), std::move (infos));
}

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

void BeatGridModels::load (juce::ValueTree newBeatsTree, juce::ValueTree newTimeSigsTree)
{
    beatsTree = newBeatsTree;
    timeSigsTree = newTimeSigsTree;
    beats.loadState (beatsTree, timeSigsTree, nullptr);
}

void BeatGridModels::loadBarList (const std::vector<double>& barTimes, double songLength,
                                  const std::vector<TimeSignature>& signatures)
{
    juce::ValueTree tree (IDs::Beats);
    tree.setProperty (IDs::audioLength, songLength, nullptr);
    tree.appendChild (makeBeatTimingsTree (makeBarList (barTimes)), nullptr);
    load (tree, makeTimeSigsTree (signatures));
}
} // namespace lyrevale::test
