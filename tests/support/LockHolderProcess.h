#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** Another process that holds inter-process locks (the framework's lock files) until it is
    destroyed, as a second running instance of the program would.

    Locks taken inside the test process itself cannot stand in for that: the operating system's
    record locks belong to a process, so the test would always get them again.
*/
class LockHolderProcess
{
public:
    /** Starts the process and waits until it holds every named lock. */
    explicit LockHolderProcess (const juce::StringArray& lockNames);
    ~LockHolderProcess();

    /** True once every lock is held. */
    bool isHoldingLocks() const noexcept { return holding; }

    /** The folder the framework keeps its lock files in. */
    static juce::File getLockFolder();

private:
    juce::ChildProcess process;
    bool holding = false;
};
} // namespace lyrevale::test
