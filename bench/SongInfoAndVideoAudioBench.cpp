// What opening and saving a song costs beyond its file: the colours of a cover thumbnail (the song
// information model derives them on the message thread when a song's audio changes) and writing a
// four-minute video soundtrack as the validated 24-bit FLAC kept beside a video song.
#include "document/ArtworkColourScheme.h"
#include "document/ExtractedVideoAudioWriter.h"
#include "document/SongInfoDataModel.h"
#include "QuietDialogs.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

namespace song_info_bench
{
/** A cover thumbnail as the model makes it (about 150 x 100): soft diagonal colour bands. */
juce::Image makeCoverThumbnail()
{
    juce::Image image (juce::Image::ARGB, 151, 100, true);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            image.setPixelAt (x, y,
                              juce::Colour::fromHSV ((float) ((x + y) % 120) / 120.0f, 0.6f,
                                                     0.3f + 0.6f * (float) y / (float) image.getHeight(), 1.0f));
    return image;
}

constexpr int soundtrackSeconds = 240;
} // namespace song_info_bench

static void BM_CoverSchemeAndMarkerPalette (benchmark::State& state)
{
    const auto thumbnail = song_info_bench::makeCoverThumbnail();
    for (auto _ : state)
    {
        const auto scheme = computeArtworkColourScheme (thumbnail);
        const auto palette = SongInfoDataModel::makeArtworkPalette (thumbnail);
        benchmark::DoNotOptimize (scheme);
        benchmark::DoNotOptimize (palette.data());
    }
    state.SetItemsProcessed (state.iterations() * thumbnail.getWidth() * thumbnail.getHeight());
}
BENCHMARK (BM_CoverSchemeAndMarkerPalette)->Unit (benchmark::kMicrosecond);

static void BM_WriteFourMinuteVideoSoundtrack (benchmark::State& state)
{
    constexpr auto rate = ExtractedVideoAudioWriter::sampleRate;
    const int length = (int) rate * song_info_bench::soundtrackSeconds;
    juce::AudioBuffer<float> samples (2, length);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            samples.setSample (ch, i, 0.4f * (float) std::sin (2.0 * std::numbers::pi * 220.0 * (ch + 1) * i / rate));
    const ReferenceCountedBuffer::Ptr soundtrack = new ReferenceCountedBuffer ("soundtrack", rate, std::move (samples));

    juce::TemporaryFile target (".flac");
    QuietDialogs dialogs;
    for (auto _ : state)
        if (ExtractedVideoAudioWriter::write (soundtrack, target.getFile(), dialogs).failed())
            state.SkipWithError ("the soundtrack was not written");

    state.SetItemsProcessed (state.iterations() * (int64_t) length);
    state.counters["xRealTime"] = benchmark::Counter ((double) state.iterations() * song_info_bench::soundtrackSeconds,
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK (BM_WriteFourMinuteVideoSoundtrack)->Unit (benchmark::kMillisecond)->Iterations (3);
