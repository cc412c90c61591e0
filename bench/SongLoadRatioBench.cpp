// Opening a song, whole: a five-minute stereo file read by the audio model on the application's job
// pool (decode, conversion to the 44.1 kHz working rate, the waveform data fed on the message thread)
// and then the mono analysis signal, beside the ffmpeg program decoding and converting the same file
// to 32-bit float at 44.1 kHz (into /dev/null) in the same iteration. Both are timed the same way, as
// whole processes from their start to their end: the load runs in a process of this benchmark program
// started with "--load-song <file>" (the framework started, a job pool of three workers, the song
// loaded, its analysis signal made). "inProcessSeconds" is the same load timed inside this
// process (a mean over the iterations) and "analysisSeconds" the part of it spent on the analysis
// signal. Each iteration is a pair of runs, ffmpeg's and the program's in turn one straight after the
// other: "ratio" is the median over the pairs of the pair's ratio ("ratioLow" and "ratioHigh" the
// least and the greatest), "loadSeconds" and "ffmpegSeconds" the medians of the two times, so that
// the noise of a shared machine falls on both sides of each pair and the median passes over the
// pairs it spoilt. Arguments: format (0 = 16-bit WAV, 1 = FLAC, 2 = MP3, 3 = M4A), file rate in Hz.
#include "AudioLoadRuns.h"

#include "PeerPrograms.h"
#include "QuietAppContext.h"
#include "document/AudioDataModel.h"
#include "jobs/ProgressMonitoredThreadPool.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

namespace song_load_ratio_bench
{
constexpr int seconds = 300;
const char* const extensions[] = { ".wav", ".flac", ".mp3", ".m4a" };

/** The song files, one per format and rate, written on first use into a temporary folder: a WAV
    file made here, the others encoded from it by the ffmpeg program.
*/
class SongFiles
{
public:
    SongFiles() { folder.getFile().createDirectory(); }
    ~SongFiles() { folder.getFile().deleteRecursively(); }

    juce::File get (int format, int rate)
    {
        const auto key = std::make_pair (format, rate);
        if (auto found = files.find (key); found != files.end())
            return found->second;

        const auto wav = getWav (rate);
        auto file = wav;
        if (format != 0 && wav.existsAsFile())
        {
            file = folder.getFile().getChildFile ("song" + juce::String (rate) + extensions[format]);
            juce::StringArray command { "/usr/bin/ffmpeg", "-v", "error", "-nostdin", "-y", "-i", wav.getFullPathName() };
            if (format == 2)
                command.addArray ({ "-c:a", "libmp3lame", "-b:a", "192k" });
            else if (format == 3)
                command.addArray ({ "-c:a", "aac", "-b:a", "192k" });
            command.add (file.getFullPathName());

            if (!peer_programs::runToEnd (command, 600000))
                file.deleteFile();
        }

        files[key] = file;
        return file;
    }

private:
    juce::File getWav (int rate)
    {
        const auto wav = folder.getFile().getChildFile ("song" + juce::String (rate) + ".wav");
        if (wav.existsAsFile())
            return wav;

        // Partials that move, a beat of noise bursts and a little steady noise: enough for the
        // encoders to have real work.
        const auto length = rate * seconds;
        juce::AudioBuffer<float> samples (2, length);
        juce::Random random (11);
        for (int i = 0; i < length; ++i)
        {
            const auto t = (double) i / rate;
            const auto f = 220.0 * std::pow (2.0, std::floor (t * 2.0) / 12.0 - std::floor (t / 6.0));
            const auto burst = std::exp (-30.0 * std::fmod (t, 0.5));
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto tone = 0.25 * std::sin (2.0 * std::numbers::pi * f * (1.0 + 0.002 * ch) * t) +
                                  0.1 * std::sin (2.0 * std::numbers::pi * 3.0 * f * t) +
                                  0.05 * std::sin (2.0 * std::numbers::pi * 5000.0 * t);
                samples.setSample (ch, i, (float) (tone + (0.2 * burst + 0.01) * (random.nextFloat() - 0.5)));
            }
        }

        juce::WavAudioFormat format;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (wav.createOutputStream().release(), rate, 2, 16, {}, 0));
        if (writer != nullptr)
            writer->writeFromAudioSampleBuffer (samples, 0, length);
        return wav;
    }

    juce::TemporaryFile folder;
    std::map<std::pair<int, int>, juce::File> files;
};

SongFiles& getSongFiles()
{
    static SongFiles files;
    return files;
}

/** Opens the file as the song's audio and waits, turning the message loop, until it has loaded;
    then makes the analysis signal. Returns the number of analysis samples (0 on failure) and adds
    the seconds the analysis signal took to `analysisSeconds`.
*/
size_t loadSong (const juce::File& file, double& analysisSeconds)
{
    struct Waiter final : public AudioDataModel::Listener
    {
        void onAudioFileFinishedLoading (AudioLoadStatus status, std::shared_ptr<juce::PositionableAudioSource>,
                                         double) override
        {
            finished = true;
            succeeded = status == AudioLoadStatus::Finished;
        }

        bool finished = false;
        bool succeeded = false;
    };

    AudioDataModel model;
    Waiter waiter;
    model.addListener (&waiter);
    model.LoadPrimaryAudio (file.getFullPathName(), true);

    auto* messages = juce::MessageManager::getInstance();
    while (!waiter.finished)
        messages->runDispatchLoopUntil (1);

    model.removeListener (&waiter);
    if (!waiter.succeeded)
        return 0;

    const auto start = std::chrono::steady_clock::now();
    const auto signal = model.getAnalysisSignal (true);
    analysisSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    return signal != nullptr ? signal->size() : 0;
}
} // namespace song_load_ratio_bench

int loadSongAsProcess (const juce::File& file)
{
    ProgressMonitoredThreadPool pool; // three workers, as in the application
    QuietAppContext context;
    context.jobPool = &pool;
    double analysisSeconds = 0.0;
    return song_load_ratio_bench::loadSong (file, analysisSeconds) > 0 ? 0 : 1;
}

namespace song_load_ratio_bench
{
/** The middle value (the mean of the two middle ones for an even count); 0 for none. */
double median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : 0.5 * (values[middle - 1] + values[middle]);
}
} // namespace song_load_ratio_bench

static void BM_SongLoadAgainstFfmpeg (benchmark::State& state)
{
    using namespace song_load_ratio_bench;
    using Clock = std::chrono::steady_clock;

    const auto file = getSongFiles().get ((int) state.range (0), (int) state.range (1));
    if (!file.existsAsFile() || !juce::File ("/usr/bin/ffmpeg").existsAsFile())
    {
        state.SkipWithError ("ffmpeg or the song file is missing");
        return;
    }

    ProgressMonitoredThreadPool pool; // three workers, as in the application
    QuietAppContext context;
    context.jobPool = &pool;
    double inProcessSeconds = 0.0, analysisSeconds = 0.0;
    std::vector<double> loadTimes, ffmpegTimes, ratios;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    // Each iteration is one pair: ffmpeg and the program, one straight after the other, first one
    // and then the other in turn, so that whatever the machine does in those seconds weighs on
    // both; the pair's ratio is taken and the median of the pairs reported.
    for (auto _ : state)
    {
        const auto runFfmpeg = [&]
        {
            const auto start = Clock::now();
            const auto ok = audio_load_runs::decodeWithFfmpegProgram (file);
            ffmpegTimes.push_back (std::chrono::duration<double> (Clock::now() - start).count());
            return ok;
        };
        const auto runLoad = [&]
        {
            const auto start = Clock::now();
            const auto ok =
                peer_programs::runToEnd ({ self.getFullPathName(), "--load-song", file.getFullPathName() }, 300000);
            loadTimes.push_back (std::chrono::duration<double> (Clock::now() - start).count());
            return ok;
        };

        const auto ffmpegFirst = ratios.size() % 2 == 0;
        if (!(ffmpegFirst ? runFfmpeg() && runLoad() : runLoad() && runFfmpeg()))
        {
            state.SkipWithError ("ffmpeg failed or the song did not load in a process of its own");
            return;
        }
        ratios.push_back (loadTimes.back() / ffmpegTimes.back());
        state.SetIterationTime (loadTimes.back());

        const auto inProcessStart = Clock::now();
        if (loadSong (file, analysisSeconds) == 0)
        {
            state.SkipWithError ("the song did not load");
            return;
        }
        inProcessSeconds += std::chrono::duration<double> (Clock::now() - inProcessStart).count();
    }

    const auto n = (double) state.iterations();
    state.counters["loadSeconds"] = median (loadTimes);
    state.counters["ffmpegSeconds"] = median (ffmpegTimes);
    state.counters["inProcessSeconds"] = inProcessSeconds / n;
    state.counters["analysisSeconds"] = analysisSeconds / n;
    state.counters["ratio"] = median (ratios);
    state.counters["ratioLow"] = *std::min_element (ratios.begin(), ratios.end());
    state.counters["ratioHigh"] = *std::max_element (ratios.begin(), ratios.end());
}
BENCHMARK (BM_SongLoadAgainstFfmpeg)
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 44100, 48000 } })
    ->ArgNames ({ "format", "hz" })
    ->Iterations (7)
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond);
