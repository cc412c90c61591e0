#include "analysis/sections/files/FileReplacement.h"

#include "audio/CheckedFileOutputStream.h"

#include <filesystem>
#include <system_error>

bool replaceFileWithBytes (const juce::File& target, const void* data, size_t numBytes, int temporaryFileOptions)
{
    // Replacing moves the temporary over the target, which would take an empty folder's place too.
    if (target == juce::File() || target.isDirectory() || !target.getParentDirectory().isDirectory())
        return false;

    // The checked stream also notes a write that a full disk cut short: a cut file must never replace
    // a complete one.
    juce::TemporaryFile temporary (target, temporaryFileOptions);
    bool failed = false;
    {
        CheckedFileOutputStream out (temporary.getFile(), 65536, failed);
        if (!out.openedOk() || (numBytes > 0 && !out.write (data, numBytes)))
            return false;
    }
    return !failed && temporary.overwriteTargetFileWithTemporary();
}

bool replaceFileWithText (const juce::File& target, const juce::String& text, const char* lineFeed,
                          int temporaryFileOptions)
{
    juce::MemoryOutputStream bytes;
    if (!bytes.writeText (text, false, false, lineFeed))
        return false;
    return replaceFileWithBytes (target, bytes.getData(), bytes.getDataSize(), temporaryFileOptions);
}

juce::File fileFromNarrowPath (const std::string& path)
{
    if (path.empty())
        return {};

    std::error_code error;
    const auto absolute = std::filesystem::absolute (std::filesystem::path (path), error);
    if (error)
        return {};

    return juce::File (juce::String (absolute.string()));
}

bool replaceFileWithBytes (const std::string& path, const std::string& bytes)
{
    const auto file = fileFromNarrowPath (path);
    if (file == juce::File())
        return false;

    return replaceFileWithBytes (file, bytes.data(), bytes.size());
}
