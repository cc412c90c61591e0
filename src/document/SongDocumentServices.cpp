#include "document/SongDocumentServices.h"

#include "document/SongFolderRules.h"
#include "stems/StemsDataModel.h"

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
    return StemsDataModel::findStemAudioFiles (folder, maxFiles);
}

SongDocumentServices& SongDocumentServices::getNone()
{
    static SongDocumentServices none;
    return none;
}
