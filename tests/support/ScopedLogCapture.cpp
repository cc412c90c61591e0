/*
 * Makes itself the current juce::Logger on construction and reinstates the earlier one, even if
 * null, on destruction.
 */
#include "support/ScopedLogCapture.h"

namespace lyrevale::test
{
ScopedLogCapture::ScopedLogCapture()
    : previous (juce::Logger::getCurrentLogger())
{
    juce::Logger::setCurrentLogger (this);
}

ScopedLogCapture::~ScopedLogCapture()
{
    juce::Logger::setCurrentLogger (previous);
}
} // namespace lyrevale::test
