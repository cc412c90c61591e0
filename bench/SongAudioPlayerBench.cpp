// The song player's device callback: one 512-frame block of a playing song through the processor,
// the resampler to the device rate (44.1 or 48 kHz), the metronome clicking sixteenths on a grid
// (or not) and the play clock; a block of the metronome alone; and one read of the play clock.
// Arguments: device rate in Hz, metronome on (1) or off (0).
#include "audio/AudioEngine.h"
#include "audio/MetronomeAudioSource.h"
#include "audio/SongAudioPlayer.h"
#include "document/AudioDataModel.h"
#include "document/TransportModel.h"
#include "models/BeatSamplePositions.h"
#include "models/ExactBeatGrid.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace song_player_bench
{
// The song's own rate, against which the device rate is varied: a 44100 Hz device matches it and a
// 48000 Hz one does not.
constexpr double songRate = 44100.0;
// At 44.1 kHz a block of 512 frames lasts about 11.6 ms, the time a real device would allow for
// one callback.
constexpr int blockSize = 512;
constexpr int songSeconds = 60;

/** A grid of 120 beats per minute in bars of four over the song, as the metronome receives it. */
struct Grid
{
    Grid()
    {
        std::vector<double> times;
        std::vector<uint32_t> barLines;
        // The end is included: 60 seconds give beats 0 to 120, the last at 60.0 s, so that beat
        // 120 can serve as the closing bar line.
        for (int beat = 0; beat <= songSeconds * 2; ++beat)
        {
            times.push_back (0.5 * beat);
            if (beat % 4 == 0)
                barLines.push_back ((uint32_t) beat);
        }
        // Taken before the vector is moved from; reading the size inside the call could see it
        // already emptied, since the order of evaluating arguments is not fixed.
        const auto count = times.size();
        auto beatTimes = ExactBeatTimes::create (std::move (times), 0, count);
        // Bar lines enclose the bars, so there is one bar fewer than lines: lines at beats 0, 4,
        // ... 120 make 31, and 30 bars. The size has to be read before barLines is moved below.
        std::vector<BarInfo> infos (barLines.size() - 1);
        auto withGrid = std::make_shared<BeatTimings>();
        withGrid->exactGrid = ExactBeatGrid::create (beatTimes, std::move (barLines), std::move (infos));
        timings = withGrid;
        // Positions are made at the song's rate, not the device's, so the same grid serves both
        // device rates.
        positions = makeBeatSamplePositions (beatTimes, songRate);
    }

    BeatTimings::Ptr timings;
    BeatSamplePositions::Ptr positions;
};

/** A player without a device, prepared as a device of the given rate would prepare it, playing a minute of tones. */
struct Rig
{
    // Loads the song into the model, prepares the player, connects the metronome and only then
    // queues the commands that hand over the beats, set the loop and, last of all, start playback.
    Rig (double deviceRate, bool clicks)
    {
        auto audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) songRate * songSeconds);
        for (int i = 0; i < audio->getNumSamples(); ++i)
        {
            const auto value = (float) (0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * i / songRate));
            audio->setSample (0, i, value);
            audio->setSample (1, i, value);
        }
        audioModel.setExtractedVideoAudio ("song", audio, songRate);

        player.prepareForDevice (deviceRate, blockSize, 2);
        player.usePrimaryAudio();

        const Grid grid;
        metronome.setSubdivision (4);
        metronome.setUseBeatGrid (true);
        metronome.setEnabled (clicks);
        player.getDspProcessor().setMetronomeSource (&metronome);

        auto& processor = player.getDspProcessor();
        processor.queueCommand (DspCommand::makeMetronomeBeats (grid.timings, grid.positions));
        // Looping over the whole minute keeps the song playing however many iterations are run;
        // without it the 2,646,000 frames would be used up after about 5,168 blocks at 44.1 kHz.
        processor.queueCommand (DspCommand::makeParameter (DspCommand::Parameter::Looping, 1.0f));
        processor.queueCommand (
            DspCommand::makeParameter (DspCommand::Parameter::LoopRange, 0.0f, (float) songSeconds));
        processor.queueCommand (
            DspCommand::makeParameter (DspCommand::Parameter::InnerLoopRange, 0.0f, (float) songSeconds));
        processor.queueCommand (DspCommand::makeParameter (DspCommand::Parameter::PlayState, 1.0f));
    }

    ~Rig()
    {
        // The processor was given a plain pointer to the metronome. Members are destroyed in
        // reverse order, so the metronome goes before the player; the pointer is cleared first so
        // that it cannot dangle.
        player.getDspProcessor().setMetronomeSource (nullptr);
        engine.shutdown();
    }

    void renderBlock()
    {
        // Stands in for the device by making its callback directly on the calling thread, with no
        // input channels and two outputs.
        player.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, blockSize, {});
        DspCommand::Ptr done;
        // Empties the processor's return queue after each block, dropping this side's reference to
        // every command taken from it. This is part of the measured time.
        while (player.getDspProcessor().getReturnQueue().tryDequeue (done))
            done = nullptr;
    }

    // The order of the members matters: the player is constructed from the engine and both models,
    // so they must be declared before it, and they also outlive it.
    AudioEngine engine;
    AudioDataModel audioModel;
    TransportModel transport;
    SongAudioPlayer player { engine, audioModel, transport };
    MetronomeAudioSource metronome;
    juce::AudioBuffer<float> output { 2, blockSize };
};
} // namespace song_player_bench

static void BM_SongPlayerDeviceBlock (benchmark::State& state)
{
    song_player_bench::Rig rig ((double) state.range (0), state.range (1) != 0);
    for (int i = 0; i < 50; ++i) // past the stretcher's start-up
        rig.renderBlock();

    for (auto _ : state)
    {
        rig.renderBlock();
        benchmark::DoNotOptimize (rig.output.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * song_player_bench::blockSize);
}
// The product of the two lists gives four runs, each device rate with the metronome off and on.
BENCHMARK (BM_SongPlayerDeviceBlock)
    ->ArgsProduct ({ { 44100, 48000 }, { 0, 1 } })
    ->ArgNames ({ "deviceHz", "metronome" })
    ->Unit (benchmark::kMicrosecond);

// Drives the metronome without a player: the benchmark sets the grid itself and advances the
// position by one block per iteration, at the song's rate and a speed of 1.0.
static void BM_MetronomeGridBlock (benchmark::State& state)
{
    const song_player_bench::Grid grid;
    MetronomeAudioSource metronome;
    metronome.prepareToPlay (song_player_bench::blockSize, song_player_bench::songRate);
    metronome.setSubdivision (4);
    metronome.setUseBeatGrid (true);
    metronome.setEnabled (true);
    // The grid is const, so swapBeats is handed local copies that it may change.
    auto timings = grid.timings;
    auto positions = grid.positions;
    metronome.swapBeats (timings, positions);

    juce::AudioBuffer<float> output (2, song_player_bench::blockSize);
    double position = 0.0;
    // Wraps once the position has passed 59 s (frame 2,601,900). A block starting at or before
    // that frame ends by 2,602,412, well inside the grid's 60 seconds, so rendering never runs
    // past the last beat.
    const auto end = song_player_bench::songRate * (song_player_bench::songSeconds - 1);
    for (auto _ : state)
    {
        metronome.render (output, 0, song_player_bench::blockSize, position, 1.0);
        position += song_player_bench::blockSize;
        if (position > end)
            position = 0.0;
        benchmark::DoNotOptimize (output.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * song_player_bench::blockSize);
}
BENCHMARK (BM_MetronomeGridBlock)->Unit (benchmark::kMicrosecond);

static void BM_PlaybackClockRead (benchmark::State& state)
{
    PlaybackClock clock;
    // Published once, before the loop; the reads that follow have no writer competing with them,
    // so the figure is the cost of an undisturbed read.
    clock.publish (clock.getEpoch(), 12.5, 1.0, 1000, true, false);
    PlaybackClockSnapshot snapshot;
    for (auto _ : state)
    {
        // Both the result and the snapshot's content are marked as used, so that the compiler
        // cannot drop the read.
        benchmark::DoNotOptimize (clock.read (snapshot));
        benchmark::DoNotOptimize (snapshot.positionSeconds);
    }
}
BENCHMARK (BM_PlaybackClockRead);
