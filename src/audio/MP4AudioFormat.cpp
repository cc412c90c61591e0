/*
 * Offers MP4Reader under four file extensions; the base class's createNonEmptyReader builds it and
 * deals with a stream that yields no samples.
 */
#include "audio/MP4AudioFormat.h"

#include "audio/MP4Reader.h"

MP4AudioFormat::MP4AudioFormat()
    : ReadOnlyCompressedAudioFormat ("MP4 file", juce::StringArray { ".m4a", ".wma", ".aif", ".aiff" })
{
}

juce::AudioFormatReader* MP4AudioFormat::createReaderFor (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
{
    return createNonEmptyReader<MP4Reader> (sourceStream, deleteStreamIfOpeningFails);
}
