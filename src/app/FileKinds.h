#pragma once

#include "document/SongFolderRules.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** What a file that is opened (dropped, chosen, named on the command line) is taken to be.

    The kinds are tested in a fixed order and the first that matches wins, so a ".txt" file is a
    beats list only when no earlier kind claimed it. Extension tests ignore case; the "contains"
    tests of chord label files ("sec" in the extension, "segment" in the parent folder's name) do not.
*/
class FileKinds
{
public:
    enum class Kind
    {
        video,              ///< a video whose soundtrack becomes a song
        audio,              ///< an audio file that becomes a song
        songDocument,       ///< a ".song" file
        playlist,           ///< a ".lvpl" playlist
        lyrics,             ///< an LRC lyrics file for the open song
        chordLabels,        ///< a chord or section label file for the open song
        beatsList,          ///< a list of beat times for the open song
        labelColourSchemes, ///< a ".mset" file of marker label-colour schemes
        midi,               ///< a MIDI file for the open song's notes
        unrecognised
    };

    /** The kind of a file that exists as a file; `formats` decides what counts as audio. */
    static Kind getKind (const juce::File& file, juce::AudioFormatManager& formats);

    /** The video extensions as an open-dialog pattern. */
    static constexpr const char* videoFilePattern = SongFolderRules::videoFilePattern;

    /** True when the file exists as a file and its extension (any case) is one of the video pattern's. */
    static bool isVideoFile (const juce::File& file);
};
