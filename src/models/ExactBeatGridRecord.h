#pragma once

#include "models/BeatTimings.h"
#include "models/TimeSignature.h"

#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The stored form of an exact grid: the "ExactBeatGrid" text property of the song's "Beats" tree.

    The text is standard Base64 of a little-endian record: int32 version (1), int32 beat count N,
    int32 bar-line count M, int32 first and end analysed index (low 32 bits), N float64 beat times,
    M uint32 bar-line beat indices and, per bar, uint32 numerator, beat unit and first-beat offset;
    8 + 8N + 16M bytes in all.
*/
namespace ExactBeatGridRecord
{
/** The record's format version. */
constexpr int32_t formatVersion = 1;

/** Beat times must stay within +-2^63 / 44100 s so that their positions at 44.1 kHz fit in 64 bits. */
constexpr double timeLimit = 209146758205323.72;
} // namespace ExactBeatGridRecord

/** The stored text of a grid. */
juce::String serializeExactBeatGrid (const ExactBeatGrid& grid);

/** Reads a stored grid against the song's "BeatTimings" tree and time signatures. Gives the
    snapshot derived from the grid, or nothing when the text, the record, the bar list or the time
    signatures disagree in any way; the caller then falls back to the "BeatTimings" list.
*/
BeatTimings::Ptr parseExactBeatGrid (const juce::String& text, const juce::ValueTree& beatTimingsTree,
                                     const std::vector<TimeSignature>& timeSignatures);
