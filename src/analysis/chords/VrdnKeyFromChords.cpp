/*
 * Finds a song's key by matching the time each pitch class sounds against tonal profiles. The
 * chord track becomes a 12-value histogram, which is standardised and scored against each profile
 * turned onto all 12 tonics. A profile pair votes for its best major or minor key, and the votes
 * are then counted, or the strongest one is taken. Standardising both sides is what makes scores
 * from differently scaled profiles comparable. The text functions at the end format histograms and
 * scores for debugging.
 */
#include "analysis/chords/VrdnKeyFromChords.h"

#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/Identifiers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

namespace key_from_chords_detail
{
using Profile = std::array<float, 12>;

// Both profiles are indexed by semitones above the tonic, so index 7 is the weight of the fifth in
// either mode.
struct ProfilePair
{
    Profile major, minor;
};

// Weights of the intervals above a tonic. Pair 0 is the major and the harmonic minor scale, pair 4
// the bare triads; in pair 3 the minor profile is the major one started on its sixth degree.
constexpr ProfilePair profilePairs[VrdnKeyFromChords::numProfilePairs] {
    { { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 }, { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 0, 1 } },
    { { 6.35f, 2.23f, 3.48f, 2.33f, 4.38f, 4.09f, 2.52f, 5.19f, 2.39f, 3.66f, 2.29f, 2.88f },
      { 6.33f, 2.68f, 3.52f, 5.38f, 2.6f, 3.53f, 2.54f, 4.75f, 3.98f, 2.69f, 3.34f, 3.17f } },
    { { 5, 2, 3.5f, 2, 4.5f, 4, 2, 4.5f, 2, 3.5f, 1.5f, 4 }, { 5, 2, 3.5f, 4.5f, 2, 4, 2, 4.5f, 3.5f, 2, 1.5f, 4 } },
    { { 81302, 320, 65719, 1916, 77469, 40928, 2223, 83997, 1218, 39853, 1579, 28908 },
      { 39853, 1579, 28908, 81302, 320, 65719, 1916, 77469, 40928, 2223, 83997, 1218 } },
    { { 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0 }, { 1, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0 } },
    { { 0.748f, 0.06f, 0.488f, 0.082f, 0.67f, 0.46f, 0.096f, 0.715f, 0.104f, 0.366f, 0.057f, 0.4f },
      { 0.712f, 0.084f, 0.474f, 0.618f, 0.049f, 0.46f, 0.105f, 0.747f, 0.404f, 0.067f, 0.133f, 0.33f } },
    { { 0.95162f, 0.20742f, 0.71758f, 0.22007f, 0.71341f, 0.48841f, 0.31431f, 1, 0.20957f, 0.53657f, 0.22585f,
        0.55363f },
      { 0.94409f, 0.21742f, 0.64525f, 0.63229f, 0.27897f, 0.57709f, 0.26428f, 1, 0.26428f, 0.30633f, 0.45924f,
        0.35929f } },
    { { 6.6f, 2, 3.5f, 2.3f, 4.6f, 4, 2.5f, 5.2f, 2.4f, 3.7f, 2.3f, 3.4f },
      { 6.5f, 2.7f, 3.5f, 5.4f, 2.6f, 3.5f, 2.5f, 5.2f, 4, 2.7f, 4.3f, 3.2f } },
    { { 0.82f, 0, 0.55f, 0, 0.53f, 0.3f, 0.08f, 1, 0, 0.38f, 0, 0.47f },
      { 0.81f, 0, 0.53f, 0.54f, 0, 0.27f, 0.07f, 1, 0.27f, 0.07f, 0.1f, 0.36f } },
    { { 0.0629f, 0.0146f, 0.061f, 0.0121f, 0.0623f, 0.0414f, 0.0248f, 0.0631f, 0.015f, 0.0521f, 0.0142f, 0.0478f },
      { 0.0682f, 0.0138f, 0.0543f, 0.0519f, 0.0234f, 0.0544f, 0.0176f, 0.067f, 0.0349f, 0.0297f, 0.0401f, 0.027f } },
    { { 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f, 0.083f },
      { 0.17235348f, 0.04f, 0.0761009f, 0.12f, 0.05621498f, 0.08527853f, 0.0497915f, 0.13451001f, 0.07458916f,
        0.05003023f, 0.09187879f, 0.05545106f } },
};

/** The first index of the highest value. */
int firstBest (const std::vector<float>& scores)
{
    // The strict comparison keeps the lowest tonic among equals. An empty vector also gives 0, so
    // a caller that indexes with the result must pass at least one score.
    int best = 0;
    for (int i = 1; i < (int) scores.size(); ++i)
        if (scores[(size_t) i] > scores[(size_t) best])
            best = i;
    return best;
}

// The key uses the 0..23 numbering; the score is kept so that votes of different pairs can be
// compared.
struct Vote
{
    int key;
    float bestScore;
};

/** One profile pair's vote for a standardised histogram: the major key when its best score is
    strictly above the minor one's, else the minor key.
*/
Vote voteOfPair (const float* histogram, int pair)
{
    // Copies, because standardising works in place and the table is constant. It also removes the
    // table's scale: pair 3 has weights up to 83997 and pair 9 stays below 0.1, yet both end with
    // the same spread.
    auto major = profilePairs[pair].major;
    auto minor = profilePairs[pair].minor;
    standardiseVector (major.data(), 12);
    standardiseVector (minor.data(), 12);

    const auto majorScores = keyProfileScores (histogram, major.data());
    const auto minorScores = keyProfileScores (histogram, minor.data());
    const auto bestMajor = firstBest (majorScores);
    const auto bestMinor = firstBest (minorScores);

    if (majorScores[(size_t) bestMajor] > minorScores[(size_t) bestMinor])
        return { bestMajor, majorScores[(size_t) bestMajor] };

    // Ties go to minor. With all scores 0 this is key 12, and pair 10, whose major weights are all
    // equal and so score 0, votes for a minor key whatever the histogram.
    return { bestMinor + 12, minorScores[(size_t) bestMinor] };
}

/** The factor that brings the largest magnitude of the values to 1; 1 when that magnitude is at
    most 1e-7, so that an empty histogram is shown as it is.
*/
float debugScale (const float* values, int count)
{
    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
        largest = std::max (largest, std::abs (values[i]));
    return largest > 1.0e-7f ? 1.0f / largest : 1.0f;
}

int percentOf (float value, float scale)
{
    // The cast cuts towards zero: 3 in a histogram whose largest value is 8 gives 37.5, shown as
    // 37. Values that are not finite become 0, since converting them to int is undefined.
    const auto percent = (double) value * scale * 100.0;
    return std::isfinite (percent) ? (int) percent : 0;
}

std::array<float, 12> standardisedHistogram (const juce::ValueTree& chordTrack)
{
    // Must start at zero, because chordToneHistogram adds to what is there.
    std::array<float, 12> histogram {};
    chordToneHistogram (chordTrack, histogram.data());
    standardiseVector (histogram.data(), 12);
    return histogram;
}
} // namespace key_from_chords_detail

int VrdnKeyFromChords::estimateKey (const juce::ValueTree& chordTrack) const
{
    // Without a chord tone (no chords, or only "N", "X" and "%": silence) every profile would vote
    // by default, which is no key of the song.
    std::array<float, 12> tones {};
    // The test needs the raw durations; after standardising, a silent track would hold
    // not-a-number instead of zeros.
    chordToneHistogram (chordTrack, tones.data());
    if (std::all_of (tones.begin(), tones.end(), [] (float weight) { return !(weight > 0.0f); }))
        return noKey;

    return estimateKeyWithProfiles (chordTrack, { 4, 2, 8 });
}

int VrdnKeyFromChords::estimateKeyWithProfiles (const juce::ValueTree& chordTrack, const std::vector<int>& pairs) const
{
    using namespace key_from_chords_detail;

    const auto histogram = standardisedHistogram (chordTrack);
    std::vector<int> votes;

    // The order of the pairs matters, since it settles ties: with 4, 2 and 8 voting for three
    // different keys, the key of pair 4 wins.
    for (const auto pair : pairs)
        if (pair >= 0 && pair < numProfilePairs)
            votes.push_back (voteOfPair (histogram.data(), pair).key);

    if (votes.empty())
        return 12;

    std::map<int, int> counts;
    for (const auto key : votes)
        ++counts[key];

    // The most votes win; among equals the key voted first.
    auto winner = votes.front();
    // A later key needs strictly more votes to take over: votes 7, 0, 0 end with 0, votes 7, 0
    // stay with 7.
    for (const auto key : votes)
        if (counts[key] > counts[winner])
            winner = key;

    return winner;
}

int VrdnKeyFromChords::estimateKeyWithProfile (const juce::ValueTree& chordTrack) const
{
    // This path has no check for silence, so a track without chord tones yields 12 here and not
    // noKey.
    return estimateKeyWithProfiles (chordTrack, { 8 });
}

int VrdnKeyFromChords::estimateKeyBestProfile (const float* histogram) const
{
    using namespace key_from_chords_detail;

    int key = 0;
    // Starting at 0 with a strict comparison means a pair without a positive score cannot win,
    // which leaves key 0 when nothing correlates.
    float best = 0.0f;

    for (int pair = 0; pair < numProfilePairs; ++pair)
    {
        const auto vote = voteOfPair (histogram, pair);

        if (vote.bestScore > best)
        {
            best = vote.bestScore;
            key = vote.key;
        }
    }
    return key;
}

std::string VrdnKeyFromChords::keyName (int keyIndex)
{
    if (keyIndex < 0 || keyIndex > 23)
        return "-";

    // Major and minor keys share the 12 roots: index 21 takes name 21 % 12 = 9 and adds "m".
    const std::string root = flatNoteNames()[(size_t) (keyIndex % 12)];
    return keyDisplayName (keyIndex < 12 ? root : root + "m", 0);
}

void VrdnKeyFromChords::dumpHistogram (const float* histogram) const
{
    juce::Logger::outputDebugString (keyHistogramText (histogram));
}

void VrdnKeyFromChords::dumpKeyScores (const float* scores) const
{
    juce::Logger::outputDebugString (keyScoresText (scores));
}

std::string keyHistogramText (const float* histogram)
{
    using namespace key_from_chords_detail;

    // Scaling goes by magnitude, so a standardised histogram keeps its signs and prints negative
    // numbers for pitch classes below the mean.
    const auto scale = debugScale (histogram, 12);
    std::string text = " C  C#   D  Eb   E   F  F#  G  Ab  A  Bb  B\n";

    for (int pc = 0; pc < 12; ++pc)
        text += (pc > 0 ? "  " : "") + std::to_string (percentOf (histogram[pc], scale));

    return text + "\n";
}

std::string keyScoresText (const float* scores)
{
    using namespace key_from_chords_detail;

    // Reads 24 values, the 12 major scores followed by the 12 minor ones; keyProfileScores yields
    // 12 for one mode, so two results have to be joined.
    const auto scale = debugScale (scores, 24);
    std::string text;

    for (int key = 0; key < 24; ++key)
        text += VrdnKeyFromChords::keyName (key) + ": " + std::to_string (percentOf (scores[key], scale)) + "\n";

    return text;
}

// Accumulates into the caller's array without clearing it. A chord with the tones C, E and G from
// 2.0 to 4.0 seconds adds 2 to entries 0, 4 and 7.
void chordToneHistogram (const juce::ValueTree& chordTrack, float histogram[12])
{
    for (const auto& chord : chordTrack)
    {
        int root = -1, bass = -1;
        std::string quality;
        PitchClassSet tones {};
        // Of the four results just root and tones are used; quality and bass do not affect the
        // weights.
        analyseChordLabel (chord[IDs::markerText].toString().toStdString(), root, quality, bass, tones);

        if (root == -1)
            continue;

        const auto duration = (float) chord[IDs::endTime] - (float) chord[IDs::startTime];

        for (size_t pc = 0; pc < tones.size(); ++pc)
            if (tones[pc])
                histogram[pc] += duration;
    }
}

void standardiseVector (float* values, int count)
{
    // Mean and deviation are taken before the loop overwrites the values. Afterwards the mean is
    // about 0 and the squares sum to about count - 1.
    const auto mean = vectorMean (values, count);
    const auto deviation = std::sqrt (sampleVariance (values, count, mean));

    // Equal values have no spread: 0 / 0 gives not-a-number, which every score then reads as 0.
    for (int i = 0; i < count; ++i)
        values[i] = (float) (((double) values[i] - mean) / deviation);
}

float vectorMean (const float* values, int count)
{
    if (count <= 0)
        return 0.0f;

    // Summed in double so that rounding to float happens once, at the end.
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += values[i];
    return (float) (sum / count);
}

double sampleVariance (const float* values, int count, float mean)
{
    if (count < 2)
        return 0.0;

    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += ((double) values[i] - mean) * ((double) values[i] - mean);
    // The values 1, 2, 3 with mean 2 give (1 + 0 + 1) / 2 = 1.
    return sum / (count - 1);
}

std::vector<float> keyProfileScores (const float* histogram, const float* profile, int count)
{
    std::vector<float> scores ((size_t) count, 0.0f);

    for (int tonic = 0; tonic < count; ++tonic)
    {
        double d = 0.0;
        // k - tonic can be negative, and so can its remainder; adding count before the second
        // remainder brings it into 0..count - 1. For tonic 7 and k 2 the steps are -5, then 7: D
        // is the fifth above G.
        for (int k = 0; k < count; ++k)
            d += (double) histogram[k] * profile[((k - tonic) % count + count) % count];

        // The threshold also keeps negative sums out of the square root. For two standardised
        // 12-value vectors the sum is 11 times their correlation, so a perfect match scores about
        // 3.32; the root does not change the ranking.
        if (d >= 0.001) // false for not-a-number too
            scores[(size_t) tonic] = (float) std::sqrt (d);
    }
    return scores;
}
