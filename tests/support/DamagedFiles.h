#pragma once

#include "support/RecordFileBytes.h"
#include "support/ScopedAllocationCounter.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lyrevale::test
{
/** Writes every prefix of a valid file to `file` (from the empty file up to one byte short) and
    asks `read` whether its reader accepted it. Returns the prefix lengths that were accepted
    although they are not listed as complete files of their own.
*/
inline std::vector<size_t> acceptedPrefixes (const juce::File& file, const std::string& valid,
                                             const std::function<bool()>& read, const std::set<size_t>& complete = {})
{
    std::vector<size_t> accepted;
    for (size_t length = 0; length < valid.size(); ++length)
    {
        writeFileBytes (file, valid.substr (0, length));
        if (read() && complete.count (length) == 0)
            accepted.push_back (length);
    }
    return accepted;
}

/** The bytes with a 32-bit (or 64-bit) value written over them at an offset. */
template<typename T>
std::string withValueAt (std::string bytes, size_t offset, T value)
{
    bytes.replace (offset, sizeof (T), reinterpret_cast<const char*> (&value), sizeof (T));
    return bytes;
}

/** Runs a reader on damaged bytes; returns its result and the largest block it asked for (0 where
    allocations cannot be counted, in sanitizer builds).
*/
inline std::pair<bool, size_t> readDamaged (const juce::File& file, const std::string& bytes,
                                            const std::function<bool()>& read)
{
    writeFileBytes (file, bytes);
    ScopedAllocationCounter counter;
    const bool accepted = read();
    return { accepted, ScopedAllocationCounter::isAvailable() ? counter.getLargestAllocation() : 0 };
}

/** What a reader may ask for beyond the file's own size: its stream buffers and small records. */
constexpr size_t readerOverheadBytes = 64 * 1024;
} // namespace lyrevale::test
