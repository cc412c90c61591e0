#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/** The bytes of one record, built in memory before the file is written in one piece. Numbers go in
    as their raw in-memory (little-endian) bytes, without padding.
*/
struct RecordBytes
{
    std::string bytes;

    void putRaw (const void* data, size_t numBytes)
    {
        if (numBytes > 0)
            bytes.append (static_cast<const char*> (data), numBytes);
    }

    template<typename T>
    void put (const T& value)
    {
        putRaw (&value, sizeof (T));
    }
};
