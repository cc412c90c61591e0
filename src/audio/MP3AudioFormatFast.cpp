#include "audio/MP3AudioFormatFast.h"

#include "audio/MP3ReaderFast.h"

#include <memory>

MP3AudioFormatFast::MP3AudioFormatFast()
    : juce::AudioFormat ("MP3 file", juce::StringArray { ".mp3" })
{
}

MP3AudioFormatFast::~MP3AudioFormatFast() = default;

juce::AudioFormatReader* MP3AudioFormatFast::createReaderFor (juce::InputStream* sourceStream,
                                                              bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<MP3ReaderFast> (sourceStream);
    if (reader->lengthInSamples >= 1)
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->releaseInputStream();

    return nullptr;
}
