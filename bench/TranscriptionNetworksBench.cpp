// The transcription networks and their decoders on a five-minute song from the song factory (target
// under 10 s each), through the jobs the program runs (the buffer mixed to mono, resampled, gated and
// normalised as the job does, the network, the decoder). Beside them, peers on the same audio in the
// same run: a plain short-time Fourier transform of the mono mix (1,024-sample Hann window every 512
// samples, the drum network's own front end, as a floor), the band-filtered onset baseline the drum
// figures are compared with (tools/train_drums/score.py, as a process) and aubionotes (as a process).
#include "PeerPrograms.h"
#include "audio/ReferenceCountedBuffer.h"
#include "jobs/TranscriptionJobs.h"
#include "transcription/OVF_PitchProcessor.h"
#include "transcription/PitchDetectionProcessor.h"
#include "transcription/TranscriptionModels.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <optional>

namespace transcription_networks_bench
{
constexpr double songSeconds = 300.0;

/** The factory's song made five minutes long: as FLAC and WAV files for the peers, and its audio
    as the program holds it. Made once per run; empty when the factory could not make it.
*/
struct FiveMinuteSong
{
    juce::TemporaryFile folder;
    juce::File flac, wav;
    ReferenceCountedBuffer::Ptr buffer;
    juce::String problem;
};

/** The samples as a 16-bit FLAC file, as the factory writes its songs (the baseline reads FLAC). */
bool writeFlac (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    juce::FlacAudioFormat flac;
    std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (
        file.createOutputStream().release(), sampleRate, (unsigned int) samples.getNumChannels(), 16, {}, 0));
    return writer != nullptr && writer->writeFromAudioSampleBuffer (samples, 0, samples.getNumSamples());
}

const FiveMinuteSong& fiveMinuteSong()
{
    static const auto song = []
    {
        auto made = std::make_unique<FiveMinuteSong>();
        const auto out = made->folder.getFile();
        juce::ChildProcess factory;
        const juce::StringArray command { LYREVALE_BENCH_PYTHON, LYREVALE_BENCH_SOURCE_DIR "/tools/songfactory/make_set.py",
                                          "custom", "--first", "900300", "--count", "1",
                                          "--min-seconds", juce::String (songSeconds), "--max-seconds",
                                          juce::String (songSeconds + 10.0), "--jobs", "1", "--out",
                                          out.getFullPathName() };
        if (!factory.start (command) || !factory.waitForProcessToFinish (900000) || factory.getExitCode() != 0)
        {
            made->problem = "the song factory failed (python3-mido, fluidsynth, fluid-soundfont-gm)";
            return made;
        }
        juce::AudioFormatManager formats;
        formats.registerBasicFormats();
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (out.getChildFile ("song-0900300.flac")));
        if (reader == nullptr || reader->sampleRate != 44100.0)
        {
            made->problem = "the factory's song could not be read";
            return made;
        }
        // A generated song ends where its arrangement does, often before five minutes: it is played
        // again from its start until five minutes are full.
        const auto songLength = (int) reader->lengthInSamples;
        const auto length = (int) (songSeconds * reader->sampleRate);
        juce::AudioBuffer<float> song ((int) reader->numChannels, songLength);
        reader->read (&song, 0, songLength, 0, true, true);
        juce::AudioBuffer<float> samples ((int) reader->numChannels, length);
        for (int start = 0; start < length; start += songLength)
            for (int ch = 0; ch < samples.getNumChannels(); ++ch)
                samples.copyFrom (ch, start, song, ch, 0, std::min (songLength, length - start));
        made->flac = out.getChildFile ("song.flac");
        made->wav = out.getChildFile ("song.wav");
        if (!writeFlac (made->flac, samples, reader->sampleRate))
        {
            made->problem = "the song could not be written as FLAC";
            return made;
        }
        if (!peer_programs::writeFloatWav (made->wav, samples, reader->sampleRate))
        {
            made->problem = "the song could not be written as WAV";
            return made;
        }
        made->buffer = new ReferenceCountedBuffer ("allAudio", reader->sampleRate, std::move (samples));
        made->buffer->publishNumSamplesLoaded (length);
        return made;
    }();
    return *song;
}

bool songReady (benchmark::State& state)
{
    const auto& song = fiveMinuteSong();
    if (song.buffer == nullptr)
        state.SkipWithError (song.problem.toRawUTF8());
    else
        state.counters["song_seconds"] = song.buffer->audio.getNumSamples() / song.buffer->sampleRate;
    return song.buffer != nullptr;
}

template <typename Status>
void pumpUntil (const std::optional<Status>& ending)
{
    while (!ending.has_value())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
}

/** One note job (as the program's note extraction runs it) with the processor; the number of notes,
    or -1 when it failed. */
int runNoteJob (std::shared_ptr<AAudioToPitch> processor)
{
    std::optional<OVF_Tasks::CallbackStatus> ending;
    TranscriptionResultsPtr found;
    RunOvfJob ("All", std::nullopt, L"", 120.0f, fiveMinuteSong().buffer, std::move (processor), 0, false,
               [&] (TranscriptionResultsPtr results, OVF_Tasks::CallbackStatus status)
               {
                   found = std::move (results);
                   ending = status;
               });
    pumpUntil (ending);
    if (*ending != OVF_Tasks::found || found == nullptr)
        return -1;
    return found->notes != nullptr ? (int) found->notes->events.size() : 0;
}

void noteNetwork (benchmark::State& state, const char* resourceName, std::function<std::shared_ptr<AAudioToPitch>()> make)
{
    if (!songReady (state))
        return;
    if (findEmbeddedTranscriptionModel (resourceName).isEmpty())
    {
        state.SkipWithError ((juce::String ("no model \"") + resourceName + "\" is built into this program").toRawUTF8());
        return;
    }
    for (auto _ : state)
    {
        const auto notes = runNoteJob (make());
        if (notes < 0)
        {
            state.SkipWithError ("the note job failed");
            return;
        }
        state.counters["notes"] = notes;
    }
}

/** Runs the peer to its end with its output thrown away (a full pipe would stop it). */
bool runPeer (benchmark::State& state, const juce::StringArray& command, const char* whenItFails)
{
    for (auto _ : state)
    {
        juce::ChildProcess process;
        if (!process.start (command, 0) || !process.waitForProcessToFinish (600000) || process.getExitCode() != 0)
        {
            state.SkipWithError (whenItFails);
            return false;
        }
    }
    return true;
}
} // namespace transcription_networks_bench

using namespace transcription_networks_bench;

// The drum network and its decoder: the drum job on the song (mono mix, level gate, loudness
// normalisation, the network in one run, the decoder).
static void BM_DrumNetworkFiveMinuteSong (benchmark::State& state)
{
    if (!songReady (state))
        return;
    const auto model = findEmbeddedTranscriptionModel (TranscriptionModelNames::drums);
    if (model.isEmpty())
    {
        state.SkipWithError ("no drum model is built into this program");
        return;
    }
    for (auto _ : state)
    {
        std::optional<DrumTasks::CallbackStatus> ending;
        TranscriptionResultsPtr found;
        RunDrumTranscriptionJob ("drums", fiveMinuteSong().buffer, juce::File(), model, DrumTranscriptionSettings {},
                                 false,
                                 [&] (TranscriptionResultsPtr results, DrumTasks::CallbackStatus status)
                                 {
                                     found = std::move (results);
                                     ending = status;
                                 });
        pumpUntil (ending);
        if (*ending != DrumTasks::found || found == nullptr)
        {
            state.SkipWithError ("the drum job failed");
            return;
        }
        state.counters["hits"] = found->notes != nullptr ? (double) found->notes->events.size() : 0.0;
    }
}
BENCHMARK (BM_DrumNetworkFiveMinuteSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();

// The note network (16 kHz, chunked) and its decoder: the note job as the program's note extraction
// of the whole mix runs it.
static void BM_NoteNetworkFiveMinuteSong (benchmark::State& state)
{
    noteNetwork (state, TranscriptionModelNames::noteDefault,
                 [] { return std::make_shared<OVF_PitchProcessor> (&findEmbeddedTranscriptionModel); });
}
BENCHMARK (BM_NoteNetworkFiveMinuteSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();

// The pitch-contour network (22,050 Hz windows) and its decoder with pitch bends, through the same
// note job; skipped while the build embeds no contour model.
static void BM_ContourNetworkFiveMinuteSong (benchmark::State& state)
{
    noteNetwork (state, TranscriptionModelNames::pitchContour,
                 [] { return std::make_shared<PitchDetectionProcessor> (&findEmbeddedTranscriptionModel); });
}
BENCHMARK (BM_ContourNetworkFiveMinuteSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();

// Peer, a floor: the magnitudes of a short-time Fourier transform of the song's mono mix with the
// drum network's window and hop, nothing else.
static void BM_StftFiveMinuteSong (benchmark::State& state)
{
    if (!songReady (state))
        return;
    const auto& audio = fiveMinuteSong().buffer->audio;
    std::vector<float> mono ((size_t) audio.getNumSamples());
    for (int i = 0; i < audio.getNumSamples(); ++i)
        mono[(size_t) i] = 0.5f * (audio.getSample (0, i) + audio.getSample (audio.getNumChannels() - 1, i));

    constexpr int order = 10, size = 1 << order, hop = 512;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    std::vector<float> frame (2 * size);
    for (auto _ : state)
    {
        double sum = 0.0;
        for (size_t start = 0; start + size <= mono.size(); start += hop)
        {
            std::copy_n (mono.begin() + (std::ptrdiff_t) start, size, frame.begin());
            window.multiplyWithWindowingTable (frame.data(), size);
            fft.performFrequencyOnlyForwardTransform (frame.data(), true);
            sum += frame[10];
        }
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_StftFiveMinuteSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();

// Peer of the drum network: the band-filtered spectral-flux onset baseline (one band per drum
// class) on the same FLAC file, as a Python process (numpy, scipy).
static void BM_BandOnsetBaselineFiveMinuteSong (benchmark::State& state)
{
    if (!songReady (state))
        return;
    const auto script = "import sys; sys.path.insert(0, sys.argv[1]); import score; "
                        "print(len(score.baseline_hits(sys.argv[2])))";
    runPeer (state,
             { LYREVALE_BENCH_PYTHON, "-c", script, LYREVALE_BENCH_SOURCE_DIR "/tools/train_drums",
               fiveMinuteSong().flac.getFullPathName() },
             "the band-filtered onset baseline failed (python3-numpy, python3-scipy, python3-mir-eval, flac)");
}
BENCHMARK (BM_BandOnsetBaselineFiveMinuteSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();

// Peer of the note network: aubionotes on the same song (as a WAV file).
static void BM_AubioNotesFiveMinuteSong (benchmark::State& state)
{
    if (!songReady (state))
        return;
    runPeer (state, { "aubionotes", "-i", fiveMinuteSong().wav.getFullPathName() }, "aubionotes failed (aubio-tools)");
}
BENCHMARK (BM_AubioNotesFiveMinuteSong)->Unit (benchmark::kSecond)->Iterations (3)->UseRealTime();
