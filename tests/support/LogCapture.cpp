/*
 * Installs itself as the current logger on construction, gathers messages under the lock its
 * queries share, and puts the earlier logger back when destroyed.
 */
#include "support/LogCapture.h"

namespace lyrevale::test
{
LogCapture::LogCapture()
    : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

LogCapture::~LogCapture()
{
    // Done before the base class is destroyed, so no message reaches a dead logger; nested
    // captures must end in reverse order.
    juce::Logger::setCurrentLogger (previous);
}

juce::StringArray LogCapture::getLines() const
{
    const juce::ScopedLock sl (lock);
    return lines;
}

bool LogCapture::contains (const juce::String& line) const
{
    const juce::ScopedLock sl (lock);
    return lines.contains (line);
}

int LogCapture::count (const juce::String& text) const
{
    const juce::ScopedLock sl (lock);
    int found = 0;
    // A line counts once, however often the text occurs in it.
    for (const auto& line : lines)
        found += line.contains (text) ? 1 : 0;
    return found;
}

void LogCapture::clear()
{
    const juce::ScopedLock sl (lock);
    lines.clear();
}

void LogCapture::logMessage (const juce::String& message)
{
    const juce::ScopedLock sl (lock);
    lines.add (message);
}
} // namespace lyrevale::test
