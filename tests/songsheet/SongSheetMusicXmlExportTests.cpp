#include "settings/AppSettings.h"
#include "songsheet/SongSheetFixture.h"
#include "songsheet/SongSheetMusicXmlExport.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** A two-bar song, one piano track, its own settings and a dialog the test answers. */
struct MusicXmlExportRig
{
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

    MusicXmlExportRig()
    {
        folder.deleteRecursively();
        folder.createDirectory();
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

    SongSheetMusicXmlExport::Services services()
    {
        SongSheetMusicXmlExport::Services s;
        s.dialogs = &dialogs;
        s.settings = settings.get();
        s.songName = [] { return juce::String ("My: Song?"); };
        s.tracks = []
        {
            MusicXmlExportTrackInfo t;
            t.displayName = t.instrumentName = "Piano";
            t.notes = std::make_shared<NoteEventList>();
            t.notes->addEvent (70, 0.8f, 0.0f, 1.0f);
            t.notes->refreshSnapshot();
            return std::vector<MusicXmlExportTrackInfo> { t };
        };
        s.showDialog = [this] (juce::String path, const std::vector<MusicXmlExportTrackInfo>& tracks, bool loopAvailable,
                               bool, bool, MusicXmlSnapResolution, MusicXmlExportDialog::OnClosed done)
        {
            proposed = path;
            offered = tracks;
            loopOffered = loopAvailable;
            auto chosen = tracks;
            for (auto& t : chosen)
                t.selected = selectTrack;
            done (result, chosenPath, chosen, false, true, MusicXmlSnapResolution::Sixteenths);
        };
        return s;
    }
};
} // namespace

TEST (SongSheetMusicXmlExport, WritesTheChosenTracksAndRemembersTheChoices)
{
    MusicXmlExportRig rig;
    const auto target = rig.folder.getChildFile ("song.musicxml");
    rig.chosenPath = "  " + target.getFullPathName() + " ";
    ASSERT_TRUE (SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services()));

    EXPECT_TRUE (rig.proposed.endsWith ("My Song.musicxml")) << rig.proposed;
    EXPECT_FALSE (rig.loopOffered);
    ASSERT_EQ (rig.offered.size(), 1u);
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.contains ("<part-name>Piano</part-name>"));
    EXPECT_TRUE (text.contains ("<fifths>-2</fifths>"));
    EXPECT_TRUE (text.contains ("<step>B</step>\r\n          <alter>-1</alter>")); // spelled with flats in B flat
    EXPECT_EQ ((int) rig.settings->appSettings.getProperty ("ExportResolution"), (int) MusicXmlSnapResolution::Sixteenths);
    EXPECT_TRUE ((bool) rig.settings->appSettings.getProperty ("ExportChordNames"));
    EXPECT_EQ (rig.settings->getLastExportMusicXmlDir(), rig.folder);
    EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::notice).empty());

    // Without a chosen track the file is a lead sheet.
    rig.selectTrack = false;
    ASSERT_TRUE (SongSheetMusicXmlExport::exportSongToMusicXml (rig.model, rig.services()));
    EXPECT_TRUE (target.loadFileAsString().contains ("<part-name>Lead Sheet</part-name>"));
}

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
