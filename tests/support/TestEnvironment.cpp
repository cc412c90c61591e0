/*
 * Finds the folders the tests read from and write to, saves images there, and runs the JUCE
 * message loop for tests that wait on asynchronous work. Each folder comes from an environment
 * variable if it is set, otherwise from a place relative to the test executable. The waiting
 * functions dispatch messages themselves, so they must be called on the message thread.
 */
#include "support/TestEnvironment.h"

#include <juce_events/juce_events.h>
#include <memory>

namespace lyrevale::test
{
namespace detail
{
juce::File folderFromEnvironment (const char* name, const char* fallbackChild)
{
    const auto value = juce::SystemStats::getEnvironmentVariable (name, {});
    if (value.isNotEmpty())
        return juce::File (value);

    // For an executable /build/tests/run and the child "testdata" this gives /build/testdata, a
    // neighbour of the executable's folder.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getSiblingFile (fallbackChild);
}
} // namespace detail

juce::File getGeneratedDataDir()
{
    return detail::folderFromEnvironment ("LYREVALE_TEST_DATA", "testdata");
}

juce::File getFixtureDir()
{
    const auto value = juce::SystemStats::getEnvironmentVariable ("LYREVALE_TEST_FIXTURES", {});
    if (value.isNotEmpty())
        return juce::File (value);

    // Run by hand from build/tests: the sources' tests/data beside the build folder.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
        .getParentDirectory()
        .getParentDirectory()
        .getSiblingFile ("tests")
        .getChildFile ("data");
}

juce::File getOutputDir()
{
    auto dir = detail::folderFromEnvironment ("LYREVALE_TEST_OUTPUT", "test-output");
    dir.createDirectory();
    return dir;
}

juce::File savePng (const juce::Image& image, const juce::String& fileName)
{
    auto file = getOutputDir().getChildFile (fileName);
    // The output stream would append to an existing file, leaving the old image in front.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (!out.openedOk() || !juce::PNGImageFormat().writeImageToStream (image, out))
        return {};
    return file;
}

juce::File saveSnapshot (juce::Component& component, const juce::String& fileName)
{
    return savePng (component.createComponentSnapshot (component.getLocalBounds()), fileName);
}

void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

bool pumpMessagesUntil (const std::function<bool()>& predicate, int timeoutMilliseconds)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;
    while (!predicate())
    {
        // The predicate is asked once more, as it may have become true since the loop condition
        // was checked.
        if (juce::Time::getMillisecondCounter() >= deadline)
            return predicate();
        // Short slices of 5 ms let the predicate be checked often while messages are still
        // dispatched.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }
    return true;
}

bool drainPostedMessages (int timeoutMilliseconds)
{
    // The queue is first in, first out: once a marker posted now has run, so has all before it.
    auto reached = std::make_shared<bool> (false);
    // The lambda shares ownership of the flag, so a marker that runs only after a time-out still
    // writes to live memory.
    juce::MessageManager::callAsync ([reached] { *reached = true; });
    return pumpMessagesUntil ([reached] { return *reached; }, timeoutMilliseconds);
}
} // namespace lyrevale::test
