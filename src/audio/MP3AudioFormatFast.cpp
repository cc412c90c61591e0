/*
 * Ties the ".mp3" extension to MP3ReaderFast and leaves building the reader, and turning down
 * streams without samples, to the base class's createNonEmptyReader.
 */
#include "audio/MP3AudioFormatFast.h"

#include "audio/MP3ReaderFast.h"

MP3AudioFormatFast::MP3AudioFormatFast()
    : ReadOnlyCompressedAudioFormat ("MP3 file", juce::StringArray { ".mp3" })
{
}

juce::AudioFormatReader* MP3AudioFormatFast::createReaderFor (juce::InputStream* sourceStream,
                                                              bool deleteStreamIfOpeningFails)
{
    return createNonEmptyReader<MP3ReaderFast> (sourceStream, deleteStreamIfOpeningFails);
}
