#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** Makes a folder the process's working folder for its lifetime and puts the old one back: a file
    written through a name read as a relative path lands there, where a test can look for it.
*/
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder (const juce::File& folder) { folder.setAsCurrentWorkingDirectory(); }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }

private:
    const juce::File previous = juce::File::getCurrentWorkingDirectory();

    JUCE_DECLARE_NON_COPYABLE (ScopedWorkingFolder)
};
} // namespace lyrevale::test
