// One drag preview of the beat grid of a 10-minute song (4/4 around 120 BPM, 300 bars): what the
// bar track and the time-signature lane install on every mouse move. Each must stay far below a
// 16 ms frame. Successive iterations alternate between two drag positions so that every preview
// builds and installs a new grid.
#include "TenMinuteGridSong.h"

#include <benchmark/benchmark.h>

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
