/*
 * Takes ChordAnalysisDriver through its whole path on synthetic audio: load the models, compute
 * features or run the full analysis, then read the chords, the key or the written feature file.
 * The order matters, because running fails when no models could be loaded. The feature file is
 * read back byte by byte to check its layout and its chroma values. Other tests cover a write that
 * hits a size limit, unreadable model files, and sounds that should be labelled "N" rather than as
 * chords.
 */
#include "analysis/chords/ChordAnalysisDriver.h"
#include "analysis/chords/ChordFeatureSignals.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/RhythmSignals.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// C, F, G and C again, two seconds each.
std::vector<double> cadence (lyrevale::test::ChordVoice voice)
{
    // The remainder of a note number by 12 is its pitch class, with C as 0: 41, 45, 48 give 5, 9,
    // 0, the tones of F.
    return lyrevale::test::renderProgression ({ { 36, 40, 43 }, { 41, 45, 48 }, { 31, 35, 38 }, { 36, 40, 43 } },
                                              voice, 2.0);
}

const std::vector<double>& pianoCadence()
{
    // Rendered on the first call and then shared by the tests that need it, hence the const
    // reference.
    static const auto song = cadence (lyrevale::test::ChordVoice::piano);
    return song;
}

// Lays the chords end to end from time 0: { "C", 4.0 }, { "F", 2.0 } become 0 to 4 s and 4 to 6 s.
std::vector<ChordClassifier::LabeledSegment> chordsOf (std::initializer_list<std::pair<const char*, double>> list)
{
    std::vector<ChordClassifier::LabeledSegment> chords;
    double time = 0.0;
    for (const auto& [label, seconds] : list)
    {
        chords.push_back ({ time, time + seconds, label });
        time += seconds;
    }
    return chords;
}
} // namespace

TEST (ChordAnalysisDriver, AFeatureFileTheDiskCannotHoldIsReportedAndLeavesNoFile)
{
    ChordAnalysisDriver driver;
    ASSERT_TRUE (driver.loadModels().wasOk());
    ASSERT_TRUE (driver.computeFeatures (cadence (lyrevale::test::ChordVoice::sine), {}).wasOk());

    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "song.lvcf";
    // A first write without a limit tells how large the complete file is. It is deleted again so
    // that the check at the end can only see what the failed write left behind.
    ASSERT_TRUE (driver.writeFeatures (file).wasOk());
    const auto size = (rlim_t) file.getSize();
    ASSERT_TRUE (file.deleteFile());

    // A disk that fills up in the file's last write.
    const lyrevale::test::ScopedFileSizeLimit fullDisk (size - 1);
    ASSERT_TRUE (fullDisk.isActive());
    EXPECT_TRUE (driver.writeFeatures (file).failed());
    EXPECT_FALSE (file.exists());
}

TEST (ChordAnalysisDriver, FeatureFileHoldsEveryBandsUnitChromaFrameByFrame)
{
    ChordAnalysisDriver driver;
    ASSERT_TRUE (driver.loadModels().wasOk());
    // Pure tones, so that every band's strongest pitch classes are the chord's own.
    ASSERT_TRUE (driver.computeFeatures (cadence (lyrevale::test::ChordVoice::sine), {}).wasOk());

    lyrevale::test::TemporaryFolder folder;
    const auto file = folder / "song.lvcf";
    ASSERT_TRUE (driver.writeFeatures (file).wasOk());

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // The header is 20 bytes long; a shorter file must end the test before the copies below read
    // past its data.
    ASSERT_GE (bytes.getSize(), 20u);
    const auto* data = static_cast<const char*> (bytes.getData());
    EXPECT_EQ (std::string (data, 4), "LVCF");

    // Header layout: a four-character tag, three 32-bit integers from byte 4 (bands, frames,
    // columns) and the frame period in seconds as a float at byte 16. The chroma values follow
    // from byte 20.
    std::int32_t shape[3];
    float period = 0.0f;
    std::memcpy (shape, data + 4, sizeof (shape));
    std::memcpy (&period, data + 16, sizeof (period));
    const auto [bands, frames, columns] = std::tuple (shape[0], shape[1], shape[2]);
    EXPECT_EQ (bands, 5);
    EXPECT_EQ (columns, 12);
    EXPECT_NEAR (period, 1024.0 / 11025.0, 1e-6);
    // At about 0.093 s per frame the eight seconds of song make some 86 frames; two frames of
    // slack allow for the edges.
    EXPECT_NEAR (frames * period, 8.0, 2.0 * period);
    // The exact size is asserted before any value is read, since the row lookups below rely on the
    // counts in the header.
    ASSERT_EQ (bytes.getSize(), 20u + (size_t) bands * (size_t) frames * (size_t) columns * sizeof (float));

    const auto* values = reinterpret_cast<const float*> (data + 20);
    // The bands are stored one after the other, each with all its frames: row (1, 0) starts frames
    // * 12 floats in.
    auto row = [&] (int band, int frame) { return values + ((size_t) band * (size_t) frames + (size_t) frame) * 12; };

    // Every band's frame is normalised to unit length, and in the middle of each chord its three
    // strongest pitch classes are the chord's tones.
    const std::vector<std::vector<int>> tones { { 0, 4, 7 }, { 5, 9, 0 }, { 7, 11, 2 }, { 0, 4, 7 } };
    for (int band = 0; band < bands; ++band)
    {
        for (int frame = 0; frame < frames; frame += 7)
        {
            double squares = 0.0;
            for (int c = 0; c < 12; ++c)
                squares += (double) row (band, frame)[c] * row (band, frame)[c];
            EXPECT_NEAR (squares, 1.0, 1e-3) << "band " << band << " frame " << frame;
        }

        for (size_t chord = 0; chord < tones.size(); ++chord)
        {
            // Each chord lasts two seconds, so chord 1 has its middle at 3.0 s, which is frame 32.
            // There the neighbouring chords are farthest away.
            const auto* chroma = row (band, (int) std::lround ((2.0 * (double) chord + 1.0) / period));
            std::vector<int> order (12);
            for (int c = 0; c < 12; ++c)
                order[(size_t) c] = c;
            // Sorts pitch class numbers by their strength, and only as far as the first three.
            // Both lists are then put in ascending order, because the table names chord tones from
            // the root up: F is { 5, 9, 0 }.
            std::partial_sort (order.begin(), order.begin() + 3, order.end(),
                               [chroma] (int a, int b) { return chroma[a] > chroma[b]; });
            std::vector<int> strongest (order.begin(), order.begin() + 3), expected = tones[chord];
            std::sort (strongest.begin(), strongest.end());
            std::sort (expected.begin(), expected.end());
            EXPECT_EQ (strongest, expected) << "band " << band << " chord " << chord;
        }
    }
}

TEST (ChordAnalysisDriver, RecognisesAPianoCadenceAndItsKey)
{
    ChordAnalysisDriver driver;
    ASSERT_TRUE (driver.loadModels().wasOk());
    ASSERT_TRUE (driver.run (pianoCadence(), {}).wasOk());

    // The chord at the middle of each chord, without its bass: with every note doubled in the
    // octaves above, a close voicing's lowest notes lie so near each other that its inversion is
    // a matter of judgement.
    auto labelAt = [] (const std::vector<ChordClassifier::LabeledSegment>& chords, double time)
    {
        // A segment includes its start but not its end, so a time on a boundary belongs to the
        // later chord. Without a slash, find gives npos and substr returns the whole label.
        for (const auto& chord : chords)
            if (chord.start <= time && time < chord.end)
                return chord.label.substr (0, chord.label.find ('/'));
        return std::string ("(none)");
    };

    const auto& chords = driver.getChords();
    EXPECT_EQ (labelAt (chords, 1.0), "C");
    EXPECT_EQ (labelAt (chords, 3.0), "F");
    EXPECT_EQ (labelAt (chords, 5.0), "G");
    EXPECT_EQ (labelAt (chords, 7.0), "C");
    EXPECT_EQ (ChordAnalysisDriver::keyOf (chords), "C");

    // Takes no signal of its own, so it has to come after run.
    const auto templates = driver.classifyWithTemplates();
    EXPECT_EQ (labelAt (templates, 1.0), "C");
    EXPECT_EQ (labelAt (templates, 3.0), "F");
}

TEST (ChordAnalysisDriver, KeysOfChordLists)
{
    const struct
    {
        const char* what;
        std::vector<ChordClassifier::LabeledSegment> chords;
        // Keys are written differently from chord labels: a minor key is "Am" where the chord is
        // "A:m", and an empty list gives "-".
        std::string key;
    } cases[] = {
        { "no chords", {}, "-" },
        { "a cadence in C", chordsOf ({ { "C", 4.0 }, { "F", 2.0 }, { "G", 2.0 }, { "C", 4.0 } }), "C" },
        { "a minor cadence", chordsOf ({ { "A:m", 4.0 }, { "D:m", 2.0 }, { "E", 2.0 }, { "A:m", 4.0 } }), "Am" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (ChordAnalysisDriver::keyOf (c.chords), c.key) << c.what;
}

TEST (ChordAnalysisDriver, ModelFilesThatCannotBeReadAreRefusedByName)
{
    lyrevale::test::TemporaryFolder folder;
    const auto notModels = folder / "notes.bin";
    ASSERT_TRUE (notModels.replaceWithText ("not a chord model file"));

    // Two ways to fail: a file that does not exist, and one that can be opened but holds something
    // else. Both messages must contain the full path, and the driver must then refuse to run.
    for (const auto& file : { folder / "missing.bin", notModels })
    {
        ChordAnalysisDriver driver;
        const auto outcome = driver.loadModels (file);
        ASSERT_TRUE (outcome.failed());
        EXPECT_TRUE (outcome.getErrorMessage().contains (file.getFullPathName()));
        EXPECT_TRUE (driver.run (pianoCadence(), {}).failed());
    }
}

TEST (ChordAnalysisDriver, DrumsNoiseAndSilenceAreNoChord)
{
    constexpr double rate = 11025.0;
    const auto loop = lyrevale::test::makeDrumLoop (100.0, 12, rate, 0.6);

    // Noise and silence have no beats of their own, so they get one every half second from 0.5 to
    // 27.5 s, inside their 28 seconds.
    std::vector<double> steadyBeats;
    for (double t = 0.5; t < 28.0; t += 0.5)
        steadyBeats.push_back (t);

    // The fixed seed gives the same noise on every run, so the measured share does not vary.
    // Samples lie between -0.3 and 0.3.
    juce::Random random (77);
    std::vector<double> noise ((size_t) (rate * 28.0));
    for (auto& v : noise)
        v = 0.3 * (2.0 * random.nextDouble() - 1.0);

    struct Case
    {
        const char* what;
        std::vector<double> signal, beats;
    };
    const std::vector<Case> cases { { "a drum loop", loop.samples, loop.beats },
                                    { "white noise", noise, steadyBeats },
                                    { "silence", std::vector<double> (noise.size(), 0.0), steadyBeats } };

    for (const auto& c : cases)
    {
        // A new driver for each case keeps the results of one signal out of the next.
        ChordAnalysisDriver driver;
        ASSERT_TRUE (driver.loadModels().wasOk());
        ASSERT_TRUE (driver.run (c.signal, c.beats).wasOk()) << c.what;

        double total = 0.0, noChord = 0.0;
        // Segments are weighed by duration, not counted: of 28 s, at most 4.2 s may be heard as
        // chords.
        for (const auto& chord : driver.getChords())
        {
            total += chord.end - chord.start;
            if (chord.label == "N")
                noChord += chord.end - chord.start;
        }
        // Without any segments the share below would be 0 / 0.
        ASSERT_GT (total, 0.0) << c.what;
        // The HMM may hold a chord over a few beats where the drums' own pitches stand out.
        EXPECT_GE (noChord / total, 0.85) << c.what << " is heard as chords for " << (total - noChord) << " s";
    }
}
