#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <mutex>

/** The logger the program installs: it writes through a file logger it holds, and can let go of that
    file logger while other threads are still logging.

    A background job that outlives the shut-down's wait may already have fetched the current logger
    when the run's log is closed; it then meets this object, which is never deleted while the process
    runs (instance()), and its line is dropped instead of reaching a deleted file logger. Each entry
    is written whole, under one lock. Any thread.
*/
class ClosableLogger : public juce::Logger
{
public:
    /** The process-wide logger; it lives until the process ends. */
    static ClosableLogger& instance();

    /** Starts writing to the given file logger (replacing and returning any earlier one). */
    std::unique_ptr<juce::FileLogger> open (std::unique_ptr<juce::FileLogger> fileLogger);

    /** Stops writing: later entries are dropped. The file logger is handed back to be deleted. */
    std::unique_ptr<juce::FileLogger> close();

    /** The file written to, or an empty file while closed. */
    juce::File getLogFile() const;

    void logMessage (const juce::String& message) override;

    ClosableLogger() = default;

private:
    mutable std::mutex lock;
    std::unique_ptr<juce::FileLogger> target;

    JUCE_DECLARE_NON_COPYABLE (ClosableLogger)
};
