// The bar ruler and one lane's grid lines of a 10-minute song with an exact grid, the whole song on
// screen and two seconds of it, at 1600 px: working out the marks alone, and painting the ruler
// and a lane into an image as a paint of the timeline does. Each paint must stay far below a 16 ms
// frame (within 2 ms a lane); "lines" counts what a lane draws, which must stay within "width/12".
#include "QuietAppContext.h"
#include "TenMinuteGridSong.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/BarLineDrawer.h"
#include "ui/workspace/BarLineLayout.h"
#include "ui/workspace/BarRulerLayout.h"
#include "ui/workspace/BarTrack.h"

#include <benchmark/benchmark.h>

namespace BarRulerBenchDetail
{
constexpr int width = 1600;

/** The ruler and a lane below it over the ten-minute song, showing `length` seconds from 100 s. */
struct RulerOverSong
{
    explicit RulerOverSong (double length)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        context.store.add (song.beats);
        context.store.add (keyTrainer);
        context.store.add (phraseTrainer);
        viewArea.totalRange = juce::Range<double> (0.0, 600.0);
        viewArea.setVisibleRange ({ 100.0, 100.0 + length });
        song.beats.setSnapping (SnappingValue::Beat, nullptr);

        track = std::make_unique<BarTrack> (viewArea, transport, song.beats);
        track->setBounds (0, 0, width, 40);
        lane.setBounds (0, 0, width, 80);
        drawer = std::make_unique<BarLineDrawer> (lane, track.get(), viewArea, transport, song.beats,
                                                  SnappingValue::Beat);

        // The lane takes the song's snapping as it changes.
        song.beats.setSnapping (SnappingValue::SixtyFourth, nullptr);
    }

    ~RulerOverSong()
    {
        drawer.reset();
        track.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    TimelineMapping mapping() const
    {
        return { viewArea.visibleRange.get().getStart(), viewArea.visibleLength, (double) width };
    }

    AppLookAndFeel lookAndFeel;
    QuietAppContext context;
    TenMinuteGridSong song;
    TransportModel transport;
    ViewAreaDataModel viewArea;
    KeyTrainerDataModel keyTrainer;
    PhraseTrainerDataModel phraseTrainer;
    std::unique_ptr<BarTrack> track;
    juce::Component lane;
    std::unique_ptr<BarLineDrawer> drawer;
};

void setLineCounters (benchmark::State& state, size_t lines)
{
    state.counters["lines"] = (double) lines;
    state.counters["width/12"] = width / 12.0;
}
} // namespace BarRulerBenchDetail

static void BM_BarRulerMarksOfTenMinuteSong (benchmark::State& state)
{
    using namespace BarRulerBenchDetail;
    RulerOverSong rig ((double) state.range (0));
    const auto& grid = *rig.song.beats.getBeatTimings()->exactGrid;
    size_t marks = 0;

    for (auto _ : state)
    {
        const auto ruler = BarRulerLayout::layoutExactBars (grid, rig.mapping(), 40, 21, -1, -1);
        marks = ruler.barLines.size() + ruler.beatTicks.size();
        benchmark::DoNotOptimize (marks);
    }

    state.counters["marks"] = (double) marks;
}

static void BM_GridLinesOfTenMinuteSong (benchmark::State& state)
{
    using namespace BarRulerBenchDetail;
    RulerOverSong rig ((double) state.range (0));
    const auto& grid = *rig.song.beats.getBeatTimings()->exactGrid;
    size_t lines = 0;

    for (auto _ : state)
    {
        lines = BarLineLayout::layoutExactGrid (grid, rig.song.beats, SnappingValue::SixtyFourth, rig.mapping()).size();
        benchmark::DoNotOptimize (lines);
    }

    setLineCounters (state, lines);
}

static void BM_PaintBarRulerOfTenMinuteSong (benchmark::State& state)
{
    using namespace BarRulerBenchDetail;
    RulerOverSong rig ((double) state.range (0));
    juce::Image image (juce::Image::ARGB, width, 40, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        rig.track->paint (g);
    }
}

static void BM_PaintGridLaneOfTenMinuteSong (benchmark::State& state)
{
    using namespace BarRulerBenchDetail;
    RulerOverSong rig ((double) state.range (0));
    juce::Image image (juce::Image::ARGB, width, 80, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        rig.drawer->drawBarLines (g);
    }

    const auto& grid = *rig.song.beats.getBeatTimings()->exactGrid;
    setLineCounters (state,
                     BarLineLayout::layoutExactGrid (grid, rig.song.beats, rig.drawer->getResolution(), rig.mapping())
                         .size());
}

// 600: the whole song on screen; 2: one bar.
BENCHMARK (BM_BarRulerMarksOfTenMinuteSong)->Arg (600)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_GridLinesOfTenMinuteSong)->Arg (600)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintBarRulerOfTenMinuteSong)->Arg (600)->Arg (2)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PaintGridLaneOfTenMinuteSong)->Arg (600)->Arg (2)->Unit (benchmark::kMicrosecond);
