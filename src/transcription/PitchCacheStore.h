#pragma once

#include "transcription/AAudioToPitch.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

// Where a note group's caches live and how they are written and read back. Group names come from the
// song file, so a name is used as a file name only when it cannot leave the song's "pitch" folder:
// names with a path separator, "." and ".." are refused, and every resolved path (links followed) must
// lie inside the song folder, for reading and writing alike.

/** True when the group name can be used as a cache file name. */
bool isSafeGroupFileName (const juce::String& groupName);

/** The song's "pitch" folder, or nothing when it would not lie inside the song folder. */
std::optional<juce::File> pitchCacheFolder (const juce::File& songFolder);

/** The cache file of a group (extension ".notes" or ".pitches") in the song's "pitch" folder, or
    nothing when the name is refused or the resolved file would lie outside the song folder.
*/
std::optional<juce::File> pitchCacheFile (const juce::File& songFolder, const juce::String& groupName,
                                          const juce::String& extension);

/** True when the file, with links followed as far as they exist, lies inside the folder. */
bool resolvesInside (const juce::File& file, const juce::File& folder);

/** Moves the song's "pitch" folder aside (to "pitch.old", "pitch.old-2", ... in the song folder), so
    that results of an earlier stem generation are never deleted. True when there was nothing to move
    or it was moved; the new name is given back when moved.
*/
bool movePitchFolderAside (const juce::File& songFolder, juce::File* movedTo = nullptr);

/** The header values of the pitch cache file; the defaults are those of the note model. */
struct PitchSpectrumHeader
{
    float secondsPerFrame = 0.024f;
    float lowestFrequency = 27.5f;
    float highestFrequency = 4434.922f; // 27.5 * 2^(88/12), the row above the 88th
    int32_t binsPerOctave = 12;
};

/** The header values for pitch data that the transcriber made: its frame period, its lowest row's
    frequency and the frequency one row above its last, twelve rows to the octave.
*/
PitchSpectrumHeader pitchCacheHeaderFor (const AAudioToPitch& transcriber);

/** Tells the user once that cache files of a newer format were refused: the first refused group since
    the set was last emptied posts the warning; later ones are only logged.
*/
class NewerFormatNotice
{
public:
    static constexpr const char* warningTitle = "Newer song data";
    static constexpr const char* warningText =
        "This song's note or pitch data was saved by a newer version of Lyrevale and cannot be read by this version.";
    static constexpr const char* warningAdvice =
        "Please update Lyrevale to display this data. It has not been automatically replaced.";

    /** postWarning is called (it should show the warning asynchronously) once per set of refusals. */
    explicit NewerFormatNotice (std::function<void()> postWarning)
        : post (std::move (postWarning))
    {
    }

    void reportNewerFormat (const juce::String& groupName, const juce::String& fileText);

    bool isUnreadable (const juce::String& groupName) const;

    /** A forced request for the group tries it again. */
    void forget (const juce::String& groupName);

    /** A restore of the song starts afresh. */
    void clear() { unreadableGroups.clear(); }

private:
    std::function<void()> post;
    std::set<juce::String> unreadableGroups; // names as lower case
};

using PitchResultsMap = std::map<juce::String, std::shared_ptr<AAudioToPitch::OutputResults>>;

/** Writes what of the results is not yet saved to the group's caches in the song folder and sets the
    saved flags of what was written. Refused names and paths write nothing and return false; a failed
    write is logged and leaves its flag clear so that the next save tries again.
*/
bool writePitchCache (const juce::File& songFolder, const juce::String& groupName,
                      AAudioToPitch::OutputResults& results, const PitchSpectrumHeader& header = {});

/** Reads a group's caches from the song folder and stores the results in the map under the name.
    False when there is no note file, when the name or a path is refused, when the note file cannot be
    read, or when a file is of a newer format (reported to the notice). A melodic group whose spectrum
    file is missing or damaged keeps its notes, without the spectrum, rather than being transcribed
    again over the notes the user may have edited.
*/
bool readPitchNoteResults (const juce::File& songFolder, const juce::String& groupName, PitchResultsMap& results,
                           NewerFormatNotice& notice);
