#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

/** What the compressed formats read through FFmpeg share: any rate and bit depth the stream has,
    mono and stereo, no quality options and no writer; and a reader factory that hands out only
    readers of at least one sample.
*/
class ReadOnlyCompressedAudioFormat : public juce::AudioFormat
{
public:
    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                              const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    using juce::AudioFormat::createWriterFor;

protected:
    using juce::AudioFormat::AudioFormat;

    /** Makes a reader over the stream; one of length 0 is deleted and null returned, the stream with
        it only when the caller asks for that (the reader type has `releaseInputStream`). */
    template<typename ReaderType>
    static juce::AudioFormatReader* createNonEmptyReader (juce::InputStream* sourceStream,
                                                          bool deleteStreamIfOpeningFails)
    {
        auto reader = std::make_unique<ReaderType> (sourceStream);
        if (reader->lengthInSamples >= 1)
            return reader.release();

        if (!deleteStreamIfOpeningFails)
            reader->releaseInputStream();

        return nullptr;
    }
};
