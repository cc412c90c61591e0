/*
 * Tests how ChordMarkTextWriter turns a song into a text chart. Each chart test fills the fixture
 * of a ChartRig with bars, chords, sections and lyrics, calls bind() to hand the song to the
 * model, and only then makes a writer on that model. Tests of the layout compare the result of
 * buildLines(), while those of the written file use write() and look at bytes, errors and what is
 * left on disk. The rest check the option texts and the spelling of single chords.
 */
#include "songsheet/SongSheetFixture.h"
#include "songsheet/text/ChordMarkTextWriter.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// Keeps the settings, the model and the song together for one test. A writer is constructed on the
// model, so the rig has to live as long as the writer does.
struct ChartRig
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;

    ChartRig()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
    }

    // Call this after the song has been filled: the model is rebuilt here from what the song holds
    // at that moment.
    void bind()
    {
        song.bind (model);
        model.rebuild();
    }

    // The tests share this folder, so each one uses a file name of its own. The folder is created
    // on demand; the file is not.
    juce::File output (const juce::String& name) const
    {
        auto folder = lyrevale::test::getOutputDir().getChildFile ("chordmark");
        folder.createDirectory();
        return folder.getChildFile (name);
    }
};

/** Key G, 4/4 at 2 s a bar (a beat every 0.5 s): "Intro" bars 0-1, "verse a" bars 2-5. */
void buildWorkedExample (ChartRig& rig)
{
    auto& s = rig.song;
    s.setBars (6, 2.0);
    s.tonal.setProperty ("Key", "G", nullptr);
    s.addTimeSignature (0.0, "4/4");
    s.addSection (0.0, 4.0, "Intro");
    s.addSection (4.0, 12.0, "verse a");
    s.addChord (0.0, 2.0, "G");
    // A second G right after the first stays a chord of its own: bar 0 is written "G" and bar 1
    // starts with "G..".
    s.addChord (2.0, 3.0, "G");
    // Runs from 3 s to 6 s, across the bar line and the section border at 4 s. The chart splits it
    // into "C.." for the last two beats of bar 1 and a plain "C" for bar 2.
    s.addChord (3.0, 6.0, "C");
    s.addChord (6.0, 8.0, "D");
    s.addChord (8.0, 9.5, "E:min");
    s.addChord (9.5, 11.0, "D");
    s.addChord (11.0, 12.0, "G");
    s.lyric.appendChild (SongSheetFixture::marker (4.1, 4.1, "Hello there"), nullptr);
    // A lyric of dots only leaves nothing in the expected chart, not even a gap between its
    // neighbours.
    s.lyric.appendChild (SongSheetFixture::marker (6.1, 6.1, "..."), nullptr);
    s.lyric.appendChild (SongSheetFixture::marker (8.1, 8.1, "Goodbye"), nullptr);
    rig.bind();
}
} // namespace

TEST (ChordMarkTextWriter, WritesTheWorkedExampleByteForByte)
{
    ChartRig rig;
    buildWorkedExample (rig);

    SongSheetToChordMarkOptions options;
    options.includeLyrics = true;
    const auto file = rig.output ("worked_example.txt");
    // The target exists already, so the comparison also shows that the old text was replaced and
    // not added to.
    file.replaceWithText ("an older chart");

    ChordMarkTextWriter writer (rig.model);
    ASSERT_TRUE (writer.write (file, options)) << writer.getErrorText();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Dots count beats, and a chord that fills its bar has none: E minor from 8 s to 9.5 s lasts
    // three beats of 0.5 s and gives "Em...", and the D after it gives "D." before the bar line
    // and "D.." after it. Bars end in two spaces, lyrics in three. The heading "verse a" becomes
    // "#verseA", and a row without lyrics gets no lyric line.
    const std::string expected = "key G\r\n"
                                 "4/4\r\n"
                                 "\r\n"
                                 "#Intro\r\n"
                                 "G  G.. C..  \r\n"
                                 "\r\n"
                                 "#verseA\r\n"
                                 "C  D  Em... D.  D.. G..  \r\n"
                                 "Hello there   Goodbye   \r\n";
    EXPECT_EQ (bytes.toString().toStdString(), expected);
}

TEST (ChordMarkTextWriter, RowsSkippedBarsSignatureChangesAndSharedSlots)
{
    ChartRig rig;
    auto& s = rig.song;
    s.setBars (10, 2.0);
    s.tonal.setProperty ("Key", "C", nullptr);
    s.addTimeSignature (0.0, "4/4");
    s.addTimeSignature (16.0, "3/4"); // bar 8, inside the section
    s.addSection (0.0, 20.0, "Pre-Chorus 2");
    s.addChord (0.0, 2.0, "A:min");
    s.addChord (2.0, 3.0, "N");
    s.addChord (3.0, 4.0, "%");
    // Three chords late in the last beat of bar 2: they share its slot.
    s.addChord (5.8, 5.85, "F");
    s.addChord (5.85, 5.9, "G");
    s.addChord (5.9, 6.0, "C/3");
    rig.bind();

    // Rows are joined with "|" so that they can be told from the line break inside a heading
    // entry, which starts with "\n" to leave an empty line above it.
    const auto chartOf = [&rig] (SongSheetToChordMarkOptions o)
    { return ChordMarkTextWriter (rig.model).buildLines (o).joinIntoString ("|"); };

    SongSheetToChordMarkOptions options;
    const auto chart = chartOf (options);
    EXPECT_TRUE (chart.startsWith ("key C|4/4|\n#PreChorus2|Am  NC.. NC..  ")) << chart;
    // Bar 2 runs from 4 s to 6 s and its last beat starts at 5.5 s. The chords at 5.8, 5.85 and
    // 5.9 s all fall into that beat and are bracketed as one slot, after three beats without a
    // chord. The bass "/3" is written as the note E, the third of C.
    EXPECT_TRUE (chart.contains ("NC... [F G C/E]  ")) << chart;
    // With four bars to a row, bar 8 is the first of the third row. The "|" in the searched text
    // makes sure that nothing stands before the signature.
    EXPECT_TRUE (chart.contains ("|3/4 C/E  ")) << chart; // the signature opens its row

    // Skipping every bar still writes the heading; the held-over chord opens the first written bar.
    options.skipBarsAtStart = 99;
    EXPECT_EQ (chartOf (options), "key C|4/4|\n#PreChorus2");
    // Bar 3 starts at 6 s, just where the last chord ends, so the C/E written there is the one
    // held over.
    options.skipBarsAtStart = 3;
    EXPECT_TRUE (chartOf (options).startsWith ("key C|4/4|\n#PreChorus2|C/E  ")) << chartOf (options);
}

// A song without content counts as a success with nothing to write, not as a failure.
TEST (ChordMarkTextWriter, AnEmptySongWritesAnEmptyFile)
{
    ChartRig rig;
    rig.bind();
    const auto file = rig.output ("empty.txt");
    ChordMarkTextWriter writer (rig.model);
    ASSERT_TRUE (writer.write (file, {}));
    EXPECT_EQ (file.getSize(), 0);
}

TEST (ChordMarkTextWriter, AFailedWriteReportsAndWritesNothing)
{
    ChartRig rig;
    buildWorkedExample (rig);
    // The target's folder is a plain file, so nothing can be written beside the target.
    const auto notAFolder = rig.output ("not-a-folder");
    notAFolder.replaceWithText ("keep me");
    const auto file = notAFolder.getChildFile ("chart.txt");

    juce::String title;
    ChordMarkTextWriter writer (rig.model);
    // The callback receives a title and a message; the title is kept here, while the error text is
    // read from the writer itself.
    writer.onFailure = [&title] (const juce::String& t, const juce::String&) { title = t; };
    EXPECT_FALSE (writer.write (file, {}));
    EXPECT_EQ (writer.getErrorText(), "Unknown exception writing chords to file");
    EXPECT_EQ (title, "Conversion Failed");
    // The plain file must survive: the writer may not replace it with a folder in order to reach
    // its target.
    EXPECT_EQ (notAFolder.loadFileAsString(), "keep me");
}

TEST (ChordMarkTextWriter, AChartCutShortByAFullDiskKeepsTheOlderOne)
{
    ChartRig rig;
    buildWorkedExample (rig);
    const auto file = rig.output ("full_disk.txt");
    file.deleteFile();
    ASSERT_TRUE (file.replaceWithText ("an older chart"));

    juce::String title;
    ChordMarkTextWriter writer (rig.model);
    writer.onFailure = [&title] (const juce::String& t, const juce::String&) { title = t; };

    // Starts as true, so that false afterwards can only come from the call. It stands outside the
    // block because the checks run once the limit has been lifted.
    bool written = true;
    {
        // A file-size limit cuts the chart short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (32);
        ASSERT_TRUE (limit.isActive());
        written = writer.write (file, {});
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (title, "Conversion Failed");
    EXPECT_EQ (file.loadFileAsString(), "an older chart");
    EXPECT_EQ (file.getParentDirectory().findChildFiles (juce::File::findFiles, false, "full_disk*").size(), 1)
        << "no temporary file is left behind";
}

TEST (ChordMarkTextWriter, OptionTextsRoundTripAndOddTextsGiveTheDefaults)
{
    SongSheetToChordMarkOptions options;
    options.barsPerRow = 6;
    options.skipBarsAtStart = 8;
    options.includeLyrics = true;
    // The order is bars per row, bars skipped, lyrics, and opening the file when finished, with
    // the two switches written as 1 or 0.
    EXPECT_EQ (options.toText(), "6|8|1|0");
    EXPECT_EQ (SongSheetToChordMarkOptions::fromText (options.toText()), options);

    // Exactly four fields are accepted: three or five of them give the defaults, and no part of
    // such a text is used.
    for (const auto* text : { "", "6|8|1", "6|8|1|0|1", "garbage" })
        EXPECT_EQ (SongSheetToChordMarkOptions::fromText (text), SongSheetToChordMarkOptions()) << text;
    // A line break separates fields as "|" does, so this text has the four fields 4, 0, 1 and 1,
    // the last of which is the switch tested.
    EXPECT_TRUE (SongSheetToChordMarkOptions::fromText ("4\n0|1|1").openFileWhenFinished);
}

TEST (ChordMarkTextWriter, AnyNumberOfBarsPerRowTheDialogTakesFillsRowsByIt)
{
    ChartRig rig;
    rig.song.setBars (12, 2.0);
    rig.song.tonal.setProperty ("Key", "C", nullptr);
    rig.song.addTimeSignature (0.0, "4/4");
    rig.song.addSection (0.0, 24.0, "Verse");
    for (int i = 0; i < 12; ++i)
        rig.song.addChord (i * 2.0, i * 2.0 + 2.0, i % 2 == 0 ? "C" : "G");
    rig.bind();

    // Rows of the twelve bars: the dialog takes any whole number, the largest ones included.
    struct Case
    {
        int barsPerRow, rows;
    };
    // The large values guard the row arithmetic against overflow: 600000000 * 4 is already more
    // than an int of 32 bits can hold. Any value of 12 or more must simply give one row.
    for (const auto& c : { Case { 4, 3 }, Case { 12, 1 }, Case { 600000000, 1 }, Case { 1073741824, 1 },
                           Case { std::numeric_limits<int>::max(), 1 } })
    {
        SongSheetToChordMarkOptions options;
        options.barsPerRow = c.barsPerRow;
        const auto lines = ChordMarkTextWriter (rig.model).buildLines (options);
        ASSERT_GE (lines.size(), 3) << c.barsPerRow;
        // Three entries come before the rows: the key, the signature and the heading.
        EXPECT_EQ (lines.size() - 3, c.rows) << c.barsPerRow << "\n" << lines.joinIntoString ("|");
        // Counts characters without spaces, so the way the bars are split into rows does not
        // matter. The head has 14, and twelve chords of one letter make 26; a chord lost or
        // written twice would change the sum.
        EXPECT_EQ (lines.joinIntoString (" ").removeCharacters (" ").length(),
                   juce::String ("keyC4/4\n#Verse").length() + 12) << c.barsPerRow;
    }
}

// The gap between the sections is treated like a section without a name and gets a bare "#". A new
// heading also starts a new row, so rows of two bars appear although four would fit. No time
// signature is added here, and the chart gives 4/4.
TEST (ChordMarkTextWriter, BarsThatNoSectionHoldsAreWrittenUnderAnUnnamedHeadingInTheirPlaces)
{
    ChartRig rig;
    auto& s = rig.song;
    s.setBars (6, 2.0);
    s.tonal.setProperty ("Key", "C", nullptr);
    s.addSection (0.0, 4.0, "Verse");   // bars 0-1
    s.addSection (8.0, 12.0, "Chorus"); // bars 4-5; bars 2-3 lie between
    for (const auto& [start, label] : { std::pair { 0.0, "C" }, { 2.0, "F" }, { 4.0, "G" }, { 6.0, "A:min" },
                                        { 8.0, "C" }, { 10.0, "G" } })
        s.addChord (start, start + 2.0, label);
    // At 4.2 s the lyric lies in bar 2, inside the gap, so it must appear under the unnamed
    // heading.
    s.lyric.appendChild (SongSheetFixture::marker (4.2, 4.2, "between the lines"), nullptr);
    rig.bind();

    SongSheetToChordMarkOptions options;
    options.includeLyrics = true;
    EXPECT_EQ (ChordMarkTextWriter (rig.model).buildLines (options).joinIntoString ("|"),
               "key C|4/4|\n#Verse|C  F  |\n#|G  Am  |between the lines   |\n#Chorus|C  G  ");
}

TEST (ChordMarkTextWriter, ChordsPastAnEarlyEndingGridAreWrittenInBarsOfTheLastBarsLength)
{
    // Four bars of grid end at 8 s; the song's chords go on to 16 s.
    ChartRig rig;
    auto& s = rig.song;
    s.setBars (4, 2.0);
    // The song is twice as long as its grid: four bars of 2 s end at 8 s. The first four chords
    // fill the grid's bars, and the other four need bars 4 to 7, which are continued at 2 s each.
    s.length = 16.0;
    s.tonal.setProperty ("Key", "C", nullptr);
    s.addSection (0.0, 16.0, "Verse");
    const char* labels[] { "C", "F", "G", "A:min", "D:min", "G", "C", "F" };
    for (int i = 0; i < 8; ++i)
        s.addChord (i * 2.0, i * 2.0 + 2.0, labels[i]);
    rig.bind();

    EXPECT_EQ (ChordMarkTextWriter (rig.model).buildLines ({}).joinIntoString ("|"),
               "key C|4/4|\n#Verse|C  F  G  Am  |Dm  G  C  F  ");
}

TEST (ChordMarkTextWriter, ChordsBeforeALateStartingGridAreWrittenInTheBarsLeadingUpToIt)
{
    // The grid's four bars start at 6 s, after an intro of three chords without beats.
    ChartRig rig;
    auto& s = rig.song;
    // The third argument starts the grid at 6 s. Bars of 2 s counted back from there give three
    // more, at 0, 2 and 4 s, one for each chord of the intro. Rows are counted from the first of
    // these, so the first row holds three added bars and one of the grid.
    s.setBars (4, 2.0, 6.0);
    s.tonal.setProperty ("Key", "C", nullptr);
    s.addSection (0.0, 14.0, "Song");
    const char* labels[] { "E:min", "D", "C", "G", "A:min", "F", "C" };
    for (int i = 0; i < 7; ++i)
        s.addChord (i * 2.0, i * 2.0 + 2.0, labels[i]);
    rig.bind();

    EXPECT_EQ (ChordMarkTextWriter (rig.model).buildLines ({}).joinIntoString ("|"),
               "key C|4/4|\n#Song|Em  D  C  G  |Am  F  C  ");
}

// Chord texts as the chart writes them; an alteration quality of the recogniser ("A:b9") is written
// with the seventh or ninth it implies, since "Ab9" names the A flat ninth.
TEST (ChordMarkTextWriter, FormatsChordsWithTheirImpliedExtensions)
{
    ChartRig rig;
    buildWorkedExample (rig);
    ChordMarkTextWriter writer (rig.model);

    struct Case
    {
        const char *label, *text;
        int key;
    };
    // The extension depends on the alteration: b9 and #9 bring a seventh, #11 a ninth and b13 an
    // eleventh. "A:7b9" names its seventh already and is written without brackets. A bass given as
    // a degree becomes a note name, so "A:b9/3" ends in C#.
    const Case cases[] = {
        { "A:b9", "A7(b9)", 0 },    { "A:#9", "A7(#9)", 0 }, { "F:#11", "F9(#11)", 5 }, { "D:b13", "D11(b13)", 2 },
        { "A:b9/3", "A7(b9)/C#", 9 }, { "A:7b9", "A7b9", 0 }, { "A:min7", "Am7", 0 },    { "G/3", "G/B", 7 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (writer.formatChord (c.label, c.key), juce::String (c.text)) << c.label;
}

// The recogniser's minor-major seventh "mM7" reaches the chart lower-cased; it is written "mM7" again.
TEST (ChordMarkTextWriter, WritesTheMinorMajorSeventhWithItsCapitalM)
{
    ChartRig rig;
    buildWorkedExample (rig);
    ChordMarkTextWriter writer (rig.model);

    struct Case
    {
        const char *label, *text;
        int key;
    };
    // The capital also returns before other extensions, as in "mm9", and "minmaj7" gets the same
    // short form. "mmaj7" is left as it stands, in lower case.
    const Case cases[] = {
        { "C:mM7", "CmM7", 0 }, { "E:mm9", "EmM9", 7 }, { "C:minmaj7", "CmM7", 0 }, { "C:mmaj7", "Cmmaj7", 0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (writer.formatChord (c.label, c.key), juce::String (c.text)) << c.label;
}

TEST (ChordMarkTextWriter, ALyricWithLineBreaksStaysOnItsRowsLyricLine)
{
    // Lyrics typed or imported over several lines: the chart's lines pair a chord line with one
    // lyric line, so each line break is written as a space.
    ChartRig rig;
    auto& s = rig.song;
    s.setBars (2, 2.0);
    s.tonal.setProperty ("Key", "C", nullptr);
    s.addSection (0.0, 4.0, "Verse");
    s.addChord (0.0, 2.0, "C");
    s.addChord (2.0, 4.0, "G");
    s.lyric.appendChild (SongSheetFixture::marker (0.1, 0.1, "first line\nsecond"), nullptr);
    // Covers the two other kinds of line break. The pair "\r\n" must give one space, not two, and
    // the lone "\r" counts as a break as well.
    s.lyric.appendChild (SongSheetFixture::marker (2.1, 2.1, "windows\r\nbreak\rold mac"), nullptr);
    rig.bind();

    SongSheetToChordMarkOptions options;
    options.includeLyrics = true;
    const auto file = rig.output ("lyric_line_breaks.txt");
    ChordMarkTextWriter writer (rig.model);
    ASSERT_TRUE (writer.write (file, options)) << writer.getErrorText();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Comparing bytes shows that the only line breaks left are the chart's own "\r\n"; a stray
    // "\r" or "\n" from a lyric would fail here.
    EXPECT_EQ (bytes.toString().toStdString(), "key C\r\n"
                                               "4/4\r\n"
                                               "\r\n"
                                               "#Verse\r\n"
                                               "C  G  \r\n"
                                               "first line second   windows break old mac   \r\n");
}
