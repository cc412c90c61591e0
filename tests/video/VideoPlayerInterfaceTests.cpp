/*
 * Checks the parts that playback is built from: clock arithmetic, display and scaled sizes,
 * turning, colour matrix choice, HDR tone mapping, decoding and conversion. Most tests run a table
 * of cases through one function. VideoStreamInfo links the parts: the decoder fills it, and the
 * size, colour and conversion functions read it. Tests that fill it by hand set only the fields
 * they need, so they also rely on its defaults being usable. Only two tests open real files, one
 * encoded by ffmpeg and then patched, the other a damaged fixture.
 */
#include "support/TemporaryFolder.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "video/AutomaticVideoPlayer.h"
#include "video/HdrToneMapper.h"
#include "video/NativeVideoPlayer.h"
#include "video/VideoFrameConverter.h"
#include "video/VideoFrameDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// FFmpeg is a C library whose headers do not declare C linkage themselves; without this block the
// linker would look for C++ names.
extern "C"
{
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace
{
// Truncates to whole ticks; negative seconds are allowed and give a stamp offset into the past.
juce::int64 secondsToTicks (double seconds)
{
    return (juce::int64) (seconds * (double) juce::Time::getHighResolutionTicksPerSecond());
}
} // namespace

// The expected position is the clock's position plus speed times the elapsed time, with the
// elapsed time held between -1 and 1 s. A paused or scrubbing clock keeps its position.
TEST (VideoClock, EvaluatesPausedPlayingAndBrokenClocks)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    // A stamp well above zero keeps the tick counts positive even for the case that looks 3 s
    // back.
    const auto stamp = secondsToTicks (1000.0);
    struct Case
    {
        const char* name;
        double position, speed;
        bool playing, scrubbing;
        // The offset is given in seconds despite its name and is converted to ticks in the loop.
        double ticksAfterStamp, expected;
    };
    // With speed 2, 3 s of elapsed time count as 1 s, so 5 + 2 × 1 = 7. A stamp 3 s in the future
    // counts as -1 s and gives 4. A NaN position counts as 0, so half a second of playing gives
    // 0.5, and a NaN speed adds nothing.
    const Case cases[] = {
        { "paused ignores time", 5.0, 1.0, false, false, 3.0, 5.0 },
        { "scrubbing ignores time", 5.0, 1.0, true, true, 3.0, 5.0 },
        { "playing 0.25 s later", 5.0, 1.0, true, false, 0.25, 5.25 },
        { "elapsed clamped to one second", 5.0, 2.0, true, false, 3.0, 7.0 },
        { "clock sampled in the future", 5.0, 1.0, true, false, -3.0, 4.0 },
        { "half speed", 5.0, 0.5, true, false, 0.5, 5.25 },
        { "NaN position while paused", nan, 1.0, false, false, 0.5, 0.0 },
        { "NaN position while playing", nan, 1.0, true, false, 0.5, 0.5 },
        { "NaN speed", 5.0, nan, true, false, 0.5, 5.0 },
    };

    for (const auto& c : cases)
    {
        video::VideoPlaybackClock clock;
        clock.position = c.position;
        clock.speed = c.speed;
        clock.isPlaying = c.playing;
        clock.isScrubbing = c.scrubbing;
        clock.timeStamp = stamp;
        EXPECT_NEAR (video::evaluateClockPosition (clock, stamp + secondsToTicks (c.ticksAfterStamp)), c.expected, 1e-6)
            << c.name;
    }

    // Tick counts at the ends of the range do not overflow.
    video::VideoPlaybackClock far;
    // Speed keeps its default here, so the clamped second moves the position by exactly one.
    far.isPlaying = true;
    far.position = 1.0;
    // The distance between these two stamps does not fit into 64 bits, and signed overflow is
    // undefined in C++. The result must still be the clamped 1 + 1 = 2, and 1 - 1 = 0 the other
    // way round.
    far.timeStamp = std::numeric_limits<juce::int64>::min();
    EXPECT_NEAR (video::evaluateClockPosition (far, std::numeric_limits<juce::int64>::max()), 2.0, 1e-9);
    far.timeStamp = std::numeric_limits<juce::int64>::max();
    EXPECT_NEAR (video::evaluateClockPosition (far, std::numeric_limits<juce::int64>::min()), 0.0, 1e-9);
}

TEST (VideoClock, ClampsToTheMedia)
{
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        double t, duration, expected;
    };
    // A duration that is zero, negative or NaN means no upper limit, so 12 stays 12. A time that
    // is not finite becomes 0, even infinity, which is not taken to the end of the media.
    const Case cases[] = { { 12.0, 10.0, 10.0 }, { -1.0, 10.0, 0.0 }, { 12.0, 0.0, 12.0 }, { 3.0, 10.0, 3.0 },
                           { nan, 10.0, 0.0 },   { inf, 10.0, 0.0 },  { 12.0, nan, 12.0 }, { 12.0, -5.0, 12.0 } };
    for (const auto& c : cases)
        EXPECT_EQ (video::clampToDuration (c.t, c.duration), c.expected) << c.t << " in " << c.duration;
}

TEST (VideoStreamDescription, DisplaySizeTakesApertureAspectAndRotation)
{
    struct Case
    {
        std::uint32_t width, height;
        double apertureWidth, apertureHeight;
        std::uint32_t aspectNumerator, aspectDenominator;
        int rotation;
        double expectedWidth, expectedHeight;
    };
    // An aperture of 0 means the full coded size. 1920 × 4/3 = 2560, and a quarter turn then swaps
    // the sides to 1080 by 2560. In the third case the aperture cuts 1088 coded rows to 1080. A
    // denominator of 0 counts as 1, so 100 × 3 = 300.
    const Case cases[] = {
        { 1920, 1080, 0, 0, 4, 3, 90, 1080, 2560 },
        { 1920, 1080, 0, 0, 1, 1, 0, 1920, 1080 },
        { 1920, 1088, 1920, 1080, 1, 1, 180, 1920, 1080 },
        { 720, 576, 0, 0, 16, 15, 270, 576, 768 },
        { 100, 50, 0, 0, 3, 0, 0, 300, 50 },
    };
    for (const auto& c : cases)
    {
        video::VideoStreamInfo info;
        info.width = c.width;
        info.height = c.height;
        info.apertureWidth = c.apertureWidth;
        info.apertureHeight = c.apertureHeight;
        info.pixelAspectNumerator = c.aspectNumerator;
        info.pixelAspectDenominator = c.aspectDenominator;
        info.rotation = c.rotation;
        // Writes the result into the same structure; displayWidth and displayHeight hold nothing
        // useful for these cases before this call.
        video::applyDisplaySize (info);
        EXPECT_EQ (info.displayWidth, c.expectedWidth) << c.width << "x" << c.height << " r" << c.rotation;
        EXPECT_EQ (info.displayHeight, c.expectedHeight) << c.width << "x" << c.height << " r" << c.rotation;
    }

    EXPECT_EQ (video::getInterlaceModeName (1), "progressive");
    EXPECT_EQ (video::getInterlaceModeName (2), "interlaced-top-field-first");
    EXPECT_EQ (video::getInterlaceModeName (3), "interlaced-bottom-field-first");
    EXPECT_EQ (video::getInterlaceModeName (4), "mixed");
    EXPECT_EQ (video::getInterlaceModeName (0), "unknown");
    EXPECT_EQ (video::getInterlaceModeName (9), "unknown");
    // The negative code is printed as its unsigned 32-bit pattern: 4294967296 - 1094995529 =
    // 3199971767, which is 0xbebbb1b7.
    EXPECT_EQ (video::formatErrorCode (-1094995529), "0xbebbb1b7");
}

TEST (VideoPicture, IsScaledToTheFittedSizeBeforeItIsTurned)
{
    struct Case
    {
        std::uint32_t width, height, aspectNumerator;
        int rotation, viewportWidth, viewportHeight;
        // The size before turning, so 960 by 540 at 90 degrees appears on screen as 540 by 960.
        int expectedWidth, expectedHeight;
    };
    // The smaller of the two side ratios decides: 1920 by 800 in 1200 by 1000 gives min (0.625,
    // 1.25), hence 1200 by 500. For 270 degrees, 1080 × 1000 / 1920 = 562.5 rounds up to 563. In
    // the last case the width would be 65,535,000; capping it at 16384 shrinks the height to about
    // 0.13, which is raised to 1.
    const Case cases[] = {
        { 1920, 800, 1, 0, 1200, 1000, 1200, 500 }, // letterboxed picture
        { 1920, 1080, 1, 0, 0, 0, 1920, 1080 },     // no viewport: the display size
        { 640, 360, 1, 0, 1920, 1080, 640, 360 },   // never enlarged
        { 1920, 1080, 1, 90, 540, 960, 960, 540 },  // a quarter turn fits the height into the width
        { 1920, 1080, 1, 270, 1000, 1000, 1000, 563 },
        { 720, 576, 2, 0, 0, 0, 1440, 576 },     // pixel aspect 2:1
        { 100, 100, 1, 0, 1, 1000, 1, 1 },       // at least one pixel
        { 1000, 500, 65535, 0, 0, 0, 16384, 1 }, // a claimed pixel aspect cannot make a huge image
    };
    for (const auto& c : cases)
    {
        // The denominator keeps its default of 1 and applyDisplaySize is not called, so the scaled
        // size must follow from the coded size, pixel ratio and rotation alone.
        video::VideoStreamInfo info;
        info.width = c.width;
        info.height = c.height;
        info.pixelAspectNumerator = c.aspectNumerator;
        info.rotation = c.rotation;
        const auto size = video::VideoFrameConverter::getScaledSize (info, c.viewportWidth, c.viewportHeight);
        EXPECT_EQ (size.x, c.expectedWidth) << c.width << "x" << c.height << " in " << c.viewportWidth;
        EXPECT_EQ (size.y, c.expectedHeight) << c.width << "x" << c.height << " in " << c.viewportWidth;
    }
}

// A file may state any pixel ratio. One far beyond what video is made with would squeeze the picture
// into a strip a few pixels high (257:1 shows a 64 × 48 picture 16,448 × 48 wide, 2 pixels high in
// a 640 × 480 window); such a picture is shown with square pixels, and a real one keeps its ratio.
TEST (VideoPicture, APixelRatioFarBeyondWhatVideoUsesIsShownWithSquarePixels)
{
    struct Ratio
    {
        std::uint32_t numerator, denominator;
        bool showable;
    };
    // The limits 4:1 and 1:4 are themselves accepted, while 5:1 is not. A zero on either side is
    // refused, which keeps later divisions by the ratio defined.
    const Ratio ratios[] = { { 1, 1, true },    { 4, 3, true },     { 16, 15, true }, { 1, 2, true },
                             { 4, 1, true },    { 1, 4, true },     { 5, 1, false },  { 257, 1, false },
                             { 1, 257, false }, { 65535, 1, false }, { 0, 1, false },  { 3, 0, false } };
    for (const auto& r : ratios)
        EXPECT_EQ (video::isShowablePixelRatio (r.numerator, r.denominator), r.showable)
            << r.numerator << ":" << r.denominator;

    // The encoders keep to 255:1 at most, so the file's own pixel ratio box is written over.
    lyrevale::test::TemporaryFolder folder;
    // Encoding with a 2:1 ratio makes the file contain a pixel ratio box, whose numbers can then
    // be overwritten in place.
    const auto made = folder / "two-to-one.mp4";
    const auto encoded = lyrevale::test::runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi", "-i",
                                                       "color=c=blue:s=64x48:r=30:d=0.2", "-vf", "setsar=2/1", "-c:v",
                                                       "libx264", "-pix_fmt", "yuv420p", made.getFullPathName() });
    ASSERT_TRUE (encoded.wasOk()) << encoded.getErrorMessage();
    juce::MemoryBlock bytes;
    ASSERT_TRUE (made.loadFileAsData (bytes));
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    // The box's type is followed by two 32-bit big-endian numbers, the horizontal and the vertical
    // spacing. The search covers four characters only, leaving out the terminating zero of the
    // array.
    const char boxType[] = "pasp";
    const auto* box = std::search (begin, end, boxType, boxType + 4);
    ASSERT_NE (box, end);
    const auto boxOffset = (size_t) (box - begin);
    // Four bytes of type and eight of spacing must lie inside the file before they are written to.
    ASSERT_LE (boxOffset + 12, bytes.getSize());

    struct Clip
    {
        std::uint32_t numerator, denominator;
        std::uint32_t expectedNumerator, expectedDenominator;
        int expectedWidth, expectedHeight; // in a 640 × 480 window
    };
    // The refused ratios fall back to 1:1 and the plain 64 by 48. Accepted ones widen the picture,
    // 64 × 2 = 128 and 64 × 4 = 256, and since pictures are never enlarged the window size plays
    // no part.
    const Clip clips[] = {
        { 257, 1, 1, 1, 64, 48 },
        { 1, 257, 1, 1, 64, 48 },
        { 2, 1, 2, 1, 128, 48 },
        { 4, 1, 4, 1, 256, 48 },
    };
    for (const auto& clip : clips)
    {
        SCOPED_TRACE (juce::String (clip.numerator) + ":" + juce::String (clip.denominator));
        // Each case patches a fresh copy. Its length does not change, so the offset found above
        // stays right and the rest of the file still fits together.
        auto patched = bytes;
        auto* spacing = static_cast<std::uint8_t*> (patched.getData()) + boxOffset + 4;
        // Writes the most significant byte first: 257 is 0x00000101 and becomes the bytes 0, 0, 1,
        // 1.
        for (int i = 0; i < 4; ++i)
        {
            spacing[i] = (std::uint8_t) (clip.numerator >> (24 - 8 * i));
            spacing[4 + i] = (std::uint8_t) (clip.denominator >> (24 - 8 * i));
        }
        const auto file =
            folder / ("clip-" + juce::String (clip.numerator) + "-" + juce::String (clip.denominator) + ".mp4");
        ASSERT_TRUE (file.replaceWithData (patched.getData(), patched.getSize()));

        video::VideoFrameDecoder decoder;
        // A result of 0 means the file was opened.
        ASSERT_EQ (decoder.open (file.getFullPathName(), false, 1), 0);
        const auto info = decoder.getStreamInfo();
        EXPECT_EQ (info.pixelAspectNumerator, clip.expectedNumerator);
        EXPECT_EQ (info.pixelAspectDenominator, clip.expectedDenominator);
        const auto size = video::VideoFrameConverter::getScaledSize (info, 640, 480);
        EXPECT_EQ (size.x, clip.expectedWidth);
        EXPECT_EQ (size.y, clip.expectedHeight);
    }
}

TEST (VideoPicture, TurnsClockwise)
{
    // 3 × 2 source: a b c / d e f
    juce::Image source (juce::Image::ARGB, 3, 2, false);
    // Six different opaque colours, so a pixel that lands in the wrong place cannot go unnoticed.
    const juce::Colour colours[] = { juce::Colours::red,  juce::Colours::green,  juce::Colours::blue,
                                     juce::Colours::cyan, juce::Colours::yellow, juce::Colours::white };
    // Fills row by row: index 4 goes to column 1 of row 1.
    for (int i = 0; i < 6; ++i)
        source.setPixelAt (i % 3, i / 3, colours[i]);

    // The sides swap, and pixel (x, y) comes from source (y, 1 - x): the top left corner takes d,
    // which was at the bottom left.
    const auto quarter = video::VideoFrameConverter::rotateClockwise (source, 90); // d a / e b / f c
    ASSERT_EQ (quarter.getWidth(), 2);
    ASSERT_EQ (quarter.getHeight(), 3);
    EXPECT_EQ (quarter.getPixelAt (0, 0), juce::Colours::cyan);
    EXPECT_EQ (quarter.getPixelAt (1, 0), juce::Colours::red);
    EXPECT_EQ (quarter.getPixelAt (1, 2), juce::Colours::blue);

    // Pixel (x, y) comes from source (2 - x, 1 - y), and the size stays 3 by 2.
    const auto half = video::VideoFrameConverter::rotateClockwise (source, 180); // f e d / c b a
    EXPECT_EQ (half.getPixelAt (0, 0), juce::Colours::white);
    EXPECT_EQ (half.getPixelAt (2, 1), juce::Colours::red);

    // Pixel (x, y) comes from source (2 - y, x), so the top left corner takes c, which was at the
    // top right.
    const auto threeQuarters = video::VideoFrameConverter::rotateClockwise (source, 270); // c f / b e / a d
    ASSERT_EQ (threeQuarters.getWidth(), 2);
    EXPECT_EQ (threeQuarters.getPixelAt (0, 0), juce::Colours::blue);
    EXPECT_EQ (threeQuarters.getPixelAt (0, 2), juce::Colours::red);
    EXPECT_EQ (threeQuarters.getPixelAt (1, 2), juce::Colours::cyan);
}

TEST (VideoPicture, ChoosesTheYuvMatrixOfTheStream)
{
    struct Case
    {
        const char *primaries, *transfer, *matrix;
        bool toneMapped;
        int expected;
    };
    // A picture already tone mapped by the decoder uses BT.709 whatever its names say. Otherwise a
    // BT.2020 matrix or an HLG transfer is enough for BT.2020, and either a BT.601 matrix or
    // standard definition primaries are enough for BT.601, even where the matrix says bt709.
    const Case cases[] = {
        { "bt2020", "pq", "bt2020nc", true, SWS_CS_ITU709 },
        { "bt2020", "pq", "bt2020nc", false, SWS_CS_BT2020 },
        { "unknown", "hlg", "unknown", false, SWS_CS_BT2020 },
        { "unknown", "unknown", "bt2020nc", false, SWS_CS_BT2020 },
        { "unknown", "unknown", "bt601", false, SWS_CS_ITU601 },
        { "smpte170m", "unknown", "unknown", false, SWS_CS_ITU601 },
        { "bt470bg", "unknown", "bt709", false, SWS_CS_ITU601 },
        { "bt709", "bt709", "bt709", false, SWS_CS_ITU709 },
        { "unknown", "unknown", "unknown", false, SWS_CS_ITU709 },
    };
    // A stream that names no colours: BT.601 for standard definition, BT.709 for high definition.
    video::VideoStreamInfo unnamed;
    // Height matters only when no colours are named. The last case above leaves it at its default
    // and expects BT.709, so an unset height does not count as standard definition.
    unnamed.height = 576;
    EXPECT_EQ (video::VideoFrameConverter::getColourSpace (unnamed), SWS_CS_ITU601);
    unnamed.height = 1080;
    EXPECT_EQ (video::VideoFrameConverter::getColourSpace (unnamed), SWS_CS_ITU709);

    for (const auto& c : cases)
    {
        video::VideoStreamInfo info;
        info.primaries = c.primaries;
        info.transfer = c.transfer;
        info.matrix = c.matrix;
        info.isDecoderToneMapped = c.toneMapped;
        EXPECT_EQ (video::VideoFrameConverter::getColourSpace (info), c.expected)
            << c.primaries << "/" << c.transfer << "/" << c.matrix;
    }
}

TEST (VideoPlayers, StartClosedAndRefuseAMissingFile)
{
    for (const auto backend : { video::NativeVideoBackend::Automatic, video::NativeVideoBackend::DecoderThread,
                                video::NativeVideoBackend::PacedEngine })
    {
        auto player = video::createNativeVideoPlayer (backend);
        const auto opened = player->open (juce::File ("/no/such/folder/clip.mp4"));
        EXPECT_TRUE (opened.failed());
        // The automatic player must fail too, but the wording of its error is left open.
        if (backend != video::NativeVideoBackend::Automatic)
        {
            EXPECT_EQ (opened.getErrorMessage(), "The selected video file does not exist.");
        }
        // Closing after a failed open must leave the same state as a player that never opened
        // anything, with no failure remembered.
        player->close();
        EXPECT_EQ (player->getStatusText(), "No video loaded");
        EXPECT_FALSE (player->isReady());
        EXPECT_FALSE (player->hasFailed());

        const auto info = player->getStreamInfo();
        for (const auto& text :
             { info.codec, info.decodedFormat, info.primaries, info.transfer, info.matrix, info.range })
            EXPECT_EQ (text, "unknown");
        // A ratio of 1:1 rather than 0:0 lets callers multiply and divide by it without a video.
        EXPECT_EQ (info.pixelAspectNumerator, 1u);
        EXPECT_EQ (info.pixelAspectDenominator, 1u);
        EXPECT_EQ (info.width, 0u);
        EXPECT_EQ (player->getDisplaySize(), std::make_pair (0.0, 0.0));

        const auto statistics = player->getStatistics();
        // Interval and rate have usable values before any video is open, so a frame step still has
        // a length.
        EXPECT_DOUBLE_EQ (statistics.frameInterval, 1.0 / 30.0);
        EXPECT_EQ (statistics.frameRate, 30.0);
        EXPECT_EQ (statistics.framesPresented, 0u);
        EXPECT_EQ (player->getDuration(), 0.0);
    }
}

TEST (VideoPicture, HdrTransferFunctionsAndToneCurve)
{
    using video::HdrToneMapper;
    struct Case
    {
        bool pq;
        // The signal value from 0 to 1, the light it stands for, and the error allowed; the
        // tolerance is wider where the code is a rounded decimal.
        double code, nits, tolerance;
    };
    // For HLG at 0.5 the inverse curve gives 0.5² / 3 = 0.0833, and the display gamma of 1.2 turns
    // that into about 50.7 of 1000 nits.
    const Case cases[] = {
        { true, 0.0, 0.0, 1e-9 },
        { true, 1.0, 10000.0, 1e-6 },
        { true, 0.508078, 100.0, 0.05 },
        { true, 0.58069, 203.0, 0.1 },
        { false, 0.0, 0.0, 1e-9 },
        { false, 1.0, 1000.0, 0.01 },
        { false, 0.5, 1000.0 * std::pow (0.25 / 3.0, 1.2), 1e-6 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.pq ? HdrToneMapper::pqToNits (c.code) : HdrToneMapper::hlgToNits (c.code), c.nits, c.tolerance)
            << (c.pq ? "PQ " : "HLG ") << c.code;

    // Grey at black, at HDR reference white and at the content's peak; then BT.2020 red.
    const HdrToneMapper mapper (HdrToneMapper::Transfer::pq);
    // Scales to the full 16-bit range, so 0.58069 becomes 38056.
    auto code = [] (double value) { return (std::uint16_t) std::lround (value * 65535.0); };
    // Four pixels of three 16-bit values each, in the order red, green, blue.
    const std::uint16_t row[] = { 0,
                                  0,
                                  0,
                                  code (0.58069),
                                  code (0.58069),
                                  code (0.58069),
                                  code (0.75183),
                                  code (0.75183),
                                  code (0.75183),
                                  code (0.58069),
                                  0,
                                  0 };
    // The output has four bytes per pixel in the order blue, green, red, alpha. Alpha is therefore
    // at index 3, and the last pixel's green and red are at 13 and 14.
    std::uint8_t out[16] {};
    mapper.mapRow (row, 4, out);
    EXPECT_EQ (out[0], 0);
    EXPECT_EQ (out[3], 255);
    // Reference white: x = 1 through x (1 + x / 4.93²) / (1 + x), then the 2.2 gamma.
    const auto white =
        (int) std::lround (255.0 * std::pow ((1.0 + 1.0 / std::pow (1000.0 / 203.0, 2.0)) / 2.0, 1.0 / 2.2));
    // The expected white is 255 × 0.5206 ^ (1 / 2.2), about 190, which leaves room above it for
    // highlights. At the peak, x = 4.93 makes the curve exactly 1, hence nearly 255.
    for (int channel = 0; channel < 3; ++channel)
    {
        EXPECT_NEAR (out[4 + channel], white, 2);
        EXPECT_GE (out[8 + channel], 253) << "the peak rolls off into white";
    }
    EXPECT_GT (out[14], 200) << "red stays red";
    EXPECT_EQ (out[13], 0) << "BT.2020 red lies outside BT.709: no green";
}

TEST (VideoFrameDecoder, NamesNoColoursForValuesADamagedStreamMadeUp)
{
    // A stream whose colour description holds numbers outside FFmpeg's enumerations (found by the
    // video fuzz target): they read as "unknown", and whatever frames it has are read on.
    const auto file =
        lyrevale::test::getFixtureDir().getChildFile ("fuzz-regressions/video-colour-matrix-out-of-range.bin");
    // Stops here if the fixture is not found, so that a wrong path is not mistaken for a decoder
    // failure.
    ASSERT_TRUE (file.existsAsFile());

    video::VideoFrameDecoder decoder;
    ASSERT_EQ (decoder.open (file.getFullPathName(), false, 1), 0);
    EXPECT_EQ (decoder.getStreamInfo().matrix, "unknown");
    EXPECT_EQ (decoder.getStreamInfo().primaries, "unknown");
    // The size is still read from the stream, so only the colour names are given up.
    EXPECT_EQ (decoder.getStreamInfo().width, 32u);

    video::VideoFrameConverter converter;
    // Stops after six frames or at the first result that is not a frame. Nothing is asserted about
    // the pictures; the point is that reading and converting such a stream gets through.
    for (int frames = 0; frames < 6 && decoder.readFrame() == video::VideoFrameDecoder::ReadResult::frame; ++frames)
    {
        juce::Image image;
        // The decoder may have no frame to hand out, so the result is tested before it is
        // dereferenced.
        if (const auto frame = decoder.getFrame())
            converter.convert (*frame, decoder.getStreamInfo(), 64, 48, image);
    }
}

TEST (VideoFrameConverter, PicturesOfEveryWidthComeOutWhole)
{
    // The scaler writes its rows in blocks of pixels; a picture whose width is no multiple of those
    // (down to one pixel, where a damaged stream's pixel aspect can squeeze it) must still get every
    // pixel, and nothing beside it.
    AVFrame* frame = av_frame_alloc();
    ASSERT_NE (frame, nullptr);
    // Format and size must be set before av_frame_get_buffer, which derives the plane sizes from
    // them.
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = 32;
    frame->height = 24;
    ASSERT_EQ (av_frame_get_buffer (frame, 0), 0);
    // In 4:2:0 the two chroma planes have half the width and height, 16 by 12. Rows are found
    // through linesize, since alignment can make them longer than the picture. Luma 235 with
    // chroma 128 is white in limited range.
    for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < (plane == 0 ? 24 : 12); ++y)
            std::memset (frame->data[plane] + y * frame->linesize[plane], plane == 0 ? 235 : 128,
                         (size_t) (plane == 0 ? 32 : 16));

    // One converter serves all the sizes, so whatever it keeps between calls must follow a change
    // of width.
    video::VideoFrameConverter converter;
    // The widths come out as 32, 16, 11, 6, 1 and 1: 32 / 3 = 10.67 rounds to 11, and 32 / 2435
    // rounds to 0 and is raised to 1.
    for (const std::uint32_t squeeze : { 1u, 2u, 3u, 5u, 32u, 2435u })
    {
        video::VideoStreamInfo info;
        info.width = 32;
        info.height = 24;
        // The converter applies the ratio as it is given, even 1:32; replacing extreme ratios
        // happens earlier, when the decoder describes the stream.
        info.pixelAspectDenominator = squeeze;
        juce::Image image;
        // A viewport of 0 by 0 asks for the display size, so the ratio alone decides the width.
        ASSERT_TRUE (converter.convert (*frame, info, 0, 0, image)) << squeeze;
        EXPECT_EQ (image.getWidth(), std::max (1, (int) std::lround (32.0 / squeeze))) << squeeze;
        ASSERT_EQ (image.getHeight(), 24);
        // Every pixel is checked, because a block left unwritten at the end of a row would show up
        // as a few dark pixels only.
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ASSERT_GE (image.getPixelAt (x, y).getBrightness(), 0.98f) << squeeze << ": " << x << ", " << y;
    }
    // Takes the pointer's address, frees the frame with its buffers and sets the pointer to null.
    av_frame_free (&frame);
}
