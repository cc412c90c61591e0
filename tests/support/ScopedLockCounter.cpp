#include "support/ScopedLockCounter.h"
#include "support/SanitizerBuild.h"

#include <dlfcn.h>
#include <pthread.h>

// The test executables replace the lock entry points of the POSIX thread library with counting
// versions that forward to glibc's own, so that every lock a thread takes (ours, the framework's,
// other libraries') is seen while that thread is armed.
#define LYREVALE_COUNT_LOCKS (!LYREVALE_SANITIZER_BUILD)

namespace lyrevale::test::lock_detail
{
thread_local int armedDepth = 0;
thread_local long long locks = 0;

inline void noteLock() noexcept
{
    if (armedDepth > 0)
        ++locks;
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
}
#endif

namespace lyrevale::test
{
ScopedLockCounter::ScopedLockCounter()
    : locksAtStart (lock_detail::locks)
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

bool ScopedLockCounter::isAvailable()
{
    return LYREVALE_COUNT_LOCKS != 0;
}
} // namespace lyrevale::test
