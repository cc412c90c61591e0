// The playback stage at practice settings: one 512-frame block of 44.1 kHz stereo through the DSP
// processor (commands, stretcher, gains) at speeds 0.5, 1 and 1.5 and pitch shifts of -3 and +3
// semitones; and 30 seconds rendered offline, beside the rubberband program (finer engine,
// formants kept, real-time mode) doing the same to the same audio as a WAV file.
// Arguments: speed in percent, pitch shift in semitones.
#include "PeerPrograms.h"
#include "audio/AudioEngine.h"
#include "audio/DspProcessor.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ReferenceCountedBuffer.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <numbers>

namespace dsp_processor_bench
{
constexpr double rate = 44100.0;
constexpr int blockSize = 512;
constexpr int songSeconds = 30;

/** Thirty seconds of a seeded mix of tones and noise, in memory and as a 32-bit WAV file. */
struct Song
{
    Song()
    {
        // 44100 * 30 = 1,323,000 frames per channel.
        const auto length = (int) rate * songSeconds;
        audio.setSize (2, length);
        // The fixed seed gives the same samples in every run, so results stay comparable between
        // runs.
        juce::Random random (7);
        for (int i = 0; i < length; ++i)
        {
            const auto t = i / rate;
            // The tones add up to at most 0.48 and the noise to 0.01, so the mix stays clear of
            // full scale. Both channels share the tones but draw their own noise, so they are not
            // identical.
            const auto tone = 0.25 * std::sin (2.0 * std::numbers::pi * 220.0 * t) +
                              0.15 * std::sin (2.0 * std::numbers::pi * 330.0 * t) +
                              0.08 * std::sin (2.0 * std::numbers::pi * 1760.0 * t);
            audio.setSample (0, i, (float) tone + 0.02f * (random.nextFloat() - 0.5f));
            audio.setSample (1, i, (float) tone + 0.02f * (random.nextFloat() - 0.5f));
        }

        folder.getFile().createDirectory();
        wav = folder.getFile().getChildFile ("song.wav");
        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (wav.createOutputStream().release(), rate, 2, 32, {}, 0));
        // The writer is local to the constructor; its destructor completes the WAV header and
        // closes the file, so the song is readable by another program once the constructor
        // returns.
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (audio, 0, length);
    }

    // Also removes the stretched output that the rubberband benchmark puts in this folder.
    ~Song() { folder.getFile().deleteRecursively(); }

    juce::AudioBuffer<float> audio;
    juce::TemporaryFile folder;
    juce::File wav;
};

const Song& getSong()
{
    static const Song song;
    return song;
}

/** A processor without a device, prepared for 512-frame blocks and playing the song at a speed and pitch. */
struct Player
{
    // Prepares the processor first, then queues the source, the settings and, last, the command
    // that starts playback. Nothing is rendered until renderBlock() is called.
    Player (double speed, int semitones, bool loopForever)
    {
        processor.prepareToPlay (blockSize, rate);

        // A deep copy, since the buffer takes over the samples it is given and the shared song
        // must stay intact for the next player.
        auto copy = getSong().audio;
        ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", rate, std::move (copy));
        source = std::make_shared<ProgressableMemoryAudioSource> (buffer, 0.0);

        using Parameter = DspCommand::Parameter;
        processor.queueCommand (DspCommand::makeSwapSource (source));
        // The value passed is the speed, not the output length: 0.5 plays at half speed and needs
        // twice as many output frames.
        processor.queueCommand (DspCommand::makeParameter (Parameter::TimeRatio, (float) speed));
        // Equal-tempered ratio: -3 semitones give about 0.841 and +3 about 1.189. The float
        // divisor matters, as 3 / 12 in integers would be 0.
        processor.queueCommand (DspCommand::makeParameter (Parameter::PitchScale, std::pow (2.0f, semitones / 12.0f)));
        // The library decides how many blocks are timed. At speed 1.5 a block uses up 768 song
        // frames, so without the loop the song would run out after about 1,720 blocks and the rest
        // would be timed without any music.
        if (loopForever)
        {
            processor.queueCommand (DspCommand::makeParameter (Parameter::LoopRange, 0.0f, (float) songSeconds));
            processor.queueCommand (DspCommand::makeParameter (Parameter::InnerLoopRange, 0.0f, (float) songSeconds));
            processor.queueCommand (DspCommand::makeParameter (Parameter::Looping, 1.0f));
        }
        processor.queueCommand (DspCommand::makeParameter (Parameter::PlayState, 1.0f));
    }

    // Runs while both members are still alive: the processor holds on to the engine it was built
    // with.
    ~Player() { engine.shutdown(); }

    void renderBlock()
    {
        output.clear();
        processor.getNextAudioBlock (juce::AudioSourceChannelInfo (&output, 0, blockSize));
        // Commands the processor has finished with come back through this queue, and their
        // references are dropped here, outside the audio call.
        DspCommand::Ptr done;
        while (processor.getReturnQueue().tryDequeue (done))
            done = nullptr;
    }

    // Must stay declared before the processor, which is constructed from it and has to be
    // destroyed first.
    AudioEngine engine;
    DspProcessor processor { engine };
    std::shared_ptr<juce::PositionableAudioSource> source;
    juce::AudioBuffer<float> output { 2, blockSize };
};
} // namespace dsp_processor_bench

static void BM_DspProcessorBlock (benchmark::State& state)
{
    dsp_processor_bench::Player player ((double) state.range (0) / 100.0, (int) state.range (1), true);
    // 50 blocks are 25,600 frames, about 0.58 s of output. The commands queued by the constructor
    // also fall into this part and not into the timed blocks.
    for (int i = 0; i < 50; ++i) // past the stretcher's start-up
        player.renderBlock();

    for (auto _ : state)
    {
        player.renderBlock();
        benchmark::DoNotOptimize (player.output.getReadPointer (0));
    }
    // Items are output frames, so items per second divided by 44100 tells how many times faster
    // than real time the stage runs. One block lasts 11.6 ms when played.
    state.SetItemsProcessed (state.iterations() * dsp_processor_bench::blockSize);
}
BENCHMARK (BM_DspProcessorBlock)
    ->ArgsProduct ({ { 50, 100, 150 }, { -3, 3 } })
    ->ArgNames ({ "speed%", "semitones" })
    ->Unit (benchmark::kMicrosecond);

static void BM_DspProcessorOffline30Seconds (benchmark::State& state)
{
    const auto speed = (double) state.range (0) / 100.0;
    for (auto _ : state)
    {
        // A new player per iteration starts from the beginning of the song; its set-up and its
        // copy of the song count towards the time, much as the peer's start-up and file reading
        // do.
        dsp_processor_bench::Player player (speed, (int) state.range (1), false);
        // Enough blocks for the whole stretched song, the last one rounded up: 5,168 at speed 0.5
        // and 1,723 at speed 1.5.
        const auto blocks = (int) std::ceil (dsp_processor_bench::songSeconds * dsp_processor_bench::rate / speed /
                                             dsp_processor_bench::blockSize);
        for (int i = 0; i < blocks; ++i)
            player.renderBlock();
        benchmark::DoNotOptimize (player.output.getReadPointer (0));
    }
    // Counts song frames, not output frames, so the rate has the same meaning at every speed and
    // in the rubberband benchmark.
    state.SetItemsProcessed (state.iterations() * (int64_t) dsp_processor_bench::rate *
                             dsp_processor_bench::songSeconds);
}
BENCHMARK (BM_DspProcessorOffline30Seconds)
    ->ArgsProduct ({ { 50, 150 }, { -3, 3 } })
    ->ArgNames ({ "speed%", "semitones" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();

static void BM_RubberbandProgram30Seconds (benchmark::State& state)
{
    // Fetched ahead of the loop so that writing the WAV is not timed.
    const auto& song = dsp_processor_bench::getSong();
    if (!song.wav.existsAsFile() || !juce::File ("/usr/bin/rubberband").existsAsFile())
    {
        state.SkipWithError ("the rubberband program or the song file is missing");
        return;
    }

    const auto out = song.folder.getFile().getChildFile ("stretched.wav");
    // The option values are attached to their letters: arguments 50 and -3 give "-T0.5" and
    // "-p-3". -T is a tempo factor, so it takes the speed in the same sense as the processor does.
    const juce::StringArray command { "rubberband",
                                      "-q",
                                      "-3",
                                      "-F",
                                      "-R",
                                      "-T" + juce::String ((double) state.range (0) / 100.0),
                                      "-p" + juce::String (state.range (1)),
                                      song.wav.getFullPathName(),
                                      out.getFullPathName() };

    for (auto _ : state)
    {
        if (!peer_programs::runToEnd (command, 600000))
        {
            state.SkipWithError ("rubberband failed");
            return;
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) dsp_processor_bench::rate *
                             dsp_processor_bench::songSeconds);
}
// Real time is essential here, because the work is done in a child process and this process's CPU
// time would miss it.
BENCHMARK (BM_RubberbandProgram30Seconds)
    ->ArgsProduct ({ { 50, 150 }, { -3, 3 } })
    ->ArgNames ({ "speed%", "semitones" })
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
