// The audio thread's budget: the song player's device callback in 512-frame blocks at 44.1 kHz
// (the song's rate) and at 48 kHz (through the rate converter),
// playing six stereo stems through the stem mixer and the stretcher, with eight note tracks whose
// piano synths keep 24 voices each sounding, at every practice speed and pitch. The blocks are
// called once a period, as a device calls them, so that a stretcher rendering ahead on its worker
// has the time a device would give it. Each case times every one of several thousand blocks and
// reports the distribution against the block's period: "p99/period" and "max/period" of the wall
// time (what a device callback sees), and "cpuP99/period" of the thread's own processor time (what
// remains when another process takes the core away). The peer of each case renders the stretcher
// inside the callback (ahead 0) instead of on its worker (ahead 1). For steady figures give it two
// cores of its own: taskset -c 4,5 nice -n -5 lyrevale_bench --benchmark_filter=PlaybackBlock.
// "starved" counts the measured blocks that found nothing rendered ahead and so played silence (the
// callback never waits for the worker nor stretches in its place).
// Arguments: speed in percent, pitch shift in semitones, rendering ahead, the device's rate in Hz.
// BM_PlaybackBlockBudgetBesideACopy measures the same while a second copy of the player plays the
// same case in another process (this program started with "--play-copy"), as two copies of the
// program playing at once; run under a real-time policy (chrt -f 20) both copies' device threads
// and workers are real-time threads, as with a real-time device.
#include "audio/AudioEngine.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"
#include "audio/SongAudioPlayer.h"
#include "document/AudioDataModel.h"
#include "document/TransportModel.h"
#include "PianoNoteTracks.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cmath>
#include <ctime>
#include <numbers>
#include <numeric>
#include <thread>

namespace playback_budget_bench
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int songSeconds = 60;
constexpr int numStems = 6;
constexpr int numNoteTracks = 8;
constexpr int warmUpBlocks = 100;
constexpr int measuredBlocks = 4000; // about 46 seconds of output

/** One stem: a seeded mix of a few partials and some noise, different for every stem. */
MultiMixer::SourcePtr makeStem (int index)
{
    const auto length = (int) rate * songSeconds;
    juce::AudioBuffer<float> audio (2, length);
    juce::Random random (100 + index);
    const auto base = 55.0 * (1 + index);
    for (int i = 0; i < length; ++i)
    {
        const auto t = i / rate;
        const auto tone = 0.08 * std::sin (2.0 * std::numbers::pi * base * t) +
                          0.04 * std::sin (2.0 * std::numbers::pi * base * 3.01 * t) +
                          0.02 * std::sin (2.0 * std::numbers::pi * base * 7.03 * t);
        audio.setSample (0, i, (float) tone + 0.01f * (random.nextFloat() - 0.5f));
        audio.setSample (1, i, (float) tone + 0.01f * (random.nextFloat() - 0.5f));
    }

    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("stem", rate, std::move (audio));
    return std::make_shared<ProgressableMemoryAudioSource> (buffer, rate);
}

/** The player without a device, prepared as a device with 512-frame blocks would prepare it,
    looping over the whole song made of stems, with the note tracks attached.
*/
struct Rig
{
    Rig (double speed, int semitones, bool renderAhead, double deviceRate)
    {
        formats.registerBasicFormats();

        std::vector<MultiMixer::SourcePtr> stems;
        for (int s = 0; s < numStems; ++s)
            stems.push_back (makeStem (s));
        auto mixer = std::make_shared<MultiMixer> (rate);
        mixer->setTrackBuffers (std::move (stems), std::vector<int> ((size_t) numStems, 2));
        audioModel.setStemMixer (mixer, true);

        tracks = piano_note_tracks::addTo (notePlayer, formats, numNoteTracks, songSeconds * 4);

        player.prepareForDevice (deviceRate, blockSize, 2);
        player.getDspProcessor().setRenderingAhead (renderAhead);
        player.useStemAudio();
        player.setMidiPlayerSource (&notePlayer);
        for (auto& track : tracks)
            track->setPlayState (MidiTrack::playing);

        using Parameter = DspCommand::Parameter;
        auto& processor = player.getDspProcessor();
        processor.queueCommand (DspCommand::makeParameter (Parameter::TimeRatio, (float) speed));
        processor.queueCommand (DspCommand::makeParameter (Parameter::PitchScale, std::pow (2.0f, semitones / 12.0f)));
        processor.queueCommand (DspCommand::makeParameter (Parameter::Looping, 1.0f));
        processor.queueCommand (DspCommand::makeParameter (Parameter::LoopRange, 0.0f, (float) songSeconds));
        processor.queueCommand (DspCommand::makeParameter (Parameter::InnerLoopRange, 0.0f, (float) songSeconds));
        processor.queueCommand (DspCommand::makeParameter (Parameter::PlayState, 1.0f));
    }

    ~Rig()
    {
        player.setMidiPlayerSource (nullptr);
        engine.shutdown();
    }

    void renderBlock()
    {
        player.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, blockSize, {});
        DspCommand::Ptr done;
        while (player.getDspProcessor().getReturnQueue().tryDequeue (done))
            done = nullptr;
    }

    juce::AudioFormatManager formats;
    AudioEngine engine;
    AudioDataModel audioModel;
    TransportModel transport;
    SongAudioPlayer player { engine, audioModel, transport };
    MultiMidiTrackPlayer notePlayer;
    std::vector<MidiTrack::Ptr> tracks;
    juce::AudioBuffer<float> output { 2, blockSize };
};

/** Calls the rig's blocks as a device does, one a period from `due` on, `count` of them;
    `each (i, render)` is given every block to render (and to time). */
template<typename Each>
void playBlocks (Rig& rig, std::chrono::steady_clock::time_point& due, std::chrono::steady_clock::duration periodTicks,
                 int count, Each&& each)
{
    for (int i = 0; i < count; ++i)
    {
        std::this_thread::sleep_until (due);
        due += periodTicks;
        each (i, [&rig] { rig.renderBlock(); });
    }
}

std::chrono::steady_clock::duration periodOf (double deviceRate)
{
    return std::chrono::duration_cast<std::chrono::steady_clock::duration> (
        std::chrono::duration<double> (blockSize / deviceRate));
}

/** A second copy of the player, playing a case in a process of its own until it is ended (at most
    copySeconds). */
class PlayingCopy
{
public:
    static constexpr int copySeconds = 300;

    /** Starts the copy and waits until it says it plays; false when it could not start or ended. */
    bool start (int speedPercent, int semitones, int deviceHz)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        if (!process.start ({ self.getFullPathName(), "--play-copy", juce::String (speedPercent), juce::String (semitones),
                              juce::String (deviceHz) },
                            juce::ChildProcess::wantStdOut))
            return false;

        juce::String line;
        for (char c = 0; process.readProcessOutput (&c, 1) == 1;)
        {
            if (c != '\n')
                line << c;
            else if (line == "playing")
                return true;
            else
                line.clear();
        }
        return false;
    }

    ~PlayingCopy()
    {
        if (process.isRunning())
            process.kill();
        process.waitForProcessToFinish (10000);
    }

private:
    juce::ChildProcess process;
};

double threadSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + 1.0e-9 * (double) now.tv_nsec;
}

double percentile (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto index = std::min (values.size() - 1, (size_t) std::ceil (fraction * (double) values.size()) - 1);
    std::nth_element (values.begin(), values.begin() + (std::ptrdiff_t) index, values.end());
    return values[index];
}
} // namespace playback_budget_bench

/** The copy's process: plays the case as the benchmark does, says "playing" once warmed up, and
    ends after PlayingCopy::copySeconds (or when it is ended). */
int playCopyAsProcess (int speedPercent, int semitones, int deviceHz)
{
    using namespace playback_budget_bench;
    Rig rig (speedPercent / 100.0, semitones, true, deviceHz);
    const auto periodTicks = periodOf (deviceHz);
    auto due = std::chrono::steady_clock::now();
    playBlocks (rig, due, periodTicks, warmUpBlocks, [] (int, auto render) { render(); });

    std::printf ("playing\n");
    std::fflush (stdout);
    const auto blocks = (int) (PlayingCopy::copySeconds * deviceHz / blockSize);
    playBlocks (rig, due, periodTicks, blocks, [] (int, auto render) { render(); });
    return 0;
}

static void measurePlaybackBlocks (benchmark::State& state, bool besideACopy)
{
    using namespace playback_budget_bench;
    const auto speed = (double) state.range (0) / 100.0;
    const auto semitones = (int) state.range (1);
    const auto renderAhead = state.range (2) != 0;
    const auto deviceRate = (double) state.range (3);
    const auto period = blockSize / deviceRate;
    const auto periodTicks = periodOf (deviceRate);

    std::vector<double> wall, cpu;
    juce::int64 starved = 0;
    wall.reserve (measuredBlocks);
    cpu.reserve (measuredBlocks);

    for (auto _ : state)
    {
        PlayingCopy copy;
        if (besideACopy && !copy.start ((int) state.range (0), semitones, (int) deviceRate))
        {
            state.SkipWithError ("the second copy did not start playing");
            return;
        }

        Rig rig (speed, semitones, renderAhead, deviceRate);
        auto due = std::chrono::steady_clock::now();
        playBlocks (rig, due, periodTicks, warmUpBlocks, [] (int, auto render) { render(); });

        wall.clear();
        cpu.clear();
        const auto starvedBefore = rig.player.getDspProcessor().starvedBlockCount.load();
        playBlocks (rig, due, periodTicks, measuredBlocks,
                    [&] (int, auto render)
                    {
                        const auto cpuStart = threadSeconds();
                        const auto start = std::chrono::steady_clock::now();
                        render();
                        const auto end = std::chrono::steady_clock::now();
                        cpu.push_back (threadSeconds() - cpuStart);
                        wall.push_back (std::chrono::duration<double> (end - start).count());
                        benchmark::DoNotOptimize (rig.output.getReadPointer (0));
                    });
        state.SetIterationTime (std::accumulate (wall.begin(), wall.end(), 0.0) / measuredBlocks);
        starved = rig.player.getDspProcessor().starvedBlockCount.load() - starvedBefore;
    }

    state.counters["p50/period"] = percentile (wall, 0.5) / period;
    state.counters["p99/period"] = percentile (wall, 0.99) / period;
    state.counters["max/period"] = *std::max_element (wall.begin(), wall.end()) / period;
    state.counters["over/period"] =
        (double) std::count_if (wall.begin(), wall.end(), [period] (double t) { return t > period; });
    state.counters["cpuP99/period"] = percentile (cpu, 0.99) / period;
    state.counters["cpuMax/period"] = *std::max_element (cpu.begin(), cpu.end()) / period;
    state.counters["starved"] = (double) starved;
}

static void BM_PlaybackBlockBudget (benchmark::State& state)
{
    measurePlaybackBlocks (state, false);
}
BENCHMARK (BM_PlaybackBlockBudget)
    ->ArgsProduct ({ { 50, 100, 150, 200 }, { -12, 0, 3, 12 }, { 0, 1 }, { 44100, 48000 } })
    ->ArgNames ({ "speed%", "semitones", "ahead", "deviceHz" })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);

static void BM_PlaybackBlockBudgetBesideACopy (benchmark::State& state)
{
    measurePlaybackBlocks (state, true);
}
BENCHMARK (BM_PlaybackBlockBudgetBesideACopy)
    ->ArgsProduct ({ { 100, 150 }, { 0, 3 }, { 1 }, { 44100, 48000 } })
    ->ArgNames ({ "speed%", "semitones", "ahead", "deviceHz" })
    ->Iterations (1)
    ->UseManualTime()
    ->Unit (benchmark::kMicrosecond);
