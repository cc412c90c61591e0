#pragma once

#include "analysis/dsp/Block2d.h"

#include <juce_core/juce_core.h>

#include <cstdint>

// The ".pitches" cache of a note group: a "pspc" record whose version 2 keeps the spectrum at one
// byte per value under the marker "SPECBYTES"; version 1 (float values) is still read. The four
// header values belong to the caller and come back unchanged. Failures go to the JUCE logger.

/** Writes version 2 through a temporary file that replaces the old file when complete, after
    creating a missing parent folder; false (logged) when that fails.
*/
bool writePitchSpectrumCache (const juce::File& file, const Block2d<float>& spectrum, float headerValue1,
                              float headerValue2, float headerValue3, int32_t headerValue4);

/** Reads versions 1 and 2. The outputs are assigned only when the whole spectrum was read.

    False without a message for another tag, a short header or another version (newerVersion, when
    given, tells whether the file came from a later format); false with a logged line for a file
    that cannot be opened or whose spectrum is cut short or larger than the file. A version-1 block
    of another element type throws std::runtime_error "data in file is not same as for block!".
*/
bool readPitchSpectrumCache (const juce::File& file, Block2d<float>& spectrum, float& headerValue1,
                             float& headerValue2, float& headerValue3, int32_t& headerValue4,
                             bool* newerVersion = nullptr);

/** The "SPECBYTES" part: the marker, rows and cols as int32, then every row as cols bytes, each value
    clamped to 0..1 and scaled by 255, truncated (a NaN gives 255). False when the first writes fail.
*/
bool writeSpectrumBytes (juce::OutputStream& stream, const Block2d<float>& spectrum);

/** Reads the "SPECBYTES" part; every byte b becomes b / 255. The block is assigned only when every
    row was read; a part that the stream cannot hold logs "ERROR Reading ARA saved pitch data!".
*/
bool readSpectrumBytes (juce::InputStream& stream, Block2d<float>& spectrum);
