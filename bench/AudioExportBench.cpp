// An audio export of a one-minute stereo song at speed 1: the processor's stretched rendering in
// blocks of 441, 16-bit conversion, encoding and the replacement of the destination. Argument:
// 0 = WAV, 1 = FLAC. The counter "xRealTime" is seconds of audio exported per second. It needs a
// display (xvfb-run) for the export's progress window, which it never shows.
#include "audio/AudioEngine.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/TransportModel.h"
#include "QuietAppContext.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <numbers>

namespace audio_export_bench
{
constexpr double songRate = 44100.0;
constexpr int songSeconds = 60;

struct Rig
{
    Rig()
    {
        auto audio = std::make_shared<juce::AudioBuffer<float>> (2, (int) songRate * songSeconds);
        for (int i = 0; i < audio->getNumSamples(); ++i)
        {
            const auto value = (float) (0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * i / songRate));
            audio->setSample (0, i, value);
            audio->setSample (1, i, value);
        }
        audioModel.setExtractedVideoAudio ("song", audio, songRate);

        player.prepareForDevice (songRate, 512, 2);
        player.usePrimaryAudio();

        // The processor takes the new source with its next block.
        juce::AudioBuffer<float> output (2, 512);
        player.audioDeviceIOCallbackWithContext (nullptr, 0, output.getArrayOfWritePointers(), 2, 512, {});
    }

    ~Rig() { engine.shutdown(); }

    QuietAppContext context;
    AudioEngine engine;
    AudioDataModel audioModel;
    TransportModel transport;
    SongAudioPlayer player { engine, audioModel, transport };
};
} // namespace audio_export_bench

static void BM_ExportAudio (benchmark::State& state)
{
    // The export thread's progress window is laid out on a screen, even when it is never shown.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        state.SkipWithError ("needs a display: run the benchmarks under xvfb-run");
        return;
    }

    audio_export_bench::Rig rig;
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto file = folder.getFile().getChildFile (state.range (0) == 0 ? "song.wav" : "song.flac");
    const auto quality = AudioEngine::getDefaultQualityIndex (file.getFileExtension());

    for (auto _ : state)
    {
        rig.player.ExportAudioToFile (file.getFullPathName(), false, quality);
        if (rig.context.dialogs.lastNotice.isNotEmpty() || !file.existsAsFile())
        {
            state.SkipWithError (("export failed: " + rig.context.dialogs.lastNotice).toRawUTF8());
            break;
        }
    }

    state.counters["xRealTime"] = benchmark::Counter ((double) audio_export_bench::songSeconds * (double) state.iterations(),
                                                      benchmark::Counter::kIsRate);
    folder.getFile().deleteRecursively();
}
BENCHMARK (BM_ExportAudio)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond)->UseRealTime();
