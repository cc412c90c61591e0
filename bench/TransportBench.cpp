// Playhead updates during playback: the player reports its position many times a second and
// every timeline view follows it. An unchanged position, and a playhead that stays inside the
// view's jump zone, must cost only a few comparisons: no tree write and no notification.
#include "document/Identifiers.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"

#include <benchmark/benchmark.h>

namespace
{
constexpr int updatesPerIteration = 10000;

/** Counts every property write that reaches a tree. */
struct TreeWriteCounter : juce::ValueTree::Listener
{
    explicit TreeWriteCounter (juce::ValueTree treeToWatch) : tree (treeToWatch) { tree.addListener (this); }
    ~TreeWriteCounter() override { tree.removeListener (this); }
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&) override { ++writes; }

    juce::ValueTree tree;
    juce::int64 writes = 0;
};

// 10,000 reports of the same audio position.
void BM_TransportUnchangedPlayheadUpdates (benchmark::State& state)
{
    juce::ValueTree audioModel ("AudioData");
    juce::CachedValue<double> audioLength (audioModel, IDs::audioLength, nullptr, 240.0);
    TransportModel transport;
    transport.setSongLengthSource (&audioLength);
    transport.setPlayheadFromAudio (61.25, nullptr);
    TreeWriteCounter counter (transport.state);

    for (auto _ : state)
        for (int i = 0; i < updatesPerIteration; ++i)
            transport.setPlayheadFromAudio (61.25, nullptr);

    state.SetItemsProcessed (state.iterations() * updatesPerIteration);
    state.counters["treeWrites"] = (double) counter.writes;
}
BENCHMARK (BM_TransportUnchangedPlayheadUpdates)->Unit (benchmark::kMicrosecond);

// 10,000 positions moving through a looping song: each one is written and announced once.
void BM_TransportMovingPlayheadUpdates (benchmark::State& state)
{
    juce::ValueTree audioModel ("AudioData");
    juce::CachedValue<double> audioLength (audioModel, IDs::audioLength, nullptr, 240.0);
    TransportModel transport;
    transport.setSongLengthSource (&audioLength);
    transport.isLooping = true;
    transport.loopRegion = juce::Range<float> (10.0f, 20.0f);
    double position = 10.0;

    for (auto _ : state)
        for (int i = 0; i < updatesPerIteration; ++i)
        {
            position = position >= 20.0 ? 10.0 : position + 0.01;
            transport.setPlayheadFromAudio (position, nullptr);
        }

    state.SetItemsProcessed (state.iterations() * updatesPerIteration);
}
BENCHMARK (BM_TransportMovingPlayheadUpdates)->Unit (benchmark::kMicrosecond);

// 10,000 follow steps of a playhead that stays inside the jump zone of the view.
void BM_ViewAreaFollowPlayheadInsideZone (benchmark::State& state)
{
    ViewAreaDataModel viewArea;
    viewArea.totalRange = juce::Range<double> (0.0, 240.0);
    viewArea.setVisibleRange ({ 60.0, 90.0 });

    for (auto _ : state)
        for (int i = 0; i < updatesPerIteration; ++i)
            viewArea.followPlayhead (61.0 + (i % 2000) * 0.01, true);

    state.SetItemsProcessed (state.iterations() * updatesPerIteration);
}
BENCHMARK (BM_ViewAreaFollowPlayheadInsideZone)->Unit (benchmark::kMicrosecond);
} // namespace
