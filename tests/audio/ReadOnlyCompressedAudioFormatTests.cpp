/*
 * Checks that the MP3 and MP4 formats name themselves, claim their file extensions and refuse to
 * make a writer through either createWriterFor overload.
 */
#include "audio/MP3AudioFormatFast.h"
#include "audio/MP4AudioFormat.h"

#include <gtest/gtest.h>

TEST (ReadOnlyCompressedAudioFormat, FormatsDescribeThemselvesAndWriteNothing)
{
    MP3AudioFormatFast mp3;
    MP4AudioFormat mp4;

    struct Case
    {
        // Refers to the formats above, so both are checked through their base class.
        juce::AudioFormat& format;
        const char* name;
        juce::StringArray extensions;
    };

    for (const auto& c :
         { Case { mp3, "MP3 file", { ".mp3" } }, Case { mp4, "MP4 file", { ".m4a", ".wma", ".aif", ".aiff" } } })
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.format.getFormatName(), c.name);
        EXPECT_EQ (c.format.getFileExtensions(), c.extensions);
        EXPECT_TRUE (c.format.isCompressed());
        EXPECT_TRUE (c.format.canDoStereo());
        EXPECT_TRUE (c.format.canDoMono());
        EXPECT_TRUE (c.format.getPossibleSampleRates().isEmpty());
        EXPECT_TRUE (c.format.getPossibleBitDepths().isEmpty());
        EXPECT_TRUE (c.format.getQualityOptions().isEmpty());

        juce::MemoryOutputStream stream;
        // The stream lives on the stack, which works only because a refusal leaves it with the
        // caller; a writer would own and delete it.
        EXPECT_EQ (c.format.createWriterFor (&stream, 44100.0, 2, 16, {}, 0), nullptr);
        EXPECT_EQ (c.format.createWriterFor (&stream, 44100.0, juce::AudioChannelSet::stereo(), 16, {}, 0), nullptr);
    }
}
