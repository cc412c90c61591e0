#include "audio/MP4AudioFormat.h"

#include "audio/MP4Reader.h"

#include <memory>

MP4AudioFormat::MP4AudioFormat()
    : juce::AudioFormat ("MP4 file", juce::StringArray { ".m4a", ".wma", ".aif", ".aiff" })
{
}

MP4AudioFormat::~MP4AudioFormat() = default;

juce::AudioFormatReader* MP4AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    auto reader = std::make_unique<MP4Reader> (sourceStream);
    if (reader->lengthInSamples >= 1)
        return reader.release();

    if (!deleteStreamIfOpeningFails)
        reader->releaseInputStream();

    return nullptr;
}
