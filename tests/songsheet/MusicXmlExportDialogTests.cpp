/*
 * Drives the MusicXML export dialog without a user and checks its size, the choices it shows, its
 * painting and how it closes. Tests build it from made-up tracks, act on its public controls and
 * read the outcome through getters such as getTracks, from a snapshot image, or from the callback
 * given to ShowDialog. Some changes travel as posted messages, so those are drained before the
 * results are read.
 */
#include "songsheet/musicxml/MusicXmlExportDialog.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

namespace
{
// Index 1 is the drum track, so drums appear only from a count of two. The note lists are empty
// but not null, which lets a test check that they come back with their tracks.
std::vector<MusicXmlExportTrackInfo> makeTracks (int count)
{
    std::vector<MusicXmlExportTrackInfo> tracks;
    for (int i = 0; i < count; ++i)
    {
        MusicXmlExportTrackInfo t;
        t.displayName = "Track " + juce::String (i + 1);
        t.instrumentName = i == 1 ? "Drums" : "Piano " + juce::String (i + 1);
        t.notes = std::make_shared<NoteEventList>();
        t.drumTrack = i == 1;
        t.staffLayout = (int) (i == 1 ? MusicXmlStaffLayout::Drum : MusicXmlStaffLayout::Grand);
        tracks.push_back (t);
    }
    return tracks;
}
} // namespace

TEST (MusicXmlExportDialog, GrowsWithTheTracksUpToItsGreatestHeight)
{
    lyrevale::test::TestAppContext context;
    // No track and one track share the least height, 402. From 10 to 11 tracks the dialog grows by
    // only 12, because it reaches its limit of 642, where 40 tracks leave it as well.
    const std::pair<int, int> cases[] = { { 0, 402 }, { 1, 402 }, { 10, 630 }, { 11, 642 }, { 40, 642 } };
    for (auto [tracks, height] : cases)
    {
        MusicXmlExportDialog dialog ("/tmp/song.musicxml", makeTracks (tracks), true, true, true,
                                     MusicXmlSnapResolution::ThirtySeconds);
        EXPECT_EQ (dialog.getHeight(), height) << tracks;
        EXPECT_EQ (dialog.getWidth(), 490);
    }
    MusicXmlExportDialog big ("/tmp/song.musicxml", makeTracks (11), true, true, true, MusicXmlSnapResolution::Eighths);
    // At the greatest height, 642 - 407 = 235 pixels are left for everything outside the list.
    EXPECT_EQ (big.getList().getHeight(), 407);
}

TEST (MusicXmlExportDialog, ShowsTheStoredChoices)
{
    lyrevale::test::TestAppContext context;
    // Stored choices that cannot apply: the limit to the loop is asked for with no loop available,
    // so it reads back as false, and 9 is no known snapping, so thirty-seconds are shown and
    // returned.
    MusicXmlExportDialog none ("/tmp/a.musicxml", {}, false, true, false, (MusicXmlSnapResolution) 9);
    EXPECT_FALSE (none.loopToggle.isEnabled());
    EXPECT_FALSE (none.getLimitToLoop());
    EXPECT_FALSE (none.getOutputChordNames());
    EXPECT_EQ (none.snapCombo.getText(), "1/32 notes (and triplets)");
    EXPECT_EQ (none.getSnap(), MusicXmlSnapResolution::ThirtySeconds);
    EXPECT_TRUE (none.infoText.getText().startsWith ("No note tracks are currently available."));
    EXPECT_EQ (none.getList().getNumRows(), 0);
    EXPECT_TRUE (none.getTracks().empty());

    MusicXmlExportDialog some ("/tmp/a.musicxml", makeTracks (3), true, true, true, MusicXmlSnapResolution::Finest);
    EXPECT_TRUE (some.getLimitToLoop());
    EXPECT_EQ (some.snapCombo.getText(), "Finest (most detail)");
    EXPECT_TRUE (some.infoText.getText().startsWith ("Drag rows by the handle"));

    // The drum row: staff fixed on the drum staff, no transposition.
    auto& list = some.getList();
    // A JUCE list makes row components only for rows that fit in its visible area, so it needs a
    // size and an update before a row can be fetched.
    list.setBounds (0, 0, 480, 300);
    list.updateContent();
    auto* drumRow = dynamic_cast<MusicXmlExportRowItem*> (list.getComponentForRowNumber (1));
    ASSERT_NE (drumRow, nullptr);
    EXPECT_FALSE (drumRow->staffCombo.isEnabled());
    EXPECT_EQ (drumRow->staffCombo.getText(), "Drum Staff");
    EXPECT_FALSE (drumRow->transposeEditor.isEnabled());
    EXPECT_EQ (drumRow->transposeEditor.getTooltip(), "Drum sounds are not transposed.");

    // Choosing a bass staff and a transposition on the first row, then moving the last row to the top.
    auto* first = dynamic_cast<MusicXmlExportRowItem*> (list.getComponentForRowNumber (0));
    ASSERT_NE (first, nullptr);
    // Item id 2 is the bass staff. The synchronous notification means the row has handled the
    // choice when the call returns.
    first->staffCombo.setSelectedId (2, juce::sendNotificationSync);
    // A JUCE text editor posts its change message instead of delivering it at once, hence the
    // drain before the tracks are read.
    first->transposeEditor.setText ("-1", true);
    lyrevale::test::drainPostedMessages();
    first->useToggle.setToggleState (false, juce::sendNotificationSync);
    auto& tree = some.getListData().tree;
    // Moves the third row to the top, as a drag would, which gives Piano 3, Piano 1, Drums. The
    // edits made on the first row must follow Piano 1 to index 1.
    tree.moveChild (2, 0, nullptr);
    const auto tracks = some.getTracks();
    ASSERT_EQ (tracks.size(), 3u);
    EXPECT_EQ (tracks[0].instrumentName, "Piano 3");
    EXPECT_EQ (tracks[1].instrumentName, "Piano 1");
    EXPECT_EQ (tracks[1].staffLayout, (int) MusicXmlStaffLayout::Bass);
    EXPECT_EQ (tracks[1].octaveTranspose, -1);
    // A track switched off is still returned, only marked as not selected, so callers have to look
    // at the flag.
    EXPECT_FALSE (tracks[1].selected);
    EXPECT_TRUE (tracks[2].drumTrack);
    // The sort order is taken from the row positions after the move, not from the order in which
    // the tracks were passed in.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (tracks[(size_t) i].sortOrder, i);
    EXPECT_NE (tracks[0].notes, nullptr);
}

TEST (MusicXmlExportDialog, IsDrawnOnTheThemesSurfaceInPrismAndLights)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        // The inner block ends the theme and the panels before the default look and feel is reset
        // and the local one is destroyed.
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            auto dialog = std::make_unique<MusicXmlExportDialog> ("/home/me/Practice Song.musicxml", makeTracks (3), true,
                                                                  false, true, MusicXmlSnapResolution::Sixteenths);
            // Taken before the panel becomes the owner. The position of the content is needed
            // below to find the header band, and the pointer is good as long as the panel lives.
            auto* content = dialog.get();
            DialogPanelWithOkClose panel (std::move (dialog), 10, ThemeColours::surface2, "Export", "Cancel", true);
            // Work posted while the dialog and panel were being built is carried out first, so the
            // snapshot shows the finished state.
            lyrevale::test::drainPostedMessages();
            const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
            lyrevale::test::savePng (image, juce::String ("Export Song as MusicXML - ") + themeName + ".png");
            EXPECT_EQ (image.getPixelAt (3, 3), ThemeColours::findCurrent (ThemeColours::surface2)) << themeName;
            // The header band is drawn behind the column titles, in another colour than the surface.
            const auto header = content->getBounds().getPosition() + juce::Point<int> (300, 206);
            EXPECT_NE (image.getPixelAt (header.x, header.y), ThemeColours::findCurrent (ThemeColours::surface2)) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (MusicXmlExportDialog, ExportWithoutAFullPathSaysSoAndStaysOpenUntilOneIsGiven)
{
    lyrevale::test::TestAppContext context;
    int closedWith = 0;
    juce::String closedPath;
    // The call returns while the dialog is still open, so the test can act on it. The callback
    // writes to the two locals above, and closedWith at 0 means that it has not run.
    MusicXmlExportDialog::ShowDialog ("song.musicxml", makeTracks (1), false, false, true,
                                      MusicXmlSnapResolution::Sixteenths,
                                      [&] (int result, const juce::String& path, auto&&...)
                                      {
                                          closedWith = result;
                                          closedPath = path;
                                      });

    // The open window is reached as the current modal component, then the panel inside it and the
    // dialog inside that, with a check at each step before the pointer is used.
    auto* window = dynamic_cast<juce::DialogWindow*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (window, nullptr);
    auto* panel = dynamic_cast<DialogPanelWithOkClose*> (window->getContentComponent());
    ASSERT_NE (panel, nullptr);
    auto* dialog = dynamic_cast<MusicXmlExportDialog*> (panel->getContent());
    ASSERT_NE (dialog, nullptr);

    // Calls the handler directly, as a press of Export would. The path is still the bare
    // "song.musicxml", which is not a full path.
    panel->getFirstButton().onClick();
    lyrevale::test::drainPostedMessages();
    using Kind = lyrevale::test::ScriptedUserDialogs::Kind;
    const auto notices = context.dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Export Error");
    EXPECT_EQ (notices[0].message, "Please choose a valid MusicXML filename.");
    EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), window) << "the dialog stays open";
    EXPECT_EQ (closedWith, 0);

    const auto target = context.getFolder().getChildFile ("song.musicxml").getFullPathName();
    // No change message is sent, so the new path counts only if Export reads the editor's text
    // when it is pressed.
    dialog->pathEditor.setText (target, false);
    panel->getFirstButton().onClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (closedWith, 1);
    EXPECT_EQ (closedPath, target);
    // The count includes the notice from the first press, so 1 means that the second press raised
    // none.
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::notice).size(), 1u);
}
