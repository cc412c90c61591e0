#pragma once

#include <juce_core/juce_core.h>

namespace lyrevale::test
{
/** An input stream over a copy of some bytes that can be told to fail: reads from a given byte on
    report an error (-1), and its destruction is recorded in a flag the test owns. */
class TrackedInputStream : public juce::InputStream
{
public:
    TrackedInputStream (const juce::MemoryBlock& bytes, bool* destroyedFlag = nullptr, juce::int64 failFromByte = -1)
        : data (bytes)
        , destroyed (destroyedFlag)
        , failFrom (failFromByte)
    {
    }

    ~TrackedInputStream() override
    {
        if (destroyed != nullptr)
            *destroyed = true;
    }

    juce::int64 getTotalLength() override { return (juce::int64) data.getSize(); }
    bool isExhausted() override { return position >= (juce::int64) data.getSize(); }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit ((juce::int64) 0, (juce::int64) data.getSize(), newPosition);
        return true;
    }

    int read (void* destination, int maxBytes) override
    {
        if (failFrom >= 0 && position >= failFrom)
            return -1;

        const auto size = (juce::int64) data.getSize();
        const auto end = failFrom >= 0 ? juce::jmin (failFrom, size) : size;
        const auto count = (int) juce::jmin ((juce::int64) maxBytes, end - position);
        if (count <= 0)
            return 0;

        std::memcpy (destination, static_cast<const char*> (data.getData()) + position, (size_t) count);
        position += count;
        return count;
    }

private:
    juce::MemoryBlock data;
    bool* destroyed;
    juce::int64 failFrom;
    juce::int64 position = 0;
};
} // namespace lyrevale::test
