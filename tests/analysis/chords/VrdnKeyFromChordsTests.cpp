/*
 * Chord labels, weighted by how long they last, become a histogram of twelve pitch classes that is
 * scored against key profiles. Several profile pairs each vote for a key, and the votes are
 * combined into one index: 0 to 11 for major keys and 12 to 23 for minor ones, both counted up
 * from C. The tests go through the whole path from chord track to key, then through single votes,
 * and finally through the vector, histogram and text helpers on their own.
 */
#include "analysis/chords/VrdnKeyFromChords.h"

#include "document/Identifiers.h"

#include <gtest/gtest.h>

#include <array>

namespace key_from_chords_tests
{
/** A chord track of the labels, each lasting the given seconds. */
juce::ValueTree chordTrack (std::initializer_list<std::pair<const char*, float>> chords)
{
    juce::ValueTree track ("Chords");
    // The running time lays the markers end to end without gaps. A length of zero gives a marker
    // whose end equals its start.
    float time = 0.0f;
    for (const auto& [label, seconds] : chords)
    {
        juce::ValueTree marker ("Marker");
        marker.setProperty (IDs::startTime, time, nullptr);
        marker.setProperty (IDs::endTime, time + seconds, nullptr);
        marker.setProperty (IDs::markerText, label, nullptr);
        track.appendChild (marker, nullptr);
        time += seconds;
    }
    return track;
}
} // namespace key_from_chords_tests

TEST (VrdnKeyFromChords, KeysOfChordTracks)
{
    using key_from_chords_tests::chordTrack;

    struct Case
    {
        const char* description;
        juce::ValueTree track;
        int key;
    };
    // Keys are given as indices: A minor is 12 + 9 = 21, E minor is 12 + 4 = 16 and Eb major is 3.
    // Tracks with no sounding time or no real chord must give noKey instead of a default key.
    const Case cases[] = {
        { "only C major", chordTrack ({ { "C:maj", 4 }, { "C", 2 } }), 0 },
        { "only A minor", chordTrack ({ { "A:min", 4 }, { "A:min", 3 } }), 21 },
        { "empty track", juce::ValueTree ("Chords"), VrdnKeyFromChords::noKey },
        { "no chords at all", chordTrack ({ { "N", 3 }, { "X", 2 }, { "%", 2 } }), VrdnKeyFromChords::noKey },
        { "chords of no length", chordTrack ({ { "C", 0 }, { "G", 0 } }), VrdnKeyFromChords::noKey },
        { "I IV V I in G", chordTrack ({ { "G", 4 }, { "C", 2 }, { "D:7", 2 }, { "G", 4 } }), 7 },
        { "i iv V i in E minor", chordTrack ({ { "E:min", 4 }, { "A:min", 2 }, { "B:7", 2 }, { "E:min", 4 } }), 16 },
        { "I V vi IV in Eb", chordTrack ({ { "Eb", 2 }, { "Bb", 2 }, { "C:min", 2 }, { "Ab", 2 } }), 3 },
    };
    const VrdnKeyFromChords estimator;
    for (const auto& c : cases)
        EXPECT_EQ (estimator.estimateKey (c.track), c.key) << c.description;

    EXPECT_EQ (VrdnKeyFromChords::keyName (VrdnKeyFromChords::noKey), "-");

    // "N", "X" and "%" add nothing next to real chords.
    EXPECT_EQ (estimator.estimateKey (chordTrack ({ { "A:min", 4 }, { "N", 40 }, { "X", 40 }, { "%", 40 } })), 21);
}

TEST (VrdnKeyFromChords, VotesOfTheProfilePairs)
{
    using key_from_chords_tests::chordTrack;
    const VrdnKeyFromChords estimator;

    struct Case
    {
        juce::ValueTree track;
        // The votes of profile pairs 4, 2 and 8 taken singly, then the key that estimateKey makes
        // of them.
        int vote4, vote2, vote8, key;
    };
    const Case cases[] = {
        // Three different votes: pair 4's vote is the key.
        { chordTrack ({ { "Gb:min7", 3 }, { "Ab:dim", 4 }, { "C:dim", 3 } }), 23, 9, 4, 23 },
        // Two votes against pair 4: theirs is the key.
        { chordTrack ({ { "G:min", 3 }, { "G:maj7", 2 }, { "G:maj7", 3 }, { "Db:7", 3 } }), 7, 23, 23, 23 },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (estimator.estimateKeyWithProfiles (c.track, { 4 }), c.vote4);
        EXPECT_EQ (estimator.estimateKeyWithProfiles (c.track, { 2 }), c.vote2);
        // No pair is named in this call; its vote is the one that pair 8 casts.
        EXPECT_EQ (estimator.estimateKeyWithProfile (c.track), c.vote8);
        EXPECT_EQ (estimator.estimateKey (c.track), c.key);
    }

    // Any list of pairs: the most votes win, the first vote among equals; no vote gives C minor.
    const auto& track = cases[0].track;
    // Pair 2 votes for 9 and pair 8, listed twice, votes for 4 twice, so 4 wins by two to one.
    EXPECT_EQ (estimator.estimateKeyWithProfiles (track, { 2, 8, 8 }), 4);
    // Pairs 2 and 4 vote for 9 and 23, one vote each. The pair listed first decides the tie, so
    // the order of the list matters.
    EXPECT_EQ (estimator.estimateKeyWithProfiles (track, { 2, 4 }), 9);
    EXPECT_EQ (estimator.estimateKeyWithProfiles (track, {}), 12);
    // Neither -1 nor 11 casts a vote, so the result is the same as for an empty list.
    EXPECT_EQ (estimator.estimateKeyWithProfiles (track, { -1, 11 }), 12);

    // A histogram of zeros favours no key; the answer is then index 0, C major, and not noKey.
    std::array<float, 12> flat {};
    EXPECT_EQ (estimator.estimateKeyBestProfile (flat.data()), 0);

    std::array<float, 12> cMajorTriad {};
    cMajorTriad[0] = cMajorTriad[4] = cMajorTriad[7] = 1.0f;
    // The triad is brought to mean 0 and deviation 1 before it is passed on as a bare array of
    // twelve.
    standardiseVector (cMajorTriad.data(), 12);
    EXPECT_EQ (estimator.estimateKeyBestProfile (cMajorTriad.data()), 0);
}

TEST (VrdnKeyFromChords, KeyNamesAndVectorHelpers)
{
    // Major keys are spelled with flats, while minor keys mix both: C#m, F#m and G#m, but Ebm and
    // Bbm. Indices on either side of 0 to 23 give "-".
    const std::pair<int, const char*> names[] = {
        { 0, "C" },    { 1, "Db" },   { 3, "Eb" },   { 6, "Gb" },   { 8, "Ab" },
        { 11, "B" },   { 12, "Cm" },  { 13, "C#m" }, { 15, "Ebm" }, { 18, "F#m" },
        { 20, "G#m" }, { 22, "Bbm" }, { 23, "Bm" },  { 24, "-" },   { -1, "-" },
    };
    for (const auto& [index, name] : names)
        EXPECT_EQ (VrdnKeyFromChords::keyName (index), name) << index;

    float values[] { 1.0f, 2.0f, 3.0f, 4.0f };
    EXPECT_FLOAT_EQ (vectorMean (values, 4), 2.5f);
    // The divisor is n - 1: the squared deviations 2.25 + 0.25 + 0.25 + 2.25 add up to 5, and 5 /
    // 3 is the result. The caller supplies the mean.
    EXPECT_DOUBLE_EQ (sampleVariance (values, 4, 2.5f), 5.0 / 3.0);
    standardiseVector (values, 4);
    EXPECT_NEAR (vectorMean (values, 4), 0.0f, 1e-6f);
    EXPECT_NEAR (sampleVariance (values, 4, 0.0f), 1.0, 1e-6);

    float histogram[12] {};
    // Each chord adds its seconds to the bins of its tones, so bin 2 holds 2 from G:7 and 1 from
    // the D chord. The 5 seconds of "N" add nothing.
    chordToneHistogram (key_from_chords_tests::chordTrack ({ { "G:7", 2 }, { "D:maj(9)", 1 }, { "N", 5 } }), histogram);
    const float expected[12] { 0, 0, 3, 0, 0, 2, 0, 2, 0, 0, 0, 2 }; // G B D F; D's tone list leaves its root alone
    for (int pc = 0; pc < 12; ++pc)
        EXPECT_FLOAT_EQ (histogram[pc], expected[pc]) << pc;

    float profile[12] {};
    profile[0] = 1.0f;
    float peak[12] {};
    peak[5] = 4.0f;
    // The profile is turned until its first entry lies on the tonic. It meets the single peak in
    // bin 5 only for tonic 5, so the other eleven scores are zero.
    const auto scores = keyProfileScores (peak, profile);
    ASSERT_EQ (scores.size(), 12u);
    for (int tonic = 0; tonic < 12; ++tonic)
        EXPECT_FLOAT_EQ (scores[(size_t) tonic], tonic == 5 ? 2.0f : 0.0f) << tonic;
}

TEST (VrdnKeyFromChords, DebugDumpsOfHistogramsAndKeyScores)
{
    // Scaled so that the largest magnitude is 1, then shown as whole hundredths.
    const float histogram[12] { 4.0f, 0.0f, 1.0f, 0.0f, 3.0f, 2.0f, 0.0f, -4.0f, 0.0f, 0.5f, 0.0f, 0.9f };
    // The largest magnitude is 4, so 1 becomes 25 and -4 keeps its sign as -100. The halves 12.5
    // and 22.5, from 0.5 and 0.9, are shown as 12 and 22.
    EXPECT_EQ (keyHistogramText (histogram), " C  C#   D  Eb   E   F  F#  G  Ab  A  Bb  B\n"
                                             "100  0  25  0  75  50  0  -100  0  12  0  22\n");

    // Magnitudes of at most 1e-7 are shown as they are.
    const float tiny[12] { 5.0e-8f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    // Scaling would have shown the 5e-8 as 100; left as it is, it comes out as 0.
    EXPECT_EQ (keyHistogramText (tiny), " C  C#   D  Eb   E   F  F#  G  Ab  A  Bb  B\n"
                                        "0  0  0  0  0  0  0  0  0  0  0  0\n");

    std::array<float, 24> scores {};
    scores[0] = 0.5f;
    scores[13] = 2.0f;
    scores[22] = 1.0f;
    // The largest score, 2, becomes 100, so 0.5 shows as 25 and 1 as 50.
    const auto text = keyScoresText (scores.data());
    // A line break at the very end would count as one more, empty line, so it is trimmed before
    // the lines are counted.
    const auto lines = juce::StringArray::fromLines (juce::String (text).trimEnd());
    ASSERT_EQ (lines.size(), 24);
    EXPECT_EQ (lines[0], "C: 25");
    EXPECT_EQ (lines[1], "Db: 0");
    EXPECT_EQ (lines[12], "Cm: 0");
    EXPECT_EQ (lines[13], "C#m: 100");
    EXPECT_EQ (lines[22], "Bbm: 50");
    EXPECT_EQ (lines[23], "Bm: 0");
}
