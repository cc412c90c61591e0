// The real application analyses a new song on its own: opening a synthesised one-minute song gives
// a saved song file with beats, bars, chords, a key and sections, and opening that song again runs
// no analysis.
#include "app/CommandIDs.h"
#include "app/MainWindow.h"
#include "app/TheApp.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "support/ApplicationRun.h"
#include "support/SynthesisedSong.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace automatic_analysis_tests
{
using lyrevale::test::ApplicationRun;
using lyrevale::test::ScopedHomeFolder;

/** Sixty seconds of the synthesised song (A A B B A A B ...) with a click on every beat. */
juce::File writeOneMinuteSong (const ScopedHomeFolder& home)
{
    lyrevale::test::SynthesisedSong song ("AABBAABB");
    // The sample count becomes exactly 60 seconds at the song's rate, whatever length the pattern
    // produced.
    song.samples.resize ((size_t) (60.0 * song.rate));
    // The chord list is trimmed to match the shortened audio. A chord that starts before 60 s is
    // kept even if it would have ended later.
    song.chords.erase (std::remove_if (song.chords.begin(), song.chords.end(),
                                       [] (const auto& chord) { return chord.start >= 60.0; }),
                       song.chords.end());

    // A fixed seed gives the same clicks on each run, so the analysis results do not vary from run
    // to run because of the input.
    std::mt19937 noise (3);
    std::normal_distribution<double> gauss (0.0, 1.0);
    const auto clickLength = (size_t) (0.02 * song.rate);
    // A click every 0.5 s is 120 BPM, from 0 to 59.5 s, so 120 clicks. Each is a 20 ms noise burst
    // with a 4 ms decay constant; by its end the level has fallen to about e^-5, under one
    // percent, so it stops without an audible edge.
    for (double beat = 0.0; beat < 60.0; beat += 0.5)
    {
        const auto first = (size_t) std::lround (beat * song.rate);
        for (size_t i = 0; i < clickLength && first + i < song.samples.size(); ++i)
            song.samples[first + i] += 0.3 * gauss (noise) * std::exp (-(double) i / (0.004 * song.rate));
    }
    // The clicks are added on top of the music and could go past full scale, so the sum is limited
    // before it is written.
    for (auto& v : song.samples)
        v = juce::jlimit (-0.95, 0.95, v);

    const auto wav = home / "Music/Analysed/song.wav";
    wav.getParentDirectory().createDirectory();
    // EXPECT is used because GoogleTest's ASSERT macros return from the function without a value
    // and do not compile in one that returns a file.
    EXPECT_TRUE (song.writeWav (wav).wasOk());
    return wav;
}

/** Records the name of every task the job pool is given. */
struct TaskNames : ProgressMonitoredThreadPool::Listener
{
    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override { names.add (task->getName()); }
    void taskRemoved (std::shared_ptr<ProgressMonitorTask>) override {}

    bool anyAnalysis() const
    {
        // A renamed task would make this return false for good. The first half of the test guards
        // against that by requiring the same four names when a new song is analysed.
        for (const auto& name : names)
            if (name == "Estimate Tuning" || name == "Bars 1" || name == "Chord 1" || name == "Section 1")
                return true;
        return false;
    }

    juce::StringArray names;
};

// Both conditions are required, since having no active controller could also mean that the audio
// is not loaded yet. The result is false if the limit of 600000 ms, ten minutes, runs out first.
bool waitForTheAnalysis (SongDocument& song)
{
    // Several minutes at most, for a machine that is busy with other work.
    return lyrevale::test::pumpMessagesUntil (
        [&song] { return song.hasAudioLoadState2() && !song.hasActiveAlgoController(); }, 600000);
}

// A missing file and malformed XML both end as an invalid tree, so a caller needs only the isValid
// check.
juce::ValueTree readSongFile (const juce::File& file)
{
    const auto xml = juce::XmlDocument::parse (file);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}
} // namespace automatic_analysis_tests

using namespace automatic_analysis_tests;

TEST (AutomaticAnalysis, ANewSongIsAnalysedAndItsSavedFileHoldsBeatsBarsChordsKeyAndSections)
{
    ScopedHomeFolder home;
    const auto wav = writeOneMinuteSong (home);
    juce::File saved;
    TaskNames tasks;

    {
        // The listener is added before the song is opened, so that no early task is missed. The
        // path is quoted as on a command line, which keeps a path with spaces in one piece. As
        // tasks is declared outside this block, it outlives the run even when an ASSERT returns
        // early.
        ApplicationRun run ([&wav, &tasks] (TheApp& app)
                            {
                                app.getJobPool()->addListener (&tasks);
                                app.anotherInstanceStarted ("\"" + wav.getFullPathName() + "\"");
                            });
        auto& app = run.app;
        ASSERT_TRUE (run.waitForShownSong());
        auto* song = app.getShownSongDocument();
        ASSERT_TRUE (waitForTheAnalysis (*song));

        for (const auto* name : { "Estimate Tuning", "Bars 1", "Chord 1", "Section 1" })
            EXPECT_TRUE (tasks.names.contains (name)) << name << " ran on the job pool";
        EXPECT_FALSE (song->needsAnalysis()) << "every analysis delivered";
        // The empty check comes first, so entry 0 is read only if a notice was shown.
        EXPECT_TRUE (run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice).empty() ||
                     run.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice)[0].title !=
                         "Song Analysis")
            << "no analysis failed";
        EXPECT_FALSE (song->getUndoManager().canUndo()) << "the results of a new song are no undo step: "
                                                        << song->getUndoManager().getUndoDescription();

        // The false argument makes the command run synchronously, so the save has been carried out
        // when the file is asked for on the next line.
        ASSERT_TRUE (app.getCommandManager()->invokeDirectly (CommandIDs::save, false));
        saved = song->getFile();
        app.getJobPool()->removeListener (&tasks);
    }

    // The file is read after the application's block has ended, so the checks see what was stored
    // and not the live document.
    const auto songTree = readSongFile (saved);
    ASSERT_TRUE (songTree.isValid()) << saved.getFullPathName();

    const auto beats = songTree.getChildWithName (IDs::Beats);
    EXPECT_TRUE (beats.getProperty (IDs::ExactBeatGrid).toString().isNotEmpty()) << "the analysed beats";
    const auto bars = beats.getChildWithName (IDs::BeatTimings);
    // A bar of four beats at 120 BPM lasts 2 s, and 60 / 2 gives 30 bars. The range of 26 to 34
    // leaves room for the analysis to differ at the edges.
    EXPECT_GE (bars.getNumChildren(), 26) << "about 30 bars of four beats at 120 BPM";
    EXPECT_LE (bars.getNumChildren(), 34);
    EXPECT_GE (songTree.getChildWithName (IDs::TimeSigs).getNumChildren(), 1);

    const auto tonal = songTree.getChildWithName (IDs::Tonal);
    const auto chords = tonal.getChildWithName (IDs::Chords);
    EXPECT_GE (chords.getNumChildren(), 8);
    // Labels are gathered without duplicates, so the checks below ask only whether each chord was
    // found at all, not where or how often.
    juce::StringArray labels;
    for (const auto& chord : chords)
        labels.addIfNotAlreadyThere (chord[IDs::markerText].toString());
    for (const auto* expected : { "C", "F", "G" })
        EXPECT_TRUE (labels.contains (expected)) << expected << " among " << labels.joinIntoString (" ");
    const auto key = tonal[IDs::Key].toString();
    // C major and A minor have the same notes, so either answer is accepted.
    EXPECT_TRUE (key == "C" || key == "Am") << key;

    const auto sections = songTree.getChildWithName (IDs::Sections).getChildWithName (IDs::SectionTimings);
    EXPECT_GE (sections.getNumChildren(), 2) << "the song's parts differ";

    // The song holds its results: opening it again analyses nothing.
    {
        // A separate recorder starts empty, so names from the first run cannot be mistaken for new
        // analyses. It is declared before the run and so outlives it.
        TaskNames reopened;
        ApplicationRun run ([&saved, &reopened] (TheApp& app)
                            {
                                app.getJobPool()->addListener (&reopened);
                                app.anotherInstanceStarted ("\"" + saved.getFullPathName() + "\"");
                            });
        ASSERT_TRUE (run.waitForShownSong());
        auto* song = run.app.getShownSongDocument();
        EXPECT_EQ (song->getFile(), saved);
        ASSERT_TRUE (waitForTheAnalysis (*song));
        // Messages still queued are delivered first; a task started by one of them would otherwise
        // go unseen by the check below.
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_FALSE (reopened.anyAnalysis()) << reopened.names.joinIntoString (", ");
        EXPECT_FALSE (song->needsAnalysis());
        run.app.getJobPool()->removeListener (&reopened);
    }
}
