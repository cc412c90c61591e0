#include "document/SongDocumentServices.h"

#include "document/SongFolderRules.h"

// Without an audio engine the formats are those songs are made from; ".mogg" is Ogg Vorbis, which
// the document asks for under ".ogg", so the patterns leave it out.
juce::String SongDocumentServices::getAudioFileWildcard()
{
    juce::StringArray patterns;
    for (const auto& extension : juce::StringArray::fromTokens (SongFolderRules::songAudioExtensions, ";", {}))
        if (extension != "mogg")
            patterns.add ("*." + extension);
    return patterns.joinIntoString (";");
}

bool SongDocumentServices::hasAudioFormatForExtension (const juce::String& extension)
{
    return extension.startsWithChar ('.') && SongFolderRules::hasSongAudioExtension (juce::File ("/a" + extension));
}

std::vector<juce::File> SongDocumentServices::findStemAudioFiles (const juce::File& folder, int maxFiles)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false);
    files.sort();

    std::vector<juce::File> stems;
    for (const auto& file : files)
    {
        if ((int) stems.size() >= maxFiles)
            break;
        const auto extension = file.getFileExtension().toLowerCase();
        if (hasAudioFormatForExtension (extension == ".mogg" ? juce::String (".ogg") : extension))
            stems.push_back (file);
    }
    return stems;
}

SongDocumentServices& SongDocumentServices::getNone()
{
    static SongDocumentServices none;
    return none;
}
