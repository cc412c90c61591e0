#pragma once

#include <cstdint>
#include <stdexcept>
#include <vector>

/** A row-major two-dimensional block: element (r, c) at data[r * cols + c].

    Spectrograms, activations and feature matrices travel between analyses and views in it,
    usually behind a std::shared_ptr so that readers share one copy.
*/
template<typename T>
class Block2d
{
public:
    Block2d() = default;

    /** A zero-filled block; throws std::length_error for a negative size. */
    Block2d (int numRows, int numCols) { resize (numRows, numCols); }

    /** Sets both sizes and resizes the element list to rows x cols. Elements beyond the old size
        become zero; the first rows x cols elements keep their flat positions (nothing is moved
        into the new shape). A negative size (in 32-bit arithmetic) throws std::length_error.
    */
    void resize (int numRows, int numCols)
    {
        const int64_t count = (int64_t) numRows * (int64_t) numCols;
        if (numRows < 0 || numCols < 0 || count > INT32_MAX)
            throw std::length_error ("Block2d::resize: negative or too large size");

        rows = numRows;
        cols = numCols;
        data.resize ((size_t) count, T {});
    }

    T& at (int r, int c) noexcept { return data[(size_t) r * (size_t) cols + (size_t) c]; }
    const T& at (int r, int c) const noexcept { return data[(size_t) r * (size_t) cols + (size_t) c]; }

    T* getRow (int r) noexcept { return data.data() + (size_t) r * (size_t) cols; }
    const T* getRow (int r) const noexcept { return data.data() + (size_t) r * (size_t) cols; }

    bool isEmpty() const noexcept { return data.empty(); }

    int rows = 0;
    int cols = 0;
    std::vector<T> data;
};
