// The waveform data of a five-minute stereo song at 44.1 kHz as the audio model builds it, fed in
// the loader's blocks of 32768 samples: the detail display (points of 1024 samples per channel), the
// overview (mixed to mono, about 2000 points) and a stem display (four stereo stems, one lane per
// channel), beside the framework's AudioThumbnail fed the same buffer in the same blocks. Items are
// input samples (frames x channels). Then one 1001 x 300 waveform tile rendered with the software
// renderer, zoomed out (the whole song across the tile) and zoomed in (half a second).
// With "cached:1" every block is the song's first one, still in the processor's cache as a block is
// when the loader has just written it; with "cached:0" the blocks come from the whole song in
// memory, so both reductions wait on memory more than they compute.
#include "FiveMinuteStereoSong.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/WaveformDisplay.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <cmath>

namespace waveform_display_bench
{
using five_minute_stereo_song::length;
using five_minute_stereo_song::rate;
constexpr int loaderBlock = 32768;

template<typename Feed>
void feedInLoaderBlocks (const juce::AudioBuffer<float>& audio, Feed&& feed, bool cached = false)
{
    for (int position = 0; position < length; position += loaderBlock)
        feed (audio, cached ? 0 : position, juce::jmin (loaderBlock, length - position));
}

void feedDisplay (benchmark::State& state, int samplesPerPoint, bool mono, const juce::AudioBuffer<float>& audio)
{
    const auto cached = state.range (0) != 0;
    for (auto _ : state)
    {
        WaveformDisplay display (samplesPerPoint, length, rate, audio.getNumChannels(), mono);
        feedInLoaderBlocks (
            audio, [&] (const auto& block, int start, int count) { display.addAudioBlock (block, start, count); },
            cached);
        benchmark::DoNotOptimize (display.getData()->getChannelPoints (0));
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) length * audio.getNumChannels());
}
} // namespace waveform_display_bench

static void BM_WaveformDetailDisplay (benchmark::State& state)
{
    waveform_display_bench::feedDisplay (state, 1024, false, five_minute_stereo_song::get()->audio);
}
BENCHMARK (BM_WaveformDetailDisplay)->ArgName ("cached")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

static void BM_WaveformOverviewDisplay (benchmark::State& state)
{
    const auto samplesPerPoint = juce::jmax (1, (int) std::ceil (waveform_display_bench::length * 0.0005));
    waveform_display_bench::feedDisplay (state, samplesPerPoint, true, five_minute_stereo_song::get()->audio);
}
BENCHMARK (BM_WaveformOverviewDisplay)->ArgName ("cached")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

static void BM_WaveformStemDisplay (benchmark::State& state)
{
    // Four stereo stems: eight channels that refer to the song's two, so nothing is copied.
    auto& song = five_minute_stereo_song::get()->audio;
    std::array<float*, 8> channels {};
    for (size_t c = 0; c < channels.size(); ++c)
        channels[c] = song.getWritePointer ((int) (c % 2));
    const juce::AudioBuffer<float> stems (channels.data(), (int) channels.size(), waveform_display_bench::length);

    waveform_display_bench::feedDisplay (state, 1024, false, stems);
}
BENCHMARK (BM_WaveformStemDisplay)->ArgName ("cached")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// The peer: the framework's thumbnail at the same 1024 samples per point over the same buffer.
static void BM_JuceAudioThumbnailOfTheSameSong (benchmark::State& state)
{
    const auto& audio = five_minute_stereo_song::get()->audio;
    juce::AudioFormatManager formats;
    juce::AudioThumbnailCache cache (1);

    const auto cached = state.range (0) != 0;

    for (auto _ : state)
    {
        juce::AudioThumbnail thumbnail (1024, formats, cache);
        thumbnail.reset (2, waveform_display_bench::rate, waveform_display_bench::length);
        auto position = 0;
        waveform_display_bench::feedInLoaderBlocks (
            audio,
            [&] (const auto& block, int start, int count)
            {
                thumbnail.addBlock (position, block, start, count);
                position += count;
            },
            cached);
        benchmark::DoNotOptimize (thumbnail.getApproximatePeak());
    }
    state.SetItemsProcessed (state.iterations() * (int64_t) waveform_display_bench::length * 2);
}
BENCHMARK (BM_JuceAudioThumbnailOfTheSameSong)->ArgName ("cached")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);

// One tile as the waveform view renders it after an invalidation: the background, then each
// channel's envelope in its row with a vertical gradient. Neighbouring tiles take turns, so every
// render reduces its pixels afresh.
static void BM_WaveformTileRender (benchmark::State& state)
{
    const auto zoomedIn = state.range (0) != 0;
    const auto song = five_minute_stereo_song::get();
    ProgressableMemoryAudioSource source (song, waveform_display_bench::rate);

    WaveformDisplay display (1024, waveform_display_bench::length, waveform_display_bench::rate, 2, false);
    waveform_display_bench::feedInLoaderBlocks (song->audio, [&] (const auto& block, int start, int count)
                                                { display.addAudioBlock (block, start, count); });
    display.setSource (&source);

    // Zoomed out, the tile's 1000 columns show the whole song (from its start or a column later);
    // zoomed in, half a second (22 samples a column, read from the source).
    const auto tileDuration = zoomedIn ? 0.5 : (double) five_minute_stereo_song::seconds;
    const auto startOf = [&] (int tile)
    { return zoomedIn ? 100.0 + tile * tileDuration : tile * tileDuration / 1000.0; };

    juce::Image image (juce::Image::ARGB, 1001, 300, true, juce::SoftwareImageType());
    const auto upper = juce::Colour (0xffff8000).darker (0.3f).withRotatedHue (-0.08f);
    const auto lower = juce::Colour (0xffff8000).brighter (0.3f).withRotatedHue (0.08f);
    int tile = 0;

    for (auto _ : state)
    {
        const auto start = startOf (tile++ % 2);
        const auto end = start + tileDuration * 1001.0 / 1000.0;

        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff1c1d1d));
        for (int channel = 0; channel < 2; ++channel)
        {
            const juce::Rectangle<int> row (0, channel * 150, 1001, 150);
            g.setGradientFill (
                juce::ColourGradient::vertical (upper, (float) row.getY(), lower, (float) row.getBottom()));
            display.drawChannel (g, row, start, end, channel, 1.0f);
        }
        benchmark::DoNotOptimize (image.getPixelAt (500, 75));
    }
}
BENCHMARK (BM_WaveformTileRender)->ArgName ("zoomedIn")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
