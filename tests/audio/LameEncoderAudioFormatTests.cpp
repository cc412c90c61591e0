#include "audio/LameEncoder.h"
#include "audio/LameEncoderAudioFormat.h"
#include "support/DspTestRig.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{
constexpr double rate = 44100.0;

/** Writes a short tone through a writer of the format into memory and deletes the writer, which
    runs the encoder program; returns what reached the writer's stream.
*/
juce::String encodeTone (LameEncoderAudioFormat& format)
{
    juce::MemoryBlock bytes;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (new juce::MemoryOutputStream (bytes, false), rate, 2, 16, {}, 0));
    if (writer == nullptr)
        return "(no writer)";

    const auto tone = lyrevale::test::makeStereoSine (440.0, 0.1);
    writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    writer.reset();
    return bytes.toString();
}

/** Finishes a file on a thread of its own, as a pool job or an export thread would. */
class EncodingThread : public juce::Thread
{
public:
    explicit EncodingThread (LameEncoderAudioFormat& formatToUse)
        : juce::Thread ("encoding test")
        , format (formatToUse)
    {
    }

    ~EncodingThread() override { stopThread (60000); }

    void run() override
    {
        encoded = encodeTone (format);
        done = true;
    }

    LameEncoderAudioFormat& format;
    juce::String encoded;
    std::atomic<bool> done { false };
};

class LameEncoderAudioFormatTest : public ::testing::Test
{
protected:
    LameEncoderAudioFormatTest() { clearEncoderLog(); }
    ~LameEncoderAudioFormatTest() override { clearEncoderLog(); }

    /** An encoder program running the shell script body; "$last" is the MP3 it must write. */
    juce::File makeEncoder (const juce::String& body)
    {
        return folder.writeScript ("bin/lame", "for last; do :; done\n" + body);
    }

    lyrevale::test::TemporaryFolder folder;
};
} // namespace

TEST_F (LameEncoderAudioFormatTest, AnEncodeLongerThanTheStallLimitFinishesWhileTheEncoderGoesOnWriting)
{
    // Twenty-five pieces a fifth of a second apart: the whole run takes longer than the limit, as a
    // long song on a busy machine takes longer than any fixed limit, but no pause between pieces comes
    // close to it, even when a loaded machine is slow to start each sleep.
    LameEncoderAudioFormat format (makeEncoder ("i=0\n"
                                                "while [ $i -lt 25 ]; do printf 'frame ' >> \"$last\"; "
                                                "sleep 0.2; i=$((i+1)); done"),
                                   4000);

    EXPECT_EQ (encodeTone (format), juce::String::repeatedString ("frame ", 25));
    EXPECT_EQ (takeEncoderLog(), juce::StringArray()) << "a run that worked leaves no report";
}

TEST_F (LameEncoderAudioFormatTest, AnEncoderThatWritesNothingForTheStallLimitIsStoppedAndNothingReachesTheFile)
{
    LameEncoderAudioFormat format (
        makeEncoder ("echo run >> \"" + (folder / "runs").getFullPathName() + "\"\nexec sleep 120"), 300);

    EXPECT_EQ (encodeTone (format), juce::String());

    const auto log = takeEncoderLog();
    SCOPED_TRACE (log.joinIntoString ("\n"));
    EXPECT_EQ ((folder / "runs").loadFileAsString(), "run\nrun\n") << "a stalled run is tried once more";
    EXPECT_TRUE (log.contains ("LAME: the encoder wrote nothing for 300 ms and was stopped"));
    EXPECT_TRUE (log.joinIntoString ("\n").contains ("LAME finished: 0, exit code: -1"));
}

TEST_F (LameEncoderAudioFormatTest, AThreadAskedToStopEndsItsEncodeWithoutASecondRun)
{
    // The encoder never finishes by itself and the stall limit lies far beyond the test.
    const auto started = folder / "started";
    LameEncoderAudioFormat format (makeEncoder ("echo run >> \"" + started.getFullPathName() + "\"\nexec sleep 600"),
                                   600000);

    EncodingThread thread (format);
    thread.startThread();

    while (!started.existsAsFile() && !thread.done)
        juce::Thread::sleep (1);
    ASSERT_TRUE (started.existsAsFile());

    thread.signalThreadShouldExit();
    ASSERT_TRUE (thread.waitForThreadToExit (60000)) << "the encode goes on after the stop";

    EXPECT_EQ (thread.encoded, juce::String());
    EXPECT_EQ (started.loadFileAsString(), "run\n");
    EXPECT_TRUE (takeEncoderLog().contains ("LAME: the encode was stopped"));
}
