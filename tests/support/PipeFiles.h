#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <utility>

namespace lyrevale::test
{
/** Makes a named pipe at `file`; false when it could not be made. */
inline bool makePipe (const juce::File& file)
{
    return ::mkfifo (file.getFullPathName().toRawUTF8(), 0600) == 0;
}

/** Runs `read` on a thread of its own and returns what it gives. A reader that is still waiting on
    `pipe` after 30 seconds fails the test ("<what> waited for something to write to the pipe"), and
    writers that come and go on the pipe then let it end, so that the test can go on.
*/
template <typename Read>
auto readWithoutWaitingOn (const juce::File& pipe, Read&& read, const char* what = "the read")
{
    auto reading = std::async (std::launch::async, std::forward<Read> (read));
    if (reading.wait_for (std::chrono::seconds (30)) != std::future_status::ready)
    {
        ADD_FAILURE() << what << " waited for something to write to the pipe";
        while (reading.wait_for (std::chrono::milliseconds (100)) != std::future_status::ready)
            ::close (::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK));
    }
    return reading.get();
}
} // namespace lyrevale::test
