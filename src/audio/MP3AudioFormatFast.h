#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Reads MP3 files through `MP3ReaderFast`, with their exact length known on opening. It writes
    nothing. The audio loader asks it first for every ".mp3" file; it is not registered in the
    engine's format manager, whose own MP3 format reads what this one rejects.
*/
class MP3AudioFormatFast : public juce::AudioFormat
{
public:
    MP3AudioFormatFast();
    ~MP3AudioFormatFast() override;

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
