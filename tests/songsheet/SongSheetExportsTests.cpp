/*
 * Runs the PDF and text exports of a song sheet from the proposed file name to the file on disk,
 * and checks the two export dialogs on their own. An export test builds a rig, sets the result,
 * file name and options that the export dialog will hand back, then calls the export with the
 * rig's services. The rig's dialog functions call back before they return, so when the export call
 * returns it has finished or is waiting at its replace question, which the test then answers. The
 * outcome is read from the written file, the notices shown, the files opened and the option
 * strings in the rig's settings.
 */
#include "document/SongDocument.h"
#include "settings/AppSettings.h"
#include "songsheet/SongSheetComponent.h"
#include "songsheet/SongSheetExports.h"
#include "songsheet/SongSheetFixture.h"
#include "support/ScriptedAudioModel.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TestAppContext.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

/** A two-bar song, a settings file of its own and dialogs the test answers. */
struct ExportRig
{
    // A folder of each test's own: the rig empties it, and the tests may run side by side.
    juce::File folder = lyrevale::test::getOutputDir().getChildFile ("songsheet-exports")
                            .getChildFile (::testing::UnitTest::GetInstance()->current_test_info()->name());
    juce::ValueTree sheetSettings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;
    // Declared after the model, so it is destroyed first: it is given a pointer to that model.
    SongSheetComponent sheet { "songsheet", nullptr };
    // Created in the constructor body, once the folder has been emptied, so no settings left by an
    // earlier run are read.
    std::unique_ptr<AppSettings> settings;
    lyrevale::test::ScriptedUserDialogs dialogs;
    // The files an export asked to have opened, in order; they are recorded here and not launched.
    juce::Array<juce::File> opened;

    // Handed back when the dialog "closes": 1 accepts, 0 cancels. It is read at that moment, so a
    // test can change it between two exports with the same rig.
    int dialogResult = 1;
    // The text left in the dialog's file field. It is a string and not a juce::File so that a
    // relative name reaches the export just as typed.
    juce::String dialogFile;
    // The path the export last offered; each dialog overwrites it.
    juce::String proposed;
    // The options handed back on closing. The ones the export passes in are ignored by the rig's
    // dialogs, so a test that wants an option on must set it here.
    SongSheetToPdfOptions pdfChoice;
    SongSheetToChordMarkOptions textChoice;

    ExportRig()
    {
        // A chart left over from an earlier run would bring up the replace question, and old
        // settings would change the proposed folder.
        folder.deleteRecursively();
        folder.createDirectory();
        settings = std::make_unique<AppSettings> (folder.getChildFile ("settings.xml"), AppSettings::getDefaultOptions());

        SongSheetDataModel::Connections connections;
        connections.settings = sheetSettings;
        model.initialise (connections);
        // Two bars of 2.0 each, so the chord and the section from 0.0 to 4.0 cover the whole song.
        song.setBars (2, 2.0);
        song.tonal.setProperty ("Key", "D", nullptr);
        song.addChord (0.0, 4.0, "D");
        song.addSection (0.0, 4.0, "Intro");
        song.bind (model);
        // Rebuilt once the song is complete and bound, and before the sheet gets the model, so the
        // layout below is made from the finished song.
        model.rebuild();
        sheet.setDataModel (&model);
        sheet.setViewWidth (800);
        sheet.rebuildLayout();
    }

    // Built anew for each call. The services hold pointers to the rig's members and functions that
    // capture the rig, so they must not outlive it.
    SongSheetExports::Services services()
    {
        SongSheetExports::Services s;
        s.dialogs = &dialogs;
        s.settings = settings.get();
        // The ':' and '?' are there on purpose: the exports must propose "My Song" with its
        // extension.
        s.songName = [] { return juce::String ("My: Song?"); };
        s.openFile = [this] (const juce::File& f) { opened.add (f); };
        // The order matters: the proposal is recorded, then the test's event happens, and only
        // then does the export get its answer. A song switched in whileOpen() is therefore already
        // switched when done() is called.
        s.showPdfDialog = [this] (juce::String file, const SongSheetToPdfOptions&, SongSheetPdfDialog::OnClosed done)
        {
            proposed = file;
            whileOpen();
            done (dialogResult, dialogFile, pdfChoice);
        };
        s.showTextDialog = [this] (juce::String file, const SongSheetToChordMarkOptions&, SongToTextExportDialog::OnClosed done)
        {
            proposed = file;
            whileOpen();
            done (dialogResult, dialogFile, textChoice);
        };
        return s;
    }

    /** What the test has happen while an export dialog is open, as the scripted dialogs do. */
    void whileOpen()
    {
        // The hook is taken out before it is called, so it runs once and a later dialog of the
        // same rig does not repeat it.
        if (auto meanwhile = std::exchange (dialogs.whileDialogOpen, nullptr))
            meanwhile();
    }
};
} // namespace

TEST (SongSheetExports, SafeFileNamesLoseReservedCharactersAndKeepShortExtensions)
{
    // Reserved characters are dropped, not replaced, while the spaces between the words stay.
    EXPECT_EQ (SongSheetExports::makeSafeFileName ("AC/DC: \"Back\" <in> *Black*?|#@^\\.pdf"), "ACDC Back in Black.pdf");
    // 140 characters and a 9-character extension make 149; the cut to 128 takes 21 from the stem
    // and leaves the extension whole.
    const auto longName = SongSheetExports::makeSafeFileName (juce::String::repeatedString ("x", 140) + ".musicxml");
    EXPECT_EQ (longName.length(), 128);
    EXPECT_TRUE (longName.endsWith ("x.musicxml"));
    EXPECT_EQ (SongSheetExports::makeSafeFileName (juce::String::repeatedString ("y", 140)).length(), 128);
}

TEST (SongSheetExports, SafeFileNamesTable)
{
    const auto x = [] (int n) { return juce::String::repeatedString ("x", n); };
    // The limit of 128 counts the extension: with ".pdf" 128 - 4 = 124 characters of the stem
    // stay, with ".abcdefghij" 128 - 11 = 117. A name made up of reserved characters alone comes
    // out empty, with no default name put in.
    const struct
    {
        // Names with accented letters are wrapped in CharPointer_UTF8 because a juce::String made
        // from a plain char pointer expects ASCII.
        juce::String name, expected;
    } cases[] {
        { "Song.pdf", "Song.pdf" },
        { "Who/What: Why? Part 1.txt", "WhoWhat Why Part 1.txt" },
        { "\"#@:<>*^|?\\/", "" },
        { juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\xa0 l'ombre?.musicxml"),
          juce::CharPointer_UTF8 ("Caf\xc3\xa9 \xc3\xa0 l'ombre.musicxml") },
        { x (128), x (128) },
        { x (129), x (128) },
        { x (140) + ".musicxml", x (119) + ".musicxml" },
        { x (140) + ".pdf", x (124) + ".pdf" },
        // An extension of 11 characters with its dot survives; a longer one is cut like the rest.
        { x (140) + ".abcdefghij", x (117) + ".abcdefghij" },
        { x (140) + ".abcdefghijk", x (128) },
        { x (130) + "/:?" + ".txt", x (124) + ".txt" },
    };
    // The input name is added to the message, as all rows fail on the same line.
    for (const auto& c : cases)
        EXPECT_EQ (SongSheetExports::makeSafeFileName (c.name), c.expected) << c.name;
}

TEST (SongSheetExports, TypedNamesWriteOnlyTheExportsOwnKindAndAskBeforeReplacing)
{
    const struct
    {
        const char* extension;
        bool pdf;
    } exports[] { { ".pdf", true }, { ".txt", false } };
    for (const auto& e : exports)
    {
        // Both rounds use the same folder, named after the test; the new rig empties it, so the
        // text round does not meet the files of the PDF round.
        ExportRig rig;
        // Captures by reference and asks for new services each time, so changes made to the rig
        // between runs take effect.
        const auto run = [&]
        {
            if (e.pdf)
                SongSheetExports::exportToPdf (rig.model, rig.sheet, rig.services());
            else
                SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services());
        };

        // The song's own audio typed into the field: refused, the audio as it was, nothing remembered.
        const auto audio = rig.folder.getChildFile ("song.wav");
        audio.replaceWithText ("the song's audio");
        rig.dialogFile = audio.getFullPathName();
        run();
        EXPECT_EQ (audio.loadFileAsString(), "the song's audio") << e.extension;
        ASSERT_EQ (rig.dialogs.shownOfKind (Kind::notice).size(), 1u) << e.extension;
        EXPECT_EQ (rig.dialogs.shown.back().title, "Export Error") << e.extension;
        // The PDF options are checked for the text export too, because it stores its folder in
        // that same string.
        EXPECT_TRUE (rig.settings->getSongExportPdfOptions().isEmpty()) << e.extension;

        // A name without an extension gets the export's own.
        rig.dialogs.reset();
        // "chart" is to become "chart.pdf" or "chart.txt". Neither exists yet, so no question may
        // come up.
        rig.dialogFile = rig.folder.getChildFile ("chart").getFullPathName();
        run();
        const auto written = rig.folder.getChildFile (juce::String ("chart") + e.extension);
        EXPECT_TRUE (written.existsAsFile()) << e.extension;
        EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::asyncQuestion).empty()) << e.extension;

        // An existing file: replaced only after "Overwrite".
        written.replaceWithText ("mine");
        rig.dialogFile = written.getFullPathName();
        run();
        const auto questions = rig.dialogs.shownOfKind (Kind::asyncQuestion);
        // The run before asked nothing, so the one question counted here belongs to this run.
        ASSERT_EQ (questions.size(), 1u) << e.extension;
        EXPECT_EQ (questions[0].title, "File already exists");
        EXPECT_EQ (questions[0].message, "There's already a file called: " + written.getFullPathName()
                                             + "\n\nAre you sure you want to overwrite it?");
        EXPECT_EQ (questions[0].buttons, juce::StringArray ({ "Overwrite", "Cancel" }));
        // Taken while the question is still open. The "chart" export has already stored a folder,
        // so a refusal is checked by comparison and not by looking for an empty string.
        const auto stored = rig.settings->getSongExportPdfOptions();
        // false stands for "Cancel", true for "Overwrite".
        ASSERT_TRUE (rig.dialogs.answerPending (false));
        EXPECT_EQ (written.loadFileAsString(), "mine") << e.extension;
        EXPECT_EQ (rig.settings->getSongExportPdfOptions(), stored) << e.extension;

        // The same name again: the refusal left the file in place, so the question comes up anew.
        run();
        ASSERT_TRUE (rig.dialogs.answerPending (true));
        EXPECT_NE (written.loadFileAsString(), "mine") << e.extension;
        // The check above would also pass for an emptied or deleted file; more than 10 bytes shows
        // that a chart took the place of the 4 bytes of "mine".
        EXPECT_GT (written.getSize(), 10) << e.extension;
    }
}

TEST (SongSheetExports, PdfExportWritesTheChosenFileAndRemembersItsFolder)
{
    ExportRig rig;
    const auto target = rig.folder.getChildFile ("sheets").getChildFile ("song.pdf");
    // Created by the test, since an export into a folder that does not exist fails, as the second
    // export below shows.
    target.getParentDirectory().createDirectory();
    rig.dialogFile = target.getFullPathName();
    rig.pdfChoice.fitOnOnePage = true;
    rig.pdfChoice.openAfterWriting = true;

    SongSheetExports::exportToPdf (rig.model, rig.sheet, rig.services());
    EXPECT_TRUE (rig.proposed.endsWith ("My Song.pdf")) << rig.proposed;
    ASSERT_TRUE (target.existsAsFile());
    EXPECT_EQ (rig.opened, juce::Array<juce::File> ({ target }));
    // The folder comes first, without the file name, then three flags. The two options switched on
    // above are the 1s and the one left alone is the 0.
    EXPECT_EQ (rig.settings->getSongExportPdfOptions(), target.getParentDirectory().getFullPathName() + "|0|1|1");

    // The next export proposes that folder; a failed write says why and keeps the folder.
    rig.dialogFile = rig.folder.getChildFile ("missing").getChildFile ("song.pdf").getFullPathName();
    SongSheetExports::exportToPdf (rig.model, rig.sheet, rig.services());
    // The proposal is made before the dialog hands back its name, so it shows the folder of the
    // first export and not "missing".
    EXPECT_EQ (juce::File (rig.proposed).getParentDirectory(), target.getParentDirectory());
    ASSERT_FALSE (rig.dialogs.shown.empty());
    EXPECT_EQ (rig.dialogs.shown.back().title, "Failed to write to PDF");
    // Only the fixed start of the message is compared; the code after it is left open.
    EXPECT_TRUE (rig.dialogs.shown.back().message.startsWith ("Error: errorCode=")) << rig.dialogs.shown.back().message;
    EXPECT_TRUE (rig.settings->getSongExportPdfOptions().startsWith (target.getParentDirectory().getFullPathName()));

    // Cancelling writes and stores nothing.
    const auto stored = rig.settings->getSongExportPdfOptions();
    // The name below could be written to, so the cancelled result is the only thing that stops
    // this export.
    rig.dialogResult = 0;
    rig.dialogFile = rig.folder.getChildFile ("cancelled.pdf").getFullPathName();
    SongSheetExports::exportToPdf (rig.model, rig.sheet, rig.services());
    EXPECT_FALSE (rig.folder.getChildFile ("cancelled.pdf").exists());
    EXPECT_EQ (rig.settings->getSongExportPdfOptions(), stored);
}

TEST (SongSheetExports, TextExportWritesTheChartMovesTheFolderAndRejectsRelativeNames)
{
    ExportRig rig;
    const auto target = rig.folder.getChildFile ("charts").getChildFile ("song.txt");
    target.getParentDirectory().createDirectory();
    rig.dialogFile = target.getFullPathName();
    rig.textChoice.barsPerRow = 2;

    EXPECT_TRUE (SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services()));
    EXPECT_TRUE (rig.proposed.endsWith ("My Song.txt")) << rig.proposed;
    // The chord D lasts through both bars, so it is written once for each; with two bars per row
    // they share one line. Lines end in "\r\n" on every platform.
    EXPECT_TRUE (target.loadFileAsString().startsWith ("key D\r\n4/4\r\n\r\n#Intro\r\nD  D  \r\n"))
        << target.loadFileAsString();
    // The first number is the bars per row chosen above; the other options kept their defaults.
    EXPECT_EQ (rig.settings->getSongExportTextOptions(), "2|0|0|0");
    // The text export has no folder of its own: it moves the one kept in the PDF options, which
    // both exports use.
    EXPECT_TRUE (rig.settings->getSongExportPdfOptions().startsWith (target.getParentDirectory().getFullPathName() + "|"));

    // A name without a folder is refused, not resolved against the working folder, and the message
    // quotes it as typed.
    rig.dialogFile = "relative.txt";
    SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services());
    ASSERT_FALSE (rig.dialogs.shown.empty());
    EXPECT_EQ (rig.dialogs.shown.back().title, "Export Error");
    EXPECT_EQ (rig.dialogs.shown.back().message, "The filename 'relative.txt' is not a valid filename");
}

// A song opened while an export's dialog or its replace question is up (a playlist moving on) is
// not written under the name proposed for the song before, nor over the file the user agreed to
// replace for that song.
TEST (SongSheetExports, AnotherSongOpenedWhileTheExportIsAskedForWritesNothing)
{
    // The exports are passed no song document, so the test changes songs through this context. It
    // is declared before the two songs and outlives them.
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);

    const struct
    {
        const char* extension;
        bool pdf;
        // false changes the song while the export dialog is open, true while the replace question
        // waits for its answer.
        bool whileReplacing;
    } cases[] { { ".pdf", true, false }, { ".pdf", true, true }, { ".txt", false, false }, { ".txt", false, true } };
    for (const auto& c : cases)
    {
        const auto what = juce::String (c.extension) + (c.whileReplacing ? " replace question" : " dialog");
        ExportRig rig;
        // The case before left the second song showing.
        context.shownSong = &first;
        const auto target = rig.folder.getChildFile (juce::String ("chart") + c.extension);
        // The existing file is what brings up the replace question. In the other cases there must
        // be none, so that the dialog is the only place where the song can change.
        if (c.whileReplacing)
            target.replaceWithText ("the first song's chart");
        else
            rig.dialogs.whileDialogOpen = [&] { context.shownSong = &second; };
        rig.dialogFile = target.getFullPathName();
        const auto storedPdf = rig.settings->getSongExportPdfOptions();
        const auto storedText = rig.settings->getSongExportTextOptions();

        if (c.pdf)
            SongSheetExports::exportToPdf (rig.model, rig.sheet, rig.services());
        else
            SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services());
        if (c.whileReplacing)
        {
            // The export call has returned with its question still open, so the song changes
            // between the question and its answer.
            context.shownSong = &second;
            // The user agrees to overwrite, and the file must still be kept: the answer was given
            // for the first song's chart.
            ASSERT_TRUE (rig.dialogs.answerPending (true)) << what;
            EXPECT_EQ (target.loadFileAsString(), "the first song's chart") << what;
        }
        else
            EXPECT_FALSE (target.exists()) << what;

        const auto notices = rig.dialogs.shownOfKind (Kind::notice);
        ASSERT_EQ (notices.size(), 1u) << what;
        EXPECT_EQ (notices[0].title, "Export Error") << what;
        EXPECT_EQ (notices[0].message, "Another song was opened before the export began: nothing was exported.") << what;
        EXPECT_TRUE (rig.opened.isEmpty()) << what;
        // Neither the folder nor the options of the abandoned export may be remembered.
        EXPECT_EQ (rig.settings->getSongExportPdfOptions(), storedPdf) << what;
        EXPECT_EQ (rig.settings->getSongExportTextOptions(), storedText) << what;
    }
    // Both songs are destroyed before the context, which must not be left pointing at one of them.
    context.shownSong = nullptr;
}

// A song name that starts with '~' is a name, not a home folder: the PDF and text exports propose
// it in their folder, not in the program's working folder.
TEST (SongSheetExports, ASongNameThatStartsWithATildeIsProposedInTheExportFolder)
{
    ExportRig rig;
    // Only the proposals matter here, so both dialogs are cancelled and nothing is written.
    rig.dialogResult = 0;
    // Kept in a variable so that the song name can be replaced for both exports.
    auto services = rig.services();
    services.songName = [] { return juce::String ("~Demo"); };
    const auto folder = SongSheetExports::getPdfExportOptions (services).folder;

    SongSheetExports::exportToPdf (rig.model, rig.sheet, services);
    // Compared as text on purpose: on POSIX systems juce::File takes a name that starts with '~'
    // as an absolute path, so joining the two through it would lose the folder.
    EXPECT_EQ (rig.proposed, folder.getFullPathName() + "/~Demo.pdf");
    SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, services);
    EXPECT_EQ (rig.proposed, folder.getFullPathName() + "/~Demo.txt");
}

TEST (SongSheetExports, ATextChartNamedByTheChoosersTextPatternIsWritten)
{
    // The "Save to Text" chooser offers "*.Text"; a name it gives is the chart's own kind of file.
    for (const char* name : { "chart.Text", "chart.text", "chart.TXT" })
    {
        // A new rig for each name also empties the folder. Where the file system ignores case,
        // "chart.Text" and "chart.text" are one file, and the second export would stop at the
        // replace question.
        ExportRig rig;
        const auto target = rig.folder.getChildFile (name);
        rig.dialogFile = target.getFullPathName();
        SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services());
        EXPECT_TRUE (rig.dialogs.shownOfKind (Kind::notice).empty()) << name;
        EXPECT_TRUE (target.loadFileAsString().startsWith ("key D\r\n")) << name;
    }
}

TEST (SongSheetExports, ATextExportThatFailsKeepsTheOldChartAndOpensNothing)
{
    ExportRig rig;
    // A name as long as the folder allows leaves no room for the temporary file written beside it.
    const auto target = rig.folder.getChildFile (juce::String::repeatedString ("x", 250) + ".txt");
    ASSERT_TRUE (target.appendText ("the old chart")); // written in place: no temporary file fits either
    rig.dialogFile = target.getFullPathName();
    // Switched on so that an empty list of opened files proves something: the failure, not the
    // option, kept the file closed.
    rig.textChoice.openFileWhenFinished = true;

    SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services());
    ASSERT_TRUE (rig.dialogs.answerPending (true)); // "Overwrite"
    EXPECT_EQ (target.loadFileAsString(), "the old chart");
    // Looked up by kind, because the replace question is among the dialogs shown as well.
    ASSERT_FALSE (rig.dialogs.shownOfKind (Kind::notice).empty());
    EXPECT_EQ (rig.dialogs.shownOfKind (Kind::notice).back().title, "Export Error");
    // The message is evaluated only when the check fails, and then the list has a first entry.
    EXPECT_TRUE (rig.opened.isEmpty()) << rig.opened[0].getFullPathName();

    // A chart that was written is the one opened.
    const auto chart = rig.folder.getChildFile ("chart.txt");
    rig.dialogFile = chart.getFullPathName();
    SongSheetExports::exportSongToTextShowOptionsDialog (rig.model, {}, rig.services());
    EXPECT_TRUE (chart.loadFileAsString().startsWith ("key D\r\n"));
    // The whole list is compared, so this also shows that the failed export above added nothing to
    // it.
    EXPECT_EQ (rig.opened, juce::Array<juce::File> ({ chart }));
}

TEST (SongSheetExports, DialogsReadTheirControlsAndAskTheChooserForAFile)
{
    lyrevale::test::ScriptedUserDialogs dialogs;
    const juce::File chosen ("/tmp/chosen.pdf");
    // The answer the scripted chooser gives when the browse button asks for a file.
    dialogs.files.push_back (chosen);

    SongSheetToPdfOptions pdfOptions;
    pdfOptions.blackAndWhite = true;
    SongSheetPdfDialog pdf ("/tmp/first.pdf", pdfOptions, &dialogs);
    EXPECT_EQ (pdf.getBounds(), juce::Rectangle<int> (0, 0, 500, 120));
    // The first toggle shows the blackAndWhite option the dialog was opened with.
    EXPECT_TRUE (pdf.getToggle (0).getToggleState());
    // No notification is needed: getOptions() must read the state of the toggles when it is
    // called. This third toggle is openAfterWriting.
    pdf.getToggle (2).setToggleState (true, juce::dontSendNotification);
    // Called directly in place of a mouse click; the scripted chooser has answered by the time it
    // returns.
    pdf.getBrowseButton().onClick();
    EXPECT_EQ (pdf.getFileName(), chosen.getFullPathName());
    ASSERT_FALSE (dialogs.shown.empty());
    EXPECT_EQ (dialogs.shown.back().kind, Kind::saveChooser);
    EXPECT_EQ (dialogs.shown.back().title, "Save to PDF");
    EXPECT_TRUE (pdf.getOptions().blackAndWhite && pdf.getOptions().openAfterWriting && !pdf.getOptions().fitOnOnePage);

    SongSheetToChordMarkOptions textOptions;
    textOptions.barsPerRow = 6;
    SongToTextExportDialog text ("/tmp/chart.txt", textOptions, &dialogs);
    EXPECT_EQ (text.getBounds(), juce::Rectangle<int> (0, 0, 450, 160));
    // Leading spaces are skipped and reading stops at the first character that is not a digit, so
    // this counts as 8.
    text.getSkipEditor().setText ("  8 bars");
    text.getBarsPerRowEditor().setText ("many");
    text.getLyricsToggle().setToggleState (true, juce::dontSendNotification);
    const auto read = text.getOptions();
    EXPECT_EQ (read.skipBarsAtStart, 8);
    EXPECT_EQ (read.barsPerRow, 6); // not a number: the value it opened with
    EXPECT_TRUE (read.includeLyrics);
}

TEST (SongSheetExports, DialogsAreDrawnOnTheThemesSurfaceInPrismAndLights)
{
    lyrevale::test::TestAppContext context;
    AppLookAndFeel lookAndFeel;
    // Set before any dialog is built, so that the components below are drawn with it. The inner
    // block destroys the theme and the panels before it is taken away again.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // Built again for each theme, after the theme has been loaded.
            std::unique_ptr<juce::Component> dialogs[] {
                std::make_unique<SongSheetPdfDialog> ("/home/me/Practice Song.pdf", SongSheetToPdfOptions()),
                std::make_unique<SongToTextExportDialog> ("/home/me/Practice Song.txt", SongSheetToChordMarkOptions())
            };
            const char* names[] { "Song Sheet to Pdf", "Export Song as Text" };
            for (int i = 0; i < 2; ++i)
            {
                // The panel takes over the dialog and leaves dialogs[i] null, so from here on the
                // content is reached through the panel.
                DialogPanelWithOkClose panel (std::move (dialogs[i]), 10, ThemeColours::surface2, "Ok", "Cancel", true);
                // Messages posted while the panel was built are handled first, so the snapshot
                // shows their effect.
                lyrevale::test::drainPostedMessages();
                const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
                lyrevale::test::savePng (image, juce::String (names[i]) + " - " + themeName + ".png");
                // A point near the top left corner, where the bare surface should show. The
                // expected colour is looked up in the loaded theme, so the check holds for both.
                EXPECT_EQ (image.getPixelAt (3, 3), ThemeColours::findCurrent (ThemeColours::surface2)) << themeName;
                // The panel needs height beyond its content for the row of buttons.
                EXPECT_GT (panel.getHeight(), panel.getContent()->getHeight()) << themeName;
            }
        }
    }
    // The look and feel is a local object, so JUCE must stop using it as the default before it is
    // destroyed.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}
