#include "support/LockHolderProcess.h"

namespace lyrevale::test
{
juce::File LockHolderProcess::getLockFolder()
{
    const juce::File preferred ("/var/tmp");
    return preferred.isDirectory() ? preferred : juce::File ("/tmp");
}

LockHolderProcess::LockHolderProcess (const juce::StringArray& lockNames)
{
    auto python = juce::SystemStats::getEnvironmentVariable ("LYREVALE_PYTHON", "/usr/bin/python3");

    // The framework takes a whole-file write lock with fcntl on a file of the lock's name.
    juce::String script ("import fcntl, os, sys, time\n"
                         "held = []\n"
                         "for path in sys.argv[1:]:\n"
                         "    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o644)\n"
                         "    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                         "    held.append(fd)\n"
                         "print('holding', flush=True)\n"
                         "time.sleep(600)\n");

    juce::StringArray arguments { python, "-c", script };
    for (const auto& name : lockNames)
        arguments.add (getLockFolder().getChildFile (name).getFullPathName());

    if (!process.start (arguments, juce::ChildProcess::wantStdOut))
        return;

    // The child's pipe is read with stdio, which waits for the whole count: ask for exactly the
    // announcement ("holding\n"), or less when the child ends early.
    char buffer[8] = {};
    const auto read = process.readProcessOutput (buffer, (int) sizeof (buffer));
    holding = read == (int) sizeof (buffer) && juce::String (buffer, (size_t) read) == "holding\n";
}

LockHolderProcess::~LockHolderProcess()
{
    if (process.isRunning())
        process.kill();
    process.waitForProcessToFinish (5000);
}
} // namespace lyrevale::test
