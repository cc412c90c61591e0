#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

// Chord ".lab" files: one line per segment, "start end label", times in seconds, labels in the
// colon syntax of chord annotation files (see LabChordLabel.h). Numbers are written and read in
// the C locale.

/** One timed label of a lab file. */
struct LabEntry
{
    double start = 0.0;
    double end = 0.0;
    std::string label;
};

/** Writes a chord sequence given per frame.

    labels: the chord labels that frames refer to by index. frameLabels: the label index of every
    frame. bassValues: per frame the bass pitch class + 1 (0 for none), or empty. times: the time of
    every frame in seconds, used only when hop is 0; otherwise frame k lies at k × hop.

    Segment mode writes one line per run of frames with one label (and one bass, when bass values
    are given) from the time of its first frame to that of the next run's first frame; the last run
    ends at the last frame's time and is left out when it is that frame alone. Frame mode writes
    "<frame>) PC=<label index + 1>, <label>" per frame, with "/" and the bass note name when bass
    values are given.
*/
void formatChordLabLines (std::ostream& out, bool segmentMode, const std::vector<std::string>& labels,
                          const std::vector<int32_t>& frameLabels, const std::vector<int32_t>& bassValues,
                          const std::vector<double>& times, double hop);

/** formatChordLabLines into a file, after creating its folders (a folder that cannot be made
    throws std::filesystem::filesystem_error), through a temporary file that replaces the old one
    when complete. A file that cannot be written is not reported.
*/
void writeChordLabFile (const char* path, bool segmentMode, const std::vector<std::string>& labels,
                        const std::vector<int32_t>& frameLabels, const std::vector<int32_t>& bassValues,
                        const std::vector<double>& times, double hop);

/** One segment line: start, end and the converted label at labelIndex, followed by "/" and the
    bass's degree above the root when bassPitchClass is not -1 and differs from the root.
*/
void writeLabSegment (std::ostream& out, double start, double end, int labelIndex,
                      const std::vector<std::string>& convertedLabels, int bassPitchClass);

/** Reads a lab file (LF or CR LF lines) into entries, emptied first. Lines that do not start with
    two numbers are skipped. With mergeRepeatedLabels, a line with the label of the entry before it
    extends that entry to its own end instead of adding one. False, with "ERROR: ReadLabFile
    failed to read file: <path>" on std::cerr, when the file cannot be opened.
*/
bool ReadLabFile (const std::string& path, bool mergeRepeatedLabels, std::vector<LabEntry>& entries);

/** The "start end label" lines of the entries, each ended by "\n", with the times in fixed notation
    with 5 decimals (C locale).
*/
std::string formatLabEntries (const std::vector<LabEntry>& entries);

/** Writes "start end label" lines with the times in fixed notation with 5 decimals, after creating
    the file's folders (as writeChordLabFile), through a temporary file that replaces the old one
    when complete. False, with any old file kept as it was, when the file cannot be written whole.
*/
bool writeLabEntries (const std::string& path, const std::vector<LabEntry>& entries);
