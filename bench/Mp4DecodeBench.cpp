// Decoding five minutes of 48 kHz stereo compressed audio: the M4A (AAC) reader and the fast MP3
// reader alone at the file's own rate, the MP3 reader's opening (its frame count), the same files loaded at 44.1 kHz
// (decode and speexdsp resampling into the shared buffer), and beside them the ffmpeg program decoding and converting
// to 32-bit float at 44.1 kHz as a process. Argument: 0 = M4A, 1 = MP3.
#include "AudioLoadRuns.h"
#include "PeerPrograms.h"
#include "audio/MP3AudioFormatFast.h"
#include "audio/MP4AudioFormat.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

namespace mp4_decode_bench
{
// Must match the sample_rate=48000 in both ffmpeg sources, because the item counts are worked out
// from it.
constexpr double sourceRate = 48000.0;
constexpr int seconds = 300;

/** The song files, encoded once per run by ffmpeg from its own test signal. */
struct CompressedSongs
{
    CompressedSongs()
    {
        // The temporary file's unique path serves as a folder, which has to exist before ffmpeg
        // can write into it.
        folder.getFile().createDirectory();
        m4a = encode ("song.m4a", { "-c:a", "aac", "-b:a", "192k" });
        mp3 = encode ("song.mp3", { "-c:a", "libmp3lame", "-b:a", "192k" });
    }

    // The songs must go before the folder member is destroyed, since its own cleanup deletes a
    // single file and cannot remove a folder that still has contents.
    ~CompressedSongs() { folder.getFile().deleteRecursively(); }

    juce::File encode (const juce::String& name, const juce::StringArray& codec) const
    {
        const auto file = folder.getFile().getChildFile (name);
        // Two generated mono sources, a 220 Hz sine and pink noise with a fixed seed, are merged
        // into one stereo stream. The codec options and the output path must follow the inputs and
        // the mapping, so they are appended last.
        juce::StringArray command { "/usr/bin/ffmpeg",
                                    "-v",
                                    "error",
                                    "-nostdin",
                                    "-y",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=220:sample_rate=48000:duration=" + juce::String (seconds),
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "anoisesrc=color=pink:amplitude=0.1:seed=7:sample_rate=48000:duration=" +
                                        juce::String (seconds),
                                    "-filter_complex",
                                    "[0:a][1:a]amerge=inputs=2[out]",
                                    "-map",
                                    "[out]" };
        command.addArray (codec);
        command.add (file.getFullPathName());

        // A failed run gives an empty File, for which existsAsFile() is false; hasSong() turns
        // that into a skipped benchmark.
        if (!peer_programs::runToEnd (command, 600000))
            return {};
        return file;
    }

    const juce::File& get (int index) const { return index == 0 ? m4a : mp3; }

    juce::TemporaryFile folder;
    juce::File m4a, mp3;
};

const CompressedSongs& getSongs()
{
    // Both songs are encoded on the first call, whichever benchmark makes it, so callers fetch
    // them before their timed loop.
    static const CompressedSongs songs;
    return songs;
}

bool hasSong (benchmark::State& state, const juce::File& file)
{
    if (file.existsAsFile())
        return true;

    // SkipWithError marks the run as failed but does not leave the caller, which therefore has to
    // return on false.
    state.SkipWithError ("ffmpeg could not write the song file");
    return false;
}
} // namespace mp4_decode_bench

static void BM_CompressedReaderDecodesAtItsOwnRate (benchmark::State& state)
{
    const auto& file = mp4_decode_bench::getSongs().get ((int) state.range (0));
    if (!mp4_decode_bench::hasSong (state, file))
        return;

    // Allocated once outside the loop, so the timing holds no buffer allocation.
    juce::AudioBuffer<float> block (2, 32768);
    for (auto _ : state)
    {
        // Formats and reader are made anew in each round, so decoding starts from a fresh decoder
        // at the first sample and the opening is part of the measured time.
        MP4AudioFormat m4a;
        MP3AudioFormatFast mp3;
        // The casts give both branches the common base type, which the conditional needs to yield
        // one reference.
        auto& format = state.range (0) == 0 ? (juce::AudioFormat&) m4a : (juce::AudioFormat&) mp3;
        // release() hands the stream over: the reader owns it once open, and the true argument has
        // the format delete it if opening fails.
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (file.createInputStream().release(), true));
        if (reader == nullptr)
        {
            state.SkipWithError ("the reader did not open");
            return;
        }

        for (juce::int64 position = 0; position < reader->lengthInSamples; position += block.getNumSamples())
        {
            // The last block is cut to what is left. A length of 14,400,000 samples would take 439
            // full blocks and one of 14,848.
            const auto count = (int) std::min<juce::int64> (block.getNumSamples(), reader->lengthInSamples - position);
            reader->read (&block, 0, count, position, true, true);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
    }
    // An item is one source sample frame, 48000 * 300 = 14,400,000 a round, so the item rate
    // divided by 48000 gives the speed relative to real time.
    state.SetItemsProcessed (state.iterations() * (int64_t) mp4_decode_bench::sourceRate * mp4_decode_bench::seconds);
}
BENCHMARK (BM_CompressedReaderDecodesAtItsOwnRate)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

// The fast MP3 reader counts the frames of the whole stream when it opens, on the message thread.
static void BM_Mp3ReaderOpensAndCountsItsFrames (benchmark::State& state)
{
    const auto& file = mp4_decode_bench::getSongs().get (1);
    if (!mp4_decode_bench::hasSong (state, file))
        return;

    for (auto _ : state)
    {
        MP3AudioFormatFast format;
        std::unique_ptr<juce::AudioFormatReader> reader (
            format.createReaderFor (file.createInputStream().release(), true));
        // No samples are requested, so this measures the opening alone.
        benchmark::DoNotOptimize (reader.get());
    }
}
BENCHMARK (BM_Mp3ReaderOpensAndCountsItsFrames)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_CompressedSongLoadsAtWorkingRate (benchmark::State& state)
{
    const auto& file = mp4_decode_bench::getSongs().get ((int) state.range (0));
    if (!mp4_decode_bench::hasSong (state, file))
        return;

    for (auto _ : state)
        benchmark::DoNotOptimize (audio_load_runs::loadAtWorkingRate (file));

    // Counted in source frames even though the result is at 44.1 kHz, so the rate compares
    // directly with the plain decoding above.
    state.SetItemsProcessed (state.iterations() * (int64_t) mp4_decode_bench::sourceRate * mp4_decode_bench::seconds);
}
BENCHMARK (BM_CompressedSongLoadsAtWorkingRate)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();

static void BM_FfmpegProgramDecodesCompressedSongToWorkingRate (benchmark::State& state)
{
    const auto& file = mp4_decode_bench::getSongs().get ((int) state.range (0));
    if (!mp4_decode_bench::hasSong (state, file))
        return;

    for (auto _ : state)
    {
        // Checked in each round, because a process that fails early would otherwise pass for a
        // very fast decode.
        if (!audio_load_runs::decodeWithFfmpegProgram (file))
        {
            state.SkipWithError ("ffmpeg failed");
            return;
        }
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) mp4_decode_bench::sourceRate * mp4_decode_bench::seconds);
}
// Wall-clock time is needed here: the work happens in a child process, whose CPU time is not part
// of this thread's.
BENCHMARK (BM_FfmpegProgramDecodesCompressedSongToWorkingRate)
    ->Arg (0)
    ->Arg (1)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
