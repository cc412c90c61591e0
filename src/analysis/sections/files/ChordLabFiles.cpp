/*
 * Turns chord and bass indices per frame into lab text, and reads and writes lists of labelled
 * time spans. The frame data becomes either one numbered line per frame or one "start end label"
 * line per run of equal frames, with labels passed through toLabChordLabel first. Both file
 * writers create the parent folders, build the whole text in memory and hand it to
 * replaceFileWithBytes. Numbers are formatted and parsed in the classic locale, so a decimal comma
 * in the user's settings does not change the files.
 */
#include "analysis/sections/files/ChordLabFiles.h"

#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/DegreeNaming.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "analysis/sections/files/FileReplacement.h"
#include "analysis/sections/files/LabChordLabel.h"

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>

namespace lab_files_detail
{
// The stream's default number format (six significant digits) whatever the caller's locale.
std::string formatTime (double seconds)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // 123.4567 is written as 123.457, and 0.5 stays 0.5.
    text << seconds;
    return text.str();
}

void createParentFolders (const std::string& path)
{
    // A bare file name has an empty parent and needs no folder. A folder that cannot be created
    // makes create_directories throw.
    const auto parent = std::filesystem::path (path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories (parent);
}

bool isTrimmedSpace (char c)
{
    // A fixed set, independent of the locale. The carriage return matters because std::getline may
    // leave it at the end of a CR LF line.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string trimmed (const std::string& text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && isTrimmedSpace (text[begin]))
        ++begin;
    // Text of nothing but spaces has already moved begin up to end, so the result is empty.
    while (end > begin && isTrimmedSpace (text[end - 1]))
        --end;
    return text.substr (begin, end - begin);
}

bool isKnownLabel (int index, const std::vector<std::string>& labels)
{
    return index >= 0 && index < (int) labels.size();
}
} // namespace lab_files_detail

void writeLabSegment (std::ostream& out, double start, double end, int labelIndex,
                      const std::vector<std::string>& convertedLabels, int bassPitchClass)
{
    // The conditional yields a temporary string, which the const reference keeps alive to the end
    // of the function. Indices outside the list, -1 among them, are written as N.
    const auto& label = lab_files_detail::isKnownLabel (labelIndex, convertedLabels)
                            ? convertedLabels[(size_t) labelIndex]
                            : std::string ("N");
    out << lab_files_detail::formatTime (start) << ' ' << lab_files_detail::formatTime (end) << ' ' << label;

    // A negative bass means that none is known.
    if (bassPitchClass >= 0)
    {
        std::string root, quality, annotation, bass;
        splitChordLabel (label, root, quality, annotation, bass);
        if (root != "N")
        {
            const int rootPitchClass = chordRootIndex (root.c_str());
            // The bass is added only where it differs from a recognised root: root 5 with bass 5
            // adds nothing, with bass 9 a slash and intervalName (5, 9).
            if (rootPitchClass != -1 && bassPitchClass != rootPitchClass)
                out << '/' << intervalName (rootPitchClass, bassPitchClass);
        }
    }

    out << '\n';
    out.flush();
}

namespace lab_files_detail
{
void formatLines (std::ostream& out, bool segmentMode, const std::vector<std::string>& labels,
                  const std::vector<int32_t>& frameLabels, const std::vector<int32_t>& bassValues,
                  const std::vector<double>& times, double hop)
{
    std::vector<std::string> converted;
    converted.reserve (labels.size());
    for (const auto& label : labels)
        converted.push_back (toLabChordLabel (label));

    const auto numFrames = frameLabels.size();
    const bool hasBass = !bassValues.empty();
    // Bass values are stored one above the pitch class, with 0 for none. A list shorter than the
    // frames therefore reads as no bass for the rest.
    auto bassAt = [&] (size_t k) { return k < bassValues.size() ? bassValues[k] : 0; };

    if (!segmentMode)
    {
        for (size_t i = 0; i < numFrames; ++i)
        {
            const int index = frameLabels[i];
            // The printed number is one above the index, so a frame without a chord (-1) shows
            // PC=0 and N.
            out << i << ") PC=" << (index + 1) << ", "
                << (lab_files_detail::isKnownLabel (index, converted) ? converted[(size_t) index] : std::string ("N"));
            if (hasBass)
            {
                const char* name = spelledNoteName (bassAt (i) - 1, 0);
                out << '/' << (name != nullptr ? name : "N");
            }
            out << '\n';
        }
        return;
    }

    // A frame without a time of its own (a short times list) is taken to lie at 0.
    auto timeAt = [&] (size_t k) { return hop != 0.0 ? (double) k * hop : (k < times.size() ? times[k] : 0.0); };

    // -1 marks that no chord is open yet, so the first change opens a segment without writing one.
    int currentLabel = -1;
    int currentBass = -1;
    size_t segmentStart = 0;
    for (size_t k = 0; k < numFrames; ++k)
    {
        // With bass data a new bass alone also starts a segment. Labels 3, 3, 5, 5 without bass
        // and a hop of 0.5 write 0 to 1 for label 3 here, and 1 to 1.5 for label 5 after the loop.
        const bool changes = frameLabels[k] != currentLabel || (hasBass && bassAt (k) != currentBass);
        if (!changes)
            continue;

        if (currentLabel != -1)
            writeLabSegment (out, timeAt (segmentStart), timeAt (k), currentLabel, converted,
                             hasBass ? currentBass - 1 : -1);

        segmentStart = k;
        currentLabel = frameLabels[k];
        currentBass = bassAt (k);
    }

    // The last run ends at the time of the last frame, so a run that starts on that frame has no
    // length and is left out. The test for 0 frames keeps the unsigned numFrames - 1 from wrapping
    // round.
    if (numFrames > 0 && segmentStart < numFrames - 1)
        writeLabSegment (out, timeAt (segmentStart), timeAt (numFrames - 1), currentLabel, converted,
                         hasBass ? currentBass - 1 : -1);
}
} // namespace lab_files_detail

void formatChordLabLines (std::ostream& out, bool segmentMode, const std::vector<std::string>& labels,
                          const std::vector<int32_t>& frameLabels, const std::vector<int32_t>& bassValues,
                          const std::vector<double>& times, double hop)
{
    // Frame numbers are written without the grouping that the caller's locale may ask for.
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Writing to a separate stream also leaves the caller's format settings alone, and the flush
    // after each segment touches memory only.
    lab_files_detail::formatLines (text, segmentMode, labels, frameLabels, bassValues, times, hop);
    out << text.str();
    out.flush();
}

void writeChordLabFile (const char* path, bool segmentMode, const std::vector<std::string>& labels,
                        const std::vector<int32_t>& frameLabels, const std::vector<int32_t>& bassValues,
                        const std::vector<double>& times, double hop)
{
    // A std::string must not be built from a null pointer, so null becomes an empty path.
    const std::string target (path != nullptr ? path : "");
    lab_files_detail::createParentFolders (target);

    std::ostringstream text;
    formatChordLabLines (text, segmentMode, labels, frameLabels, bassValues, times, hop);
    replaceFileWithBytes (target, text.str());
}

bool ReadLabFile (const std::string& path, bool mergeRepeatedLabels, std::vector<LabEntry>& entries)
{
    // Cleared before the file is opened, so a failed read leaves no old entries behind.
    entries.clear();
    std::ifstream in (path);
    if (!in.is_open())
    {
        std::cerr << "ERROR: ReadLabFile failed to read file: " << path << '\n';
        std::cerr.flush();
        return false;
    }

    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        fields.imbue (std::locale::classic());
        // Times are parsed as float and then widened: 0.1 becomes about 0.100000001, which the
        // five decimals of formatLabEntries write as 0.10000 again.
        float start = 0.0f, end = 0.0f;
        // Blank lines and lines that do not start with two numbers are skipped without an error.
        if (!(fields >> start >> end))
            continue;

        std::string rest;
        // Takes the whole rest of the line, so a label may contain spaces; a line with times only
        // gets an empty label.
        std::getline (fields, rest);
        auto label = lab_files_detail::trimmed (rest);

        if (mergeRepeatedLabels && !entries.empty() && entries.back().label == label)
        {
            // Only the end moves: 0 to 1 and 1 to 2 with the same label become 0 to 2. The times
            // are not compared, so a gap between the two is covered as well.
            entries.back().end = (double) end;
            continue;
        }

        entries.push_back ({ (double) start, (double) end, std::move (label) });
    }
    return true;
}

std::string formatLabEntries (const std::vector<LabEntry>& entries)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    // Fixed notation keeps five decimals at any size, so 1.5 becomes 1.50000.
    text << std::fixed << std::setprecision (5);
    for (const auto& entry : entries)
        text << entry.start << ' ' << entry.end << ' ' << entry.label << '\n';
    return text.str();
}

bool writeLabEntries (const std::string& path, const std::vector<LabEntry>& entries)
{
    lab_files_detail::createParentFolders (path);
    // The returned value reports the file replacement only; a folder failure leaves as an
    // exception.
    return replaceFileWithBytes (path, formatLabEntries (entries));
}
