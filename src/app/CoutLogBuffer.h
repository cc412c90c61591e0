#pragma once

#include <mutex>
#include <streambuf>
#include <string>

/** The stream buffer that standard output is redirected into, so that what libraries and analysis
    routines print with std::cout ends up in the log.

    Text collects until the stream is synchronised (a flush or std::endl); then it goes to the current
    logger as one entry (a trailing line break dropped) and the buffer empties. Writing may happen on
    any thread: every character passes through a lock, so lines written from different threads
    never corrupt the buffer.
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
    std::string pending;
};

/** The process-wide buffer behind std::cout; it lives until the process ends. */
CoutLogBuffer& dbgStreamForCout();
