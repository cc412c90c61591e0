// One drag preview of the beat grid of a 10-minute song (4/4 around 120 BPM, 300 bars): what the
// bar track and the time-signature lane install on every mouse move. Each must stay far below a
// 16 ms frame. Successive iterations alternate between two drag positions so that every preview
// builds and installs a new grid.
#include "TenMinuteBeatGrid.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ExactBeatGridRecord.h"

#include <benchmark/benchmark.h>

namespace
{
struct TenMinuteGridSong
{
    TenMinuteGridSong()
    {
        const auto grid = makeTenMinuteBeatGrid();
        const auto timings = makeBeatTimingsFromGrid (grid);

        juce::ValueTree beatsTree (IDs::Beats);
        beatsTree.setProperty (IDs::audioLength, (double) timings->bars.back().time - 1.0, nullptr);
        beatsTree.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (*grid), nullptr);
        juce::ValueTree barTree (IDs::BeatTimings);

        for (const auto& entry : timings->bars)
            barTree.appendChild (
                juce::ValueTree (IDs::BarBeat,
                                 { { IDs::time, (double) entry.time }, { IDs::bar, entry.bar }, { IDs::beat, 1 } }),
                nullptr);

        beatsTree.appendChild (barTree, nullptr);

        juce::ValueTree timeSigsTree (IDs::TimeSigs);
        timeSigsTree.appendChild (TimeSignatureDataModel::createMarker ({ grid->getBarLineTime (0), 4, 4, 0, false }),
                                  nullptr);
        timeSigsTree.appendChild (
            TimeSignatureDataModel::createMarker ({ grid->getBarLineTime (150), 4, 4, 150, false }), nullptr);

        beats.setTimeSignatureModel (&timeSignatures);
        timeSignatures.setBeatsModel (&beats);
        beats.setSampleRate (44100.0f);
        beats.loadState (beatsTree, timeSigsTree, nullptr);
    }

    ~TenMinuteGridSong() { beats.setTimeSignatureModel (nullptr); }

    double barLine (size_t index) const { return beats.getBeatTimings()->exactGrid->getBarLineTime (index); }

    TimeSignatureDataModel timeSignatures;
    BeatsDataModel beats;
};
} // namespace

static void BM_FixedTempoDragPreviewOfTenMinuteSong (benchmark::State& state)
{
    TenMinuteGridSong song;
    song.beats.beginGridEdit();
    const auto a = song.barLine (10);
    int step = 0;

    for (auto _ : state)
        song.beats.moveBarLine (11, a + (++step % 2 == 0 ? 2.0 : 1.6)); // 120 and 150 BPM

    song.beats.cancelGridEdit();
}
BENCHMARK (BM_FixedTempoDragPreviewOfTenMinuteSong)->Unit (benchmark::kMicrosecond);

static void BM_BarBlockDragPreviewOfTenMinuteSong (benchmark::State& state)
{
    TenMinuteGridSong song;
    song.beats.beginGridEdit();
    const auto start = song.barLine (100);
    int step = 0;

    for (auto _ : state)
    {
        BeatsDataModel::BarSelection selection { 100, 120 };
        song.beats.repositionSelectedBars (selection, start + (++step % 2 == 0 ? 0.25 : -0.25), true, nullptr, true);
    }

    song.beats.cancelGridEdit();
}
BENCHMARK (BM_BarBlockDragPreviewOfTenMinuteSong)->Unit (benchmark::kMicrosecond);

static void BM_TimeSignatureDragPreviewOfTenMinuteSong (benchmark::State& state)
{
    TenMinuteGridSong song;
    song.beats.beginGridEdit();
    auto marker = song.timeSignatures.getTree().getChild (1);
    const auto start = song.barLine (150);
    int step = 0;

    for (auto _ : state)
        if (!song.beats.previewMoveTimeSignature (marker, start + (++step % 2 == 0 ? 1.0 : 3.0), false))
            state.SkipWithError ("the preview was refused");

    song.beats.cancelGridEdit();
}
BENCHMARK (BM_TimeSignatureDragPreviewOfTenMinuteSong)->Unit (benchmark::kMicrosecond);
