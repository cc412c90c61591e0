#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** A fresh, empty folder in the system's temporary folder, deleted with everything in it at the end. */
class TemporaryFolder
{
public:
    TemporaryFolder() { temporary.getFile().createDirectory(); }
    ~TemporaryFolder() { temporary.getFile().deleteRecursively(); }

    const juce::File& getFile() const noexcept { return temporary.getFile(); }

    /** A file or folder below the folder, by a relative path with '/' separators. */
    juce::File operator/ (const juce::String& relativePath) const { return getFile().getChildFile (relativePath); }

    /** Writes a file below the folder (making its folders) and returns it. */
    juce::File write (const juce::String& relativePath, const juce::String& content) const
    {
        auto file = *this / relativePath;
        file.getParentDirectory().createDirectory();
        file.replaceWithText (content);
        return file;
    }

    /** Writes an executable shell script below the folder (making its folders) and returns it. */
    juce::File writeScript (const juce::String& relativePath, const juce::String& body) const
    {
        // Unix line ends: "#!/bin/sh\r" names no interpreter, and the script would not start.
        auto file = *this / relativePath;
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }

    /** Makes a folder below the folder and returns it. */
    juce::File makeFolder (const juce::String& relativePath) const
    {
        auto folder = *this / relativePath;
        folder.createDirectory();
        return folder;
    }

private:
    juce::TemporaryFile temporary;
};
} // namespace lyrevale::test
