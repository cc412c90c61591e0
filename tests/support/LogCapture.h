#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** Collects the lines written to the application log while it exists, from any thread (jobs log
    on their workers); the previous logger is restored afterwards.
*/
class LogCapture : private juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    /** The lines logged so far, in order (a copy: workers may still be adding to them). */
    juce::StringArray getLines() const;
    bool contains (const juce::String& line) const;

    /** True when some line contains the text (a line that begins with a fixed text and ends with a path, say). */
    bool containsText (const juce::String& text) const { return count (text) > 0; }

    /** How many lines contain the text. */
    int count (const juce::String& text) const;
    void clear();

private:
    void logMessage (const juce::String& message) override;

    mutable juce::CriticalSection lock;
    juce::StringArray lines;
    juce::Logger* previous = nullptr;
};
} // namespace lyrevale::test
