// The pitch viewer's constant-Q picture of a four-minute song (44.1 kHz, 108 bands per octave from
// 20 Hz, a column every 2048 samples), on one core, with the memory it takes beyond the song's
// samples; beside it the same filter bank, compression and alpha in numpy
// (bench/pitch_spectrogram_numpy.py) run as a process on the same samples, whose counters give its
// own computing time and how far its picture lies from ours. Then the viewer's composite rebuild:
// three image layers of 6,000 columns merged over the key rows.
#include "ChordSong.h"
#include "ProcessMemory.h"
#include "QuietAppContext.h"
#include "document/AudioDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/PianoBarDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/SpectrogramBlock2d.h"
#include "ui/pitchviewer/SpectrogramGaborator.h"
#include "ui/pitchviewer/SpectrogramViewer.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <cmath>

namespace pitch_spectrogram_bench
{
constexpr double seconds = 240.0;

// Built on the first call and kept for the life of the process, so the benchmarks share the same
// 10,584,000 samples and the returned reference stays valid.
const std::vector<float>& getSong()
{
    static const auto song = []
    {
        // The double version is a local of this lambda and is freed once the float copy exists, so
        // only the float samples stay in memory during the measurements.
        const auto doubles = bench_songs::makeChordSong (44100.0, seconds);
        return std::vector<float> (doubles.begin(), doubles.end());
    }();
    return song;
}

// Both the timed run and the comparison with numpy get their picture here, so a changed setting
// affects the two alike; the numpy script has to be kept in step by hand.
std::shared_ptr<SpectrogramGaborator> computePicture()
{
    const auto& song = getSong();
    auto layer = std::make_shared<SpectrogramGaborator> ("All:spec", juce::Colour (0xff7fffd4));
    layer->computeFromBuffer (song.data(), (int) song.size(), 44100.0, 108, 1024, 440.0, 0.0f,
                              juce::Colour (0xff7fffd4), 0, -1);
    return layer;
}
} // namespace pitch_spectrogram_bench

static void BM_PitchSpectrogramFourMinutes (benchmark::State& state)
{
    using namespace pitch_spectrogram_bench;
    getSong(); // made once, outside the timing and the memory
    double extraMiB = 0.0;
    int rows = 0, columns = 0;
    for (auto _ : state)
    {
        // Read before the peak is reset, so that the difference below counts only what this
        // iteration adds. The previous iteration's layer has already been destroyed by then, as it
        // is local to the loop body.
        const auto before = process_memory::residentMiB();
        process_memory::resetPeak();
        auto layer = computePicture();
        // The layer is still alive here, so its finished image counts as well as the working
        // memory. The larger of the runs is kept.
        extraMiB = std::max (extraMiB, process_memory::peakMiB() - before);
        rows = layer->getImage()->getHeight();
        columns = layer->getImage()->getWidth();
        benchmark::DoNotOptimize (layer->getImage()->getPixelAt (0, 0));
    }
    state.counters["audio_seconds"] = seconds;
    state.counters["peak_extra_MiB"] = extraMiB;
    state.counters["rows"] = rows;
    state.counters["columns"] = columns;
}
BENCHMARK (BM_PitchSpectrogramFourMinutes)->Unit (benchmark::kMillisecond)->Iterations (2);

// The benchmark's own time covers the whole process, including Python's start and its file reading
// and writing; the script's printed times are reported separately as counters.
static void BM_PitchSpectrogramFourMinutesNumpy (benchmark::State& state)
{
    using namespace pitch_spectrogram_bench;
    const juce::File script (LYREVALE_BENCH_SOURCE_DIR "/bench/pitch_spectrogram_numpy.py");
    // Both files are deleted when these objects go out of scope, so the alpha file has to be read
    // before the function returns.
    const juce::TemporaryFile samplesFile (".f32"), alphaFile (".u8");
    const auto& song = getSong();
    // Raw floats in the machine's byte order with no header, so the script learns the length from
    // the file size alone.
    if (!samplesFile.getFile().replaceWithData (song.data(), song.size() * sizeof (float)))
    {
        state.SkipWithError ("cannot write the samples");
        return;
    }

    const juce::StringArray command { LYREVALE_BENCH_PYTHON, script.getFullPathName(),
                                      samplesFile.getFile().getFullPathName(), alphaFile.getFile().getFullPathName() };
    double computeSeconds = 0.0, computeCpuSeconds = 0.0;
    int rows = 0, columns = 0;
    for (auto _ : state)
    {
        juce::ChildProcess process;
        if (!process.start (command))
        {
            state.SkipWithError ("python3 did not start");
            return;
        }
        // Reads until the program closes its output, which also keeps a full pipe from stalling
        // it.
        const auto output = process.readAllProcessOutput();
        if (process.getExitCode() != 0)
        {
            state.SkipWithError ("the numpy peer failed (python3-numpy)");
            return;
        }
        const auto fields = juce::StringArray::fromTokens (output.trim(), " ", "");
        // The output is split at spaces: wall seconds, processor seconds, rows, columns. Times add
        // up over the iterations and are divided by their number below, while the size is that of
        // the last run.
        computeSeconds += fields[0].getDoubleValue();
        computeCpuSeconds += fields[1].getDoubleValue();
        rows = fields[2].getIntValue();
        columns = fields[3].getIntValue();
    }

    // How far numpy's picture lies from ours: the alpha of every pixel, in steps of 1/255.
    const auto ours = computePicture();
    const auto image = ours->getImage();
    juce::MemoryBlock theirs;
    alphaFile.getFile().loadFileAsData (theirs);
    const auto* alpha = static_cast<const juce::uint8*> (theirs.getData());
    // A largest difference of -1 means that no comparison took place; it becomes 0 only once the
    // sizes agree.
    double largest = -1.0, sum = 0.0;
    // The index below relies on this check: one byte per pixel, row after row from the top. With
    // 1,000 columns, x = 3 in row y = 2 is byte 2 * 1000 + 3 = 2003.
    if (rows == image->getHeight() && columns == image->getWidth() && theirs.getSize() == (size_t) rows * columns)
    {
        largest = 0.0;
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
            {
                const auto difference = std::abs ((int) image->getPixelAt (x, y).getAlpha() - (int) alpha[(size_t) y * columns + x]);
                largest = std::max (largest, (double) difference);
                sum += difference;
            }
    }

    const auto runs = (double) state.iterations();
    state.counters["numpy_compute_s"] = computeSeconds / runs;
    state.counters["numpy_compute_cpu_s"] = computeCpuSeconds / runs;
    state.counters["max_alpha_difference"] = largest;
    state.counters["mean_alpha_difference"] = largest >= 0.0 ? sum / ((double) rows * columns) : -1.0;
}
// The work happens in a child process, which this thread's processor time would miss, so real time
// is the measure.
BENCHMARK (BM_PitchSpectrogramFourMinutesNumpy)->Unit (benchmark::kMillisecond)->Iterations (1)->UseRealTime();

static void BM_PitchViewerCompositeRebuild6000Columns3Layers (benchmark::State& state)
{
    QuietAppContext context;
    AudioDataModel audio { juce::ValueTree ("AudioData") };
    ChordsDataModel chords { juce::ValueTree ("Tonal") };
    TransportModel transport { juce::ValueTree ("Transport") };
    ViewAreaDataModel viewArea;
    PianoBarDataModel pianoBar;
    PitchDataModel pitch;
    context.store.add (audio);
    context.store.add (chords);
    audio.audioLength = 240.0;
    viewArea.totalRange = juce::Range<double> (0.0, 240.0);
    viewArea.setVisibleRange ({ 0.0, 240.0 });
    pitch.restoreFromSong ({});

    // Declared after the models it is given, so it is destroyed before them.
    SpectrogramViewer viewer (transport, pitch, viewArea, pianoBar.keyboardState);
    viewer.setBounds (0, 0, 1600, 600);

    // A constant-Q picture (9 rows a semitone) and two activation maps, each 6,000 columns wide.
    auto constantQ = std::make_shared<SpectrogramGaborator> ("All:spec", juce::Colour (0xff7fffd4));
    {
        // One column per 2,048 samples makes 12,288,000 samples for 6,000 columns.
        std::vector<float> samples (6000 * 2048);
        // The two sines lie at about 440 Hz and 22 Hz at this rate (0.0627 * 44100 / 2 pi is about
        // 440), both above the picture's lowest band of 20 Hz.
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = 0.3f * std::sin (0.0627f * (float) i) + 0.1f * std::sin (0.0031f * (float) i);
        constantQ->computeFromBuffer (samples.data(), (int) samples.size(), 44100.0, 108, 1024, 440.0, 0.0f,
                                      juce::Colour (0xff7fffd4), 0, -1);
    }
    viewer.addLayer (constantQ);
    // Layers are shown by name, so this must match the name the layer was constructed with.
    viewer.ShowLayer ("All:spec");
    for (const auto* name : { "Bass:pitch", "Piano:pitch" })
    {
        auto map = std::make_shared<Block2d<float>> (88, 6000);
        // A repeatable scatter of values from 0 to 0.999: i = 1 gives 0.919 and i = 2 gives 0.838.
        // As 7919 shares no factor with 1000, every run of 1,000 values holds each thousandth
        // once.
        for (size_t i = 0; i < map->data.size(); ++i)
            map->data[i] = (float) ((i * 7919) % 1000) / 1000.0f;
        auto layer = std::make_shared<SpectrogramBlock2d> (name, map, 1, juce::Colours::orange, SpectrogramBlock2d::Analysis {});
        viewer.addLayer (layer);
        viewer.ShowLayer (name);
    }

    for (auto _ : state)
    {
        // Called directly, so each iteration does a full merge without waiting for a repaint.
        viewer.rebuildComposite();
        benchmark::DoNotOptimize (viewer.getComposite().getPixelAt (10, 10));
    }
    state.counters["composite_width"] = viewer.getComposite().getWidth();
    state.counters["composite_height"] = viewer.getComposite().getHeight();
}
BENCHMARK (BM_PitchViewerCompositeRebuild6000Columns3Layers)->Unit (benchmark::kMillisecond)->Iterations (5);
