#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>

namespace lyrevale::test
{
/** Expected bytes of a binary record, spelled out field by field in little-endian order. */
class ExpectedBytes
{
public:
    ExpectedBytes& text (const char* characters)
    {
        bytes.append (characters);
        return *this;
    }

    /** The characters and their terminating zero byte. */
    ExpectedBytes& zeroTerminated (const char* characters)
    {
        bytes.append (characters);
        bytes.push_back ('\0');
        return *this;
    }

    ExpectedBytes& u8 (uint8_t v) { return raw (v); }
    ExpectedBytes& u16 (uint16_t v) { return raw (v); }
    ExpectedBytes& i32 (int32_t v) { return raw (v); }
    ExpectedBytes& u32 (uint32_t v) { return raw (v); }
    ExpectedBytes& i64 (int64_t v) { return raw (v); }
    ExpectedBytes& f32 (float v) { return raw (v); }
    ExpectedBytes& f64 (double v) { return raw (v); }

    const std::string& str() const noexcept { return bytes; }
    size_t size() const noexcept { return bytes.size(); }

private:
    template<typename T>
    ExpectedBytes& raw (T value)
    {
        // The test machines are little-endian, like the files.
        bytes.append (reinterpret_cast<const char*> (&value), sizeof (T));
        return *this;
    }

    std::string bytes;
};

/** The whole content of a file as bytes (empty for a missing file). */
inline std::string readFileBytes (const juce::File& file)
{
    juce::MemoryBlock block;
    if (!file.loadFileAsData (block))
        return {};
    return std::string (static_cast<const char*> (block.getData()), block.getSize());
}

/** Replaces a file with exactly these bytes, making its folder (no bytes give an empty file, not a
    missing one; line feeds stay line feeds). Returns the file.
*/
inline juce::File writeFileBytes (const juce::File& file, const std::string& bytes)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    if (bytes.empty())
        file.create();
    else
        file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

/** The file's path as the narrow text that the analysis file routines take. */
inline std::string pathOf (const juce::File& file)
{
    return file.getFullPathName().toStdString();
}
} // namespace lyrevale::test
