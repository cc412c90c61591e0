// The whole automatic analysis of a new five-minute song, as the application runs it: the analysis
// controller launches tuning, beats, chords with sections and the finishing step on the job pool of
// three workers and installs every result into the song's models. The counters give each stage's
// time from its launch to its completion on the message thread (chords and sections overlap), and the
// process's resident memory: loaded_MiB once the song is in, peak_MiB the most it held during the
// analysis and analysed_MiB what it holds afterwards, once the memory the analysis freed has been
// handed back as the application does. Argument: the song's length in minutes (the same song,
// repeated). longest_message_s is the longest the message thread was kept from its loop, and
// longest_message_cpu_s the most processor time it used in one turn of it (a turn much longer than
// its processor time waited for a core, not for the program).
#include "FiveMinuteChordSong.h"
#include "ProcessMemory.h"
#include "QuietAppContext.h"
#include "audio/DspDataModel.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/ViewAreaDataModel.h"
#include "jobs/AlgoController.h"
#include "jobs/FreedMemory.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <ctime>
#include <cmath>
#include <map>
#include <numbers>
#include <random>

namespace automatic_analysis_bench
{
using Clock = std::chrono::steady_clock;

/** The processor time the calling thread has used. */
double threadCpuSeconds()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec + (double) now.tv_nsec * 1.0e-9;
}

using five_minute_chord_song::rate;

juce::File getSongFile (int minutes)
{
    static std::map<int, std::unique_ptr<juce::TemporaryFile>> files;
    auto& temporary = files[minutes];
    if (temporary == nullptr)
    {
        temporary = std::make_unique<juce::TemporaryFile> (".wav");
        five_minute_chord_song::write (temporary->getFile(), 60 * minutes);
    }
    return temporary->getFile();
}

/** The models that the analysis reads and writes, registered as the application registers them. */
struct SongModels
{
    explicit SongModels (DataModelStore& store)
    {
        store.add (dsp);
        store.add (audio);
        store.add (thumbnails);
        store.add (beats);
        store.add (chords);
        store.add (sections);
        store.add (timeSignatures);
        store.add (viewArea);
        audio.connectModels();
        timeSignatures.setBeatsModel (&beats);
        beats.setTimeSignatureModel (&timeSignatures);
        sections.connectToBeats();
    }

    ~SongModels() { beats.setTimeSignatureModel (nullptr); }

    DspDataModel dsp { juce::ValueTree (IDs::DspData) };
    AudioDataModel audio { juce::ValueTree (IDs::AudioData) };
    AudioThumbnailDataModel thumbnails { juce::ValueTree (IDs::AudioThumbnails) };
    BeatsDataModel beats { juce::ValueTree (IDs::Beats) };
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    SectionsDataModel sections;
    TimeSignatureDataModel timeSignatures;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
};

bool loadAudio (AudioDataModel& audio, const juce::File& file)
{
    struct Waiter final : public AudioDataModel::Listener
    {
        void onAudioFileFinishedLoading (AudioLoadStatus status, std::shared_ptr<juce::PositionableAudioSource>,
                                         double) override
        {
            finished = true;
            succeeded = status == AudioLoadStatus::Finished;
        }
        bool finished = false, succeeded = false;
    } waiter;

    audio.addListener (&waiter);
    audio.LoadPrimaryAudio (file.getFullPathName(), true);
    while (!waiter.finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    audio.removeListener (&waiter);
    return waiter.succeeded && audio.getAnalysisSignal (true) != nullptr;
}

/** The application's launchers, each stage's completion timed on the message thread. */
AlgoController::JobLaunchers timedLaunchers (std::map<std::string, double>& stageSeconds)
{
    auto pool = AlgoController::JobLaunchers::onJobPool();
    AlgoController::JobLaunchers timed;

    const auto timer = [&stageSeconds] (const std::string& stage)
    {
        return [&stageSeconds, stage, start = Clock::now()]
        { stageSeconds[stage] += std::chrono::duration<double> (Clock::now() - start).count(); };
    };

    timed.tuning = [pool, timer] (std::shared_ptr<const std::vector<double>> samples, double length,
                                  TuningEstimatorJob::Completion done)
    {
        return pool.tuning (std::move (samples), length,
                            [done, stop = timer ("tuning")] (double hz, double offset, auto status)
                            {
                                stop();
                                done (hz, offset, status);
                            });
    };
    timed.beats = [pool, timer] (std::shared_ptr<const std::vector<double>> samples, BarDetectorJob::Completion done)
    {
        return pool.beats (std::move (samples),
                           [done, stop = timer ("beats")] (juce::ValueTree tree, auto beats, float value, auto status)
                           {
                               stop();
                               done (std::move (tree), std::move (beats), value, status);
                           });
    };
    timed.chords = [pool, timer] (const AlgoController::ChordJobInputs& inputs, ChordEstimatorCompletion done)
    {
        return pool.chords (inputs, [done, stop = timer ("chords")] (const juce::ValueTree& chords, auto status)
                            {
                                stop();
                                done (chords, status);
                            });
    };
    timed.sections = [pool, timer] (const AlgoController::SectionJobInputs& inputs, SectionLsdCompletion done)
    {
        return pool.sections (inputs, [done, stop = timer ("sections")] (juce::ValueTree& sections, auto status)
                              {
                                  stop();
                                  done (sections, status);
                              });
    };
    return timed;
}
} // namespace automatic_analysis_bench

static void BM_AutomaticAnalysisOfAFiveMinuteSong (benchmark::State& state)
{
    using namespace automatic_analysis_bench;

    ProgressMonitoredThreadPool pool; // three workers, as in the application
    QuietAppContext context;
    context.jobPool = &pool;
    SongModels models (context.store);

    const auto minutes = (int) state.range (0);
    const auto songSeconds = 60 * minutes;
    const auto file = getSongFile (minutes);
    if (!loadAudio (models.audio, file))
    {
        state.SkipWithError ("the song did not load");
        return;
    }
    returnFreedMemory();
    const auto loaded = process_memory::residentMiB();
    double peak = 0.0, analysed = 0.0, longestTurn = 0.0, longestTurnCpu = 0.0;
    models.viewArea.totalRange = juce::Range<double> (0.0, (double) songSeconds);

    // A new song's grid trees, as the song document binds them: its length and one 4/4 signature.
    juce::ValueTree beatsTree (IDs::Beats), timeSigsTree (IDs::TimeSigs);
    beatsTree.setProperty (IDs::audioLength, (double) songSeconds, nullptr);
    timeSigsTree.appendChild (TimeSignatureDataModel::createMarker (TimeSignature {}), nullptr);
    models.beats.setSampleRate ((float) rate);
    models.beats.loadState (beatsTree, timeSigsTree, nullptr);

    std::map<std::string, double> stageSeconds;
    int bars = 0, chords = 0, sections = 0;

    for (auto _ : state)
    {
        process_memory::resetPeak();
        AlgoController controller (AnalysisRequest {}, nullptr, timedLaunchers (stageSeconds));
        const auto start = Clock::now();
        controller.Start();
        longestTurn = std::max (longestTurn, std::chrono::duration<double> (Clock::now() - start).count());
        while (controller.isStarted())
        {
            // A turn of the loop that is asked to wait 1 ms and takes longer stalled the message thread.
            const auto turn = Clock::now();
            const auto cpuBefore = threadCpuSeconds();
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
            longestTurn = std::max (longestTurn, std::chrono::duration<double> (Clock::now() - turn).count());
            longestTurnCpu = std::max (longestTurnCpu, threadCpuSeconds() - cpuBefore);
        }
        stageSeconds["whole"] += std::chrono::duration<double> (Clock::now() - start).count();
        peak = std::max (peak, process_memory::peakMiB());

        // What the application hands back after an analysis, here on this thread so it is done.
        returnFreedMemory();
        analysed = process_memory::residentMiB();

        if (!controller.getProblems().isEmpty())
        {
            state.SkipWithError (controller.getProblems().joinIntoString (" ").toRawUTF8());
            return;
        }
        bars = models.beats.getBeatTimings() != nullptr ? (int) models.beats.getBeatTimings()->bars.size() : 0;
        chords = models.chords.chords.getNumChildren();
        sections = models.sections.getNumSections();
    }

    const auto runs = (double) state.iterations();
    for (const auto& [stage, total] : stageSeconds)
        state.counters[stage + "_s"] = total / runs;
    state.counters["longest_message_s"] = longestTurn;
    state.counters["longest_message_cpu_s"] = longestTurnCpu;
    state.counters["loaded_MiB"] = loaded;
    state.counters["peak_MiB"] = peak;
    state.counters["analysed_MiB"] = analysed;
    state.counters["bars"] = bars;
    state.counters["chords"] = chords;
    state.counters["sections"] = sections;
}
BENCHMARK (BM_AutomaticAnalysisOfAFiveMinuteSong)
    ->Arg (5)
    ->Arg (10)
    ->Unit (benchmark::kSecond)
    ->UseRealTime()
    ->Iterations (2);
