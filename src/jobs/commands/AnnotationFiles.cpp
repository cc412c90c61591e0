/*
 * Reads section, chord and beat annotations from text files, derives time signatures and bar lists
 * from beats, and looks up the annotation file that belongs to a song. The file readers get their
 * text from loadText, which refuses oversized files and text that is not well-formed, and the
 * parsers cut it into lines and fields. The first bad line ends a parse with an error that names
 * its number, and the parsers write to their destination only after the whole text was accepted.
 * Dropping early beats, fitting markers to the song and converting chord labels are separate steps
 * that change the read data in place.
 */
#include "jobs/commands/AnnotationFiles.h"

#include "document/Identifiers.h"
#include "document/RegularFile.h"
#include "document/SongFile.h"
#include "document/Utf16Text.h"
#include "document/Utf8Text.h"
#include "jobs/SongNameNormaliser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>
#include <string_view>

namespace AnnotationFilesDetail
{
// Compares with the ASCII blanks directly, so the answer does not depend on the locale and the
// bytes of a multi-byte UTF-8 character do not count as blank.
bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The result is a view into the caller's text, which must outlive it. Text of blanks alone gives
// an empty view.
std::string_view trim (std::string_view text)
{
    while (!text.empty() && isBlank (text.front()))
        text.remove_prefix (1);
    while (!text.empty() && isBlank (text.back()))
        text.remove_suffix (1);
    return text;
}

/** The next white-space separated field of rest, which then holds what follows it. */
std::string_view nextField (std::string_view& rest)
{
    while (!rest.empty() && isBlank (rest.front()))
        rest.remove_prefix (1);

    // Without a further blank the field is all that remains and rest becomes empty. An empty rest
    // gives an empty field, which the callers take as a missing one. From "1.5 2.0 verse" the
    // first call returns "1.5" and leaves " 2.0 verse".
    const auto end = std::find_if (rest.begin(), rest.end(), isBlank) - rest.begin();
    const auto field = rest.substr (0, (size_t) end);
    rest.remove_prefix ((size_t) end);
    return field;
}

/** A whole field as a number of the given type, in the C locale; none for anything else. */
template<typename Number>
std::optional<Number> readNumber (std::string_view field)
{
    // std::from_chars does not accept a leading plus, so it is taken off here. "+-3" keeps its
    // plus and is refused, where it would otherwise read as -3.
    if (field.size() > 1 && field.front() == '+' && field[1] != '-')
        field.remove_prefix (1);

    Number value {};
    const auto* end = field.data() + field.size();
    const auto [stop, error] = std::from_chars (field.data(), end, value);

    // The number must fill the field: "12abc" parses as 12 but stops at the "a" and is refused. A
    // value outside the type's range sets the error.
    if (field.empty() || error != std::errc() || stop != end)
        return std::nullopt;

    return value;
}

/** A beat's number in its bar: a whole number, also in decimal notation ("1.0", "1.000e+00"), as
    tools write a table of floats.
*/
std::optional<int> readBeatNumber (std::string_view field)
{
    if (const auto whole = readNumber<int> (field))
        return whole;

    // "1.0" gets here because the whole-number parse stops at the dot.
    const auto value = readNumber<double> (field);
    // std::from_chars reads "inf" and "nan" too, and infinity equals its own floor, so the finite
    // test is needed. The range test keeps the cast to int defined.
    if (!value.has_value() || !std::isfinite (*value) || std::floor (*value) != *value ||
        std::abs (*value) > (double) std::numeric_limits<int>::max())
        return std::nullopt;

    return (int) *value;
}

/** A field for an error message: quoted, and shortened when long. */
juce::String quote (std::string_view field)
{
    constexpr size_t longest = 24;
    // Counted in bytes. If a two-byte character fills bytes 23 and 24, the byte at the cut is a
    // continuation byte (10xxxxxx), so the length steps back to 23 and the character is left out
    // whole.
    auto length = std::min (field.size(), longest);

    // Never cut a character in two.
    while (length < field.size() && length > 0 && (field[length] & 0xc0) == 0x80)
        --length;

    auto text = juce::String::fromUTF8 (field.data(), (int) length);
    return "\"" + text + (length < field.size() ? "...\"" : "\"");
}

juce::Result lineError (int lineNumber, const juce::String& problem)
{
    return juce::Result::fail ("Line " + juce::String (lineNumber) + ": " + problem);
}

/** Reads a time field of a line: a finite number of seconds, not negative unless beforeSongAllowed. */
juce::Result readTime (std::string_view field, const char* what, int lineNumber, double& seconds,
                       bool beforeSongAllowed = false)
{
    if (field.empty())
        return lineError (lineNumber, juce::String ("the ") + what + " time is missing.");

    // Read as a float and widened afterwards, so times have float precision: 0.1 becomes about
    // 0.100000001. A number too large for a float, such as 1e39, is reported as not a number.
    const auto value = readNumber<float> (field);
    if (!value.has_value())
        return lineError (lineNumber, juce::String ("the ") + what + " time " + quote (field) + " is not a number.");

    if (!std::isfinite (*value) || (*value < 0.0f && !beforeSongAllowed))
        return lineError (lineNumber, juce::String ("the ") + what + " time " + quote (field) +
                                          " is not a time in the song.");

    seconds = (double) *value;
    return juce::Result::ok();
}

/** The lines of a text: each ends at "\n", "\r\n" or a lone "\r" (as older Mac tools write them);
    the empty rest after a last line end is no line.
*/
std::vector<std::string_view> splitLines (std::string_view text)
{
    std::vector<std::string_view> lines;

    while (!text.empty())
    {
        // The search gives npos when no line end is left; the minimum turns that into the end of
        // the text, so an unfinished last line counts too.
        const auto end = std::min (text.find_first_of ("\r\n"), text.size());
        lines.push_back (text.substr (0, end));

        auto lineEnd = std::min (end + 1, text.size());
        // Takes "\r\n" as one line end; otherwise it would add an empty line and shift the line
        // numbers in error messages. In "a\r\nb" the end is 1 and lineEnd moves from 2 to 3,
        // leaving "b".
        if (end < text.size() && text[end] == '\r' && lineEnd < text.size() && text[lineEnd] == '\n')
            ++lineEnd;
        text.remove_prefix (lineEnd);
    }

    return lines;
}

/** Checks that bytes without byte-order mark are UTF-8 text. */
juce::Result checkUtf8Text (const char* data, size_t size)
{
    int lineNumber = 1;
    size_t lineStart = 0;

    // Runs one step past the last byte so that a last line without a line end is checked as well;
    // that step counts as a line end without reading the data.
    for (size_t i = 0; i <= size; ++i)
    {
        // Lines end as splitLines ends them, so that the line named is the one the reader counts.
        const bool lineEnds = i == size || data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n'));
        if (!lineEnds)
        {
            // A zero byte is well-formed UTF-8, so the check below would let it through.
            if (data[i] == 0)
                return lineError (lineNumber, "the file holds zero bytes; it is not a text file (or not UTF-8).");
            continue;
        }

        // Checking line by line cannot cut a character, because the bytes of a multi-byte UTF-8
        // sequence are all above the ASCII range and so are not line ends.
        if (!Utf8Text::isWellFormed (std::string_view (data + lineStart, i - lineStart)))
            return lineError (lineNumber, "the text is not UTF-8.");

        ++lineNumber;
        lineStart = i + 1;
    }

    return juce::Result::ok();
}

// One annotation line: times in seconds and the label as UTF-8 bytes.
struct LabLine
{
    double start = 0.0;
    double end = 0.0;
    std::string label;
};

juce::ValueTree makeMarker (const LabLine& line)
{
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, line.start, nullptr);
    marker.setProperty (IDs::endTime, line.end, nullptr);
    marker.setProperty (IDs::markerText, juce::String::fromUTF8 (line.label.data(), (int) line.label.size()), nullptr);
    return marker;
}

bool containsIgnoringCase (const juce::String& text, const char* part)
{
    return text.containsIgnoreCase (part);
}

bool equalsIgnoringAsciiCase (const std::string& a, const std::string& b)
{
    // The sizes must be compared first, since std::equal reads as many characters of b as a has.
    return a.size() == b.size() && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                                               { return std::tolower ((unsigned char) x) == std::tolower ((unsigned char) y); });
}

/** A song or annotation file's name as the lookup compares it. */
std::string lookupName (const std::string& stem)
{
    auto name = normaliseSongNameForLookup (stem, true);
    // All from "(rema" onwards is dropped, so a normalised "help(remastered)" compares as "help".
    // The song's name and the names of the files found both pass through here, which keeps them
    // comparable.
    const auto remark = name.find ("(rema");
    if (name.size() >= 5 && remark != std::string::npos)
        name.erase (remark);
    return name;
}
} // namespace AnnotationFilesDetail

namespace AnnotationFiles
{
using namespace AnnotationFilesDetail;

// Decides between sections and chords from the path alone. An extension containing "sec" is
// enough, and so is a folder at any depth above the file, such as "MySections".
bool isSectionLabExtension (const juce::File& file)
{
    if (file.getFileExtension().containsIgnoreCase ("sec"))
        return true;

    // A root folder is its own parent, which ends the walk; the root's own name is not looked at.
    for (auto folder = file.getParentDirectory(); folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
    {
        const auto name = folder.getFileNameWithoutExtension();
        if (containsIgnoringCase (name, "section") || containsIgnoringCase (name, "seglab") ||
            containsIgnoringCase (name, "segment"))
            return true;
    }

    return false;
}

juce::Result loadText (const juce::File& file, juce::String& text)
{
    // Cleared first, so that a refused file leaves no earlier text behind.
    text.clear();

    if (!file.existsAsFile())
        return juce::Result::fail ("The file \"" + file.getFullPathName() + "\" cannot be found.");

    // A pipe named like an annotation file would hold the import until something wrote to it.
    if (!isRegularFile (file))
        return juce::Result::fail ("The file \"" + file.getFullPathName() + "\" cannot be read.");

    // Asked before loading, so that an oversized file is not read into memory.
    if (file.getSize() > maxFileBytes)
        return juce::Result::fail ("The file \"" + file.getFileName() + "\" is too large for an annotation file (" +
                                   juce::File::descriptionOfSizeInBytes (file.getSize()) + ").");

    juce::MemoryBlock bytes;
    if (!file.loadFileAsData (bytes))
        return juce::Result::fail ("The file \"" + file.getFullPathName() + "\" cannot be read.");

    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    const auto size = bytes.getSize();

    if (Utf16Text::hasByteOrderMark (data, size))
    {
        // An unpaired half of a surrogate pair, a cut last unit or a zero character refuses the file.
        auto decoded = Utf16Text::decode (data, size);
        if (decoded.fault == Utf16Text::Decoded::Fault::zeroCharacter)
            return lineError (decoded.faultLine, "the file holds zero characters; it is not a text file.");
        if (decoded.fault != Utf16Text::Decoded::Fault::none)
            return lineError (decoded.faultLine, "the text is not UTF-16.");
        text = std::move (decoded.text);
        return juce::Result::ok();
    }

    // The UTF-8 byte-order mark is skipped, since it would stick to the first field and make its
    // time unreadable.
    const size_t bomBytes = (size >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf) ? 3 : 0;
    const auto* chars = reinterpret_cast<const char*> (data) + bomBytes;
    const auto result = checkUtf8Text (chars, size - bomBytes);

    if (result.wasOk())
        text = juce::String::fromUTF8 (chars, (int) (size - bomBytes));

    return result;
}

// Outside chord mode each line that is not blank becomes a marker. In chord mode neighbouring
// lines with the same label merge and empty labels give no marker: "0 1 C", "1 2 C", "2 3 G"
// become C from 0 to 2 and G from 2 to 3.
juce::Result parseLabText (const juce::String& text, bool chordMode, juce::ValueTree& destination)
{
    const auto utf8 = text.toStdString();
    std::vector<LabLine> markers;
    LabLine pending; // chord mode: the run of lines with one label that is being merged
    // The line above, for the order check and for blank chord lines. Its times begin at 0, which
    // any accepted first start passes.
    LabLine previous;
    int lineNumber = 0;

    for (auto line : splitLines (utf8))
    {
        ++lineNumber;
        LabLine current;

        if (trim (line).empty())
        {
            // A line of white space: in chord mode an empty label at the times of the line above.
            if (!chordMode)
                continue;
            // The empty label ends the chord being merged, so the same chord after a blank line
            // begins a new marker.
            current.start = previous.start;
            current.end = previous.end;
        }
        else
        {
            auto rest = line;
            if (auto result = readTime (nextField (rest), "start", lineNumber, current.start); result.failed())
                return result;
            if (auto result = readTime (nextField (rest), "end", lineNumber, current.end); result.failed())
                return result;

            if (current.end < current.start)
                return lineError (lineNumber, "the marker ends before it starts.");
            // Only the starts must be in order: equal starts and overlapping markers are accepted.
            // fitMarkersToSong relies on this order.
            if (current.start < previous.start)
                return lineError (lineNumber, "the marker starts before the marker on the line above.");

            // The label is all that follows the two times, so it may contain blanks.
            current.label = std::string (trim (rest));
            // Converted so that the limit counts characters and not UTF-8 bytes.
            if (juce::String::fromUTF8 (current.label.data(), (int) current.label.size()).length() >
                SongFile::maxLabelLength)
                return lineError (lineNumber, "the label is longer than " + juce::String (SongFile::maxLabelLength) +
                                                  " characters.");
        }

        previous = current;

        if (!chordMode)
        {
            markers.push_back (current);
            continue;
        }

        if (current.label != pending.label)
        {
            // An empty pending label means that no chord is open, either before the first one or
            // after an unlabelled stretch.
            if (!pending.label.empty())
                markers.push_back (pending);
            pending.start = current.start;
            pending.label = current.label;
        }
        // Done for each chord line, so a run reaches to the end of its last line, across gaps as
        // well: "0 1 C" and "2 3 C" give C from 0 to 3.
        pending.end = current.end;
    }

    // The last run has no later line with another label to push it.
    if (chordMode && !pending.label.empty())
        markers.push_back (pending);

    // Appended only now, so that an error in a late line leaves the destination as it was.
    for (const auto& marker : markers)
        destination.appendChild (makeMarker (marker), nullptr);

    return juce::Result::ok();
}

juce::Result importSectionLabFile (const juce::File& file, bool chordMode, juce::ValueTree& destination)
{
    juce::String text;
    if (auto result = loadText (file, text); result.failed())
        return result;

    return parseLabText (text, chordMode, destination);
}

juce::Result readLabFileTree (const juce::File& file, juce::ValueTree& result)
{
    const bool sectionMode = isSectionLabExtension (file);
    juce::ValueTree tree (sectionMode ? IDs::SectionTimings : IDs::Chords);

    if (auto outcome = importSectionLabFile (file, !sectionMode, tree); outcome.failed())
    {
        // A failed import gives the caller an invalid tree, not what the variable held before.
        result = {};
        return juce::Result::fail (file.getFileName() + ", " + outcome.getErrorMessage());
    }

    tree.setProperty (IDs::LabFilename, file.getFullPathName(), nullptr);
    // A juce::ValueTree refers to shared data, so setting a property on the loop's copy changes
    // the marker in the tree.
    for (auto marker : tree)
        marker.setProperty (IDs::markerColor, importedMarkerColourText(), nullptr);

    result = tree;
    return juce::Result::ok();
}

// A beat without a number repeats the one above it: "0.5 1", "1.0", "1.5 2" gives the numbers 1,
// 1, 2.
juce::Result parseBeatsText (const juce::String& text, BeatsFileContents& contents)
{
    const auto utf8 = text.toStdString();
    auto times = std::make_shared<std::vector<double>>();
    auto numbers = std::make_shared<std::vector<int>>();
    // -1 means that no number has been read yet; a number in the file cannot be negative, so the
    // two cannot be confused.
    int carriedNumber = -1;
    int lineNumber = 0;

    for (auto line : splitLines (utf8))
    {
        ++lineNumber;
        if (trim (line).empty())
            continue;

        auto rest = line;
        // Beats before the song starts (the song's own export begins with them) are beats too.
        double time = 0.0;
        if (auto result = readTime (nextField (rest), "beat", lineNumber, time, true); result.failed())
            return result;

        // Times must rise strictly, and they are compared after the float reading, so two that
        // round to the same float are refused.
        if (!times->empty() && time <= times->back())
            return lineError (lineNumber, "the beat is not later than the beat on the line above.");

        if (const auto field = nextField (rest); !field.empty())
        {
            const auto number = readBeatNumber (field);
            if (!number.has_value() || *number < 0 || *number > maxBeatNumber)
                return lineError (lineNumber, "the beat number " + quote (field) + " is not a whole number from 0 to " +
                                                  juce::String (maxBeatNumber) + ".");
            carriedNumber = *number;
        }

        times->push_back (time);
        numbers->push_back (carriedNumber);
    }

    contents.times = std::move (times);
    // If the first beat has no number, the numbers are given up altogether, even when later lines
    // have some. If it has one, each later beat has its own or a carried one, so both lists are
    // equally long.
    contents.numbers = (numbers->empty() || numbers->front() == -1) ? nullptr : std::move (numbers);
    return juce::Result::ok();
}

// Removes the leading beats numbered 0: with the numbers 0, 0, 1, 2 the first two times and
// numbers go.
void dropBeatsBeforeTheBars (BeatsFileContents& contents)
{
    if (contents.numbers == nullptr)
        return;

    auto& numbers = *contents.numbers;
    const auto first = std::find_if (numbers.begin(), numbers.end(), [] (int number) { return number != 0; });
    // Nothing leads the bars, or all the numbers are 0; in both cases the beats stay as they are.
    if (first == numbers.begin() || first == numbers.end())
        return;

    const auto count = first - numbers.begin();
    contents.times = std::make_shared<std::vector<double>> (contents.times->begin() + count, contents.times->end());
    // The new list is complete before the assignment lets go of the old one, into which first
    // still points.
    contents.numbers = std::make_shared<std::vector<int>> (first, numbers.end());
}

juce::Result readBeatsFile (const juce::File& file, BeatsFileContents& contents)
{
    juce::String text;
    auto result = loadText (file, text);
    if (result.wasOk())
        result = parseBeatsText (text, contents);

    return result.wasOk() ? result : juce::Result::fail (file.getFileName() + ", " + result.getErrorMessage());
}

// A bar's length shows only at the next downbeat, as the number just before it. With the numbers 1
// 2 3 4 1 2 3 1 at times 0 to 7, the downbeat at 4 records 4 beats from time 0 and the one at 7
// records 3 beats from time 4. A last bar with no downbeat after it adds nothing.
std::vector<TimeSignature> timeSignaturesFromBeatNumbers (const std::vector<double>& times,
                                                          const std::vector<int>& numbers)
{
    std::vector<TimeSignature> signatures;
    int previousNumber = -1;
    int recordedNumerator = -1;
    // Beats before the first downbeat count from time 0: the numbers 3, 4, 1 record a signature of
    // 4 that starts there.
    double latestDownbeat = 0.0;

    for (size_t i = 0; i < std::min (times.size(), numbers.size()); ++i)
    {
        if (numbers[i] == 1)
        {
            // A bar of no beats (a downbeat after beats outside the bars) measures nothing.
            if (previousNumber != recordedNumerator && previousNumber >= 1)
            {
                signatures.push_back ({ latestDownbeat, previousNumber, 4, -1, false });
                recordedNumerator = previousNumber;
            }
            latestDownbeat = times[i];
        }
        previousNumber = numbers[i];
    }

    return signatures;
}

// Numbers the beats bar by bar. With 4 beats to the bar and a firstBeatNumber of 3, the first two
// beats are 3 and 4 of bar 1, and the third is beat 1 of bar 2. Without signatures the list is
// left empty.
void buildBarListFromBeatTimes (const std::vector<double>& times, const std::vector<TimeSignature>& timeSignatures,
                                BeatTimings& snapshot, int firstBeatNumber, bool barsOnly)
{
    snapshot.bars.clear();

    if (timeSignatures.empty())
        return;

    // A sorted copy, because the loop steps through the changes in time order; the stable sort
    // keeps signatures with equal times in the order given.
    auto signatures = timeSignatures;
    std::stable_sort (signatures.begin(), signatures.end(),
                      [] (const auto& a, const auto& b) { return a.startTime < b.startTime; });

    constexpr auto never = std::numeric_limits<double>::max();
    size_t next = 1;
    // The first signature holds from the first beat, whatever its start time. A numerator below 1
    // counts as 1.
    auto numerator = std::max (1, signatures.front().numerator);
    auto nextChange = next < signatures.size() ? signatures[next].startTime : never;
    int barNumber = 1;
    int beatNumber = firstBeatNumber;
    bool previousCompletedBar = false;

    for (const auto time : times)
    {
        if (time >= nextChange)
        {
            numerator = std::max (1, signatures[next].numerator);
            ++next;
            nextChange = next < signatures.size() ? signatures[next].startTime : never;
            beatNumber = 1;
            // A change of signature starts a new bar. If the beat before it completed its bar, the
            // bar number has already gone up and must not rise twice.
            if (!previousCompletedBar)
                ++barNumber;
        }

        if (!barsOnly)
            snapshot.bars.push_back ({ (float) time, barNumber, beatNumber, 0 });
        else if (beatNumber == 1)
            snapshot.bars.push_back ({ (float) time, barNumber, 1, 0 });

        // Not a test for equality, so that a firstBeatNumber above the numerator still closes the
        // bar.
        previousCompletedBar = beatNumber >= numerator;
        if (previousCompletedBar)
        {
            ++barNumber;
            beatNumber = 1;
        }
        else
        {
            ++beatNumber;
        }
    }
}

// Needs markers sorted by start: all from the first one that starts at or after the song's end are
// removed. With a length of 180, a marker from 175 to 190 is cut to 180 and one starting at 180
// goes.
int fitMarkersToSong (juce::ValueTree& markers, double songLength)
{
    int kept = 0;
    for (; kept < markers.getNumChildren(); ++kept)
    {
        auto marker = markers.getChild (kept);
        // Written as a negation so that a start or length that is not a number ends the loop as
        // well.
        if (!((double) marker[IDs::startTime] < songLength))
            break;

        if ((double) marker[IDs::endTime] > songLength)
            marker.setProperty (IDs::endTime, songLength, nullptr);
    }

    while (markers.getNumChildren() > kept)
        markers.removeChild (markers.getNumChildren() - 1, nullptr);

    return kept;
}

int convertLabChordLabels (juce::ValueTree& chordTree, double songLength, double fallbackLength)
{
    // The fallback also replaces a length that is not a number, as such a comparison is false.
    if (!(songLength > 0.0))
        songLength = fallbackLength;

    const auto kept = fitMarkersToSong (chordTree, songLength);
    for (auto marker : chordTree)
    {
        const auto label = marker[IDs::markerText].toString();
        if (label.contains (":"))
        {
            // "A:min" becomes "Amin" and "A:maj" becomes "A", while "C:maj7" becomes "Cmaj7",
            // since only a quality of exactly "maj" is dropped.
            auto quality = label.fromFirstOccurrenceOf (":", false, false);
            if (quality == "maj")
                quality.clear();
            marker.setProperty (IDs::markerText, label.upToFirstOccurrenceOf (":", false, false) + quality, nullptr);
        }
    }

    return kept;
}

// Returns the first match in the order of the walk, which the standard library does not specify,
// or an empty string.
std::string findLabFileFor (const std::string& songPath, const std::string& rootFolder,
                            const std::string& acceptedExtensions)
{
    namespace fs = std::filesystem;

    std::string wanted;
    try
    {
        wanted = lookupName (fs::path (songPath).stem().string());
    }
    catch (...)
    {
        return {};
    }

    // Errors of the walk itself (a root that cannot be opened) reach the caller.
    for (auto entry = fs::recursive_directory_iterator (rootFolder); entry != fs::recursive_directory_iterator();
         ++entry)
    {
        // With an error code the queries on an entry do not throw, so one unreadable entry does
        // not end the search.
        std::error_code error;
        const auto& path = entry->path();

        if (entry->is_directory (error))
        {
            // Both tests are needed: a leading dot does not begin an extension, so ".git" has
            // none, while "song.git" is caught by its extension.
            if (path.filename() == ".git" || path.extension() == ".git")
                entry.disable_recursion_pending();
            continue;
        }

        const bool regular = entry->is_regular_file (error);
        if (error)
        {
            std::cout << "findLabFileFor: Error caught in directory iteration" << std::endl;
            continue;
        }

        if (!regular || !equalsIgnoringAsciiCase (lookupName (path.stem().string()), wanted))
            continue;

        const auto extension = path.extension().string();
        // acceptedExtensions is one string that is searched for the extension with its dot,
        // case-sensitively. A file without an extension is accepted on its name alone.
        if (extension.empty() || acceptedExtensions.find (extension) != std::string::npos)
            return path.string();
    }

    return {};
}
} // namespace AnnotationFiles
