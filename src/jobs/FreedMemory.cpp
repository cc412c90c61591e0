#include "jobs/FreedMemory.h"

#include <mutex>
#include <thread>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim (0);
#endif
}

namespace
{
// One worker at a time hands the memory back; asked again while it works, it goes round once more
// (what was freed since it started is returned too). The worker is joined when the process ends,
// so an exit never runs its handlers under a thread that is still inside the allocator.
class FreedMemoryReturner
{
public:
    ~FreedMemoryReturner()
    {
        if (worker.joinable())
            worker.join();
    }

    void start()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        again = true;
        if (running)
            return;

        // A worker that has stopped running is ending or has ended: joining it waits for no work.
        if (worker.joinable())
            worker.join();

        running = true;
        worker = std::thread ([this] { run(); });
    }

private:
    void run()
    {
        for (;;)
        {
            {
                const std::lock_guard<std::mutex> lock (mutex);
                if (!again)
                {
                    running = false;
                    return;
                }
                again = false;
            }
            returnFreedMemory();
        }
    }

    std::mutex mutex;
    std::thread worker;
    bool running = false;
    bool again = false;
};
} // namespace

void returnFreedMemoryInBackground()
{
    static FreedMemoryReturner returner;
    returner.start();
}
