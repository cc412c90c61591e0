// What one song's information costs a playlist or the open song: the tags, the cover picture, its
// decoding, thumbnail and colours (readTagMetadata and MusicTrackInfo::deriveArtwork), beside a bare
// TagLib read of the same tags and picture with the same decoding as the peer.
#include "document/MusicTrackInfo.h"
#include "document/TrackTagReader.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <cmath>

namespace track_tags_bench
{
/** A 600 x 600 JPEG cover of soft colour bands, as a shop's cover art comes. */
juce::MemoryBlock makeCoverJpeg()
{
    juce::Image image (juce::Image::RGB, 600, 600, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y, juce::Colour::fromHSV ((float) ((x / 3 + y / 5) % 200) / 200.0f, 0.55f,
                                                           0.35f + 0.5f * (float) y / 600.0f, 1.0f));
    juce::MemoryOutputStream out;
    juce::JPEGImageFormat jpeg;
    jpeg.setQuality (0.85f);
    jpeg.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** Ten seconds of a stereo tone as WAV with an ID3v2 tag: title, artist, album and the cover. */
juce::File makeTaggedFile()
{
    static const auto file = []
    {
        auto f = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("lyrevale-bench-tags-" + juce::String (juce::Time::getMillisecondCounter()) + ".wav");
        {
            juce::AudioBuffer<float> buffer (2, 441000);
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                for (int c = 0; c < 2; ++c)
                    buffer.setSample (c, i, 0.25f * std::sin (0.0627f * (float) i));
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> writer (
                wav.createWriterFor (new juce::FileOutputStream (f), 44100.0, 2, 16, {}, 0));
            writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples());
        }
        TagLib::RIFF::WAV::File wavFile (f.getFullPathName().toRawUTF8());
        auto* tag = wavFile.ID3v2Tag();
        tag->setTitle ("Morning Light");
        tag->setArtist ("The Examples");
        tag->setAlbum ("First Album");
        const auto cover = makeCoverJpeg();
        auto* frame = new TagLib::ID3v2::AttachedPictureFrame();
        frame->setMimeType ("image/jpeg");
        frame->setType (TagLib::ID3v2::AttachedPictureFrame::FrontCover);
        frame->setPicture (TagLib::ByteVector (static_cast<const char*> (cover.getData()), (unsigned int) cover.getSize()));
        tag->addFrame (frame);
        wavFile.save();
        return f;
    }();
    return file;
}
} // namespace track_tags_bench

static void BM_TrackInfoTagsCoverThumbnailAndColours (benchmark::State& state)
{
    const auto path = track_tags_bench::makeTaggedFile().getFullPathName();
    for (auto _ : state)
    {
        MusicTrackInfo info (path);
        readTagMetadata (path.toStdString(), info.tags, true, false);
        info.deriveArtwork (100);
        benchmark::DoNotOptimize (info.colourScheme);
    }
}
BENCHMARK (BM_TrackInfoTagsCoverThumbnailAndColours)->Unit (benchmark::kMicrosecond);

// The peer: TagLib's own read of the same tags and picture, and the picture decoded.
static void BM_BareTagLibReadAndCoverDecode (benchmark::State& state)
{
    const auto path = track_tags_bench::makeTaggedFile().getFullPathName();
    for (auto _ : state)
    {
        TagLib::FileRef ref (path.toRawUTF8(), true, TagLib::AudioProperties::Average);
        auto title = ref.tag()->title();
        benchmark::DoNotOptimize (title);
        auto* wavFile = dynamic_cast<TagLib::RIFF::WAV::File*> (ref.file());
        const auto& frames = wavFile->ID3v2Tag()->frameListMap()["APIC"];
        const auto picture = static_cast<TagLib::ID3v2::AttachedPictureFrame*> (frames.front())->picture();
        auto image = juce::ImageFileFormat::loadFrom (picture.data(), picture.size());
        benchmark::DoNotOptimize (image.getWidth());
    }
}
BENCHMARK (BM_BareTagLibReadAndCoverDecode)->Unit (benchmark::kMicrosecond);
