#include "document/TrackTagReader.h"

#include "support/TaggedAudioFiles.h"
#include "support/TestAudioFiles.h"
#include "support/TestEnvironment.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <sstream>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace lyrevale::test;

struct TrackTagReaderTest : ::testing::Test
{
    juce::File makeAudio (const juce::String& name)
    {
        auto file = folder / name;
        const auto written = writeShortAudioFile (file);
        EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
        return file;
    }

    static TrackTags read (const juce::File& file, bool withLyrics = false)
    {
        TrackTags tags;
        EXPECT_TRUE (readTagMetadata (file.getFullPathName().toStdString(), tags, true, withLyrics));
        return tags;
    }

    static bool sameBytes (const juce::MemoryBlock& a, const juce::MemoryBlock& b) { return a == b; }

    juce::MemoryBlock frontCover = encodePng (makeStripedImage (8, 6, { juce::Colours::red, juce::Colours::blue }));
    juce::MemoryBlock backCover = encodePng (makeStripedImage (5, 5, { juce::Colours::green }));
    TemporaryFolder folder;
};
} // namespace

TEST_F (TrackTagReaderTest, ReadsTheTextTagsAndTheAudioOfEachFileType)
{
    TestTags written;
    written.title = juce::String::fromUTF8 ("S\xc3\xbc\xc3\x9f");
    written.artist = "The Band";
    written.album = "First Album";
    written.genre = "Rock";
    written.comment = "live";
    written.composer = "Writer";
    written.label = "Records Inc";
    written.year = 1999;
    written.track = 7;

    for (const auto* name : { "song.mp3", "song.flac", "song.ogg" })
    {
        SCOPED_TRACE (name);
        const auto file = makeAudio (name);
        ASSERT_TRUE (writeTags (file, written).wasOk());

        const auto tags = read (file);
        EXPECT_EQ (tags.title, written.title);
        EXPECT_EQ (tags.artist, "The Band");
        EXPECT_EQ (tags.albumArtist, "The Band");
        EXPECT_EQ (tags.album, "First Album");
        EXPECT_EQ (tags.genre, "Rock");
        EXPECT_EQ (tags.comments, "live");
        EXPECT_EQ (tags.composer, "Writer");
        EXPECT_EQ (tags.recordLabel, "Records Inc");
        EXPECT_EQ (tags.year, "1999");
        EXPECT_EQ (tags.trackNumber, 7u);
        EXPECT_EQ (tags.filePath, file.getFullPathName());
        EXPECT_EQ (tags.sampleRate, 44100.0f);
        EXPECT_EQ (tags.numChannels, 2);
        EXPECT_EQ (tags.durationSeconds, 1.0f);
        EXPECT_TRUE (tags.artwork.isEmpty());
    }
}

TEST_F (TrackTagReaderTest, AFileWithoutYearOrTagsReadsAsEmptyAndAnUnknownFileIsRefused)
{
    const auto file = makeAudio ("plain.flac");
    const auto tags = read (file);
    EXPECT_EQ (tags.year, "0");
    EXPECT_EQ (tags.title, "");
    EXPECT_EQ (tags.composer, "");

    const auto notAudio = folder.write ("notes.txt", "not audio");
    TrackTags refused;
    refused.artwork.append ("old", 3);
    refused.title = "kept";
    EXPECT_FALSE (readTagMetadata (notAudio.getFullPathName().toStdString(), refused, true, false));
    EXPECT_EQ (refused.filePath, notAudio.getFullPathName());
    EXPECT_TRUE (refused.artwork.isEmpty());
    EXPECT_EQ (refused.title, "kept");
}

TEST_F (TrackTagReaderTest, OnlyRegularFilesAreOpened)
{
    // A FIFO named as audio: opened, it would wait for a writer that never comes.
    const auto fifo = folder / "pipe.wav";
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    auto reading = std::async (std::launch::async,
                               [path = fifo.getFullPathName().toStdString()]
                               {
                                   TrackTags tags;
                                   return readTagMetadata (path, tags, true, true);
                               });
    const auto answered = reading.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    if (!answered)
    {
        // Feeds a reader stuck in the FIFO bytes that are no audio, so that it gives up and the test ends.
        const auto writer = ::open (fifo.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
        const char zeros[4096] = {};
        for (int i = 0; writer >= 0 && i < 100; ++i)
        {
            [[maybe_unused]] const auto written = ::write (writer, zeros, sizeof (zeros));
            if (reading.wait_for (std::chrono::milliseconds (100)) == std::future_status::ready)
                break;
        }
        if (writer >= 0)
            ::close (writer);
    }
    EXPECT_TRUE (answered) << "the reader waited in the FIFO";
    EXPECT_FALSE (reading.get());

    TrackTags fromFolder;
    EXPECT_FALSE (readTagMetadata (folder.getFile().getFullPathName().toStdString(), fromFolder, true, false));
    TrackTags fromDevice;
    EXPECT_FALSE (readTagMetadata ("/dev/zero", fromDevice, true, false));
}

TEST_F (TrackTagReaderTest, TakesTheFirstPictureWhereEachFileTypeKeepsIt)
{
    // MP3: the first ID3v2 picture, whatever its type.
    const auto mp3 = makeAudio ("id3.mp3");
    ASSERT_TRUE (addId3v2Picture (mp3, backCover, PictureKind::backCover).wasOk());
    ASSERT_TRUE (addId3v2Picture (mp3, frontCover, PictureKind::frontCover).wasOk());
    EXPECT_TRUE (sameBytes (read (mp3).artwork, backCover));

    // MP3 whose ID3v2 tag has no picture: the APE cover item, after its file name and zero byte.
    const auto ape = makeAudio ("ape.mp3");
    ASSERT_TRUE (writeTags (ape, { "Title" }).wasOk());
    ASSERT_TRUE (addApeCover (ape, frontCover).wasOk());
    EXPECT_TRUE (sameBytes (read (ape).artwork, frontCover));

    // An APE cover item without any zero byte holds no picture.
    const auto apeWithoutName = makeAudio ("ape-bare.mp3");
    ASSERT_TRUE (addApeCover (apeWithoutName, juce::MemoryBlock ("no zero byte", 12), false).wasOk());
    EXPECT_TRUE (read (apeWithoutName).artwork.isEmpty());

    // FLAC: the first picture block, a back cover before a front cover.
    const auto flac = makeAudio ("covers.flac");
    ASSERT_TRUE (addFlacPicture (flac, backCover, PictureKind::backCover).wasOk());
    ASSERT_TRUE (addFlacPicture (flac, frontCover, PictureKind::frontCover).wasOk());
    EXPECT_TRUE (sameBytes (read (flac).artwork, backCover));

    // MP4: the first entry of the "covr" item.
    const auto mp4 = makeAudio ("covers.m4a");
    ASSERT_TRUE (addMp4Cover (mp4, backCover).wasOk());
    ASSERT_TRUE (addMp4Cover (mp4, frontCover).wasOk());
    EXPECT_TRUE (sameBytes (read (mp4).artwork, backCover));

    // Without the artwork flag nothing is copied.
    TrackTags withoutArtwork;
    EXPECT_TRUE (readTagMetadata (flac.getFullPathName().toStdString(), withoutArtwork, false, false));
    EXPECT_TRUE (withoutArtwork.artwork.isEmpty());
}

TEST_F (TrackTagReaderTest, SynchronisedLyricsInMillisecondsBecomeStampedLines)
{
    const auto mp3 = makeAudio ("sync.mp3");
    ASSERT_TRUE (writeTags (mp3, { "Title", {}, {}, {}, {}, {}, {}, "plain words" }).wasOk());
    ASSERT_TRUE (addSynchronisedLyrics (mp3, { { 61500, "first\nline " }, { 83250, "second" } }).wasOk());

    const auto tags = read (mp3, true);
    EXPECT_EQ (tags.lyricsSync, "[01:01.50] first line\n[01:23.25] second\n");
    EXPECT_EQ (tags.lyricsUnsync, "");

    // Without the lyrics flag neither is read.
    EXPECT_EQ (read (mp3, false).lyricsSync, "");
}

TEST_F (TrackTagReaderTest, OtherSynchronisedTextLeavesThePlainLyrics)
{
    struct Case
    {
        const char* name;
        bool inMilliseconds, asLyrics;
    };

    for (const auto& c : { Case { "frames.mp3", false, true }, Case { "chords.mp3", true, false } })
    {
        SCOPED_TRACE (c.name);
        const auto mp3 = makeAudio (c.name);
        ASSERT_TRUE (writeTags (mp3, { "Title", {}, {}, {}, {}, {}, {}, "plain words" }).wasOk());
        ASSERT_TRUE (addSynchronisedLyrics (mp3, { { 1000, "x" } }, c.inMilliseconds, c.asLyrics).wasOk());

        const auto tags = read (mp3, true);
        EXPECT_EQ (tags.lyricsSync, "");
        EXPECT_EQ (tags.lyricsUnsync, "plain words");
    }
}

TEST (LyricTimestamp, PadsMinutesSecondsAndHundredths)
{
    struct Case
    {
        float seconds;
        const char* expected;
    };

    // A time that rounds up to the next whole second carries into the seconds (and minutes).
    for (const auto& c : { Case { 83.25f, "[01:23.25]" }, Case { 5.0f, "[00:05.00]" }, Case { 61.5f, "[01:01.50]" },
                           Case { 0.0f, "[00:00.00]" }, Case { 6000.0f, "[100:00.00]" },
                           Case { 12.999f, "[00:13.00]" }, Case { 59.996f, "[01:00.00]" } })
        EXPECT_EQ (formatLyricTimestamp (c.seconds), c.expected) << c.seconds;
}

TEST (TrackTagDump, PrintsEveryFieldWithItsLabel)
{
    std::ostringstream out;
    TrackTags tags;
    tags.title = "Song";
    dumpTrackTags (tags, out);

    const auto text = juce::String (out.str());
    EXPECT_TRUE (text.startsWith ("Song        : Song\nArtist      : \n"));
    EXPECT_TRUE (text.contains ("TrackNumber : 0\nNumTracks   : 0\nArtwork     : No\n"));
    EXPECT_TRUE (text.endsWith ("LyricsUnsync: \n"));

    tags.artwork.append ("x", 1);
    std::ostringstream withArtwork;
    dumpTrackTags (tags, withArtwork);
    EXPECT_TRUE (juce::String (withArtwork.str()).contains ("Artwork     : Yes\n"));
}

TEST_F (TrackTagReaderTest, AFileWhoseCoverDoesNotDecodeKeepsItsTagsAndGetsNoImages)
{
    // Fuzzing findings: MP3s whose picture is a PNG with a broken header, the second with its signature's
    // line-end bytes mangled too, the third with its first byte changed, the fourth with a data chunk
    // stating 1.5 GB in a picture of a hundred bytes, the fifth a JPEG with a damaged header (the
    // framework's JPEG reader went on after the library's fatal error and crashed); the first line of
    // each names the extension.
    for (const auto* finding : { "tag_reader-cover-png-with-a-broken-header.bin",
                                 "tag_reader-cover-png-signature-bytes-mangled.bin",
                                 "tag_reader-png-name-after-a-damaged-first-byte.bin",
                                 "tag_reader-cover-png-data-chunk-stating-gigabytes.bin",
                                 "tag_reader-cover-jpeg-with-a-damaged-header.bin" })
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (lyrevale::test::getFixtureDir()
                         .getChildFile ("fuzz-regressions")
                         .getChildFile (finding)
                         .loadFileAsData (input));
        const auto bytes = input.toString();
        const auto start = bytes.indexOfChar ('\n') + 1;
        const auto file = folder / "broken-cover.mp3";
        ASSERT_TRUE (file.replaceWithData (static_cast<const char*> (input.getData()) + start, input.getSize() - (size_t) start));

        MusicTrackInfo info (file.getFullPathName());
        EXPECT_TRUE (readTagMetadata (file.getFullPathName().toStdString(), info.tags, true, true)) << finding;
        EXPECT_EQ (info.tags.title, "Song") << finding;
        EXPECT_FALSE (info.tags.artwork.isEmpty()) << finding;
        info.deriveArtwork (100);
        EXPECT_FALSE (info.artworkImage.isValid()) << finding;
        EXPECT_EQ (info.colourScheme, ColourScheme {}) << finding;
        EXPECT_FALSE (MusicTrackInfo::decodeCover (info.tags.artwork).isValid()) << finding;
    }
}

// The PNG decoder makes its buffer as large as a data chunk says before reading it: a cover whose chunk
// states more than the picture holds is refused before it is decoded, a whole picture is decoded.
TEST_F (TrackTagReaderTest, ACoverPngWhoseChunkStatesMoreThanItHoldsIsRefusedBeforeDecoding)
{
    juce::Image picture (juce::Image::ARGB, 6, 4, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream written;
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, written));
    const auto whole = written.getMemoryBlock();

    juce::MemoryBlock finding;
    ASSERT_TRUE (lyrevale::test::getFixtureDir()
                     .getChildFile ("fuzz-regressions/tag_reader-cover-png-data-chunk-stating-gigabytes.bin")
                     .loadFileAsData (finding));
    const auto pngStart =
        std::string_view (static_cast<const char*> (finding.getData()), finding.getSize()).find ("PNG") - 1;
    ASSERT_LT (pngStart, finding.getSize());
    const juce::MemoryBlock foundCover (static_cast<const char*> (finding.getData()) + pngStart,
                                        finding.getSize() - (size_t) pngStart);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool fits;
    };
    for (const auto& c : { Case { "a whole picture", whole, true },
                           Case { "the picture cut inside its data",
                                  juce::MemoryBlock (whole.getData(), whole.getSize() - 20), false },
                           Case { "the fuzzing finding's cover", foundCover, false } })
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (MusicTrackInfo::pngChunksFitInBytes (c.bytes), c.fits);
        EXPECT_EQ (MusicTrackInfo::decodeCover (c.bytes).isValid(), c.fits);
    }
}

// The framework's JPEG and GIF readers make an image of the size the header states before they read
// a pixel: a damaged header stating 60000 × 60000 or 65535 × 65535 pixels asked for gigabytes and the
// failed allocation crashed the program. Such covers are refused; whole ones still decode. A GIF's
// frame gives the size that reader uses, not its screen.
TEST_F (TrackTagReaderTest, ACoverJpegOrGifWhoseHeaderStatesAHugeSizeIsRefusedBeforeDecoding)
{
    juce::Image picture (juce::Image::RGB, 16, 8, true);
    picture.clear (picture.getBounds(), juce::Colours::orange);
    juce::MemoryOutputStream written;
    ASSERT_TRUE (juce::JPEGImageFormat().writeImageToStream (picture, written));
    const auto jpeg = written.getMemoryBlock();

    // The frame header (0xff 0xc0): length, precision, then height and width, big-endian.
    auto hugeJpeg = jpeg;
    auto* bytes = static_cast<juce::uint8*> (hugeJpeg.getData());
    size_t frame = 0;
    while (frame + 9 < hugeJpeg.getSize() && !(bytes[frame] == 0xff && bytes[frame + 1] == 0xc0))
        ++frame;
    ASSERT_LT (frame + 9, hugeJpeg.getSize());
    for (const auto offset : { 5, 7 })
    {
        bytes[frame + (size_t) offset] = 0xea; // 60000
        bytes[frame + (size_t) offset + 1] = 0x60;
    }

    // A one-pixel GIF: its screen's size at bytes 6 to 9, its frame's at 32 to 35, little-endian.
    const juce::uint8 gifBytes[] = { 'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xff, 0xff,
                                     0xff, 0, 0, 0, 0x21, 0xf9, 4, 1, 0, 0, 0, 0, 0x2c, 0, 0,
                                     0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 1, 0, 0x3b };
    const juce::MemoryBlock gif (gifBytes, sizeof (gifBytes));
    const auto withSizes = [&gif] (std::initializer_list<size_t> offsets)
    {
        auto changed = gif;
        for (const auto offset : offsets)
            static_cast<juce::uint8*> (changed.getData())[offset] = 0xff;
        return changed;
    };

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        int width; // 0: refused
    };
    for (const auto& c : { Case { "a whole JPEG", jpeg, 16 },
                           Case { "a JPEG stating 60000 x 60000", hugeJpeg, 0 },
                           Case { "a whole GIF", gif, 1 },
                           Case { "a GIF whose screen and frame state 65535 x 65535",
                                  withSizes ({ 6, 7, 8, 9, 32, 33, 34, 35 }), 0 },
                           Case { "a GIF whose screen alone states 65535 x 65535", withSizes ({ 6, 7, 8, 9 }), 1 },
                           Case { "a GIF whose frame alone states 65535 x 65535",
                                  withSizes ({ 32, 33, 34, 35 }), 0 } })
    {
        SCOPED_TRACE (c.what);
        const auto image = MusicTrackInfo::decodeCover (c.bytes);
        EXPECT_EQ (image.isValid(), c.width > 0);
        EXPECT_EQ (image.getWidth(), c.width);
    }
}

// The framework's GIF reader reads two bytes before its own buffer in every picture it decodes (found
// by the cover fuzzing under the undefined-behaviour checks, on an MP3 whose cover is a GIF that ffmpeg
// wrote), so GIF covers are decoded without it: the first frame, with its colours, at its own size.
TEST_F (TrackTagReaderTest, AGifCoverIsDecodedWithoutTheFrameworksReader)
{
    const auto made = folder / "red.gif";
    const auto written = lyrevale::test::runProgram ({ "ffmpeg", "-nostdin", "-y", "-v", "error", "-f", "lavfi",
                                                       "-i", "color=c=red:s=6x4", "-frames:v", "1",
                                                       made.getFullPathName() });
    ASSERT_TRUE (written.wasOk()) << written.getErrorMessage();
    juce::MemoryBlock gif;
    ASSERT_TRUE (made.loadFileAsData (gif));

    const auto red = MusicTrackInfo::decodeCover (gif);
    ASSERT_EQ (red.getWidth(), 6);
    ASSERT_EQ (red.getHeight(), 4);
    for (const auto& corner : { juce::Point<int> (0, 0), juce::Point<int> (5, 3) })
    {
        const auto colour = red.getPixelAt (corner.x, corner.y);
        EXPECT_GT (colour.getRed(), 240);
        EXPECT_LT (colour.getGreen(), 16);
        EXPECT_LT (colour.getBlue(), 16);
    }

    juce::MemoryBlock finding;
    ASSERT_TRUE (lyrevale::test::getFixtureDir()
                     .getChildFile ("fuzz-regressions/tag_reader-cover-gif-read-before-the-readers-buffer.bin")
                     .loadFileAsData (finding));
    const auto start = finding.toString().indexOfChar ('\n') + 1;
    const auto file = folder / "gif-cover.mp3";
    ASSERT_TRUE (file.replaceWithData (static_cast<const char*> (finding.getData()) + start,
                                       finding.getSize() - (size_t) start));
    MusicTrackInfo info (file.getFullPathName());
    ASSERT_TRUE (readTagMetadata (file.getFullPathName().toStdString(), info.tags, true, true));
    info.deriveArtwork (100);
    EXPECT_EQ (info.artworkImage.getWidth(), 16);
    EXPECT_EQ (info.artworkImage.getHeight(), 12);
}
