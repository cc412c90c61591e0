/*
 * Writes short sine stems into a temporary folder, reads them back and compares format, length and
 * samples with the source, then lists the folder to see what the write left or kept. The fixture
 * holds the formats and the folder that the tests share with its helpers. The encoder cases steer
 * the program lookup through PATH, which has to be changed before the write and is put back at the
 * end of the test, when the encoder format is released as well.
 */
#include "audio/AudioFormatRegistry.h"
#include "audio/AudioFileLoader.h"
#include "audio/LameEncoder.h"
#include "audio/ResamplerState.h"
#include "audio/StemAudioFileWriter.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <optional>

namespace
{
/** Sets an environment variable for one test and puts the old value back. */
class ScopedEnvironmentVariable
{
public:
    // The name is kept as a pointer and used again in the destructor, so it must outlive the
    // object; the tests pass string literals.
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value)
        : name (variableName)
    {
        // The old value is copied before setenv, because the pointer from getenv may go stale once
        // the variable changes.
        if (const auto* old = std::getenv (name))
            previous = juce::String (old);
        ::setenv (name, value.toRawUTF8(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name, previous->toRawUTF8(), 1);
        else
            ::unsetenv (name);
        // This comes after the old value is back, so an encoder looked up after the release meets
        // the restored path.
        releaseLameEncoderFormat();
    }

private:
    const char* name;
    std::optional<juce::String> previous;
};

class StemAudioFileWriterTest : public ::testing::Test
{
protected:
    StemAudioFileWriterTest() { AudioFormatRegistry::registerFormats (formats); }
    ~StemAudioFileWriterTest() override { releaseLameEncoderFormat(); }

    StemAudioFileWriteResult write (const juce::String& name, const juce::AudioBuffer<float>& samples,
                                    int sourceRate = 44100, int targetRate = 44100)
    {
        return writeStemAudioFile (folder / name, samples, sourceRate, targetRate, formats, 0, {});
    }

    /** The folder's file names, sorted: nothing of a failed or replaced write may be left behind. */
    juce::StringArray listFolder() const
    {
        juce::StringArray names;
        // The search does not go into subfolders, so the script bin/lame does not show up in the
        // lists the tests compare.
        for (const auto& file : folder.getFile().findChildFiles (juce::File::findFiles, false))
            names.add (file.getFileName());
        names.sort (false);
        return names;
    }

    /** A folder on a search path whose "lame" runs the given shell script body. */
    juce::File makeEncoderFolder (const juce::String& scriptBody)
    {
        // The result is meant to be the whole PATH: with the body "exit 1", lame is found but
        // fails when run.
        return folder.writeScript ("bin/lame", scriptBody).getParentDirectory();
    }

    juce::AudioFormatManager formats;
    lyrevale::test::TemporaryFolder folder;
};

// A file that cannot be opened gives an empty buffer and leaves both outputs untouched. Callers
// therefore start them at 0, a value their checks reject.
juce::AudioBuffer<float> readBack (const juce::File& file, unsigned int* bitsPerSample = nullptr,
                                   double* sampleRate = nullptr)
{
    auto reader = AudioFileLoader::createReaderFor (file, 0.0);
    if (reader == nullptr)
        return {};
    if (bitsPerSample != nullptr)
        *bitsPerSample = reader->bitsPerSample;
    if (sampleRate != nullptr)
        *sampleRate = reader->sampleRate;
    return lyrevale::test::readWholeFile (*reader);
}

// Buffers of different shape cannot be compared sample by sample, so they count as 1.0e9 apart.
// That is far above the tolerances used here, so the empty buffer of a failed read also fails the
// check.
float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return 1.0e9f;

    auto largest = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            largest = std::max (largest, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return largest;
}
} // namespace

TEST_F (StemAudioFileWriterTest, WritesTheFormatOfTheExtensionOrFallsBackToWav)
{
    const auto samples = lyrevale::test::makeChannelSines (2, 44100.0, 20000);
    folder.write ("old.m4a", "an older stem");

    struct Case
    {
        const char* requested;
        const char* written;
    };
    // ".m4a" has a reader but no writer, ".xyz" no format at all; both become WAV files, and the file
    // of the requested name that the WAV replaces goes.
    for (const auto& c :
         { Case { "bass.wav", "bass.wav" }, Case { "bass.flac", "bass.flac" }, Case { "bass.ogg", "bass.ogg" },
           Case { "old.m4a", "old.wav" }, Case { "drums.xyz", "drums.wav" } })
    {
        const auto result = write (c.requested, samples);
        ASSERT_TRUE (result.result.wasOk()) << c.requested << ": " << result.result.getErrorMessage();
        EXPECT_EQ (result.file, folder / c.written);

        unsigned int bits = 0;
        const auto back = readBack (result.file, &bits);
        EXPECT_EQ (back.getNumSamples(), 20000) << c.requested;
        // Ogg Vorbis is lossy, so for it just the length is compared. The other files have 16
        // bits, one step being 1/32768 or about 0.00003, and the tolerance of 0.0001 leaves room
        // for about three steps.
        if (!juce::String (c.requested).endsWith (".ogg"))
        {
            EXPECT_EQ (bits, 16u) << c.requested;
            EXPECT_LT (largestDifference (back, samples), 1.0e-4f) << c.requested;
        }
    }

    EXPECT_EQ (listFolder(), juce::StringArray ({ "bass.flac", "bass.ogg", "bass.wav", "drums.wav", "old.wav" }));
}

TEST_F (StemAudioFileWriterTest, WithoutAFlacFormatAFlacNameBecomesWav)
{
    juce::AudioFormatManager wavOnly;
    wavOnly.registerFormat (new juce::WavAudioFormat(), true);
    folder.write ("vocals.flac", "previous stem");

    const auto result = writeStemAudioFile (folder / "vocals.flac", lyrevale::test::makeChannelSines (1, 44100.0, 5000),
                                            44100, 44100, wavOnly, 5, {});
    ASSERT_TRUE (result.result.wasOk());
    EXPECT_EQ (result.file, folder / "vocals.wav");
    EXPECT_EQ (listFolder(), juce::StringArray ({ "vocals.wav" }));
}

TEST_F (StemAudioFileWriterTest, AnMp3NameWithoutTheEncoderIsWrittenAsWavWith16BitSamples)
{
    // The folder "empty" is not created, so this PATH leads to no program. It must be set before
    // lameExists is asked.
    const ScopedEnvironmentVariable noPrograms ("PATH", (folder / "empty").getFullPathName());
    ASSERT_FALSE (lameExists());

    const auto samples = lyrevale::test::makeChannelSines (2, 44100.0, 8000);
    const auto result = write ("guitar.mp3", samples);
    ASSERT_TRUE (result.result.wasOk());
    EXPECT_EQ (result.file, folder / "guitar.wav");

    unsigned int bits = 0;
    EXPECT_LT (largestDifference (readBack (result.file, &bits), samples), 1.0e-4f);
    EXPECT_EQ (bits, 16u);
}

TEST_F (StemAudioFileWriterTest, AnMp3NameIsEncodedByTheProgramOnTheSearchPath)
{
    if (!lameExists())
        GTEST_SKIP() << "the lame program is not installed";

    const auto samples = lyrevale::test::makeChannelSines (2, 44100.0, 44100);
    const auto result = write ("piano.mp3", samples);
    ASSERT_TRUE (result.result.wasOk()) << result.result.getErrorMessage();
    EXPECT_EQ (result.file, folder / "piano.mp3");

    const auto back = readBack (result.file);
    EXPECT_EQ (back.getNumChannels(), 2);
    // An MP3 holds whole frames of 1152 samples, so the decoded length is allowed to differ from
    // 44100 by one frame.
    EXPECT_NEAR (back.getNumSamples(), 44100, 1152);
    EXPECT_NEAR (back.getRMSLevel (0, 0, back.getNumSamples()), samples.getRMSLevel (0, 0, 44100), 0.02f);
}

TEST_F (StemAudioFileWriterTest, AFailedWriteKeepsThePreviousFileAndReportsTheFailure)
{
    const auto previous = folder.write ("bass.mp3", "the stem saved last time");

    // An encoder that fails leaves nothing to put in place of the old file.
    const ScopedEnvironmentVariable failingEncoder ("PATH", makeEncoderFolder ("exit 1").getFullPathName());
    // The script counts as an installed encoder, which makes the write try it rather than fall
    // back to WAV.
    ASSERT_TRUE (lameExists());

    const auto result = write ("bass.mp3", lyrevale::test::makeChannelSines (2, 44100.0, 4000));
    EXPECT_TRUE (result.result.failed());
    EXPECT_TRUE (result.result.getErrorMessage().contains ("bass.mp3"));
    EXPECT_EQ (previous.loadFileAsString(), "the stem saved last time");
    EXPECT_EQ (listFolder(), juce::StringArray ({ "bass.mp3" }));
}

TEST_F (StemAudioFileWriterTest, AStemCutShortByAFullDiskKeepsThePreviousFile)
{
    const auto samples = lyrevale::test::makeChannelSines (2, 44100.0, 88200);
    for (const auto* name : { "bass.wav", "bass.flac" })
    {
        SCOPED_TRACE (name);

        // How long the whole file is, from a write that has all the room it needs.
        const auto whole = write ("whole/" + juce::String (name), samples);
        ASSERT_TRUE (whole.result.wasOk());
        const auto size = whole.file.getSize();
        // The limit below is this size minus 1000, so the file must be large enough for the write
        // to get well under way first. The WAV file has 88200 x 2 channels x 2 bytes, or 352800
        // bytes of samples.
        ASSERT_GT (size, 20000);
        whole.file.getParentDirectory().deleteRecursively();

        // The disk fills up in the last writes, those made while the file is finished.
        const auto previous = folder.write (name, "the stem saved last time");
        // The result is declared outside the block so that the limit is lifted before the checks
        // and the next round's writes.
        StemAudioFileWriteResult result;
        {
            const lyrevale::test::ScopedFileSizeLimit limit (size - 1000);
            ASSERT_TRUE (limit.isActive());
            result = write (name, samples);
        }

        EXPECT_TRUE (result.result.failed());
        EXPECT_EQ (previous.loadFileAsString(), "the stem saved last time");
        EXPECT_EQ (listFolder(), juce::StringArray ({ name })) << "the partial file is removed";
        // Without this, bass.wav would still be there when the round for bass.flac compares the
        // folder list.
        previous.deleteFile();
    }
}

TEST_F (StemAudioFileWriterTest, RefusesWhatCannotBeWritten)
{
    const auto stereo = lyrevale::test::makeChannelSines (2, 44100.0, 100);
    EXPECT_TRUE (write ("none.wav", juce::AudioBuffer<float> (0, 100)).result.failed());
    EXPECT_TRUE (write ("rate.wav", stereo, 0, 44100).result.failed());
    EXPECT_TRUE (write ("rate.wav", stereo, 44100, -1).result.failed());

    // A folder cannot be made below a file.
    folder.write ("plain", "a file");
    EXPECT_TRUE (write ("plain/stem.wav", stereo).result.failed());
    EXPECT_EQ (listFolder(), juce::StringArray ({ "plain" }));
}

TEST_F (StemAudioFileWriterTest, ResamplingKeepsTheWholeStemInTimeWithTheFiltersDelay)
{
    constexpr int sourceRate = 48000, targetRate = 44100, length = 96000;
    const auto samples = lyrevale::test::makeChannelSines (2, sourceRate, length, 441.0, 0.5f);

    double rate = 0.0;
    const auto result = write ("sweep.wav", samples, sourceRate, targetRate);
    ASSERT_TRUE (result.result.wasOk());
    const auto back = readBack (result.file, nullptr, &rate);
    EXPECT_EQ (rate, (double) targetRate);

    // The resampled length plus the filter's delay, which the drained tail carries out.
    ResamplerState probe;
    ASSERT_TRUE (probe.init (2, sourceRate, targetRate, 4));
    // The latency is counted in source samples and has to be scaled to the target rate: 80 source
    // samples would become 73.5 in the file.
    const auto delay = (double) probe.getInputLatency() * targetRate / sourceRate;
    EXPECT_NEAR (back.getNumSamples(), (double) length * targetRate / sourceRate + delay, 2.0);

    // Every channel is the source's sine, delayed by the filter, up to the last source sample.
    for (int ch = 0; ch < 2; ++ch)
    {
        // Channel 0 carries 441 Hz and channel 1 carries 882 Hz, so swapped channels would fail
        // too.
        const auto frequency = 441.0 * (ch + 1);
        auto largest = 0.0;
        // The first and last 200 samples are left out, where the filter reaches past the ends of
        // the sine.
        for (int i = 200; i < back.getNumSamples() - 200; ++i)
        {
            // Output sample i holds the source as it was "delay" samples earlier, so the expected
            // sine is taken at that shifted time.
            const auto t = ((double) i - delay) / targetRate;
            largest =
                std::max (largest, std::abs (back.getSample (ch, i) -
                                             0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * t)));
        }
        EXPECT_LT (largest, 0.01) << "channel " << ch;
    }
}
