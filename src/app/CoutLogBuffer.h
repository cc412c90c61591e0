#pragma once

#include <map>
#include <mutex>
#include <streambuf>
#include <string>
#include <thread>

/** The stream buffer that standard output is redirected into, so that what libraries and analysis
    routines print with std::cout ends up in the log.

    Text collects per thread until that thread synchronises the stream (a flush or std::endl); then
    what that thread wrote goes to the current logger as one entry (a trailing line break dropped).
    Writing may happen on any thread: text from different threads is kept apart, so lines written at
    the same time never merge into one entry.
*/
class CoutLogBuffer : public std::streambuf
{
public:
    CoutLogBuffer() = default;

    /** Makes this buffer std::cout's and clears the stream's error state. std::cout is not restored. */
    void redirectStandardOutput();

protected:
    int_type overflow (int_type character) override;
    std::streamsize xsputn (const char_type* text, std::streamsize count) override;
    int sync() override;

private:
    std::mutex lock;
    std::map<std::thread::id, std::string> pending;
};

/** The process-wide buffer behind std::cout; it lives until the process ends. */
CoutLogBuffer& dbgStreamForCout();
