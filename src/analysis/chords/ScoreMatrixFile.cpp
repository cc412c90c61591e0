/*
 * Saves and loads a matrix of doubles as a small binary record. The writer puts out 19 bytes ahead
 * of the values, which the reader takes as 6 bytes of tag and version, then 13 of element type and
 * sizes. Both sides must change together if the layout does.
 */
#include "analysis/chords/ScoreMatrixFile.h"

#include "analysis/chords/StreamBytes.h"

#include <juce_core/juce_core.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace score_matrix_detail
{
constexpr std::uint8_t doubleElements = 51;

void writeInt32 (std::ostream& out, std::int32_t value)
{
    // The unsigned form gives plain bit shifts for negative values too. The low byte goes first,
    // so 300 is written as 44, 1, 0, 0.
    const auto bits = (std::uint32_t) value;
    const char bytes[4] = { (char) (bits & 0xff), (char) ((bits >> 8) & 0xff), (char) ((bits >> 16) & 0xff),
                            (char) (bits >> 24) };
    out.write (bytes, 4);
}
} // namespace score_matrix_detail

void writeScoreMatrix (const std::string& path, const Block2d<double>& block)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    if (! out)
        return;

    const char head[] = { 'b', 'l', 'o', 'k', 1, 0, (char) score_matrix_detail::doubleElements };
    out.write (head, sizeof (head));
    score_matrix_detail::writeInt32 (out, block.rows);
    score_matrix_detail::writeInt32 (out, block.cols);
    score_matrix_detail::writeInt32 (out, block.cols);

    for (auto v : block.data)
    {
        // Taking the bytes from the bit pattern by shifting gives the same file on machines of
        // either byte order.
        const auto bits = std::bit_cast<std::uint64_t> (v);
        char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = (char) ((bits >> (8 * i)) & 0xff);
        out.write (bytes, 8);
    }
}

bool readScoreMatrix (const std::string& path, Block2d<double>& block)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        return false;

    char head[6] = {};
    if (! in.read (head, sizeof (head)) || std::memcmp (head, "blok", 4) != 0)
        return false;

    std::uint8_t sizes[13] = {};
    if (! in.read (reinterpret_cast<char*> (sizes), sizeof (sizes)))
        return false;

    if (sizes[0] != score_matrix_detail::doubleElements)
        throw std::runtime_error ("data in file is not same as for block!");

    const auto rows = (std::int32_t) juce::ByteOrder::littleEndianInt (sizes + 1);
    const auto cols = (std::int32_t) juce::ByteOrder::littleEndianInt (sizes + 5);
    const auto remaining = remainingStreamBytes (in);

    // The 64-bit product can't overflow, and testing before the allocation stops a damaged size
    // from claiming huge memory. A 2 by 3 matrix needs 48 bytes; with 47 left, 6 > 5 rejects it.
    if (rows < 0 || cols < 0 || ! remaining || (std::int64_t) rows * cols > *remaining / 8)
        return false;

    // Values go into a separate vector first, so a short read leaves the caller's block untouched.
    std::vector<double> values ((size_t) rows * (size_t) cols);
    if (! in.read (reinterpret_cast<char*> (values.data()), (std::streamsize) (values.size() * 8)))
        return false;

    // The raw bytes were read straight into the doubles, which is already right on little-endian
    // machines; others must swap each value.
    if constexpr (std::endian::native == std::endian::big)
        for (auto& v : values)
            v = juce::ByteOrder::swap (v);

    block.resize (rows, cols);
    block.data = std::move (values);
    return true;
}
