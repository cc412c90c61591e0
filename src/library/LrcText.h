#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

/** Reading and writing of lyric texts: LRC files ("[mm:ss.xx] text" lines with "[key:value]" tags)
    and plain text spread evenly over a song. The results are free-standing "Lyric" trees with one
    "Marker" child per line ("startTime", "endTime", "markerText"), which LyricDataModel moves into
    the song. Pure functions, any thread.
*/
namespace LrcText
{
/** The text of a gap (an instrumental passage) between sung lines. */
inline const juce::String gapText { "..." };

/** One LRC line taken apart: the content of its first bracket group and the text after it. */
struct LineParts
{
    juce::String error;   ///< empty when the line is well formed
    juce::String bracket; ///< between the first "[" and its matching "]"
    juce::String text;    ///< after that "]", leading blanks removed
};

LineParts parseLine (const juce::String& line);

/** The seconds a time tag's content ("mm:ss", "mm:ss.xx", "mm:ss.xxx") stands for; the digits
    after the point are a decimal fraction of a second. -1 when the content is no time.
*/
double parseTimeTag (const juce::String& content);

/** "[mm:ss.xx]" of a time, rounded to the nearest hundredth (minutes above 99 take three digits;
    negative times are written as 0).
*/
juce::String formatTimeTag (double seconds);

/** What an LRC text holds. */
struct ParsedLrc
{
    juce::ValueTree lyric;                                      ///< type "Lyric", the timed lines
    std::vector<std::pair<juce::String, juce::String>> tags;    ///< known tags (lower-case key, value), in order
    juce::StringArray errors;                                   ///< the bad lines' error texts, in order
    bool failed = false;                                        ///< too many bad lines: nothing to apply
};

/** Bad lines tolerated in one LRC text; the next one makes the whole text fail. */
constexpr int maxBadLines = 3;

/** Reads an LRC text; the end times are filled in with the song length. */
ParsedLrc parseLrc (const juce::String& text, double songLengthSeconds);

/** Whether an LRC text has lines to import: no more bad lines than tolerated and at least one timed
    line (tags alone are no lyrics).
*/
bool holdsLines (const juce::String& text);

/** Spreads the non-blank lines of a plain text over the song (180 s when the length is 1 s or
    less), with gap lines before the first and after the last (5 s each, a quarter of the song at
    most); end times filled in.
*/
juce::ValueTree spreadPlainText (const juce::String& text, double songLengthSeconds);

/** Each line ends where the next starts; the last at the song length. Lines are not reordered. */
void fillEndTimes (juce::ValueTree& lyric, double songLengthSeconds);

/** The lines of a text split at LF, CR or CR LF. */
juce::StringArray splitLines (const juce::String& text);

/** A new "Marker" tree of a line. */
juce::ValueTree makeLine (double startSeconds, const juce::String& text);

/** The stored form of a time: the text of its single-precision value. */
juce::String timeToText (double seconds);
} // namespace LrcText
