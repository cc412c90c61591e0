#pragma once

#include <cstdio>

/** Where the model-training package writes its progress lines (the solvers' passes, the trainer's
    iterations and timings). Standard output unless changed; nullptr silences the package.
    Set it before training starts: the lines are written from the thread that called the package.
*/
namespace training_log
{
void setOutput (std::FILE* stream);
std::FILE* getOutput();

/** printf-style line to the current output, flushed; nothing when the output is silenced. */
void print (const char* format, ...) __attribute__ ((format (printf, 1, 2)));
} // namespace training_log
