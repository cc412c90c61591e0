#pragma once

#include <string>
#include <utility>

/** What a decoder of one compressed audio stream knows of the stream once it has opened it. */
class AudioDecoderBase
{
public:
    explicit AudioDecoderBase (std::string fileNameToUse)
        : fileName (std::move (fileNameToUse))
    {
    }

    virtual ~AudioDecoderBase() = default;

    /** The file the decoder opens by name; empty when it decodes a stream. */
    const std::string& getFileName() const noexcept { return fileName; }

    int getNumChannels() const noexcept { return channels; }
    int getSampleRate() const noexcept { return sampleRate; }

    /** Length of the stream in seconds, as its container gives it. */
    float getDuration() const noexcept { return duration; }

protected:
    std::string fileName;
    int channels = 2;
    int sampleRate = 44100;
    float duration = 0.0f;
};
