/*
 * Guards one optional file logger with a mutex, so that replacing it, handing it back and writing
 * through it cannot overlap; messages that arrive while none is held are discarded.
 */
#include "settings/ClosableLogger.h"

#include <utility>

ClosableLogger& ClosableLogger::instance()
{
    // Never destroyed: a thread may still log while static objects go at exit.
    static auto* logger = new ClosableLogger();
    return *logger;
}

std::unique_ptr<juce::FileLogger> ClosableLogger::open (std::unique_ptr<juce::FileLogger> fileLogger)
{
    const std::lock_guard<std::mutex> guard (lock);
    // The earlier logger leaves as the return value, so its destructor runs in the caller, outside
    // the lock.
    return std::exchange (target, std::move (fileLogger));
}

std::unique_ptr<juce::FileLogger> ClosableLogger::close()
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::exchange (target, nullptr);
}

juce::File ClosableLogger::getLogFile() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return target != nullptr ? target->getLogFile() : juce::File();
}

void ClosableLogger::logMessage (const juce::String& message)
{
    const std::lock_guard<std::mutex> guard (lock);
    if (target != nullptr)
        target->logMessage (message);
}
