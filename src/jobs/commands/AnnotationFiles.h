#pragma once

#include "document/Identifiers.h"
#include "models/BeatTimings.h"
#include "models/TimeSignature.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>
#include <string>
#include <vector>

/** Annotation files that users bring beside a song: chord and section label files (".lab": one
    "start end label" line per marker, times in seconds) and beats files (".beats", ".txt": one beat
    per line, its time in seconds and optionally its number in the bar, 1 the downbeat).

    The files come from other tools or from hand: a line that cannot be read, a time that is not a
    finite number or that runs backwards, a file too large to be an annotation or one whose bytes
    are not text all give an error that names the line, and nothing is read from such a file.
    Numbers are read in the C locale. Message thread or any thread: nothing here touches a model.
*/
namespace AnnotationFiles
{
/** The colour of every imported marker (a light beige), as ARGB. */
constexpr juce::uint32 importedMarkerArgb = 0xfff5f5dc;

/** The colour's text as "markerColor" holds colours (hexadecimal ARGB, as juce::Colour writes it). */
inline juce::String importedMarkerColourText()
{
    return juce::String::toHexString ((int) importedMarkerArgb);
}

/** Annotation files are small; anything larger is refused unread. */
constexpr juce::int64 maxFileBytes = 32 * 1024 * 1024;

/** True for a section file: an extension (with its dot) containing "sec", or an enclosing folder,
    below the file system's root, whose name (without extension) contains "section", "seglab" or
    "segment"; case is ignored. Otherwise a label file holds chords.
*/
bool isSectionLabExtension (const juce::File& file);

/** A file's text: a byte-order mark selects UTF-16 or UTF-8, otherwise the bytes must be UTF-8.
    A file that is missing or cannot be read, is larger than maxFileBytes or is not text gives an
    error (for bytes that are not UTF-8 or UTF-16, or a zero character, naming the line they are on).
    An empty file gives "".
*/
juce::Result loadText (const juce::File& file, juce::String& text);

/** Appends the markers of a label file's text to destination ("Marker" children with "startTime",
    "endTime", "markerText"), at the end, without undo manager; on an error nothing is appended.

    Every line is "start end label": two numbers of seconds, then the label (the rest of the line
    without surrounding white space; it may hold spaces, and may be empty). The end may not come
    before the start, nor a start before the start of the line above.

    Chord mode merges runs of lines with one label into one marker from the first line's start to
    the last line's end; a line with an empty label (a line of white space counts as one) adds no
    marker and ends the run before it. Section mode adds one marker per line and skips lines of
    white space.
*/
juce::Result parseLabText (const juce::String& text, bool chordMode, juce::ValueTree& destination);

/** loadText, then parseLabText. */
juce::Result importSectionLabFile (const juce::File& file, bool chordMode, juce::ValueTree& destination);

/** A label file as a tree of type "SectionTimings" (section file) or "Chords" (chord file) with
    IDs::LabFilename set and every marker coloured importedMarkerArgb; invalid on an error.
*/
juce::Result readLabFileTree (const juce::File& file, juce::ValueTree& result);

/** The beats of a beats file. */
struct BeatsFileContents
{
    /** One time in seconds per beat, later than the one before; never null. */
    std::shared_ptr<std::vector<double>> times = std::make_shared<std::vector<double>>();

    /** One number per beat (a line without one repeats the line above's), or null when the first
        beat has none.
    */
    std::shared_ptr<std::vector<int>> numbers;
};

/** The largest beat number a beats file may give (the beats in a bar). */
constexpr int maxBeatNumber = 64;

/** Reads the beats of a beats file's text. Lines of white space are skipped; every other line is a
    time in seconds (finite, later than the beat above; negative for a beat before the song starts),
    optionally followed by the beat's number in the bar, 0 (outside the bars) to maxBeatNumber (a whole
    number, also written as a decimal, "1.0"); what follows is ignored.
*/
juce::Result parseBeatsText (const juce::String& text, BeatsFileContents& contents);

/** Leaves out the numbered beats before the first one in a bar: those numbered 0 lie outside the
    bars (the song's own export starts with them), so the bars start at the first beat after them.
    Beats without numbers, or all outside the bars, are kept.
*/
void dropBeatsBeforeTheBars (BeatsFileContents& contents);

/** loadText, then parseBeatsText. */
juce::Result readBeatsFile (const juce::File& file, BeatsFileContents& contents);

/** The time signatures that numbered beats give (denominator 4, bar -1): each bar whose last beat
    number differs from the bar before it starts one at its downbeat, a leading pickup gives one at
    0 s with the pickup's last number; the last bar is never measured. Empty with fewer than two
    downbeats.
*/
std::vector<TimeSignature> timeSignaturesFromBeatNumbers (const std::vector<double>& times,
                                                          const std::vector<int>& numbers);

/** Fills snapshot.bars from beat times: the first beat has the number firstBeatNumber, bars follow
    the numerators of the time signatures (sorted by time; a new signature starts a new bar at the
    first beat at or after its start). barsOnly keeps the downbeats alone ({time, bar, 1}), else
    every beat gets its entry ({time, bar, beat}). Bars count from 1. Nothing without signatures.
*/
void buildBarListFromBeatTimes (const std::vector<double>& times, const std::vector<TimeSignature>& timeSignatures,
                                BeatTimings& snapshot, int firstBeatNumber, bool barsOnly);

/** Fits the markers of a label file, in the file's order, to a song of songLength seconds: markers
    that start at or after its end are removed, one that runs past it ends there. Without undo
    manager. Returns the number of markers left.
*/
int fitMarkersToSong (juce::ValueTree& markers, double songLength);

/** Fits a chord tree read from a label file to a song of songLength seconds (a length that is not
    above 0 uses fallbackLength) as fitMarkersToSong does; labels of the form root:quality become root and quality ("C:maj" → "C",
    "A:min" → "Amin", "G:7" → "G7"). Without undo manager. Returns the number of markers left.
*/
int convertLabChordLabels (juce::ValueTree& chordTree, double songLength, double fallbackLength);

/** The annotation file of a song somewhere below rootFolder: a file whose name, normalised as song
    names are for lookups (track numbers, bracketed remarks and punctuation gone, a trailing
    "(rema..." cut), equals the song file's, ignoring ASCII case, and whose extension (with its dot)
    is empty or occurs in acceptedExtensions (".lab.txt"). ".git" folders are not entered. The
    file's full path, or empty. A root folder that cannot be walked throws the file system's error;
    an entry whose status cannot be read is logged and passed over.
*/
std::string findLabFileFor (const std::string& songPath, const std::string& rootFolder,
                            const std::string& acceptedExtensions);
} // namespace AnnotationFiles
