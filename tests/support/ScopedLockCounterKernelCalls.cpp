// The replacements of ScopedLockCounter for calls that the C library declares as never throwing.
// They are defined here, where those declarations are not seen, as functions that may throw: a
// thread cancelled inside one (the JACK library cancels its threads asynchronously, in a futex
// wait made through syscall) then unwinds through it instead of ending the program. The argument
// types are only passed on, so untyped pointers stand for the library's own.
#include "support/SanitizerBuild.h"

#include <cstdarg>
#include <dlfcn.h>

#if !LYREVALE_SANITIZER_BUILD
namespace lyrevale::test::lock_detail
{
void noteKernelCall() noexcept;

template<typename Function>
Function nextKernelCall (Function& cached, const char* name, const char* version = nullptr) noexcept
{
    if (cached == nullptr && version != nullptr)
        cached = reinterpret_cast<Function> (dlvsym (RTLD_NEXT, name, version));
    if (cached == nullptr)
        cached = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
    return cached;
}

long (*realSyscall) (long, ...) = nullptr;
int (*realConditionSignal) (void*) = nullptr;
int (*realConditionBroadcast) (void*) = nullptr;
int (*realSemaphorePost) (void*) = nullptr;
int (*realSetSchedParam) (unsigned long, int, const void*) = nullptr;
int (*realSchedSetScheduler) (int, int, const void*) = nullptr;
int (*realSchedSetParam) (int, const void*) = nullptr;
} // namespace lyrevale::test::lock_detail

extern "C"
{
    // Atomic waits and notifications of the standard library reach the kernel's futex this way.
    long syscall (long number, ...)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();

        va_list arguments;
        va_start (arguments, number);
        long a[6];
        for (auto& argument : a)
            argument = va_arg (arguments, long);
        va_end (arguments);
        return nextKernelCall (realSyscall, "syscall") (number, a[0], a[1], a[2], a[3], a[4], a[5]);
    }

    // The condition variables have two versions in glibc; a plain look-up finds the old one.
    int pthread_cond_signal (void* condition)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();
        return nextKernelCall (realConditionSignal, "pthread_cond_signal", "GLIBC_2.3.2") (condition);
    }

    int pthread_cond_broadcast (void* condition)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();
        return nextKernelCall (realConditionBroadcast, "pthread_cond_broadcast", "GLIBC_2.3.2") (condition);
    }

    int sem_post (void* semaphore)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();
        return nextKernelCall (realSemaphorePost, "sem_post") (semaphore);
    }

    int pthread_setschedparam (unsigned long thread, int policy, const void* parameters)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();
        return nextKernelCall (realSetSchedParam, "pthread_setschedparam") (thread, policy, parameters);
    }

    int sched_setscheduler (int process, int policy, const void* parameters)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();
        return nextKernelCall (realSchedSetScheduler, "sched_setscheduler") (process, policy, parameters);
    }

    int sched_setparam (int process, const void* parameters)
    {
        using namespace lyrevale::test::lock_detail;
        noteKernelCall();
        return nextKernelCall (realSchedSetParam, "sched_setparam") (process, parameters);
    }
}
#endif
