/*
 * Checks the decoder against a known sweep: each test opens a file made from it, reads or seeks,
 * and compares the samples delivered with the source buffer. The fixture writes the sweep as WAV
 * once for the suite and has ffmpeg turn it into a 16-bit AIFF; the MP4 with a delayed soundtrack
 * is made on first use. Decoders are opened on a stream or by file name, and the stream must
 * outlive the decoder that reads it. Positions and counts passed to the decoder are in samples,
 * two per stereo frame, while the test helpers count frames.
 */
#include "audio/AudioDecoderMediaFoundation.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/TrackedInputStream.h"

#include <gtest/gtest.h>

namespace
{
using namespace lyrevale::test;

// Together with the length below this gives 66150 / 44100 = 1.5 seconds, the duration the first
// test expects.
constexpr double sourceRate = 44100.0;
// Counted in frames; the decoder's own counts are twice this, 132300 samples, since both channels
// are included.
constexpr int sourceLength = 66150;

class AudioDecoderFiles : public ::testing::Test
{
protected:
    // Runs once, because encoding is slow and the tests only read the results. A failed assertion
    // here leaves the files missing, so the tests that follow fail as well.
    static void SetUpTestSuite()
    {
        folder = std::make_unique<TemporaryFolder>();
        source = makeSweepChannels (2, sourceRate, sourceLength);
        ASSERT_TRUE (writeAudioFile (*folder / "source.wav", source, sourceRate).wasOk());
        ASSERT_TRUE (encodeWithFfmpeg (*folder / "source.wav", { "-c:a", "pcm_s16be" }, aiffFile()).wasOk());
    }

    static void TearDownTestSuite() { folder.reset(); }

    static juce::File aiffFile() { return *folder / "song.aiff"; }

    /** A decoder over a file, read through a stream the test keeps alive. */
    struct OpenDecoder
    {
        // Declared before the decoder so that it is destroyed after it: the decoder reads from
        // this stream for as long as it lives.
        std::unique_ptr<juce::InputStream> input;
        std::unique_ptr<AudioDecoderMediaFoundation> decoder;
        // Keeps -1, the value of a failed opening, when no stream could be created and the decoder
        // was never asked to open.
        int result = -1;
    };

    static OpenDecoder open (const juce::File& file)
    {
        OpenDecoder opened;
        opened.input = file.createInputStream();
        opened.decoder = std::make_unique<AudioDecoderMediaFoundation> (std::string());
        if (opened.input != nullptr)
            opened.result = opened.decoder->open (new JuceIStream (*opened.input));
        return opened;
    }

    /** Reads frames and returns them interleaved, as many as were delivered. */
    static std::vector<float> readFrames (AudioDecoderMediaFoundation& decoder, int frames)
    {
        // Two interleaved channels: 1020 frames need room for 2040 samples.
        std::vector<float> samples ((size_t) frames * 2);
        // read() takes and returns samples, not frames. Shrinking to its result lets callers
        // detect a short read, or the end, from the vector's size.
        samples.resize ((size_t) decoder.read (frames * 2, samples.data()));
        return samples;
    }

    // Sample i belongs to frame firstFrame + i / 2 and channel i % 2: with firstFrame 4, sample 3
    // is channel 1 of frame 5. An empty vector passes, so callers check the size first. A mismatch
    // ends only this helper, not the test that called it.
    static void expectSourceFrames (const std::vector<float>& samples, int firstFrame)
    {
        for (size_t i = 0; i < samples.size(); ++i)
        {
            const auto frame = firstFrame + (int) (i / 2);
            // The tolerance is one step of a 16-bit sample, the resolution of the AIFF file.
            ASSERT_NEAR (samples[i], source.getSample ((int) (i % 2), frame), 1.0f / 32768.0f)
                << "frame " << frame << " channel " << i % 2;
        }
    }

    // The 0.1 puts the soundtrack 0.1 seconds into the video, which is 4410 frames at the source
    // rate. The file stays in the shared folder, so later calls return it without encoding again.
    static juce::File makeSoundtrack()
    {
        const auto file = *folder / "soundtrack.mp4";
        if (!file.existsAsFile())
        {
            const auto made = writeVideoWithSoundtrack (*folder / "source.wav", 0.1, file);
            // A function that returns a value cannot use ASSERT_TRUE, so a failed encoding is
            // recorded here and the caller goes on to fail when it opens the file.
            EXPECT_TRUE (made.wasOk()) << made.getErrorMessage();
        }
        return file;
    }

    static std::unique_ptr<TemporaryFolder> folder;
    static juce::AudioBuffer<float> source;
};

std::unique_ptr<TemporaryFolder> AudioDecoderFiles::folder;
juce::AudioBuffer<float> AudioDecoderFiles::source;

TEST_F (AudioDecoderFiles, OpensAStreamWithItsRateChannelsAndDuration)
{
    auto opened = open (aiffFile());
    ASSERT_EQ (opened.result, 0);
    auto& decoder = *opened.decoder;

    EXPECT_EQ (decoder.getSampleRate(), 44100);
    EXPECT_EQ (decoder.getNumChannels(), 2);
    EXPECT_NEAR (decoder.getDuration(), 1.5f, 1e-6f);
    EXPECT_EQ (decoder.getComputedSampleCount(), 2 * sourceLength);
    EXPECT_TRUE (decoder.getFileName().empty());
    EXPECT_FALSE (decoder.isEndOfStream());
}

TEST_F (AudioDecoderFiles, OpensAFileByItsName)
{
    // The name is given to the constructor and open() takes no stream, the second way in beside
    // the helper's.
    AudioDecoderMediaFoundation decoder (aiffFile().getFullPathName().toStdString());
    ASSERT_EQ (decoder.open(), 0);
    EXPECT_EQ (decoder.getComputedSampleCount(), 2 * sourceLength);

    std::vector<float> samples (2000);
    ASSERT_EQ (decoder.read (2000, samples.data()), 2000);
    expectSourceFrames (samples, 0);
}

TEST_F (AudioDecoderFiles, OpeningFailuresAreReportedWithTheirReason)
{
    const auto videoOnly = *folder / "video.mp4";
    ASSERT_TRUE (runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                               "testsrc=size=64x64:rate=10:duration=1", "-c:v", "mpeg4", videoOnly.getFullPathName() })
                     .wasOk());
    // Plain text under a text extension: the reader itself cannot be created, so this fails
    // earlier than the video, which opens but has no audio stream to select.
    const auto text = folder->write ("notes.txt", "Verse, chorus, verse.");
    const auto missing = *folder / "missing.m4a";

    struct Case
    {
        juce::File file;
        // The missing file has to be opened by name: it yields no input stream, so the helper
        // would return -1 without the decoder ever running or printing its reason.
        bool byName;
        std::vector<std::string> messages;
    };
    const std::vector<Case> cases {
        { text, false, { "MediaFoundations failed to create reader from istream, with error: " } },
        { videoOnly,
          false,
          { "SSMF: failed to select first audio stream", "SSMF: Error configuring audio stream.\n" } },
        { missing,
          true,
          { "SSMF: Error opening input file:" + missing.getFullPathName().toStdString() + ", with error: " } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        // Made anew for each case, so that a message printed by one case cannot satisfy the next.
        StandardStreamCapture capture;
        int result = 0;
        if (c.byName)
        {
            AudioDecoderMediaFoundation decoder (c.file.getFullPathName().toStdString());
            result = decoder.open();
        }
        else
        {
            result = open (c.file).result;
        }

        EXPECT_EQ (result, -1);
        for (const auto& message : c.messages)
            EXPECT_NE (capture.getError().find (message), std::string::npos) << capture.getError();
    }
}

TEST_F (AudioDecoderFiles, SurplusFramesOfADecodedBufferWaitForTheNextRead)
{
    // The PCM demuxer hands out buffers of 1024 frames: 4 are delivered and 1020 wait.
    auto opened = open (aiffFile());
    ASSERT_EQ (opened.result, 0);
    auto& decoder = *opened.decoder;

    auto first = readFrames (decoder, 4);
    ASSERT_EQ (first.size(), 8u);
    expectSourceFrames (first, 0);

    auto rest = readFrames (decoder, 1020);
    ASSERT_EQ (rest.size(), 2040u);
    expectSourceFrames (rest, 4);

    // Starts exactly at the second buffer and ends inside the fourth: frames 1024 to 4024, where
    // that buffer runs to 4095. Two whole buffers and part of a third have to join without a gap.
    auto across = readFrames (decoder, 3001);
    ASSERT_EQ (across.size(), 6002u);
    expectSourceFrames (across, 1024);
}

TEST_F (AudioDecoderFiles, SeekingDeliversTheFrameAskedFor)
{
    StandardStreamCapture capture;
    auto opened = open (aiffFile());
    ASSERT_EQ (opened.result, 0);
    auto& decoder = *opened.decoder;
    // Moves away from the start, so that the seek to frame 0 is a real step back.
    readFrames (decoder, 5000);

    // The targets go forwards and backwards, and 1023 and 1024 lie on either side of a buffer
    // boundary. The last leaves only 10 frames, so the read of 300 yields 20 samples.
    for (const auto frame : { 0, 1, 30001, 1023, 1024, 40000, sourceLength - 10 })
    {
        SCOPED_TRACE (frame);
        EXPECT_EQ (decoder.seek (2L * frame), 2L * frame);
        auto samples = readFrames (decoder, 300);
        ASSERT_EQ (samples.size(), (size_t) 2 * (size_t) std::min (300, sourceLength - frame));
        expectSourceFrames (samples, frame);
    }
}

TEST_F (AudioDecoderFiles, AfterTheEndReadsDeliverNothingAndTheFlagStays)
{
    StandardStreamCapture capture;
    auto opened = open (aiffFile());
    ASSERT_EQ (opened.result, 0);
    auto& decoder = *opened.decoder;

    // Asks for 500 frames more than exist; the read must stop at 66150 frames and set the flag
    // within the same call.
    auto all = readFrames (decoder, sourceLength + 500);
    EXPECT_EQ (all.size(), (size_t) 2 * sourceLength);
    EXPECT_TRUE (decoder.isEndOfStream());
    EXPECT_EQ (capture.getOutput(), "SSMF: End of input file.\n");

    EXPECT_TRUE (readFrames (decoder, 100).empty());
    EXPECT_TRUE (decoder.isEndOfStream());
}

TEST_F (AudioDecoderFiles, LateFirstBufferIsPrecededBySilenceOrTakenAsTheStartWhenFarTooLate)
{
    const auto file = makeSoundtrack();

    // The soundtrack's first buffer lies thousands of frames into the video. A read that covers
    // it writes silence up to it; a shorter read jumps to it instead.
    for (const auto firstRead : { 8192, 1000 })
    {
        SCOPED_TRACE (firstRead);
        StandardStreamCapture capture;
        auto opened = open (file);
        ASSERT_EQ (opened.result, 0);

        auto samples = readFrames (*opened.decoder, firstRead);
        auto more = readFrames (*opened.decoder, 12000);
        samples.insert (samples.end(), more.begin(), more.end());
        // Both reads must be filled completely, whether silence was written or skipped.
        ASSERT_EQ (samples.size(), (size_t) 2 * (size_t) (firstRead + 12000));

        std::vector<float> left (samples.size() / 2);
        for (size_t i = 0; i < left.size(); ++i)
            left[i] = samples[2 * i];

        const auto alignment =
            findAlignment (source.getReadPointer (0), sourceLength, left.data(), (int) left.size(), 1000, 4096, 6000);
        EXPECT_GE (alignment.correlation, 0.99);

        const auto error = capture.getError();
        if (firstRead == 8192)
        {
            const auto where = error.find ("AudioDecoderMediaFoundation.cpp466Working around inaccurate seeking. "
                                           "Writing silence for");
            ASSERT_NE (where, std::string::npos) << error;
            // The search starts at the message, so an earlier "for" cannot match; adding 3 steps
            // over the word, and stoi stops at the first character after the number.
            const auto silence = std::stoi (error.substr (error.find ("for", where) + 3));
            EXPECT_NE (error.find (std::to_string (silence) + "frames"), std::string::npos);
            EXPECT_EQ (juce::FloatVectorOperations::findMaximum (samples.data(), silence * 2), 0.0f);
            // The lag is where the source begins in what was read: 0.1 seconds is 4410 frames,
            // with 64 allowed for the lossy encoding.
            EXPECT_NEAR (alignment.lag, 4410, 64);
        }
        else
        {
            EXPECT_NE (error.find ("AudioDecoderMediaFoundation.cpp485Seek offshoot is too drastic. Cutting losses "
                                   "and pretending the current decoded audio buffer is the right seek point."),
                       std::string::npos)
                << error;
            // No silence: the content comes that many frames earlier.
            EXPECT_LT (alignment.lag, 2048);
        }
    }
}

TEST_F (AudioDecoderFiles, DeadDecoderDeliversNothingAndKeepsItsPosition)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (aiffFile().loadFileAsData (bytes));
    // Half the file's size is passed as the limit, so decoding starts normally and breaks off
    // partway.
    TrackedInputStream input (bytes, nullptr, (juce::int64) bytes.getSize() / 2);

    StandardStreamCapture capture;
    AudioDecoderMediaFoundation decoder { std::string() };
    ASSERT_EQ (decoder.open (new JuceIStream (input)), 0);

    auto samples = readFrames (decoder, sourceLength);
    EXPECT_LT (samples.size(), (size_t) sourceLength * 2);
    EXPECT_GT (samples.size(), 0u);
    EXPECT_TRUE (decoder.isDead());
    EXPECT_FALSE (decoder.isEndOfStream());
    EXPECT_NE (capture.getError().find ("SSMF: ReadSample set ERROR, SourceReader is now dead"), std::string::npos);

    // Reads began at 0, so the samples delivered so far are the position. A dead decoder's seek
    // must return this instead of the 0 asked for.
    const auto position = (long) samples.size();
    EXPECT_EQ (decoder.seek (0), position);
    EXPECT_TRUE (readFrames (decoder, 100).empty());
}
} // namespace
