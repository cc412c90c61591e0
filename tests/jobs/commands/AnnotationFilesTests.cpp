/*
 * Checks how chord, section and beat annotation files are found, decoded and parsed, and how their
 * contents become markers, time signatures and bars. Most grammar cases hand text straight to the
 * parsers, while encoding, size and lookup cases write real files into a temporary folder. Errors
 * name the line they were found on, and a refused text must leave its destination empty. The later
 * stages build on the earlier ones: beat numbers give time signatures, and those together with the
 * beat times give the bars.
 */
#include "jobs/commands/AnnotationFiles.h"

#include "document/Identifiers.h"
#include "support/PipeFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using namespace AnnotationFiles;

// A plain copy of a marker's properties, so whole lists can be compared at once. The comparison of
// times is exact, without a tolerance.
struct Marker
{
    double start, end;
    juce::String label;
    bool operator== (const Marker&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Marker. Without it a failed comparison would not show readable markers.
void PrintTo (const Marker& m, std::ostream* os)
{
    *os << "{" << m.start << ", " << m.end << ", \"" << m.label << "\"}";
}

std::vector<Marker> markersOf (const juce::ValueTree& tree)
{
    std::vector<Marker> markers;
    for (const auto& child : tree)
        markers.push_back ({ child[IDs::startTime], child[IDs::endTime], child[IDs::markerText].toString() });
    return markers;
}

// Uses EXPECT because an ASSERT macro returns without a value and cannot stand in a function that
// returns one.
std::vector<Marker> parseLab (const juce::String& text, bool chordMode)
{
    juce::ValueTree tree (IDs::Chords);
    const auto result = parseLabText (text, chordMode, tree);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return markersOf (tree);
}

// Writes the bytes as they are, so invalid UTF-8, zero bytes and byte-order marks reach the disk
// unchanged.
juce::File writeBytes (const lyrevale::test::TemporaryFolder& folder, const juce::String& name,
                       std::initializer_list<unsigned char> bytes)
{
    auto file = folder / name;
    const std::vector<unsigned char> data (bytes);
    file.replaceWithData (data.data(), data.size());
    return file;
}
} // namespace

TEST (AnnotationLabFiles, ChordAndSectionModesReadTheSameLinesTheirOwnWay)
{
    // One text read in one mode; many texts appear twice to show how the modes differ.
    struct Case
    {
        const char* text;
        bool chordMode;
        std::vector<Marker> expected;
    };

    // Times are parsed as floats and stored as doubles. 0.1 therefore comes back as the double
    // value of 0.1f, about 0.1000000015, and the exact comparison needs the casts; values such as
    // 2.25 have no such rounding.
    const std::vector<Case> cases {
        // Runs of one chord merge; sections keep every line.
        { "0.0 1.0 C\n1.0 2.0 C\n2.0 3.0 G\n", true, { { 0, 2, "C" }, { 2, 3, "G" } } },
        { "0.0 1.0 C\n1.0 2.0 C\n2.0 3.0 G\n", false, { { 0, 1, "C" }, { 1, 2, "C" }, { 2, 3, "G" } } },
        // A line without label splits a run and adds nothing; in section mode it is an unnamed section.
        { "0 1 C\n1 2\n2 3 C\n", true, { { 0, 1, "C" }, { 2, 3, "C" } } },
        { "0 1 C\n1 2\n2 3 C\n", false, { { 0, 1, "C" }, { 1, 2, "" }, { 2, 3, "C" } } },
        // A line of white space splits a chord run too; sections skip it.
        { "0 1 C\n   \n1 2 C\n", true, { { 0, 1, "C" }, { 1, 2, "C" } } },
        { "0 1 Verse\n\t\n1 2 Chorus\n", false, { { 0, 1, "Verse" }, { 1, 2, "Chorus" } } },
        // Inner spaces stay, surrounding white space and CR LF line ends go; tabs separate fields.
        { "0\t4.5\t  Verse one  \r\n4.5 9 Chorus\t\r\n", false, { { 0, 4.5, "Verse one" }, { 4.5, 9, "Chorus" } } },
        // A last line without line end; numbers read as 32-bit floats in any notation.
        { "0 +1e0 N\n1 2.25 A:min", true, { { 0, 1, "N" }, { 1, 2.25, "A:min" } } },
        { "0.1 0.2 X\n", false, { { (double) 0.1f, (double) 0.2f, "X" } } },
        // Lines that end in a lone CR, as older Mac tools write them, are lines too; a CR LF is one
        // line end, not a blank line that would split a chord run.
        { "0 1 Verse\r1 2 Chorus\r", false, { { 0, 1, "Verse" }, { 1, 2, "Chorus" } } },
        { "0 1 C\r1 2 G\r2 3 G", true, { { 0, 1, "C" }, { 1, 3, "G" } } },
        { "0 1 C\r\n1 2 C\r\n", true, { { 0, 2, "C" } } },
        // Labels in other scripts are kept as they are.
        { "0 1 Strophe \xc3\xa4\n", false, { { 0, 1, juce::String::fromUTF8 ("Strophe \xc3\xa4") } } },
        { "", true, {} },
        { "\n\n", false, {} },
    };

    // The table holds UTF-8 bytes, so they are decoded explicitly before parsing.
    for (const auto& c : cases)
        EXPECT_EQ (parseLab (juce::String::fromUTF8 (c.text), c.chordMode), c.expected) << c.text;
}

TEST (AnnotationLabFiles, ABadLineIsNamedAndNothingIsRead)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    // 1e39 is beyond the range of a float and counts as no number, while "nan" and "inf" are read
    // and then refused as times. Quoted text is cut after 24 characters and marked with three
    // dots, which keeps the message short for a long field. Markers may not start earlier than the
    // one above.
    const std::vector<Case> cases {
        { "0 1 C\nabc 2 G\n", "Line 2: the start time \"abc\" is not a number." },
        { "0 1 C\n1 2,5 G\n", "Line 2: the end time \"2,5\" is not a number." },
        { "0 1 C\n\n1\n", "Line 3: the end time is missing." },
        { "0 nan C\n", "Line 1: the end time \"nan\" is not a time in the song." },
        { "inf 1 C\n", "Line 1: the start time \"inf\" is not a time in the song." },
        { "0 1e39 C\n", "Line 1: the end time \"1e39\" is not a number." },
        { "-1 1 C\n", "Line 1: the start time \"-1\" is not a time in the song." },
        { "2 1 C\n", "Line 1: the marker ends before it starts." },
        { "0 1 C\n5 6 D\n4 5 E\n", "Line 3: the marker starts before the marker on the line above." },
        { "0 1 C\n0123456789012345678901234567890s 2 G\n",
          "Line 2: the start time \"012345678901234567890123...\" is not a number." },
    };

    for (const auto& c : cases)
    {
        // The checks come out the same in both modes, with the same wording.
        for (const bool chordMode : { true, false })
        {
            juce::ValueTree tree (IDs::Chords);
            const auto result = parseLabText (c.text, chordMode, tree);
            EXPECT_EQ (result.getErrorMessage(), c.error) << c.text;
            // Several texts begin with good lines, and the markers of those must not stay behind
            // when a later line fails.
            EXPECT_EQ (tree.getNumChildren(), 0) << c.text;
        }
    }
}

// The paths are judged by their text alone, as no such files are created. Case does not matter in
// the extension, a folder name needs only to contain a telling part, and the folder may lie
// further up than the direct parent.
TEST (AnnotationLabFiles, SectionFilesAreToldByExtensionOrFolder)
{
    lyrevale::test::TemporaryFolder folder;

    const std::pair<const char*, bool> cases[] {
        { "songs/a.sec", true },       { "songs/a.SECTIONS", true }, { "Sections/a.lab", true },
        { "my_seglab.v2/a.lab", true }, { "Segments/deep/a.lab", true }, { "chords/a.lab", false },
        { "chords/a.LAB", false },      { "a.lab", false },
    };

    for (const auto& [path, section] : cases)
        EXPECT_EQ (isSectionLabExtension (folder / path), section) << path;
}

TEST (AnnotationLabFiles, FileTreesCarryTheirPathAndTheImportColour)
{
    lyrevale::test::TemporaryFolder folder;
    const auto chordFile = folder.write ("x/song.lab", "0 1 C:maj\n1 2 G\n");
    const auto sectionFile = folder.write ("x/song.sec", "0 1 Intro\n1 2 Verse\n");

    // Both trees start out invalid; the reader replaces them with a tree whose type follows from
    // the kind of file.
    juce::ValueTree chords, sections;
    ASSERT_TRUE (readLabFileTree (chordFile, chords).wasOk());
    ASSERT_TRUE (readLabFileTree (sectionFile, sections).wasOk());

    EXPECT_EQ (chords.getType(), IDs::Chords);
    EXPECT_EQ (sections.getType(), IDs::SectionTimings);
    EXPECT_EQ (chords[IDs::LabFilename].toString(), chordFile.getFullPathName());
    EXPECT_EQ (sections.getNumChildren(), 2);
    // The colour is stored as text, so it is parsed again and compared as a colour.
    for (const auto& marker : sections)
        EXPECT_EQ (juce::Colour::fromString (marker[IDs::markerColor].toString()), juce::Colour (0xfff5f5dc));
}

TEST (AnnotationLabFiles, FilesThatAreNotTextOrTooLargeAreRefused)
{
    lyrevale::test::TemporaryFolder folder;
    juce::String text;

    // Latin-1 bytes on the second line; UTF-16 without byte-order mark; a missing file.
    EXPECT_EQ (loadText (folder.write ("ok.lab", "0 1 C\n"), text).getErrorMessage(), "");
    // In UTF-8, 0xe4 opens a sequence of three bytes, and a line end cannot continue it. The first
    // line is fine, so the error has to name the second.
    EXPECT_EQ (loadText (writeBytes (folder, "latin.lab", { '0', ' ', '1', ' ', 'C', '\n', '1', ' ', '2', ' ', 0xe4, '\n' }),
                         text)
                   .getErrorMessage(),
               "Line 2: the text is not UTF-8.");
    // The same bytes with lone CR line ends: the error counts lines as the parser does, not by LF
    // alone.
    EXPECT_EQ (loadText (writeBytes (folder, "latin-cr.lab", { '0', ' ', '1', ' ', 'C', '\r', '1', ' ', '2', ' ', 0xe4, '\r' }),
                         text)
                   .getErrorMessage(),
               "Line 2: the text is not UTF-8.");
    // An overlong form of 'C', which the framework would take for UTF-8 and then miscount.
    EXPECT_EQ (loadText (writeBytes (folder, "overlong.lab", { '0', ' ', '1', ' ', 0xc1, 0x83, '\n' }), text).getErrorMessage(),
               "Line 1: the text is not UTF-8.");
    // These bytes would pass as UTF-8, since zero is a valid character there, so zero bytes need a
    // check of their own.
    EXPECT_EQ (loadText (writeBytes (folder, "wide.lab", { '0', 0, ' ', 0, '1', 0 }), text).getErrorMessage(),
               "Line 1: the file holds zero bytes; it is not a text file (or not UTF-8).");
    EXPECT_TRUE (loadText (folder / "missing.lab", text).getErrorMessage().contains ("cannot be found"));

    // Byte-order marks choose the encoding.
    ASSERT_TRUE (loadText (writeBytes (folder, "bom8.lab", { 0xef, 0xbb, 0xbf, '0', ' ', '1', ' ', 'C' }), text).wasOk());
    // The mark itself is gone from the text; left in, it would become part of the first start
    // time.
    EXPECT_EQ (text, "0 1 C");
    ASSERT_TRUE (loadText (writeBytes (folder, "bom16.lab", { 0xff, 0xfe, '0', 0, ' ', 0, '1', 0, ' ', 0, 'G', 0 }), text)
                     .wasOk());
    EXPECT_EQ (text, "0 1 G");

    // A file larger than any annotation file is refused without being read.
    auto huge = folder / "huge.lab";
    {
        // The inner scope closes the stream, so the file has its full size on disk before it is
        // loaded.
        juce::FileOutputStream out (huge);
        ASSERT_TRUE (out.openedOk());
        // Moving to the limit and writing one byte makes the file one byte too large, without
        // writing everything before it.
        ASSERT_TRUE (out.setPosition (maxFileBytes));
        out.writeByte ('\n');
    }
    EXPECT_TRUE (loadText (huge, text).getErrorMessage().contains ("too large"));

    // A failed file read adds no marker to the destination.
    juce::ValueTree tree (IDs::Chords);
    // Reads the Latin-1 file written above, whose first line would have given a marker.
    EXPECT_TRUE (importSectionLabFile (folder / "latin.lab", true, tree).failed());
    EXPECT_EQ (tree.getNumChildren(), 0);
}

TEST (AnnotationLabFiles, Utf16FilesKeepEveryCharacterOrAreRefused)
{
    lyrevale::test::TemporaryFolder folder;

    // UTF-16 text after its byte-order mark, in either byte order.
    const auto utf16File = [&folder] (const char* name, std::vector<juce::uint16> units, bool bigEndian,
                                      bool oddByte = false)
    {
        // The mark is written through the same byte order as the text, so it becomes FF FE or FE
        // FF as the case needs.
        units.insert (units.begin(), 0xfeff);
        juce::MemoryOutputStream bytes;
        for (const auto unit : units)
            bigEndian ? bytes.writeShortBigEndian ((short) unit) : bytes.writeShort ((short) unit);
        // Half a unit at the end, as in a file that was cut off.
        if (oddByte)
            bytes.writeByte ('x');
        const auto file = folder / name;
        file.replaceWithData (bytes.getData(), bytes.getDataSize());
        return file;
    };
    // ASCII codes have the same values as UTF-16 units, so a cast is enough.
    const auto asUnits = [] (const char* ascii)
    {
        std::vector<juce::uint16> units;
        for (const auto* c = ascii; *c != 0; ++c)
            units.push_back ((juce::uint16) *c);
        return units;
    };
    const auto join = [] (std::vector<juce::uint16> a, std::initializer_list<juce::uint16> b)
    {
        a.insert (a.end(), b);
        return a;
    };

    // A guitar (U+1F3B8) is one character of two units.
    for (const bool bigEndian : { false, true })
    {
        juce::String text;
        // U+1F3B8 less 0x10000 is 0xF3B8. Its upper ten bits, 0x3C, give 0xD83C and its lower ten,
        // 0x3B8, give 0xDFB8.
        ASSERT_TRUE (loadText (utf16File ("guitar.lab", join (asUnits ("0 1 "), { 0xd83c, 0xdfb8 }), bigEndian), text)
                         .wasOk());
        EXPECT_EQ (text, juce::String::fromUTF8 ("0 1 \xf0\x9f\x8e\xb8")) << bigEndian;
        // Four ASCII characters and the guitar: the length counts characters, not units.
        EXPECT_EQ (text.length(), 5);
    }

    struct Case
    {
        std::vector<juce::uint16> units;
        bool oddByte;
        const char* error;
    };
    // A high surrogate needs a low one right after it. The cases break that with a letter, with a
    // low surrogate alone and with the end of the text; the others hold a zero unit or an odd
    // number of bytes.
    const std::vector<Case> cases {
        { join (asUnits ("0 1 C\n1 2 "), { 0xd83c, 'G' }), false, "Line 2: the text is not UTF-16." },
        { join (asUnits ("0 1 "), { 0xdfb8 }), false, "Line 1: the text is not UTF-16." },
        { join (asUnits ("0 1 "), { 0xd83c }), false, "Line 1: the text is not UTF-16." },
        { join (asUnits ("0 1 C\n1 2 D\n"), { 0, 'E' }), false,
          "Line 3: the file holds zero characters; it is not a text file." },
        { asUnits ("0 1 C\n1 2 D"), true, "Line 2: the text is not UTF-16." },
        // Lone CR and CR LF line ends count as the reader counts them.
        { join (asUnits ("0 1 C\r1 2 D\r\n2 3 "), { 0xd83c, 'G' }), false, "Line 3: the text is not UTF-16." },
    };
    for (const auto& c : cases)
    {
        juce::String text;
        EXPECT_EQ (loadText (utf16File ("broken.lab", c.units, false, c.oddByte), text).getErrorMessage(),
                   juce::String (c.error));
        // The caller's string must not keep the part that was decoded before the error.
        EXPECT_TRUE (text.isEmpty());
    }
}

TEST (AnnotationLabFiles, AnAnnotationFileThatIsAPipeIsRefusedWithoutWaitingForAWriter)
{
    lyrevale::test::TemporaryFolder folder;
    const auto pipe = folder / "song.beats";
    // Opening a named pipe for reading normally blocks until some process opens it for writing,
    // and here none does.
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    auto read =
        lyrevale::test::readWithoutWaitingOn (pipe,
                                              [&pipe]
                                              {
                                                  AnnotationFiles::BeatsFileContents contents;
                                                  return AnnotationFiles::readBeatsFile (pipe, contents).wasOk();
                                              });
    EXPECT_FALSE (read);
}

// Seven beats count 1 to 4 and then 1 to 3, and a last 1 opens a third bar.
TEST (AnnotationBeatsFiles, NumberedBeatsGiveTimeSignaturesAndBars)
{
    BeatsFileContents contents;
    ASSERT_TRUE (parseBeatsText ("0.5 1\n1.0 2\n1.5 3\n2.0 4\n2.5 1\n3.0 2\n3.5 3\n4.0 1\n", contents).wasOk());
    ASSERT_NE (contents.numbers, nullptr);

    // The upper figure is the number reached before the next 1. The beat at 4 s opens a bar that
    // is not complete, so it adds no third signature with one beat.
    const auto signatures = timeSignaturesFromBeatNumbers (*contents.times, *contents.numbers);
    ASSERT_EQ (signatures.size(), 2u);
    EXPECT_EQ (signatures[0], (TimeSignature { 0.5, 4, 4, -1, false }));
    EXPECT_EQ (signatures[1], (TimeSignature { 2.5, 3, 4, -1, false }));

    BeatTimings snapshot;
    // The last argument chooses between bar starts alone and every beat; the one before it is the
    // number of the first beat.
    buildBarListFromBeatTimes (*contents.times, signatures, snapshot, contents.numbers->front(), true);
    ASSERT_EQ (snapshot.bars.size(), 3u);
    const float times[] { 0.5f, 2.5f, 4.0f };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (snapshot.bars[i].time, times[i]);
        EXPECT_EQ (snapshot.bars[i].bar, (int) i + 1);
        EXPECT_EQ (snapshot.bars[i].beat, 1);
    }

    // Every beat, numbered in its bar.
    buildBarListFromBeatTimes (*contents.times, signatures, snapshot, 1, false);
    // Eight entries for eight beats: the second call replaced the three bars in the snapshot
    // instead of adding to them.
    std::vector<std::pair<int, int>> barBeats;
    for (const auto& entry : snapshot.bars)
        barBeats.emplace_back (entry.bar, entry.beat);
    EXPECT_EQ (barBeats, (std::vector<std::pair<int, int>> { { 1, 1 }, { 1, 2 }, { 1, 3 }, { 1, 4 }, { 2, 1 }, { 2, 2 },
                                                             { 2, 3 }, { 3, 1 } }));
}

TEST (AnnotationBeatsFiles, PickupsCarriedNumbersAndUnnumberedFiles)
{
    // One text with the times, numbers and time signatures it must give.
    struct Case
    {
        const char* text;
        std::vector<double> times;
        std::vector<int> numbers; // empty: the file has no beat numbers
        std::vector<TimeSignature> signatures;
    };

    // In the second text the third beat has no number and takes the 2 from above, so the numbers
    // are 1, 2, 2, 1 and the signature is still 2/4. A pickup moves the first signature to 0 s,
    // whereas beats numbered 0 leave it at the first 1, as at 0.75 s in the export.
    const std::vector<Case> cases {
        // A pickup of two beats in 4/4: one signature at 0 s with the pickup's last number.
        { "0.5 3\n1 4\n1.5 1\n2 2\n2.5 3\n3 4\n3.5 1\n", { 0.5, 1, 1.5, 2, 2.5, 3, 3.5 }, { 3, 4, 1, 2, 3, 4, 1 },
          { { 0.0, 4, 4, -1, false } } },
        // A line without number repeats the one above; what follows the number is ignored.
        { "1\t1 downbeat\n2 2\n3\n\n4 1 x y\n", { 1, 2, 3, 4 }, { 1, 2, 2, 1 }, { { 1.0, 2, 4, -1, false } } },
        // The program's own export: 0 marks beats outside the bars.
        { "0.250\t0\n0.750\t1\n1.250\t2\n1.750\t1\n", { 0.25, 0.75, 1.25, 1.75 }, { 0, 1, 2, 1 },
          { { 0.75, 2, 4, -1, false } } },
        // ... which begins with the beats before the song.
        { "-1.000\t0\n-0.500\t1\n0.000\t2\n0.500\t1\n1.000\t2\n1.500\t1\n", { -1, -0.5, 0, 0.5, 1, 1.5 },
          { 0, 1, 2, 1, 2, 1 }, { { -0.5, 2, 4, -1, false } } },
        // Both columns as numpy writes an array of floats: the numbers are whole all the same.
        { "5.000000000000000000e-01 1.000000000000000000e+00\n1.0e+00 2.0\n1.5 1.\n", { 0.5, 1, 1.5 }, { 1, 2, 1 },
          { { 0.5, 2, 4, -1, false } } },
        // Times only, CR LF line ends.
        { "0.5\r\n1.0\r\n1.5\r\n", { 0.5, 1.0, 1.5 }, {}, {} },
        // ... and lone CR line ends.
        { "0.5 1\r1.0 2\r1.5 1\r", { 0.5, 1.0, 1.5 }, { 1, 2, 1 }, { { 0.5, 2, 4, -1, false } } },
        { "", {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        BeatsFileContents contents;
        ASSERT_TRUE (parseBeatsText (c.text, contents).wasOk()) << c.text;
        // The times are present even for an empty text; a missing list of numbers is how a file
        // without them is told.
        ASSERT_NE (contents.times, nullptr);
        EXPECT_EQ (*contents.times, c.times) << c.text;

        if (c.numbers.empty())
        {
            EXPECT_EQ (contents.numbers, nullptr) << c.text;
            // The checks below dereference the numbers, which are null here.
            continue;
        }

        ASSERT_NE (contents.numbers, nullptr) << c.text;
        EXPECT_EQ (*contents.numbers, c.numbers) << c.text;
        EXPECT_EQ (timeSignaturesFromBeatNumbers (*contents.times, *contents.numbers), c.signatures) << c.text;
    }
}

TEST (AnnotationBeatsFiles, ABadLineIsNamedAndNothingIsRead)
{
    struct Case
    {
        const char* text;
        const char* error;
    };

    const std::vector<Case> cases {
        { "0.5 1\n1.0 2\nbeat 3\n", "Line 3: the beat time \"beat\" is not a number." },
        { "0.5\n1.0\n0.75\n", "Line 3: the beat is not later than the beat on the line above." },
        { "0.5\n0.5\n", "Line 2: the beat is not later than the beat on the line above." },
        { "0.5\n\n1e40\n", "Line 3: the beat time \"1e40\" is not a number." },
        { "0.5\n-inf\n", "Line 2: the beat time \"-inf\" is not a time in the song." },
        { "0.5 1.5\n", "Line 1: the beat number \"1.5\" is not a whole number from 0 to 64." },
        { "0.5 6.4e1\n0.6 6.5e1\n", "Line 2: the beat number \"6.5e1\" is not a whole number from 0 to 64." },
        { "0.5 nan\n", "Line 1: the beat number \"nan\" is not a whole number from 0 to 64." },
        { "0.5 65\n", "Line 1: the beat number \"65\" is not a whole number from 0 to 64." },
        { "0.5 -1\n", "Line 1: the beat number \"-1\" is not a whole number from 0 to 64." },
    };

    for (const auto& c : cases)
    {
        BeatsFileContents contents;
        EXPECT_EQ (parseBeatsText (c.text, contents).getErrorMessage(), c.error) << c.text;
        // After a failure the list is still there but empty, even where good beats came before the
        // bad line.
        EXPECT_TRUE (contents.times->empty());
    }
}

TEST (AnnotationBeatsFiles, BarsFollowEachTimeSignatureFromItsStart)
{
    // Two bars of 2/4, then 3/4 from 2 s: the change lands mid-bar and starts a new bar there.
    const std::vector<double> times { 0, 0.5, 1, 1.5, 2, 2.5, 3, 3.5, 4 };
    // Listed with the later signature first, so the result cannot depend on the order they are
    // passed in.
    const std::vector<TimeSignature> signatures { { 2.0, 3, 4, 0, false }, { 0.0, 2, 4, 0, false } };
    BeatTimings snapshot;
    buildBarListFromBeatTimes (times, signatures, snapshot, 1, true);

    std::vector<std::pair<float, int>> bars;
    for (const auto& entry : snapshot.bars)
        bars.emplace_back (entry.time, entry.bar);
    // 2/4 puts bars at 0 and 1 s. 3/4 then takes the beats at 2, 2.5 and 3 s, so the next bar
    // starts at 3.5 s, and the beat at 4 s is its second.
    EXPECT_EQ (bars, (std::vector<std::pair<float, int>> { { 0.f, 1 }, { 1.f, 2 }, { 2.f, 3 }, { 3.5f, 4 } }));

    // A change in the middle of a bar: the bar is cut short and the next one is counted on.
    buildBarListFromBeatTimes ({ 0, 1, 2, 3, 4 }, { { 0.0, 4, 4, 0, false }, { 1.5, 3, 4, 0, false } }, snapshot, 1,
                               true);
    ASSERT_EQ (snapshot.bars.size(), 2u);
    // The change at 1.5 s falls between beats and takes effect on the next one, at 2 s. That bar
    // holds the three beats at 2, 3 and 4 s.
    EXPECT_EQ (snapshot.bars[1].time, 2.0f);
    EXPECT_EQ (snapshot.bars[1].bar, 2);

    // Without a signature there is nothing to count bars by, and the bars of the call before must
    // be gone.
    buildBarListFromBeatTimes (times, {}, snapshot, 1, true);
    EXPECT_TRUE (snapshot.bars.empty());
}

TEST (AnnotationChordLabels, LabelsAreConvertedAndFittedToTheSong)
{
    juce::ValueTree tree (IDs::Chords);
    parseLabText ("0 2 C:maj\n2 4 A:min\n4 6 G:7\n6 10.5 F\n10 12 C\n", false, tree);

    // With a song of 10 s, F is cut from 10.5 to 10 and the C that starts at 10 is dropped, which
    // leaves four. The third argument is unused while the song length is valid.
    EXPECT_EQ (convertLabChordLabels (tree, 10.0, 99.0), 4);
    EXPECT_EQ (markersOf (tree), (std::vector<Marker> { { 0, 2, "C" }, { 2, 4, "Amin" }, { 4, 6, "G7" }, { 6, 10, "F" } }));

    // No song length: the loaded audio's length is used.
    EXPECT_EQ (convertLabChordLabels (tree, 0.0, 5.0), 3);
    // The calls change the same tree one after another. At 5 s the F from 6 s is dropped and G7 is
    // cut from 6 to 5.
    EXPECT_EQ (tree.getChild (2)[IDs::endTime], juce::var (5.0));
    // NaN counts as no length too. At 2 s the Amin that starts there is dropped, and the first C
    // remains.
    EXPECT_EQ (convertLabChordLabels (tree, std::nan (""), 2.0), 1);
}

TEST (AnnotationLookup, TheSongsFileIsFoundBelowTheRoot)
{
    lyrevale::test::TemporaryFolder folder;
    const auto root = folder.getFile().getFullPathName().toStdString();
    // The song itself need not exist, as its name is what is matched. The track number and the
    // bracketed remark are ignored, and so are case and the choice between space and underscore,
    // which is why "my_song.lab" fits below.
    const std::string song = "/music/03 - My Song (Remastered 2011).mp3";

    // Nothing yet; then a text file that only counts when ".txt" is accepted.
    EXPECT_EQ (AnnotationFiles::findLabFileFor (song, root, ".lab"), "");
    const auto text = folder.write ("b/My Song.txt", "0 1 C\n");
    EXPECT_EQ (AnnotationFiles::findLabFileFor (song, root, ".lab"), "");
    // The same text file that ".lab" passed over is accepted once the extension argument also
    // names ".txt".
    EXPECT_EQ (AnnotationFiles::findLabFileFor (song, root, ".lab.txt"), text.getFullPathName().toStdString());

    // Files inside ".git" folders are never found; a lab file anywhere else is.
    folder.write ("repo/.git/My Song.lab", "");
    EXPECT_EQ (AnnotationFiles::findLabFileFor (song, root, ".lab"), "");
    const auto lab = folder.write ("a/b/c/my_song.lab", "");
    EXPECT_EQ (AnnotationFiles::findLabFileFor (song, root, ".lab"), lab.getFullPathName().toStdString());
    EXPECT_EQ (AnnotationFiles::findLabFileFor ("/x/Other Song.wav", root, ".lab"), "");

    // A missing root is an error for the caller to handle, unlike a search without a match, which
    // returns an empty string.
    EXPECT_THROW (AnnotationFiles::findLabFileFor (song, root + "/missing", ".lab"), std::filesystem::filesystem_error);
}
