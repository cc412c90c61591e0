/*
 * Checks the text format for labelled sparse points in both directions, with one point per line as
 * an optional label followed by index:value pairs. The helpers keep most of the work in memory or
 * in an unnamed temporary file, while the round trip goes through a real path. Reading fills the
 * data and the labels side by side, one label per point, and a refused input leaves both empty.
 * The shape functions and the plain label writer are covered at the end.
 */
#include "analysis/chords/training/SparseDatasetFile.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace sparse_file_test
{
// Returns exactly what the writer puts into a file; a null label pointer selects the form without
// labels.
template <typename Label>
std::string writtenWith (const SparseDataset& data, const std::vector<Label>* labels)
{
    auto* file = std::tmpfile();
    if (labels != nullptr)
        writeSparseDataset (file, data, *labels);
    else
        writeSparseDataset (file, data);
    // A stream opened for update needs repositioning between writing and reading, and the text is
    // wanted from its start.
    std::rewind (file);
    std::string text;
    // The character is held as an int so that EOF stays distinct from every byte value.
    for (int c; (c = std::fgetc (file)) != EOF;)
        text.push_back ((char) c);
    std::fclose (file);
    return text;
}

SparseFileResult readText (const std::string& text, SparseDataset& data, std::vector<int32_t>& labels)
{
    std::istringstream in (text);
    return readSparseDataset (in, data, labels);
}
} // namespace sparse_file_test

TEST (SparseDatasetFile, ReadsLabelsAndPairsAsWrittenAndWritesThemBack)
{
    SparseDataset data;
    std::vector<int32_t> labels;
    // The input mixes a blank line, repeated spaces, a carriage return after a trailing space and
    // a last line without a line feed.
    ASSERT_TRUE (sparse_file_test::readText ("3 1:0.5 7:2\n\n-2   4:1e-3 4:7 0:-1.25 \r\n5", data, labels).wasOk());

    EXPECT_EQ (labels, (std::vector<int32_t> { 3, 0, -2, 5 }));
    ASSERT_EQ (data.size(), 4u);
    EXPECT_EQ (data[0], (SparsePoint { { 1, 0.5 }, { 7, 2.0 } }));
    EXPECT_TRUE (data[1].empty()); // a blank line: label 0, no pairs
    EXPECT_EQ (data[2], (SparsePoint { { 4, 0.001 }, { 4, 7.0 }, { 0, -1.25 } })); // order and repeats kept
    EXPECT_TRUE (data[3].empty()); // a last line without its line feed

    // Writing normalises the text: values get six decimals, a space follows the label and each
    // pair, and the blank line comes out with its label 0 spelled out.
    EXPECT_EQ (sparse_file_test::writtenWith (data, &labels),
               "3 1:0.500000 7:2.000000 \n0 \n-2 4:0.001000 4:7.000000 0:-1.250000 \n5 \n");
}

TEST (SparseDatasetFile, RoundTripsThroughAFileWithEveryLabelKind)
{
    lyrevale::test::TemporaryFolder folder;
    const auto path = (folder / "points.txt").getFullPathName().toStdString();
    // Each value is exact in six decimals, so it survives the text form and can be compared for
    // equality.
    const SparseDataset data { { { 0, 0.25 }, { 11, -3.5 } }, {}, { { 5, 1000.125 } } };

    const auto roundTrip = [&] (const auto& labels, auto& readLabels) {
        auto* file = std::fopen (path.c_str(), "w");
        writeSparseDataset (file, data, labels);
        // Closing flushes the buffered output, without which the reader could find an incomplete
        // file.
        std::fclose (file);
        SparseDataset read;
        EXPECT_TRUE (readSparseDataset (path, read, readLabels).wasOk());
        EXPECT_EQ (read, data);
    };

    std::vector<int32_t> intLabels;
    roundTrip (std::vector<int32_t> { 4, -1, 2147483647 }, intLabels);
    EXPECT_EQ (intLabels, (std::vector<int32_t> { 4, -1, 2147483647 }));

    std::vector<double> realLabels;
    roundTrip (std::vector<double> { 0.5, -2.25, 1e6 }, realLabels);
    EXPECT_EQ (realLabels, (std::vector<double> { 0.5, -2.25, 1e6 }));

    // Written without labels, every line starts with a pair: it is read as a pair, with label 0.
    auto* file = std::fopen (path.c_str(), "w");
    writeSparseDataset (file, data);
    std::fclose (file);
    SparseDataset read;
    ASSERT_TRUE (readSparseDataset (path, read, intLabels).wasOk());
    EXPECT_EQ (read, data);
    EXPECT_EQ (intLabels, (std::vector<int32_t> { 0, 0, 0 }));
}

TEST (SparseDatasetFile, MalformedLinesAreRefusedWithTheirNumberAndNothingIsKept)
{
    struct Case
    {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        { "1 1:0.5\nx 2:1\n", "line 2: the label \"x\" is not a whole number" },
        { "1 1:0.5\n2 7\n", "line 2: \"7\" is not an index:value pair" },
        { "1 1:0.5 2:\n", "line 1: the value of \"2:\" is not a finite number" },
        { "1 :3\n", "line 1: the index of \":3\" is not a whole number of 0 or more" },
        { "\n\n\n4 -1:3\n", "line 4: the index of \"-1:3\" is not a whole number of 0 or more" },
        { "1 1:2:3\n", "line 1: the value of \"1:2:3\" is not a finite number" },
        { "1 1:nan\n", "line 1: the value of \"1:nan\" is not a finite number" },
        { "1 1:1e400\n", "line 1: the value of \"1:1e400\" is not a finite number" },
        { "1 99999999999:1\n", "line 1: the index of \"99999999999:1\" is not a whole number of 0 or more" },
        { "3.5 1:1\n", "line 1: the label \"3.5\" is not a whole number" },
        { "1 1:0.5x\n", "line 1: the value of \"1:0.5x\" is not a finite number" },
    };

    for (const auto& c : cases)
    {
        // Old content is put in first, so the checks below show that a failure clears it, along
        // with points from good lines before the bad one.
        SparseDataset data { { { 0, 1.0 } } };
        std::vector<int32_t> labels { 9 };
        const auto result = sparse_file_test::readText (c.text, data, labels);
        EXPECT_TRUE (result.failed()) << c.text;
        EXPECT_EQ (result.getErrorMessage(), c.message);
        EXPECT_TRUE (data.empty()) << c.text;
        EXPECT_TRUE (labels.empty()) << c.text;
    }

    // Real labels accept 0.5 where whole-number labels refuse 3.5, but they must still be finite.
    SparseDataset data;
    std::vector<double> labels;
    std::istringstream in ("0.5 1:1\nnan 1:1\n");
    EXPECT_EQ (readSparseDataset (in, data, labels).getErrorMessage(), "line 2: the label \"nan\" is not a finite number");
}

TEST (SparseDatasetFile, LongLinesStayOnePointAndMissingFilesAreNamed)
{
    std::string line = "2";
    SparsePoint expected;
    for (int i = 0; i < 12000; ++i)
    {
        line += " " + std::to_string (i) + ":0.5";
        expected.emplace_back (i, 0.5);
    }
    // The line has 108891 characters, so a reader taking at most 65536 at a time would cut it into
    // several points.
    ASSERT_GT (line.size(), 65536u);

    SparseDataset data;
    std::vector<int32_t> labels;
    ASSERT_TRUE (sparse_file_test::readText (line + "\n", data, labels).wasOk());
    ASSERT_EQ (data.size(), 1u);
    EXPECT_EQ (data[0], expected);

    const auto result = readSparseDataset ("/nonexistent/points.txt", data, labels);
    EXPECT_EQ (result.getErrorMessage(), "/nonexistent/points.txt: cannot open the data file");
    EXPECT_EQ (result.getLine(), 0);
}

TEST (SparseDatasetFile, ShapesOfSparseAndDenseData)
{
    int count = 0, dimension = 0;
    // The dimension is the highest index of all points plus one, here 11 + 1 = 12, however few
    // pairs are stored.
    sparseDatasetShape ({ { { 3, 1.0 }, { 11, 2.0 } }, { { 0, 1.0 } } }, count, dimension);
    EXPECT_EQ (count, 2);
    EXPECT_EQ (dimension, 12);
    sparseDatasetShape ({ {}, {} }, count, dimension);
    EXPECT_EQ (count, 2);
    EXPECT_EQ (dimension, 0);

    struct Case
    {
        CentroidMatrix rows;
        int rowCount, columnCount;
    };
    // Dense rows must agree in length; rows of 12, 12 and 11 have no common shape and give -1 for
    // both numbers. No rows at all gives -1 too, whereas sparse points without pairs give
    // dimension 0.
    const Case cases[] = {
        { CentroidMatrix (3, std::vector<double> (12)), 3, 12 },
        { { std::vector<double> (12), std::vector<double> (12), std::vector<double> (11) }, -1, -1 },
        { {}, -1, -1 },
    };
    for (const auto& c : cases)
    {
        denseDatasetShape (c.rows, count, dimension);
        EXPECT_EQ (count, c.rowCount);
        EXPECT_EQ (dimension, c.columnCount);
    }
}

TEST (SparseDatasetFile, LabelFilesHoldOneLabelPerLine)
{
    auto* file = std::tmpfile();
    writeLabels (file, std::vector<int32_t> { 3, -1 });
    writeLabels (file, std::vector<double> { 0.5 });
    writeSparsePoint (file, { { 2, 1.0 } });
    std::rewind (file);
    // The buffer is zeroed and its last byte is never read into, so the text is terminated for the
    // string comparison.
    char text[128] = {};
    std::fread (text, 1, sizeof (text) - 1, file);
    std::fclose (file);
    // A single point is written without label or line feed, but keeps the space after its pair.
    EXPECT_STREQ (text, "3\n-1\n0.500000\n2:1.000000 ");
}
