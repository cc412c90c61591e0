#include "analysis/sections/files/ChordLabFiles.h"
#include "analysis/sections/files/LabChordLabel.h"

#include "support/RecordFileBytes.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

using namespace lyrevale::test;

namespace
{

std::string segmentLines (const std::vector<std::string>& labels, const std::vector<int32_t>& frames,
                          const std::vector<int32_t>& bass, double hop, const std::vector<double>& times = {})
{
    std::ostringstream out;
    formatChordLabLines (out, true, labels, frames, bass, times, hop);
    return out.str();
}
} // namespace

TEST (ChordLabFiles, LabelsAreConvertedToTheColonSyntax)
{
    const std::pair<const char*, const char*> cases[] = {
        { "C:m7", "C:min7" },      { "D:mm7", "D:minmaj7" }, { "E:6", "E:maj6" },        { "F:maj7", "F:maj7" },
        { "G:m", "G:min" },        { "N", "N" },             { "A:7/3", "A:7/3" },       { "A:7/1", "A:7" },
        { "Bb:m~x/b3", "Bb:min/b3" }, { "D:maj(9)", "D:maj(9)" }, { "C:m(9)", "C:min(9)" }, { "C", "C" },
        { "Am", "Am" },            { "C:min", "C:min" },     { "", "N" },                { "C/3/5", "C" },
        { "F:#9", "F:7(#9)" },     { "Db:b9/3", "Db:7(b9)/3" }, { "G:#11", "G:7(#11)" }, { "A:b13", "A:7(b13)" },
        // The minor-major seventh as the chord editor and the sevenths simplification write it.
        { "C:mmaj7", "C:minmaj7" }, { "E:mmaj9/b3", "E:minmaj9/b3" },
    };
    for (const auto& [label, expected] : cases)
        EXPECT_EQ (toLabChordLabel (label), expected) << label;
}

TEST (ChordLabFiles, SegmentsRunFromTheirFirstFrameToTheNextSegment)
{
    const std::vector<std::string> labels { "C", "A:m" };
    EXPECT_EQ (segmentLines (labels, { 0, 0, 1, 1, 1 }, {}, 0.5), "0 1 C\n1 2 A:min\n");

    // A last segment of one frame is left out; one frame or none write nothing.
    EXPECT_EQ (segmentLines (labels, { 0, 0, 0, 1 }, {}, 0.5), "0 1.5 C\n");
    EXPECT_EQ (segmentLines (labels, { 1 }, {}, 0.5), "");
    EXPECT_EQ (segmentLines (labels, {}, {}, 0.5), "");

    // Without a hop the frame times are used; the stream's six significant digits.
    EXPECT_EQ (segmentLines (labels, { 0, 1, 1 }, {}, 0.0, { 0.5, 123.456789, 1234567.0 }), "0.5 123.457 C\n123.457 1.23457e+06 A:min\n");

    // A bass change alone starts a segment; bass 0 and a bass on the root add no suffix.
    const std::vector<std::string> withBass { "C", "A:7" };
    EXPECT_EQ (segmentLines (withBass, { 0, 0, 0, 1, 1, 1 }, { 0, 5, 1, 2, 2, 2 }, 1.0),
               "0 1 C\n1 2 C/3\n2 3 C\n3 5 A:7/3\n");
}

TEST (ChordLabFiles, FrameListingsNameTheBassNote)
{
    std::ostringstream out;
    formatChordLabLines (out, false, { "C:m", "G" }, { 0, 1 }, { 0, 8 }, {}, 0.0);
    EXPECT_EQ (out.str(), "0) PC=1, C:min/N\n1) PC=2, G/G\n");

    std::ostringstream plain;
    formatChordLabLines (plain, false, { "C:m" }, { 0 }, {}, {}, 0.0);
    EXPECT_EQ (plain.str(), "0) PC=1, C:min\n");
}

TEST (ChordLabFiles, FilesAreWrittenInTheCLocaleThroughFolders)
{
    TemporaryFolder folder;
    ScopedCommaDecimalLocale commaLocale;

    const auto labFile = folder / "out/deeper/RefName.lab";
    writeChordLabFile (pathOf (labFile).c_str(), true, { "C", "D:m" }, { 0, 1, 1 }, {}, {}, 0.25);
    EXPECT_EQ (readFileBytes (labFile), "0 0.25 C\n0.25 0.5 D:min\n");

    const auto entriesFile = folder / "more/entries.lab";
    EXPECT_TRUE (writeLabEntries (pathOf (entriesFile), { { 0.0, 2.25, "C:maj" }, { 2.25, 1.5e3, "N" } }));
    EXPECT_EQ (readFileBytes (entriesFile), "0.00000 2.25000 C:maj\n2.25000 1500.00000 N\n");

    // A file in the way of the folder: the folder error reaches the caller, nothing is written.
    writeFileBytes (folder / "blocked", "x");
    EXPECT_THROW (writeLabEntries (pathOf (folder / "blocked/x.lab"), {}), std::filesystem::filesystem_error);
}

// A lab file that cannot be written whole says so to its caller, and the file that was there stays.
TEST (ChordLabFiles, AnEntriesFileThatCannotBeWrittenFailsAndKeepsTheOldFile)
{
    TemporaryFolder folder;
    std::vector<LabEntry> entries;
    for (int i = 0; i < 200; ++i)
        entries.push_back ({ i * 0.5, i * 0.5 + 0.5, "C:maj" });

    const auto old = writeFileBytes (folder / "song.lab", "0.00000 1.00000 N\n");
    {
        // A file-size limit cuts the lines short part-way, as a full disk would.
        ScopedFileSizeLimit limit (256);
        ASSERT_TRUE (limit.isActive());
        EXPECT_FALSE (writeLabEntries (pathOf (old), entries));
    }
    EXPECT_EQ (readFileBytes (old), "0.00000 1.00000 N\n");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left";

    // A folder where the file should be is not replaced.
    const auto inTheWay = folder.makeFolder ("taken.lab");
    EXPECT_FALSE (writeLabEntries (pathOf (inTheWay), entries));
    EXPECT_TRUE (inTheWay.isDirectory());

    EXPECT_TRUE (writeLabEntries (pathOf (old), entries));
    EXPECT_EQ (readFileBytes (old), formatLabEntries (entries));
}

TEST (ChordLabFiles, ReadsLinesEndingInLineFeedsOrCarriageReturns)
{
    TemporaryFolder folder;
    ScopedCommaDecimalLocale commaLocale;
    const auto expected = std::vector<std::pair<double, std::string>> { { 0.5, "C:maj" }, { 1.25, "A:min/b3" } };

    for (const auto* newline : { "\n", "\r\n" })
    {
        SCOPED_TRACE (newline[0] == '\r' ? "CR LF" : "LF");
        const auto file = writeFileBytes (folder / "song.lab", std::string ("0.5\t1.25\t C:maj \r") + newline
                                                                   + "1.25 2 A:min/b3" + newline + newline + "# comment"
                                                                   + newline);
        std::vector<LabEntry> entries { { 9, 9, "old" } };
        ASSERT_TRUE (ReadLabFile (pathOf (file), false, entries));
        ASSERT_EQ (entries.size(), 2u);
        EXPECT_EQ (entries[0].start, 0.5);
        EXPECT_EQ (entries[0].end, 1.25);
        EXPECT_EQ (entries[0].label, "C:maj");
        EXPECT_EQ (entries[1].label, "A:min/b3");
        EXPECT_EQ (entries[1].end, 2.0);
    }

    // Merging: a repeated label lengthens the entry before it.
    const auto repeated = writeFileBytes (folder / "repeated.lab", "0 1 C\n1 2 C\n2 3 G\n3 4 G\n4 5 C\n");
    std::vector<LabEntry> merged;
    ASSERT_TRUE (ReadLabFile (pathOf (repeated), true, merged));
    ASSERT_EQ (merged.size(), 3u);
    EXPECT_EQ (merged[0].end, 2.0);
    EXPECT_EQ (merged[1].start, 2.0);
    EXPECT_EQ (merged[1].end, 4.0);
    EXPECT_EQ (merged[2].label, "C");

    StandardStreamCapture streams;
    std::vector<LabEntry> none { { 1, 2, "x" } };
    EXPECT_FALSE (ReadLabFile (pathOf (folder / "missing.lab"), false, none));
    EXPECT_TRUE (none.empty());
    EXPECT_EQ (streams.getError(), "ERROR: ReadLabFile failed to read file: " + pathOf (folder / "missing.lab") + "\n");
}
