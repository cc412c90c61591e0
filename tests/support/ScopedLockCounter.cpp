#include "support/ScopedLockCounter.h"
#include "support/SanitizerBuild.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

// The test executables replace the lock entry points of the POSIX thread library with counting
// versions that forward to glibc's own, so that every lock a thread takes (ours, the framework's,
// other libraries') is seen while that thread is armed.
#define LYREVALE_COUNT_LOCKS (!LYREVALE_SANITIZER_BUILD)

namespace lyrevale::test::lock_detail
{
thread_local int armedDepth = 0;
thread_local long long locks = 0;
thread_local long long waits = 0;

inline void noteLock() noexcept
{
    if (armedDepth > 0)
        ++locks;
}

inline void noteWait() noexcept
{
    if (armedDepth > 0)
        ++waits;
}
} // namespace lyrevale::test::lock_detail

#if LYREVALE_COUNT_LOCKS
namespace lyrevale::test::lock_detail
{
using MutexFunction = int (*) (pthread_mutex_t*);
using RwLockFunction = int (*) (pthread_rwlock_t*);

// The library's own entry points, looked up behind these replacements; the dynamic loader takes
// its locks internally, so looking them up does not come back here.
template<typename Function>
Function next (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}

MutexFunction realMutexLock = nullptr;
MutexFunction realMutexTryLock = nullptr;
RwLockFunction realReadLock = nullptr;
RwLockFunction realWriteLock = nullptr;
int (*realYield)() = nullptr;
int (*realNanosleep) (const timespec*, timespec*) = nullptr;
int (*realClockNanosleep) (clockid_t, int, const timespec*, timespec*) = nullptr;
int (*realUsleep) (useconds_t) = nullptr;
} // namespace lyrevale::test::lock_detail

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteLock();
        return next (realMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteLock();
        return next (realMutexTryLock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteLock();
        return next (realReadLock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteLock();
        return next (realWriteLock, "pthread_rwlock_wrlock") (lock);
    }

    int sched_yield() noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realYield, "sched_yield")();
    }

    int nanosleep (const timespec* duration, timespec* remaining)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realNanosleep, "nanosleep") (duration, remaining);
    }

    int clock_nanosleep (clockid_t clock, int flags, const timespec* time, timespec* remaining)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realClockNanosleep, "clock_nanosleep") (clock, flags, time, remaining);
    }

    int usleep (useconds_t microseconds)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realUsleep, "usleep") (microseconds);
    }
}
#endif

namespace lyrevale::test
{
ScopedLockCounter::ScopedLockCounter()
    : locksAtStart (lock_detail::locks)
    , waitsAtStart (lock_detail::waits)
{
    ++lock_detail::armedDepth;
}

ScopedLockCounter::~ScopedLockCounter()
{
    --lock_detail::armedDepth;
}

long long ScopedLockCounter::getLocks() const
{
    return lock_detail::locks - locksAtStart;
}

long long ScopedLockCounter::getWaits() const
{
    return lock_detail::waits - waitsAtStart;
}

bool ScopedLockCounter::isAvailable()
{
    return LYREVALE_COUNT_LOCKS != 0;
}
} // namespace lyrevale::test
