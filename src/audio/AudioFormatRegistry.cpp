#include "audio/AudioFormatRegistry.h"

#include "audio/MP4AudioFormat.h"

void AudioFormatRegistry::registerFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();

    // After the framework's formats, so that ".aif" and ".aiff" stay with its own AIFF reader.
    manager.registerFormat (new MP4AudioFormat(), false);
}

juce::AudioFormat* AudioFormatRegistry::findFormatForFile (juce::AudioFormatManager& manager, const juce::File& file)
{
    // ".mogg" files are Ogg Vorbis files with a header that the Ogg reader skips.
    const auto extension = file.hasFileExtension (".mogg") ? juce::String (".ogg") : file.getFileExtension();
    return extension.isNotEmpty() ? manager.findFormatForFileExtension (extension) : nullptr;
}

juce::AudioFormatManager& AudioFormatRegistry::getSharedManager()
{
    static juce::AudioFormatManager shared;
    static const bool registered = (registerFormats (shared), true);
    juce::ignoreUnused (registered);
    return shared;
}
