#include "audio/FlacTagWriter.h"

#include <taglib/flacfile.h>
#include <taglib/xiphcomment.h>

#include <cstring>

namespace flac_tag_writer_detail
{
TagLib::String toTagText (const juce::String& text)
{
    return TagLib::String (text.toRawUTF8(), TagLib::String::UTF8);
}

/** Where the audio frames of a FLAC stream begin: after "fLaC" and the metadata blocks, each a
    4-byte header (last-block flag and type, then a 24-bit length) and its body. -1 when the stream
    does not read as FLAC.
*/
juce::int64 findAudioStart (juce::InputStream& in)
{
    char magic[4] = {};
    if (!in.setPosition (0) || in.read (magic, 4) != 4 || std::memcmp (magic, "fLaC", 4) != 0)
        return -1;

    for (;;)
    {
        juce::uint8 header[4] = {};
        if (in.read (header, 4) != 4)
            return -1;

        const auto length = ((juce::int64) header[1] << 16) | ((juce::int64) header[2] << 8) | header[3];
        const auto next = in.getPosition() + length;
        if (next > in.getTotalLength() || !in.setPosition (next))
            return -1;
        if ((header[0] & 0x80) != 0)
            return next;
    }
}

/** The last bytes of the file's audio frames (up to 64 KiB); empty when they cannot be read. */
juce::MemoryBlock readAudioTail (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto audioStart = in.openedOk() ? findAudioStart (in) : -1;
    if (audioStart < 0)
        return {};

    const auto length = juce::jmin ((juce::int64) 65536, in.getTotalLength() - audioStart);
    juce::MemoryBlock tail ((size_t) length);
    if (length <= 0 || !in.setPosition (in.getTotalLength() - length) ||
        in.read (tail.getData(), (int) length) != (int) length)
        return {};
    return tail;
}
} // namespace flac_tag_writer_detail

bool writeFlacTags (const juce::File& flacFile, const juce::StringPairArray& metadata)
{
    using flac_tag_writer_detail::toTagText;

    // The same keys as the other writers take, so one set of metadata serves every format.
    const auto title = metadata.getValue ("id3title", {});
    const auto artist = metadata.getValue ("id3artist", {});
    const auto album = metadata.getValue ("id3album", {});
    if (title.isEmpty() && artist.isEmpty() && album.isEmpty())
        return true;

    const auto path = flacFile.getFullPathName();
    const auto sizeBefore = flacFile.getSize();
    const auto tailBefore = flac_tag_writer_detail::readAudioTail (flacFile);
    if (tailBefore.isEmpty())
        return false;
    {
        TagLib::FLAC::File file (path.toRawUTF8(), false);
        auto* comment = file.isValid() ? file.xiphComment (true) : nullptr;
        if (comment == nullptr)
            return false;

        if (title.isNotEmpty())
            comment->setTitle (toTagText (title));
        if (artist.isNotEmpty())
            comment->setArtist (toTagText (artist));
        if (album.isNotEmpty())
            comment->setAlbum (toTagText (album));

        if (!file.save())
            return false;
    }

    // The tags go in before the audio, which moves back to make room: a write that a full disk cut
    // short loses the end of the audio without saying so, so the file must still end as it did.
    if (flacFile.getSize() < sizeBefore || flac_tag_writer_detail::readAudioTail (flacFile) != tailBefore)
        return false;

    TagLib::FLAC::File saved (path.toRawUTF8(), false);
    const auto* written = saved.isValid() ? saved.xiphComment() : nullptr;
    return written != nullptr && (title.isEmpty() || written->title() == toTagText (title));
}
