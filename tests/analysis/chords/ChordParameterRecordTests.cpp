/*
 * Pins the byte layout of the stored feature settings and the way bytes become settings again. One
 * test writes a default object with toBytes and checks single values at fixed offsets. The next
 * changes the fields, writes them, reads them into a fresh object with readBytes and writes again
 * to compare. The last two read a shortened record and one with bytes patched by hand. A moved
 * offset or a changed width fails the first test even if writing and reading still agree with each
 * other.
 */
#include "analysis/chords/ChordFeatureParams.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
// Copies sizeof (T) bytes out instead of casting the pointer, since a byte array need not be
// aligned for T. Nothing checks the range, so offset + sizeof (T) must stay within the 192 bytes.
template<typename T>
T storedAt (const ChordFeatureParams::StoredBytes& bytes, int offset)
{
    T value;
    std::memcpy (&value, bytes.data() + offset, sizeof value); // the test machine is little-endian
    return value;
}
} // namespace

TEST (ChordFeatureParams, DefaultRecordIsStoredInItsFixedLayout)
{
    const ChordFeatureParams params;
    const auto bytes = params.toBytes();

    EXPECT_EQ (bytes.size(), 192u);
    EXPECT_EQ (bytes[0], 1);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 4), 11025);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 8), 4096);
    EXPECT_EQ (storedAt<double> (bytes, 16), 100.0);
    EXPECT_EQ (storedAt<double> (bytes, 24), 1600.0);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 36), 11025);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 40), 1024);
    EXPECT_FLOAT_EQ (storedAt<float> (bytes, 44), 32.7032f);
    EXPECT_FLOAT_EQ (storedAt<float> (bytes, 48), 8372.018f);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 52), 60);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 56), 1000);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 60), 2);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 68), 1);
    EXPECT_EQ (storedAt<float> (bytes, 72), 0.0001f);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 76), 2);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 80), 1);
    // The weights are consecutive doubles from offset 88, so weight i is at 88 + 8 * i; the check
    // at 160 is the last one, i = 9.
    EXPECT_EQ (storedAt<double> (bytes, 88), 0.8);
    EXPECT_EQ (storedAt<double> (bytes, 96), 1.0);
    EXPECT_EQ (storedAt<double> (bytes, 104), 1.2);
    EXPECT_EQ (storedAt<double> (bytes, 160), 0.0);
    EXPECT_EQ (storedAt<std::int32_t> (bytes, 172), 90);
    EXPECT_EQ (storedAt<float> (bytes, 176), 0.7f);

    // The bools from 168 to 184: only applyGaussianFilterChroma, beatsyncUseAverage and verbose are on.
    const std::vector<std::uint8_t> flags (bytes.begin() + 168, bytes.begin() + 172);
    EXPECT_EQ (flags, (std::vector<std::uint8_t> { 0, 1, 0, 1 }));
    const std::vector<std::uint8_t> laterFlags (bytes.begin() + 180, bytes.begin() + 185);
    EXPECT_EQ (laterFlags, (std::vector<std::uint8_t> { 1, 0, 0, 0, 0 }));

    // Padding and the never-set fields are zero bytes.
    for (int offset : { 1, 2, 3, 12, 13, 14, 15, 32, 33, 34, 35, 64, 65, 66, 67, 84, 85, 86, 87, 185, 186, 187, 188, 189, 190, 191 })
        EXPECT_EQ (bytes[(size_t) offset], 0) << offset;
}

TEST (ChordFeatureParams, EveryStoredFieldReadsBack)
{
    ChordFeatureParams written;
    written.adjustTuning = false;
    written.tuningSampleRate = 22050;
    written.tuningFftSize = 2048;
    written.tuningMinFreq = 90.5;
    written.tuningMaxFreq = 1500.25;
    written.hppssAlgo = 3;
    written.sampleRate = 44100;
    written.cq_nhop = 512;
    written.cq_minFreq = 55.0f;
    written.cq_maxFreq = 4186.009f;
    written.cq_bpo = 36;
    written.cq_gamma = 0;
    written.reservedInt = -7;
    written.subMeanStdDevFromBG = true;
    written.subtractBG = true;
    written.numOutsideBinsToIgnore = 4;
    written.subtractBgMinThreshold = 0.5f;
    written.chromaNormalize = ScoreNormalization::MinMax;
    written.numSubBands = 5;
    // Gives each weight a different value, so swapped slots would show. Quarters are exact in
    // binary: i = 9 gives 1.25, which can be compared without a tolerance.
    for (int i = 0; i < ChordFeatureParams::maxSubBands; ++i)
        written.bandScoreWeights[(size_t) i] = 0.25 * i - 1.0;
    written.useBassBand = true;
    written.applyGaussianFilterChroma = false;
    written.beatsync = true;
    written.beatsyncUseAverage = false;
    written.beatsyncDoubleBpmIfLessThan = 0;
    written.beatsync_neighborhood = 1.0f;
    written.verbose = false;
    written.showPlots = true;
    written.writeFeatures = true;
    written.useBPConstQ = true;
    written.useDnnConstQ = true;
    written.featureOutputDirectory = "debug";

    const auto bytes = written.toBytes();
    ChordFeatureParams read;
    read.featureOutputDirectory = "kept";
    read.readBytes (bytes.data(), bytes.size());

    // Comparing the second record with the first covers the stored fields in one step, reservedInt
    // included. The directory is not part of the record, so reading leaves the text set
    // beforehand.
    EXPECT_EQ (read.toBytes(), bytes);
    EXPECT_EQ (read.featureOutputDirectory, "kept");
    EXPECT_EQ (read.chromaNormalize, ScoreNormalization::MinMax);
    EXPECT_EQ (read.bandScoreWeights[9], 1.25);
    EXPECT_TRUE (read.useDnnConstQ);
}

TEST (ChordFeatureParams, ShortHeaderChangesOnlyTheFieldsItCovers)
{
    ChordFeatureParams source;
    source.adjustTuning = false;
    source.sampleRate = 22050;
    source.numSubBands = 3;
    source.verbose = false;

    ChordFeatureParams read;
    const auto bytes = source.toBytes();
    // Forty bytes end just after the four-byte sample rate at offset 36. The sub-band count and
    // verbose lie further on and keep their defaults, 1 and true.
    read.readBytes (bytes.data(), 40);

    EXPECT_FALSE (read.adjustTuning);
    EXPECT_EQ (read.sampleRate, 22050);
    EXPECT_EQ (read.numSubBands, 1);
    EXPECT_TRUE (read.verbose);
}

TEST (ChordFeatureParams, AnyNonZeroByteIsATrueFlagAndAnyNormalisationSurvives)
{
    auto bytes = ChordFeatureParams().toBytes();
    bytes[170] = 0x7f;
    // Patches only the low byte of the little-endian integer at 76; its upper bytes are already
    // zero, so the whole value becomes 9, which no named normalisation needs to match.
    bytes[76] = 9;

    ChordFeatureParams read;
    read.readBytes (bytes.data(), bytes.size());

    EXPECT_TRUE (read.beatsync);
    EXPECT_EQ ((int) read.chromaNormalize, 9);
}
