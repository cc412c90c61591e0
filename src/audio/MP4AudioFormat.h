#pragma once

#include "audio/ReadOnlyCompressedAudioFormat.h"

/** Reads M4A, WMA and AIFF files, and any other stream FFmpeg decodes (video soundtracks), through
    `MP4Reader`. The audio engine registers it after the framework's own formats, so an extension
    they also claim (".aif") stays theirs when looked up by extension.
*/
class MP4AudioFormat : public ReadOnlyCompressedAudioFormat
{
public:
    MP4AudioFormat();

    /** A reader for a stream that decodes to at least one sample, else null (the stream is then
        deleted only when the caller asks for that). */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;
};
