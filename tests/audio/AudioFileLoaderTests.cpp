#include "audio/AudioEngine.h"
#include "audio/AudioFileLoader.h"
#include "audio/ClaimedAudioLength.h"
#include "audio/ResamplerState.h"
#include "audio/SoxrResampler.h"
#include "jobs/ProgressMonitorTask.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include <cmath>
#include <cstring>
#include <numbers>
#include <limits>
#include <random>
#include <stdexcept>
#include <string_view>

#include <sys/stat.h>
#include <unistd.h>

using Status = AudioFileLoader::CallbackStatus;

namespace
{
constexpr int waitMs = 60000;

struct Report
{
    Status status;
    int samples = 0;
    ReferenceCountedBuffer::Ptr buffer;
    int userValue = 0;
    bool onMessageThread = false;
};

bool isFinal (Status status)
{
    return status != Status::Started && status != Status::Progress;
}

/** A reader of made-up audio: a ramp (sample i = i / length), with header values a test chooses. */
class FakeReader : public juce::AudioFormatReader
{
public:
    FakeReader (double rate, unsigned int channels, juce::int64 length)
        : juce::AudioFormatReader (nullptr, "Fake")
    {
        sampleRate = rate;
        numChannels = channels;
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        if (onRead)
            onRead();

        // From failAfter on the reader fails without writing anything, as a broken decoder does.
        if (startSampleInFile + numSamples > failAfter)
            return false;

        for (int ch = 0; ch < numDestChannels; ++ch)
            if (auto* dest = reinterpret_cast<float*> (destChannels[ch]))
                for (int i = 0; i < numSamples; ++i)
                    dest[startOffsetInDestBuffer + i] = (float) (startSampleInFile + i) / (float) lengthInSamples;
        return true;
    }

    juce::int64 failAfter = std::numeric_limits<juce::int64>::max();
    std::function<void()> onRead;
};

class AudioFileLoaderTest : public ::testing::Test
{
protected:
    AudioFileLoaderTest()
    {
        context.audioEngine = &engine;
        context.jobPool = &pool;
    }

    AudioFileLoader::Callback recorder()
    {
        return [this] (ReferenceCountedBuffer::Ptr buffer, Status status, int samples, int userValue) {
            reports.push_back (
                { status, samples, buffer, userValue, juce::MessageManager::existsAndIsCurrentThread() });
        };
    }

    /** Starts a load in the background and asks it to stop while the reader's first read is under
        way; counts the reader's reads. Returns the load's task.
    */
    std::shared_ptr<ProgressMonitorTask> loadAbortingDuringTheFirstRead (std::unique_ptr<FakeReader> fake,
                                                                         std::atomic<int>& reads)
    {
        struct Events
        {
            juce::WaitableEvent entered, release;
        };
        const auto events = std::make_shared<Events>();
        fake->onRead = [events, &reads]
        {
            if (++reads == 1)
            {
                events->entered.signal();
                events->release.wait (waitMs);
            }
        };
        std::unique_ptr<juce::AudioFormatReader> reader = std::move (fake);

        const auto task = AudioFileLoader::readAudioFile (reader, 0.0, recorder(), 0, true, "Load Audio");
        if (task != nullptr && events->entered.wait (waitMs))
            task->requestAbort();
        events->release.signal();
        return task;
    }

    bool waitForEnd()
    {
        return lyrevale::test::pumpMessagesUntil (
            [this] { return !reports.empty() && isFinal (reports.back().status); }, waitMs);
    }

    /** The reports of a complete load: Started, one Progress per block, Finished with the total. */
    void expectCompleteLoad (int total, int blockSize, int userValue)
    {
        ASSERT_GE (reports.size(), 2u);
        EXPECT_EQ (reports.front().status, Status::Started);
        EXPECT_EQ (reports.front().samples, 0);
        ASSERT_NE (reports.front().buffer, nullptr);

        int expected = 0;
        for (size_t i = 1; i + 1 < reports.size(); ++i)
        {
            expected = juce::jmin (expected + blockSize, total);
            EXPECT_EQ (reports[i].status, Status::Progress) << i;
            EXPECT_EQ (reports[i].samples, expected) << i;
        }
        EXPECT_EQ (expected, total);
        EXPECT_EQ (reports.back().status, Status::Finished);
        EXPECT_EQ (reports.back().samples, total);

        for (const auto& report : reports)
        {
            EXPECT_EQ (report.buffer, reports.front().buffer);
            EXPECT_EQ (report.userValue, userValue);
            EXPECT_TRUE (report.onMessageThread);
        }

        const auto& buffer = *reports.front().buffer;
        EXPECT_EQ (buffer.name, "allAudio");
        EXPECT_EQ (buffer.sampleRate, 44100.0);
        EXPECT_EQ (buffer.getNumSamples(), total);
        EXPECT_EQ (buffer.getNumSamplesLoaded(), total);
    }

    std::vector<Report> reports;
    lyrevale::test::TestAppContext context;
    AudioEngine engine;
    ProgressMonitoredThreadPool pool;
    lyrevale::test::TemporaryFolder folder;
};

int countZeroCrossings (const float* samples, int count)
{
    int crossings = 0;
    for (int i = 1; i < count; ++i)
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f))
            ++crossings;
    return crossings;
}

float rms (const float* samples, int count)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += (double) samples[i] * samples[i];
    return (float) std::sqrt (sum / count);
}

juce::MemoryBlock randomBytes (size_t count, unsigned int seed)
{
    std::mt19937 generator (seed);
    juce::MemoryBlock block (count);
    for (size_t i = 0; i < count; ++i)
        block[i] = (char) (generator() & 0xff);
    return block;
}
} // namespace

TEST_F (AudioFileLoaderTest, LoadsEveryFormatAtTheWorkingRateInBlocks)
{
    struct Case
    {
        const char* extension;
        int channels;
        double rate;
    };
    std::vector<Case> cases;
    for (const auto* extension : { ".wav", ".aiff", ".flac", ".ogg", ".mp3", ".m4a", ".wma" })
        for (int channels : { 1, 2 })
            for (double rate : { 44100.0, 48000.0 })
                cases.push_back ({ extension, channels, rate });

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.extension) + " " + juce::String (c.channels) + " ch " + juce::String (c.rate));
        reports.clear();

        const auto length = (int) (c.rate * 1.5);
        const auto file = folder / ("song" + juce::String (c.channels) + juce::String ((int) c.rate) + c.extension);
        const auto written = lyrevale::test::writeAudioFile (
            file, lyrevale::test::makeChannelSines (c.channels, c.rate, length), c.rate);
        ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();

        const auto task =
            AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 7, "Load Audio");
        ASSERT_NE (task, nullptr);
        EXPECT_EQ (task->getName(), "Load Audio");
        ASSERT_TRUE (waitForEnd());

        const juce::String extension (c.extension);
        const auto lossless = extension == ".wav" || extension == ".aiff" || extension == ".flac";
        const auto expected = (int) ((double) length * 44100.0 / c.rate);
        const auto total = reports.back().samples;

        // MP3 and M4A name their encoder delay and padding, which the readers drop.
        if (extension != ".ogg" && extension != ".wma")
            EXPECT_EQ (total, expected);
        else
            EXPECT_NEAR (total, expected, 3000);

        const auto blockSize = c.rate == 44100.0 ? 32768 : 35665;
        expectCompleteLoad (total, blockSize, 7);
        EXPECT_EQ (task->getProgress(), 1.0);

        const auto& audio = reports.front().buffer->audio;
        ASSERT_EQ (audio.getNumChannels(), c.channels);

        // One second from the middle: each channel keeps its own frequency and level.
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto* middle = audio.getReadPointer (ch, 11025);
            EXPECT_NEAR (countZeroCrossings (middle, 44100), 2 * 441 * (ch + 1), 4) << "channel " << ch;
            EXPECT_NEAR (rms (middle, 44100), 0.5f / std::sqrt (2.0f), lossless ? 0.002f : 0.03f) << "channel " << ch;
        }
    }
}

TEST_F (AudioFileLoaderTest, FilesMadeByFfmpegLoadAtTheWorkingRateWithTheirContentInPlace)
{
    // 1.5 s of sweeps at 48 kHz; the same sweeps at 44.1 kHz are what a load must give, late only
    // by the resampler's filter delay, which the load of the WAV source shows.
    const auto source = lyrevale::test::makeSweepChannels (2, 48000.0, 72000);
    const auto expected = lyrevale::test::makeSweepChannels (2, 44100.0, 66150);
    const auto wav = folder / "sweeps.wav";
    ASSERT_TRUE (lyrevale::test::writeAudioFile (wav, source, 48000.0).wasOk());

    const auto load = [this] (const juce::File& file) -> const juce::AudioBuffer<float>*
    {
        reports.clear();
        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        if (!waitForEnd() || reports.back().status != Status::Finished)
            return nullptr;
        return &reports.front().buffer->audio;
    };

    const auto alignmentOf = [&expected] (const juce::AudioBuffer<float>& audio, int channel, int start, int maxLag)
    {
        return lyrevale::test::findAlignment (expected.getReadPointer (channel), 66150, audio.getReadPointer (channel),
                                              audio.getNumSamples(), start, 8192, maxLag);
    };

    const auto* reference = load (wav);
    ASSERT_NE (reference, nullptr);
    const auto filterDelay = alignmentOf (*reference, 0, 8192, 100);
    ASSERT_GE (filterDelay.correlation, 0.999);

    struct Case
    {
        const char* file;
        juce::StringArray arguments;
        int tolerance; // frames of length and of lag that the codec may take
    };

    // FFmpeg's WMA encoder and decoder lose the first codec frame and stamp the frames one frame late.
    for (const auto& c : { Case { "song.m4a", { "-c:a", "aac", "-b:a", "192k" }, 0 },
                           Case { "song.wma", { "-c:a", "wmav2", "-b:a", "192k" }, 2048 },
                           Case { "song.aiff", { "-c:a", "pcm_s16be" }, 0 },
                           Case { "song.mp3", { "-c:a", "libmp3lame", "-b:a", "192k" }, 0 } })
    {
        SCOPED_TRACE (c.file);
        const auto file = folder / c.file;
        const auto made = lyrevale::test::encodeWithFfmpeg (wav, c.arguments, file);
        ASSERT_TRUE (made.wasOk()) << made.getErrorMessage();

        const auto* audio = load (file);
        ASSERT_NE (audio, nullptr);
        EXPECT_NEAR (audio->getNumSamples(), 66150, c.tolerance);
        ASSERT_EQ (audio->getNumChannels(), 2);

        for (int ch = 0; ch < 2; ++ch)
        {
            for (const auto start : { 8192, 66150 - 12288 })
            {
                const auto alignment = alignmentOf (*audio, ch, start, filterDelay.lag + c.tolerance + 32);
                EXPECT_GE (alignment.correlation, 0.99) << "channel " << ch << " at " << start;
                EXPECT_GE (alignment.lag - filterDelay.lag, 0) << "channel " << ch << " at " << start;
                EXPECT_LE (alignment.lag - filterDelay.lag, c.tolerance) << "channel " << ch << " at " << start;
            }
        }
    }
}

TEST_F (AudioFileLoaderTest, ReadsTheFileAsItsOwnSamplesWhenItIsAtTheWorkingRate)
{
    const auto file = folder / "exact.wav";
    auto samples = lyrevale::test::makeChannelSines (2, 44100.0, 70000);
    ASSERT_TRUE (lyrevale::test::writeAudioFile (file, samples, 44100.0, 24).wasOk());

    AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 44100.0, 0, "Load Audio");
    ASSERT_TRUE (waitForEnd());
    expectCompleteLoad (70000, 32768, 0);

    const auto& audio = reports.front().buffer->audio;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 70000; ++i)
            ASSERT_NEAR (audio.getSample (ch, i), samples.getSample (ch, i), 1.0e-6f) << ch << " " << i;
}

TEST_F (AudioFileLoaderTest, ConversionToTheWorkingRateIsAtLeastAsFaithfulAsTheRealTimeConverter)
{
    // A linear sweep across most of the band that both rates share, written as float samples; the
    // same sweep computed at 44.1 kHz is the exact answer. The load's error against it must stay
    // below -90 dB and below that of the real-time converter (speexdsp at the program's quality,
    // its filter delay skipped so that only its accuracy counts).
    constexpr double seconds = 3.0, amplitude = 0.5, startHz = 20.0;
    const auto sweep = [] (double t, double topHz)
    { return amplitude * std::sin (2.0 * std::numbers::pi * (startHz * t + 0.5 * (topHz - startHz) / seconds * t * t)); };

    const auto errorDb = [&] (const float* samples, int count, double topHz)
    {
        // The first and last tenth hold the converters' edges; what lies between is compared.
        double error = 0.0, energy = 0.0;
        for (int i = count / 10; i < count - count / 10; ++i)
        {
            const auto exact = sweep (i / 44100.0, topHz);
            error += (samples[i] - exact) * (samples[i] - exact);
            energy += exact * exact;
        }
        return 10.0 * std::log10 (error / energy);
    };

    for (const auto rate : { 32000.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        reports.clear();

        const auto topHz = 0.43 * juce::jmin (rate, 44100.0);
        const auto length = (int) (rate * seconds);
        juce::AudioBuffer<float> source (1, length);
        for (int i = 0; i < length; ++i)
            source.setSample (0, i, (float) sweep (i / rate, topHz));

        const auto file = folder / ("sweep" + juce::String ((int) rate) + ".wav");
        ASSERT_TRUE (lyrevale::test::writeAudioFile (file, source, rate, 32).wasOk());

        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.back().status, Status::Finished);
        const auto& loaded = reports.front().buffer->audio;
        const auto expectedLength = (int) (length * 44100.0 / rate);
        ASSERT_EQ (loaded.getNumSamples(), expectedLength);

        ResamplerState speex;
        ASSERT_TRUE (speex.init (1, rate, 44100.0, 4));
        speex.skipZeros();
        std::vector<float> reference ((size_t) expectedLength, 0.0f);
        auto offered = (std::uint32_t) length;
        auto room = (std::uint32_t) expectedLength;
        speex.process (0, source.getReadPointer (0), offered, reference.data(), room);

        const auto loadError = errorDb (loaded.getReadPointer (0), expectedLength, topHz);
        const auto speexError = errorDb (reference.data(), expectedLength, topHz);
        EXPECT_LT (loadError, -90.0);
        EXPECT_LT (loadError, speexError);
    }
}

TEST_F (AudioFileLoaderTest, ChannelsConvertedBesideEachOtherEqualOneConverterForAllOfThem)
{
    // The loader converts the channels of a file in lanes on threads of their own; every sample must
    // be the one a single converter for all channels, fed the whole file at once, gives.
    for (const auto channels : { 1, 2, 3, 5 })
    {
        SCOPED_TRACE (channels);
        reports.clear();

        constexpr double rate = 48000.0;
        constexpr int length = 190001; // several blocks and a short last one
        juce::AudioBuffer<float> source (channels, length);
        std::mt19937 random ((unsigned) channels);
        std::uniform_real_distribution<float> noise (-0.9f, 0.9f);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < length; ++i)
                source.setSample (ch, i, noise (random) * (i % 20000 < 15000 ? 1.0f : 0.0f));

        const auto file = folder / ("lanes" + juce::String (channels) + ".wav");
        ASSERT_TRUE (lyrevale::test::writeAudioFile (file, source, rate, 32).wasOk());

        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.back().status, Status::Finished);
        const auto& loaded = reports.front().buffer->audio;
        const auto total = loaded.getNumSamples();
        ASSERT_EQ (total, (int) (length * 44100.0 / rate));

        SoxrResampler one (channels, rate, 44100.0);
        ASSERT_TRUE (one.isValid());
        juce::AudioBuffer<float> expected (channels, total);
        expected.clear();
        size_t taken = 0;
        int produced = 0;
        while (produced < total)
        {
            std::vector<const float*> input;
            std::vector<float*> output;
            for (int ch = 0; ch < channels; ++ch)
            {
                input.push_back (source.getReadPointer (ch, (int) taken));
                output.push_back (expected.getWritePointer (ch, produced));
            }
            size_t consumed = 0;
            const auto ended = taken == (size_t) length;
            const auto got = one.process (ended ? nullptr : input.data(), (size_t) length - taken, consumed,
                                          output.data(), (size_t) (total - produced));
            taken += consumed;
            produced += (int) got;
            if (ended && got == 0)
                break;
        }

        for (int ch = 0; ch < channels; ++ch)
            EXPECT_EQ (std::memcmp (loaded.getReadPointer (ch), expected.getReadPointer (ch), sizeof (float) * (size_t) total),
                       0)
                << "channel " << ch;
    }
}

TEST_F (AudioFileLoaderTest, MoggIsReadAsOggAndCapitalExtensionsAreRecognised)
{
    const auto ogg = folder / "take.ogg";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (ogg, lyrevale::test::makeChannelSines (2, 44100.0, 44100), 44100.0).wasOk());
    const auto mogg = folder / "take.mogg";
    ASSERT_TRUE (ogg.copyFileTo (mogg));

    const auto mp3 = folder / "take.mp3";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (mp3, lyrevale::test::makeChannelSines (1, 44100.0, 44100), 44100.0).wasOk());
    const auto upper = folder / "TAKE.MP3";
    ASSERT_TRUE (mp3.moveFileTo (upper));

    for (const auto& file : { mogg, upper })
    {
        SCOPED_TRACE (file.getFileName());
        reports.clear();
        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        ASSERT_TRUE (waitForEnd());
        EXPECT_EQ (reports.back().status, Status::Finished);
        EXPECT_GT (reports.back().samples, 40000);
    }
}

TEST_F (AudioFileLoaderTest, AMissingFileIsReportedOnlyAfterTheCallReturned)
{
    for (const auto& path :
         { (folder / "missing.wav").getFullPathName(), folder.getFile().getFullPathName(), juce::String() })
    {
        SCOPED_TRACE (path);
        reports.clear();

        EXPECT_EQ (AudioFileLoader::OpenAudioResource (path, true, recorder(), 0.0, 3, "Load Audio"), nullptr);
        EXPECT_TRUE (reports.empty());

        ASSERT_TRUE (waitForEnd());
        lyrevale::test::pumpMessages (50);
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].status, Status::FileNotFound);
        EXPECT_EQ (reports[0].buffer, nullptr);
        EXPECT_EQ (reports[0].samples, 0);
        EXPECT_EQ (reports[0].userValue, 3);
    }
}

TEST_F (AudioFileLoaderTest, UnreadableTruncatedAndGarbageFilesAreReportedAsCannotRead)
{
    const auto good = folder / "good.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (good, lyrevale::test::makeChannelSines (2, 44100.0, 44100), 44100.0).wasOk());
    juce::MemoryBlock wavBytes;
    ASSERT_TRUE (good.loadFileAsData (wavBytes));

    std::vector<juce::File> files;
    files.push_back (folder.getFile().getChildFile ("cut-in-header.wav"));
    files.back().replaceWithData (wavBytes.getData(), 20);
    files.push_back (folder.getFile().getChildFile ("cut-in-data.wav"));
    files.back().replaceWithData (wavBytes.getData(), wavBytes.getSize() / 2);
    files.push_back (folder.getFile().getChildFile ("empty.flac"));
    ASSERT_TRUE (files.back().create());
    files.push_back (folder.getFile().getChildFile ("wave-with-unknown-extension.xyz"));
    good.copyFileTo (files.back());
    for (const auto* name : { "noise.wav", "noise.aiff", "noise.flac", "noise.ogg", "noise.mp3" })
    {
        files.push_back (folder.getFile().getChildFile (name));
        const auto bytes = randomBytes (100000, 1234);
        files.back().replaceWithData (bytes.getData(), bytes.getSize());
    }

    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName());
        reports.clear();

        EXPECT_EQ (AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio"),
                   nullptr);
        ASSERT_TRUE (waitForEnd());
        lyrevale::test::pumpMessages (20);
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].status, Status::CannotRead);
        EXPECT_EQ (reports[0].buffer, nullptr);
    }
}

// Found by fuzzing: the framework's WAV reader makes channel types that do not exist for an
// extensible header stating hundreds of channels, and walks a sampler chunk stating a gigabyte for
// minutes. Such headers get no reader at all; a file a load can hold still opens.
TEST_F (AudioFileLoaderTest, WavHeadersStatingMoreThanALoadHoldsGetNoReader)
{
    for (const auto* input : { "audio-wav-extensible-65534-channels.bin", "audio-wav-sampler-chunk-of-a-gigabyte.bin" })
    {
        juce::MemoryBlock data;
        ASSERT_TRUE (
            lyrevale::test::getFixtureDir().getChildFile ("fuzz-regressions").getChildFile (input).loadFileAsData (data));
        // The fuzz input's first line names the extension it was read with.
        const auto* bytes = static_cast<const char*> (data.getData());
        const auto header = std::string_view (bytes, data.getSize()).find ('\n') + 1;

        for (const auto* name : { "crafted.wav", "crafted.bwf" })
        {
            const auto file = folder / name;
            ASSERT_TRUE (file.replaceWithData (bytes + header, data.getSize() - header));
            EXPECT_EQ (AudioFileLoader::createReaderFor (file, 44100.0), nullptr) << input << " as " << name;
        }
    }

    const auto good = folder / "good.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (good, lyrevale::test::makeChannelSines (2, 44100.0, 441), 44100.0).wasOk());
    EXPECT_NE (AudioFileLoader::createReaderFor (good, 44100.0), nullptr);
}

// Found by fuzzing: an AIFF file whose second "COMM" chunk states no sample size and ends before its
// sample rate. The framework's reader keeps the rate of the first chunk and the size of the second, and
// reading its frames divided by zero. Opening it reports that it cannot be read.
TEST_F (AudioFileLoaderTest, AnAiffFileWithoutASampleSizeIsReportedAsCannotRead)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (lyrevale::test::getFixtureDir()
                     .getChildFile ("fuzz-regressions/audio-aiff-second-header-without-a-sample-size.bin")
                     .loadFileAsData (data));
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto header = std::string_view (bytes, data.getSize()).find ('\n') + 1;
    const auto file = folder / "crafted.aif";
    ASSERT_TRUE (file.replaceWithData (bytes + header, data.getSize() - header));

    const auto reader = AudioFileLoader::createReaderFor (file, 44100.0);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->bitsPerSample, 0u);
    EXPECT_EQ (AudioFileLoader::checkReaderCanBeLoaded (*reader, 44100.0).getErrorMessage(),
               "Unsupported sample size: 0 bits");

    reports.clear();
    EXPECT_EQ (AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio"),
               nullptr);
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Status::CannotRead);
}

TEST_F (AudioFileLoaderTest, ReadersWhoseHeadersClaimTooMuchAreRefusedBeforeAnyAllocation)
{
    struct Case
    {
        const char* what;
        double rate;
        unsigned int channels;
        juce::int64 length;
    };
    for (const auto& c :
         { Case { "a trillion samples", 44100.0, 2, (juce::int64) 1 << 40 },
           Case { "longer than a buffer holds", 44100.0, 1, (juce::int64) std::numeric_limits<int>::max() + 1 },
           Case { "no channels", 44100.0, 0, 1000 }, Case { "a thousand channels", 44100.0, 1000, 1000 },
           Case { "no sample rate", 0.0, 2, 1000 },
           Case { "a sample rate that is not a number", std::nan (""), 2, 1000 },
           Case { "a rate of five megahertz", 5.0e6, 2, 1000 }, Case { "a negative length", 44100.0, 2, -5 } })
    {
        SCOPED_TRACE (c.what);
        reports.clear();

        std::unique_ptr<juce::AudioFormatReader> reader = std::make_unique<FakeReader> (c.rate, c.channels, c.length);
        EXPECT_EQ (AudioFileLoader::readAudioFile (reader, 0.0, recorder(), 0, true, "Load Audio"), nullptr);
        EXPECT_EQ (reader, nullptr);

        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].status, Status::CannotRead);
    }
}

TEST_F (AudioFileLoaderTest, FramesAReaderFailsToDeliverAreSilence)
{
    constexpr int length = 20000;

    // Leave freed memory of the buffer's size full of non-zero values, so that samples the load did
    // not write would show.
    {
        std::vector<float> dirty ((size_t) length + 64, 123.0f);
        juce::ignoreUnused (dirty.data());
    }

    auto fake = std::make_unique<FakeReader> (44100.0, 1, length);
    fake->failAfter = 10000;
    std::unique_ptr<juce::AudioFormatReader> reader = std::move (fake);

    // Inline: the job runs here, the reports come later.
    EXPECT_EQ (AudioFileLoader::readAudioFile (reader, 44100.0, recorder(), 0, false, "Load Audio"), nullptr);
    EXPECT_TRUE (reports.empty());
    ASSERT_TRUE (waitForEnd());
    expectCompleteLoad (length, 32768, 0);

    // The reader fails for the whole block it is asked for (all of it reaches past 10000).
    const auto& audio = reports.front().buffer->audio;
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (audio.getSample (0, i), 0.0f) << i;
}

TEST_F (AudioFileLoaderTest, AnEmptyReaderStartsAndFinishesWithNothing)
{
    std::unique_ptr<juce::AudioFormatReader> reader = std::make_unique<FakeReader> (48000.0, 2, 0);
    AudioFileLoader::readAudioFile (reader, 0.0, recorder(), 0, true, "Load Audio");
    ASSERT_TRUE (waitForEnd());

    ASSERT_EQ (reports.size(), 2u);
    EXPECT_EQ (reports[0].status, Status::Started);
    EXPECT_EQ (reports[1].status, Status::Finished);
    EXPECT_EQ (reports[1].samples, 0);
    EXPECT_EQ (reports[1].buffer->getNumSamples(), 0);
}

TEST_F (AudioFileLoaderTest, AnAbortDuringTheFirstBlockLetsThatBlockFinish)
{
    std::atomic<int> reads { 0 };
    const auto task = loadAbortingDuringTheFirstRead (std::make_unique<FakeReader> (44100.0, 2, 200000), reads);
    ASSERT_NE (task, nullptr);

    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (reports[0].status, Status::Started);
    EXPECT_EQ (reports[1].status, Status::Progress);
    EXPECT_EQ (reports[1].samples, 32768);
    EXPECT_EQ (reports[2].status, Status::Cancelled);
    EXPECT_EQ (reports[2].samples, 32768);
    EXPECT_EQ (reports[2].buffer->getNumSamples(), 200000); // the buffer keeps its full size
    EXPECT_EQ (reports[2].buffer->getNumSamplesLoaded(), 32768);
    EXPECT_EQ (task->getProgress(), 1.0);
}

TEST_F (AudioFileLoaderTest, AnAbortStopsTheReadingAheadOfAConvertedFile)
{
    std::atomic<int> reads { 0 };
    ASSERT_NE (loadAbortingDuringTheFirstRead (std::make_unique<FakeReader> (48000.0, 2, 2000000), reads), nullptr);

    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.back().status, Status::Cancelled);
    EXPECT_EQ (reports.back().samples, reports[reports.size() - 2].samples);
    EXPECT_LT (reports.back().samples, 1000000) << "the load stopped early";
    EXPECT_LT (reads.load(), 10) << "a few blocks ahead at most, not the whole file";
}

TEST_F (AudioFileLoaderTest, AReaderThatThrowsEndsTheLoadAsCancelledWhateverItThrows)
{
    struct NotAStandardException
    {
    };

    // At 48 kHz the file is read ahead on a thread of its own while the blocks before are converted,
    // with three channels in three lanes: the failure reaches the lanes on other threads too.
    for (const auto rate : { 44100.0, 48000.0 })
        for (const bool standard : { true, false })
            for (const auto channels : { 1u, 3u })
            {
                reports.clear();
                auto fake = std::make_unique<FakeReader> (rate, channels, 400000);
                std::atomic<int> reads { 0 };
                fake->onRead = [&reads, standard]
                {
                    if (++reads == 4)
                    {
                        if (standard)
                            throw std::runtime_error ("decoder failed");
                        throw NotAStandardException();
                    }
                };
                std::unique_ptr<juce::AudioFormatReader> reader = std::move (fake);

                SCOPED_TRACE (standard ? "std::exception" : "any other exception");
                SCOPED_TRACE (rate);
                SCOPED_TRACE (channels);
                AudioFileLoader::readAudioFile (reader, 0.0, recorder(), 0, true, "Load Audio");
                ASSERT_TRUE (waitForEnd());
                ASSERT_GE (reports.size(), 3u);
                EXPECT_EQ (reports.back().status, Status::Cancelled);
                EXPECT_EQ (reports.back().samples, reports[reports.size() - 2].samples)
                    << "the blocks before the failure stay";
                EXPECT_GE (reports.back().samples, rate == 44100.0 ? 3 * 32768 : 32768);
                EXPECT_LT (reports.back().samples, 400000);
            }
}

TEST_F (AudioFileLoaderTest, AJobThatNeverRunsReportsCancelled)
{
    context.jobPool = nullptr; // nothing to queue the job on: it is dropped unrun

    std::unique_ptr<juce::AudioFormatReader> reader = std::make_unique<FakeReader> (44100.0, 2, 1000);
    EXPECT_EQ (AudioFileLoader::readAudioFile (reader, 0.0, recorder(), 9, true, "Load Audio"), nullptr);

    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.size(), 1u);
    EXPECT_EQ (reports[0].status, Status::Cancelled);
    EXPECT_EQ (reports[0].buffer, nullptr);
    EXPECT_EQ (reports[0].userValue, 9);
}

TEST_F (AudioFileLoaderTest, VeryLongFilesAreReadThroughAMemoryMappedReader)
{
    // 8-bit mono at 1000 Hz keeps the files small; the rule counts channel-seconds.
    struct Case
    {
        int seconds;
        bool mapped;
    };
    for (const auto& c : { Case { 9600, false }, Case { 9601, true } })
    {
        SCOPED_TRACE (c.seconds);
        const auto file = folder / ("long" + juce::String (c.seconds) + ".wav");
        juce::AudioBuffer<float> silence (1, c.seconds * 1000);
        silence.clear();
        ASSERT_TRUE (lyrevale::test::writeAudioFile (file, silence, 1000.0, 8).wasOk());

        const auto reader = AudioFileLoader::createReaderFor (file, 44100.0);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (dynamic_cast<juce::MemoryMappedAudioFormatReader*> (reader.get()) != nullptr, c.mapped);
        EXPECT_EQ (reader->lengthInSamples, c.seconds * 1000);
    }
}

// A FIFO named as audio would block the load's open for good; nothing but a regular file (or a link
// to one) is opened as audio.
TEST_F (AudioFileLoaderTest, OnlyRegularFilesAreOpenedAsAudio)
{
    const auto good = folder / "good.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (good, lyrevale::test::makeChannelSines (2, 44100.0, 4410), 44100.0).wasOk());
    const auto link = folder / "link.wav";
    ASSERT_EQ (::symlink (good.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    for (const auto* name : { "pipe.wav", "pipe.flac", "pipe.mp3" })
    {
        SCOPED_TRACE (name);
        const auto fifo = folder / name;
        ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
        EXPECT_EQ (AudioFileLoader::createReaderFor (fifo, 0.0), nullptr);

        reports.clear();
        EXPECT_EQ (AudioFileLoader::OpenAudioResource (fifo.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio"),
                   nullptr);
        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_EQ (reports[0].status, Status::CannotRead);
    }

    const auto reader = AudioFileLoader::createReaderFor (link, 0.0);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 4410);
}

namespace
{
/** A FLAC file's header with the stream's total number of frames changed to `frames`. */
void setFlacTotalFrames (juce::MemoryBlock& bytes, juce::int64 frames)
{
    // "fLaC", the block header, then STREAMINFO: the 36-bit frame count ends at its 18th byte.
    auto* streamInfo = static_cast<unsigned char*> (bytes.getData()) + 8;
    streamInfo[13] = (unsigned char) ((streamInfo[13] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        streamInfo[14 + i] = (unsigned char) ((frames >> (24 - 8 * i)) & 0xff);
}
} // namespace

// A FLAC file cut short whose header claims 500 million frames: the reader has the length the file
// really holds (the claim kept in its metadata), and the load takes that much memory and marks the
// buffer with the claim. A complete file of silence, which coding shrinks far below the ratio that
// sets the measurement off, keeps its exact length and no mark.
TEST_F (AudioFileLoaderTest, ACompressedFileHoldingFarLessThanItsHeaderClaimsOpensAtItsRealLength)
{
    const auto whole = folder / "whole.flac";
    ASSERT_TRUE (lyrevale::test::writeAudioFile (whole, lyrevale::test::makeSweepChannels (2, 44100.0, 441000), 44100.0)
                     .wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    ASSERT_EQ (std::memcmp (bytes.getData(), "fLaC", 4), 0);

    constexpr juce::int64 claimed = 500'000'000;
    setFlacTotalFrames (bytes, claimed);
    const auto cut = folder / "cut.flac";
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));

    {
        const auto reader = AudioFileLoader::createReaderFor (cut, 0.0);
        ASSERT_NE (reader, nullptr);
        EXPECT_GT (reader->lengthInSamples, 441000 / 4);
        EXPECT_LT (reader->lengthInSamples, 441000 * 3 / 4);
        EXPECT_EQ (reader->metadataValues[AudioFileLoader::claimedLengthKey], juce::String (claimed));
    }

    reports.clear();
    EXPECT_NE (AudioFileLoader::OpenAudioResource (cut.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio"),
               nullptr);
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (reports.back().status, Status::Finished);
    const auto& buffer = *reports.back().buffer;
    EXPECT_LT (buffer.getNumSamples(), 441000);
    EXPECT_EQ (buffer.getNumSamplesLoaded(), buffer.getNumSamples());
    EXPECT_EQ (findClaimedLength (buffer), std::optional<juce::int64> (claimed));

    const auto silent = folder / "silent.flac";
    juce::AudioBuffer<float> silence (2, 441000);
    silence.clear();
    ASSERT_TRUE (lyrevale::test::writeAudioFile (silent, silence, 44100.0).wasOk());
    ASSERT_LT ((double) silent.getSize() * 64.0, 441000.0 * 2 * 2) << "the file must set the measurement off";
    const auto reader = AudioFileLoader::createReaderFor (silent, 0.0);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 441000);
    EXPECT_TRUE (reader->metadataValues[AudioFileLoader::claimedLengthKey].isEmpty());
}

// Found by fuzzing the measurement above: a FLAC file of 306 bytes whose frames do not decode and
// whose header claims almost two billion frames. Its decoder ends without reading past the last byte (it
// asks whether the stream is exhausted instead), which ends the measurement as the end of the file
// does; the reader gets no more than the bytes can hold.
TEST_F (AudioFileLoaderTest, AFlacFileWhoseFramesDoNotDecodeIsMeasuredAtOnce)
{
    juce::MemoryBlock data;
    ASSERT_TRUE (lyrevale::test::getFixtureDir()
                     .getChildFile ("fuzz-regressions/audio-flac-undecodable-frames-claiming-hours.bin")
                     .loadFileAsData (data));
    const auto* bytes = static_cast<const char*> (data.getData());
    const auto header = std::string_view (bytes, data.getSize()).find ('\n') + 1;
    const auto file = folder / "crafted.flac";
    ASSERT_TRUE (file.replaceWithData (bytes + header, data.getSize() - header));

    const auto reader = AudioFileLoader::createReaderFor (file, 44100.0);
    ASSERT_NE (reader, nullptr);
    EXPECT_LE (reader->lengthInSamples, file.getSize() * 8192);
    EXPECT_GT (reader->metadataValues[AudioFileLoader::claimedLengthKey].getLargeIntValue(), 1'000'000'000);
}

// An M4A download cut short (its index at the front, as files for the web are written) holds a tenth
// of the audio its index claims; a WMA whose header is damaged claims a hundred hours. Their readers
// decode front to back only, so measuring the real length must not use up the audio that the load
// then reads: the song opens at the length it holds, with the sound it holds, where it opened silent.
TEST_F (AudioFileLoaderTest, AFrontToBackFileClaimingFarMoreThanItHoldsLoadsTheAudioItHolds)
{
    const auto wav = folder / "long.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (wav, lyrevale::test::makeChannelSines (2, 44100.0, 44100 * 30), 44100.0)
            .wasOk());

    const auto cutToATenth = [] (juce::MemoryBlock& bytes) { bytes.setSize (bytes.getSize() / 10); };
    const auto claimAHundredHours = [] (juce::MemoryBlock& bytes)
    {
        // The play duration of the ASF file properties object, in 100 ns, after its GUID, size,
        // file id, file size, creation date and packet count.
        const unsigned char filePropertiesGuid[] = { 0xa1, 0xdc, 0xab, 0x8c, 0x47, 0xa9, 0xcf, 0x11,
                                                     0x8e, 0xe4, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65 };
        const std::string_view data (static_cast<const char*> (bytes.getData()), bytes.getSize());
        const auto at = data.find (std::string_view (reinterpret_cast<const char*> (filePropertiesGuid), 16));
        ASSERT_NE (at, std::string_view::npos);
        const auto hundredHours = (juce::uint64) 100 * 3600 * 10'000'000;
        for (int i = 0; i < 8; ++i)
            static_cast<unsigned char*> (bytes.getData())[at + 64 + (size_t) i] =
                (unsigned char) (hundredHours >> (8 * i));
    };

    struct Case
    {
        const char* file;
        juce::StringArray arguments;
        std::function<void (juce::MemoryBlock&)> damage;
        int heldSeconds;
    };
    for (const auto& c :
         { Case { "cut.m4a", { "-c:a", "aac", "-b:a", "128k", "-movflags", "+faststart" }, cutToATenth, 3 },
           Case { "damaged.wma", { "-t", "10", "-c:a", "wmav2", "-b:a", "128k" }, claimAHundredHours, 10 } })
    {
        SCOPED_TRACE (c.file);
        const auto whole = folder / ("whole-" + juce::String (c.file));
        const auto made = lyrevale::test::encodeWithFfmpeg (wav, c.arguments, whole);
        ASSERT_TRUE (made.wasOk()) << made.getErrorMessage();

        juce::MemoryBlock bytes;
        ASSERT_TRUE (whole.loadFileAsData (bytes));
        c.damage (bytes);
        const auto file = folder / c.file;
        ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));

        reports.clear();
        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.back().status, Status::Finished);

        const auto& buffer = *reports.back().buffer;
        ASSERT_GT (buffer.getNumSamples(), 44100 * (c.heldSeconds - 1));
        EXPECT_LT (buffer.getNumSamples(), 44100 * (c.heldSeconds + 1));
        EXPECT_TRUE (findClaimedLength (buffer).has_value());

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* middle = buffer.audio.getReadPointer (ch, 11025);
            EXPECT_NEAR (countZeroCrossings (middle, 44100), 2 * 441 * (ch + 1), 8) << "channel " << ch;
            EXPECT_NEAR (rms (middle, 44100), 0.5f / std::sqrt (2.0f), 0.05f) << "channel " << ch;
        }
    }
}

// A damaged file of float samples holds values that are not numbers; loaded as they are, they reach
// the device through the time stretcher, which spreads them over a second of playback, and every
// analysis of the song. They load as silence, at the file's own rate and converted to the working one,
// and the samples around them as they are.
TEST_F (AudioFileLoaderTest, SamplesOfAFloatFileThatAreNotNumbersLoadAsSilence)
{
    for (const auto fileRate : { 44100, 48000 })
    {
        SCOPED_TRACE (fileRate);
        const auto length = fileRate * 2;
        auto samples = lyrevale::test::makeChannelSines (2, fileRate, length);
        for (int ch = 0; ch < 2; ++ch)
        {
            samples.setSample (ch, fileRate / 2, std::numeric_limits<float>::quiet_NaN());
            samples.setSample (ch, fileRate / 2 + 1, std::numeric_limits<float>::infinity());
            samples.setSample (ch, fileRate, -std::numeric_limits<float>::infinity());
        }

        // The float WAV written byte by byte, so that nothing on the way touches the values.
        juce::MemoryOutputStream wav;
        const auto dataBytes = (juce::uint32) (length * 2 * 4);
        wav.write ("RIFF", 4);
        wav.writeInt ((int) (36 + dataBytes));
        wav.write ("WAVEfmt ", 8);
        wav.writeInt (16);
        wav.writeShort (3); // IEEE float
        wav.writeShort (2);
        wav.writeInt (fileRate);
        wav.writeInt (fileRate * 8);
        wav.writeShort (8);
        wav.writeShort (32);
        wav.write ("data", 4);
        wav.writeInt ((int) dataBytes);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                wav.writeFloat (samples.getSample (ch, i));
        const auto file = folder / ("damaged" + juce::String (fileRate) + ".wav");
        ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getDataSize()));

        reports.clear();
        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.back().status, Status::Finished);
        const auto& audio = reports.back().buffer->audio;
        ASSERT_EQ (audio.getNumSamples(), 88200);

        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* loaded = audio.getReadPointer (ch);
            EXPECT_EQ (
                std::count_if (loaded, loaded + audio.getNumSamples(), [] (float v) { return !std::isfinite (v); }), 0)
                << "channel " << ch;
            EXPECT_LE (audio.getMagnitude (ch, 0, audio.getNumSamples()), 1.0f) << "channel " << ch;
            EXPECT_NEAR (rms (loaded + 33075, 44100), 0.5f / std::sqrt (2.0f), 0.01f) << "channel " << ch;
        }

        if (fileRate == 44100)
            for (int ch = 0; ch < 2; ++ch)
            {
                EXPECT_EQ (audio.getSample (ch, 22050), 0.0f);
                EXPECT_EQ (audio.getSample (ch, 22051), 0.0f);
                EXPECT_EQ (audio.getSample (ch, 44100), 0.0f);
                EXPECT_EQ (audio.getSample (ch, 22049), samples.getSample (ch, 22049));
                EXPECT_EQ (audio.getSample (ch, 22052), samples.getSample (ch, 22052));
            }
    }
}

// A program that writes a WAV file to a pipe or a stream cannot go back to write the sizes of the
// file and of its audio, and leaves the size that means "up to the end of the file" there. Such a
// file opens with all its audio, read through a memory-mapped reader too when it is very long; a
// file cut short with its real sizes in the header is still refused.
TEST_F (AudioFileLoaderTest, AWavFileWrittenToAPipeOpensWithAllItsAudio)
{
    const auto leaveSizesOpen = [] (const juce::File& file)
    {
        juce::MemoryBlock bytes;
        if (!file.loadFileAsData (bytes))
            return false;
        auto* data = static_cast<char*> (bytes.getData());
        const auto dataChunk = std::string_view (data, bytes.getSize()).find ("data");
        if (dataChunk == std::string_view::npos)
            return false;
        std::memset (data + 4, 0xff, 4);
        std::memset (data + dataChunk + 4, 0xff, 4);
        return file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    struct Case
    {
        int channels;
        double fileRate;
        int length;
        int bits;
        bool mapped;
    };
    for (const auto& c : { Case { 2, 44100.0, 66150, 16, false }, Case { 2, 48000.0, 72000, 24, false },
                           Case { 1, 1000.0, 9601 * 1000, 8, true } })
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz, " + juce::String (c.bits) + " bits");
        const auto file = folder / ("piped" + juce::String ((int) c.fileRate) + ".wav");
        const auto sines = lyrevale::test::makeChannelSines (c.channels, c.fileRate, c.length);
        ASSERT_TRUE (lyrevale::test::writeAudioFile (file, sines, c.fileRate, c.bits).wasOk());
        ASSERT_TRUE (leaveSizesOpen (file));

        {
            const auto reader = AudioFileLoader::createReaderFor (file, 0.0);
            ASSERT_NE (reader, nullptr);
            EXPECT_EQ (reader->lengthInSamples, c.length);
            EXPECT_EQ (dynamic_cast<juce::MemoryMappedAudioFormatReader*> (reader.get()) != nullptr, c.mapped);
            if (c.mapped)
                continue;
        }

        reports.clear();
        AudioFileLoader::OpenAudioResource (file.getFullPathName(), true, recorder(), 0.0, 0, "Load Audio");
        ASSERT_TRUE (waitForEnd());
        ASSERT_EQ (reports.back().status, Status::Finished);
        const auto& audio = reports.back().buffer->audio;
        EXPECT_EQ (audio.getNumSamples(), 66150);
        for (int ch = 0; ch < c.channels; ++ch)
        {
            const auto* middle = audio.getReadPointer (ch, 11025);
            EXPECT_NEAR (countZeroCrossings (middle, 44100), 2 * 441 * (ch + 1), 4) << "channel " << ch;
            EXPECT_NEAR (rms (middle, 44100), 0.5f / std::sqrt (2.0f), 0.002f) << "channel " << ch;
        }
    }

    // The same file cut in its audio, with its sizes written, says it holds more than it does.
    const auto whole = folder / "whole.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (whole, lyrevale::test::makeChannelSines (2, 44100.0, 44100), 44100.0).wasOk());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (whole.loadFileAsData (bytes));
    const auto cut = folder / "cut.wav";
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    const auto reader = AudioFileLoader::createReaderFor (cut, 0.0);
    EXPECT_TRUE (reader == nullptr || AudioFileLoader::checkReaderCanBeLoaded (*reader, 0.0).failed());
}
