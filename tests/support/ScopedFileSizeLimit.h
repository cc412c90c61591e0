#pragma once

#include <csignal>

#include <sys/resource.h>

namespace lyrevale::test
{
/** Limits the size of the files this process writes, as a full disk would: a write that would grow a
    file beyond the limit is cut short and the next one fails (SIGXFSZ is ignored meanwhile, so the
    process is not killed). The previous limit and signal handler come back at the end of the scope.
*/
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (rlim_t maxBytes)
    {
        previousHandler = std::signal (SIGXFSZ, SIG_IGN);
        if (getrlimit (RLIMIT_FSIZE, &previousLimit) != 0)
            return;

        auto limit = previousLimit;
        limit.rlim_cur = maxBytes;
        active = setrlimit (RLIMIT_FSIZE, &limit) == 0;
    }

    ~ScopedFileSizeLimit()
    {
        if (active)
            setrlimit (RLIMIT_FSIZE, &previousLimit);
        std::signal (SIGXFSZ, previousHandler);
    }

    /** False when the limit could not be set (the test cannot show what it means to). */
    bool isActive() const noexcept { return active; }

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;

private:
    rlimit previousLimit {};
    void (*previousHandler) (int) = SIG_DFL;
    bool active = false;
};
} // namespace lyrevale::test
