#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** Folder of the data that the build generates for the tests (set by CTest). */
juce::File getGeneratedDataDir();

/** Folder where tests leave files worth looking at (snapshots, renders); created on demand. */
juce::File getOutputDir();

/** Runs the message loop for the given time, so posted messages, timers and async updates fire. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the predicate holds or the time-out passes; returns the predicate's last value. */
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMilliseconds);
} // namespace lyrevale::test
