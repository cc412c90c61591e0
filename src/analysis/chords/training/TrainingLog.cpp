/*
 * Keeps one process-wide output stream for the progress lines. setOutput and getOutput reach it
 * through detail::output, and print loads it once per call, so a change made meanwhile cannot turn
 * its checked pointer null.
 */
#include "analysis/chords/training/TrainingLog.h"

#include <atomic>
#include <cstdarg>

namespace training_log
{
namespace detail
{
std::atomic<std::FILE*>& output()
{
    // Being a function-local static, it is initialised on first use, so code that runs during
    // static initialisation can already print.
    static std::atomic<std::FILE*> stream { stdout };
    return stream;
}
} // namespace detail

void setOutput (std::FILE* stream)
{
    detail::output().store (stream);
}

std::FILE* getOutput()
{
    return detail::output().load();
}

void print (const char* format, ...)
{
    auto* stream = getOutput();
    if (stream == nullptr)
        return;

    va_list args;
    va_start (args, format);
    std::vfprintf (stream, format, args);
    va_end (args);
    std::fflush (stream);
}
} // namespace training_log
