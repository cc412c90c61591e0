// The program as a user starts it with a song: the built binary is run with a five-minute WAV on its
// command line, in an empty home folder of its own, on the display named by DISPLAY. The counters
// give the seconds from the start to the main window being made, to the song's audio and waveform
// being in, and to the automatic analysis being finished, as the program's log says them. Each
// iteration is one cold start of the program (its settings folder is made afresh); one is run, as
// a start takes minutes on a loaded machine.
#include "FiveMinuteChordSong.h"

#include <benchmark/benchmark.h>
#include <juce_core/juce_core.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace app_startup_bench
{
using Clock = std::chrono::steady_clock;

const juce::File& getSongFile()
{
    static juce::TemporaryFile temporary (".wav");
    static const juce::File file = five_minute_chord_song::write (temporary.getFile());
    return file;
}

/** The newest log of the program's settings folder under the home folder, or an empty text. */
juce::String readNewestLog (const juce::File& home)
{
    const auto logs = home.getChildFile (".config/Verdanta/Lyrevale Pro/logs");
    juce::File newest;
    for (const auto& entry : juce::RangedDirectoryIterator (logs, false, "*.txt"))
        if (newest == juce::File() || entry.getFile().getLastModificationTime() > newest.getLastModificationTime())
            newest = entry.getFile();
    return newest.existsAsFile() ? newest.loadFileAsString() : juce::String();
}

/** Whether the log tells of an analysis that stopped or failed: its stop line, or a line of the run's
    problems. Every line that begins "Song analysis: " is one, but the note that no tuning could be
    measured, after which the run goes on. */
bool tellsOfAFailedAnalysis (const juce::String& log)
{
    if (log.contains ("Song analysis stopped"))
        return true;

    for (const auto& line : juce::StringArray::fromLines (log))
    {
        const auto at = line.indexOf ("Song analysis: ");
        if (at >= 0 && !line.substring (at).startsWith ("Song analysis: no tuning could be measured"))
            return true;
    }
    return false;
}

/** Runs the program with the environment of this process, HOME replaced, and the file as argument. */
std::optional<pid_t> startProgram (const juce::File& program, const juce::File& home, const juce::File& song)
{
    juce::StringArray environment;
    for (auto** variable = environ; *variable != nullptr; ++variable)
    {
        const juce::String text (*variable);
        if (!text.startsWith ("HOME=") && !text.startsWith ("XDG_CONFIG_HOME="))
            environment.add (text);
    }
    environment.add ("HOME=" + home.getFullPathName());

    std::vector<std::string> texts;
    for (const auto& text : environment)
        texts.push_back (text.toStdString());
    std::vector<char*> envp;
    for (auto& text : texts)
        envp.push_back (text.data());
    envp.push_back (nullptr);

    auto programPath = program.getFullPathName().toStdString();
    auto songPath = song.getFullPathName().toStdString();
    char* argv[] { programPath.data(), songPath.data(), nullptr };

    pid_t pid = 0;
    if (posix_spawn (&pid, programPath.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
        return std::nullopt;
    return pid;
}

/** Asks the program to quit as a terminal's Ctrl+C does, and waits up to 20 s before killing it. */
void stopProgram (pid_t pid)
{
    kill (pid, SIGINT);
    for (int i = 0; i < 200; ++i)
    {
        if (waitpid (pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
}

void BM_StartWithAFiveMinuteSongToWaveformAndAnalysis (benchmark::State& state)
{
    const juce::File program (LYREVALE_BENCH_APP);
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        state.SkipWithError ("no display: run under xvfb-run or on a desktop");
        return;
    }
    if (!program.existsAsFile())
    {
        state.SkipWithError ("the program is not built");
        return;
    }

    const auto& song = getSongFile();
    double window = 0.0, waveform = 0.0, analysis = 0.0;

    for (auto _ : state)
    {
        juce::TemporaryFile home;
        home.getFile().createDirectory();

        const auto start = Clock::now();
        const auto pid = startProgram (program, home.getFile(), song);
        if (!pid.has_value())
        {
            state.SkipWithError ("the program could not be started");
            return;
        }

        std::optional<double> windowAt, waveformAt, analysisAt;
        bool analysisFailed = false;
        const auto seconds = [&start] { return std::chrono::duration<double> (Clock::now() - start).count(); };

        // The log is read every 20 ms; a line counts from the first read that holds it. Only a
        // finished analysis is timed: one that stopped or failed ends the run as an error.
        while (!analysisAt.has_value() && !analysisFailed && seconds() < 600.0)
        {
            const auto log = readNewestLog (home.getFile()).removeCharacters ("\r");
            if (!windowAt.has_value() && log.contains ("Creating main window...\n    ...created"))
                windowAt = seconds();
            if (!waveformAt.has_value() && log.contains ("Audio file finished loading"))
                waveformAt = seconds();
            if (tellsOfAFailedAnalysis (log))
                analysisFailed = true;
            else if (log.contains ("Song analysis finished."))
                analysisAt = seconds();
            if (waitpid (*pid, nullptr, WNOHANG) == *pid)
                break;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        state.SetIterationTime (seconds());

        // The run's problems are written just after its end line, in the same turn of the
        // program's message loop; the program quits at a later turn, so once it has ended its log
        // holds them, and a read that came between the two lines is not taken for a clean run.
        stopProgram (*pid);
        analysisFailed = analysisFailed || tellsOfAFailedAnalysis (readNewestLog (home.getFile()).removeCharacters ("\r"));
        home.getFile().deleteRecursively();

        if (analysisFailed)
        {
            state.SkipWithError ("the program's analysis of the song stopped or failed");
            return;
        }
        if (!windowAt.has_value() || !waveformAt.has_value() || !analysisAt.has_value())
        {
            state.SkipWithError ("the program did not show the song and finish its analysis within 10 minutes");
            return;
        }
        window += *windowAt;
        waveform += *waveformAt;
        analysis += *analysisAt;
    }

    const auto runs = (double) state.iterations();
    state.counters["window_s"] = window / runs;
    state.counters["waveform_s"] = waveform / runs;
    state.counters["analysed_s"] = analysis / runs;
}

BENCHMARK (BM_StartWithAFiveMinuteSongToWaveformAndAnalysis)
    ->Unit (benchmark::kSecond)
    ->UseManualTime()
    ->Iterations (1);
} // namespace app_startup_bench
