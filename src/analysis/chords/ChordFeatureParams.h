#pragma once

#include "analysis/chords/ScoreNormalization.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

/** How the chord recogniser computes its features (tuning, constant-Q range and resolution, chroma
    processing, sub-bands, beat synchronisation) and how strongly each sub-band's score counts.

    The record travels as the 192-byte header of a "ChordModels" file, so a model file carries the
    settings its models were trained with: toBytes and readBytes give that exact little-endian
    layout whatever the compiler does with the struct. featureOutputDirectory lives in memory only.
*/
struct ChordFeatureParams
{
    /** Bytes of the stored form. */
    static constexpr int storedSize = 192;

    /** Number of entries of bandScoreWeights: the most sub-bands a record can weight. */
    static constexpr int maxSubBands = 10;

    /** Offset in the stored form of numSubBands, whose low 16 bits a model file reads as its
        number of model sets. */
    static constexpr int numSubBandsOffset = 80;

    bool adjustTuning = true;
    std::int32_t tuningSampleRate = 11025;
    std::int32_t tuningFftSize = 4096;
    double tuningMinFreq = 100.0;
    double tuningMaxFreq = 1600.0;
    std::int32_t hppssAlgo = 0;
    std::int32_t sampleRate = 11025;
    std::int32_t cq_nhop = 1024;
    float cq_minFreq = noteFrequency (24); // C1
    float cq_maxFreq = noteFrequency (120); // C9
    std::int32_t cq_bpo = 60;
    std::int32_t cq_gamma = 1000;
    std::int32_t reservedInt = 2; // stored and carried, never read
    bool subMeanStdDevFromBG = false;
    bool subtractBG = false;
    std::int32_t numOutsideBinsToIgnore = 1;
    float subtractBgMinThreshold = 0.0001f;
    ScoreNormalization chromaNormalize = ScoreNormalization::L2;
    std::int32_t numSubBands = 1;
    std::array<double, maxSubBands> bandScoreWeights { 0.8, 1.0, 1.2, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 0.0 };
    bool useBassBand = false;
    bool applyGaussianFilterChroma = true;
    bool beatsync = false;
    bool beatsyncUseAverage = true;
    std::int32_t beatsyncDoubleBpmIfLessThan = 90;
    float beatsync_neighborhood = 0.7f;
    bool verbose = true;
    bool showPlots = false;
    bool writeFeatures = false;
    bool useBPConstQ = false;
    bool useDnnConstQ = false;

    std::string featureOutputDirectory; // never stored

    using StoredBytes = std::array<std::uint8_t, storedSize>;

    /** The stored form: every field at its offset, little-endian, padding bytes zero. */
    StoredBytes toBytes() const;

    /** Overwrites the first `count` bytes of the stored form with `bytes` (at most storedSize are
        taken) and sets the fields from the result: a shorter header changes only the fields it
        covers. A stored bool is true for any byte other than 0. featureOutputDirectory is kept.
    */
    void readBytes (const std::uint8_t* bytes, std::size_t count);

    /** The frequency of MIDI note m at A4 = 440 Hz, 440 * 2^((m - 69) / 12), as a float. */
    static float noteFrequency (int midiNote);
};
