#pragma once

#include "audio/ReadOnlyCompressedAudioFormat.h"

/** Reads MP3 files through `MP3ReaderFast`, with their exact length known on opening. The audio
    loader asks it first for every ".mp3" file; it is not registered in the engine's format manager,
    whose own MP3 format reads what this one rejects.
*/
class MP3AudioFormatFast : public ReadOnlyCompressedAudioFormat
{
public:
    MP3AudioFormatFast();

    /** A reader for a stream that decodes to at least one sample, else null (the stream is then
        deleted only when the caller asks for that). */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
