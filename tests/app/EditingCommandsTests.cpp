/*
 * Tests the editing commands against a real song document and real data models, with scripted
 * dialogs and recording command targets standing in for the user and the chord views. A test fires
 * a command or hands in a simplify choice, then checks the models, the settings, the undo history
 * and the dialogs shown. Follow-up commands go through the JUCE command manager as posted
 * messages, so the message queue has to be pumped or drained before their effect, or its absence,
 * can be checked. The fixture also acts as the commands' host: it keeps the simplify dialog's
 * callback so that a test can change the shown song before answering.
 */
#include "app/CommandIDs.h"
#include "app/EditingCommands.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "support/ScriptedAudioModel.h"
#include "support/SectionTestTrees.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using ID = CommandIDs;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

// Records the ids it is asked to perform instead of doing any work, so a test can tell which
// command arrived and how often.
struct RecordingTarget : juce::ApplicationCommandTarget
{
    // A null next target ends the chain here, so the command manager finds no other target through
    // this one.
    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (ID::reanalyseChords); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Re-Analyze Chords", {}, "Analyzers", 0);
        // Read at each query rather than fixed at registration, so a test can switch the command
        // off after the fixture has registered it.
        info.setActive (active);
        juce::ignoreUnused (id);
    }
    bool perform (const InvocationInfo& info) override
    {
        performed.push_back (info.commandID);
        return true;
    }
    std::vector<juce::CommandID> performed;
    bool active = true;
};

/** The work area's chord lane, which simplifies the present chords. */
struct ChordLaneTarget : RecordingTarget
{
    // Only the listed id differs from the base. Listing a single command lets a test tell the
    // simplifying path from the new analysis by which target recorded something.
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (ID::simplifyAllChords); }
};

// A shown song over a 12 s view with three chords, two sections and three sub-sections.
struct EditingCommandsTest : ::testing::Test, EditingCommands::Host
{
    // The commands object is a member and already exists when this body runs, so it was built over
    // a context that had no models, song or command manager in it yet.
    EditingCommandsTest()
    {
        viewArea.totalRange = juce::Range<double> (0.0, 12.0);
        context.store.add (viewArea);
        context.store.add (chords);
        context.store.add (sections);
        context.store.add (transport);
        context.shownSong = &song;
        context.commandManager = &manager;
        manager.registerAllCommandsForTarget (&target);
        manager.setFirstCommandTarget (&target);

        // The three chords join without gaps over the whole 12 s view. No undo manager is passed,
        // which keeps the setup out of the song's undo history.
        chords.setChords (
            lyrevale::test::makeSectionList (IDs::Chords, { { 0, 4, "C" }, { 4, 8, "G" }, { 8, 12, "Am" } }), nullptr);
        sections.resetSections (true, nullptr);
        sections.resetSections (false, nullptr);
    }

    // Members are destroyed in reverse order, so the target goes before the manager; clearing the
    // pointer keeps the manager from holding a dead target in between.
    ~EditingCommandsTest() override { manager.setFirstCommandTarget (nullptr); }

    bool hasWorkspace() override { return workspace; }
    bool doAsdKeysControlNotes() override { return asd; }
    bool canShowSimplifyChordsDialog() override { return true; }
    // Nothing is shown. The offered values are kept for checking, and the callback is kept so the
    // test itself decides when, and over which song, the dialog is answered.
    void showSimplifyChordsDialog (int level, bool showBass, std::function<void (int, int, bool)> onChoice) override
    {
        dialogLevel = level;
        dialogShowBass = showBass;
        choice = std::move (onChoice);
    }

    juce::UndoManager& undo() { return song.getUndoManager(); }

    // Declaration order matters: the song takes a reference to the audio model, and the commands
    // at the end take the fixture and the context, so each is built after what it uses and
    // destroyed before it.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument song { audio, juce::File(), SongDocument::startNothing };
    ViewAreaDataModel viewArea;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    SectionsDataModel sections;
    TransportModel transport;
    juce::ApplicationCommandManager manager;
    RecordingTarget target;
    bool workspace = false, asd = true;
    // Starts outside the levels used by the tests, so an expected level can only come from a real
    // call to the dialog.
    int dialogLevel = -1;
    bool dialogShowBass = false;
    std::function<void (int, int, bool)> choice;
    EditingCommands commands { *this, context };
};
} // namespace

TEST_F (EditingCommandsTest, DeletingAllMarkersIsOneNamedUndoableStep)
{
    struct Case
    {
        juce::CommandID id;
        const char* transaction;
        std::function<int()> count;
    };

    // The counts are lambdas because each is read several times per case, before and after the
    // delete, the undo and the redo.
    const Case cases[] {
        { ID::deleteAllChords, "delete all chord markers", [this] { return chords.chords.getNumChildren(); } },
        { ID::deleteAllSections, "delete all section markers", [this] { return sections.getNumSections(); } },
        { ID::deleteAllSubSections, "delete all sub-section markers", [this] { return sections.getNumSubSections(); } },
    };

    for (const auto& c : cases)
    {
        const auto before = c.count();
        ASSERT_TRUE (commands.perform (c.id, std::nullopt));
        EXPECT_EQ (undo().getUndoDescription(), c.transaction) << std::hex << c.id;
        // At most one marker may remain, for example three chords going down to one or none.
        EXPECT_LE (c.count(), 1) << std::hex << c.id;

        EXPECT_TRUE (commands.perform (ID::undo, std::nullopt));
        EXPECT_EQ (c.count(), before) << "undo brings them back";
        EXPECT_EQ (undo().getRedoDescription(), c.transaction);

        EXPECT_TRUE (commands.perform (ID::redo, std::nullopt));
        EXPECT_LE (c.count(), 1);
        // Takes the redone delete back, so the next case and the checks after the loop start from
        // the full set of markers.
        commands.perform (ID::undo, std::nullopt);
    }

    EXPECT_EQ (sections.getNumSections(), 1);
    EXPECT_EQ (chords.chords.getNumChildren(), 3);
    // With a single section the loop's limit of one would hold even before the delete, so the
    // exact zero is checked separately.
    commands.perform (ID::deleteAllSections, std::nullopt);
    EXPECT_EQ (sections.getNumSections(), 0) << "the section list is left empty";
}

TEST_F (EditingCommandsTest, SimplifyChoiceAsksBeforeAnalysingTheChordsAgain)
{
    // A question is expected when the action is not 0 and the choice needs more than the stored
    // one: a higher level, such as 1 to 2, or the bass switched on. The stored 7 counts as 3, so
    // choosing 3 is no increase and nothing is asked.
    struct Case
    {
        int oldLevel;
        bool oldShowBass;
        int action, level;
        bool showBass;
        bool asked;
    };

    const Case cases[] {
        { 1, false, 1, 2, false, true },  // richer chords than now need a new analysis
        { 2, false, 1, 1, false, false }, // simpler ones do not
        { 2, false, 1, 2, true, true },   // nor does showing the bass, which was never kept
        { 2, true, 1, 2, false, false },  // hiding it again does not
        { 7, false, 1, 3, false, false }, // a stored level out of range counts as its nearest
        { 1, false, 0, 3, true, false },  // "Close" only stores the choice
    };

    auto& settings = *context.getAppSettings();

    for (const auto& c : cases)
    {
        // Each call stores its own choice, so the old one is written anew for every case.
        settings.setSimplifyChords (c.oldLevel);
        settings.setSimplifyChordsShowBass (c.oldShowBass);
        // Drops the question left unanswered by an earlier case, which would otherwise be counted
        // again below.
        context.dialogs.reset();

        commands.applySimplifyChordsChoice (c.action, c.level, c.showBass);
        // The choice is already stored while the question is still open; it does not wait for the
        // answer.
        EXPECT_EQ (settings.getSimplifyChords(), c.level);
        EXPECT_EQ (settings.getSimplifyChordsShowBass(), c.showBass);
        EXPECT_EQ (chords.simplifyTo.get(), c.level);
        EXPECT_EQ (context.dialogs.pendingAnswers.size(), c.asked ? 1u : 0u)
            << c.oldLevel << " -> " << c.level << " bass " << c.showBass;
    }

    // Cancel leaves the chords; OK runs "Re-Analyze Chords" (0x301002) later through the command manager.
    settings.setSimplifyChords (0);
    commands.applySimplifyChordsChoice (1, 3, false);
    ASSERT_TRUE (context.dialogs.answerPending (false));
    // The cancelled call has stored level 3. Without going back to 0, choosing 3 again would be no
    // increase and no second question would come.
    settings.setSimplifyChords (0);
    commands.applySimplifyChordsChoice (1, 3, false);
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::asyncQuestion).back().title, "Simplify Chords");
    ASSERT_TRUE (context.dialogs.answerPending (true));
    EXPECT_TRUE (target.performed.empty()) << "not at once";
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return !target.performed.empty(); }, 10000));
    // Exactly one entry also shows that the cancelled question did not post the command.
    EXPECT_EQ (target.performed, std::vector<juce::CommandID> { 0x301002 });
}

TEST_F (EditingCommandsTest, AnAgreedAnalysisThatCannotRunNowSaysSo)
{
    // "Re-Analyze Chords" is inactive while an analysis runs: the user who agreed hears why
    // nothing happens, and the chords stay.
    target.active = false;
    context.getAppSettings()->setSimplifyChords (0);
    commands.applySimplifyChordsChoice (1, 3, false);
    ASSERT_TRUE (context.dialogs.answerPending (true));
    // Nothing is expected to happen, so there is no event to wait for; the queue is emptied
    // instead, so that a wrongly posted command would have shown up by now.
    lyrevale::test::drainPostedMessages();
    EXPECT_TRUE (target.performed.empty());

    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    // Asserted rather than expected because the first notice is read next.
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Simplify Chords");
    EXPECT_TRUE (notices[0].message.contains ("left as they were")) << notices[0].message;
    EXPECT_EQ (chords.chords.getNumChildren(), 3);
}

TEST_F (EditingCommandsTest, ASimplifyChoiceMadeForASongNoLongerShownLeavesTheShownSongsChords)
{
    auto& settings = *context.getAppSettings();
    SongDocument other { audio, juce::File(), SongDocument::startNothing };

    // Shared by both scenarios: no command ran, no question is open and exactly one notice
    // explains why. Messages are drained first, since a command would arrive only through the
    // queue.
    const auto expectLeftAlone = [&] (const char* what)
    {
        lyrevale::test::drainPostedMessages();
        EXPECT_TRUE (target.performed.empty()) << what;
        EXPECT_TRUE (context.dialogs.pendingAnswers.empty()) << what;
        const auto notices = context.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << what;
        EXPECT_EQ (notices[0].title, "Simplify Chords");
        EXPECT_TRUE (notices[0].message.contains ("left as they were")) << notices[0].message;
    };

    // The dialog opened over one song and closed with "Simplify All" over another (a playlist moved on).
    settings.setSimplifyChords (0);
    ASSERT_TRUE (commands.perform (ID::simplifyChords, std::nullopt));
    // The song changes between opening the dialog and answering it, so the callback has to notice
    // that its song is no longer the shown one.
    context.shownSong = &other;
    choice (1, 3, false);
    EXPECT_EQ (settings.getSimplifyChords(), 0) << "nothing is stored for a song no longer shown";
    expectLeftAlone ("dialog");

    // The question asked about one song and agreed to over another.
    context.shownSong = &song;
    // Clears the first scenario's notice, since the helper expects exactly one.
    context.dialogs.reset();
    settings.setSimplifyChords (0);
    // Here the song is still shown when the choice is made, so level 3 is stored and only the
    // later answer meets the other song. That is why the stored level is not checked this time.
    commands.applySimplifyChordsChoice (1, 3, false);
    context.shownSong = &other;
    ASSERT_TRUE (context.dialogs.answerPending (true));
    expectLeftAlone ("question");
    // The other document is local to this test, so the context must not keep pointing at it once
    // the test ends.
    context.shownSong = &song;
}

TEST_F (EditingCommandsTest, ASimplerChoiceSimplifiesThePresentChordsThroughTheChordLane)
{
    ChordLaneTarget lane;
    manager.registerAllCommandsForTarget (&lane);
    // Commands are looked up from the first target, and the lane has no next one, so the fixture's
    // own target is out of reach until it is put back.
    manager.setFirstCommandTarget (&lane);

    auto& settings = *context.getAppSettings();
    // Going from level 2 to 1 without bass asks for less than is stored, which leads to
    // simplifying at once rather than to a question.
    settings.setSimplifyChords (2);
    settings.setSimplifyChordsShowBass (false);

    // "Simplify All" with a simpler vocabulary: no question, the chord lane's "Simplify ALL Chords" runs.
    commands.applySimplifyChordsChoice (1, 1, false);
    EXPECT_TRUE (context.dialogs.pendingAnswers.empty());
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&lane] { return !lane.performed.empty(); }, 10000));
    EXPECT_EQ (lane.performed, std::vector<juce::CommandID> { ID::simplifyAllChords });

    // "Close" only stores the choice.
    lane.performed.clear();
    // Level 0 is again simpler than the stored 1, so only the action value keeps the lane from
    // being called.
    commands.applySimplifyChordsChoice (0, 0, false);
    lyrevale::test::drainPostedMessages();
    EXPECT_TRUE (lane.performed.empty());

    // The lane is local and dies before the manager, so the fixture's target has to be first again
    // before the test returns.
    manager.setFirstCommandTarget (&target);
}

TEST_F (EditingCommandsTest, SimplifyChordsOpensTheDialogWithTheCurrentChoice)
{
    // The level is set on the chord model and the bass flag in the settings; the dialog has to
    // open with both.
    chords.setSimplifyTo (1);
    context.getAppSettings()->setSimplifyChordsShowBass (false);
    ASSERT_TRUE (commands.perform (ID::simplifyChords, std::nullopt));
    EXPECT_EQ (dialogLevel, 1);
    EXPECT_FALSE (dialogShowBass);
    ASSERT_NE (choice, nullptr);

    choice (0, 3, true);
    EXPECT_EQ (chords.simplifyTo.get(), 3) << "the dialog's answer is taken";
}

// Playlist playback moves on to the next song when one ends, also while the dialog is open: the
// choice made for one song's chords is not carried out on another's.
TEST_F (EditingCommandsTest, AChoiceConfirmedAfterTheSongChangedLeavesTheNewSongsChords)
{
    ChordLaneTarget lane;
    manager.registerAllCommandsForTarget (&lane);
    manager.setFirstCommandTarget (&lane);
    auto& settings = *context.getAppSettings();
    SongDocument next { audio, juce::File(), SongDocument::startNothing };

    struct Case
    {
        int action, level;
        bool showBass;
    };
    // Against the stored level 2 without bass, these are a simpler choice that would run the lane,
    // a richer one that would ask about a new analysis, and a closed dialog that would only store.
    for (const auto& c : { Case { 1, 0, false }, Case { 1, 3, true }, Case { 0, 1, true } })
    {
        SCOPED_TRACE (juce::String (c.action) + " " + juce::String (c.level));
        context.shownSong = &song;
        context.dialogs.reset();
        settings.setSimplifyChords (2);
        settings.setSimplifyChordsShowBass (false);
        // The model and the settings both hold the level, so both are put at 2 and both are
        // checked for being untouched.
        chords.setSimplifyTo (2);
        ASSERT_TRUE (commands.perform (ID::simplifyChords, std::nullopt));
        ASSERT_NE (choice, nullptr);

        context.shownSong = &next;
        choice (c.action, c.level, c.showBass);
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (chords.simplifyTo.get(), 2);
        EXPECT_EQ (settings.getSimplifyChords(), 2);
        EXPECT_FALSE (settings.getSimplifyChordsShowBass());
        EXPECT_TRUE (lane.performed.empty()) << "no chords were simplified";
        EXPECT_TRUE (context.dialogs.pendingAnswers.empty()) << "no new analysis was offered";
        // Closing the dialog asked for no change to the chords, so dropping that choice is silent;
        // only a confirmed one gives a notice.
        EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), c.action > 0 ? 1u : 0u)
            << "a confirmed choice that was not carried out says so";
    }

    // For the song still shown, the choice is carried out.
    context.shownSong = &song;
    ASSERT_TRUE (commands.perform (ID::simplifyChords, std::nullopt));
    // The loop left level 2 stored, so 0 is a simpler choice and runs the lane. This shows that
    // the earlier silence came from the changed song and not from the setup.
    choice (1, 0, false);
    EXPECT_EQ (chords.simplifyTo.get(), 0);
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&lane] { return !lane.performed.empty(); }, 10000));
    manager.setFirstCommandTarget (&target);
}

TEST_F (EditingCommandsTest, SettingsAndFlags)
{
    auto& settings = *context.getAppSettings();

    // The chord options act only with the workspace.
    EXPECT_FALSE (commands.isAvailable (ID::autoTidyChords));
    const auto tidy = settings.getAutoTidyChords();
    // The fixture starts without a workspace, so this call has to leave the setting as it was.
    commands.perform (ID::autoTidyChords, std::nullopt);
    EXPECT_EQ (settings.getAutoTidyChords(), tidy);

    workspace = true;
    commands.perform (ID::autoTidyChords, std::nullopt);
    EXPECT_NE (settings.getAutoTidyChords(), tidy);
    // Sent twice because a flip would end on the opposite of its start after one call and back at
    // it after two; only setting the state gives true whatever the start was.
    commands.perform (ID::autoPlayChords, true);
    commands.perform (ID::autoPlayChords, true);
    EXPECT_TRUE (settings.getAutoPlayChords()) << "an explicit state is set, not flipped";
    commands.perform (ID::playChordWhenClicked, std::nullopt);
    EXPECT_FALSE (settings.getClickPlaysChords());

    asd = true;
    commands.perform (ID::asdKeysNavigateNotes, std::nullopt);
    EXPECT_FALSE (settings.getKeysControlNotes()) << "the opposite of the main content's flag";

    const auto fromLast = transport.spacebarPlaysFromLast;
    commands.perform (ID::spacebarAction, std::nullopt);
    EXPECT_NE (transport.spacebarPlaysFromLast, fromLast);

    // Each command selects its own format value rather than stepping through them, and
    // neighbouring cases differ, so a command that did nothing would leave the previous value and
    // fail.
    for (const auto& [id, format] :
         { std::pair { ID::romanNotation, 2 }, { ID::nashvilleNotation, 1 }, { ID::traditionalNotation, 0 } })
    {
        commands.perform (id, std::nullopt);
        EXPECT_EQ (chords.notationFormat.get(), format);
    }
}

// A controller's explicit state (on: play from the last start position) sets the space bar's action.
TEST_F (EditingCommandsTest, AnExplicitStateSetsTheSpacebarActionInsteadOfFlippingIt)
{
    // The repeated values matter: a flip would turn the second true into false and the second
    // false into true.
    for (const auto state : { true, true, false, false, true })
    {
        commands.perform (ID::spacebarAction, state);
        EXPECT_EQ ((bool) transport.spacebarPlaysFromLast, state);
    }
}

TEST_F (EditingCommandsTest, SongInfoOpensTheSongInformationDialogForTheShownSong)
{
    EXPECT_TRUE (EditingCommands::handles (ID::songInfo));
    EXPECT_TRUE (commands.perform (ID::songInfo, std::nullopt));
    const auto shown = context.dialogs.shownOfKind (Kind::songInfo);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Song Information");
}
