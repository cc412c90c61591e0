#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lyrevale::test
{
/** Folder of the data that the build generates for the tests (set by CTest). */
juce::File getGeneratedDataDir();

/** Folder of the fixture files kept with the tests' sources, tests/data (set by CTest). */
juce::File getFixtureDir();

/** Folder where tests leave files worth looking at (snapshots, renders); created on demand. */
juce::File getOutputDir();

/** Writes the image as a PNG file of that name into the output folder, replacing an older one;
    returns the file, or an empty file when it could not be written.
*/
juce::File savePng (const juce::Image& image, const juce::String& fileName);

/** Draws the component as it is on screen now and saves it with savePng. */
juce::File saveSnapshot (juce::Component& component, const juce::String& fileName);

/** Runs the message loop for the given time, so posted messages, timers and async updates fire. */
void pumpMessages (int milliseconds);

/** Runs the message loop until the predicate holds or the time-out passes; returns the predicate's last value. */
bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMilliseconds);

/** Runs the message loop until every message posted before the call has been handled (or the
    time-out passes): unlike a fixed wait, this holds on a loaded machine, where a short run of the
    loop may be over before it has dispatched anything. Returns false on the time-out.
*/
bool drainPostedMessages (int timeoutMilliseconds = 10000);
} // namespace lyrevale::test
