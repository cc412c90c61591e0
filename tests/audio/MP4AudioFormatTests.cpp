/*
 * Encodes one shared stereo sweep with ffmpeg into several containers, opens them through
 * MP4AudioFormat and checks length, content, silence and error marks. The fixture writes the
 * source WAV once and `encode` keeps each encoded file for later tests. Other tests damage the
 * input on purpose, with a patched AIFF header or a stream that fails part-way, and expect padding
 * with silence plus a mark in the reader's metadata where it was an error. Several also check the
 * lines the reader prints, so the capture has to be in place before the reader is opened.
 */
#include "audio/MP4AudioFormat.h"
#include "audio/MP4Reader.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/TrackedInputStream.h"

#include <gtest/gtest.h>

namespace
{
using namespace lyrevale::test;

constexpr double sourceRate = 44100.0;
constexpr int sourceLength = 66150; // 1.5 s, a whole number of milliseconds as the MP4 edit lists keep them

class MP4AudioFormatFiles : public ::testing::Test
{
protected:
    // The order matters: sourceFile() dereferences the folder, and the file is written from the
    // sweep. Both stay unchanged afterwards, as later tests compare against them.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        source = makeSweepChannels (2, sourceRate, sourceLength);
        ASSERT_TRUE (writeAudioFile (sourceFile(), source, sourceRate).wasOk());
    }

    static void TearDownTestSuite() { folder.reset(); }

    static juce::File sourceFile() { return *folder / "source.wav"; }

    // A file is encoded on first request and then reused by name, so one name must always go with
    // the same arguments; "song.aiff" is asked for by three tests with identical ones. The check
    // is an EXPECT because gtest's ASSERT macros only work in functions that return void.
    static juce::File encode (const juce::String& name, const juce::StringArray& arguments)
    {
        const auto file = *folder / name;
        if (!file.existsAsFile())
        {
            const auto result = encodeWithFfmpeg (sourceFile(), arguments, file);
            EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
        }
        return file;
    }

    // As the format is a local, the reader returned must work without it. The stream is handed
    // over, to be deleted if opening fails.
    static std::unique_ptr<juce::AudioFormatReader> open (const juce::File& file)
    {
        MP4AudioFormat format;
        return std::unique_ptr<juce::AudioFormatReader> (
            format.createReaderFor (file.createInputStream().release(), true));
    }

    static std::unique_ptr<TemporaryFolder> folder;
    static juce::AudioBuffer<float> source;
};

std::unique_ptr<TemporaryFolder> MP4AudioFormatFiles::folder;
juce::AudioBuffer<float> MP4AudioFormatFiles::source;

// A row holds what the codec may cost: a tolerance or lag of 0 demands exactness, and the
// correlation floor drops from 0.9999 for PCM to 0.95 for WMA.
struct EncodedCase
{
    const char* file;
    juce::StringArray arguments;
    int lengthTolerance; // frames by which the container's duration may differ from the source
    int maxLag;          // frames by which the codec may shift the content
    double minCorrelation;
};

TEST_F (MP4AudioFormatFiles, FilesMadeByFfmpegReadWithTheirLengthAndContent)
{
    // FFmpeg's own WMA encoder and decoder lose the first codec frame (2048 samples) and stamp
    // every frame one frame late, and the ASF header rounds the duration up to whole packets, so
    // WMA is allowed one frame either way; AAC and PCM are exact.
    const std::vector<EncodedCase> cases {
        { "song.m4a", { "-c:a", "aac", "-b:a", "192k" }, 0, 0, 0.99 },
        { "song.aiff", { "-c:a", "pcm_s16be" }, 0, 0, 0.9999 },
        { "song.wma", { "-c:a", "wmav2", "-b:a", "192k" }, 2048, 2048, 0.95 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        StandardStreamCapture capture;
        auto reader = open (encode (c.file, c.arguments));
        ASSERT_NE (reader, nullptr);

        EXPECT_EQ (reader->getFormatName(), "MP4 file");
        EXPECT_EQ (reader->sampleRate, sourceRate);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->bitsPerSample, 32u);
        EXPECT_TRUE (reader->usesFloatingPointData);
        // With a tolerance of 0 this is an equality test on 66150 frames.
        EXPECT_NEAR ((double) reader->lengthInSamples, sourceLength, c.lengthTolerance);

        const auto decoded = readWholeFile (*reader);
        // Read errors are recorded while samples are fetched, so the key is looked up after the
        // whole file has been read, not after opening.
        EXPECT_FALSE (reader->metadataValues.containsKey (MP4Reader::readErrorKey));

        for (int channel = 0; channel < 2; ++channel)
        {
            // A window after the codec's start-up and one at the end: the content neither drifts nor is cut.
            for (const auto start : { 8192, sourceLength - 12288 })
            {
                // The search goes 64 frames beyond the allowed lag, so content shifted slightly
                // too far shows its true lag and fails on that, not on a poor correlation alone.
                // The second window runs from 53862 to 62054, which leaves 4096 frames before the
                // source ends, more than the widest search of 2112.
                const auto alignment =
                    findAlignment (source.getReadPointer (channel), sourceLength, decoded.getReadPointer (channel),
                                   decoded.getNumSamples(), start, 8192, c.maxLag + 64);
                EXPECT_GE (alignment.correlation, c.minCorrelation) << "channel " << channel << " at " << start;
                // A positive lag means the decoded content is late. Early content is refused for
                // every codec, whatever its allowance.
                EXPECT_GE (alignment.lag, 0) << "channel " << channel << " at " << start;
                EXPECT_LE (alignment.lag, c.maxLag) << "channel " << channel << " at " << start;
            }
        }
    }
}

TEST_F (MP4AudioFormatFiles, PcmSamplesArriveExactlyThrough16Bits)
{
    auto reader = open (encode ("song.aiff", { "-c:a", "pcm_s16be" }));
    ASSERT_NE (reader, nullptr);
    const auto decoded = readWholeFile (*reader);

    // One step of 16 bits is 1/32768, which is all the rounding that is allowed. Every 997th
    // sample gives 67 checks per channel; 997 is prime, so they do not fall into step with block
    // sizes that are powers of two.
    for (int channel = 0; channel < 2; ++channel)
        for (int i = 0; i < sourceLength; i += 997)
            ASSERT_NEAR (decoded.getSample (channel, i), source.getSample (channel, i), 1.0f / 32768.0f)
                << "channel " << channel << " sample " << i;
}

TEST_F (MP4AudioFormatFiles, SoundtrackOfAVideoStartsWhereItStartsInTheVideo)
{
    const auto file = *folder / "soundtrack.mp4";
    // The second argument is the soundtrack's start in seconds: 0.1 x 44100 = 4410 frames, within
    // the 6000 that the alignment below searches.
    const auto made = writeVideoWithSoundtrack (sourceFile(), 0.1, file);
    ASSERT_TRUE (made.wasOk()) << made.getErrorMessage();

    StandardStreamCapture capture;
    auto reader = open (file);
    ASSERT_NE (reader, nullptr);
    const auto decoded = readWholeFile (*reader);

    // The audio begins 0.1 s (4410 frames) into the video; the container keeps its start to the
    // millisecond, and FFmpeg's AAC encoder delay in such an edit list to the frame.
    const auto alignment = findAlignment (source.getReadPointer (0), sourceLength, decoded.getReadPointer (0),
                                          decoded.getNumSamples(), 8192, 8192, 6000);
    EXPECT_GE (alignment.correlation, 0.99);
    // One millisecond is 44.1 frames, so 64 covers the container's rounding and a little more.
    EXPECT_NEAR (alignment.lag, 4410, 64);
    EXPECT_NEAR ((double) reader->lengthInSamples, sourceLength + 4410, 64);

    // The check stops at 3000, well before 4410, so the codec may begin to sound slightly early
    // without failing it.
    EXPECT_EQ (decoded.getMagnitude (0, 3000), 0.0f) << "the time before the soundtrack is silent";
    EXPECT_NE (capture.getError().find ("Working around inaccurate seeking. Writing silence for"), std::string::npos);
}

TEST_F (MP4AudioFormatFiles, MoreThanTwoChannelsOpenButReadAsSilenceMarkedAsAnError)
{
    // Opening succeeds and reports the true channel count; the refusal comes only with the first
    // read.
    auto reader = open (encode ("six.m4a", { "-ac", "6", "-c:a", "aac" }));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 6u);
    EXPECT_GT (reader->lengthInSamples, 0);

    // A non-zero fill shows that a failed read still overwrites the whole request, so a caller
    // that ignores the result plays silence and not stale samples.
    juce::AudioBuffer<float> buffer (6, 4096);
    for (int channel = 0; channel < 6; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 0.25f, 4096);

    EXPECT_FALSE (reader->read (&buffer, 0, 4096, 0, true, true));
    for (int channel = 0; channel < 6; ++channel)
        EXPECT_EQ (buffer.getMagnitude (channel, 0, 4096), 0.0f) << "channel " << channel;
    EXPECT_EQ (reader->metadataValues[MP4Reader::readErrorKey], "1");
}

TEST_F (MP4AudioFormatFiles, StreamThatEndsBeforeItsDurationIsPaddedWithSilence)
{
    // An AIFF whose header promises 10000 frames more than its sound data holds.
    const auto original = encode ("song.aiff", { "-c:a", "pcm_s16be" });
    // The patch is made on a copy in memory. The file on disk is shared with other tests and has
    // to stay intact.
    juce::MemoryBlock bytes;
    ASSERT_TRUE (original.loadFileAsData (bytes));
    auto* data = static_cast<unsigned char*> (bytes.getData());
    const char tag[] = "COMM";
    // The search covers four characters and leaves out the literal's closing zero, which the file
    // does not have after the chunk name.
    const auto* comm = std::search (data, data + bytes.getSize(), tag, tag + 4);
    ASSERT_NE (comm, data + bytes.getSize());

    // The frame count follows the chunk's name, its size and the channel count, as big-endian 32 bits.
    auto* frameCount = data + (comm - data) + 10;
    // 66150 + 10000 = 76150 is 0x00012976, so the loop writes the bytes 00, 01, 29 and 76, highest
    // first.
    const auto promised = (uint32_t) sourceLength + 10000;
    for (int i = 0; i < 4; ++i)
        frameCount[i] = (unsigned char) (promised >> (24 - 8 * i));

    StandardStreamCapture capture;
    MP4AudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new TrackedInputStream (bytes), true));
    ASSERT_NE (reader, nullptr);
    ASSERT_NEAR ((double) reader->lengthInSamples, sourceLength + 10000, 1);

    juce::AudioBuffer<float> decoded (2, (int) reader->lengthInSamples);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (decoded.getWritePointer (channel), 0.25f, decoded.getNumSamples());

    // Running out of data early counts as a successful read: true is returned and no error key is
    // set, unlike the failing stream in the next test.
    EXPECT_TRUE (reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true));
    EXPECT_FALSE (reader->metadataValues.containsKey (MP4Reader::readErrorKey));

    // Taken from the reader's own length, since that may differ from the promised one by a frame
    // and the printed message must match it exactly.
    const auto missing = (int) reader->lengthInSamples - sourceLength;
    EXPECT_NEAR (decoded.getSample (0, sourceLength - 1), source.getSample (0, sourceLength - 1), 1.0f / 32768.0f);
    // The last real sample is in place and silence begins right after it, so the padding neither
    // cuts the song nor leaves a gap.
    EXPECT_EQ (decoded.getMagnitude (sourceLength, missing), 0.0f);
    EXPECT_NE (capture.getError().find ("SSMF: EOF encountered with " + std::to_string (missing) + " missing\n"),
               std::string::npos)
        << capture.getError();
    EXPECT_NE (capture.getOutput().find ("SSMF: End of input file.\n"), std::string::npos);

    // Once at the end, a further read delivers nothing, pads and is no error.
    EXPECT_TRUE (reader->read (&decoded, 0, 1000, 0, true, true));
    // These 1000 places held the start of the song from the first read, so finding zeros proves
    // that the second read wrote its padding over them.
    EXPECT_EQ (decoded.getMagnitude (0, 1000), 0.0f);
}

TEST_F (MP4AudioFormatFiles, ReadErrorKillsTheDecoderPadsAndMarksTheMetadata)
{
    juce::MemoryBlock bytes;
    // The faststart flag puts the MP4 index at the front of the file. The reader can then open the
    // file even though its later bytes cannot be read.
    ASSERT_TRUE (encode ("faststart.m4a", { "-c:a", "aac", "-movflags", "+faststart" }).loadFileAsData (bytes));

    StandardStreamCapture capture;
    MP4AudioFormat format;
    // Reads fail from three fifths of the file on: for 50000 bytes that would be byte 30000. That
    // leaves real audio before the failure and a long stretch after it.
    const auto failFrom = (juce::int64) bytes.getSize() * 3 / 5;
    std::unique_ptr<juce::AudioFormatReader> reader (
        format.createReaderFor (new TrackedInputStream (bytes, nullptr, failFrom), true));
    ASSERT_NE (reader, nullptr);

    juce::AudioBuffer<float> decoded (2, (int) reader->lengthInSamples);
    EXPECT_FALSE (reader->read (&decoded, 0, decoded.getNumSamples(), 0, true, true));
    EXPECT_EQ (reader->metadataValues[MP4Reader::readErrorKey], "1");
    EXPECT_NE (capture.getError().find ("SSMF: ReadSample set ERROR, SourceReader is now dead"), std::string::npos);

    // What came before the error is there, the rest is silence.
    EXPECT_GT (decoded.getMagnitude (0, 4096, 4096), 0.1f);
    // The buffer was never cleared, and JUCE does not zero a new one, so this silence was written
    // by the failing read.
    EXPECT_EQ (decoded.getMagnitude (decoded.getNumSamples() - 4096, 4096), 0.0f);

    // A dead decoder delivers nothing more.
    juce::AudioBuffer<float> more (2, 512);
    more.clear();
    EXPECT_FALSE (reader->read (&more, 0, 512, 0, true, true));
    EXPECT_EQ (more.getMagnitude (0, 512), 0.0f);
}

// This test uses no files and so stays outside the fixture; its inputs are nothing, ASCII text and
// zeros.
TEST (MP4AudioFormat, RejectsWhatItCannotDecodeAndDeletesTheStreamOnlyWhenAsked)
{
    const juce::String text ("This is a text file, not a song.");
    const std::vector<juce::MemoryBlock> inputs { juce::MemoryBlock(),
                                                  juce::MemoryBlock (text.toRawUTF8(), text.length()),
                                                  juce::MemoryBlock (4096, true) };

    StandardStreamCapture capture;
    // Each input is tried with both settings of the flag, with a new stream every time because a
    // rejected one may already be deleted.
    for (size_t i = 0; i < inputs.size(); ++i)
    {
        for (const auto deleteOnFailure : { true, false })
        {
            SCOPED_TRACE ("input " + std::to_string (i) + (deleteOnFailure ? ", deleting" : ", keeping"));
            bool destroyed = false;
            auto* stream = new TrackedInputStream (inputs[i], &destroyed);

            MP4AudioFormat format;
            EXPECT_EQ (format.createReaderFor (stream, deleteOnFailure), nullptr);
            EXPECT_EQ (destroyed, deleteOnFailure);
            // When the format was told to keep the stream, the test still owns it and deletes it,
            // after the flag has been checked.
            if (!deleteOnFailure)
                delete stream;
        }
    }

    // One capture spans the whole loop, so this asks that the message was printed at least once,
    // not once per input.
    EXPECT_NE (capture.getError().find ("MediaFoundations failed to create reader from istream, with error: "),
               std::string::npos);
}
} // namespace
