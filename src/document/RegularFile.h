#pragma once

#include <juce_core/juce_core.h>

#include <sys/stat.h>

/** True when the path names an existing regular file: never a folder, nor a pipe, a device or a
    socket named like a file, which a read would wait on until something writes to it, or never finish.
*/
inline bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return file != juce::File() && ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}
