/*
 * Sorts a file into one kind by a chain of tests, of which the first match decides. Video and
 * audio are tested first, through the shared extension rules and the registered audio formats; the
 * rest go by extension or folder name.
 */
#include "app/FileKinds.h"

#include "audio/AudioFormatRegistry.h"
#include "document/SongFolderRules.h"

namespace detail
{
bool isChordLabelFile (const juce::File& file)
{
    // Label files of section analysers come as "*.sec*" files or inside "segment..." folders, in
    // whatever case the tool or the user wrote them ("Song.SEC", "Segments").
    return file.hasFileExtension ("lab") || file.getFileExtension().containsIgnoreCase ("sec") ||
           file.getParentDirectory().getFileName().containsIgnoreCase ("segment");
}
} // namespace detail

FileKinds::Kind FileKinds::getKind (const juce::File& file, juce::AudioFormatManager& formats)
{
    // A file that both this test and the audio test would accept counts as a video.
    if (isVideoFile (file))
        return Kind::video;
    if (AudioFormatRegistry::findFormatForFile (formats, file) != nullptr)
        return Kind::audio;
    if (file.hasFileExtension (SongFolderRules::songFileExtension))
        return Kind::songDocument;
    if (file.hasFileExtension (".lvpl"))
        return Kind::playlist;
    if (file.hasFileExtension ("lrc"))
        return Kind::lyrics;
    // This comes before the ".txt" test, so "Segments/song.txt" is a chord label file, not a beats
    // list.
    if (detail::isChordLabelFile (file))
        return Kind::chordLabels;
    if (file.hasFileExtension ("beats") || file.hasFileExtension ("txt"))
        return Kind::beatsList;
    if (file.hasFileExtension ("mset"))
        return Kind::labelColourSchemes;
    if (file.hasFileExtension ("mid") || file.hasFileExtension ("midi"))
        return Kind::midi;
    return Kind::unrecognised;
}

bool FileKinds::isVideoFile (const juce::File& file)
{
    // A folder or a missing path with a video extension is not a video.
    return file.existsAsFile() && SongFolderRules::hasVideoExtension (file);
}
