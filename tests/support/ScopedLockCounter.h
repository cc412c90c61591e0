#pragma once

namespace lyrevale::test
{
/** Counts the mutex and read-write-lock acquisitions (blocking or trying) made by the current
    thread while it exists, at the level of the POSIX thread library, so framework critical
    sections, standard mutexes and other libraries' locks all count. Counts apart the ways a thread
    gives up its processor to wait: yielding (as a spin does), sleeping, and waiting on a condition
    variable or a semaphore; and apart again the calls that enter the kernel for another thread's
    sake or for input and output: a futex made directly (as atomic waits and notifications do), a
    condition variable or semaphore signalled, a read or a write, a change of scheduling.

    For tests of audio-thread code: render inside a counter and expect none of any. Counters nest;
    each sees only what happened during its own life. In sanitizer builds the sanitizer owns these
    entry points and nothing is counted (isAvailable() is false; tests skip then).
*/
class ScopedLockCounter
{
public:
    ScopedLockCounter();
    ~ScopedLockCounter();

    long long getLocks() const;
    long long getWaits() const;
    long long getSystemCalls() const;

    static bool isAvailable();

private:
    long long locksAtStart = 0;
    long long waitsAtStart = 0;
    long long systemCallsAtStart = 0;

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;
};
} // namespace lyrevale::test
