/*
 * Defines functions under the names of POSIX lock, wait and I/O calls, so that callers reach these
 * first; each one bumps a per-thread total and forwards to the next definition the dynamic loader
 * finds. The totals move only while armedDepth is above zero on the calling thread, which a live
 * ScopedLockCounter brings about. A counter object remembers the totals at its construction and
 * reports differences, so nothing is ever reset and counters can overlap.
 */
#include "support/ScopedLockCounter.h"
#include "support/SanitizerBuild.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

// The test executables replace the lock entry points of the POSIX thread library with counting
// versions that forward to glibc's own, so that every lock a thread takes (ours, the framework's,
// other libraries') is seen while that thread is armed. The ways to wait and the common ways into
// the kernel are replaced the same way.
#define LYREVALE_COUNT_LOCKS (!LYREVALE_SANITIZER_BUILD)

namespace lyrevale::test::lock_detail
{
// Thread-local, so other threads' calls stay out of the totals and no synchronisation is needed,
// which matters inside a lock function. It is a depth and not a flag because counters nest: with
// two alive it is 2, and the end of the inner one leaves 1, so the outer one goes on counting.
thread_local int armedDepth = 0;
thread_local long long locks = 0;
thread_local long long waits = 0;
thread_local long long systemCalls = 0;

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

inline void noteSystemCall() noexcept
{
    if (armedDepth > 0)
        ++systemCalls;
}

// For the calls replaced in ScopedLockCounterKernelCalls.cpp.
void noteKernelCall() noexcept
{
    noteSystemCall();
}
} // namespace lyrevale::test::lock_detail

#if LYREVALE_COUNT_LOCKS
namespace lyrevale::test::lock_detail
{
// The library's own entry points, looked up behind these replacements; the dynamic loader takes
// its locks internally, so looking them up does not come back here.
template<typename Function>
Function next (Function& cached, const char* name) noexcept
{
    // RTLD_NEXT skips the definition in this executable. Calling the function by its plain name
    // would come straight back to the replacement and recurse without end.
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}

// The condition variables have two versions in glibc; a plain look-up finds the old one, whose
// layout is not the one the headers (and so every caller) use.
template<typename Function>
Function nextCondition (Function& cached, const char* name) noexcept
{
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlvsym (RTLD_NEXT, name, "GLIBC_2.3.2"));
    // Where glibc has no symbol under that version, dlvsym gives null and the plain look-up serves
    // instead.
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}

// Each pointer is filled by the first call of its replacement, and null means not looked up yet.
// They are constant-initialised, so a lock taken during start-up, before other initialisers have
// run, already finds them usable.
int (*realMutexLock) (pthread_mutex_t*) = nullptr;
int (*realMutexTryLock) (pthread_mutex_t*) = nullptr;
int (*realReadLock) (pthread_rwlock_t*) = nullptr;
int (*realWriteLock) (pthread_rwlock_t*) = nullptr;
int (*realSpinLock) (pthread_spinlock_t*) = nullptr;
int (*realYield)() = nullptr;
int (*realNanosleep) (const timespec*, timespec*) = nullptr;
int (*realClockNanosleep) (clockid_t, int, const timespec*, timespec*) = nullptr;
int (*realUsleep) (useconds_t) = nullptr;
int (*realConditionWait) (pthread_cond_t*, pthread_mutex_t*) = nullptr;
int (*realConditionTimedWait) (pthread_cond_t*, pthread_mutex_t*, const timespec*) = nullptr;
int (*realConditionClockWait) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*) = nullptr;
int (*realSemaphoreWait) (sem_t*) = nullptr;
int (*realSemaphoreTimedWait) (sem_t*, const timespec*) = nullptr;
ssize_t (*realRead) (int, void*, size_t) = nullptr;
ssize_t (*realWrite) (int, const void*, size_t) = nullptr;
} // namespace lyrevale::test::lock_detail

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteLock();
        return next (realMutexLock, "pthread_mutex_lock") (mutex);
    }

    // The attempt is counted before its outcome is known, so a try that finds the mutex busy
    // counts like one that gets it.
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

    int pthread_spin_lock (pthread_spinlock_t* lock) noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteLock();
        return next (realSpinLock, "pthread_spin_lock") (lock);
    }

    int sched_yield() noexcept
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realYield, "sched_yield")();
    }

    // Not noexcept, unlike the lock functions above: sleeping is a cancellation point, and glibc
    // cancels a thread by unwinding its stack, which a noexcept function would turn into the end
    // of the program. The same holds for the blocking calls below.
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

    int pthread_cond_wait (pthread_cond_t* condition, pthread_mutex_t* mutex)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return nextCondition (realConditionWait, "pthread_cond_wait") (condition, mutex);
    }

    int pthread_cond_timedwait (pthread_cond_t* condition, pthread_mutex_t* mutex, const timespec* time)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return nextCondition (realConditionTimedWait, "pthread_cond_timedwait") (condition, mutex, time);
    }

    int pthread_cond_clockwait (pthread_cond_t* condition, pthread_mutex_t* mutex, clockid_t clock,
                                const timespec* time)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        // This function joined glibc after the condition variables changed layout, so it has a
        // single version and the plain look-up is right.
        return next (realConditionClockWait, "pthread_cond_clockwait") (condition, mutex, clock, time);
    }

    int sem_wait (sem_t* semaphore)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realSemaphoreWait, "sem_wait") (semaphore);
    }

    int sem_timedwait (sem_t* semaphore, const timespec* time)
    {
        using namespace lyrevale::test::lock_detail;
        noteWait();
        return next (realSemaphoreTimedWait, "sem_timedwait") (semaphore, time);
    }

    // Counted as a system call and not as a wait, even when the read blocks.
    ssize_t read (int file, void* data, size_t size)
    {
        using namespace lyrevale::test::lock_detail;
        noteSystemCall();
        return next (realRead, "read") (file, data, size);
    }

    ssize_t write (int file, const void* data, size_t size)
    {
        using namespace lyrevale::test::lock_detail;
        noteSystemCall();
        return next (realWrite, "write") (file, data, size);
    }
}
#endif

namespace lyrevale::test
{
// Takes the totals before arming. If the thread's lock total is 5 here and three locks follow,
// getLocks gives 8 - 5 = 3; an inner counter made when the total was 7 would give 1.
ScopedLockCounter::ScopedLockCounter()
    : locksAtStart (lock_detail::locks)
    , waitsAtStart (lock_detail::waits)
    , systemCallsAtStart (lock_detail::systemCalls)
{
    ++lock_detail::armedDepth;
}

ScopedLockCounter::~ScopedLockCounter()
{
    // Has to run on the thread that made the counter. On another thread it would take that
    // thread's depth to -1 and leave the first one armed.
    --lock_detail::armedDepth;
}

long long ScopedLockCounter::getLocks() const
{
    // Reads the calling thread's total, so the result only means something on the thread that made
    // the counter.
    return lock_detail::locks - locksAtStart;
}

long long ScopedLockCounter::getWaits() const
{
    return lock_detail::waits - waitsAtStart;
}

long long ScopedLockCounter::getSystemCalls() const
{
    return lock_detail::systemCalls - systemCallsAtStart;
}

// Tests need to ask this first: without the replacements every getter gives 0, so expecting no
// locks would pass without showing anything.
bool ScopedLockCounter::isAvailable()
{
    return LYREVALE_COUNT_LOCKS != 0;
}
} // namespace lyrevale::test
