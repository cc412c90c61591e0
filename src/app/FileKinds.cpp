#include "app/FileKinds.h"

#include "document/SongFolderRules.h"

namespace detail
{
bool isChordLabelFile (const juce::File& file)
{
    // Label files of section analysers come as "*.sec*" files or inside "segment..." folders.
    return file.hasFileExtension ("lab") || file.getFileExtension().contains ("sec") ||
           file.getParentDirectory().getFileName().contains ("segment");
}
} // namespace detail

FileKinds::Kind FileKinds::getKind (const juce::File& file, juce::AudioFormatManager& formats)
{
    if (isVideoFile (file))
        return Kind::video;
    if (findAudioFormatForFile (formats, file) != nullptr)
        return Kind::audio;
    if (file.hasFileExtension (SongFolderRules::songFileExtension))
        return Kind::songDocument;
    if (file.hasFileExtension (".lvpl"))
        return Kind::playlist;
    if (file.hasFileExtension ("lrc"))
        return Kind::lyrics;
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
    if (!file.existsAsFile())
        return false;

    const auto extensions =
        juce::StringArray::fromTokens (juce::String (videoFilePattern).removeCharacters ("*"), ";", {});
    const auto extension = file.getFileExtension();
    for (const auto& candidate : extensions)
        if (extension.equalsIgnoreCase (candidate))
            return true;
    return false;
}

juce::AudioFormat* FileKinds::findAudioFormatForFile (juce::AudioFormatManager& formats, const juce::File& file)
{
    // ".mogg" files are Ogg Vorbis files with a header that the Ogg reader skips.
    const auto target = file.hasFileExtension (".mogg") ? file.withFileExtension (".ogg") : file;
    if (target.getFileExtension().isEmpty())
        return nullptr;
    return formats.findFormatForFileExtension (target.getFileExtension());
}

juce::Array<juce::File> FileKinds::findAudioFilesInFolder (const juce::File& folder, juce::AudioFormatManager& formats,
                                                           int maxFiles)
{
    juce::Array<juce::File> audioFiles;
    if (!folder.isDirectory())
        return audioFiles;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFiles))
        if (findAudioFormatForFile (formats, entry.getFile()) != nullptr)
            audioFiles.add (entry.getFile());

    if (audioFiles.size() > maxFiles)
        audioFiles.clear();
    return audioFiles;
}
