/*
 * Runs the MusicXML export from start to finish without a window on screen and checks the score it
 * writes, the settings it stores and the dialogs it raises. MusicXmlExportRig holds the user's
 * answers as plain fields: a test sets them and calls exportSongToMusicXml with rig.services(),
 * and the showDialog callback notes what it was offered and answers before it returns. A question
 * that comes after the dialog, such as whether to overwrite a file, stays open until the test
 * calls answerPending, so a target that already exists needs that extra step before its contents
 * are checked.
 */
#include "document/SongDocument.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetFixture.h"
#include "songsheet/SongSheetMusicXmlExport.h"
#include "support/ScriptedAudioModel.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** A two-bar song, one piano track, its own settings and a dialog the test answers. */
struct MusicXmlExportRig
{
    // Named after the running test, so tests do not see each other's files. current_test_info() is
    // null outside a test, so a rig can only be made inside one.
    juce::File folder = lyrevale::test::getOutputDir().getChildFile ("songsheet-musicxml-export")
                            .getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
    juce::ValueTree sheetSettings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;
    std::unique_ptr<AppSettings> settings;
    lyrevale::test::ScriptedUserDialogs dialogs;
    std::vector<MusicXmlExportTrackInfo> offered;
    juce::String proposed;
    bool loopOffered = true;
    int result = 1;
    juce::String chosenPath;
    bool selectTrack = true;
    bool useLoop = false;
    juce::Range<double> loop;
    MusicXmlSnapResolution offeredSnap = MusicXmlSnapResolution::Eighths;
    juce::StringArray trackNames { "Piano" };
    std::function<void (std::vector<MusicXmlExportTrackInfo>&)> editRows;

    MusicXmlExportRig()
    {
        // Clears what an earlier rig of the same test left: the settings file and any scores. A
        // test that makes a rig per case depends on it, since those rigs share one folder, and a
        // leftover score would bring up the overwrite question.
        folder.deleteRecursively();
        folder.createDirectory();
        // Made here and not as a member initialiser, because the folder must be emptied first or
        // the stored choices of an earlier run could be read back.
        settings = std::make_unique<AppSettings> (folder.getChildFile ("settings.xml"), AppSettings::getDefaultOptions());
        SongSheetDataModel::Connections connections;
        connections.settings = sheetSettings;
        model.initialise (connections);
        song.setBars (2, 2.0);
        song.tonal.setProperty ("Key", "Bb", nullptr);
        song.addChord (0.0, 4.0, "Bb");
        song.bind (model);
        model.rebuild();
    }

    // The callbacks read the rig's fields when they are called, so a test can change trackNames,
    // loop or result between two exports. They hold a pointer to the rig, which has to outlive the
    // services returned here.
    SongSheetMusicXmlExport::Services services()
    {
        SongSheetMusicXmlExport::Services s;
        s.dialogs = &dialogs;
        s.settings = settings.get();
        s.songName = [] { return juce::String ("My: Song?"); };
        s.tracks = [this]
        {
            std::vector<MusicXmlExportTrackInfo> tracks;
            for (const auto& name : trackNames)
            {
                MusicXmlExportTrackInfo t;
                t.displayName = t.instrumentName = name;
                t.drumTrack = name.startsWith ("Drum");
                t.notes = std::make_shared<NoteEventList>();
                // MIDI note 70 is the B flat above middle C, so in the key of B flat the score
                // must spell it as B with an alter of -1, not as A sharp.
                t.notes->addEvent (70, 0.8f, 0.0f, 1.0f);
                t.notes->refreshSnapshot();
                tracks.push_back (t);
            }
            return tracks;
        };
        s.loopRegion = [this] { return loop; };
        s.showDialog = [this] (juce::String path, const std::vector<MusicXmlExportTrackInfo>& tracks, bool loopAvailable,
                               bool, bool, MusicXmlSnapResolution snap, MusicXmlExportDialog::OnClosed done)
        {
            proposed = path;
            offeredSnap = snap;
            offered = tracks;
            loopOffered = loopAvailable;
            // The answer is built on a copy, so offered keeps the rows as the export presented
            // them, presets included, whatever the test then changes.
            auto chosen = tracks;
            for (auto& t : chosen)
                t.selected = selectTrack;
            if (editRows)
                editRows (chosen);
            // The hook is emptied before it runs, so it fires once even if it leads to another
            // dialog. It comes before done, so the export receives its answer when the change has
            // already happened.
            if (auto meanwhile = std::exchange (dialogs.whileDialogOpen, nullptr))
                meanwhile();
            // Called before showDialog returns, so by the time exportSongToMusicXml is back the
            // score is written, refused or waiting for an answer.
            done (result, chosenPath, chosen, useLoop, true, MusicXmlSnapResolution::Sixteenths);
        };
        return s;
    }
};
} // namespace

// Exports twice to the same path. The first run finds no file there and writes without asking; the
// second finds the first one's score and waits for the overwrite answer.
TEST (SongSheetMusicXmlExport, WritesTheChosenTracksAndRemembersTheChoices)
{
    MusicXmlExportRig rig;
    const auto target = rig.folder.getChildFile ("song.musicxml");
    // The blanks around the path, as a typed entry may have, must be trimmed for the file to land
    // at target.
    rig.chosenPath = "  " + target.getFullPathName() + " ";
    ASSERT_TRUE (SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services()));

    EXPECT_TRUE (rig.proposed.endsWith ("My Song.musicxml")) << rig.proposed;
    EXPECT_FALSE (rig.loopOffered);
    ASSERT_EQ (rig.offered.size(), 1u);
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.contains ("<part-name>Piano</part-name>"));
    EXPECT_TRUE (text.contains ("<fifths>-2</fifths>"));
    // The match includes the line break and the ten blanks of indentation between the two tags, so
    // a change in how the XML is laid out fails here as a change of spelling would.
    EXPECT_TRUE (text.contains ("<step>B</step>\r\n          <alter>-1</alter>")); // spelled with flats in B flat
    EXPECT_EQ ((int) rig.settings->appSettings.getProperty ("ExportResolution"), (int) MusicXmlSnapResolution::Sixteenths);
    EXPECT_TRUE ((bool) rig.settings->appSettings.getProperty ("ExportChordNames"));
    EXPECT_EQ (rig.settings->getLastExportMusicXmlDir(), rig.folder);
    EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::notice).empty());

    // Without a chosen track the file is a lead sheet.
    rig.selectTrack = false;
    ASSERT_TRUE (SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services()));
    ASSERT_TRUE (rig.dialogs.answerPending (true)); // the file is there: "Overwrite"
    EXPECT_TRUE (target.loadFileAsString().contains ("<part-name>Lead Sheet</part-name>"));
}

// Commas, hashes, at signs and semicolons are as good in a folder's or file's name as any letter: the
// file named in the dialog is the one written.
TEST (SongSheetMusicXmlExport, TheFileNamedInTheDialogIsWrittenWhateverCharactersItsPathHolds)
{
    MusicXmlExportRig rig;
    const auto folder = rig.folder.getChildFile ("Rock, Pop #2; @home");
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Hello, Goodbye #2.musicxml");
    rig.chosenPath = target.getFullPathName();
    ASSERT_TRUE (SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services()));

    EXPECT_TRUE (target.loadFileAsString().contains ("<part-name>Piano</part-name>"));
    EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::notice).empty());
    EXPECT_EQ (rig.settings->getLastExportMusicXmlDir(), folder);
}

// A song name that starts with '~' is a name, not a home folder: it is proposed in the export
// folder, not in the program's working folder.
TEST (SongSheetMusicXmlExport, ASongNameThatStartsWithATildeIsProposedInTheExportFolder)
{
    MusicXmlExportRig rig;
    rig.result = 0;
    rig.settings->setLastExportMusicXmlDir (rig.folder);
    auto services = rig.services();
    services.songName = [] { return juce::String ("~Demo"); };
    ASSERT_TRUE (SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, services));
    EXPECT_EQ (rig.proposed, rig.folder.getFullPathName() + "/~Demo.musicxml");
}

// A stored number that is in the list is offered as it stands, as 0 gives Eighths and 4 gives
// Finest. The values 5, 9 and -1 lie beyond the ends of the list and fall back to ThirtySeconds.
TEST (SongSheetMusicXmlExport, AStoredSnapOutsideTheListOffersThirtySecondNotes)
{
    const struct
    {
        int stored;
        MusicXmlSnapResolution offered;
    } cases[] { { 0, MusicXmlSnapResolution::Eighths },
                { 4, MusicXmlSnapResolution::Finest },
                { 5, MusicXmlSnapResolution::ThirtySeconds },
                { 9, MusicXmlSnapResolution::ThirtySeconds },
                { -1, MusicXmlSnapResolution::ThirtySeconds } };
    for (const auto& c : cases)
    {
        MusicXmlExportRig rig;
        rig.result = 0;
        rig.settings->appSettings.setProperty ("ExportResolution", c.stored, nullptr);
        SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
        EXPECT_EQ ((int) rig.offeredSnap, (int) c.offered) << c.stored;
    }
}

// The cancel comes first, while no choice has been stored, so the missing ExportResolution shows
// that a cancelled dialog saves nothing. The failures then reuse the rig with a result of 1.
TEST (SongSheetMusicXmlExport, AFailedOrCancelledExportChangesNothing)
{
    MusicXmlExportRig rig;
    const auto existing = rig.folder.getChildFile ("keep.musicxml");
    existing.replaceWithText ("mine");

    rig.result = 0;
    rig.chosenPath = existing.getFullPathName();
    SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
    EXPECT_EQ (existing.loadFileAsString(), "mine");
    EXPECT_FALSE (rig.settings->appSettings.hasProperty ("ExportResolution"));

    const auto audio = rig.folder.getChildFile ("song.wav");
    audio.replaceWithText ("the song's audio");

    rig.result = 1;
    // Three paths that must be refused: one that is not absolute, one in a folder that does not
    // exist and one that names an existing .wav file. No overwrite question is answered here, so
    // each has to end in its notice straight away.
    for (const auto& path : { juce::String ("relative.musicxml"), rig.folder.getChildFile ("missing/x.musicxml").getFullPathName(),
                              audio.getFullPathName() })
    {
        rig.dialogs.reset();
        rig.chosenPath = path;
        SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
        const auto notices = rig.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << path;
        EXPECT_EQ (notices[0].title, "Export Error") << path;
    }
    EXPECT_EQ (existing.loadFileAsString(), "mine");
    EXPECT_EQ (audio.loadFileAsString(), "the song's audio");
    EXPECT_FALSE (rig.folder.getChildFile ("missing").exists());
}

// A song opened while the dialog or its replace question is up (a playlist moving on) is not written
// under the name, tracks and loop of the song before, and the choices are not remembered.
TEST (SongSheetMusicXmlExport, AnotherSongOpenedWhileTheExportIsAskedForWritesNothing)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    // The song changes at one of two moments: while the export dialog is up, or after it, while
    // the question about replacing the file waits.
    for (const bool whileReplacing : { false, true })
    {
        MusicXmlExportRig rig;
        rig.settings->setTipSuppressed ("musicxml_export_notes", true); // the hook is for the export's dialog
        context.shownSong = &first;
        const auto target = rig.folder.getChildFile ("score.musicxml");
        if (whileReplacing)
            target.replaceWithText ("the first song's score");
        else
            rig.dialogs.whileDialogOpen = [&] { context.shownSong = &second; };
        rig.chosenPath = target.getFullPathName();

        SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
        if (whileReplacing)
        {
            // The export call has already returned with its question open. The answer is
            // "Overwrite", and the first song's score must still stay as it was.
            context.shownSong = &second;
            ASSERT_TRUE (rig.dialogs.answerPending (true));
            EXPECT_EQ (target.loadFileAsString(), "the first song's score");
        }
        else
        {
            EXPECT_FALSE (target.exists());
            EXPECT_FALSE (rig.settings->appSettings.hasProperty ("ExportResolution"));
        }

        const auto notices = rig.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << whileReplacing;
        EXPECT_EQ (notices[0].title, "Export Error");
        EXPECT_EQ (notices[0].message, "Another song was opened before the export began: nothing was exported.");
    }
    // first and second are destroyed before context, so its pointer is cleared while they still
    // exist.
    context.shownSong = nullptr;
}

TEST (SongSheetMusicXmlExport, ShowsItsTipOffersTheLoopAndRemembersEachInstrumentsStaff)
{
    MusicXmlExportRig rig;
    const auto target = rig.folder.getChildFile ("song.musicxml");
    rig.chosenPath = target.getFullPathName();
    rig.trackNames = { "Drums", "Lead Vocals" };
    rig.dialogs.tipAnswers.push_back ({ false, true }); // "Don't show this tip again"
    // The user puts the vocals on a bass staff.
    rig.editRows = [] (std::vector<MusicXmlExportTrackInfo>& rows)
    {
        for (auto& row : rows)
            if (row.instrumentName == "Lead Vocals")
                row.staffLayout = (int) MusicXmlStaffLayout::Bass;
    };
    SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());

    const auto tips = rig.dialogs.shownOfKind (Kind::tip);
    ASSERT_EQ (tips.size(), 1u);
    EXPECT_EQ (tips[0].title, "Tip");
    EXPECT_EQ (tips[0].message, "Export Notes to MusicXML");
    EXPECT_EQ (rig.dialogs.tips[0].details,
               juce::StringArray ({ "Generate notes for the track(s) you want using the Pitches Tab",
                                    "For better looking notation, quantize the notes" }));
    // The rows come with their presets, in preset order.
    ASSERT_EQ (rig.offered.size(), 2u);
    EXPECT_EQ (rig.offered[0].instrumentName, "Lead Vocals");
    EXPECT_EQ (rig.offered[0].staffLayout, (int) MusicXmlStaffLayout::Treble);
    EXPECT_EQ (rig.offered[1].staffLayout, (int) MusicXmlStaffLayout::Drum);
    const auto whole = target.loadFileAsString();
    ASSERT_TRUE (whole.contains ("<part-name>Lead Vocals</part-name>"));

    // Next time: no tip, the loop offered, "Backing Vocals" on the staff chosen for the vocals.
    rig.editRows = nullptr;
    // With no row edited this time, a Bass staff can only come from what the first export stored.
    // The track has another name than "Lead Vocals", so the staff is not kept under the full track
    // name.
    rig.trackNames = { "Backing Vocals" };
    rig.loop = { 0.0, 2.0 };
    rig.useLoop = true;
    SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
    // The dialogs were not reset, so the count still includes the first export's tip; a second one
    // would make it 2.
    EXPECT_EQ (rig.dialogs.shownOfKind (Kind::tip).size(), 1u);
    EXPECT_TRUE (rig.loopOffered);
    ASSERT_EQ (rig.offered.size(), 1u);
    EXPECT_EQ (rig.offered[0].staffLayout, (int) MusicXmlStaffLayout::Bass);
    EXPECT_TRUE ((bool) rig.settings->appSettings.getProperty ("LimitExportToLoop"));
    ASSERT_TRUE (rig.dialogs.answerPending (true));

    // Only the loop's bar is written.
    const auto looped = target.loadFileAsString();
    const auto measuresOfFirstPart = [] (const juce::String& text)
    {
        // Cuts out the first part's content. "<part id=" matches neither the "<score-part" nor the
        // "<part-name" entries of the part list, and a score without a part leaves an empty
        // string, counted as 0 measures.
        const auto part = text.fromFirstOccurrenceOf ("<part id=", false, false).upToFirstOccurrenceOf ("</part>", false, false);
        int n = 0;
        for (int i = part.indexOf ("<measure "); i >= 0; i = part.indexOf (i + 1, "<measure "))
            ++n;
        return n;
    };
    EXPECT_EQ (measuresOfFirstPart (looped), 1) << looped;
    EXPECT_EQ (measuresOfFirstPart (whole), 2);
}

TEST (SongSheetMusicXmlExport, AnEmptyFieldAsksForTheFileAndAnExistingOneIsKeptOnCancel)
{
    MusicXmlExportRig rig;
    const auto existing = rig.folder.getChildFile ("keep.musicxml");
    existing.replaceWithText ("mine");

    // The field emptied: the chooser proposes the song's name and warns about replacing itself.
    rig.chosenPath = " ";
    rig.dialogs.files.push_back (existing);
    SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
    const auto choosers = rig.dialogs.shownOfKind (Kind::saveChooser);
    ASSERT_EQ (choosers.size(), 1u);
    EXPECT_EQ (choosers[0].title, "Export to MusicXml file");
    EXPECT_EQ (choosers[0].location.getFileName(), "My Song.musicxml");
    EXPECT_TRUE (choosers[0].warnAboutOverwriting);
    ASSERT_TRUE (rig.dialogs.answerPending (false)); // "Cancel" at "File already exists"
    EXPECT_EQ (existing.loadFileAsString(), "mine");

    // A cancelled chooser ends the export.
    rig.dialogs.reset();
    rig.dialogs.files.push_back (std::nullopt);
    SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
    EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::asyncQuestion).empty());
    EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::notice).empty());
    EXPECT_EQ (existing.loadFileAsString(), "mine");
}

TEST (SongSheetMusicXmlExport, ASongWithNoBarsToWriteSaysSoAndWritesNothing)
{
    // A score without measures is no MusicXML a reader opens: neither a song whose beats are not
    // found yet nor a loop over the intro before the first bar line has any to write.
    struct Case
    {
        const char* name;
        bool beats;
        juce::Range<double> loop;
    };
    for (const auto& c : { Case { "no beats", false, {} }, Case { "loop before the first bar", true, { 0.5, 3.0 } } })
    {
        MusicXmlExportRig rig;
        rig.song.beats.removeAllChildren (nullptr);
        if (c.beats)
        {
            // An intro that holds no chord gets no bars of its own before the grid.
            rig.song.setBars (2, 2.0, 4.0);
            // The bars now start at 4 s, so the loop from 0.5 s to 3 s ends a second before the
            // first bar line. The rig's own chord, from 0 s to 4 s, has to go because it would
            // fill the intro.
            rig.song.tonal.getChildWithName ("Chords").removeAllChildren (nullptr);
        }
        // Bound again because setBars changed the song's length, from 4 s to 8 s, and bind is what
        // passes it on.
        rig.song.bind (rig.model);
        rig.model.rebuild();
        rig.loop = c.loop;
        rig.useLoop = !c.loop.isEmpty();

        const auto fresh = rig.folder.getChildFile ("new.musicxml");
        rig.chosenPath = fresh.getFullPathName();
        SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
        EXPECT_FALSE (fresh.exists()) << c.name;
        const auto notices = rig.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << c.name << ": the conversion's own message says it all";
        EXPECT_EQ (notices[0].title, "Conversion Failed") << c.name;
        EXPECT_TRUE (notices[0].message.contains ("no bars")) << c.name << ": " << notices[0].message;

        // The same export onto an existing file: the user agrees to overwrite it, and the
        // conversion then has nothing to write, so the old contents must survive.
        const auto existing = rig.folder.getChildFile ("keep.musicxml");
        existing.replaceWithText ("mine");
        rig.dialogs.reset();
        rig.chosenPath = existing.getFullPathName();
        SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
        ASSERT_TRUE (rig.dialogs.answerPending (true)) << c.name; // "Overwrite"
        EXPECT_EQ (existing.loadFileAsString(), "mine") << c.name;
        EXPECT_FALSE (rig.dialogs.shownOfKind (Kind::notice).empty()) << c.name;
        // keep.musicxml is the one score left, so the failure leaves neither new.musicxml nor a
        // partly written file of that type behind.
        EXPECT_EQ (rig.folder.getNumberOfChildFiles (juce::File::findFiles, "*.musicxml"), 1) << c.name;
    }
}

// Here it is the writing that fails: the path is absolute, but its folder is missing and must not
// be made on the way.
TEST (SongSheetMusicXmlExport, AScoreThatCannotBeWrittenSaysSoOnce)
{
    MusicXmlExportRig rig;
    rig.chosenPath = rig.folder.getChildFile ("missing").getChildFile ("song.musicxml").getFullPathName();
    SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services());
    const auto notices = rig.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Export Error");
    EXPECT_EQ (notices[0].message, "Failed to write the MusicXML file.");
    EXPECT_FALSE (rig.folder.getChildFile ("missing").exists());
}
