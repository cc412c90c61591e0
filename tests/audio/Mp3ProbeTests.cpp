/*
 * Feeds Mp3Probe::looksLikeMp3 real MP3 frames, tagged frames and several kinds of data that are
 * not MP3, all from memory. Each answer is checked together with the stream position, which must
 * be back at 0 so that a reader can start from the beginning.
 */
#include "audio/Mp3Probe.h"
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"

#include <gtest/gtest.h>

#include <random>

namespace
{
/** An ID3v2.3 header announcing a tag body of `size` bytes (a syncsafe number), followed by that much padding. */
juce::MemoryBlock makeId3Tag (int size)
{
    juce::MemoryBlock tag (10 + (size_t) size, true);
    auto* bytes = static_cast<unsigned char*> (tag.getData());
    bytes[0] = 'I';
    bytes[1] = 'D';
    bytes[2] = '3';
    bytes[3] = 3;
    // Seven bits go into each byte, lowest last: 100000 becomes 0, 6, 13, 32, as 6 × 16384 + 13 ×
    // 128 + 32. The ten header bytes are not part of the size.
    for (int i = 0; i < 4; ++i)
        bytes[9 - i] = (unsigned char) ((size >> (7 * i)) & 0x7f);
    return tag;
}
} // namespace

TEST (Mp3Probe, TellsMpegAudioFromOtherData)
{
    lyrevale::test::TemporaryFolder folder;

    const auto song = folder / "song.mp3";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (song, lyrevale::test::makeChannelSines (2, 44100.0, 22050), 44100.0).wasOk());
    juce::MemoryBlock mp3;
    ASSERT_TRUE (song.loadFileAsData (mp3));

    // A tag larger than the probe's window (cover art, say) is skipped before the frames are examined.
    auto tagged = makeId3Tag (100000);
    tagged.append (mp3.getData(), mp3.getSize());

    const auto wave = folder / "wave.wav";
    ASSERT_TRUE (
        lyrevale::test::writeAudioFile (wave, lyrevale::test::makeChannelSines (2, 44100.0, 22050), 44100.0).wasOk());
    juce::MemoryBlock wav;
    ASSERT_TRUE (wave.loadFileAsData (wav));

    // The fixed seed gives the same bytes on each run. In 200000 random bytes the eleven set bits
    // of a frame sync turn up about a hundred times by chance, so finding one cannot be enough.
    std::mt19937 generator (42);
    juce::MemoryBlock noise (200000);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (generator() & 0xff);

    const auto tagOnly = makeId3Tag (5000);
    const juce::MemoryBlock empty;

    struct Case
    {
        const char* what;
        const juce::MemoryBlock& data;
        bool expected;
    };
    for (const auto& c : { Case { "frames", mp3, true }, Case { "frames after a large tag", tagged, true },
                           Case { "a wave file", wav, false }, Case { "random bytes", noise, false },
                           Case { "a tag without frames", tagOnly, false }, Case { "nothing", empty, false } })
    {
        juce::MemoryInputStream stream (c.data, false);
        stream.setPosition (0);
        EXPECT_EQ (Mp3Probe::looksLikeMp3 (stream), c.expected) << c.what;
        EXPECT_EQ (stream.getPosition(), 0) << c.what;
    }
}
