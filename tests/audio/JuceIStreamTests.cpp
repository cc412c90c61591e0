/*
 * Checks the adapter that lets FFmpeg read from a JUCE input stream. The first tests call seek and
 * read directly and compare the results with positions, byte counts and AVERROR codes. The last
 * goes through the AVIOContext, as a demuxer would.
 */
#include "audio/JuceIStream.h"
#include "support/TrackedInputStream.h"

#include <gtest/gtest.h>

#include <cstdio>

// FFmpeg's headers are plain C, so without this their functions would get C++ linkage names and
// fail to link.
extern "C"
{
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

namespace
{
using lyrevale::test::TrackedInputStream;

/** A stream that does not know its length, as a network stream would not. */
class UnknownLengthStream : public TrackedInputStream
{
public:
    using TrackedInputStream::TrackedInputStream;
    // The adapter must turn this -1 into AVERROR (ENOSYS) instead of handing it on as a size.
    juce::int64 getTotalLength() override { return -1; }
};

// Each byte holds its own index, so a value read back shows which position it came from. This
// holds for counts up to 128, where char may be signed.
juce::MemoryBlock makeBytes (int count)
{
    juce::MemoryBlock bytes ((size_t) count);
    for (int i = 0; i < count; ++i)
        bytes[(size_t) i] = (char) i;
    return bytes;
}

TEST (JuceIStream, SeeksFromEachOriginAndReportsTheLength)
{
    struct Case
    {
        bool knownLength;
        juce::int64 offset;
        int whence;
        // A position, a length for AVSEEK_SIZE, or a negative AVERROR code. From position 30,
        // SEEK_CUR with 5 gives 35 and with -40 would give -10, which is refused; SEEK_END needs
        // the length, so 100 - 20 = 80 works only when it is known.
        juce::int64 expected;
    };

    // Each case starts at position 30 of a 100-byte stream.
    const std::vector<Case> cases {
        { true, 0, AVSEEK_SIZE, 100 }, { false, 0, AVSEEK_SIZE, AVERROR (ENOSYS) },
        { true, 10, SEEK_SET, 10 },    { true, 10, SEEK_SET | AVSEEK_FORCE, 10 },
        { true, 5, SEEK_CUR, 35 },     { true, -5, SEEK_CUR, 25 },
        { true, -20, SEEK_END, 80 },   { false, -20, SEEK_END, AVERROR (ENOSYS) },
        { false, 5, SEEK_CUR, 35 },    { true, -40, SEEK_CUR, AVERROR (ENOSYS) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE ("offset " + std::to_string (c.offset) + " whence " + std::to_string (c.whence) +
                      (c.knownLength ? "" : " unknown length"));
        std::unique_ptr<juce::InputStream> stream;
        if (c.knownLength)
            stream = std::make_unique<TrackedInputStream> (makeBytes (100));
        else
            stream = std::make_unique<UnknownLengthStream> (makeBytes (100));
        stream->setPosition (30);

        JuceIStream adapter (*stream);
        ASSERT_NE (adapter.getContext(), nullptr);
        EXPECT_EQ (adapter.seek (c.offset, c.whence), c.expected);
        // AVSEEK_SIZE returns the length without asking for a move, so its result is no position
        // to compare.
        if (c.expected >= 0 && c.whence != AVSEEK_SIZE)
        {
            EXPECT_EQ (stream->getPosition(), c.expected);
        }
    }
}

TEST (JuceIStream, ReadsUntilTheEndAndPassesErrorsOn)
{
    // The stream fails at byte 60, so the second read gets only bytes 50 to 59 and the error
    // surfaces on the third.
    TrackedInputStream stream (makeBytes (100), nullptr, 60);
    JuceIStream adapter (stream);

    uint8_t buffer[64] {};
    EXPECT_EQ (adapter.read (buffer, 50), 50);
    EXPECT_EQ (buffer[49], 49);
    EXPECT_EQ (adapter.read (buffer, 50), 10) << "up to the failing byte";
    EXPECT_EQ (adapter.read (buffer, 50), AVERROR (EIO));

    TrackedInputStream whole (makeBytes (100));
    JuceIStream wholeAdapter (whole);
    // Moving the stream after the adapter is built shows that read continues from the stream's
    // current position.
    whole.setPosition (100);
    EXPECT_EQ (wholeAdapter.read (buffer, 50), AVERROR_EOF);
}

TEST (JuceIStream, DemuxerReadsThroughTheContext)
{
    // The context hands FFmpeg the stream's bytes and positions.
    TrackedInputStream stream (makeBytes (100));
    JuceIStream adapter (stream);
    auto* context = adapter.getContext();
    ASSERT_NE (context, nullptr);

    EXPECT_EQ (avio_size (context), 100);
    EXPECT_EQ (avio_seek (context, 42, SEEK_SET), 42);
    EXPECT_EQ (avio_r8 (context), 42);
    EXPECT_EQ (avio_seek (context, avio_size (context) - 1, SEEK_SET), 99);
    EXPECT_EQ (avio_r8 (context), 99);
    // Past the end avio_r8 returns 0, which looks like a real zero byte, so avio_feof has to tell
    // them apart.
    EXPECT_EQ (avio_r8 (context), 0);
    EXPECT_TRUE (avio_feof (context));
}
} // namespace
