#pragma once

#include <juce_core/juce_core.h>

/** What the export dialog asks for besides the file: passed to the dialog and back from it. */
struct AudioExportOptions
{
    /** Export only the transport's loop region. */
    bool currentLoopOnly = false;

    /** The file type: "flac", "ogg", "mp3" or "wav" (a leading dot is allowed). */
    juce::String format = ".flac";

    /** Index into the quality options of the chosen format's writer. */
    int qualityIndex = 0;
};
