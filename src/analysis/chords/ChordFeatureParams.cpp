/*
 * Converts the feature settings to and from their fixed 192-byte record. One list,
 * visitStoredFields, pairs each field with its offset, and both directions walk it: toBytes passes
 * store as the action, readBytes passes load. Since readBytes starts from the bytes of toBytes,
 * fields beyond a short header survive.
 */
#include "analysis/chords/ChordFeatureParams.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace chord_feature_params_detail
{
// Every stored field with its offset, in layout order; the gaps between them are zero padding.
template<typename Record, typename Visitor>
void visitStoredFields (Record& r, Visitor&& visit)
{
    // Offsets are part of the file format, so moving one makes existing records unreadable. The
    // gaps keep wider fields aligned: bytes 12 to 15 are skipped so that the double starts at 16.
    visit (0, r.adjustTuning);
    visit (4, r.tuningSampleRate);
    visit (8, r.tuningFftSize);
    visit (16, r.tuningMinFreq);
    visit (24, r.tuningMaxFreq);
    visit (32, r.hppssAlgo);
    visit (36, r.sampleRate);
    visit (40, r.cq_nhop);
    visit (44, r.cq_minFreq);
    visit (48, r.cq_maxFreq);
    visit (52, r.cq_bpo);
    visit (56, r.cq_gamma);
    visit (60, r.reservedInt);
    visit (64, r.subMeanStdDevFromBG);
    visit (65, r.subtractBG);
    visit (68, r.numOutsideBinsToIgnore);
    visit (72, r.subtractBgMinThreshold);
    visit (76, r.chromaNormalize);
    visit (ChordFeatureParams::numSubBandsOffset, r.numSubBands);
    for (int i = 0; i < ChordFeatureParams::maxSubBands; ++i)
        visit (88 + 8 * i, r.bandScoreWeights[(size_t) i]);
    visit (168, r.useBassBand);
    visit (169, r.applyGaussianFilterChroma);
    visit (170, r.beatsync);
    visit (171, r.beatsyncUseAverage);
    visit (172, r.beatsyncDoubleBpmIfLessThan);
    visit (176, r.beatsync_neighborhood);
    visit (180, r.verbose);
    visit (181, r.showPlots);
    visit (182, r.writeFeatures);
    visit (183, r.useBPConstQ);
    visit (184, r.useDnnConstQ);
}

// A bool takes one byte, an enum goes through its underlying type, and other values are copied bit
// for bit as 4 or 8 bytes.
template<typename T>
void store (std::uint8_t* at, T value)
{
    if constexpr (std::is_same_v<T, bool>)
        *at = value ? 1 : 0;
    else if constexpr (std::is_enum_v<T>)
        store (at, static_cast<std::underlying_type_t<T>> (value));
    else
    {
        using Bits = std::conditional_t<sizeof (T) == 4, std::uint32_t, std::uint64_t>;
        // Any size other than 4 or 8 stops the build here, since the type choice above falls back
        // to 8 bytes.
        static_assert (sizeof (T) == sizeof (Bits));
        Bits bits;
        std::memcpy (&bits, &value, sizeof bits);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        std::memcpy (at, &bits, sizeof bits);
    }
}

// The inverse of store. An enum value is not checked against its enumerators.
template<typename T>
T load (const std::uint8_t* at)
{
    if constexpr (std::is_same_v<T, bool>)
        return *at != 0;
    else if constexpr (std::is_enum_v<T>)
        return static_cast<T> (load<std::underlying_type_t<T>> (at));
    else
    {
        using Bits = std::conditional_t<sizeof (T) == 4, std::uint32_t, std::uint64_t>;
        Bits bits;
        std::memcpy (&bits, at, sizeof bits);
        bits = juce::ByteOrder::swapIfBigEndian (bits);
        T value;
        std::memcpy (&value, &bits, sizeof value);
        return value;
    }
}
} // namespace chord_feature_params_detail

ChordFeatureParams::StoredBytes ChordFeatureParams::toBytes() const
{
    // The braces zero the array, which is what makes the padding bytes zero, as no visit touches
    // them.
    StoredBytes bytes {};
    chord_feature_params_detail::visitStoredFields (*this, [&bytes] (int offset, const auto& field)
                                                    { chord_feature_params_detail::store (bytes.data() + offset, field); });
    return bytes;
}

void ChordFeatureParams::readBytes (const std::uint8_t* bytes, std::size_t count)
{
    // With count = 84 everything up to numSubBands is replaced and bandScoreWeights keep their
    // values. A count ending inside a field mixes new low bytes with old high ones. `bytes` must
    // hold at least the smaller of count and 192 bytes.
    auto stored = toBytes();
    std::memcpy (stored.data(), bytes, std::min (count, stored.size()));

    chord_feature_params_detail::visitStoredFields (*this, [&stored] (int offset, auto& field)
    {
        using Field = std::remove_reference_t<decltype (field)>;
        field = chord_feature_params_detail::load<Field> (stored.data() + offset);
    });
}

float ChordFeatureParams::noteFrequency (int midiNote)
{
    // Dividing by 12.0 keeps the fraction of an octave, which integer division would drop: note 60
    // gives 440 * 2^(-0.75), about 261.63 Hz.
    return (float) (440.0 * std::pow (2.0, (midiNote - 69) / 12.0));
}
