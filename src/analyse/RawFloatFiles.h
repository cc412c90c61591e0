// Raw little-endian 32-bit float files, as the training tools hand samples and spectra to the
// program's own DSP and read back what it made.
#pragma once

#include <algorithm>
#include <fstream>
#include <istream>
#include <iterator>
#include <string>
#include <vector>

namespace raw_float_files
{
// Exactly count floats, and nothing after them.
inline bool readFloats (const std::string& path, size_t count, std::vector<float>& values)
{
    std::ifstream in (path, std::ios::binary);
    values.assign (count, 0.0f);
    in.read (reinterpret_cast<char*> (values.data()), (std::streamsize) (count * sizeof (float)));
    return in.gcount() == (std::streamsize) (count * sizeof (float)) && in.peek() == std::char_traits<char>::eof();
}

// Everything the stream holds; false when that is not a whole number of floats.
inline bool readAllFloats (std::istream& in, std::vector<float>& values)
{
    const std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    if (bytes.size() % sizeof (float) != 0)
        return false;
    values.resize (bytes.size() / sizeof (float));
    std::copy (bytes.begin(), bytes.end(), reinterpret_cast<char*> (values.data()));
    return true;
}

inline bool writeFloats (const std::string& path, const std::vector<float>& values)
{
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (reinterpret_cast<const char*> (values.data()), (std::streamsize) (values.size() * sizeof (float)));
    return out.good();
}
} // namespace raw_float_files
