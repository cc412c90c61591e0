/*
 * Runs the MIDI export of a pitch model both through its panel and by direct calls, then reads the
 * written files back. A fixture supplies three groups, notes for one of them, and services that
 * point every folder into a temporary one. Dialogs are scripted: a save chooser takes the next
 * queued file, an empty queue acts as a cancel, and each dialog shown is recorded for the checks.
 * Button clicks arrive through the message loop, so a test has to wait for their effect, while
 * calls on the model or panel take effect at once.
 */
#include "ui/pitchviewer/panels/MidiExportGroup.h"

#include "document/AudioDataModel.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "models/BeatsDataModel.h"
#include "songsheet/SongSheetFixture.h"
#include "support/BeatGridFixtures.h"
#include "support/ScriptedAudioModel.h"
#include "support/TemporaryFolder.h"
#include "support/TestMidiFiles.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace lyrevale::test;
using Kind = ScriptedUserDialogs::Kind;

namespace
{
// All groups get the same profile, so those of the fixture differ in nothing but their name.
juce::ValueTree groupNamed (const juce::String& name)
{
    juce::ValueTree group ("PitchGroup");
    group.setProperty (IDs::GroupName, name, nullptr);
    group.setProperty (IDs::Profile, "other", nullptr);
    return group;
}

juce::MidiFile readMidi (const juce::File& file)
{
    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    // An ASSERT can't be used in a function that returns a value. After a failure the caller gets
    // a file without tracks, so callers check the track count before they touch track 0.
    EXPECT_TRUE (stream.openedOk() && midi.readFrom (stream)) << file.getFullPathName();
    return midi;
}

// Lets the message loop run in slices of 10 ms until the condition holds, for about ten seconds at
// most. The final call gives the answer for the state after the last slice.
bool waitFor (const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000 && !condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    return condition();
}

// The panel is the last member and so the first to be destroyed, before the model and the services
// that it works with.
struct MidiExportPanel : ::testing::Test
{
    MidiExportPanel()
    {
        juce::ValueTree song ("PitchViewer");
        for (auto name : { "Bass", "Piano", "Guitar" })
            song.appendChild (groupNamed (name), nullptr);
        pitch.restoreFromSong (song);

        auto results = std::make_shared<AAudioToPitch::OutputResults>();
        results->notes = std::make_shared<NoteEventList>();
        // Key 40 sounds from 1 to 2 seconds, and key 43 below from 6 to 7. The gap between them
        // lets a time range pick out one note.
        results->notes->addEvent (40, 0.5f, 1.0f, 2.0f);
        results->notes->addEvent (43, 0.5f, 6.0f, 7.0f);
        results->notes->refreshSnapshot();
        pitch.setResults ("Bass", results);

        services.dialogs = &context.dialogs;
        services.songData = [] { return MidiExportSongData(); };
        services.songLength = [] { return 10.0; };
        services.visibleRange = [] { return juce::Range<double> (0.0, 4.0); };
        // Reads the member at each call, so a test can start a loop after the panel was built. The
        // default range is empty, which means no active loop.
        services.activeLoop = [this] { return loop; };
        services.dragFolder = [this] { return folder / "drag"; };
        services.saveFolder = [this] { return folder.getFile(); };
        panel = std::make_unique<MidiExportGroup> (pitch, services);
        panel->setSize (230, 250);
    }

    // Counts every file in the folder, not just those made by drags, so a stray leftover shows up
    // too.
    juce::Array<juce::File> dragFiles() const
    {
        return (folder / "drag").findChildFiles (juce::File::findFiles, false, "*");
    }

    TestAppContext context;
    TemporaryFolder folder;
    PitchDataModel pitch;
    juce::Range<double> loop;
    PitchMidiExport::Services services;
    std::unique_ptr<MidiExportGroup> panel;
};
} // namespace

TEST_F (MidiExportPanel, TheControlsDriveAndFollowThePitchModel)
{
    auto& box = panel->getTrackBox();
    ASSERT_EQ (box.getNumItems(), 3);
    EXPECT_EQ (box.getItemText (1), "Piano");
    // Item ids are the position plus one, as JUCE keeps 0 for "nothing selected".
    EXPECT_EQ (box.getItemId (1), 2);

    // The synchronous notification runs the panel's handler before the call returns, so the model
    // can be checked on the next line.
    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (pitch.getEditingInstrument(), "Piano");
    EXPECT_EQ (pitch.getExportMidiTrack(), "") << "not exported while Add Midi Track is off";

    panel->getAddTrackButton().triggerClick();
    // triggerClick only posts the click, hence the wait. From here on a choice in the box changes
    // the exported track as well as the edited one, as the next step shows.
    ASSERT_TRUE (waitFor ([&] { return pitch.getExportMidiTrack() == "Piano"; }));
    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (pitch.getExportMidiTrack(), "Guitar");
    EXPECT_EQ (pitch.getEditingInstrument(), "Guitar");

    // The model's changes come back to the controls.
    pitch.setExportMidiTrack ("Bass");
    EXPECT_EQ (box.getSelectedId(), 1);
    EXPECT_TRUE (panel->getAddTrackButton().getToggleState());
    pitch.setExportMidiTrack ({});
    EXPECT_FALSE (panel->getAddTrackButton().getToggleState());
    pitch.setExportMidiMeta (false);
    EXPECT_FALSE (panel->getAddMetaButton().getToggleState());
    pitch.setExportMidiMeta (true);
    EXPECT_TRUE (panel->getAddMetaButton().getToggleState());
    pitch.setSaveMidiRegion (1);
    EXPECT_TRUE (panel->getRegionButton (1).getToggleState());
    EXPECT_FALSE (panel->getRegionButton (0).getToggleState());
    // A value outside the regions must leave the stored 1 alone and not be clamped to the nearest
    // one.
    pitch.setSaveMidiRegion (7);
    EXPECT_EQ (pitch.getSaveMidiRegion(), 1) << "other values are not stored";

    panel->getRegionButton (2).triggerClick();
    EXPECT_TRUE (waitFor ([&] { return pitch.getSaveMidiRegion() == 2; }));

    // A group shown under no name has no item.
    pitch.getState().getChild (1).setProperty (IDs::StemDisplayName, "", nullptr);
    panel->rebuildTrackList();
    EXPECT_EQ (box.getNumItems(), 2);
    // The ids aren't closed up when an item drops out. Had Guitar moved from 3 to 2, this lookup
    // would find it, and a selection by id would land on the wrong group.
    EXPECT_EQ (box.indexOfItemId (2), -1);
}

TEST_F (MidiExportPanel, LoopWithoutAnActiveLoopWritesNothing)
{
    // Region 2 is the loop, and the fixture starts without one.
    pitch.setSaveMidiRegion (2);
    panel->saveMidi();
    EXPECT_TRUE (panel->createDragFile().isEmpty());
    const auto shown = context.dialogs.shownOfKind (Kind::information);
    ASSERT_EQ (shown.size(), 2u) << "Save MIDI and the drag both say so";
    for (const auto& s : shown)
    {
        EXPECT_EQ (s.title, "No Loop is active");
        EXPECT_EQ (s.message, "Please activate a Loop or change the option to 'All' or 'Visible'.");
    }
    // The region is checked before the user is asked for a file, so no chooser may have appeared.
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::saveChooser).empty());
    EXPECT_TRUE (dragFiles().isEmpty());

    // With a loop the range is the loop's: only the note at 6 s lies in it.
    loop = { 5.5, 8.0 };
    // The exported track doesn't matter for the refusals above, but it does for this part, which
    // reads the notes.
    pitch.setExportMidiTrack ("Bass");
    pitch.setExportMidiMeta (false);
    const auto path = panel->createDragFile();
    ASSERT_TRUE (path.isNotEmpty());
    const auto midi = readMidi (juce::File (path));
    // With the meta data off, the group's own track is the only one in the file.
    ASSERT_EQ (midi.getNumTracks(), 1);
    int noteOns = 0;
    for (const auto* e : *midi.getTrack (0))
        noteOns += e->message.isNoteOn() ? 1 : 0;
    EXPECT_EQ (noteOns, 1);
}

TEST_F (MidiExportPanel, SaveAsksForTheFileAndWritesTheChosenTrack)
{
    pitch.setExportMidiTrack ("Bass");
    pitch.setExportMidiMeta (false);
    const auto target = folder / "bass.midi";
    // One answer is queued for two saves. The first uses it up, and the second finds the queue
    // empty and counts as cancelled.
    context.dialogs.files.push_back (target);
    panel->saveMidi();

    const auto choosers = context.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Select file to save midi to");
    EXPECT_TRUE (choosers[0].warnAboutOverwriting);
    const auto midi = readMidi (target);
    EXPECT_EQ (midi.getTimeFormat(), 960);
    ASSERT_EQ (midi.getNumTracks(), 1);
    // The track's name has to be its first event, ahead of the program change and the notes.
    EXPECT_EQ (midi.getTrack (0)->getEventPointer (0)->message.getTextFromTextMetaEvent(), "Bass");
    bool program = false;
    for (const auto* e : *midi.getTrack (0))
        program = program || (e->message.isProgramChange() && e->message.getProgramChangeNumber() == 34);
    EXPECT_TRUE (program) << "the bass group plays program 34";

    // Cancelled: nothing more is written.
    panel->saveMidi();
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::saveChooser).size(), 2u);
}

// A song with an exact beat grid (as its analysis gives it): the exported file's tempo follows every
// beat, so a note on a beat lies on that beat's tick also where the beats of a bar are uneven.
TEST_F (MidiExportPanel, TheSongsExactBeatGridTimesTheExportedNotesOnTheirBeats)
{
    SongSheetDataModel sheet;
    SongSheetDataModel::Connections sheetConnections;
    sheetConnections.settings = juce::ValueTree ("SongSheet");
    sheet.initialise (sheetConnections);
    SongSheetFixture song;
    // Two bars of 2 seconds, the same span that the beats below cover.
    song.setBars (2, 2.0);
    song.bind (sheet);
    sheet.rebuild();
    BeatsDataModel beats;
    // Nine beats, with the bars starting at beats 0, 4 and 8. The second beat comes at 0.4 and not
    // 0.5, which makes the first bar uneven.
    ASSERT_TRUE (beats.setExactGrid (makeGrid ({ 0.0, 0.4, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0 }, { 0, 4, 8 }), nullptr));
    // The export finds both models through the context's store, as its default services do the
    // looking up.
    context.store.add (sheet);
    context.store.add (beats);

    // Notes on the second beats of both bars.
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    results->notes->addEvent (40, 0.5f, 0.4f, 0.9f);
    results->notes->addEvent (43, 0.5f, 2.5f, 2.9f);
    results->notes->refreshSnapshot();
    pitch.setResults ("Bass", results);

    // The fixture's empty song data is removed so that withDefaults puts its own source in that
    // place. Otherwise the grid would not reach the export.
    services.songData = nullptr;
    const auto exporting = PitchMidiExport::withDefaults (services);
    // Either option by itself must bring the tempo map along, or the notes would drift from their
    // beats.
    for (const int options : { MidiExportOption::tempo, MidiExportOption::timeSignatures })
    {
        SCOPED_TRACE (options);
        pitch.setMidiExportOptions (options);
        const auto file = folder / ("grid" + juce::String (options) + ".midi");
        ASSERT_TRUE (PitchMidiExport::exportMidiFile (pitch, file, true, "Bass", exporting));

        std::vector<double> noteOnTicks;
        const auto midi = readMidi (file);
        for (int t = 0; t < midi.getNumTracks(); ++t)
            for (const auto* e : *midi.getTrack (t))
                if (e->message.isNoteOn())
                    noteOnTicks.push_back (e->message.getTimeStamp());
        // Beat n lies on tick n * 960. The note at 0.4 s is on beat 1, so 960, and the one at 2.5
        // s is on beat 5, so 4800. A steady two beats a second would have put the first on 768.
        EXPECT_EQ (noteOnTicks, (std::vector<double> { 960.0, 4800.0 }));
    }
}

TEST_F (MidiExportPanel, AGroupOpenedFromAMidiFileIsNeitherAskedForNorReportedAsAFailedWrite)
{
    const auto group = pitch.importMidiFile (writeMidiNotes (folder / "melody.mid", { { 60, 0.0, 0.5 } }));
    ASSERT_TRUE (group.isNotEmpty());
    const auto target = folder / "again.mid";
    // The refused export must not take this answer. It stays queued, and the export of the song's
    // own group at the end writes to it.
    context.dialogs.files.push_back (target);
    // False here means refused, not failed, which is why neither a chooser nor a notice may
    // follow.
    EXPECT_FALSE (PitchMidiExport::exportMidiFile (pitch, {}, true, group, services));
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::saveChooser).empty());
    EXPECT_TRUE (context.dialogs.shownOfKind (Kind::notice).empty());
    EXPECT_FALSE (target.exists());

    // The song's own groups are still written.
    EXPECT_TRUE (PitchMidiExport::exportMidiFile (pitch, {}, false, "Bass", services));
    EXPECT_TRUE (target.existsAsFile());
}

// The song's own audio chosen in the chooser (which asked about replacing it): refused with a word,
// the audio kept.
TEST_F (MidiExportPanel, SaveOntoTheOpenSongsAudioIsRefused)
{
    const auto songAudio = folder.write ("Song.wav", "the song's audio");
    AudioDataModel audio;
    audio.audioFilename = songAudio.getFullPathName();
    // The export can tell that the chosen file is the song's only through this model in the store.
    context.store.add (audio);

    pitch.setExportMidiTrack ("Bass");
    pitch.setExportMidiMeta (false);
    context.dialogs.files.push_back (songAudio);
    panel->saveMidi();

    // The content is compared and not just the file's existence, as an overwritten file would
    // exist as well.
    EXPECT_EQ (songAudio.loadFileAsString(), "the song's audio");
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_TRUE (notices[0].message.contains ("belongs to the open song")) << notices[0].message;
    panel.reset(); // before the audio model it may look up
}

TEST_F (MidiExportPanel, EveryDragHandsOutANewFileOfItsOwnAndNoneWhenNothingWasWritten)
{
    pitch.setExportMidiTrack ("Bass");
    pitch.setExportMidiMeta (false);
    const auto first = panel->createDragFile();
    const auto second = panel->createDragFile();
    ASSERT_TRUE (first.isNotEmpty());
    ASSERT_TRUE (second.isNotEmpty());
    // A drop target may still be reading the first file while the second drag starts, so a shared
    // name would change the file under it.
    EXPECT_NE (first, second);
    for (const auto& path : { first, second })
    {
        const juce::File file (path);
        EXPECT_EQ (file.getParentDirectory(), folder / "drag");
        EXPECT_TRUE (file.getFileName().startsWith ("LVPro_export_")) << path;
        struct stat info {};
        ASSERT_EQ (::stat (path.toRawUTF8(), &info), 0);
        // The mask strips the file type bits and leaves the permissions. The folder also needs the
        // execute bit to be entered, hence 0700 below.
        EXPECT_EQ (info.st_mode & 0777, 0600u) << "only the user reads it";
        ASSERT_EQ (::stat (file.getParentDirectory().getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 0777, 0700u);
        EXPECT_EQ (readMidi (file).getNumTracks(), 1);
    }

    // Meta data asked for without any option: the model says so, the drag hands out nothing and no
    // file is left behind.
    pitch.setMidiExportOptions (0);
    pitch.setExportMidiMeta (true);
    EXPECT_TRUE (panel->createDragFile().isEmpty());
    // Still the two files from above: the refused export left not even an empty one.
    EXPECT_EQ (dragFiles().size(), 2);
    const auto shown = context.dialogs.shownOfKind (Kind::information);
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0].title, "Select the Midi Meta Data to save");

    // The handle starts a drag only with a path.
    juce::StringArray dragged;
    auto& handle = panel->getDragSource();
    // Replaces the step that would start a real drag by one that records the path, so the test
    // needs no desktop.
    handle.startFileDrag = [&] (const juce::String& path) { dragged.add (path); };
    // The options are still 0, so no file is made and the callback must not run. With an option
    // set, the same press below starts one drag.
    handle.mouseDown (mouseEvent (handle, { 5.0f, 5.0f }, 0, { 5.0f, 5.0f }, false));
    EXPECT_TRUE (dragged.isEmpty());
    pitch.setMidiExportOptions (MidiExportOption::tempo);
    handle.mouseDown (mouseEvent (handle, { 5.0f, 5.0f }, 0, { 5.0f, 5.0f }, false));
    ASSERT_EQ (dragged.size(), 1);
    EXPECT_TRUE (juce::File (dragged[0]).existsAsFile());

    // A drag folder that cannot be made: a warning and no drag.
    (folder / "drag").deleteRecursively();
    // A plain file now has the folder's name, so creating the folder has to fail.
    folder.write ("drag", "in the way");
    EXPECT_TRUE (panel->createDragFile().isEmpty());
    const auto warnings = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (warnings.size(), 1u);
    EXPECT_EQ (warnings[0].title, "Midi Drag Failed");
    EXPECT_EQ (warnings[0].message, "Failed to create temporary midi file.");
}

TEST_F (MidiExportPanel, RepeatedDragsKeepOnlyTheNewestFewFilesAndLeaveOtherFilesAlone)
{
    pitch.setExportMidiTrack ("Bass");
    pitch.setExportMidiMeta (false);

    // Left by an earlier run, a day ago; and a file the drags never made.
    (folder / "drag").createDirectory();
    const auto stale = folder.write ("drag/LVPro_export_0123456789abcdef.mid", "an old drag");
    // The file was written just now and would pass for a new drag, so its time is set back to make
    // it the oldest.
    stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::days (1));
    const auto other = folder.write ("drag/notes.txt", "not a drag");

    juce::StringArray handedOut;
    for (int drag = 0; drag < 12; ++drag)
    {
        // Each path is kept in order, so the index tells a drag's age: 11 is the newest.
        handedOut.add (panel->createDragFile());
        ASSERT_TRUE (handedOut[drag].isNotEmpty());
        // Checked after every drag and not only at the end, so the folder can't grow in between.
        // Four drag files and notes.txt make five.
        EXPECT_LE (dragFiles().size(), 5) << "four drag files at most, beside the other file";
    }

    // The newest drags stay, for a drop target that may still be reading them.
    for (int drag = 8; drag < 12; ++drag)
    {
        EXPECT_TRUE (juce::File (handedOut[drag]).existsAsFile()) << drag;
        EXPECT_EQ (readMidi (juce::File (handedOut[drag])).getNumTracks(), 1);
    }
    // Drags 8 to 11 are the four that stay, which makes 7 the newest one to go.
    EXPECT_FALSE (juce::File (handedOut[7]).exists());
    EXPECT_FALSE (stale.exists());
    // The clean-up must go by its own files' names. A plain "delete the oldest" would take this
    // one too.
    EXPECT_EQ (other.loadFileAsString(), "not a drag");
}

TEST_F (MidiExportPanel, TheMetaDialogReturnsItsSwitchesOnlyForOk)
{
    const int start = MidiExportOption::tempo | MidiExportOption::lyrics | MidiExportOption::startAtBar;
    for (const bool ok : { false, true })
    {
        // Made anew in each pass and filled by the callback, so a result of the first dialog can't
        // count for the second.
        std::optional<std::pair<int, int>> closed;
        auto* window = MidiExportOptionsComponent::ShowDialog (pitch, start, nullptr,
                                                               [&] (int result, int bits) { closed = { result, bits }; });
        ASSERT_NE (window, nullptr);
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (
            dynamic_cast<juce::DialogWindow*> (window)->getContentComponent());
        ASSERT_NE (body, nullptr);
        auto* options = dynamic_cast<MidiExportOptionsComponent*> (body->getContent());
        ASSERT_NE (options, nullptr);
        // The switches must start from the bits passed in, before any of them is changed.
        EXPECT_EQ (options->getOptionBits(), start);
        EXPECT_EQ (options->findToggle (MidiExportOption::tempo)->getBounds(), juce::Rectangle<int> (20, 74, 160, 24));
        EXPECT_EQ (options->findToggle (MidiExportOption::startAtBar)->getY(), 267);
        // Changed without notification, so no handler hears of it and the result has to come from
        // the switches' states at closing. One goes off and one on, to cover both directions.
        options->findToggle (MidiExportOption::lyrics)->setToggleState (false, juce::dontSendNotification);
        options->findToggle (MidiExportOption::sections)->setToggleState (true, juce::dontSendNotification);

        (ok ? body->getFirstButton() : body->getSecondButton()).triggerClick();
        ASSERT_TRUE (waitFor ([&] { return closed.has_value(); }));
        // OK gives 1 and the changed bits. The other button gives 0 and 0, and not the starting
        // bits, so a caller must look at the result before using the options.
        if (ok)
            EXPECT_EQ (*closed, std::make_pair (1, MidiExportOption::tempo | MidiExportOption::sections
                                                       | MidiExportOption::startAtBar));
        else
            EXPECT_EQ (*closed, std::make_pair (0, 0));
    }
}

TEST_F (MidiExportPanel, TheLayoutAndOutlinesInPrismAndLights)
{
    // 230 - 22 = 208, and with 18 pixels of width the button ends 4 before the panel's edge, the
    // same distance as from the top.
    EXPECT_EQ (panel->getInfoButton().getBounds(), juce::Rectangle<int> (230 - 22, 4, 18, 18));
    EXPECT_EQ (panel->getSaveButton().getBounds().getWidth(), 70);
    EXPECT_EQ (panel->getDragSource().getX() - panel->getSaveButton().getRight(), 14);
    EXPECT_EQ (panel->getRegionButton (1).getX() - panel->getRegionButton (0).getX(), 60);
    EXPECT_EQ (panel->getRegionButton (0).getY() - panel->getSaveButton().getBottom(), 15);

    // The folder must exist before the snapshots are saved into it.
    getOutputDir().getChildFile ("pitchviewer").createDirectory();
    AppLookAndFeel lookAndFeel;
    // This look-and-feel lives in the test's body and goes before the fixture's panel does, so the
    // default is cleared at the end.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        // Loading a theme is followed by this call so that the panel takes up the new colours
        // before its snapshot.
        panel->sendLookAndFeelChange();
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
        savePng (image, juce::String ("pitchviewer/Midi Export - ") + themeName + ".png");

        const auto primary = ThemeColours::find (*panel, ThemeColours::controlPrimary);
        const auto handle = panel->getDragSource().getBounds();
        // One pixel in from the left edge at half height, where the handle is filled with the
        // plain primary colour.
        EXPECT_EQ (image.getPixelAt (handle.getX() + 1, handle.getCentreY()), primary)
            << themeName << ": the drag handle";
        // The upper outline's top edge, 2 px above "Add Midi Track:", in the darkened primary colour.
        const auto outline = primary.darker (0.4f);
        const int top = panel->getAddTrackButton().getY() - 2, x = panel->getWidth() / 2;
        // Distances are compared, not exact colours, so a blended edge pixel still passes. It has
        // to be nearer to the outline's colour than the background 4 pixels higher.
        EXPECT_LT (colourDistance (image.getPixelAt (x, top), outline), colourDistance (image.getPixelAt (x, top - 4), outline))
            << themeName << ": the outline";
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

// A song whose name starts with '~' is suggested in the folder of the last save, not in the
// program's working folder.
TEST_F (MidiExportPanel, ASongNameThatStartsWithATildeIsSuggestedInTheSaveFolder)
{
    services.songAudioFile = [] { return juce::String ("/music/~Demo.mp3"); };
    pitch.setEditingInstrument ("Bass");
    pitch.setMidiExportOptions (MidiExportOption::timeSignatures);
    // No file is queued, so the chooser is cancelled, but the location it suggested has been
    // recorded by then.
    PitchMidiExport::exportMidiFile (pitch, {}, false, "Bass", services); // cancelled

    const auto choosers = context.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (choosers.size(), 1u);
    // The expected path is joined as text, because JUCE takes a child name that starts with '~'
    // for a path of its own and would drop the folder.
    EXPECT_EQ (choosers[0].location.getFullPathName(), folder.getFile().getFullPathName() + "/~Demo_Bass.midi");
}

// Switching off the MIDI notes of the last group that shows them leaves no group edited, while the
// track list keeps the group it exports.
TEST_F (MidiExportPanel, TheSaveDialogNamesTheExportedGroupAlsoWhenNoGroupIsEdited)
{
    services.songAudioFile = [] { return juce::String ("/music/My Song.mp3"); };
    // Built again so that the panel gets the services with the song's file set just above.
    panel = std::make_unique<MidiExportGroup> (pitch, services);
    pitch.setMidiExportOptions (MidiExportOption::timeSignatures);
    // Choosing the track makes Piano the edited group, and the click below makes it the exported
    // one as well. The test needs both, so that it can take the first away.
    panel->getTrackBox().setSelectedId (2, juce::sendNotificationSync);
    panel->getAddTrackButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return pitch.getExportMidiTrack() == "Piano"; }));

    pitch.setEditingInstrument ({});
    // The box has to go on showing the exported group, since the suggested name must agree with
    // what the user sees there.
    ASSERT_EQ (panel->getTrackBox().getText(), "Piano");
    panel->getSaveButton().triggerClick();
    ASSERT_TRUE (waitFor ([&] { return !context.dialogs.shownOfKind (Kind::saveChooser).empty(); }));

    const auto choosers = context.dialogs.shownOfKind (Kind::saveChooser);
    // The name comes from the exported track. If it were taken from the edited group, it would be
    // empty at this point.
    EXPECT_EQ (choosers[0].location.getFullPathName(), (folder / "My Song_Piano.midi").getFullPathName());
}

TEST_F (MidiExportPanel, TheSaveDialogSuggestsTheSongsNameInTheFolderOfTheLastSave)
{
    juce::File remembered;
    services.songAudioFile = [] { return juce::String ("/music/My Song.mp3"); };
    // Captures a local by reference, which is fine as the services are not called after the test's
    // body ends.
    services.rememberSaveFolder = [&remembered] (const juce::File& f) { remembered = f; };
    pitch.setEditingInstrument ("Bass");
    pitch.setMidiExportOptions (MidiExportOption::timeSignatures);

    const auto target = folder / "out/bass.midi";
    // The chosen file lies in a subfolder, so the remembered folder differs from the one first
    // suggested.
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    context.dialogs.files.push_back (target);
    EXPECT_TRUE (PitchMidiExport::exportMidiFile (pitch, {}, false, "Bass", services));
    // An empty track with the meta data on exports the meta data alone, and the suggestion ends in
    // "_meta" in place of a group's name.
    PitchMidiExport::exportMidiFile (pitch, {}, true, {}, services); // cancelled

    const auto choosers = context.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (choosers.size(), 2u);
    EXPECT_EQ (choosers[0].location.getFullPathName(), (folder / "My Song_Bass.midi").getFullPathName());
    EXPECT_EQ (choosers[1].location.getFullPathName(), (folder / "My Song_meta.midi").getFullPathName()) << "the meta data alone";
    // The cancelled second save must not touch the value that the first one stored.
    EXPECT_EQ (remembered.getFullPathName(), target.getParentDirectory().getFullPathName()) << "kept only for a chosen file";

    // In the application the folder is the settings' last MIDI folder.
    auto* settings = context.getAppSettings();
    ASSERT_NE (settings, nullptr);
    PitchMidiExport::Services standard;
    standard.dialogs = &context.dialogs;
    // Fills in the functions left unset here, the save folder and the way to remember it, while
    // the scripted dialogs given above stay in use.
    standard = PitchMidiExport::withDefaults (standard);
    standard.rememberSaveFolder (folder / "out");
    // Writing and reading must meet in the same setting, so it is checked directly and then
    // through the service that reads it back.
    EXPECT_EQ (settings->getLastSaveMidiDir().getFullPathName(), (folder / "out").getFullPathName());
    EXPECT_EQ (standard.saveFolder().getFullPathName(), (folder / "out").getFullPathName());
}

// A song opened while the save chooser is up (a playlist moving on) is not written under the name
// suggested for the song before, and its folder is not kept.
TEST_F (MidiExportPanel, AnotherSongOpenedWhileTheSaveChooserIsUpWritesNothing)
{
    ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);
    // The export compares the song shown before the chooser with the one shown after it, so a
    // first song has to be in place.
    context.shownSong = &first;

    bool remembered = false;
    services.rememberSaveFolder = [&remembered] (const juce::File&) { remembered = true; };
    const auto target = folder / "bass.midi";
    context.dialogs.files.push_back (target);
    // Runs while the scripted chooser is open, so the song changes after the name was suggested
    // and before the chosen file comes back.
    context.dialogs.whileDialogOpen = [&] { context.shownSong = &second; };
    EXPECT_FALSE (PitchMidiExport::exportMidiFile (pitch, {}, false, "Bass", services));

    EXPECT_FALSE (target.exists());
    // The folder was chosen for a song that is no longer open, so it must not become the next
    // suggestion.
    EXPECT_FALSE (remembered);
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Midi Export Failed");
    EXPECT_EQ (notices[0].message, "Another song was opened before the export began: nothing was exported.");
    // The context outlives both documents, which are local to this test, and must not be left
    // pointing to one of them.
    context.shownSong = nullptr;
}
