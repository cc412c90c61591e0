/*
 * Exercises the control bar at two levels: on its own over test models, and inside a main window
 * over a loaded song. The light fixture builds a bar on demand; its tests push state in through
 * the models, direct notifications or typed text, then read back bounds, field text, toggle states
 * and drawn pixels. The window fixture adds a theme, a song document and a command target, so that
 * a click can run through the command manager to the transport and back to the button. Many of
 * these steps travel as posted messages, so tests drain or pump the queue between an action and
 * its expectation. The shared context holds plain pointers to objects owned by a test or fixture,
 * which are cleared before those objects go away.
 */
#include "app/CommandIDs.h"
#include "app/ControlBar.h"
#include "app/ControlBarItemFactory.h"
#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "document/NotesDataModel.h"
#include "document/SongDocument.h"
#include "document/ViewAreaDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "support/ApplicationModels.h"
#include "support/BeatGridFixtures.h"
#include "support/DspTestRig.h"
#include "support/SongPlayerRig.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/controls/ButtonToolbarItemComponent.h"
#include "ui/controls/ClockTimeText.h"
#include "ui/controls/TimeAndOverviewItem.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
/** A control bar over the application's models. */
struct ControlBarFixture : ::testing::Test
{
    // The pointer is set in the constructor's body, when every member already exists; commands is
    // declared after the context that refers to it.
    ControlBarFixture() { context.commandManager = &commands; }

    // Hands the bar to the calling test as a local owner, so it is destroyed at the end of the
    // test body, before the fixture's models and command manager that it was built from.
    std::unique_ptr<ControlBar> makeBar()
    {
        return std::make_unique<ControlBar> (models.dsp, models.transport, models.beats, models.chords, commands);
    }

    // Declared ahead of the models because they are constructed from it; members are built in
    // declaration order and destroyed in reverse.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
    juce::ApplicationCommandManager commands;
};

// Asks a throwaway factory for the default items of one side of the bar. Side 0 gives the left
// set, 1 the right set, and another value such as 2 gives an empty list. The ids are returned by
// value, so nothing refers to the local factory afterwards.
juce::Array<int> defaultItems (int side)
{
    juce::ApplicationCommandManager commands;
    DspDataModel dsp;
    ControlBarItemFactory factory (dsp, commands);
    factory.defaultSetSide = side;
    juce::Array<int> ids;
    factory.getDefaultItemSet (ids);
    return ids;
}
} // namespace

TEST_F (ControlBarFixture, LaysOutTheToolbarsAroundTheReadout)
{
    // One bar size with the bounds expected from it, in the bar's own coordinates.
    struct Case
    {
        int width, height;
        juce::Rectangle<int> left, right, readout;
    };
    // The readout is 270 wide and centred, and the toolbars share the rest: (1200 - 270) / 2 = 465
    // each. A toolbar is at most 46 high and centred, so at height 80 it starts at (80 - 46) / 2 =
    // 17, while the readout keeps a margin of 5 above and below and grows to 70. At width 150 the
    // left toolbar holds its 100, the right one gets the remaining 50 and the readout shrinks to
    // nothing. At height 30 the toolbars fill the bar.
    const Case cases[] {
        { 1200, 56, { 0, 5, 465, 46 }, { 735, 5, 465, 46 }, { 465, 5, 270, 46 } },
        { 1280, 80, { 0, 17, 505, 46 }, { 775, 17, 505, 46 }, { 505, 5, 270, 70 } },
        { 470, 56, { 0, 5, 100, 46 }, { 370, 5, 100, 46 }, { 100, 5, 270, 46 } },
        { 150, 56, { 0, 5, 100, 46 }, { 100, 5, 50, 46 }, { 100, 5, 0, 46 } },
        { 1200, 30, { 0, 0, 465, 30 }, { 735, 0, 465, 30 }, { 465, 5, 270, 20 } },
    };

    auto bar = makeBar();
    for (const auto& c : cases)
    {
        // The same bar is resized from case to case, so a layout that kept something from the
        // previous size would show up here.
        bar->setSize (c.width, c.height);
        EXPECT_EQ (bar->getLeftToolbar().getBounds(), c.left) << c.width << " x " << c.height;
        EXPECT_EQ (bar->getRightToolbar().getBounds(), c.right) << c.width << " x " << c.height;
        EXPECT_EQ (bar->getReadout().getBounds(), c.readout) << c.width << " x " << c.height;
    }
}

// The readout's numbers are typed as a user types them: a click opens the field's editor with its
// text selected, the typed characters replace it (only those the field accepts) and Return commits.
static void typeInto (juce::Label& field, const juce::String& text)
{
    // The label creates its text editor here, so the editor can be fetched only after this call.
    // The ASSERT checks in this helper leave just the helper: the calling test goes on and reports
    // its own expectations too.
    field.showEditor();
    auto* editor = field.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr) << field.getName();
    editor->insertTextAtCaret (text);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages()); // the editor hands Return on as a message
    EXPECT_FALSE (field.isBeingEdited()) << "Return ends the edit";
}

TEST_F (ControlBarFixture, TypedTimeBarBeatAndTempoMoveThePlayheadAndRescaleTheGrid)
{
    // A minute in 4/4 with a bar line every 2 s (120 BPM).
    models.startOneMinuteSongIn44();
    // Thirty bar lines at 0, 2, 4 ... 58 s. With four beats to a bar a beat lasts 0.5 s, which is
    // the 120 BPM that the tempo checks start from.
    std::vector<double> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back (2.0 * i);
    BeatTimings timings;
    timings.bars = lyrevale::test::makeBarList (lines);
    ASSERT_TRUE (models.beats.setBarList (timings, false, nullptr, true));

    auto bar = makeBar();
    bar->setSize (1280, 80);
    // The bar is told the play state directly. A new bar's readout is disabled until a state with
    // a song arrives, and the fields are to be used as a user would find them.
    bar->playStateChanged ((int) PlayState::stopped);
    auto& readout = bar->getReadout();
    EXPECT_TRUE (readout.isEnabled()) << "with a song the readout takes clicks";

    // One typed entry and what it leads to. A negative playhead means that the expected time is
    // read from the bar list, and a null shownBar skips the check of the bar's text.
    struct Case
    {
        const char* field;
        const char* typed;
        double playhead;
        const char *shownBar, *shownBeat;
    };
    // The order matters, as each entry starts from where the previous one left the playhead. Bars
    // count from 0 here, so bar 5 is at 5 * 2 = 10 s, and beat 3 of it is two beats later, at 11
    // s. Beat 9 of bar 12 is held to beat 4: 24 + 3 * 0.5 = 25.5 s. A time of 30 s falls on bar 30
    // / 2 = 15, beat 1.
    const Case cases[] {
        { "bar", "5", 10.0, "5", "1" },      // a bar alone goes to its first beat
        { "beat", "3", 11.0, "5", "3" },     // a beat of the bar shown
        { "bar", "12x", 24.0, "12", "1" },   // characters the field does not take are left out
        { "beat", "9", 25.5, "12", "4" },    // beyond the bar's beats: its last beat
        { "bar", "999", -1.0, nullptr, "1" }, // beyond the list: its last line (below)
        { "bar", "-4", 0.0, "0", "1" },      // before the song: its first bar
        { "time", "30", 30.0, "15", "1" },   // a time is typed in seconds
    };

    for (const auto& c : cases)
    {
        const juce::String field (c.field);
        // The readout is switched to clock time for the time entry and to bars and beats for the
        // others, so that the field typed into is the one on show.
        readout.setShowClockTime (field == "time");
        auto& label = field == "bar" ? readout.getBarField() : field == "beat" ? readout.getBeatField() : readout.getTimeField();
        typeInto (label, c.typed);
        // For bar 999 the target is the last line that the model itself holds, which need not be
        // the last one this test put in.
        const auto expected = c.playhead >= 0.0 ? c.playhead : (double) models.beats.getBeatTimings()->bars.back().time;
        EXPECT_NEAR (models.transport.playheadTime.get(), expected, 1.0e-3) << c.field << " " << c.typed;
        if (c.shownBar != nullptr)
        {
            EXPECT_EQ (readout.getBarField().getText(), juce::String (c.shownBar)) << c.field << " " << c.typed;
        }
        EXPECT_EQ (readout.getBeatField().getText(), juce::String (c.shownBeat)) << c.field << " " << c.typed;
    }
    readout.setShowClockTime (false);

    // A typed tempo is the song's tempo times the playback speed; the grid is rescaled once the
    // user confirms, as one undoable step, and nothing changes when the user cancels.
    juce::UndoManager undo;
    context.shownSongUndoManager = &undo;
    // The answers are used in order: the first typed tempo is refused, the second accepted.
    context.dialogs.answers = { false, true };
    // At half speed the field shows 120 * 0.5 = 60, so a typed number has to be divided by 0.5 to
    // get the song's tempo.
    models.dsp.setSpeed (0.5f, nullptr);

    typeInto (readout.getTempoField(), "50");
    // One question so far shows that the typed tempo reached the confirmation; without this check
    // an entry that was simply ignored would also leave the tempo at 120.
    EXPECT_EQ (context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::question).size(), 1u);
    EXPECT_NEAR (models.beats.getAvgBpm(), 120.0f, 0.01f) << "cancelled";
    EXPECT_EQ (readout.getTempoField().getText(), "60") << "the song's 120 BPM at half speed again";

    // The same entry, now confirmed: 50 / 0.5 = 100 BPM, so a beat lasts 0.6 s and a bar 2.4 s.
    // Bar 5, beat 1 therefore moves from 10 s to 5 * 2.4 = 12 s.
    typeInto (readout.getTempoField(), "50");
    EXPECT_NEAR (models.beats.getAvgBpm(), 100.0f, 0.01f) << "50 at half speed is 100 for the song";
    EXPECT_NEAR (barBeatToTime (*models.beats.getBeatTimings(), &models.timeSignatures, 5, 1), 12.0, 1.0e-3)
        << "bars of 2.4 s";
    EXPECT_TRUE (undo.canUndo());
    // The undo manager is local to this test while the context belongs to the fixture, so the
    // pointer must not outlive it.
    context.shownSongUndoManager = nullptr;
}

// A transaction is deliberately left open before the tempo and the key are changed. If either
// change did not begin a transaction of its own, it would join the open one, and a single undo
// would take back the note edit as well.
TEST_F (ControlBarFixture, ATypedTempoAndAPickedKeyAreUndoStepsOfTheirOwn)
{
    models.startOneMinuteSongIn44();
    std::vector<double> lines;
    for (int i = 0; i < 30; ++i)
        lines.push_back (2.0 * i);
    BeatTimings timings;
    timings.bars = lyrevale::test::makeBarList (lines);
    ASSERT_TRUE (models.beats.setBarList (timings, false, nullptr, true));
    juce::ValueTree tonal (IDs::Tonal);
    // Written without an undo manager, so that the history is still empty when the first note edit
    // is made; the count of two descriptions below depends on that.
    tonal.setProperty (IDs::Key, "C", nullptr);
    juce::UndoManager undo;
    models.chords.loadState (tonal, &undo);

    auto bar = makeBar();
    bar->setSize (1280, 80);
    bar->playStateChanged ((int) PlayState::stopped);
    auto& readout = bar->getReadout();
    context.shownSongUndoManager = &undo;

    // Edits the note editor leaves open for what follows from the keyboard.
    juce::ValueTree note (IDs::Marker);
    // The note is a bare tree that stands in for the note editor's data. Its property change goes
    // into this transaction, which stays open because nothing here closes it.
    undo.beginNewTransaction ("Split Note");
    note.setProperty (IDs::startTime, 1.0, &undo);

    context.dialogs.answers = { true };
    typeInto (readout.getTempoField(), "100");
    ASSERT_NEAR (models.beats.getAvgBpm(), 100.0f, 0.01f);
    // The descriptions come newest first, so index 0 is the tempo change and index 1 the note edit
    // before it.
    EXPECT_EQ (undo.getUndoDescriptions().size(), 2) << undo.getUndoDescriptions().joinIntoString (" | ");
    EXPECT_EQ (undo.getUndoDescriptions()[0], "Change beat timings");
    EXPECT_EQ (undo.getUndoDescriptions()[1], "Split Note");

    // A second open edit, this time ahead of the key change. It sets another property, so that the
    // undo steps below can tell the two note edits apart.
    undo.beginNewTransaction ("Join Notes");
    note.setProperty (IDs::endTime, 2.0, &undo);

    context.dialogs.choices = { 2 }; // "No": the key only, not the audio's pitch
    // The synchronous notification makes the combo box report the text as a pick. The key itself
    // is waited for, since the question may be answered only once messages are run.
    readout.getKeyCombo().setText ("D", juce::sendNotificationSync);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([this] { return models.chords.key.get() == "D"; }, 5000));
    EXPECT_EQ (undo.getUndoDescriptions()[0], "Change Key") << undo.getUndoDescriptions().joinIntoString (" | ");
    EXPECT_EQ (undo.getUndoDescriptions()[1], "Join Notes");

    // Three undos walk back through four transactions. The first restores key C and leaves endTime
    // at 2.0, the second removes endTime, and the third restores 120 BPM and leaves startTime at
    // 1.0. The "Split Note" transaction is still in place at the end.
    undo.undo();
    EXPECT_EQ (models.chords.key.get(), "C");
    EXPECT_EQ ((double) note[IDs::endTime], 2.0) << "the note edit before is not undone with the key";
    undo.undo();
    EXPECT_FALSE (note.hasProperty (IDs::endTime));
    undo.undo();
    EXPECT_NEAR (models.beats.getAvgBpm(), 120.0f, 0.01f);
    EXPECT_EQ ((double) note[IDs::startTime], 1.0) << "nor is the note edit before the tempo";
    context.shownSongUndoManager = nullptr;
}

// A key picked in the key box that the song does not take (the question cancelled, or the audio
// asked to follow a song whose key is not known) leaves the box on the song's key, not on the pick.
TEST_F (ControlBarFixture, AKeyPickNotTakenLeavesTheKeyBoxOnTheSongsKey)
{
    // A song key and the answer that makes the pick fail: cancelling for a known key, or asking
    // the audio to follow when the key is "-".
    struct Case
    {
        const char* songKey;
        int answer; // 0 cancel, 1 "Yes" (the audio follows)
    };
    auto bar = makeBar();
    auto& box = bar->getReadout().getKeyCombo();
    juce::UndoManager undo;

    for (const auto& c : { Case { "C", 0 }, Case { "-", 1 } })
    {
        juce::ValueTree tonal (IDs::Tonal);
        tonal.setProperty (IDs::Key, c.songKey, nullptr);
        // Loading the state brings the box to the song's key at once; the check below runs before
        // any messages are handled. The second round thus starts from "-" although the first ended
        // on "C".
        models.chords.loadState (tonal, &undo);
        context.shownSongUndoManager = &undo;
        ASSERT_EQ (box.getText(), juce::String (c.songKey));

        // The dialogs start afresh in each round. A question left over from the first round would
        // satisfy the wait below at once, before the new pick had been dealt with.
        context.dialogs.reset();
        context.dialogs.choices = { c.answer };
        box.setText ("D", juce::sendNotificationSync);
        // Waiting for the question first shows that the pick was really taken up. Only then does
        // the return of the box to the song's key mean that the pick was turned down.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
            [this] { return !context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::question).empty(); },
            5000));

        EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return box.getText() == c.songKey; }, 5000))
            << c.songKey << " answered " << c.answer << ": the box shows " << box.getText();
        EXPECT_EQ (models.chords.key.get(), juce::String (c.songKey));
        context.shownSongUndoManager = nullptr;
    }
}

TEST (ControlBarItems, DefaultSetsAndKnownItems)
{
    using F = juce::ToolbarItemFactory;
    // The order is part of the check, spacers included. The spacer ids are JUCE's own negative
    // constants, and the positive numbers are the factory's items.
    EXPECT_EQ (defaultItems (0), juce::Array<int> ({ F::spacerId, 3, F::flexibleSpacerId, 9, 10, 29, 31,
                                                     F::flexibleSpacerId, 11, F::spacerId, 12, 13, F::spacerId, 14,
                                                     15, F::flexibleSpacerId, 16, 23, F::flexibleSpacerId }));
    EXPECT_EQ (defaultItems (1), juce::Array<int> ({ F::flexibleSpacerId, 24, 25, 26, 27, 28, F::flexibleSpacerId, 17,
                                                     30, F::flexibleSpacerId, 18, F::flexibleSpacerId, 22, 21,
                                                     F::flexibleSpacerId }));
    EXPECT_TRUE (defaultItems (2).isEmpty());

    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager commands;
    DspDataModel dsp;
    ControlBarItemFactory factory (dsp, commands);
    juce::Array<int> all;
    factory.getAllToolbarItemIds (all);

    for (auto id : all)
    {
        // The factory gives up ownership of the component it returns, so each one is held here and
        // freed at the end of its round.
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (id));
        // Ids that are listed but for which the factory creates nothing. Negative ids are JUCE's
        // separator and spacers, which the toolbar makes itself; 1, 2 and 4 to 7 are the positive
        // ids without a component.
        const bool listedWithoutItem = id == 1 || id == 2 || (id >= 4 && id <= 7) || id < 0;
        EXPECT_EQ (item == nullptr, listedWithoutItem) << "item " << id;
        if (item == nullptr)
            continue;

        EXPECT_EQ (item->getItemId(), id);
        int preferred = 0, minimum = 0, maximum = 0;
        // The return value tells whether the item can be shown in that orientation; the three
        // sizes are output parameters and are not looked at here. The depth of 46 is the toolbar
        // height that the bar's layout uses.
        const bool horizontal = item->getToolbarItemSizes (46, false, preferred, minimum, maximum);
        const bool vertical = item->getToolbarItemSizes (46, true, preferred, minimum, maximum);
        EXPECT_TRUE (horizontal) << "item " << id;
        EXPECT_EQ (vertical, dynamic_cast<ButtonToolbarItemComponent*> (item.get()) != nullptr)
            << "buttons answer in vertical tool bars too, the wrapped controls do not; item " << id;
    }
    EXPECT_EQ (factory.createItem (99), nullptr);

    std::unique_ptr<juce::ToolbarItemComponent> options (factory.createItem (31));
    int preferred = 0, minimum = 0, maximum = 0;
    options->getToolbarItemSizes (46, false, preferred, minimum, maximum);
    EXPECT_EQ (preferred, 18) << "the count-in options button is narrow";
    EXPECT_EQ (options->getTooltip(), "Edit Count-in options");
}

TEST (ControlBarItems, IconsTakeTheControlBarColourAndUntoggledOnesAreDarker)
{
    // Each colour channel is divided by 1 + 0.25 and the alpha is kept: 0x64 = 100 becomes 80 =
    // 0x50, 0x82 = 130 becomes 104 = 0x68, and 0xc8 = 200 becomes 160 = 0xa0.
    EXPECT_EQ (ButtonToolbarItemComponent::darker (juce::Colour (0xff6482c8), 0.25f), juce::Colour (0xff5068a0));

    lyrevale::test::TestAppContext context;
    juce::ApplicationCommandManager commands;
    DspDataModel dsp;
    ControlBarItemFactory factory (dsp, commands);

    // The item ids are paired with the darkening of their untoggled icon. The values are compared
    // exactly, so the button has to hold the very float written here, not one that was calculated
    // to be close to it.
    for (auto [id, darkening] : { std::pair { 16, 0.05f }, std::pair { 9, 0.0f }, std::pair { 3, 0.0f } })
    {
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (id));
        auto* button = dynamic_cast<ButtonToolbarItemComponent*> (item.get());
        ASSERT_NE (button, nullptr);
        EXPECT_EQ (button->getOffDarkening(), darkening) << "item " << id;
        EXPECT_EQ (button->getImageColour(), ThemeColours::findCurrent (ThemeColours::onControlBar));
    }
}

TEST_F (ControlBarFixture, SnappingStaysInStepWithTheBeatModel)
{
    auto bar = makeBar();
    auto* combo = bar->getSnapCombo();
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    // Entry ids are the snapping value plus one, because JUCE keeps id 0 for "nothing selected".
    // In the other direction, choosing id 10 below writes value 9 to the model.
    EXPECT_EQ (combo->getSelectedId(), (int) models.beats.getSnapping() + 1);

    models.beats.setSnapping (SnappingValue::Beat, nullptr);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (combo->getText(), "Beat");

    combo->setSelectedId (10, juce::sendNotificationSync);
    EXPECT_EQ ((int) models.beats.getSnapping(), 9) << "the choice writes the model";

    // This notifies the bar directly and leaves the model alone, so that the box can be tested
    // with a value it has no entry for.
    bar->snappingChanged (snappingValueFromInt (6));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (combo->getText(), "") << "a value without an entry selects none";
}

TEST_F (ControlBarFixture, FollowsThePlayStateAndTheViewer)
{
    auto bar = makeBar();
    auto* play = bar->getItem (ControlBarItemFactory::playId);
    ASSERT_NE (play, nullptr);
    EXPECT_FALSE (bar->getReadout().isEnabled());

    // Each entry holds the play state, whether the readout is enabled and whether the play button
    // is toggled. State 0 comes last, so the readout, enabled by the states before it, has to be
    // disabled again.
    const std::tuple<int, bool, bool> states[] { { 1, true, true }, { 2, true, false }, { 3, true, false },
                                                 { 0, false, false } };
    for (auto [state, readoutEnabled, playToggled] : states)
    {
        bar->playStateChanged (state);
        EXPECT_EQ (bar->getReadout().isEnabled(), readoutEnabled) << "state " << state;
        EXPECT_EQ (play->getToggleState(), playToggled) << "state " << state;
    }

    bar->setViewerButtons (2, true);
    EXPECT_TRUE (bar->getItem (ControlBarItemFactory::pitchesViewId)->getToggleState());
    // With 5 and false the viewer buttons are disabled, but no button of the group is chosen, so
    // the pitches button from the call above stays lit.
    bar->setViewerButtons (5, false);
    EXPECT_TRUE (bar->getItem (ControlBarItemFactory::pitchesViewId)->getToggleState()) << "the group is unchanged";
    EXPECT_FALSE (bar->getItem (ControlBarItemFactory::waveformViewId)->isEnabled());

    EXPECT_TRUE (AppLookAndFeel::isInsideControlBar (*bar->getSnapCombo())) << "its combo boxes show no face";
}

// The viewer buttons ask for a viewer; they light only when the viewer is shown, and a viewer whose
// "Show ..." command cannot act (the song sheet, until there is a song sheet viewer) greys its button.
TEST_F (ControlBarFixture, ViewerButtonsShowTheShownViewerAndGreyWithTheirCommands)
{
    // A command target that records what it is asked to do and shows no viewer. This separates the
    // request made by a click from the lighting of the button, which comes from setViewerButtons.
    struct ViewerTarget : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override
        {
            ids.addArray ({ CommandIDs::showWaveform, CommandIDs::showStems, CommandIDs::showPitches,
                            CommandIDs::showSongSheet });
        }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Show", {}, "View", 0);
            // The song sheet command is active only while songSheetExists is set, which lets the
            // test change the command's state between two checks of the button.
            info.setActive (id != CommandIDs::showSongSheet || songSheetExists);
        }
        bool perform (const InvocationInfo& info) override
        {
            asked.push_back (info.commandID);
            return true;
        }
        bool songSheetExists = false;
        std::vector<juce::CommandID> asked;
    } target;

    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);
    auto bar = makeBar();
    // The state of the command buttons is refreshed through the message queue, so the song sheet
    // button is not looked at before the queue is empty.
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    auto* sheet = bar->getItem (ControlBarItemFactory::songSheetViewId);
    auto* stems = bar->getItem (ControlBarItemFactory::stemsViewId);
    auto* waveform = bar->getItem (ControlBarItemFactory::waveformViewId);
    bar->setViewerButtons (0, true);
    EXPECT_FALSE (sheet->isEnabled()) << "greyed with \"Show Song Sheet\"";
    EXPECT_TRUE (stems->isEnabled());

    // Both clicks are posted and handled later. A disabled button drops its click, so the record
    // is expected to hold the stems command alone.
    sheet->triggerClick();
    stems->triggerClick();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages()); // the clicks
    ASSERT_TRUE (lyrevale::test::drainPostedMessages()); // the commands they invoke later
    EXPECT_EQ (target.asked, std::vector<juce::CommandID> { CommandIDs::showStems });
    EXPECT_TRUE (waveform->getToggleState()) << "a click alone lights nothing";
    EXPECT_FALSE (stems->getToggleState());

    bar->setViewerButtons (1, true);
    EXPECT_TRUE (stems->getToggleState());
    EXPECT_FALSE (waveform->getToggleState()) << "one viewer at a time";

    target.songSheetExists = true;
    // Changing the flag by itself tells nobody. This call makes the command manager notify its
    // listeners, which then ask the target for the command's state again.
    commands.commandStatusChanged();
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_TRUE (sheet->isEnabled());
    // The target is a local of this test, while the command manager is a member of the fixture and
    // lives longer.
    commands.setFirstCommandTarget (nullptr);
}

// The control bar in a main window over a paused five-second song, as the program shows it.
class ControlBarInMainWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context's store, command manager and default look and feel are filled in before the
        // song is loaded and the window is built, so that these are created in a complete setup.
        rig.context.store.add (viewArea);
        rig.context.store.add (notes);
        rig.context.store.add (chords);
        rig.context.commandManager = &commands;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        theme = std::make_unique<AppTheme> (false);

        rig.loadSong (lyrevale::test::makeStereoSine (440.0, 5.0));
        rig.pause();

        // The commands act on the shown song in the main window.
        song = std::make_unique<SongDocument> (rig.audio);
        rig.context.shownSong = song.get();
        window = std::make_unique<MainWindow> ("Lyrevale Pro 5", commands, rig.player.get());
        rig.context.mainWindow = window.get();
        content = window->getMainComponent();
        // A fatal failure in SetUp skips the test body but still runs TearDown, which therefore
        // has to cope with a setup that was left halfway.
        ASSERT_NE (content, nullptr);
        commands.registerAllCommandsForTarget (content);
        commands.setFirstCommandTarget (content);
    }

    void TearDown() override
    {
        // The window goes first, while the commands, the player and the look and feel it was using
        // still exist. The context's pointers are cleared afterwards, and the default look and
        // feel is detached before the member behind it is destroyed.
        window.reset();
        rig.context.mainWindow = nullptr;
        rig.context.shownSong = nullptr;
        theme.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        rig.context.commandManager = nullptr;
    }

    // Declared first and so destroyed last: the song document is made from its audio and the
    // window from its player.
    lyrevale::test::SongPlayerRig rig;
    ViewAreaDataModel viewArea;
    NotesDataModel notes;
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    juce::ApplicationCommandManager commands;
    AppLookAndFeel lookAndFeel;
    std::unique_ptr<AppTheme> theme;
    std::unique_ptr<SongDocument> song;
    std::unique_ptr<MainWindow> window;
    // Points into the window, which owns the component; it is not valid once TearDown has reset
    // the window.
    MainComponent* content = nullptr;
};

TEST_F (ControlBarInMainWindow, ClickingPlayStartsPlaybackAndTheClockAdvances)
{
    auto* bar = content->getControlBar();
    ASSERT_NE (bar, nullptr) << "the main window carries the control bar";
    EXPECT_EQ (bar->getBounds(), content->getLocalBounds().withHeight (MainComponent::controlBarHeight));
    // The bar is handed the transport's current state, so that its readout and play button match
    // the paused song before anything is read or drawn.
    bar->playStateChanged ((int) rig.transport.playState.get());

    auto& clock = bar->getReadout();
    clock.setShowClockTime (true);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (clock.getTimeField().getText(), "000:00.000");

    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        lyrevale::test::getOutputDir().getChildFile ("controls").createDirectory();
        const auto image = bar->createComponentSnapshot (bar->getLocalBounds());
        lyrevale::test::savePng (image, "controls/Control Bar - " + juce::String (themeName) + ".png");

        const auto readout = bar->getReadout().getBounds();
        // A single sample point inside the readout, 60 across and 10 down from its corner,
        // expected to show plain background.
        EXPECT_EQ (image.getPixelAt (readout.getX() + 60, readout.getY() + 10),
                   ThemeColours::findCurrent (ThemeColours::displayScreen))
            << "the display screen behind the clock";

        // The play button's icon: pixels of the "On ControlBar" colour inside its box.
        const auto playBox =
            bar->getItem (ControlBarItemFactory::playId)->getBounds() + bar->getLeftToolbar().getPosition();
        // The match is exact, so blended pixels on the edges of the icon are not counted. More
        // than 20 full-colour pixels means that an icon was drawn, without fixing its shape.
        const auto iconColour = ThemeColours::findCurrent (ThemeColours::onControlBar);
        int iconPixels = 0;
        for (int y = playBox.getY(); y < playBox.getBottom(); ++y)
            for (int x = playBox.getX(); x < playBox.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == iconColour.getARGB())
                    ++iconPixels;
        EXPECT_GT (iconPixels, 20) << themeName;

        // The clock's digits are drawn in the display screen's own text colour, legible on it.
        const auto timeBox = clock.getTimeField().getBounds() + readout.getPosition();
        const auto digitColour = ThemeColours::findCurrent (ThemeColours::onDisplayScreen);
        int digitPixels = 0;
        for (int y = timeBox.getY(); y < timeBox.getBottom(); ++y)
            for (int x = timeBox.getX(); x < timeBox.getRight(); ++x)
                if (image.getPixelAt (x, y).getARGB() == digitColour.getARGB())
                    ++digitPixels;
        EXPECT_GT (digitPixels, 20) << themeName;
    }

    auto* play = dynamic_cast<juce::Button*> (bar->getItem (ControlBarItemFactory::playId));
    ASSERT_NE (play, nullptr);
    // The click is only posted here. Messages are then pumped until the transport reports playing,
    // and after that until the button has followed, as these are separate steps.
    play->triggerClick();
    ASSERT_TRUE (
        lyrevale::test::pumpMessagesUntil ([&] { return rig.transport.playState.get() == PlayState::playing; }, 5000))
        << "a click on play starts playback";
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return play->getToggleState(); }, 5000))
        << "and the button shows pause";

    // Renders 44100 samples, one second at 44100 Hz. The position is read once into heard, and the
    // clock must then match it to the last digit, which can only work because nothing more is
    // rendered while the messages are pumped.
    rig.render (44100);
    const auto heard = (double) rig.player->getDspProcessor().getNextReadPosition() / 44100.0;
    EXPECT_GT (heard, 0.9);
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil (
        [&] { return clock.getTimeField().getText() == ClockTimeText::format (heard); }, 5000))
        << "the clock shows the time played, " << ClockTimeText::format (heard) << ", it shows "
        << clock.getTimeField().getText();

    play->triggerClick();
    EXPECT_TRUE (
        lyrevale::test::pumpMessagesUntil ([&] { return rig.transport.playState.get() == PlayState::stopped; }, 5000))
        << "a second click pauses";
}

// The time signature's button lies over its digits; only the digits and the fraction bar are drawn
// there, in every theme.
TEST_F (ControlBarFixture, TheTimeSignatureShowsItsDigitsAndNothingElse)
{
    // Declared outside the inner block, so that the theme and the bar are gone before the default
    // is reset and this object is destroyed.
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            auto bar = makeBar();
            bar->setSize (1280, 80);
            bar->playStateChanged ((int) PlayState::stopped);
            auto& readout = bar->getReadout();

            // Without its digits, the area below the fraction bar holds only the button's face.
            readout.getTimeSigTop().setVisible (false);
            readout.getTimeSigBottom().setVisible (false);
            const auto image = readout.createComponentSnapshot (readout.getLocalBounds());
            lyrevale::test::savePng (image, "Readout time signature - " + juce::String (themeName) + ".png");

            const auto text = ThemeColours::findCurrent (ThemeColours::onDisplayScreen);
            int textPixels = 0;
            // A rectangle of 23 by 19 pixels in the readout's coordinates. It fits the 1280 x 80
            // bar set above and would have to move with the layout.
            for (int y = 30; y < 49; ++y)
                for (int x = 181; x < 204; ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    // The sum of the differences in red, green and blue, from 0 for the same
                    // colour up to 765. The wide limit of 200 also catches faint, blended text,
                    // which makes the expected count of zero a strict one.
                    const auto distance = std::abs (pixel.getRed() - text.getRed())
                                          + std::abs (pixel.getGreen() - text.getGreen())
                                          + std::abs (pixel.getBlue() - text.getBlue());
                    textPixels += distance < 200 ? 1 : 0;
                }
            EXPECT_EQ (textPixels, 0) << themeName << ": no caption of the button shows";
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The play command is ticked in the menus whenever playback is not paused, and the tool bar
// re-reads the tick of its command buttons whenever the commands change: the play button still
// shows the pause symbol only while the song plays.
TEST_F (ControlBarInMainWindow, ThePlayButtonShowsPauseOnlyWhilePlaying)
{
    auto* play = dynamic_cast<juce::Button*> (content->getControlBar()->getItem (ControlBarItemFactory::playId));
    ASSERT_NE (play, nullptr);

    // Makes the toolbar read the command's tick again before the button is checked, so a toggle
    // state that came from the tick and not from playback would show. The ASSERT checks leave just
    // this lambda, not the test.
    const auto check = [&] (PlayState state, bool showsPause)
    {
        commands.commandStatusChanged();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
        ASSERT_EQ (rig.transport.playState.get(), state);
        EXPECT_EQ (play->getToggleState(), showsPause) << "play state " << (int) state;
    };
    // The button as drawn in each theme: the play triangle while paused.
    const auto drawnButtons = [&] (const juce::String& state)
    {
        std::vector<juce::Image> images;
        for (const auto* themeName : { "Prism", "Lights" })
        {
            EXPECT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
            EXPECT_TRUE (lyrevale::test::drainPostedMessages());
            images.push_back (play->createComponentSnapshot (play->getLocalBounds()));
            lyrevale::test::savePng (images.back(), "Play button " + state + " - " + themeName + ".png");
        }
        return images;
    };
    // Walks over the size of the first image and compares the bounds at the end. JUCE returns a
    // transparent colour for a pixel outside an image, so a smaller second image does no harm.
    const auto sameImage = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return a.getBounds() == b.getBounds();
    };

    rig.transport.setPlayState ((int) PlayState::playing);
    check (PlayState::playing, true);
    const auto playing = drawnButtons ("playing");
    rig.transport.setPlayState ((int) PlayState::stopped);
    check (PlayState::stopped, false);
    const auto paused = drawnButtons ("paused");
    rig.transport.setPlayState ((int) PlayState::noAudio);
    check (PlayState::noAudio, false);
    // The state without a device is reached through the device callback and not set directly;
    // check then confirms that the transport has really moved to noDevice.
    rig.transport.OnAudioDeviceChanged (nullptr); // the device went away
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    check (PlayState::noDevice, false);
    const auto withoutDevice = drawnButtons ("without a device");
    for (size_t i = 0; i < paused.size(); ++i)
    {
        EXPECT_FALSE (sameImage (playing[i], paused[i])) << "theme " << i << ": pause bars while playing";
        EXPECT_TRUE (sameImage (withoutDevice[i], paused[i])) << "theme " << i << ": the play triangle";
    }
}

// Looping is switched on and off by more than the loop command: a range picked in the song sheet
// or on the video's timeline. The loop button follows every change.
TEST_F (ControlBarInMainWindow, TheLoopButtonFollowsLoopingHoweverItIsSwitched)
{
    auto* loop = dynamic_cast<juce::Button*> (content->getControlBar()->getItem (16 /* "loop" */));
    ASSERT_NE (loop, nullptr);
    // Gives the transport a range to loop before looping is switched on, by the command as well as
    // directly.
    rig.transport.setLoopRegion ({ 1.0f, 2.0f }, nullptr);
    rig.transport.setLoopInnerRegion ({ 1.0f, 2.0f }, nullptr);

    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        // As the loop command draws the button, on and off.
        std::vector<juce::Image> byCommand;
        // The command toggles, so the order on, off holds only if looping is off when the round
        // begins. The images are stored in the same order: index 0 is on, index 1 is off.
        for (const bool on : { true, false })
        {
            commands.invokeDirectly (CommandIDs::toggleLoop, false);
            ASSERT_TRUE (lyrevale::test::drainPostedMessages());
            ASSERT_EQ (rig.transport.isLooping.get(), on);
            ASSERT_EQ (loop->getToggleState(), on);
            byCommand.push_back (loop->createComponentSnapshot (loop->getLocalBounds()));
            lyrevale::test::savePng (byCommand.back(),
                                     "Loop button " + juce::String (on ? "on" : "off") + " - " + themeName + ".png");
        }

        // The same two states, now set on the transport without the command. Ending on off also
        // leaves the state that the command loop needs at the start of the next theme.
        for (const bool on : { true, false })
        {
            rig.transport.setLooping (on, nullptr);
            ASSERT_TRUE (lyrevale::test::drainPostedMessages());
            EXPECT_EQ (loop->getToggleState(), on) << themeName;
            const auto image = loop->createComponentSnapshot (loop->getLocalBounds());
            const auto& expected = byCommand[on ? 0 : 1];
            int differing = 0;
            // Both images were drawn in the same theme and state, so not a single pixel may
            // differ. This catches a button whose toggle state is right but whose picture was not
            // refreshed.
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    differing += image.getPixelAt (x, y) != expected.getPixelAt (x, y) ? 1 : 0;
            EXPECT_EQ (differing, 0) << themeName << (on ? ": lit" : ": unlit") << " as by the command";
        }
    }
}

// A key other than the song's own (the key trainer's, a transposition) is drawn in the playhead
// colour, and stays so when another theme is chosen.
TEST_F (ControlBarFixture, ATransposedKeyKeepsItsColourInANewTheme)
{
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();
        auto bar = makeBar();
        bar->setSize (1280, 80);
        bar->playStateChanged ((int) PlayState::stopped);
        auto& readout = bar->getReadout();

        // Text pixels: the colour laid over the display screen (a theme's colour may be translucent).
        const auto keyPixels = [&readout] (juce::Colour textColour)
        {
            // A translucent text colour does not appear as such in the snapshot. Laying it over
            // the screen colour gives the colour that a fully covered pixel should have.
            const auto colour = ThemeColours::findCurrent (ThemeColours::displayScreen).overlaidWith (textColour);
            const auto image = readout.createComponentSnapshot (readout.getLocalBounds());
            const auto box = readout.getKeyCombo().getBounds();
            int count = 0;
            for (int y = box.getY(); y < box.getBottom(); ++y)
                for (int x = box.getX(); x < box.getRight(); ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    const auto distance = std::abs (pixel.getRed() - colour.getRed())
                                          + std::abs (pixel.getGreen() - colour.getGreen())
                                          + std::abs (pixel.getBlue() - colour.getBlue());
                    // The small limit of 12 over three channels allows for rounding when colours
                    // are blended, and keeps out most other shades.
                    count += distance <= 12 ? 1 : 0;
                }
            return std::pair { count, image };
        };

        // The song's key C, a shift of 2 and the resulting key D, two semitones up. This is sent
        // once, before the themes change, so the readout itself has to carry the special colour
        // over into each new theme.
        readout.keyChanged ("C", 2, "D");
        // Returning to "Prism" at the end shows that the colour also follows a change back, not
        // just the first one.
        for (const auto* themeName : { "Prism", "Lights", "Prism" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // The bar stands alone in this fixture with no window to pass the change on, so the
            // test sends it.
            bar->sendLookAndFeelChange(); // as the window that holds it is told
            ASSERT_TRUE (lyrevale::test::drainPostedMessages());
            const auto [count, image] = keyPixels (ThemeColours::findCurrent (ThemeColours::playhead));
            lyrevale::test::savePng (image, "Readout transposed key - " + juce::String (themeName) + ".png");
            EXPECT_GT (count, 20) << themeName << ": the key in the playhead colour";
        }

        // With a shift of 0 both keys are the same, and the key has to go back to the normal text
        // colour. This runs in the last theme loaded.
        readout.keyChanged ("D", 0, "D");
        EXPECT_GT (keyPixels (ThemeColours::findCurrent (ThemeColours::onDisplayScreen)).first, 20)
            << "the song's own key in the screen's text colour";
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// The snapping choice is made with the mouse; the arrow keys stay with the window (zoom and
// scroll) after a click on the choice.
TEST_F (ControlBarInMainWindow, AClickOnTheSnappingChoiceLeavesTheArrowKeysToTheWindow)
{
    auto* combo = content->getControlBar()->getSnapCombo();
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    // The centre of the box is taken to screen coordinates and from there to the window peer's,
    // because the mouse events below are given to the peer directly.
    const auto centre = peer->globalToLocal (combo->localPointToGlobal (combo->getLocalBounds().getCentre())).toFloat();
    // The window system may take a while to put the window up; until the peer contains the point,
    // a click there would not be meaningful.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return peer->contains (centre.roundToInt(), true); }, 10000))
        << "the window is on the screen";

    const auto press = [&] (juce::ModifierKeys mods)
    {
        juce::Desktop::setMousePosition (peer->localToGlobal (centre).roundToInt());
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, centre, mods,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
    };
    // The first call has the left button down and the second has no button, which together make up
    // a press and a release at the same spot.
    press (juce::ModifierKeys::leftButtonModifier);
    press ({});
    // dismissAllActiveMenus returns true only if a menu was open, so this one call both waits for
    // the list to appear and closes it without a choice.
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([] { return juce::PopupMenu::dismissAllActiveMenus(); }, 5000))
        << "the click opens the list";
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());

    EXPECT_FALSE (combo->hasKeyboardFocus (true));
    const auto snapping = rig.beats.getSnapping();
    // A focused JUCE combo box takes down and right as the next entry and up as the previous one.
    // The three keys add up to one step forward, so, unless the list is at its end, a box that
    // still had the focus would change the snapping.
    for (const auto key : { juce::KeyPress::downKey, juce::KeyPress::upKey, juce::KeyPress::rightKey })
        peer->handleKeyPress (juce::KeyPress (key));
    ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_EQ (rig.beats.getSnapping(), snapping) << "the keys leave the snapping";
}
