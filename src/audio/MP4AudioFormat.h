#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads M4A, WMA and AIFF files, and any other stream FFmpeg decodes (video soundtracks), through
    `MP4Reader`. It writes nothing. The audio engine registers it after the framework's own formats,
    so an extension they also claim (".aif") stays theirs when looked up by extension.
*/
class MP4AudioFormat : public juce::AudioFormat
{
public:
    MP4AudioFormat();
    ~MP4AudioFormat() override;

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** A reader for a stream that decodes to at least one sample, else null (the stream is then
        deleted only when the caller asks for that). */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream,
                                              bool deleteStreamIfOpeningFails) override;

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;
};
