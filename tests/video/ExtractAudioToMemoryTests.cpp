/*
 * Checks how a video's soundtrack is turned into 44.1 kHz stereo in memory. Two of the tests run
 * extractAudioToMemory on files made with ffmpeg, with tolerances on lengths and offsets, and look
 * at the audio, the progress reports and the error texts. The last one pushes blocks with known
 * start frames straight into ExtractionAccumulator and calls finish, so silence, overlap and
 * length can be checked to the exact frame. A failed extraction is expected to carry its reason
 * and no audio.
 */
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "video/ExtractAudioToMemory.h"
#include "video/ExtractionAccumulator.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::File writeVideo (const lyrevale::test::TemporaryFolder& folder, const juce::String& name, int channels,
                       double rate, double seconds, double soundtrackStart)
{
    // The checks in this helper are expectations because GoogleTest's ASSERT macros return without
    // a value and so cannot be used in a function that returns one. After a failure the path is
    // still returned, and the extraction in the calling test reports the consequences.
    const auto wav = folder / (name + ".wav");
    EXPECT_TRUE (lyrevale::test::writeAudioFile (
                     wav, lyrevale::test::makeChannelSines (channels, rate, (int) (seconds * rate)), rate)
                     .wasOk());
    const auto video = folder / (name + ".mp4");
    EXPECT_TRUE (lyrevale::test::writeVideoWithSoundtrack (wav, soundtrackStart, video).wasOk());
    return video;
}
} // namespace

TEST (VideoSoundtrackExtraction, GivesTheSoundtrackAs44kStereoOnTheVideosTimeline)
{
    lyrevale::test::TemporaryFolder folder;
    struct Case
    {
        const char* name;
        int channels;
        double rate, soundtrackStart;
    };
    // Each case after the first changes something: mono has to be doubled and 48 kHz resampled, a
    // late soundtrack needs silence in front, and six channels must be mixed down to two.
    const Case cases[] = { { "stereo44k", 2, 44100.0, 0.0 }, { "mono48k", 1, 48000.0, 0.0 },
                           { "late", 2, 44100.0, 0.5 }, { "surround", 6, 48000.0, 0.0 } };

    for (const auto& c : cases)
    {
        const auto video = writeVideo (folder, c.name, c.channels, c.rate, 1.5, c.soundtrackStart);
        std::vector<double> progress;
        const auto result = video::extractAudioToMemory (
            video, [] { return false; }, [&] (double p) { progress.push_back (p); }, {});

        ASSERT_TRUE (result.result.wasOk()) << c.name << ": " << result.getErrorText();
        ASSERT_NE (result.audio, nullptr);
        EXPECT_EQ (result.sampleRate, 44100.0);
        EXPECT_EQ (result.numChannels, 2);
        EXPECT_EQ (result.audio->getNumChannels(), 2);
        EXPECT_EQ (result.sourceSampleRate, c.rate) << c.name;
        // The late start counts towards the length: 1.5 s of sound starting at 0.5 s gives about
        // 2.0 s.
        EXPECT_NEAR (result.durationSeconds, 1.5 + c.soundtrackStart, 0.05) << c.name;
        // Tied to the duration reported in the result and not to the nominal one, so this holds
        // exactly: 1.5 s would be 66150 frames.
        EXPECT_EQ (result.audio->getNumSamples(), (int) std::llround (result.durationSeconds * 44100.0));
        // For the late case 22050 frames are expected, give or take 1323, which is 0.03 s.
        EXPECT_NEAR ((double) result.leadingOffsetFrames, c.soundtrackStart * 44100.0, 0.03 * 44100.0) << c.name;

        const auto leading = (int) result.leadingOffsetFrames;
        // This overload takes a start and a length and covers all channels, while getRMSLevel
        // below takes the channel first.
        EXPECT_EQ (result.audio->getMagnitude (0, leading), 0.0f) << c.name << ": silence before the soundtrack";
        // Starts 0.1 s after the beginning of the sound and measures 0.5 s, which ends well inside
        // the 1.5 s of sines.
        EXPECT_GT (result.audio->getRMSLevel (0, leading + 4410, 22050), 0.1f) << c.name;
        EXPECT_GT (result.audio->getRMSLevel (1, leading + 4410, 22050), 0.1f) << c.name;
        if (c.channels == 1)
        {
            // Both sides must be identical sample for sample, not just similar; checking every
            // 97th frame keeps the loop short.
            for (int i = leading; i < result.audio->getNumSamples(); i += 97)
            {
                ASSERT_EQ (result.audio->getSample (0, i), result.audio->getSample (1, i)) << "mono on both sides";
            }
        }

        ASSERT_FALSE (progress.empty());
        EXPECT_EQ (progress.back(), 1.0);
        // Progress may repeat a value but not go back. With this, the checks on the first and last
        // values keep all reports between 0 and 1.
        for (size_t i = 1; i < progress.size(); ++i)
            EXPECT_GE (progress[i], progress[i - 1]);
        EXPECT_GE (progress.front(), 0.0);
    }
}

TEST (VideoSoundtrackExtraction, ReportsWhyItFailed)
{
    lyrevale::test::TemporaryFolder folder;
    const auto video = writeVideo (folder, "clip", 2, 44100.0, 2.0, 0.0);
    const auto silent = folder / "silent.mp4";
    ASSERT_TRUE (lyrevale::test::runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                               "testsrc=size=64x64:rate=10:duration=1", "-an", "-c:v", "mpeg4",
                                               silent.getFullPathName() })
                     .wasOk());
    (folder / "folder.mp4").createDirectory();

    video::AudioExtractionLimits oneSecond;
    // The clip made above lasts two seconds, so a limit of one second is enough to test the rule
    // without a long video.
    oneSecond.maxDurationSeconds = 1.0;
    // Counts the calls of the cancel function in the cases below, which holds a reference to it.
    int reads = 0;

    struct Case
    {
        const char* name;
        juce::File file;
        std::function<bool()> cancel;
        video::AudioExtractionLimits limits;
        juce::String text;
        bool noDecodableAudio;
    };
    // The texts are compared in full. The duration message names 30 minutes even with the
    // one-second limit, since its wording is fixed. Cases with an empty cancel function end with
    // their own error, so that function is optional. The last one says yes from its fourth call
    // on, which cancels an extraction that has already been allowed to go on three times.
    const Case cases[] = {
        { "missing", folder / "none.mp4", {}, {}, "The source video does not exist", false },
        { "a folder", folder / "folder.mp4", {}, {}, "The source video does not exist", false },
        { "no sound", silent, {}, {}, "The video does not contain a readable audio stream", true },
        { "too long", video, {}, oneSecond, "The video exceeds Lyrevale's 30-minute video duration limit", false },
        { "cancelled", video, [&reads] { return ++reads > 3; }, {}, "Video audio extraction was cancelled", false },
    };

    for (const auto& c : cases)
    {
        const auto result = video::extractAudioToMemory (c.file, c.cancel, {}, c.limits);
        EXPECT_EQ (result.getErrorText(), c.text) << c.name;
        // The flag separates a video that has no sound from the other failures; a missing file or
        // a cancelled run must not set it.
        EXPECT_EQ (result.noDecodableAudio, c.noDecodableAudio) << c.name;
        EXPECT_EQ (result.audio, nullptr) << c.name;
        EXPECT_EQ (result.durationSeconds, 0.0) << c.name;
    }
}

TEST (VideoSoundtrackExtraction, PlacesBlocksOnTheTimelineWithSilenceForGapsAndWithoutOverlaps)
{
    // Blocks of 4410 frames of ones at 44.1 kHz (no resampling): the counts are exact.
    const std::vector<float> ones (4410 * 2, 1.0f);
    video::ExtractionAccumulator timeline (44100.0, 0.0, {});
    ASSERT_TRUE (timeline.pushBlock (ones.data(), 4410, 22050, 2).wasOk()); // 0.5 s late
    // The first block ends at 26460 and this one starts at 30870, which leaves 4410 frames to fill
    // with silence.
    ASSERT_TRUE (timeline.pushBlock (ones.data(), 4410, 22050 + 4410 + 4410, 2).wasOk()); // 0.1 s gap
    // Starts at 34280 although the block before ends at 35280, so 1000 frames are already covered
    // and must not lengthen the timeline.
    ASSERT_TRUE (timeline.pushBlock (ones.data(), 4410, 22050 + 3 * 4410 - 1000, 2).wasOk()); // 1000 frames overlap
    // Three channels are refused. The exact length checked below also shows that a refused block
    // adds nothing and does not prevent finish from succeeding.
    EXPECT_EQ (timeline.pushBlock (ones.data(), 10, 0, 3).getErrorMessage(),
               "The decoded audio must be mono or stereo PCM");

    const auto result = timeline.finish ({});
    ASSERT_TRUE (result.result.wasOk()) << result.getErrorText();
    EXPECT_EQ (result.leadingOffsetFrames, 22050);
    EXPECT_EQ (result.gapFrames, 4410);
    EXPECT_EQ (result.overlapFrames, 1000);
    // 22050 frames of lead, three blocks and one gap of 4410 each, less the overlap: 38690 frames.
    const auto length = 22050 + 4 * 4410 - 1000;
    ASSERT_EQ (result.audio->getNumSamples(), length);
    EXPECT_EQ (result.audio->getMagnitude (0, 22050), 0.0f);
    EXPECT_EQ (result.audio->getMagnitude (1, 22050 + 4410, 4410), 0.0f);
    EXPECT_EQ (result.audio->getSample (1, length - 1), 1.0f);

    // The output limit: past it the duration-limit error, as for a video known to be too long.
    video::AudioExtractionLimits small;
    // 0.05 s is 2205 frames at 44.1 kHz, half of the block pushed next.
    small.maxDurationSeconds = 0.05;
    video::ExtractionAccumulator limited (44100.0, 0.0, small);
    EXPECT_EQ (limited.pushBlock (ones.data(), 4410, 0, 2).getErrorMessage(), video::getDurationLimitError());
    // Here the duration given up front, 60 s, is over the limit, so even a block of 10 frames is
    // refused.
    video::ExtractionAccumulator known (44100.0, 60.0, small);
    EXPECT_EQ (known.pushBlock (ones.data(), 10, 0, 2).getErrorMessage(), video::getDurationLimitError());

    // A timeline at another rate keeps its length in time.
    video::ExtractionAccumulator resampled (48000.0, 0.0, {});
    // One second of mono at 48 kHz has to come out as one second at 44.1 kHz, 44100 frames, while
    // the result still names 48000 as the source rate.
    const std::vector<float> mono (48000, 0.5f);
    ASSERT_TRUE (resampled.pushBlock (mono.data(), 48000, 0, 1).wasOk());
    const auto converted = resampled.finish ({});
    ASSERT_TRUE (converted.result.wasOk()) << converted.getErrorText();
    EXPECT_EQ (converted.audio->getNumSamples(), 44100);
    EXPECT_EQ (converted.sourceSampleRate, 48000.0);
}
