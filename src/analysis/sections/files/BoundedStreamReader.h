#pragma once

#include <cstdint>
#include <istream>

/** Reads raw values from a binary stream while counting the bytes that remain in it, so that every
    stored count and size can be checked against what the file can still hold before anything is
    allocated or read.
*/
class BoundedStreamReader
{
public:
    /** Measures the bytes from the stream's position to its end; a stream that cannot seek counts
        as empty.
    */
    explicit BoundedStreamReader (std::istream& source)
        : stream (source)
    {
        const auto here = stream.tellg();
        stream.seekg (0, std::ios::end);
        const auto end = stream.tellg();
        stream.seekg (here);

        if (here >= 0 && end >= here && stream.good())
            remaining = (int64_t) (end - here);
    }

    int64_t getRemaining() const noexcept { return remaining; }

    /** True when count elements of elementBytes each fit in the bytes left (a negative count never
        fits).
    */
    bool canHold (int64_t count, int64_t elementBytes) const noexcept
    {
        if (count < 0)
            return false;
        return elementBytes <= 0 || count <= remaining / elementBytes;
    }

    /** Reads exactly numBytes, or nothing useful: false when fewer remain or the stream fails. */
    bool readBytes (void* destination, int64_t numBytes)
    {
        if (numBytes < 0 || numBytes > remaining)
            return false;
        if (numBytes == 0)
            return true;

        stream.read (static_cast<char*> (destination), (std::streamsize) numBytes);
        if (stream.gcount() != (std::streamsize) numBytes)
        {
            remaining = 0;
            return false;
        }

        remaining -= numBytes;
        return true;
    }

    /** Reads one value as its raw little-endian bytes. */
    template<typename T>
    bool read (T& value)
    {
        return readBytes (&value, (int64_t) sizeof (T));
    }

private:
    std::istream& stream;
    int64_t remaining = 0;
};
