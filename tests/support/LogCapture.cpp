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
    juce::Logger::setCurrentLogger (previous);
}
} // namespace lyrevale::test
