/*
 * Finds the "lame" program on the search path, shares one format object bound to it, and collects
 * diagnostic lines. The format and the path it was built for change together under one mutex, the
 * log has its own, and neither lock is taken while the other is held. Each format request searches
 * the path again and rebuilds the cached object when the result differs.
 */
#include "audio/LameEncoder.h"

#include "audio/LameEncoderAudioFormat.h"

#include <memory>
#include <mutex>
#include <utility>

#include <unistd.h>

namespace lame_encoder_detail
{
// The shared state lives in function-local statics, which C++ initialises on first use and in a
// thread-safe way.
std::mutex& formatLock()
{
    static std::mutex lock;
    return lock;
}

std::shared_ptr<juce::LAMEEncoderAudioFormat>& cachedFormat()
{
    static std::shared_ptr<juce::LAMEEncoderAudioFormat> format;
    return format;
}

std::mutex& encoderLogLock()
{
    static std::mutex lock;
    return lock;
}

juce::StringArray& encoderLog()
{
    static juce::StringArray log;
    return log;
}

juce::File& cachedExecutable()
{
    static juce::File file;
    return file;
}

bool isExecutableFile (const juce::File& file)
{
    // The file must exist and be executable by this process; a folder named "lame" fails the first
    // test.
    return file.existsAsFile() && ::access (file.getFullPathName().toRawUTF8(), X_OK) == 0;
}
} // namespace lame_encoder_detail

juce::File getLameExecutable()
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});

    // Folders are tried in PATH order and the first match wins, as in a shell.
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", {}))
    {
        if (!juce::File::isAbsolutePath (folder))
            continue;

        const auto candidate = juce::File (folder).getChildFile ("lame");
        if (lame_encoder_detail::isExecutableFile (candidate))
            return candidate;
    }

    return {};
}

bool lameExists()
{
    return getLameExecutable() != juce::File();
}

std::shared_ptr<juce::LAMEEncoderAudioFormat> getLameEncoderFormat()
{
    const auto executable = getLameExecutable();
    // The cache is left as it is here: if the program comes back at the same path, the earlier
    // format is used again.
    if (executable == juce::File())
        return nullptr;

    // The path search touches the disk, so it is done before the lock is taken.
    const std::lock_guard<std::mutex> lock (lame_encoder_detail::formatLock());
    auto& format = lame_encoder_detail::cachedFormat();
    auto& formatExecutable = lame_encoder_detail::cachedExecutable();

    if (format == nullptr || formatExecutable != executable)
    {
        format = std::make_shared<LameEncoderAudioFormat> (executable);
        formatExecutable = executable;
    }

    // The returned pointer is copied before the lock is released, so a concurrent release cannot
    // empty it midway.
    return format;
}

void releaseLameEncoderFormat()
{
    // Declared outside the locked scope, so if this is the last reference the format is destroyed
    // after the mutex is free.
    std::shared_ptr<juce::LAMEEncoderAudioFormat> released;
    {
        const std::lock_guard<std::mutex> lock (lame_encoder_detail::formatLock());
        released = std::move (lame_encoder_detail::cachedFormat());
        lame_encoder_detail::cachedFormat() = nullptr;
        lame_encoder_detail::cachedExecutable() = juce::File();
    }
}

void addEncoderLogLine (const juce::String& line)
{
    const std::lock_guard<std::mutex> lock (lame_encoder_detail::encoderLogLock());
    lame_encoder_detail::encoderLog().add (line);
}

juce::StringArray takeEncoderLog()
{
    const std::lock_guard<std::mutex> lock (lame_encoder_detail::encoderLogLock());
    // Taking and emptying happen under one lock, so a line added by another thread lands either in
    // this result or in the next one.
    return std::exchange (lame_encoder_detail::encoderLog(), {});
}

void clearEncoderLog()
{
    const std::lock_guard<std::mutex> lock (lame_encoder_detail::encoderLogLock());
    lame_encoder_detail::encoderLog().clear();
}

bool probeLameEncoder (juce::StringArray& log)
{
    const auto executable = getLameExecutable();
    const auto exists = executable.existsAsFile();

    bool started = false;
    bool ranOk = false;
    juce::String output;

    if (exists)
    {
        juce::ChildProcess process;
        started = process.start (juce::StringArray { executable.getFullPathName(), "--version" },
                                 juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr);
        if (started)
        {
            if (!process.waitForProcessToFinish (3000))
                process.kill();

            // Output is read after a kill too, so a program that printed its name and then hung
            // still counts as ranOk; the exit code is not considered.
            output = process.readAllProcessOutput();
            ranOk = output.containsIgnoreCase ("lame");
        }
    }

    // Without a program on the search path the line says so instead of naming a file.
    const auto exeText = exists ? executable.getFullPathName() : juce::String ("\"lame\" not found on the search path");

    // The line goes to the caller's list, not the shared log, and is added on failure too, with
    // started and ranOk at 0 when no program was found. Output is cut to 200 characters.
    log.add ("lame spawn test: started=" + juce::String (started ? 1 : 0) + "  ranOk=" + juce::String (ranOk ? 1 : 0) +
             "  exeExists=" + juce::String (exists ? 1 : 0) + "  exe=" + exeText + "  output='" +
             output.substring (0, 200).trim() + "'");
    return ranOk;
}
