#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace bench_main_detail
{
juce::JUCEApplicationBase* createNoApplication()
{
    return nullptr;
}
} // namespace bench_main_detail

/** Loads a song as the program does and ends: the load benchmark's process (SongLoadRatioBench). */
int loadSongAsProcess (const juce::File& file);

/** Plays a case of the block-budget benchmark beside it: its second copy (PlaybackBlockBudgetBench). */
int playCopyAsProcess (int speedPercent, int semitones, int deviceHz);

int main (int argc, char** argv)
{
    // As in the tests: a standalone application, so that the windowing layer installs its X error
    // handlers (a virtual display without a window manager lacks some atoms).
    juce::JUCEApplicationBase::createInstance = &bench_main_detail::createNoApplication;
    juce::ScopedJuceInitialiser_GUI framework;
    if (argc == 3 && juce::String (argv[1]) == "--load-song")
        return loadSongAsProcess (juce::File (juce::String::fromUTF8 (argv[2])));
    if (argc == 5 && juce::String (argv[1]) == "--play-copy")
        return playCopyAsProcess (juce::String (argv[2]).getIntValue(), juce::String (argv[3]).getIntValue(),
                                  juce::String (argv[4]).getIntValue());

    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
