#pragma once

#include <cstdint>
#include <string>

/** Reports how long the block that declares it took: when enabled, its destructor writes
    "<name>: <seconds>s" to the training log. */
class ScopeTimer
{
public:
    ScopeTimer (std::string name, bool enabled);
    ~ScopeTimer();

    ScopeTimer (const ScopeTimer&) = delete;
    ScopeTimer& operator= (const ScopeTimer&) = delete;

    /** Milliseconds of the UTC system clock since 1970-01-01. */
    static int64_t nowMilliseconds();

private:
    std::string name;
    int64_t start;
    bool enabled;
};
