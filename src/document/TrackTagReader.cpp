/*
 * Checks a path, opens it with TagLib and turns what the tags hold into juce strings, numbers and
 * bytes. readTagMetadata leads: it takes the basic fields and the audio properties, then hands the
 * same open file to readArtwork and readSynchronisedLyrics when asked. Both find out the file's
 * type by dynamic_cast and leave their output alone when they return false. Tag texts pass through
 * fromTagText and pictures through copyTagBytes, so the results are copies that outlive the TagLib
 * objects.
 */
#include "document/TrackTagReader.h"

#include <taglib/aifffile.h>
#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/mpegfile.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <cmath>
#include <iostream>

#include <sys/stat.h>

namespace detail
{
juce::String fromTagText (const TagLib::String& text)
{
    // `true` asks for UTF-8, which fromUTF8 expects; the temporary string lives until the copy is
    // made.
    return juce::String::fromUTF8 (text.to8Bit (true).c_str());
}

void copyTagBytes (const TagLib::ByteVector& bytes, juce::MemoryBlock& target)
{
    target.replaceAll (bytes.data(), bytes.size());
}

bool copyFirstAttachedPicture (TagLib::ID3v2::Tag* tag, juce::MemoryBlock& artwork)
{
    if (tag == nullptr)
        return false;

    const auto& frames = tag->frameListMap()["APIC"];
    if (frames.isEmpty())
        return false;

    // Only the first frame counts, whatever kind of picture it declares. The list holds base-class
    // frames, so one that is not an attached picture ends in false.
    if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*> (frames.front()))
    {
        copyTagBytes (picture->picture(), artwork);
        return true;
    }
    return false;
}

/** The APE cover item holds a file name, a zero byte and then the picture. */
bool copyApeCover (TagLib::APE::Tag* tag, juce::MemoryBlock& artwork)
{
    if (tag == nullptr)
        return false;

    const auto& items = tag->itemListMap();
    const auto found = items.find ("COVER ART (FRONT)");
    if (found == items.end())
        return false;

    const auto data = found->second.binaryData();
    const auto zero = data.find ('\0');
    if (zero < 0)
        return false;

    // Skips the name and its zero byte: after "a.jpg" the zero is at index 5 and the picture
    // starts at 6.
    copyTagBytes (data.mid ((unsigned int) zero + 1), artwork);
    return true;
}

juce::String joinedProperty (const TagLib::PropertyMap& properties, const char* key)
{
    // A property can hold several values: "A" and "B" come back as "A B", a missing key as an
    // empty string.
    const auto found = properties.find (key);
    return found != properties.end() ? fromTagText (found->second.toString (" ")) : juce::String();
}

juce::String twoDigits (int value)
{
    return (value < 10 ? "0" : "") + juce::String (value);
}
} // namespace detail

bool readArtwork (TagLib::File& file, juce::MemoryBlock& artwork)
{
    // The APE cover is tried only when the ID3v2 tag gives no picture. Either tag pointer may be
    // null, which the helpers take as no cover.
    if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*> (&file))
        return detail::copyFirstAttachedPicture (mpeg->ID3v2Tag(), artwork) ||
               detail::copyApeCover (mpeg->APETag(), artwork);

    if (auto* flac = dynamic_cast<TagLib::FLAC::File*> (&file))
    {
        // FLAC's own picture blocks win over an ID3v2 tag that the file may carry as well.
        const auto pictures = flac->pictureList();
        if (!pictures.isEmpty())
        {
            detail::copyTagBytes (pictures.front()->data(), artwork);
            return true;
        }
        return detail::copyFirstAttachedPicture (flac->ID3v2Tag(), artwork);
    }

    if (auto* mp4 = dynamic_cast<TagLib::MP4::File*> (&file))
    {
        if (auto* tag = mp4->tag(); tag != nullptr && tag->contains ("covr"))
        {
            const auto covers = tag->item ("covr").toCoverArtList();
            if (!covers.isEmpty())
            {
                detail::copyTagBytes (covers.front().data(), artwork);
                return true;
            }
        }
        return false;
    }

    if (auto* asf = dynamic_cast<TagLib::ASF::File*> (&file))
    {
        if (auto* tag = asf->tag(); tag != nullptr && tag->contains ("WM/Picture"))
        {
            const auto attributes = tag->attribute ("WM/Picture");
            if (!attributes.isEmpty())
            {
                const auto picture = attributes.front().toPicture();
                // The attribute may hold something other than a readable picture, so the converted
                // value is checked before its bytes are used.
                if (picture.isValid())
                {
                    detail::copyTagBytes (picture.picture(), artwork);
                    return true;
                }
            }
        }
        return false;
    }

    if (auto* ape = dynamic_cast<TagLib::APE::File*> (&file))
        return detail::copyApeCover (ape->APETag(), artwork);
    if (auto* mpc = dynamic_cast<TagLib::MPC::File*> (&file))
        return detail::copyApeCover (mpc->APETag(), artwork);

    if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*> (&file))
        return wav->hasID3v2Tag() && detail::copyFirstAttachedPicture (wav->ID3v2Tag(), artwork);
    if (auto* aiff = dynamic_cast<TagLib::RIFF::AIFF::File*> (&file))
        return aiff->hasID3v2Tag() && detail::copyFirstAttachedPicture (aiff->tag(), artwork);

    // File types not tested above, Ogg Vorbis for one, end here without artwork.
    return false;
}

bool readSynchronisedLyrics (TagLib::File& file, juce::String& lyrics)
{
    auto* mpeg = dynamic_cast<TagLib::MPEG::File*> (&file);
    if (mpeg == nullptr || !mpeg->hasID3v2Tag())
        return false;

    const auto& frames = mpeg->ID3v2Tag()->frameListMap()["SYLT"];
    if (frames.isEmpty())
        return false;

    auto* frame = dynamic_cast<TagLib::ID3v2::SynchronizedLyricsFrame*> (frames.front());
    if (frame == nullptr || frame->type() != TagLib::ID3v2::SynchronizedLyricsFrame::Lyrics ||
        frame->timestampFormat() != TagLib::ID3v2::SynchronizedLyricsFrame::AbsoluteMilliseconds)
        return false;

    for (const auto& entry : frame->synchedText())
    {
        // Each entry must stay on one line of the result, so inner line breaks become spaces and
        // those at the ends are trimmed away: "\nHello" gives "Hello".
        const auto text = detail::fromTagText (entry.text).replaceCharacter ('\n', ' ').trim();
        lyrics << formatLyricTimestamp ((float) entry.time * 0.001f) << " " << text << "\n";
    }
    return true;
}

juce::String formatLyricTimestamp (float seconds)
{
    // Whole hundredths first: rounding the fraction alone would turn 12.999 s into "12.100".
    const auto total = (int) std::lround ((double) seconds * 100.0);
    // A minute is 6000 hundredths: 125.5 s is 12550, so 2 minutes, 125 % 60 = 5 seconds and 50
    // hundredths, "[02:05.50]". Minutes never roll over into hours: 3600 s gives "[60:00.00]".
    const auto minutes = total / 6000;
    const auto wholeSeconds = (total / 100) % 60;
    const auto hundredths = total % 100;
    return "[" + detail::twoDigits (minutes) + ":" + detail::twoDigits (wholeSeconds) + "." +
           detail::twoDigits (hundredths) + "]";
}

bool readTagMetadata (std::string path, TrackTags& tags, bool withArtwork, bool withLyrics)
{
    tags.filePath = juce::String::fromUTF8 (path.c_str());
    // readArtwork does not touch its target when there is no cover, so a picture left from an
    // earlier read has to go first.
    tags.artwork.reset();

    // The tag library opens what it is given for reading and writing: a FIFO named as audio would
    // then wait for a writer for good, a device would be read without end.
    struct stat info
    {
    };
    // stat follows symbolic links, so a link to a regular file passes; a missing path fails here.
    if (::stat (path.c_str(), &info) != 0 || !S_ISREG (info.st_mode))
        return false;

    TagLib::FileRef ref (path.c_str(), true, TagLib::AudioProperties::Average);
    if (ref.isNull())
        return false;

    // `ref` owns the file, the tag and the audio properties, so these pointers are good only while
    // it lives.
    auto* file = ref.file();
    const auto* tag = ref.tag();
    const auto* properties = ref.audioProperties();
    // Composer, label and lyrics have no getter in TagLib's common tag class; they are looked up
    // by key in this map.
    const auto propertyMap = file->properties();

    if (tag != nullptr)
    {
        tags.title = detail::fromTagText (tag->title());
        tags.artist = detail::fromTagText (tag->artist());
        tags.album = detail::fromTagText (tag->album());
        // TagLib reports a missing year as 0, so the text is then "0" and not empty.
        tags.year = juce::String (tag->year());
        tags.albumArtist = tags.artist;
        tags.genre = detail::fromTagText (tag->genre());
        tags.comments = detail::fromTagText (tag->comment());
        tags.trackNumber = tag->track();
        // Without the key the field keeps what the caller had in it; the same goes for the label.
        if (propertyMap.contains ("COMPOSER"))
            tags.composer = detail::joinedProperty (propertyMap, "COMPOSER");
        if (propertyMap.contains ("LABEL"))
            tags.recordLabel = detail::joinedProperty (propertyMap, "LABEL");
    }

    if (properties != nullptr)
    {
        // TagLib counts whole seconds here, so the duration has no fraction: 215.7 s reads as 215.
        tags.durationSeconds = (float) properties->lengthInSeconds();
        tags.sampleRate = (float) properties->sampleRate();
        tags.numChannels = properties->channels();
    }

    // The result is ignored on purpose of the contract: a file without a cover is still read
    // successfully, with empty artwork.
    if (withArtwork)
        readArtwork (*file, tags.artwork);

    // The order matters: plain lyrics are looked up only after the synchronised ones returned
    // false, which they do for every file that is not MPEG. A matching frame without entries
    // returns true and so also rules out the plain ones.
    if (withLyrics && !readSynchronisedLyrics (*file, tags.lyricsSync) && propertyMap.contains ("LYRICS"))
        tags.lyricsUnsync = detail::joinedProperty (propertyMap, "LYRICS");

    return true;
}

void dumpTrackTags (const TrackTags& tags, std::ostream& out)
{
    const auto line = [&out] (const char* label, const juce::String& value)
    { out << label << value.toStdString() << "\n"; };

    line ("Song        : ", tags.title);
    line ("Artist      : ", tags.artist);
    line ("AlbumArtist : ", tags.albumArtist);
    line ("Album       : ", tags.album);
    line ("Composer    : ", tags.composer);
    line ("Genre       : ", tags.genre);
    line ("RecordLabel : ", tags.recordLabel);
    line ("Year        : ", tags.year);
    // readTagMetadata does not set rating, bpm or numTracks; these lines print whatever the struct
    // holds.
    line ("Rating      : ", tags.rating);
    line ("Bpm         : ", tags.bpm);
    line ("Comments    : ", tags.comments);
    line ("TrackNumber : ", juce::String (tags.trackNumber));
    line ("NumTracks   : ", juce::String (tags.numTracks));
    // The picture is binary data, so only its presence is printed.
    line ("Artwork     : ", tags.artwork.isEmpty() ? "No" : "Yes");
    line ("LyricsUnsync: ", tags.lyricsUnsync);
}

void dumpTrackTags (const TrackTags& tags)
{
    dumpTrackTags (tags, std::cout);
}
