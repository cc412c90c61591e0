/*
 * Makes MP3 files with the lame and ffmpeg programs, opens them through MP3AudioFormatFast and
 * compares what comes out with the synthetic sweep that went in. The fixture holds one temporary
 * folder for the whole suite; the tests write a WAV there, encode it and reopen the result.
 * Content is judged by the lag and correlation of windows, because a lossy codec never returns the
 * same samples. The last test needs no encoder: it feeds bytes that are not MP3 from memory and
 * watches who deletes the stream.
 */
#include "audio/MP3AudioFormatFast.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/TrackedInputStream.h"

#include <gtest/gtest.h>

namespace
{
using namespace lyrevale::test;

// The folder is static, so it is made once before the first test and removed after the last. The
// tests therefore share one directory and keep apart by file name: "in.wav", "short.wav" and
// "tone.wav".
class MP3Files : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { folder = std::make_unique<TemporaryFolder>(); }
    static void TearDownTestSuite() { folder.reset(); }

    // The format object dies when this returns while the reader lives on, so the tests also rely
    // on a reader that does not need its format. The released stream belongs to the callee from
    // here on, and `true` has it deleted if opening fails.
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        MP3AudioFormatFast format;
        return std::unique_ptr<juce::AudioFormatReader> (
            format.createReaderFor (file.createInputStream().release(), true));
    }

    static std::unique_ptr<TemporaryFolder> folder;
};

std::unique_ptr<TemporaryFolder> MP3Files::folder;

// One encoder run. `name` is both the output file's name in the shared folder and the trace label,
// so it must differ between cases; `length` counts frames per channel, not bytes or milliseconds.
struct Mp3Case
{
    const char* name;
    int channels;
    double rate;
    int length;
    // How the MP3 is made from "in.wav": the program and its arguments ({in} and {out} replaced).
    juce::StringArray command;
};

TEST_F (MP3Files, EncodedFilesReadWithTheirExactLengthAndContent)
{
    // The cover is a single 32x32 picture that the "tagged.mp3" case attaches. It has to exist
    // before the loop runs, because that case's command already holds its path.
    const auto cover = *folder / "cover.png";
    ASSERT_TRUE (runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i", "color=c=red:s=32x32",
                               "-frames:v", "1", cover.getFullPathName() })
                     .wasOk());

    // The MP3 stream's header names the encoder's delay and padding, which the reader drops.
    const std::vector<Mp3Case> cases {
        { "lame-cbr.mp3", 2, 44100.0, 66150, { "lame", "--quiet", "-b", "192", "{in}", "{out}" } },
        { "lame-vbr.mp3", 2, 44100.0, 54441, { "lame", "--quiet", "-V", "2", "{in}", "{out}" } },
        { "lame-mono.mp3", 1, 44100.0, 44101, { "lame", "--quiet", "-m", "m", "-b", "128", "{in}", "{out}" } },
        { "ffmpeg-48k.mp3",
          2,
          48000.0,
          72000,
          { "ffmpeg", "-nostdin", "-y", "-v", "error", "-i", "{in}", "-c:a", "libmp3lame", "-b:a", "192k", "{out}" } },
        // MPEG-2 frames hold 576 samples, fewer than the encoder delay.
        { "ffmpeg-22k.mp3",
          2,
          22050.0,
          33075,
          { "ffmpeg", "-nostdin", "-y", "-v", "error", "-i", "{in}", "-c:a", "libmp3lame", "-b:a", "96k", "{out}" } },
        { "tagged.mp3",
          2,
          44100.0,
          50000,
          { "ffmpeg",
            "-nostdin",
            "-y",
            "-v",
            "error",
            "-i",
            "{in}",
            "-i",
            cover.getFullPathName(),
            "-map",
            "0:a",
            "-map",
            "1:v",
            "-c:a",
            "libmp3lame",
            "-c:v",
            "png",
            "-disposition:v",
            "attached_pic",
            "-metadata",
            "title=Practice Song",
            "-id3v2_version",
            "3",
            "{out}" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // "in.wav" is written again for every case with that case's channels, rate and length;
        // 66150 frames at 44100 Hz are 1.5 s, and 44101 are one second and one sample, which no
        // whole number of MP3 frames matches.
        const auto source = makeSweepChannels (c.channels, c.rate, c.length);
        const auto wav = *folder / "in.wav";
        const auto mp3 = *folder / c.name;
        ASSERT_TRUE (writeAudioFile (wav, source, c.rate).wasOk());

        // The case is const, so the placeholders are replaced in a copy. Both must be in the list,
        // since indexOf gives -1 for a missing string and set would then have no valid place to
        // write.
        auto command = c.command;
        command.set (command.indexOf ("{in}"), wav.getFullPathName());
        command.set (command.indexOf ("{out}"), mp3.getFullPathName());
        const auto made = runProgram (command);
        ASSERT_TRUE (made.wasOk()) << made.getErrorMessage();

        auto reader = open (mp3);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->getFormatName(), "MP3 file");
        EXPECT_EQ (reader->sampleRate, c.rate);
        EXPECT_EQ (reader->numChannels, (unsigned int) c.channels);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        EXPECT_EQ (reader->lengthInSamples, c.length);

        // Read a little past the end, as the loader's resampler does: the stream holds no more.
        juce::AudioBuffer<float> decoded (c.channels, c.length + 4096);
        // The buffer starts at 0.25 rather than 0, so the silence checked after the end must have
        // been written by the reader and cannot be left over.
        for (int channel = 0; channel < c.channels; ++channel)
            juce::FloatVectorOperations::fill (decoded.getWritePointer (channel), 0.25f, decoded.getNumSamples());
        ASSERT_TRUE (reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true));

        for (int channel = 0; channel < c.channels; ++channel)
        {
            // The windows keep 2048 frames away from both ends, a little more than the 2000 frames
            // of lag searched. With 44101 frames the second window runs from 37957 to 42053, so
            // even a shift of 2000 ends at 44053, inside the file.
            for (const auto start : { 2048, c.length - 6144 })
            {
                const auto alignment = findAlignment (source.getReadPointer (channel), c.length,
                                                      decoded.getReadPointer (channel), c.length, start, 4096, 2000);
                // A lag of 0 means the encoder's delay was removed to the sample; a reader that
                // kept it would still correlate well, but at another lag.
                EXPECT_EQ (alignment.lag, 0) << "channel " << channel << " at " << start;
                EXPECT_GE (alignment.correlation, 0.98) << "channel " << channel << " at " << start;
            }
            EXPECT_EQ (decoded.getMagnitude (channel, c.length, 4096), 0.0f) << "channel " << channel;
        }
    }
}

TEST_F (MP3Files, SmallReadsContinueWhereTheLastOneStopped)
{
    // Half of the pair is read in one go and half in pieces from a second reader on the same file,
    // so the two share no decoder state and must agree bit for bit.
    const auto source = makeSweepChannels (2, 44100.0, 30000);
    const auto wav = *folder / "short.wav";
    const auto mp3 = *folder / "short.mp3";
    ASSERT_TRUE (writeAudioFile (wav, source, 44100.0).wasOk());
    ASSERT_TRUE (runProgram ({ "lame", "--quiet", wav.getFullPathName(), mp3.getFullPathName() }).wasOk());

    auto whole = open (mp3);
    ASSERT_NE (whole, nullptr);
    const auto expected = readWholeFile (*whole);

    // The start sample is not looked at: each read takes the next frames, even across decoded frames.
    auto pieces = open (mp3);
    ASSERT_NE (pieces, nullptr);
    juce::AudioBuffer<float> decoded (2, 30000);
    // The sizes grow as 1, 4, 13, 40 and so on up to 29524, from far below one decoded frame of
    // 1152 samples to many frames at once. `start` moves by the old size before the size grows,
    // which keeps the pieces adjacent. The tenth read starts at 14757 and is cut to the 15243
    // frames left.
    for (int start = 0, size = 1; start < 30000; start += size, size = size * 3 + 1)
        ASSERT_TRUE (pieces->read (&decoded, start, std::min (size, 30000 - start), 0, true, true));

    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < 30000; ++i)
            ASSERT_EQ (decoded.getSample (channel, i), expected.getSample (channel, i)) << channel << " " << i;
}

TEST_F (MP3Files, StreamsWithoutADecodableFrameAreRejectedAndDeletedOnlyWhenAsked)
{
    const auto wav = *folder / "tone.wav";
    ASSERT_TRUE (writeAudioFile (wav, makeSweepChannels (2, 44100.0, 20000), 44100.0).wasOk());
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (wav.loadFileAsData (wavBytes));

    // The text is plain ASCII, so its length in characters is also its length in bytes.
    const juce::String text ("Lyrics: la la la");
    const std::vector<std::pair<const char*, juce::MemoryBlock>> inputs {
        { "empty", juce::MemoryBlock() },
        { "text", juce::MemoryBlock (text.toRawUTF8(), text.length()) },
        { "zeros", juce::MemoryBlock (8192, true) },
        { "wav", wavBytes },
    };

    for (const auto& [name, bytes] : inputs)
    {
        for (const auto deleteOnFailure : { true, false })
        {
            SCOPED_TRACE (std::string (name) + (deleteOnFailure ? ", deleting" : ", keeping"));
            // The flag lives outside the stream so that it can still be read after the stream is
            // gone.
            bool destroyed = false;
            auto* stream = new TrackedInputStream (bytes, &destroyed);

            MP3AudioFormatFast format;
            EXPECT_EQ (format.createReaderFor (stream, deleteOnFailure), nullptr);
            EXPECT_EQ (destroyed, deleteOnFailure);
            // On failure without deletion the stream is still the caller's. It is deleted after
            // the check, because deleting it earlier would raise the flag being tested.
            if (!deleteOnFailure)
                delete stream;
        }
    }
}
} // namespace
