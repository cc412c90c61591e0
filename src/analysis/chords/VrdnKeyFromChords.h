#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <string>
#include <vector>

/** Estimates a song's key from its chord track: the chords' tones weighted by their durations
    form a pitch-class histogram, three key-profile pairs each vote for one of the 24 keys by
    correlation, and the majority wins. Key indices are 0..11 for the major keys on C..B and
    12..23 for the minor keys. Keeps no state; safe on any thread for a tree no one changes.
*/
class VrdnKeyFromChords
{
public:
    VrdnKeyFromChords() = default;
    virtual ~VrdnKeyFromChords() = default;

    /** The key of a chord track (children with "startTime", "endTime" and "markerText"), voted by
        the profile pairs 4, 2 and 8. A track without a chord tone (no chords, or only "N", "X" and
        "%") has no key: noKey, whose name is "-".
    */
    int estimateKey (const juce::ValueTree& chordTrack) const;

    /** The key voted by the given profile pairs (0..10; others are skipped): the key with the most
        votes, the earliest vote among equals. 12 without any vote.
    */
    int estimateKeyWithProfiles (const juce::ValueTree& chordTrack, const std::vector<int>& pairs) const;

    /** The vote of profile pair 8 alone. */
    int estimateKeyWithProfile (const juce::ValueTree& chordTrack) const;

    /** For a standardised histogram of 12 values: the vote of the profile pair whose best score
        is strictly above that of every earlier pair; 0 when every score is 0.
    */
    int estimateKeyBestProfile (const float* histogram) const;

    /** The short name of a key: "C", "Db" ... "B" for 0..11; "Cm", "C#m" ... "Bm" for 12..23
        (sharps for C#, F# and G# minor, flats for Eb and Bb minor); "-" for any other index.
    */
    static std::string keyName (int keyIndex);

    /** Writes a 12-value pitch-class histogram to the debugger output, as keyHistogramText. */
    void dumpHistogram (const float* histogram) const;

    /** Writes 24 key scores (index 0..23) to the debugger output, as keyScoresText. */
    void dumpKeyScores (const float* scores) const;

    /** The key index of a song without a key. */
    static constexpr int noKey = -1;

    /** The number of key-profile pairs. */
    static constexpr int numProfilePairs = 11;
};

/** Adds the duration of every chord of a track to the pitch classes of its basic tones. Chords
    without a root ("N", "X", "%") add nothing; an unknown quality adds its root alone.
*/
void chordToneHistogram (const juce::ValueTree& chordTrack, float histogram[12]);

/** x becomes (x - mean) / s in place, s being the square root of the sample variance. */
void standardiseVector (float* values, int count);

/** The mean of the values. */
float vectorMean (const float* values, int count);

/** The sum of squared differences from the mean divided by count - 1 (0 for fewer than 2). */
double sampleVariance (const float* values, int count, float mean);

/** The 12 scores of a histogram against a profile turned onto each tonic i: the square root of
    the sum of histogram[k] x profile[(k - i) mod 12], or 0 where that sum is below 0.001 or not a
    number.
*/
std::vector<float> keyProfileScores (const float* histogram, const float* profile, int count = 12);

/** A 12-value histogram as the key estimate's debug dump shows it: the heading
    " C  C#   D  Eb   E   F  F#  G  Ab  A  Bb  B", then the values scaled so that the largest
    magnitude is 1 (left unscaled when that magnitude is at most 1e-7), each written as the integer
    part of value x 100, separated by two blanks. Lines end with "\n".
*/
std::string keyHistogramText (const float* histogram);

/** 24 key scores (key index 0..23) scaled as keyHistogramText scales its values, one line per key:
    the key's name ("C", "Db" ... "Cm", "C#m" ...), ": " and the integer part of score x 100.
*/
std::string keyScoresText (const float* scores);
