#pragma once

#include "analysis/dsp/Block2d.h"
#include "analysis/sections/files/BoundedStreamReader.h"
#include "analysis/sections/files/RecordBytes.h"

#include <cstdint>
#include <stdexcept>
#include <utility>

/** The element-type byte that precedes every array of a tagged analysis record. */
namespace TaggedElementType
{
constexpr uint8_t floats = 50;     // '2': 32-bit floats (also 32-bit integers declared as floats)
constexpr uint8_t doubles = 51;    // '3': 64-bit doubles
constexpr uint8_t noteEvents = 57; // '9': note events
} // namespace TaggedElementType

/** Appends the shared two-dimensional block body: the element-type byte, rows, cols, cols again
    and the rows x cols elements row by row. T is a 4- or 8-byte element.
*/
template<typename T>
void appendBlockBody (RecordBytes& out, uint8_t elementType, int32_t rows, int32_t cols, const T* elements)
{
    out.put (elementType);
    out.put (rows);
    out.put (cols);
    out.put (cols);
    out.putRaw (elements, (size_t) rows * (size_t) cols * sizeof (T));
}

/** Reads a block body whose elements must be of the given type into a new block.

    Throws std::runtime_error "data in file is not same as for block!" when the type byte differs.
    Returns false for a body that the remaining bytes cannot hold (negative or oversized sizes, or
    a file that ends early); the block is assigned only when everything was read.
*/
template<typename T>
bool readBlockBodyOf (BoundedStreamReader& in, uint8_t expectedType, Block2d<T>& block)
{
    uint8_t elementType = 0;
    int32_t rows = 0, cols = 0, colsAgain = 0;
    if (!in.read (elementType) || !in.read (rows) || !in.read (cols) || !in.read (colsAgain))
        return false;

    if (elementType != expectedType)
        throw std::runtime_error ("data in file is not same as for block!");

    if (rows < 0 || cols < 0 || !in.canHold ((int64_t) rows * (int64_t) cols, (int64_t) sizeof (T)))
        return false;

    Block2d<T> read;
    read.resize (rows, cols);
    if (!in.readBytes (read.data.data(), (int64_t) read.data.size() * (int64_t) sizeof (T)))
        return false;

    block = std::move (read);
    return true;
}
