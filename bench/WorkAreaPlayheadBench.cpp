// The timeline work area of a 10-minute song, 1600 x 500 px showing 30 s, while the song plays:
// one 60 Hz frame moves the playhead by 1/60 s and repaints what that asked for, as the window does
// at its next paint. "px/frame" is the area repainted per frame; the peer repaints the whole work
// area each frame, as scrolling the view (continuous auto-scroll) does. A frame must stay far
// below the 16.7 ms it has.
#include "../tests/support/RepaintRecorder.h"
#include "QuietAppContext.h"
#include "TenMinuteGridSong.h"
#include "audio/DspDataModel.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "document/WaveformDisplay.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "stems/StemsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/WaveformWorkArea.h"

#include <benchmark/benchmark.h>

namespace WorkAreaPlayheadBenchDetail
{
constexpr int width = 1600, height = 500;
constexpr double songLength = 600.0, frame = 1.0 / 60.0;

/** The work area over the ten-minute song with its waveform, inside a container that records repaints. */
struct PlayingWorkArea
{
    PlayingWorkArea()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        context.store.add (song.beats);
        context.store.add (keyTrainer);
        context.store.add (phraseTrainer);
        context.store.add (sections);
        context.store.add (chords);
        context.store.add (notes);
        context.store.add (transport);
        context.store.add (viewArea);

        // A mono sine of ten minutes at a low rate behind the view, so that frames draw real tiles.
        constexpr int rate = 8000;
        const auto numSamples = (int) songLength * rate;
        ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", rate, 1, numSamples, numSamples);
        for (int i = 0; i < numSamples; ++i)
            buffer->audio.setSample (0, i, 0.7f * std::sin ((float) i * 0.03f));

        audio.audioLength = songLength;
        audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (buffer, (double) rate);
        auto display = std::make_shared<WaveformDisplay> (256, numSamples, (double) rate, 1, false);
        display->addAudioBlock (buffer->audio, 0, numSamples);
        thumbnails.setLargeThumbnail (display);
        thumbnails.setSmallThumbnail (display);

        workArea = std::make_unique<WaveformWorkArea> (juce::ValueTree (IDs::Layout), viewArea, dsp, transport,
                                                       thumbnails, song.beats, audio, stems);
        container.setBounds (0, 0, width, height);
        container.addAndMakeVisible (*workArea);
        workArea->setBounds (container.getLocalBounds());
        container.setVisible (true);
        workArea->getWaveformView().playerSourceSwitched (nullptr, false); // as the player picks the song

        viewArea.totalRange = juce::Range<double> (0.0, songLength);
        viewArea.setVisibleRange ({ 300.0, 330.0 });
        viewArea.visibleLength = 30.0;
        transport.playState = PlayState::playing;
        transport.setPlayheadFromAudio (305.0, nullptr);

        recorder = &lyrevale::test::RepaintRecorder::attachTo (container);
        paintInto (container.getLocalBounds()); // the tiles are rendered once, as on the first paint
    }

    ~PlayingWorkArea()
    {
        workArea.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Paints the work area into the frame image within an area, as a window's paint does. */
    void paintInto (juce::Rectangle<int> area)
    {
        juce::Graphics g (image);
        g.reduceClipRegion (area);
        workArea->paintEntireComponent (g, true);
    }

    /** One frame: the playhead moves on, then what it asked for is repainted. Returns the pixels. */
    juce::int64 playOneFrame (bool wholeView)
    {
        recorder->clear();
        time += frame;

        if (time > 325.0)
            time = 305.0;

        transport.setPlayheadFromAudio (time, nullptr);

        juce::RectangleList<int> dirty;
        if (wholeView)
            dirty.add (container.getLocalBounds());
        else
            for (const auto& area : recorder->areas)
                dirty.add (area);

        juce::Graphics g (image);
        g.reduceClipRegion (dirty);
        workArea->paintEntireComponent (g, true);

        juce::int64 pixels = 0;
        for (const auto& r : dirty)
            pixels += (juce::int64) r.getWidth() * r.getHeight();
        return pixels;
    }

    AppLookAndFeel lookAndFeel;
    QuietAppContext context;
    TenMinuteGridSong song;
    TransportModel transport;
    ViewAreaDataModel viewArea;
    KeyTrainerDataModel keyTrainer;
    PhraseTrainerDataModel phraseTrainer;
    SectionsDataModel sections { juce::ValueTree (IDs::Sections) };
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    NotesDataModel notes;
    DspDataModel dsp;
    AudioDataModel audio;
    AudioThumbnailDataModel thumbnails;
    StemsDataModel stems;
    juce::Component container;
    std::unique_ptr<WaveformWorkArea> workArea;
    lyrevale::test::RepaintRecorder* recorder = nullptr;
    juce::Image image { juce::Image::ARGB, width, height, true };
    double time = 305.0;
};

void runFrames (benchmark::State& state, bool wholeView)
{
    PlayingWorkArea rig;
    juce::int64 pixels = 0, frames = 0;

    for (auto _ : state)
    {
        pixels += rig.playOneFrame (wholeView);
        ++frames;
    }

    state.counters["px/frame"] = frames > 0 ? (double) pixels / (double) frames : 0.0;
    state.counters["view px"] = (double) width * height;
}
} // namespace WorkAreaPlayheadBenchDetail

static void BM_WorkAreaPlayheadFrame (benchmark::State& state)
{
    WorkAreaPlayheadBenchDetail::runFrames (state, false);
}

static void BM_WorkAreaWholeViewFrame (benchmark::State& state)
{
    WorkAreaPlayheadBenchDetail::runFrames (state, true);
}

BENCHMARK (BM_WorkAreaPlayheadFrame)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_WorkAreaWholeViewFrame)->Unit (benchmark::kMicrosecond);
