#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The audio formats the program reads and writes, and how a file's extension picks one.

    The engine's format manager, the loader and every tool that reads audio without an engine use
    the same registration, so a file that one of them reads, all of them read.
*/
struct AudioFormatRegistry
{
    /** Registers the readers and writers the program uses: the framework's basic formats, then
        `MP4AudioFormat` (M4A, WMA; AIFF stays the framework's).
    */
    static void registerFormats (juce::AudioFormatManager& manager);

    /** The format of `manager` that reads the file's extension, ".mogg" (any case) read as ".ogg";
        nullptr when none does (or the file has no extension).
    */
    static juce::AudioFormat* findFormatForFile (juce::AudioFormatManager& manager, const juce::File& file);

    /** A manager holding the registered formats, made on first use, for readers that run without the
        engine. Any thread; the manager is never changed after it is made.
    */
    static juce::AudioFormatManager& getSharedManager();
};
