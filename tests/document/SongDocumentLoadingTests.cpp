/*
 * Takes a song document from activation through its audio load to what follows, and checks what
 * the recording services, the scripted audio model and the scripted dialogs have noted down. A
 * typical test makes or opens a song, calls Activate(), which asks the audio model for a load, and
 * then plays out that load itself with deliverSource() and finish(), or with loadCompletely().
 * Some effects stand at once, while others are posted to the message loop and need settle() before
 * they can be checked. The services and the audio model are shared by the songs of one test, so
 * loops over cases clear the recordings they compare and detach each song at the end.
 */
#include "document/SongDocumentFixture.h"
#include "jobs/Analyzers.h"
#include "jobs/ProgressMonitorTask.h"
#include "support/LogCapture.h"
#include "support/TestStemMixers.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** The command target that answers "Show Waveform" the way the main window would. */
struct ShowWaveformTarget : juce::ApplicationCommandTarget
{
    // Null ends the chain of command targets here.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override
    {
        commands.add (SongDocument::showWaveformCommandId);
    }
    // The same description serves whichever id is asked for, as getAllCommands() lists a single
    // command. The flags of 0 leave the command enabled; JUCE does not perform one that is flagged
    // as disabled.
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Show Waveform", "Show the Waveform Viewer", "View", 0);
        juce::ignoreUnused (id);
    }
    // Counts the invocation instead of showing anything; returning true reports the command as
    // performed.
    bool perform (const InvocationInfo&) override
    {
        ++shown;
        return true;
    }

    // Grows for the length of a test. A new fixture is built for each test, so an expected 0 or 1
    // needs no reset first.
    int shown = 0;
};

// Gives the test context a command manager that leads to `target`, so that a song's switch to the
// waveform becomes a number to compare.
struct SongLoading : SongDocumentFixture
{
    // The base fixture is built first, so `context` already exists here. Registering makes the
    // command's ID known to the manager, and naming a first target sends the command to `target`
    // without a search by keyboard focus.
    SongLoading()
    {
        commands.registerAllCommandsForTarget (&target);
        commands.setFirstCommandTarget (&target);
        context.commandManager = &commands;
    }

    /** An existing song file whose stored view shows its first minute and whose analyses are done. */
    juce::File writeAnalysedSong()
    {
        // These three are answers of the recording services, not data in the file, so they hold
        // for whichever song asks next. The view is not set here either: a test that needs a
        // stored view sets services.visibleRange itself, and leaving it empty makes the opened
        // song count as new.
        services.numBeatEntries = 400;
        services.numChords = 40;
        services.key = "Am";
        return writeSongFile (
            "Songs/Band/Song.lvsong/Song.song", "Band/Song.mp3",
            [] (juce::ValueTree& song)
            {
                // writeSongFile() has already normalised the tree when this runs, and the code
                // relies on finding the Sections and Analyzers children there, since properties
                // and children cannot be added to an invalid ValueTree. One empty SectionTimings
                // child is enough for the sections to count as present.
                song.getChildWithName (IDs::Sections).appendChild (juce::ValueTree (IDs::SectionTimings), nullptr);
                auto analyzers = song.getChildWithName (IDs::Analyzers);
                // With the five flags off, no analysis is asked for, as long as the services also
                // report beats, chords and a key.
                for (auto flag : { IDs::computeBeats, IDs::computeChords, IDs::computeSections, IDs::computeKey,
                                   IDs::computeTuning })
                    analyzers.setProperty (flag, false, nullptr);
            });
    }

    /** Lyrics imported as the lyrics model imports them: one line, one "Import Lyrics" undo step on
        the song (whichever song the pointer holds by then).
    */
    void importLyricsAsOneUndoStep (const std::unique_ptr<SongDocument>& song)
    {
        // Captures the pointer by reference, not the document, so a test may let it hold another
        // song later and the import goes to that one. The pointer must outlive the callback and
        // must hold a song when the import runs.
        services.lrcImport = [&song] (const juce::File&)
        {
            auto& undo = song->getUndoManager();
            // The named transaction keeps the line apart from whatever step was open before. The
            // second call, after the line is added, closes the step, so that later edits do not
            // join "Import Lyrics" and get undone with it.
            undo.beginNewTransaction ("Import Lyrics");
            song->getOrCreateSongChild (IDs::Lyric).appendChild (juce::ValueTree ("Line"), &undo);
            undo.beginNewTransaction();
            return true;
        };
    }

    juce::ApplicationCommandManager commands;
    ShowWaveformTarget target;
};
} // namespace

// Plays the load out in stages to pin down when things happen: the ranges come with the audio
// source, the play state and the analysis with the end of the load, and the rest is checked once
// the message loop has run.
TEST_F (SongLoading, ANewSongLoadsShowsItsFirstThirtySecondsPlaysAndStartsItsAnalyses)
{
    auto song = makeNewSong ("Band/Song.mp3", SongDocument::startIfNew);
    song->Activate();

    // Activation alone must have asked for the load. This is an assertion because the next lines
    // index the first request.
    ASSERT_EQ (audio.requests.size(), 1u);
    EXPECT_FALSE (audio.requests[0].isStemLoad);
    EXPECT_EQ (audio.requests[0].name, (audioDir().getChildFile ("Band/Song.mp3")).getFullPathName());
    EXPECT_TRUE (audio.requests[0].runInBackground);

    audio.deliverSource (300.0);
    EXPECT_EQ (services.totalRange, juce::Range<double> (0.0, 300.0));
    EXPECT_EQ (services.visibleRange, juce::Range<double> (0.0, 30.0));
    EXPECT_DOUBLE_EQ (services.audioLength, 300.0);

    audio.finish (AudioLoadStatus::Finished);
    EXPECT_EQ (services.playState, 2) << "a song with audio stands stopped";
    EXPECT_TRUE (song->hasAudioLoadState2()) << "a finished load is recorded";
    ASSERT_EQ (services.analysisRuns.size(), 1u);
    EXPECT_TRUE (services.analysisRuns[0]->started);
    EXPECT_EQ (services.analysisRuns[0]->undoManager, nullptr) << "the first analysis is no edit of the user";
    EXPECT_EQ (services.songSheetStatuses.strings.getLast(), "Analyzing audio...");

    // The player's source, the play command and the loaded notice are follow-ups posted to the
    // message loop; a song that is detached before they run gets none of them.
    settle();
    EXPECT_EQ (target.shown, 1);
    EXPECT_EQ (services.playerSources, std::vector<bool> { false });
    // One entry with the value 2 says two things: the song was started once, and by then the
    // finished load had already set the play state.
    EXPECT_EQ (services.playCommandsAtPlayState, std::vector<int> { 2 });
    EXPECT_EQ (services.songLoadedNotices, std::vector<double> { 300.0 });
    // The start mode is used up by the load, so a later load of the same song does not start it
    // again.
    EXPECT_EQ (song->getStartMode(), SongDocument::startNothing);
    EXPECT_FALSE (song->getUndoManager().canUndo());
    EXPECT_TRUE (song->isNewSong()) << "until its first save";
}

TEST_F (SongLoading, ASongThatHoldsSomeResultsIsAnalysedOnlyForWhatItLacks)
{
    const auto file = writeAnalysedSong();
    // Replaces the "Am" set by writeAnalysedSong(), so it has to follow that call. The file's
    // computeKey flag is off, yet the run below asks for the key: a key of "-" counts as none
    // found, whatever the flag says.
    services.key = "-";
    auto song = openSong (file);
    song->Activate();
    audio.loadCompletely (300.0);
    settle();

    ASSERT_EQ (services.analysisRuns.size(), 1u);
    const auto& request = services.analysisRuns[0]->request;
    EXPECT_TRUE (request.key);
    EXPECT_FALSE (request.beats) << "the song's grid, chords and sections are kept as they are";
    EXPECT_FALSE (request.chords);
    EXPECT_FALSE (request.sections);
    EXPECT_FALSE (request.tuning);
}

TEST_F (SongLoading, TheFirstViewIsTheWholeSongUpToThirtySeconds)
{
    // Pairs of audio length and expected end of the view, which is the smaller of the length and
    // 30: 10 s gives 0 to 10, 300 s gives 0 to 30, and empty audio gives an empty range.
    const std::pair<double, double> cases[] = { { 10.0, 10.0 }, { 30.0, 30.0 }, { 300.0, 30.0 }, { 0.0, 0.0 } };
    for (const auto& [length, visibleEnd] : cases)
    {
        // The services outlive the case. Without this the second case would begin with the range 0
        // to 10 left by the first.
        services.visibleRange = {};
        auto song = makeNewSong();
        song->Activate();
        audio.deliverSource (length);
        EXPECT_EQ (services.visibleRange, juce::Range<double> (0.0, visibleEnd)) << length << " s";
        EXPECT_EQ (services.totalRange, juce::Range<double> (0.0, length));
        song->detachFromDataModels();
    }
}

TEST_F (SongLoading, AnExistingSongKeepsItsViewAndIsNotChangedByItsAudio)
{
    auto song = openSong (writeAnalysedSong(), SongDocument::startIfNew);
    // Stands for the stored view and must be in place before activation. It differs from the 0 to
    // 30 that a new song gets, so a view that was wrongly reset would show.
    services.visibleRange = { 60.0, 120.0 };
    song->Activate();
    audio.loadCompletely (300.0);
    settle();

    EXPECT_EQ (services.visibleRange, juce::Range<double> (60.0, 120.0));
    EXPECT_FALSE (song->isNewSong());
    EXPECT_FALSE (song->hasChangedSinceSaved());
    EXPECT_EQ (target.shown, 0) << "only a new song switches to the waveform";
    EXPECT_TRUE (services.playCommandsAtPlayState.empty()) << "start mode 1 plays new songs only";
    EXPECT_TRUE (services.analysisRuns.empty()) << "nothing is left to analyse";
    EXPECT_TRUE (Analyzers::isAnalysisIdle());
    EXPECT_EQ (services.songLoadedNotices.size(), 1u);
}

// The song is shown and can be edited while its audio still loads: the end of the load must not take
// the edit's changed mark or its undo step, or closing the song would drop the edit without asking.
TEST_F (SongLoading, AnEditMadeWhileTheAudioLoadsStaysAnEdit)
{
    auto song = openSong (writeAnalysedSong());
    services.visibleRange = { 60.0, 120.0 };
    song->Activate();
    // Activation posts a follow-up that clears the changed mark. It has to run before the edit
    // below, or it would take the edit's mark away and the test would blame the audio load.
    settle();
    ASSERT_FALSE (song->hasChangedSinceSaved());

    song->beginNewTransaction ("Rename Song");
    song->setSongName ("Renamed", true);
    ASSERT_TRUE (song->hasChangedSinceSaved());

    audio.deliverSource (300.0);
    EXPECT_TRUE (song->hasChangedSinceSaved()) << "the audio's arrival";
    audio.finish (AudioLoadStatus::Finished);
    settle();

    EXPECT_EQ (services.songLoadedNotices.size(), 1u);
    EXPECT_TRUE (song->hasChangedSinceSaved()) << "the end of the load";
    ASSERT_TRUE (song->getUndoManager().canUndo());
    EXPECT_TRUE (song->getUndoManager().undo());
    EXPECT_EQ (song->getSongName(), "Song");
}

TEST_F (SongLoading, AnExistingSongWithoutAStoredViewIsShownAndPlayedLikeANewOne)
{
    // The setup matches that of the existing song that keeps its view, except that no visible
    // range is given to the services. That alone makes a song opened from a file count as new, so
    // startIfNew plays it.
    auto song = openSong (writeAnalysedSong(), SongDocument::startIfNew);
    song->Activate();
    audio.loadCompletely (300.0);
    settle();

    EXPECT_EQ (services.visibleRange, juce::Range<double> (0.0, 30.0));
    EXPECT_TRUE (song->isNewSong());
    EXPECT_EQ (target.shown, 1);
    EXPECT_EQ (services.playCommandsAtPlayState.size(), 1u);
}

TEST_F (SongLoading, OnlyASongShownWithoutItsStoredViewIsRewoundFromItsEndWhenSaved)
{
    const auto songFile = writeAnalysedSong();
    for (const bool storedView : { false, true })
    {
        services.playheadRewindsAtLength.clear();
        // The stored range equals the one a song without a view is given for 300 s of audio. What
        // decides about the rewind is therefore whether a view was there before the load, not
        // which part of the song is visible when it is saved.
        services.visibleRange = storedView ? juce::Range<double> (0.0, 30.0) : juce::Range<double>();
        auto song = openSong (songFile);
        song->Activate();
        audio.loadCompletely (300.0);
        settle();

        SCOPED_TRACE (storedView ? "stored view" : "no stored view");
        ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
        // The list holds the audio length at each rewind: one entry of 300 without a stored view,
        // none with it.
        EXPECT_EQ (services.playheadRewindsAtLength, storedView ? std::vector<double>() : std::vector<double> { 300.0 });
        song->detachFromDataModels();
    }
}

TEST_F (SongLoading, StartModesDecideWhetherTheLoadedSongPlays)
{
    struct Case
    {
        int startMode;
        bool isNew;
        bool stemsPending; ///< the song plays its saved stems: it starts once they arrive
        bool plays;
    };
    // startIfNew plays the new song and leaves the existing one alone, while startFromBeginning
    // plays both. The last three rows repeat the modes for an existing song with pending stems,
    // where the decision is the same but is carried out later.
    const Case cases[] = {
        { SongDocument::startNothing, true, false, false },
        { SongDocument::startIfNew, true, false, true },
        { SongDocument::startIfNew, false, false, false },
        { SongDocument::startFromBeginning, false, false, true },
        { SongDocument::startFromBeginning, true, false, true },
        { SongDocument::startNothing, false, true, false },
        { SongDocument::startIfNew, false, true, false },
        { SongDocument::startFromBeginning, false, true, true },
    };

    const auto songFile = writeAnalysedSong();
    for (const auto& c : cases)
    {
        services.playCommandsAtPlayState.clear();
        services.movesToStart = 0;
        services.playheadMovesToStart = 0;
        services.playerSources.clear();
        services.stemSwitches.clear();
        // Stems are pending when they are enabled and the song has stem files, here two. Both
        // values are set in each case, since the one before may have left them the other way.
        services.stemsEnabled = c.stemsPending;
        services.numSongStemFiles = c.stemsPending ? 2 : 0;
        // An existing song needs a range that is not empty. Otherwise the opened file would be
        // treated as new, and the rows that expect startIfNew to stay silent would fail.
        services.visibleRange = c.isNew ? juce::Range<double>() : juce::Range<double> (0.0, 30.0);
        auto song = c.isNew ? makeNewSong ("Band/Song.mp3", c.startMode) : openSong (songFile, c.startMode);
        song->Activate();
        // Whether stems are pending is settled by activation, before the audio has loaded.
        EXPECT_EQ (song->areStemsPending(), c.stemsPending);
        audio.loadCompletely (100.0);
        settle();

        SCOPED_TRACE (juce::String ("start mode ") + juce::String (c.startMode) + (c.isNew ? " new" : " existing") +
                      (c.stemsPending ? " stems pending" : ""));
        if (c.stemsPending)
        {
            EXPECT_EQ (services.stemSwitches, (std::vector<bool> { false, true }))
                << "the stem mixer is off until the song's own audio has loaded";
            EXPECT_TRUE (services.playerSources.empty()) << "the player waits for the stem mix";
            EXPECT_TRUE (services.playCommandsAtPlayState.empty());
            EXPECT_TRUE (services.songLoadedNotices.empty());

            // The arrival of the stems sets off the start that the end of the audio load held
            // back. Its effects are posted too, hence the second settle().
            song->onStemsLoaded (lyrevale::test::makeNamedStemMixer ({ "vocals", "drums" }));
            settle();
            EXPECT_FALSE (song->areStemsPending());
        }
        EXPECT_EQ (services.playCommandsAtPlayState.size(), c.plays ? 1u : 0u);
        // The two counters differ: starting from the beginning raises movesToStart with or without
        // stems, but playheadMovesToStart only after pending stems. An existing song with
        // startFromBeginning gives 1 and 0 without stems, 1 and 1 with them.
        EXPECT_EQ (services.movesToStart, c.startMode == SongDocument::startFromBeginning ? 1 : 0);
        EXPECT_EQ (services.playheadMovesToStart,
                   c.stemsPending && c.startMode == SongDocument::startFromBeginning ? 1 : 0);
        EXPECT_EQ (services.songLoadedNotices.size(), 1u);
        EXPECT_EQ (song->getStartMode(), SongDocument::startNothing);
        // Cleared at the end of the case because a case with pending stems checks that no notice
        // has come before the stems arrive; one left by the case before would break that check.
        services.songLoadedNotices.clear();
        song->detachFromDataModels();
    }
}

TEST_F (SongLoading, PendingStemsThatNeverArriveLeaveTheSongOnItsOwnAudio)
{
    // The ways in which the wait for stems ends without a stem mix.
    enum class Ending
    {
        filesGoneBeforeTheAudioLoaded,
        loadFailed,
        songDetached,
    };
    struct Case
    {
        Ending ending;
        std::vector<bool> playerSources;
        size_t notices;
        size_t plays;
    };
    // Files that vanish early leave an ordinary load, which plays once. A failed stem load still
    // hands over the song's own audio and gives the loaded notice, but does not start playback,
    // even with startFromBeginning. A detached song does nothing at all.
    const Case cases[] = {
        { Ending::filesGoneBeforeTheAudioLoaded, { false }, 1, 1 },
        { Ending::loadFailed, { false }, 1, 0 },
        { Ending::songDetached, {}, 0, 0 },
    };

    const auto songFile = writeAnalysedSong();
    services.visibleRange = { 0.0, 30.0 };
    services.stemsEnabled = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.ending);
        services.playerSources.clear();
        services.playCommandsAtPlayState.clear();
        services.songLoadedNotices.clear();
        // Has to be set again in each case, as the first ending sets it to 0.
        services.numSongStemFiles = 2;

        auto song = openSong (songFile, SongDocument::startFromBeginning);
        song->Activate();
        ASSERT_TRUE (song->areStemsPending());
        // The files vanish after activation has marked the stems as pending, so the end of the
        // audio load has to look for them again instead of relying on the earlier answer.
        if (c.ending == Ending::filesGoneBeforeTheAudioLoaded)
            services.numSongStemFiles = 0;
        audio.loadCompletely (100.0);
        settle();

        // A null mixer is how a failed stem load is reported.
        if (c.ending == Ending::loadFailed)
            song->onStemsLoaded (nullptr);
        if (c.ending == Ending::songDetached)
        {
            // Detaching ends the wait at once. The mixer delivered afterwards must be ignored,
            // which the empty expectations of this case check.
            song->detachFromDataModels();
            EXPECT_FALSE (song->areStemsPending());
            song->onStemsLoaded (lyrevale::test::makeNamedStemMixer ({ "vocals" }));
        }
        settle();

        EXPECT_FALSE (song->areStemsPending());
        EXPECT_EQ (services.playerSources, c.playerSources);
        EXPECT_EQ (services.songLoadedNotices.size(), c.notices);
        EXPECT_EQ (services.playCommandsAtPlayState.size(), c.plays);
        song->detachFromDataModels();
    }
}

TEST_F (SongLoading, VeryShortAudioNeedsNoAnalysis)
{
    auto song = makeNewSong();
    song->Activate();
    EXPECT_TRUE (song->needsAnalysis());

    // Half a second of audio switches off the four flags below without a run. The checks need no
    // settle(), as this is done within the load.
    audio.loadCompletely (0.5);
    for (auto* flag : { &song->computeBeats, &song->computeChords, &song->computeSections, &song->computeKey })
        EXPECT_FALSE ((bool) flag->get());
    EXPECT_TRUE ((bool) song->computeTuning.get()) << "the tuning flag is left alone";
    // The tuning flag is still set here, so that flag alone does not make the song need an
    // analysis.
    EXPECT_FALSE (song->needsAnalysis());
    EXPECT_TRUE (services.analysisRuns.empty());
    EXPECT_FALSE (song->hasActiveAlgoController());
    EXPECT_TRUE (Analyzers::isAnalysisIdle());
    EXPECT_EQ (services.songSheetStatuses.strings.getLast(), "") << "the song sheet can be shown";
}

TEST_F (SongLoading, UnreadableAudioIsReportedOnceAndStartsNothing)
{
    auto song = makeNewSong();
    song->Activate();
    // Runs what activation has posted, so that the notice shown by the later settle() can be put
    // down to the failed load.
    settle();
    audio.finish (AudioLoadStatus::CannotRead);
    EXPECT_EQ (song->getLastAudioLoadStatus(), AudioLoadStatus::CannotRead);
    EXPECT_TRUE (dialogs.shown.empty()) << "the report waits for the message loop";
    settle();

    const auto notices = dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Unable to load Audio file");
    EXPECT_EQ (notices[0].message, "We were unable to load:\n\nBand/Song.mp3\n\nThe audio file format may not be "
                                   "supported or the audio file is corrupt.");
    EXPECT_TRUE (services.analysisRuns.empty());
    EXPECT_TRUE (services.songLoadedNotices.empty());
    EXPECT_EQ (services.playState, 0);
}

TEST_F (SongLoading, MissingAudioAsksUntilAUsableFileIsFound)
{
    auto song = openSong (writeAnalysedSong());
    // The stored view makes this an existing song, whose changed mark is clear after activation.
    // The mark found at the end of the test then comes from the replaced audio.
    services.visibleRange = { 0.0, 30.0 };
    song->Activate();
    settle();
    EXPECT_FALSE (song->hasChangedSinceSaved());

    const auto replacement = writeAudio ("Elsewhere/Found.ogg");
    // Scripts two rounds: the first question is answered with "Find File..." and the chooser
    // returns notes.txt, which is refused; the second question is answered the same way and the
    // chooser returns Found.ogg. That gives the two questions and two choosers counted below.
    dialogs.answers = { true, true };
    dialogs.files = { root.write ("Elsewhere/notes.txt", "not audio"), replacement };
    audio.finish (AudioLoadStatus::FileNotFound);
    settle();

    const auto questions = dialogs.shownOfKind (Kind::question);
    ASSERT_EQ (questions.size(), 2u) << "asked again after a file that is not audio";
    EXPECT_EQ (questions[0].title, "Audio file not found");
    EXPECT_EQ (questions[0].message, "For the song file:\n    " + song->getFile().getFullPathName() +
                                         "\n\nthe audio file:\n    Band/Song.mp3\n\nwas not found in your Audio or "
                                         "Other path specified in the Settings dialog.\n\nWould you like to find the "
                                         "audio file?");
    EXPECT_EQ (questions[0].buttons, juce::StringArray ("Find File...", "Cancel"));
    const auto choosers = dialogs.shownOfKind (Kind::openChooser);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[0].title, "Find the missing audio file...");
    EXPECT_TRUE (choosers[0].message.endsWith (";*.mogg"));

    // One request from activation and one for the replacement. The text file must not have led to
    // a request of its own.
    ASSERT_EQ (audio.requests.size(), 2u);
    EXPECT_EQ (audio.requests[1].name, replacement.getFullPathName());
    EXPECT_EQ (song->getSongTree()[IDs::audioFilename].toString(), replacement.getFullPathName());

    // The replaced audio is an edit of the song that must not be lost.
    audio.loadCompletely (100.0);
    settle();
    EXPECT_TRUE (song->hasChangedSinceSaved());
    EXPECT_TRUE (song->hasAudioLoadState2());

    // The scripted files were used up by the two choosers above, so nothing is chosen and the call
    // returns false. It is made for the folder in which the chooser opens.
    EXPECT_FALSE (song->chooseReplacementAudio ("Another"));
    EXPECT_EQ (dialogs.shownOfKind (Kind::openChooser).back().location, root / "Elsewhere")
        << "the next chooser starts where the last file was found";
}

// The audio a song plays is loaded at once and stays loaded whatever is undone: undoing the edit made
// before it was replaced must not give the song back the old audio's name.
TEST_F (SongLoading, UndoingAnEditKeepsTheAudioThatReplacedTheSongsAudio)
{
    auto song = openSong (writeAnalysedSong());
    services.visibleRange = { 0.0, 30.0 };
    song->Activate();
    audio.loadCompletely (100.0);
    settle();
    // With an empty history here, the single undo further down can take back nothing but the
    // rename.
    ASSERT_FALSE (song->getUndoManager().canUndo());

    song->beginNewTransaction ("Rename Song");
    song->setSongName ("Renamed", true);

    // The "Rename Song" step is still open when the audio is replaced. A change of the audio's
    // name made through the undo manager would join that step and be taken back with the rename.
    const auto replacement = writeAudio ("Elsewhere/Found.ogg");
    dialogs.files = { replacement };
    ASSERT_TRUE (song->chooseReplacementAudio ("Select Audio file"));
    audio.loadCompletely (100.0);
    settle();
    EXPECT_EQ (audio.requests.back().name, replacement.getFullPathName());

    ASSERT_TRUE (song->getUndoManager().undo());
    EXPECT_EQ (song->getSongName(), "Song") << "the edit is undone";
    EXPECT_EQ (song->getSongTree()[IDs::audioFilename].toString(), replacement.getFullPathName())
        << "the song still names the audio it plays";
    EXPECT_EQ (song->getPlaybackAudioFile (true), replacement.getFullPathName());
}

TEST_F (SongLoading, CancellingTheMissingAudioQuestionLeavesTheSongWithoutAudio)
{
    // No answer is scripted for the question, which here amounts to cancelling it.
    auto song = makeNewSong();
    song->Activate();
    audio.finish (AudioLoadStatus::FileNotFound);
    settle();

    EXPECT_EQ (dialogs.shownOfKind (Kind::question).size(), 1u);
    EXPECT_TRUE (dialogs.shownOfKind (Kind::openChooser).empty());
    // The one request is that of the activation; nothing is loaded again after the cancelled
    // question.
    EXPECT_EQ (audio.requests.size(), 1u);
    EXPECT_EQ (song->getLastAudioLoadStatus(), AudioLoadStatus::FileNotFound);
}

TEST_F (SongLoading, ASongWithoutAudioPathAsksForTheAudioAtOnce)
{
    // writeSongFile() sets the audio name first and calls this edit last, so removing the property
    // here is what reaches the file.
    auto song = openSong (writeSongFile ("Songs/Empty.lvsong/Empty.song", "Band/Song.mp3",
                                         [] (juce::ValueTree& s) { s.removeProperty (IDs::audioFilename, nullptr); }));
    song->Activate();
    // Without a name there is nothing to load. The question is already there when Activate()
    // returns, with no settle() in between, unlike the one after a load that did not find its
    // file.
    EXPECT_TRUE (audio.requests.empty());
    EXPECT_EQ (dialogs.shownOfKind (Kind::question).size(), 1u);
}

TEST_F (SongLoading, ACancelledOrAbortedLoadIsIgnored)
{
    {
        auto song = makeNewSong ("Band/Song.mp3", SongDocument::startIfNew);
        song->Activate();
        // A cancelled load is not a failure: no dialog appears and the last load status stays at
        // NoAudio.
        audio.finish (AudioLoadStatus::Cancelled);
        settle();
        EXPECT_TRUE (dialogs.shown.empty());
        EXPECT_TRUE (services.analysisRuns.empty());
        EXPECT_TRUE (services.songLoadedNotices.empty());
        EXPECT_EQ (song->getLastAudioLoadStatus(), AudioLoadStatus::NoAudio);
    }
    {
        auto song = makeNewSong ("Band/Song.mp3", SongDocument::startIfNew);
        song->Activate();
        // Taken from the request so that the task can be asked below whether the abort reached it.
        const auto task = audio.requests.back().task;
        audio.deliverSource (100.0);
        song->abortLoadingAndAnalysis();
        EXPECT_TRUE (task->isAborted());
        // The counters are not reset between the two blocks, so the 1 covers the cancelled load
        // above as well.
        EXPECT_EQ (audio.invalidations, 1);
        EXPECT_EQ (services.stemSourceReleases, 1) << "the stem mixer goes with the aborted load";
        EXPECT_EQ (services.stemLoadCancels, 1) << "and so do the loads of its stem files";

        // A late end of the aborted load. Had it been accepted, the play state would have become 2
        // and analyses would have begun.
        audio.finish (AudioLoadStatus::Finished);
        settle();
        EXPECT_TRUE (services.analysisRuns.empty());
        EXPECT_TRUE (services.playCommandsAtPlayState.empty());
        EXPECT_EQ (services.playState, 0);
    }
}

TEST_F (SongLoading, AbortingStopsTheRunningAnalyses)
{
    auto song = makeNewSong();
    song->Activate();
    audio.loadCompletely (100.0);
    ASSERT_TRUE (song->hasActiveAlgoController());

    song->abortLoadingAndAnalysis();
    EXPECT_TRUE (services.analysisRuns[0]->aborted);
    EXPECT_FALSE (song->hasActiveAlgoController());
    // Aborting stops the run, and destroying the song deletes it. The recorded entry outlives the
    // run itself, so its `deleted` mark can still be read.
    song.reset();
    EXPECT_TRUE (services.analysisRuns[0]->deleted) << "the analyses end with their song";
}

TEST_F (SongLoading, FollowUpsOfADetachedOrDeletedSongDoNothing)
{
    auto song = makeNewSong ("Band/Song.mp3", SongDocument::startIfNew);
    song->Activate();
    // Deliberately without settle(): the follow-ups of the load are still queued when the song is
    // detached, and they have to notice that when they run.
    audio.loadCompletely (100.0);
    // Sets the changed mark, so that the activation's follow-up has something to clear and can be
    // seen to have run.
    song->setSongName ("an edit", true);
    song->detachFromDataModels();
    EXPECT_EQ (services.playState, 0);
    EXPECT_FALSE (services.looping);
    EXPECT_EQ (audio.clears, 1);

    settle();
    EXPECT_TRUE (services.playerSources.empty());
    EXPECT_TRUE (services.playCommandsAtPlayState.empty());
    EXPECT_TRUE (services.songLoadedNotices.empty());
    EXPECT_FALSE (song->hasChangedSinceSaved()) << "the activation's own follow-up still runs on a detached song";

    auto other = makeNewSong ("Band/Other.mp3", SongDocument::startIfNew);
    other->Activate();
    audio.loadCompletely (100.0);
    // Here the song is destroyed with its follow-ups still queued, so they must find out that it
    // is gone before they touch it.
    other.reset();
    settle();
    EXPECT_TRUE (services.playCommandsAtPlayState.empty());
    EXPECT_TRUE (services.songLoadedNotices.empty());
}

TEST_F (SongLoading, ADetachedSongHearsNothingMore)
{
    auto song = makeNewSong();
    song->Activate();
    song->detachFromDataModels();
    song->detachFromDataModels();
    EXPECT_EQ (audio.clears, 1) << "detaching twice changes nothing";

    audio.deliverSource (100.0);
    // FileNotFound is the status that would bring up a question if the song were still listening.
    audio.finish (AudioLoadStatus::FileNotFound);
    settle();
    EXPECT_EQ (services.totalRange, juce::Range<double>());
    EXPECT_TRUE (dialogs.shown.empty());

    // Comparing ValueTrees asks whether both refer to the same node, not whether their contents
    // match. The check below therefore fails if the song takes over the new Markers tree, even
    // though it may look the same.
    const auto markersBefore = song->getSongTree().getChildWithName (IDs::Markers);
    notes.setSongData (juce::ValueTree (IDs::Markers), nullptr);
    EXPECT_EQ (song->getSongTree().getChildWithName (IDs::Markers), markersBefore);

    song.reset();
    EXPECT_EQ (audio.getNumListeners(), 0);
}

TEST_F (SongLoading, SongsOnExternalStemsLoadTheirStemFolder)
{
    for (auto name : { "drums.wav", "bass.flac", "keys.mogg", "cover.jpg" })
        writeAudio (juce::String ("Music/Stems/") + name);

    SongDocument song (audio);
    // A single file is passed, yet it stands for its folder: the request below also names
    // bass.flac and keys.mogg, in order of name and not of writing, and leaves out cover.jpg.
    ASSERT_TRUE (song.createNewSongForExternalStems ({ audioDir().getChildFile ("Stems/drums.wav") }).wasOk());
    EXPECT_EQ (song.getExternalStemFolder(), (audioDir().getChildFile ("Stems")).getFullPathName());
    song.Activate();

    ASSERT_EQ (audio.requests.size(), 1u);
    EXPECT_TRUE (audio.requests[0].isStemLoad);
    EXPECT_EQ (audio.requests[0].name, (audioDir().getChildFile ("Stems")).getFullPathName());
    EXPECT_EQ (audio.requests[0].stemFiles, (std::vector<juce::File> { audioDir().getChildFile ("Stems/bass.flac"),
                                                                       audioDir().getChildFile ("Stems/drums.wav"),
                                                                       audioDir().getChildFile ("Stems/keys.mogg") }));

    SongDocument none (audio);
    // Without a file there is no folder to take the stems from, so creating the song fails.
    EXPECT_TRUE (none.createNewSongForExternalStems ({}).failed());
}

TEST_F (SongLoading, LyricsBesideTheAudioAreImportedAndShown)
{
    // Reports success without adding a line; the test is about which file is passed on and whether
    // the lyric lane is shown.
    services.lrcImport = [] (const juce::File&) { return true; };

    // A name that starts with '~' is the file's own, beside the audio.
    for (const juce::String name : { "Song", "~x" })
    {
        SCOPED_TRACE (name);
        services.importedLrcFiles.clear();
        services.lyricLaneShows = 0;
        const auto lrc = root.write ("Music/Band/" + name + ".lrc", "[00:01.00]la");
        auto song = makeNewSong ("Band/" + name + ".mp3");
        song->Activate();
        audio.loadCompletely (100.0);

        EXPECT_EQ (services.importedLrcFiles, std::vector<juce::File> { lrc });
        EXPECT_EQ (services.lyricLaneShows, 1);
        song->detachFromDataModels();
    }
}

// Lyrics read from beside the audio come with the song as it opens: they are no edit of the user's,
// so the song stands unchanged and the Edit menu offers no undo of them.
TEST_F (SongLoading, LyricsImportedBesideTheAudioOfAnExistingSongAreNoEdit)
{
    root.write ("Music/Band/Song.lrc", "[00:01.00]la");
    auto song = openSong (writeAnalysedSong());
    services.visibleRange = { 60.0, 120.0 };

    importLyricsAsOneUndoStep (song);

    song->Activate();
    // Lets the activation's follow-up run first. The song must then still be unchanged after the
    // load, so the import itself has to leave no mark and no undo step.
    settle();
    audio.loadCompletely (300.0);
    settle();

    ASSERT_EQ (services.importedLrcFiles.size(), 1u);
    EXPECT_EQ (song->getOrCreateSongChild (IDs::Lyric).getNumChildren(), 1);
    EXPECT_FALSE (song->hasChangedSinceSaved());
    EXPECT_FALSE (song->getUndoManager().canUndo());

    // An edit made before the lyrics arrive stays an edit.
    song->detachFromDataModels();
    // The import callback refers to this pointer, so from here on it adds its line to the new
    // song. Writing the file again also gives that song a fresh start without lyrics.
    song = openSong (writeAnalysedSong());
    song->Activate();
    settle();
    song->beginNewTransaction ("Rename Song");
    song->setSongName ("Renamed", true);
    audio.loadCompletely (300.0);
    settle();

    EXPECT_TRUE (song->hasChangedSinceSaved());
    ASSERT_TRUE (song->getUndoManager().canUndo());
    // The import stays on the history as the latest step, above the rename. Clearing the history
    // as in the first half would also have thrown away the user's edit.
    EXPECT_EQ (song->getUndoManager().getUndoDescription(), "Import Lyrics");
}

// Lyrics that come beside replacement audio for a song already open are imported like any other
// import: an undo step that takes them back and can be redone, not a part of the song as it opened.
TEST_F (SongLoading, LyricsBesideReplacementAudioAreAnUndoStep)
{
    auto song = openSong (writeAnalysedSong());
    services.visibleRange = { 60.0, 120.0 };
    // Belongs to the song opened above, so the pointer must keep holding that song until the end
    // of the test.
    auto& undo = song->getUndoManager();
    importLyricsAsOneUndoStep (song);

    song->Activate();
    settle();
    audio.loadCompletely (300.0);
    settle();
    ASSERT_TRUE (services.importedLrcFiles.empty()) << "no lyrics lie beside the first audio";
    ASSERT_FALSE (undo.canUndo());

    // Without an edit before it, and after an edit the user took back (only its redo left).
    for (const bool editTakenBack : { false, true })
    {
        SCOPED_TRACE (editTakenBack ? "after an undone edit" : "without an edit");
        // After the undo, canUndo() is false just as it is for a song that was never edited, but a
        // redo remains. Deciding by canUndo() alone would not tell these two apart.
        if (editTakenBack)
        {
            song->beginNewTransaction ("Rename Song");
            song->setSongName ("Renamed", true);
            ASSERT_TRUE (undo.undo());
            ASSERT_TRUE (undo.canRedo());
        }

        // Each case has its own name, so the second replacement is a different audio file with
        // lyrics of its own.
        const auto name = juce::String (editTakenBack ? "Second" : "First");
        const auto replacement = writeAudio ("Elsewhere/" + name + ".ogg");
        const auto lrc = root.write ("Elsewhere/" + name + ".lrc", "[00:01.00]la");
        dialogs.files = { replacement };
        ASSERT_TRUE (song->chooseReplacementAudio ("Select Audio file"));
        audio.loadCompletely (300.0);
        settle();

        ASSERT_EQ (services.importedLrcFiles.back(), lrc);
        ASSERT_TRUE (undo.canUndo());
        EXPECT_EQ (undo.getUndoDescription(), "Import Lyrics");
        EXPECT_EQ (song->getOrCreateSongChild (IDs::Lyric).getNumChildren(), 1);
        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (song->getOrCreateSongChild (IDs::Lyric).getNumChildren(), 0);
        EXPECT_EQ (song->getSongName(), "Song");
        // Redoing proves that the line was added through the undo manager and that the history was
        // kept, not cleared after the import.
        ASSERT_TRUE (undo.redo());
        EXPECT_EQ (song->getOrCreateSongChild (IDs::Lyric).getNumChildren(), 1);

        // Taken back again, so that the next replacement finds the song without lines.
        ASSERT_TRUE (undo.undo());
    }
}

// A drag records its moves into one undo step that stays open until the mouse is released. Lyrics
// found beside replacement audio that finishes loading meanwhile wait for the release: one undo then
// takes them back, the next the whole drag.
TEST_F (SongLoading, LyricsBesideAudioThatLoadsDuringADragWaitForItsEndSoTheDragStaysOneStep)
{
    auto song = openSong (writeAnalysedSong());
    services.visibleRange = { 60.0, 120.0 };
    auto& undo = song->getUndoManager();
    importLyricsAsOneUndoStep (song);
    song->Activate();
    settle();
    audio.loadCompletely (300.0);
    settle();
    ASSERT_TRUE (services.importedLrcFiles.empty()) << "no lyrics lie beside the first audio";

    const auto replacement = writeAudio ("Elsewhere/Other.ogg");
    const auto lrc = root.write ("Elsewhere/Other.lrc", "[00:01.00]la");
    dialogs.files = { replacement };
    ASSERT_TRUE (song->chooseReplacementAudio ("Select Audio file"));
    // A child made for this test takes the place of the dragged object. `edge` refers to the node
    // in the song's tree, so it also sees what undo does to it. The starting time of 30 is set
    // without the undo manager and so is no step.
    auto edge = song->getOrCreateSongChild (juce::Identifier ("Dragged"));
    edge.setProperty (IDs::startTime, 30.0, nullptr);
    ASSERT_FALSE (undo.canUndo());
    const auto edgeTime = [&edge] { return (double) edge[IDs::startTime]; };

    // The mouse is pressed and moved; the replacement audio finishes loading meanwhile.
    context.userDragging = true;
    // Opens the unnamed step that the drag records into. The moves from 30 to 26 and from 26 to 22
    // must both land in it. An import in between would begin a transaction of its own and split
    // the drag, so that one undo would lead back to 26 instead of 30.
    undo.beginNewTransaction();
    edge.setProperty (IDs::startTime, 26.0, &undo);
    audio.loadCompletely (300.0);
    settle();
    EXPECT_TRUE (services.importedLrcFiles.empty()) << "nothing goes in while the drag goes on";

    edge.setProperty (IDs::startTime, 22.0, &undo);
    // The drag's step is closed before the flag is cleared, so that the waiting import starts from
    // a finished step.
    undo.beginNewTransaction();
    context.userDragging = false;

    // The import follows the release after a delay of its own, so the test pumps messages until it
    // has come; a single settle() might end too early.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !services.importedLrcFiles.empty(); }, 20000));
    EXPECT_EQ (services.importedLrcFiles.back(), lrc);
    EXPECT_EQ (song->getOrCreateSongChild (IDs::Lyric).getNumChildren(), 1);
    // The joined text ends with the separator because the drag's step has no name: "Import
    // Lyrics", the separator, then an empty description.
    EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "), "Import Lyrics | ")
        << "latest first, the drag's step last";

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (song->getOrCreateSongChild (IDs::Lyric).getNumChildren(), 0);
    EXPECT_DOUBLE_EQ (edgeTime(), 22.0) << "undoing the lyrics leaves the whole drag";
    ASSERT_TRUE (undo.undo());
    EXPECT_DOUBLE_EQ (edgeTime(), 30.0) << "one undo takes back the whole drag";
}

TEST_F (SongLoading, LyricsAreDownloadedAtMostOncePerSong)
{
    context.settings->appSettings.setProperty (IDs::DownloadLyrics, true, nullptr);
    auto song = makeNewSong();
    // Title, album and artist are all given. The second song below shows that a missing album is
    // enough to prevent the download.
    song->fillSongInfo ("Song", "Album", "Band", false);
    song->Activate();
    audio.loadCompletely (100.0);
    EXPECT_EQ (services.lyricDownloads, 1);
    EXPECT_TRUE ((bool) song->getSongTree()[IDs::AttDwnLyrics]);

    // Loads the same audio again. The mark that the first attempt left in the song's tree must
    // keep this load from downloading a second time.
    song->loadAudio (true);
    audio.loadCompletely (100.0);
    EXPECT_EQ (services.lyricDownloads, 1);

    // Without album the download cannot start, and the song is not considered again either.
    auto other = makeNewSong ("Band/Other.mp3");
    other->fillSongInfo ("Other", "", "Band", false);
    // Detached before the other song becomes active, so that the next load is heard by that song
    // alone.
    song->detachFromDataModels();
    other->Activate();
    audio.loadCompletely (100.0);
    EXPECT_EQ (services.lyricDownloads, 1);
    // The attempt is marked although no download took place, which is why the song is not
    // considered again.
    EXPECT_TRUE ((bool) other->getSongTree()[IDs::AttDwnLyrics]);
}
