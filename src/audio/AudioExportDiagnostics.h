#pragma once

#include <juce_core/juce_core.h>

/** Adds the three lines that describe where an export writes: the destination and the free space of
    its volume, the temporary folder and its free space, and the format, quality index and sample rate.
*/
void logExportDiskSpace (juce::StringArray& log, const juce::File& file, const juce::String& formatName,
                         int qualityIndex, int sampleRate);

/** Moves the encoder log's lines to the end of `log` (clearing the encoder log), writes the block
    "==== Audio Export FAILED ====" with every line of `log` indented by two spaces to the log file,
    and clears `log`. Message thread.
*/
void logExportFailure (juce::StringArray& log);
