/*
 * Turns mixtures into the little-endian binary layouts of the model files. The calls nest: the
 * whole-file writer puts its header in front of one block per set, a block holds one record per
 * mixture, and integers and reals go out byte by byte, so the result does not depend on the
 * machine's byte order. The file-level functions build the complete image in memory and hand it
 * over for replacement only once every block was accepted.
 */
#include "analysis/chords/ChordModelFiles.h"

#include "analysis/sections/files/FileReplacement.h"

#include <juce_core/juce_core.h>

#include <bit>
#include <cstring>
#include <iostream>
#include <limits>
#include <sstream>

namespace chord_model_writer_detail
{
bool fitsInt16 (std::int64_t value)
{
    return value >= 0 && value <= std::numeric_limits<std::int16_t>::max();
}

// Low byte first: 300 (0x012C) goes out as 2C 01. The cast keeps just the low 16 bits, so counts
// go through fitsInt16 beforehand.
void writeInt16 (std::ostream& out, std::int64_t value)
{
    const auto bits = (std::uint16_t) value;
    const char bytes[2] = { (char) (bits & 0xff), (char) (bits >> 8) };
    out.write (bytes, 2);
}

// No length is written; the reader takes it from the K or D stored ahead of the values.
void writeDoubles (std::ostream& out, const std::vector<double>& values)
{
    for (auto v : values)
    {
        const auto bits = std::bit_cast<std::uint64_t> (v);
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = (char) ((bits >> (8 * i)) & 0xff);
        out.write (bytes, 8);
    }
}

/** Replaces the file at `path` (absolute, or relative to the working folder) with `bytes`
    through a temporary file beside it. */
bool replaceFile (const std::string& path, const std::string& bytes)
{
    if (replaceFileWithBytes (path, bytes))
        return true;

    std::cout << "\nERROR: Model file not file: " << path << "\n\n";
    return false;
}
} // namespace chord_model_writer_detail

bool writeGmm (std::ostream& out, const GaussianMixtureDiagonal& mixture)
{
    using namespace chord_model_writer_detail;
    jassert ((size_t) mixture.numComponents == mixture.components.size()
             && mixture.weights.size() == mixture.components.size());

    // Both checks come before the first byte, so a refused mixture leaves the stream untouched.
    if (! fitsInt16 (mixture.numComponents))
        return false;

    for (const auto& c : mixture.components)
        if (! fitsInt16 (c.dimension))
            return false;

    out.write ("GMM", 4);

    char nameField[15] = {};
    // A name of 15 bytes or more fills the field with no NUL; the reader allows for that by adding
    // its own.
    std::memcpy (nameField, mixture.name.data(), std::min (mixture.name.size(), sizeof (nameField)));
    out.write (nameField, sizeof (nameField));

    writeInt16 (out, mixture.numComponents);
    writeInt16 (out, 1);
    writeDoubles (out, mixture.weights);

    for (const auto& c : mixture.components)
    {
        writeInt16 (out, c.dimension);
        writeDoubles (out, c.mean);
        writeDoubles (out, c.variance);
    }

    return true;
}

bool writeGmmModels (std::ostream& out, const GmmModelSet& set)
{
    using namespace chord_model_writer_detail;
    // A null set becomes a valid block with count 0, which reads back as an empty set, not a null
    // one.
    const auto count = set != nullptr ? (std::int64_t) set->size() : 0;
    if (! fitsInt16 (count))
        return false;

    out.write ("GMM Models", 11);
    writeInt16 (out, 1);
    writeInt16 (out, count);

    if (set != nullptr)
        for (const auto& mixture : *set)
            if (! writeGmm (out, *mixture))
                return false;

    return true;
}

bool WriteGmmModelsToBinaryFile (const std::string& path, const GmmModelSet& set)
{
    std::ostringstream out (std::ios::binary);
    if (! writeGmmModels (out, set))
        return false;

    return chord_model_writer_detail::replaceFile (path, out.str());
}

bool WriteChordModelsToBinaryFile (const std::string& path, const std::vector<GmmModelSet>& sets,
                                   const ChordFeatureParams::StoredBytes& header)
{
    // Version 2 stores no separate set count: the reader takes it from this header field, so a
    // mismatch would make it stop early or run out of blocks.
    jassert (juce::ByteOrder::littleEndianShort (header.data() + ChordFeatureParams::numSubBandsOffset) == sets.size());

    std::ostringstream out (std::ios::binary);
    out.write ("ChordModels", 12);
    chord_model_writer_detail::writeInt16 (out, 2);
    chord_model_writer_detail::writeInt16 (out, ChordFeatureParams::storedSize);
    out.write (reinterpret_cast<const char*> (header.data()), (std::streamsize) header.size());

    for (const auto& set : sets)
        if (! writeGmmModels (out, set))
            return false;

    return chord_model_writer_detail::replaceFile (path, out.str());
}
