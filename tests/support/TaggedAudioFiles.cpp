/*
 * Puts tags, pictures and timed lyrics into audio files through TagLib, and makes PNG pictures to
 * go with them. The tagging functions need a file that already exists, such as one from
 * writeShortAudioFile. They open it, change its tags in memory and save as the last step, so a
 * file that cannot be opened is left untouched. Failures come back as a result that names the
 * file.
 */
#include "support/TaggedAudioFiles.h"

#include "support/TestAudioFiles.h"

#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>

namespace lyrevale::test
{
namespace
{
// The encoding is named because TagLib reads a plain char pointer as Latin-1 by default, which
// would garble accented letters.
TagLib::String toTagText (const juce::String& text)
{
    return TagLib::String (text.toRawUTF8(), TagLib::String::UTF8);
}

// The size is passed along because picture data contains zero bytes, and TagLib would otherwise
// stop at the first one.
TagLib::ByteVector toBytes (const juce::MemoryBlock& block)
{
    return TagLib::ByteVector (static_cast<const char*> (block.getData()), (unsigned int) block.getSize());
}

juce::Result failed (const juce::File& file, const char* what)
{
    return juce::Result::fail (juce::String (what) + ": " + file.getFullPathName());
}
} // namespace

juce::Result writeShortAudioFile (const juce::File& file)
{
    return writeAudioFile (file, makeChannelSines (2, 44100.0, 44100), 44100.0);
}

juce::Result writeTags (const juce::File& file, const TestTags& tags)
{
    TagLib::FileRef ref (file.getFullPathName().toRawUTF8());
    if (ref.isNull() || ref.tag() == nullptr)
        return failed (file, "TagLib cannot open");

    auto* tag = ref.tag();
    tag->setTitle (toTagText (tags.title));
    tag->setArtist (toTagText (tags.artist));
    tag->setAlbum (toTagText (tags.album));
    tag->setGenre (toTagText (tags.genre));
    tag->setComment (toTagText (tags.comment));
    tag->setYear (tags.year);
    tag->setTrack (tags.track);

    // setProperties removes the properties that its map lacks, so the map starts from the current
    // ones, which include the title and other fields set just above.
    auto properties = ref.file()->properties();
    // An empty composer, label or lyrics leaves what the file holds, whereas an empty title or
    // artist above clears that field.
    if (tags.composer.isNotEmpty())
        properties.replace ("COMPOSER", TagLib::StringList (toTagText (tags.composer)));
    if (tags.label.isNotEmpty())
        properties.replace ("LABEL", TagLib::StringList (toTagText (tags.label)));
    if (tags.lyrics.isNotEmpty())
        properties.replace ("LYRICS", TagLib::StringList (toTagText (tags.lyrics)));
    ref.file()->setProperties (properties);

    return ref.save() ? juce::Result::ok() : failed (file, "TagLib cannot save");
}

juce::Result addMp4Cover (const juce::File& mp4File, const juce::MemoryBlock& picture)
{
    TagLib::MP4::File file (mp4File.getFullPathName().toRawUTF8());
    if (!file.isValid() || file.tag() == nullptr)
        return failed (mp4File, "not an MP4 file");

    auto* tag = file.tag();
    // setItem replaces the whole item, so the covers already there are copied first and the new
    // one goes last.
    auto covers = tag->contains ("covr") ? tag->item ("covr").toCoverArtList() : TagLib::MP4::CoverArtList();
    covers.append (TagLib::MP4::CoverArt (TagLib::MP4::CoverArt::PNG, toBytes (picture)));
    tag->setItem ("covr", TagLib::MP4::Item (covers));
    return file.save() ? juce::Result::ok() : failed (mp4File, "cannot save");
}

juce::Result addId3v2Picture (const juce::File& mp3File, const juce::MemoryBlock& picture, PictureKind kind)
{
    TagLib::MPEG::File file (mp3File.getFullPathName().toRawUTF8());
    if (!file.isValid())
        return failed (mp3File, "not an MP3 file");

    auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
    frame->setMimeType ("image/png");
    // The values of PictureKind equal TagLib's own for the front and back cover, so a cast is
    // enough.
    frame->setType ((TagLib::ID3v2::AttachedPictureFrame::Type) kind);
    frame->setPicture (toBytes (picture));
    // The tag takes ownership of the frame, so it must not be deleted here. Passing true creates
    // an ID3v2 tag when the file has none.
    file.ID3v2Tag (true)->addFrame (frame);
    return file.save (TagLib::MPEG::File::AllTags) ? juce::Result::ok() : failed (mp3File, "cannot save");
}

juce::Result addApeCover (const juce::File& mp3File, const juce::MemoryBlock& picture, bool withZeroByte)
{
    TagLib::MPEG::File file (mp3File.getFullPathName().toRawUTF8());
    if (!file.isValid())
        return failed (mp3File, "not an MP3 file");

    TagLib::ByteVector data;
    if (withZeroByte)
    {
        // A byte vector made from a literal leaves out its terminator, so the zero byte that ends
        // the file name is appended separately.
        data.append (TagLib::ByteVector ("cover.png"));
        data.append ('\0');
    }
    data.append (toBytes (picture));
    // The item is stored as binary data and replaces one with the same key, so a second call does
    // not add a second cover.
    file.APETag (true)->setData ("COVER ART (FRONT)", data);
    return file.save (TagLib::MPEG::File::AllTags) ? juce::Result::ok() : failed (mp3File, "cannot save");
}

juce::Result addFlacPicture (const juce::File& flacFile, const juce::MemoryBlock& picture, PictureKind kind)
{
    TagLib::FLAC::File file (flacFile.getFullPathName().toRawUTF8());
    if (!file.isValid())
        return failed (flacFile, "not a FLAC file");

    auto* block = new TagLib::FLAC::Picture();
    block->setType ((TagLib::FLAC::Picture::Type) kind);
    block->setMimeType ("image/png");
    block->setData (toBytes (picture));
    // The file takes ownership of the picture block and frees it.
    file.addPicture (block);
    return file.save() ? juce::Result::ok() : failed (flacFile, "cannot save");
}

juce::Result addSynchronisedLyrics (const juce::File& mp3File, const std::vector<TimedLyric>& lines,
                                    bool inMilliseconds, bool asLyrics)
{
    TagLib::MPEG::File file (mp3File.getFullPathName().toRawUTF8());
    if (!file.isValid())
        return failed (mp3File, "not an MP3 file");

    using Frame = TagLib::ID3v2::SynchronizedLyricsFrame;
    auto* frame = new Frame (TagLib::String::UTF8);
    frame->setType (asLyrics ? Frame::Lyrics : Frame::Chord);
    // Only the unit changes, not the numbers: with inMilliseconds off, a line given 1500 is
    // stamped as MPEG frame 1500.
    frame->setTimestampFormat (inMilliseconds ? Frame::AbsoluteMilliseconds : Frame::AbsoluteMpegFrames);

    Frame::SynchedTextList texts;
    for (const auto& line : lines)
        texts.append (Frame::SynchedText (line.milliseconds, toTagText (line.text)));
    frame->setSynchedText (texts);

    // As with pictures, the tag now owns the frame. Each call adds a new frame and leaves earlier
    // ones in place.
    file.ID3v2Tag (true)->addFrame (frame);
    return file.save (TagLib::MPEG::File::AllTags) ? juce::Result::ok() : failed (mp3File, "cannot save");
}

juce::MemoryBlock encodePng (const juce::Image& image)
{
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

juce::Image makeStripedImage (int width, int height, const std::vector<juce::Colour>& stripes)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    const auto count = (int) stripes.size();
    for (int x = 0; x < width; ++x)
    {
        // Integer division picks the stripe, so widths can differ by a pixel: 10 pixels and 3
        // stripes give widths of 4, 3 and 3. At least one colour is required.
        const auto colour = stripes[(size_t) juce::jmin (count - 1, x * count / width)];
        for (int y = 0; y < height; ++y)
            image.setPixelAt (x, y, colour);
    }
    return image;
}
} // namespace lyrevale::test
