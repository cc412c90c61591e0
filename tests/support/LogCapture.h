#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** Collects the lines written to the application log while it exists; the previous logger is
    restored afterwards.
*/
class LogCapture : private juce::Logger
{
public:
    LogCapture();
    ~LogCapture() override;

    const juce::StringArray& getLines() const noexcept { return lines; }
    bool contains (const juce::String& line) const { return lines.contains (line); }
    void clear() { lines.clear(); }

private:
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
    juce::Logger* previous = nullptr;
};
} // namespace lyrevale::test
