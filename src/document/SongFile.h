#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

class SongFolderRules;

/** The ".song" file: the framework's XML form of one juce::ValueTree whose type is "SongData".

    Every tree is an element named by its type, every property an attribute holding the value's text,
    every child tree a child element in child order; UTF-8 with the framework's XML declaration.
    Loading brings old files forward and normalisation gives every song the standard children, so the
    models always find the trees they expect. Saving goes through a temporary file beside the target
    and an atomic replace, so a failed save never damages the song that was there.

    The file is outside input: it is screened and parsed from its text alone (SafeXml), so no entity or
    document type in it can pull other files into the song, and a file too large or nested too deeply
    is "Not a valid song file" instead of a crash.
*/
class SongFile
{
public:
    /** What a quick read takes from a song file without opening the song. */
    struct Info
    {
        bool isValid = false;
        juce::String songName, albumName, artistName;
        bool isVideo = false;         ///< "sourceMediaType" is exactly "video"
        juce::String storedAudioPath; ///< "audioFilename" resolved against the song file, or empty
        juce::String playbackPath;    ///< the audio to play: the extracted audio of a video song, else storedAudioPath
    };

    /** Reads a song file into `songTree` and brings legacy content forward; the tree is not yet
        normalised. The rules that edits keep are applied to what is read: markers out of order in
        their lane are sorted by start, a marker ending before it starts ends at its start, chord labels
        and names longer than maxLabelLength and maxNameLength are cut (the texts of other lanes are kept
        whole); a time that is not a finite number,
        bars out of time order or an element of more than maxPropertiesPerElement attributes make the
        file "Not a valid song file". On failure `songTree` is left as it was and the result carries the reason.
    */
    static juce::Result load (const juce::File& file, juce::ValueTree& songTree);

    /** As load, from the file's text. */
    static juce::Result parse (const juce::String& xmlText, juce::ValueTree& songTree);

    /** Brings a song tree into the standard shape: a "uuid" when it has none (through the undo manager),
        every missing standard child appended in the standard order (without undo), "WaveView" inside
        "Workspace", the master volume in "DspData" when one is given (without undo) and a time signature
        "4" at bar 0 in front of the others when the first does not stand at bar 0 (through the undo manager).
        Children already present keep their places; unknown children stay as they are.
    */
    static void normalise (juce::ValueTree& songTree, juce::UndoManager* undoManager,
                           std::optional<float> masterVolume = std::nullopt);

    /** As normalise, drawing a missing "uuid" from the given generator. */
    static void normalise (juce::ValueTree& songTree, juce::UndoManager* undoManager, std::optional<float> masterVolume,
                           juce::Random& random);

    /** The types of the standard children, in the order normalisation creates them. */
    static const std::vector<juce::Identifier>& getStandardChildTypes();

    /** A new song identity: six characters, a letter first, then letters and digits. */
    static juce::String makeUuid (juce::Random& random);

    /** Sets "version" and "songFormatVersion" to the current ones (without undo), as every save does. */
    static void stampVersion (juce::ValueTree& songTree);

    /** The XML of a song tree, as the framework would make it (an element per tree, an attribute per
        property, binary values as "base64:" attributes) except that numbers with a fraction are written
        in the shortest form that reads back exactly, with '.' whatever the process's locale is. The
        framework's own number text follows the global C++ locale, which would write "1,5".
        Empty for an invalid tree.
    */
    static std::unique_ptr<juce::XmlElement> createXml (const juce::ValueTree& songTree);

    /** Writes the tree's XML (createXml) to the target through a temporary file and an atomic replace. */
    static juce::Result write (const juce::ValueTree& songTree, const juce::File& target, int lineWrapLength);

    /** Writes XML to the target through a temporary file beside it and an atomic replace. A failure
        leaves the target as it was and removes the temporary file. A target without write permission
        (made read-only) is not replaced, and the result says so. A target that is a symbolic link
        is written where the link points and stays a link (see findFileToReplace).
    */
    static juce::Result write (const juce::XmlElement& xml, const juce::File& target, int lineWrapLength);

    /** True for a file without any write permission, as juce::File::setReadOnly leaves it. */
    static bool isReadOnly (const juce::File& file);

    /** The temporary files that saves of the song file left beside it when they were cut short (the
        program killed while writing): "<name>_temp<hex number>.<extension>", with "(<n>)" before the
        extension when that name was taken. Nothing else in the folder matches, and nothing beside a song
        file that is not in a song folder (where such a name may be the user's own). For a song file that is
        a symbolic link they are looked for beside the file it points at.
    */
    static juce::Array<juce::File> findStaleTemporaryFiles (const juce::File& file);

    /** Takes name, album, artist and the audio paths from a song file without opening the song.
        An unreadable file, or one whose root is not "SongData", gives an Info that is not valid.
    */
    static Info readInfo (const juce::File& songFile, const SongFolderRules& rules);

    static constexpr const char* currentVersion = "5.2.00";
    static constexpr const char* currentFormatVersion = "1.0";
    static constexpr int documentLineWrap = 120; ///< line wrap of a document's full save
    static constexpr int plainLineWrap = 60;     ///< the framework's default, for plain writes of a tree
    static constexpr juce::int64 maxFileBytes = 64 * 1024 * 1024; ///< larger files are not read

    static constexpr int maxLabelLength = 256;           ///< a chord's label ("markerText") is cut to this on reading
    static constexpr int maxNameLength = 1024;           ///< the song's, album's and artist's names are cut to this
    static constexpr int maxPropertiesPerElement = 1000; ///< an element with more attributes is not valid

    static constexpr const char* notValidMessage = "Not a valid song file";
    static constexpr const char* notParsedMessage = "The document contains errors and couldn't be parsed!";
    static constexpr const char* noXmlMessage = "Couldn't create the song document XML";
    static constexpr const char* cannotWriteMessage = "Couldn't write to the file";
    static constexpr const char* cannotReplaceMessage = "Couldn't atomically replace the song file";

private:
    static void migrateLegacyContent (juce::ValueTree& songTree);
};
