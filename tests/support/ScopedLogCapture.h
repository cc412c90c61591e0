#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** Collects the lines written through juce::Logger while it exists, then puts the previous logger back. */
class ScopedLogCapture : private juce::Logger
{
public:
    ScopedLogCapture();
    ~ScopedLogCapture() override;

    const juce::StringArray& getLines() const noexcept { return lines; }
    bool contains (const juce::String& line) const { return lines.contains (line); }

private:
    void logMessage (const juce::String& message) override { lines.add (message); }

    juce::StringArray lines;
    juce::Logger* previous = nullptr;
};
} // namespace lyrevale::test
