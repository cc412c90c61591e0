/*
 * Runs the separation backend against small generated networks whose output is a known share of
 * the input, so each expected sample can be calculated. A test puts a network into the fixture's
 * temporary folder and gives its path to the backend, then has Process fill a map from stem name
 * to buffer. The buffers are compared with the song through the share tables, which follow the
 * order of getStemNames (4). Other tests need no network and check segment sizes, the stem count
 * taken from the file name and the report of a missing file.
 */
#include "stems/ONNX_HTDemucs_Backend.h"
#include "support/LogCapture.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>

namespace htdemucs_tests
{
juce::File stemModel (const juce::String& name)
{
    return lyrevale::test::getGeneratedDataDir().getChildFile ("stems").getChildFile (name);
}

/** The test networks' stems, in network order (Drums, Bass, the rest, Vocals): "xt" gives the
    normalised mix times these, "x" its spectrogram times the spectral ones (0 for the time model).
*/
constexpr float timeShares[] = { 0.1f, 0.2f, 0.3f, 0.4f };
// Where a network has both paths, their shares add up: 0.1 + 0.4 = 0.5 for the first stem, 0.2 +
// 0.1 = 0.3 for the second.
constexpr float spectralShares[] = { 0.4f, 0.1f, 0.2f, 0.3f };

// A stereo song of two sines with different pitches and offsets. The offsets give a long song a
// mean of about 0.15, so a stem that lost its mean would show.
struct Song
{
    explicit Song (int numSamples)
        : left ((size_t) numSamples)
        , right ((size_t) numSamples)
    {
        for (int i = 0; i < numSamples; ++i)
        {
            left[(size_t) i] = (float) (0.2 + 0.4 * std::sin (0.031 * i));
            right[(size_t) i] = (float) (0.1 + 0.3 * std::sin (0.007 * i + 1.0));
        }
    }

    float mean() const
    {
        double l = 0.0, r = 0.0;
        for (size_t i = 0; i < left.size(); ++i)
        {
            l += left[i];
            r += right[i];
        }
        return (float) ((l / (double) left.size() + r / (double) right.size()) * 0.5);
    }

    std::vector<float> left, right;
    // Declared after the vectors, because members are initialised in order and data() needs them
    // built. A copied Song would still point into its source's vectors.
    const float* channels[2] = { left.data(), right.data() };
};

class HTDemucsBackend : public ::testing::Test
{
protected:
    void useModel (const juce::String& testModel)
    {
        // The name assets1.dat makes the backend expect four stems, whichever test network is
        // copied.
        const auto file = folder / "models/assets1.dat";
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (stemModel (testModel).copyFileTo (file));
        backend.setModelFile (file.getFullPathName().toWideCharPointer());
    }

    /** The largest difference from share × (song − mean) + mean over [from, to) of both channels. */
    static float worstDifference (const std::vector<float>& stem, const Song& song, float share, int from, int to)
    {
        // A stem holds the whole left channel, then the right: with 441,000 samples a channel,
        // right sample 0 is at index 441,000.
        const auto n = song.left.size();
        const auto mean = song.mean();
        float worst = 0.0f;
        for (int i = from; i < to; ++i)
        {
            worst = std::max (worst, std::abs (stem[(size_t) i] - (share * (song.left[(size_t) i] - mean) + mean)));
            worst =
                std::max (worst, std::abs (stem[n + (size_t) i] - (share * (song.right[(size_t) i] - mean) + mean)));
        }
        return worst;
    }

    lyrevale::test::TemporaryFolder folder;
    ONNX_HTDemucs_Backend backend;
};
} // namespace htdemucs_tests

using namespace htdemucs_tests;

TEST_F (HTDemucsBackend, CutsSegmentsByStemCountAndMemory)
{
    struct Case
    {
        int stems, megabytes, length, frames;
    };
    // The last two rows lie on either side of the memory limit for long six-stem segments. The
    // frames equal the length divided by 1,024, rounded up: 343,980 / 1,024 = 335.9 gives 336.
    const Case cases[] = { { 4, 2000, 343980, 336 }, { 6, 7000, 357210, 349 }, { 6, 6999, 180810, 177 } };
    for (const auto& c : cases)
    {
        const auto g = ONNX_HTDemucs_Backend::computeGeometry (c.stems, c.megabytes);
        EXPECT_EQ (g.overlap, 4410);
        EXPECT_EQ (g.segmentLength, c.length) << c.stems << " stems, " << c.megabytes << " MB";
        EXPECT_EQ (g.segmentFrames, c.frames);
    }
}

TEST_F (HTDemucsBackend, TheModelFileChoosesTheStemCount)
{
    // The test creates none of these files, as the path text alone decides. Text after assets1.dat
    // makes no difference, and the two names without it give six stems.
    const std::pair<std::wstring, int> cases[] = {
        { L"/opt/lyrevale/data/assets1.dat", 4 }, { L"assets1.dat", 4 }, { L"/x/assets1.dat.old", 4 },
        { L"/opt/lyrevale/data/assets2.dat", 6 }, { L"a1.dat", 6 },
    };
    for (const auto& [path, stems] : cases)
    {
        backend.setModelFile (path);
        EXPECT_EQ (backend.getStemCount(), stems);
        EXPECT_EQ (backend.getSupportedStemCounts(), std::vector<int> { stems });
        EXPECT_EQ (backend.getDefaultStemNames().size(), (size_t) stems);
    }
    EXPECT_FALSE (backend.reservedQuery());
}

TEST_F (HTDemucsBackend, JoinsSegmentsOfTheWaveformPathWithoutASeam)
{
    // A ten-second song: segments at 0 and 339,570, the second zero-padded; identical outputs
    // cross-fade to themselves, so every sample is exact.
    useModel ("hybrid_time4.onnx");
    // Segments start 343,980 - 4,410 = 339,570 samples apart, so the second has 441,000 - 339,570
    // = 101,430 real samples before its padding.
    const Song song (441000);
    StemBufferMap stems;
    ASSERT_TRUE (backend.Process (song.channels, 441000, stems, nullptr, false));

    const auto names = backend.getStemNames (4);
    ASSERT_EQ (stems.size(), 4u);
    for (size_t s = 0; s < names.size(); ++s)
    {
        const auto& stem = *stems.at (names[s]);
        ASSERT_EQ (stem.size(), 882000u);
        EXPECT_LT (worstDifference (stem, song, timeShares[s], 0, 441000), 2e-6f) << names[s];
    }
}

TEST_F (HTDemucsBackend, TurnsTheSpectrogramOutputBackIntoSamples)
{
    // Away from a segment's first 1,536 samples (which the network's first two frames, left out,
    // would carry; they reach into the cross-fade of the next segment) and its end, the spectral
    // path gives its share of the mix back.
    useModel ("hybrid4.onnx");
    const Song song (441000);
    StemBufferMap stems;
    ASSERT_TRUE (backend.Process (song.channels, 441000, stems, nullptr, false));

    const auto names = backend.getStemNames (4);
    for (size_t s = 0; s < names.size(); ++s)
    {
        const auto& stem = *stems.at (names[s]);
        const auto share = timeShares[s] + spectralShares[s];
        // The two ranges leave out samples 339,570 to 343,979, where the first segment fades into
        // the second.
        EXPECT_LT (worstDifference (stem, song, share, 1536, 339570), 2e-4f) << names[s];
        EXPECT_LT (worstDifference (stem, song, share, 343980, 441000), 2e-4f) << names[s];
    }
}

TEST_F (HTDemucsBackend, SongsShorterThanTheOverlapAndSingleSamplesAreSeparatedToo)
{
    useModel ("hybrid_time4.onnx");
    // 4,410 is exactly the overlap. A single sample has no spread, so a normalisation that divided
    // by it would give NaN.
    for (const int length : { 1, 2, 1000, 4410 })
    {
        SCOPED_TRACE (length);
        const Song song (length);
        StemBufferMap stems;
        ASSERT_TRUE (backend.Process (song.channels, length, stems, nullptr, false));
        const auto names = backend.getStemNames (4);
        for (size_t s = 0; s < names.size(); ++s)
        {
            const auto& stem = *stems.at (names[s]);
            ASSERT_EQ (stem.size(), (size_t) length * 2);
            // worstDifference would miss a NaN, since std::max (worst, NaN) keeps worst, so
            // finiteness is checked on its own.
            for (const auto v : stem)
                ASSERT_TRUE (std::isfinite (v));
            EXPECT_LT (worstDifference (stem, song, timeShares[s], 0, length), 2e-6f) << names[s];
        }
    }
}

TEST_F (HTDemucsBackend, AMissingModelFileIsReportedAndNothingIsSeparated)
{
    const lyrevale::test::LogCapture log;
    juce::StringArray warnings;
    // The function refers to a local list and the fixture's backend outlives it, so the test must
    // wait for the message before it ends.
    backend.setWarningFunction ([&warnings] (const juce::String& title, const juce::String& message)
                                { warnings.add (title + "|" + message); });
    backend.setModelFile ((folder / "data/assets1.dat").getFullPathName().toWideCharPointer());

    const Song song (100);
    StemBufferMap stems;
    EXPECT_FALSE (backend.Process (song.channels, 100, stems, nullptr, false));
    EXPECT_TRUE (stems.empty());

    const juce::String rule = juce::String::repeatedString ("=", 77);
    juce::StringArray expected;
    for (const auto& line :
         { juce::String(), rule,
           juce::String ("Your installation of Lyrevale appears to be corrupt or has missing files."),
           juce::String ("Please re-install Lyrevale"), rule, juce::String() })
        expected.add (line);
    EXPECT_EQ (log.getLines(), expected);
    // The warning is delivered through the message loop, so it may arrive after Process has
    // returned.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return !warnings.isEmpty(); }, 10000));
    EXPECT_EQ (warnings[0], "Error Missing files|Your installation of Lyrevale appears to be corrupt or has missing "
                            "files.\n\nPlease re-install Lyrevale");
}
