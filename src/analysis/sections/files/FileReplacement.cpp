#include "analysis/sections/files/FileReplacement.h"

#include "audio/CheckedFileOutputStream.h"

#include <filesystem>
#include <system_error>

namespace file_replacement_detail
{
// As many links as the system itself follows before it takes a chain for a circle.
constexpr int maxLinksFollowed = 40;
} // namespace file_replacement_detail

juce::Result findFileToReplace (const juce::File& target, juce::File& fileToReplace)
{
    // The temporary file is moved over what it replaces: moved over a link, it would take the
    // link's place and leave the file the link points at as it was.
    auto file = target;
    for (int followed = 0; file.isSymbolicLink(); ++followed)
    {
        if (followed == file_replacement_detail::maxLinksFollowed)
            return juce::Result::fail (TRANS ("The link \"LINK\" leads round in a circle of links; nothing was saved.")
                                           .replace ("LINK", target.getFullPathName()));
        file = file.getLinkedTarget();
    }

    if (file != target && !file.getParentDirectory().isDirectory())
        return juce::Result::fail (
            TRANS ("The link \"LINK\" points into the folder \"FOLDER\", which does not exist; nothing was saved.")
                .replace ("LINK", target.getFullPathName())
                .replace ("FOLDER", file.getParentDirectory().getFullPathName()));

    fileToReplace = file;
    return juce::Result::ok();
}

bool replaceFileWithBytes (const juce::File& requestedTarget, const void* data, size_t numBytes,
                           int temporaryFileOptions)
{
    if (requestedTarget == juce::File())
        return false;

    juce::File target;
    if (const auto found = findFileToReplace (requestedTarget, target); found.failed())
    {
        juce::Logger::writeToLog (found.getErrorMessage());
        return false;
    }

    // Replacing moves the temporary over the target, which would take an empty folder's place too.
    if (target.isDirectory() || !target.getParentDirectory().isDirectory())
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
