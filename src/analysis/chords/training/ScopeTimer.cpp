/*
 * Reads the clock on construction and, if enabled, logs the difference on destruction, so 1500 ms
 * prints as 1.500s.
 */
#include "analysis/chords/training/ScopeTimer.h"

#include "analysis/chords/training/TrainingLog.h"

#include <chrono>
#include <utility>

// The clock is read even for a disabled timer; the flag only decides whether the destructor
// prints.
ScopeTimer::ScopeTimer (std::string timerName, bool isEnabled)
    : name (std::move (timerName))
    , start (nowMilliseconds())
    , enabled (isEnabled)
{
}

ScopeTimer::~ScopeTimer()
{
    if (enabled)
        training_log::print ("%s: %.3lfs\n", name.c_str(), (double) (nowMilliseconds() - start) * 0.001);
}

int64_t ScopeTimer::nowMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds> (system_clock::now().time_since_epoch()).count();
}
