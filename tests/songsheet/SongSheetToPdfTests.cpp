/*
 * Writes song sheets to PDF files through SongSheetToPdf and judges the results from outside, with
 * poppler's command-line tools. A fixture song is bound to a SongSheetDataModel, a
 * SongSheetComponent lays that model out, and the writer takes the model, the sheet and the
 * sheet's style. The layout has to be rebuilt before writing, and a song changed after the model
 * was built needs a model rebuild before that. The tests share one output folder, so they keep
 * apart by file name. Text, fonts and page data come back as tool output, while pictures come back
 * as PNG files that are searched for dark pixels.
 */
#include "songsheet/SongSheetComponent.h"
#include "songsheet/SongSheetFixture.h"
#include "songsheet/pdf/SongSheetToPdf.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <BinaryData.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

namespace
{
// Reads the bytes as UTF-8. The plain juce::String constructor for char pointers is meant for
// ASCII only, so literals with \x escapes have to come through here.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** Runs one of poppler's tools and returns what it printed; empty when it failed. */
juce::String poppler (const juce::StringArray& command)
{
    juce::ChildProcess process;
    // Only standard output is captured, so a tool's warnings on standard error do not mix with the
    // text the tests search.
    if (!process.start (command, juce::ChildProcess::wantStdOut))
        return {};
    // The output is read to its end before waiting. A tool that fills the pipe would otherwise
    // block on writing while this side waits for it to exit. A run that takes more than 60 seconds
    // after that, or a non-zero exit code, gives an empty string.
    const auto output = process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0 ? output : juce::String();
}

/** True when fontconfig knows an installed face that shows `c`. */
bool hasInstalledFaceFor (juce::juce_wchar c)
{
    auto* pattern = FcPatternCreate();
    auto* chars = FcCharSetCreate();
    FcCharSetAddChar (chars, (FcChar32) c);
    // The pattern takes its own reference to the character set, so `chars` is still ours to
    // destroy below.
    FcPatternAddCharSet (pattern, FC_CHARSET, chars);
    // The property list is variadic and ends at the null pointer. Only the file name is asked for,
    // because the number of matches is all that counts here.
    auto* properties = FcObjectSetBuild (FC_FILE, nullptr);
    // A null configuration means fontconfig's current one, which it loads on first use.
    auto* faces = FcFontList (nullptr, pattern, properties);
    const auto found = faces != nullptr && faces->nfont > 0;
    if (faces != nullptr)
        FcFontSetDestroy (faces);
    FcObjectSetDestroy (properties);
    FcCharSetDestroy (chars);
    FcPatternDestroy (pattern);
    return found;
}

// Creates the folder but not the file, so a caller gets a path that may or may not exist yet.
juce::File outputFile (const juce::String& name)
{
    auto folder = lyrevale::test::getOutputDir().getChildFile ("songsheet-pdf");
    folder.createDirectory();
    return folder.getChildFile (name);
}

/** The sheet laid out 900 px wide and written to a PDF of that name in the output folder; the
    PDF's text as pdftotext reads it, empty (and the test failed) when it could not be written. */
juce::String writeAndReadPdf (SongSheetDataModel& model, SongSheetComponent& sheet, const juce::String& name)
{
    // The width goes in before the layout is rebuilt, so that the bars are placed for 900 px.
    sheet.setViewWidth (900);
    sheet.rebuildLayout();
    const auto pdf = outputFile (name);
    // The PDF is read back under the name passed in, not under getWrittenFile(). Names given here
    // should therefore end in ".pdf" already, since the writer changes a name such as
    // "fixture.txt".
    SongSheetToPdf writer (model, sheet, sheet.getStyle());
    if (!writer.write (pdf, {}))
    {
        ADD_FAILURE() << name << ": " << writer.errorText;
        return {};
    }
    // The "-" sends the text to standard output, where poppler() collects it. Without it pdftotext
    // would write a .txt file beside the PDF.
    return poppler ({ "pdftotext", pdf.getFullPathName(), "-" });
}

/** A sheet over a fixture song: a bar of no chord, then a chord a bar, a 3/4 bar, two sections,
    lyrics (one in Chinese, which the sheet's own faces lack) and a text note. */
struct PdfSheet
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;
    // Declared after the model so that it is destroyed first, as it is handed a pointer to that
    // model. It starts with no model and gets one at the end of the constructor, once the song has
    // been bound and the model built.
    SongSheetComponent sheet { "songsheet", nullptr };

    // `extraBars` comes on top of the nine basic bars, so 140 gives 149 bars of 2 seconds. The
    // positions of the time signatures and lyrics stay the same whatever the count.
    explicit PdfSheet (int extraBars = 0, const juce::String& title = "Practice Song")
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        // The title is captured by value, because the model may ask for it long after the
        // constructor's argument is gone.
        connections.documentSongName = [title] { return title; };
        model.initialise (connections);

        const int count = 9 + extraBars;
        song.setBars (count, 2.0);
        song.tonal.setProperty ("Key", "C", nullptr);
        song.addChord (0.0, 2.0, "N");
        const char* labels[] { "C", "A:min7", "F:maj7", "G:7/3", "Bb", "D:min", "G:sus4", "C" };
        // Bar 0 already holds "N", so the labels start at bar 1 and repeat every eight bars: bar 1
        // takes labels[0], bar 8 labels[7], and in a longer song bar 9 takes labels[0] again.
        for (int i = 1; i < count; ++i)
            song.addChord (i * 2.0, i * 2.0 + 2.0, labels[(i - 1) % 8]);
        song.addTimeSignature (0.0, "4/4");
        // With bars of 2 seconds, 12.0 is the start of the seventh bar. The change back at 14.0
        // leaves that one bar in 3/4.
        song.addTimeSignature (12.0, "3/4");
        song.addTimeSignature (14.0, "4/4");
        song.addSection (0.0, 10.0, "Verse");
        // The first section covers five bars (0 to 10 s) and the second the rest, which is 10 to
        // 18 s in the basic song of nine bars.
        song.addSection (10.0, count * 2.0, "Chorus");
        song.lyric.appendChild (SongSheetFixture::marker (2.2, 2.2, "Here comes the morning light"), nullptr);
        // The first three bytes are a single character, the music note that the tests look for to
        // tell whether the fallback face was written as text or drawn. The word "light" after it
        // needs no fallback face.
        song.lyric.appendChild (SongSheetFixture::marker (6.1, 6.1, utf8 ("\xe2\x99\xab \xe6\x99\xa8\xe5\x85\x89 light")), nullptr);
        song.lyric.appendChild (SongSheetFixture::marker (10.1, 10.1, "Sing it out"), nullptr);
        // The song is bound before the model is rebuilt, and the sheet gets the model only after
        // that, so its first layout already sees the whole song.
        song.bind (model);
        model.rebuild();

        sheet.setDataModel (&model);
        sheet.setViewWidth (900);
        sheet.rebuildLayout();
    }
};
} // namespace

// Checks one short sheet through several tools, each of which sees another side of it: page size
// and count, the fonts used, the readable text, and the page as a picture.
TEST (SongSheetToPdf, WritesLetterPagesWithEmbeddedFontsHeaderFooterAndAFallbackFace)
{
    PdfSheet rig;
    SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
    const auto target = outputFile ("fixture.txt"); // the writer puts ".pdf" on it
    ASSERT_TRUE (writer.write (target, {})) << writer.errorText;
    const auto pdf = outputFile ("fixture.pdf");
    ASSERT_TRUE (pdf.existsAsFile());
    EXPECT_EQ (writer.getWrittenFile(), pdf);

    const auto info = poppler ({ "pdfinfo", pdf.getFullPathName() });
    // 612 x 792 points is 8.5 x 11 inches at 72 points an inch. The spaces in the page count below
    // are pdfinfo's own column padding, so the text has to match them exactly.
    EXPECT_TRUE (info.contains ("612 x 792 pts (letter)")) << info;
    EXPECT_TRUE (info.contains ("Pages:           1")) << info;

    const auto fonts = poppler ({ "pdffonts", pdf.getFullPathName() });
    // The names are searched for as parts of pdffonts' output, because an embedded subset carries
    // a prefix before its face name.
    for (const auto* face : { "Roboto-Medium", "LyrevaleChords", "LyrevaleMusic", "DejaVuSans", "Helvetica-Oblique" })
        EXPECT_TRUE (fonts.contains (face)) << face << "\n" << fonts;
    // Every TrueType face is embedded ("emb" yes); only the base-14 face is not.
    for (const auto& line : juce::StringArray::fromLines (fonts))
    {
        if (line.contains ("TrueType") || line.contains ("CID"))
        {
            EXPECT_TRUE (line.contains (" yes ")) << line;
        }
    }

    // "-layout" keeps the text placed as on the page, so pieces that stand side by side, such as
    // parts of the header, stay on one line.
    const auto text = poppler ({ "pdftotext", "-layout", pdf.getFullPathName(), "-" });
    for (const auto& expected : { juce::String ("Practice Song"), juce::String ("\"Practice Song\" - page 1"),
                                  juce::String ("Created in Lyrevale on "), juce::String ("Key=C"), juce::String ("Verse"),
                                  juce::String ("Chorus"), juce::String ("Here comes"), utf8 ("\xe2\x99\xab") })
        EXPECT_TRUE (text.contains (expected)) << expected << "\n" << text;

    // pdftoppm takes a prefix and adds the page number and extension itself, so page 1 of this
    // one-page file becomes "fixture-page-1.png".
    const auto prefix = outputFile ("fixture-page").getFullPathName();
    // At 72 dots an inch one pixel is one point, which is why the picture has to measure 612 x
    // 792. The tool's printed output is not needed; a failed run shows up as an invalid image.
    poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", pdf.getFullPathName(), prefix });
    const auto image = juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png"));
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 612);
    EXPECT_EQ (image.getHeight(), 792);
}

TEST (SongSheetToPdf, FallbackFacesCanBeDrawnAsOutlines)
{
    PdfSheet rig;
    SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
    // Makes the writer draw fallback glyphs as shapes instead of embedding their face. The flag is
    // read during write(), so it has to be set first.
    writer.forceGlyphOutlines = true;
    ASSERT_TRUE (writer.write (outputFile ("outlines.pdf"), {})) << writer.errorText;

    const auto fonts = poppler ({ "pdffonts", outputFile ("outlines.pdf").getFullPathName() });
    EXPECT_FALSE (fonts.contains ("DejaVuSans")) << fonts;
    const auto text = poppler ({ "pdftotext", outputFile ("outlines.pdf").getFullPathName(), "-" });
    // Text in the sheet's own faces stays searchable, which also shows that the missing note below
    // is not just an empty page.
    EXPECT_TRUE (text.contains ("light"));
    EXPECT_FALSE (text.contains (utf8 ("\xe2\x99\xab"))); // drawn, not written as text
}

TEST (SongSheetToPdf, CharactersBeyondSixteenBitsAreDrawnFromTheirFace)
{
    // U+1D11E, the G clef of the musical symbols, is in a face of the machine (FreeSerif) but
    // beyond the 16-bit characters an embedded font takes.
    const auto clef = utf8 ("\xf0\x9d\x84\x9e");
    // The fallback depends on the fonts of the machine, so without a face for this character there
    // is nothing to test, and the test is skipped rather than failed.
    if (!hasInstalledFaceFor (0x1d11e))
        GTEST_SKIP() << "no installed face shows U+1D11E";

    // The same sheet with and without clefs after a lyric: the clefs must leave ink on the page.
    auto inkOf = [] (const juce::String& lyric, const juce::String& name)
    {
        PdfSheet rig;
        // 16.1 s falls in the ninth and last bar of the basic song, which has no lyric of its own.
        rig.song.lyric.appendChild (SongSheetFixture::marker (16.1, 16.1, lyric), nullptr);
        // PdfSheet's constructor has already built the model and the layout, so the lyric added
        // since then needs both steps again, the model first.
        rig.model.rebuild();
        rig.sheet.rebuildLayout();
        SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
        if (!writer.write (outputFile (name + ".pdf"), {}))
        {
            ADD_FAILURE() << writer.errorText;
            // -1 stands for a failure, as a blank page would properly count 0. ADD_FAILURE is used
            // because the ASSERT macros return without a value and cannot stand in a lambda that
            // returns an int.
            return -1;
        }
        const auto prefix = outputFile (name).getFullPathName();
        poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", outputFile (name + ".pdf").getFullPathName(),
                   prefix });
        const auto image = juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png"));
        if (!image.isValid())
        {
            ADD_FAILURE() << "no picture of " << name;
            return -1;
        }
        // Counts the pixels darker than half brightness, so the pale edges of smoothed strokes are
        // left out.
        int ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getBrightness() < 0.5f ? 1 : 0;
        return ink;
    };
    const auto without = inkOf ("Clef", "no-clefs"), with = inkOf ("Clef " + clef + clef + clef + clef, "clefs");
    ASSERT_GE (without, 0);
    // Four clefs have to add more than 20 dark pixels. The margin keeps small differences in
    // drawing from passing as clefs, and a failed second run (-1) fails here too.
    EXPECT_GT (with, without + 20) << with << " dark pixels with the clefs, " << without << " without";
}

TEST (SongSheetToPdf, ALongSheetBreaksIntoPagesEachWithItsFooter)
{
    // 149 bars are too many for one page. The accent in the title also puts a character outside
    // ASCII into each footer that is checked.
    PdfSheet rig (140, utf8 ("Caf\xc3\xa9 Song"));
    SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
    ASSERT_TRUE (writer.write (outputFile ("long.pdf"), {})) << writer.errorText;
    EXPECT_GE (writer.getPageCount(), 2);

    const auto text = poppler ({ "pdftotext", outputFile ("long.pdf").getFullPathName(), "-" });
    // The loop goes by the writer's own page count, so a page counted but left without its footer
    // makes the test fail.
    for (int pageNumber = 1; pageNumber <= writer.getPageCount(); ++pageNumber)
        EXPECT_TRUE (text.contains (utf8 ("\"Caf\xc3\xa9 Song\" - page ") + juce::String (pageNumber))) << pageNumber;

    // Fit on one page squeezes the same sheet onto a single page.
    SongSheetToPdfOptions options;
    options.fitOnOnePage = true;
    // A second writer takes the same model and sheet, with no new layout in between, so only the
    // option differs between the two files.
    SongSheetToPdf fitted (rig.model, rig.sheet, rig.sheet.getStyle());
    ASSERT_TRUE (fitted.write (outputFile ("long-fitted.pdf"), options)) << fitted.errorText;
    EXPECT_EQ (fitted.getPageCount(), 1);
}

TEST (SongSheetToPdf, ASheetWithNothingLaidOutGetsAPageWithItsHeader)
{
    // Songs whose sheet lays out no bar: no beats yet, bars but no sections, a lone section of
    // no-chord bars that the sheet hides, or sections only before or after the bars.
    struct Case
    {
        // The first four fields describe the song, and `tempoRow` and `footer` say what its page
        // should show. The default section times, 0 to 8 s, cover exactly four bars of 2 seconds.
        const char* name;
        int bars;
        bool section, chords;
        bool tempoRow, footer;
        double sectionStart = 0.0, sectionEnd = 8.0;
    };
    // The tempo row with the key is expected as soon as there are bars. The footer also needs a
    // section, even one that covers no bar: "no-sections" has the row but no footer, while
    // "section-after-the-end" has both.
    for (const auto& c : { Case { "no-bars", 0, true, true, false, false }, Case { "no-sections", 4, false, true, true, false },
                           Case { "hidden-bars", 4, true, false, true, true },
                           Case { "section-after-the-end", 4, true, true, true, true, 30.0, 40.0 },
                           Case { "section-before-the-start", 4, true, true, true, true, -5.0, -1.0 } })
    {
        juce::ValueTree settings { "SongSheet" };
        SongSheetDataModel model;
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        connections.documentSongName = [] { return juce::String ("Unplayed Song"); };
        model.initialise (connections);

        SongSheetFixture song;
        if (c.bars > 0)
            song.setBars (c.bars, 2.0);
        // Set after the bars, so that the song lasts 8 seconds in every case, the one without
        // beats included.
        song.length = 8.0;
        song.tonal.setProperty ("Key", "D", nullptr);
        // One chord spans the whole song. "N" instead of "D" makes every bar a no-chord bar, which
        // is what lets the sheet hide them all.
        song.addChord (0.0, 8.0, c.chords ? "D" : "N");
        if (c.section)
            song.addSection (c.sectionStart, c.sectionEnd, "Verse");
        song.bind (model);
        model.rebuild();

        SongSheetComponent sheet ("songsheet", nullptr);
        sheet.setDataModel (&model);
        sheet.setViewWidth (900);
        sheet.rebuildLayout();

        const auto pdf = outputFile (juce::String (c.name) + ".pdf");
        SongSheetToPdf writer (model, sheet, sheet.getStyle());
        if (!writer.write (pdf, {}))
        {
            ADD_FAILURE() << c.name << ": " << writer.errorText;
            // Goes on with the next case, so one failed write does not keep the others from being
            // tried.
            continue;
        }
        EXPECT_EQ (writer.getPageCount(), 1) << c.name;

        const auto info = poppler ({ "pdfinfo", pdf.getFullPathName() });
        EXPECT_TRUE (info.contains ("Pages:           1")) << c.name << "\n" << info;
        const auto text = poppler ({ "pdftotext", pdf.getFullPathName(), "-" });
        EXPECT_TRUE (text.contains ("Unplayed Song")) << c.name << "\n" << text;
        // Compares for equality rather than truth, so a tempo row that appears where none is
        // expected fails as well. The footer line below works the same way.
        EXPECT_EQ (text.contains ("Key=D"), c.tempoRow) << c.name << "\n" << text;
        EXPECT_EQ (text.contains ("- page 1"), c.footer) << c.name << "\n" << text;
    }
}

TEST (SongSheetToPdf, ALibraryErrorIsReportedAndNothingIsWritten)
{
    PdfSheet rig;
    // outputFile() creates only the shared output folder, so "no-such-folder" is just a path and
    // the file has no parent folder to go into.
    const auto missing = outputFile ("no-such-folder").getChildFile ("sheet.pdf");
    SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
    EXPECT_FALSE (writer.write (missing, {}));
    // Only the error code is fixed. The detail code after it is left open.
    EXPECT_TRUE (writer.errorText.startsWith ("Error: errorCode=4119 detailCode=")) << writer.errorText;
    EXPECT_FALSE (missing.exists());

    // A target that cannot be replaced stays as it was.
    const auto folderInTheWay = outputFile ("in-the-way.pdf");
    folderInTheWay.deleteRecursively();
    ASSERT_TRUE (folderInTheWay.createDirectory());
    SongSheetToPdf second (rig.model, rig.sheet, rig.sheet.getStyle());
    EXPECT_FALSE (second.write (folderInTheWay, {}));
    EXPECT_TRUE (folderInTheWay.isDirectory());
    EXPECT_TRUE (second.errorText.isNotEmpty());
}

TEST (SongSheetToPdf, APdfCutShortByAFullDiskLeavesTheOldFileAndSaysSo)
{
    // A sheet whose PDF is larger than the fonts written for it, so that only the PDF meets the limit.
    PdfSheet rig (2000);
    // A folder of its own, emptied first, so that the count of its children at the end of each
    // pass means something.
    const auto folder = outputFile ("cut-short");
    folder.deleteRecursively();
    ASSERT_TRUE (folder.createDirectory());
    const auto target = folder.getChildFile ("Sheet.pdf");

    SongSheetToPdf whole (rig.model, rig.sheet, rig.sheet.getStyle());
    ASSERT_TRUE (whole.write (target, {})) << whole.errorText;
    // The size of a complete write is the measure for the limits below. The same sheet is written
    // again each time, so a limit of `size - cut` falls just short of what it needs.
    const auto size = target.getSize();
    ASSERT_GT (size, (juce::int64) BinaryData::RobotoMedium_ttfSize);

    // The disk fills up in the document's last bytes, or a little before them.
    for (const auto cut : { 1, 10, 2000 })
    {
        SCOPED_TRACE (cut);
        // Puts known content back before each pass, so that a changed or emptied target shows.
        ASSERT_TRUE (target.replaceWithText ("the sheet saved last time"));
        SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
        bool written = true;
        {
            // The limit lasts only for this inner block. `written` lives outside it so that the
            // checks, and the next pass's replaceWithText, run with the limit lifted.
            const lyrevale::test::ScopedFileSizeLimit limit ((rlim_t) (size - cut));
            ASSERT_TRUE (limit.isActive());
            written = writer.write (target, {});
        }
        EXPECT_FALSE (written) << "a cut PDF is never reported as written";
        EXPECT_TRUE (writer.errorText.isNotEmpty());
        EXPECT_EQ (target.loadFileAsString(), "the sheet saved last time");
        // One child means just the old target. A temporary file left by the broken write would be
        // a second.
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "the partial file is removed";
    }
}

TEST (SongSheetToPdf, APdfNameInCapitalsIsWrittenAsNamedAndLeavesTheLowerCaseOneAlone)
{
    PdfSheet rig;
    const auto lowerCase = outputFile ("Capitals.pdf");
    ASSERT_TRUE (lowerCase.replaceWithText ("keep me"));
    // On a case-sensitive file system this is a different file from the one above. It is deleted
    // first so that the PDF found later comes from this run.
    const auto target = outputFile ("Capitals.PDF");
    target.deleteFile();

    SongSheetToPdf writer (rig.model, rig.sheet, rig.sheet.getStyle());
    ASSERT_TRUE (writer.write (target, {})) << writer.errorText;
    // Compares the path strings, which always respects case, whereas comparing juce::File objects
    // follows the platform's rule for file names.
    EXPECT_EQ (writer.getWrittenFile().getFullPathName(), target.getFullPathName());
    EXPECT_TRUE (lowerCase.loadFileAsString() == "keep me"); // not replaced by the PDF
    const auto info = poppler ({ "pdfinfo", target.getFullPathName() });
    EXPECT_TRUE (info.contains ("Pages:           1")) << info;
}

TEST (SongSheetToPdf, OptionTextsRoundTripFoldersWithSeparators)
{
    struct Case
    {
        const char* folder;
        bool bw, fit, open;
    };
    // A "|" in a folder name is also the mark between the fields, and a line break could cut the
    // text short. Both have to come back unchanged, and so does an empty folder.
    for (const auto& c : { Case { "/home/me/Sheets", false, true, false }, Case { "/tmp/a|b", true, false, true },
                           Case { "/tmp/line\nbreak|x", true, true, true }, Case { "", false, false, false } })
    {
        SongSheetToPdfOptions o;
        o.folder = c.folder[0] != 0 ? juce::File (c.folder) : juce::File();
        o.blackAndWhite = c.bw;
        o.fitOnOnePage = c.fit;
        o.openAfterWriting = c.open;
        EXPECT_EQ (SongSheetToPdfOptions::fromText (o.toText()), o) << c.folder;
    }

    // Fixes the stored form: the folder, then black and white, fit on one page and open afterwards
    // as 0 or 1. Texts saved earlier can be read only as long as this order stays.
    EXPECT_EQ (SongSheetToPdfOptions ({ juce::File ("/x"), false, true, false }).toText(), "/x|0|1|0");
    const auto read = SongSheetToPdfOptions::fromText ("/music/pdf|1|0|1");
    EXPECT_TRUE (read.blackAndWhite && !read.fitOnOnePage && read.openAfterWriting);
    // In turn: nothing at all, a flag too few, a field too many, a relative folder and a flag that
    // is not a digit. Each gives the plain defaults as a whole, so the readable fields of a bad
    // text are not kept.
    for (const auto* text : { "", "/x|1|0", "/x|1|0|1|extra", "relative|1|0|1", "/x|yes|0|1" })
        EXPECT_EQ (SongSheetToPdfOptions::fromText (text), SongSheetToPdfOptions()) << text;
}

TEST (SongSheetToPdf, ALyricThatStartsBeforeTheFirstBarLineIsWritten)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Late Beats"); };
    model.initialise (connections);

    SongSheetFixture song;
    // The third argument moves the first bar line to 3 s, so the bars run from 3 to 11 s. The
    // lyric at 1.0 lies before them but inside the section, and the one at 7.0 starts on the third
    // bar.
    song.setBars (4, 2.0, 3.0);
    for (int i = 0; i < 4; ++i)
        song.addChord (3.0 + i * 2.0, 5.0 + i * 2.0, "C");
    song.addSection (0.0, 11.0, "Verse");
    song.lyric.appendChild (SongSheetFixture::marker (1.0, 1.0, "Early words"), nullptr);
    song.lyric.appendChild (SongSheetFixture::marker (7.0, 7.0, "then more"), nullptr);
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    const auto text = writeAndReadPdf (model, sheet, "lyric-before-the-beats.pdf");
    EXPECT_TRUE (text.contains ("Early words")) << text;
    EXPECT_TRUE (text.contains ("then more")) << text;
}

TEST (SongSheetToPdf, TheCommasBetweenAChordsExtensionsAreWritten)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Extensions"); };
    model.initialise (connections);

    SongSheetFixture song;
    song.setBars (2, 2.0);
    // One chord held over both bars. In the expected text below the literal is split before "11"
    // and "13", because a \x escape takes in every hex digit that follows and would swallow them.
    song.addChord (0.0, 4.0, "C:7(9,11,13)");
    song.addSection (0.0, 4.0, "Verse");
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    const auto text = writeAndReadPdf (model, sheet, "chord-extension-commas.pdf");
    const auto pdf = outputFile ("chord-extension-commas.pdf");
    // The chord face keeps the extension comma at U+201A (its comma code point draws the major
    // triangle), so a reader takes it out as that low comma.
    EXPECT_TRUE (text.contains (utf8 ("7(9\xe2\x80\x9a" "11\xe2\x80\x9a" "13)"))) << text;

    const auto prefix = outputFile ("chord-extension-commas-page").getFullPathName();
    poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", pdf.getFullPathName(), prefix });
    // Checks only that the page can be rendered; what the commas look like is not measured here.
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png")).isValid());
}

// A plain major chord is written as its root alone, as the sheet on screen draws it: the chord
// face draws the major sign of "maj" as a triangle, which belongs only before an extension.
TEST (SongSheetToPdf, PlainMajorChordsAreWrittenAsTheirRootAsOnTheSheet)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Majors"); };
    model.initialise (connections);

    SongSheetFixture song;
    song.setBars (4, 2.0);
    song.addChord (0.0, 2.0, "D:maj");
    song.addChord (2.0, 4.0, "E:maj/3");
    song.addChord (4.0, 6.0, "A:maj7");
    song.addChord (6.0, 8.0, "C");
    song.addSection (0.0, 8.0, "Verse");
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    const auto text = writeAndReadPdf (model, sheet, "plain-major-chords.pdf");
    const auto pdf = outputFile ("plain-major-chords.pdf");
    // The major sign reads back as a comma, because that is the code point the chord face draws it
    // from. "D," would therefore mean a triangle after a plain D, while "A:maj7" properly reads as
    // "A,7".
    EXPECT_FALSE (text.contains ("D,")) << text;
    EXPECT_FALSE (text.contains ("E,")) << text;
    EXPECT_TRUE (text.contains ("A,7")) << "the major seventh keeps its sign: " << text;

    const auto prefix = outputFile ("plain-major-chords-page").getFullPathName();
    poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", pdf.getFullPathName(), prefix });
}

TEST (SongSheetToPdf, BarsBetweenTwoSectionsAreWrittenWithTheirLyrics)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Between Sections"); };
    model.initialise (connections);

    // "Verse" ends with bar 8, "Chorus" starts at bar 11: bars 9 and 10 lie between.
    SongSheetFixture song;
    song.setBars (14, 2.0);
    const char* labels[] { "C", "A:min7", "F:maj7", "G:7" };
    for (int i = 0; i < 14; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i % 4]);
    song.addSection (0.0, 16.0, "Verse");
    song.addSection (20.0, 28.0, "Chorus");
    song.lyric.appendChild (SongSheetFixture::marker (0.1, 0.1, "First words"), nullptr);
    // 16.1 s is in bar 9, which belongs to neither section, so this lyric is lost if only the bars
    // of sections are written.
    song.lyric.appendChild (SongSheetFixture::marker (16.1, 16.1, "Words between"), nullptr);
    song.lyric.appendChild (SongSheetFixture::marker (20.1, 20.1, "Chorus words"), nullptr);
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    const auto text = writeAndReadPdf (model, sheet, "bars-between-sections.pdf");
    for (const auto* words : { "First words", "Words between", "Chorus words" })
        EXPECT_TRUE (text.contains (words)) << words << "\n" << text;

    const auto prefix = outputFile ("bars-between-sections-page").getFullPathName();
    poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1",
               outputFile ("bars-between-sections.pdf").getFullPathName(), prefix });
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png")).isValid());
}

TEST (SongSheetToPdf, ChordsAndLyricsPastAnEarlyEndingGridGetBarsOfTheirOwn)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Early Grid End"); };
    model.initialise (connections);

    // The grid's six bars end at 12 s; chords and lyrics go on to 24 s.
    SongSheetFixture song;
    song.setBars (6, 2.0);
    // Set after the bars, which end at 12 s, so that the song goes on for another 12 seconds
    // without beats.
    song.length = 24.0;
    const char* labels[] { "C", "A:min7", "F:maj7", "G:7" };
    for (int i = 0; i < 12; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i % 4]);
    song.addSection (0.0, 24.0, "Verse");
    song.lyric.appendChild (SongSheetFixture::marker (14.1, 14.1, "After the grid"), nullptr);
    song.lyric.appendChild (SongSheetFixture::marker (20.1, 20.1, "near the end"), nullptr);
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();

    juce::Image image (juce::Image::ARGB, sheet.getWidth(), sheet.getHeight(), true);
    {
        juce::Graphics g (image);
        sheet.paint (g);
    }
    lyrevale::test::savePng (image, "song_sheet_chords_past_the_grid.png");

    // Twelve bars of one width, the last ones as wide as the grid's.
    const auto& geometry = sheet.getBarGeometry();
    // Stops the test on a wrong count, since the loop below indexes the entries directly. There
    // are thirteen for twelve bars, and the loop compares bars 1 to 11 with bar 0, leaving the
    // last entry out.
    ASSERT_EQ (geometry.size(), 13u);
    for (size_t i = 1; i < 12; ++i)
        EXPECT_EQ (geometry[i].right - geometry[i].left, geometry[0].right - geometry[0].left) << i;

    const auto pdf = outputFile ("chords-past-the-grid.pdf");
    SongSheetToPdf writer (model, sheet, sheet.getStyle());
    ASSERT_TRUE (writer.write (pdf, {})) << writer.errorText;
    const auto text = poppler ({ "pdftotext", pdf.getFullPathName(), "-" });
    for (const auto* words : { "After the grid", "near the end" })
        EXPECT_TRUE (text.contains (words)) << words << "\n" << text;

    const auto prefix = outputFile ("chords-past-the-grid-page").getFullPathName();
    poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", pdf.getFullPathName(), prefix });
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png")).isValid());
}

TEST (SongSheetToPdf, TheNoChordBarsTheSheetHidesAtTheStartAreNotWritten)
{
    // The fixture's first bar holds no chord: the sheet starts its first row with bar 2, and so
    // does the page (its bar number, and nothing drawn over the clef before it).
    PdfSheet sheet;
    // Makes sure the fixture still has its one hidden bar at the start; without it the checks
    // below would prove nothing.
    ASSERT_EQ (sheet.sheet.getSectionBlocks()[0]->leadingNoChordBars, 1);

    const auto pdf = outputFile ("hidden-start.pdf");
    SongSheetToPdf writer (sheet.model, sheet.sheet, sheet.sheet.getStyle());
    ASSERT_TRUE (writer.write (pdf, {})) << writer.errorText;
    auto lines = juce::StringArray::fromLines (poppler ({ "pdftotext", pdf.getFullPathName(), "-" }));
    // With the empty lines gone, the line after the section's name is the next text on the page,
    // which is the number of the first bar shown.
    lines.removeEmptyStrings();
    const auto verse = lines.indexOf ("Verse");
    ASSERT_GE (verse, 0) << lines.joinIntoString ("|");
    EXPECT_EQ (lines[verse + 1], "2") << lines.joinIntoString ("|");
    // Looks for a line that is exactly "1", so the "page 1" in the footer does not count.
    EXPECT_FALSE (lines.contains ("1")) << lines.joinIntoString ("|");

    // Before the first bar, where the hidden bar's rest was drawn, there is no solid block of ink:
    // only the clef's strokes and the staff lines.
    const auto prefix = outputFile ("hidden-start-page").getFullPathName();
    // 144 dots an inch gives two pixels a point, a page of 1224 x 1584, fine enough to tell thin
    // strokes from a filled block.
    poppler ({ "pdftoppm", "-r", "144", "-png", "-f", "1", "-l", "1", pdf.getFullPathName(), prefix });
    const auto page = juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png"));
    ASSERT_TRUE (page.isValid());
    const auto dark = [&page] (int x, int y) { return page.getPixelAt (x, y).getBrightness() < 0.3f; };
    int solid = 0;
    // Searches a band at the left edge, x below 79 and y from 158 to 527. From each pixel it
    // samples a patch of 12 x 6 pixels at every second one, 18 samples in all, and stops at the
    // first light one. A staff line is too thin and a clef stroke too narrow to fill such a patch.
    for (int y = page.getHeight() / 10; y < page.getHeight() / 3; ++y)
        for (int x = 0; x < page.getWidth() * 65 / 1000; ++x)
        {
            auto filled = true;
            for (int dy = 0; dy < 6 && filled; dy += 2)
                for (int dx = 0; dx < 12 && filled; dx += 2)
                    filled = dark (x + dx, y + dy);
            solid += filled ? 1 : 0;
        }
    EXPECT_EQ (solid, 0);
}

TEST (SongSheetToPdf, LyricsOfSectionsListedOutOfTimeOrderAreAllWritten)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Out Of Order"); };
    model.initialise (connections);

    // The chorus (bars 4-7) is listed before the verse (bars 0-3), as a song file may hold them.
    SongSheetFixture song;
    song.setBars (8, 2.0);
    for (int i = 0; i < 8; ++i)
        song.addChord (i * 2.0, i * 2.0 + 2.0, i % 2 == 0 ? "C" : "G");
    // The order of these two calls is the point of the test: the later section goes into the list
    // first. Each section has one lyric, so whichever is dropped will show.
    song.addSection (8.0, 16.0, "Chorus");
    song.addSection (0.0, 8.0, "Verse");
    song.lyric.appendChild (SongSheetFixture::marker (0.1, 0.1, "Verse words"), nullptr);
    song.lyric.appendChild (SongSheetFixture::marker (12.1, 12.1, "Chorus words"), nullptr);
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    const auto text = writeAndReadPdf (model, sheet, "sections-out-of-order.pdf");
    for (const auto* words : { "Verse words", "Chorus words" })
        EXPECT_TRUE (text.contains (words)) << words << "\n" << text;
}

TEST (SongSheetToPdf, ChordsBeforeALateStartingGridAreWrittenInBarsWithoutNumbers)
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.documentSongName = [] { return juce::String ("Late Grid Start"); };
    model.initialise (connections);

    // Rows of four bars.
    SongSheetFixture song;
    song.makeLateStartingGrid();
    song.bind (model);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();

    const auto pdf = outputFile ("chords-before-the-grid.pdf");
    SongSheetToPdf writer (model, sheet, sheet.getStyle());
    ASSERT_TRUE (writer.write (pdf, {})) << writer.errorText;
    // The intro's chords open the first row, which has no bar number: its first bar is one of
    // those before the grid. The next rows start with the song's bars 3 and 8.
    auto lines = juce::StringArray::fromLines (poppler ({ "pdftotext", "-raw", pdf.getFullPathName(), "-" }));
    // "-raw" gives the text in the order it was written to the page, so a row's chords come out
    // together as one line. Trimming and dropping empty lines makes whole-line comparison
    // possible.
    lines.trim();
    lines.removeEmptyStrings();
    const auto firstRow = lines.indexOf ("Em D7 C,7 G Am");
    // Has to be above 0, not just found, because the line before it is read next.
    ASSERT_GT (firstRow, 0) << lines.joinIntoString ("\n");
    // Each row here reads as "&", then its bar number if it has one, then its chords. An "&" right
    // before the chords therefore means that no number was written.
    EXPECT_EQ (lines[firstRow - 1], "&") << "no number before the first row";
    // The two rows that follow, as three lines each: "&", the bar number and the chords. A wrong
    // number or a chord moved to another row shows at its own index.
    const juce::StringArray next { "&", "3", "F Em D7 C,7 G", "&", "8", "Am F Em D7 C,7" };
    for (int i = 0; i < next.size(); ++i)
        EXPECT_EQ (lines[firstRow + 1 + i], next[i]) << i;

    const auto prefix = outputFile ("chords-before-the-grid-page").getFullPathName();
    poppler ({ "pdftoppm", "-r", "72", "-png", "-f", "1", "-l", "1", pdf.getFullPathName(), prefix });
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (juce::File (prefix + "-1.png")).isValid());
}

TEST (SongSheetToPdf, ControlCharactersInTagsAndLyricsAreLeftOut)
{
    // Tags and imported lyrics may hold control characters: no face has a glyph for them, so they
    // are not drawn (nor a stray symbol of whichever installed face claims them).
    auto faces = [] (const juce::File& pdf)
    {
        juce::StringArray names;
        for (const auto& line : juce::StringArray::fromLines (poppler ({ "pdffonts", pdf.getFullPathName() })))
            if (line.containsChar ('+')) // an embedded subset: "HPDFAB+Name ..."
                names.add (line.fromFirstOccurrenceOf ("+", false, false).upToFirstOccurrenceOf (" ", false, false));
        names.sort (false);
        return names.joinIntoString (",");
    };

    // The same title without control characters, so its list of faces is what the tagged sheet is
    // measured against.
    PdfSheet plain (0, "Tagged Song");
    const auto plainText = writeAndReadPdf (plain.model, plain.sheet, "control-plain.pdf");

    PdfSheet tagged (0, juce::String ("Tagged") + juce::String::charToString (1) + " Song");
    tagged.song.root.setProperty ("artistNameMeta", juce::String ("Art") + juce::String::charToString (0x1b) + "ist",
                                  nullptr);
    // 0x85 is a control character above the ASCII range, so a filter that only looks below 0x20
    // would let it through.
    tagged.song.lyric.appendChild (SongSheetFixture::marker (16.1, 16.1, juce::String ("end") + juce::String::charToString (2)
                                                                             + juce::String::charToString (0x85) + "ing"),
                                   nullptr);
    // Only the model is rebuilt here, as writeAndReadPdf() rebuilds the layout itself.
    tagged.model.rebuild();
    const auto text = writeAndReadPdf (tagged.model, tagged.sheet, "control-tagged.pdf");

    // An extra name in the tagged file's list would mean that a fallback face had been brought in
    // to show a control character.
    EXPECT_EQ (faces (outputFile ("control-tagged.pdf")), faces (outputFile ("control-plain.pdf")));
    // Line feeds, form feeds and tabs are allowed, as pdftotext adds such characters itself, a
    // form feed at the end of each page for one.
    for (const auto c : text)
        EXPECT_FALSE (c < 0x20 && c != '\n' && c != '\f' && c != '\t') << "U+" << juce::String::toHexString ((int) c) << "\n" << text;
    // The words have to be whole again, with nothing left where the control characters stood. That
    // also covers 0x85, which the loop above does not look for.
    for (const auto* expected : { "Tagged Song", "Artist", "ending" })
        EXPECT_TRUE (text.contains (expected)) << expected << "\n" << text;
    // Shows that the plain file was written and could be read, so the comparison of faces did not
    // rest on a missing file.
    EXPECT_TRUE (plainText.contains ("Tagged Song"));
}
