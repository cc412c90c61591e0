#pragma once

#include "document/SafeXml.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <iostream>
#include <streambuf>

#include <unistd.h>

namespace lyrevale::fuzz
{
/** The input as text, read the way the program reads a file (UTF-8, or UTF-16 with a byte-order mark). */
inline juce::String asText (const uint8_t* data, size_t size)
{
    return SafeXml::textFromBytes (data, size);
}

/** This process's own scratch folder. */
inline juce::File scratchFolder()
{
    static const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                   .getChildFile ("lyrevale-fuzz-" + juce::String ((int) ::getpid()));
    folder.createDirectory();
    return folder;
}

/** The input written to this process's own scratch file, for parsers that take a file. */
inline juce::File asFile (const uint8_t* data, size_t size, const juce::String& extension)
{
    const auto file = scratchFolder().getChildFile ("input" + extension);
    file.replaceWithData (data, size);
    return file;
}

/** Drops what readers write to std::cout, std::cerr and the framework's logger, which would otherwise
    fill the run's log with one line per rejected input. */
inline void silenceLogs()
{
    struct NullBuffer : std::streambuf
    {
        int overflow (int c) override { return c; }
    };
    struct NullLogger : juce::Logger
    {
        void logMessage (const juce::String&) override {}
    };
    static NullBuffer nullBuffer;
    static NullLogger nullLogger;
    static const bool silenced = [] {
        std::cout.rdbuf (&nullBuffer);
        std::cerr.rdbuf (&nullBuffer);
        juce::Logger::setCurrentLogger (&nullLogger);
        return true;
    }();
    (void) silenced;
}
} // namespace lyrevale::fuzz
