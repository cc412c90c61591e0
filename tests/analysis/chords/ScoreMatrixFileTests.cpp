/*
 * Score matrices are written to a temporary folder and compared as raw bytes with a block built by
 * hand before being read back, so the writer and the reader cannot drift away from the format
 * together. An absent file or a record of another kind makes the reader return false, while a
 * block with another element type makes it throw. The last test stays in memory and covers label
 * change points, frame times and the padding of uneven rows.
 */
#include "analysis/chords/ScoreMatrixFile.h"

#include "support/RecordFileBytes.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

TEST (ScoreMatrixFile, MatricesAreWrittenAsDoubleBlocksAndReadBack)
{
    TemporaryFolder folder;
    Block2d<double> scores (3, 2);
    scores.data = { 0.5, -1.0, 2.0, 0.25, 1e-300, 7.0 };
    writeScoreMatrix (pathOf (folder / "RefName_0.scoremat"), scores);

    ExpectedBytes expected;
    expected.text ("blok").u16 (1).u8 (51).i32 (3).i32 (2).i32 (2);
    for (double v : scores.data)
        expected.f64 (v);
    EXPECT_EQ (readFileBytes (folder / "RefName_0.scoremat"), expected.str());

    Block2d<double> read;
    ASSERT_TRUE (readScoreMatrix (pathOf (folder / "RefName_0.scoremat"), read));
    EXPECT_EQ (read.rows, 3);
    EXPECT_EQ (read.cols, 2);
    EXPECT_EQ (read.data, scores.data);

    // Rows of scores: as wide as the first row, to the base path with the extension added.
    writeScoreMatFile (pathOf (folder / "template"), { { 1, 2, 3, 4 }, { 5, 6, 7, 8 }, { 9, 10, 11, 12 } });
    ASSERT_TRUE (readScoreMatrix (pathOf (folder / "template.scoremat"), read));
    EXPECT_EQ (read.rows, 3);
    EXPECT_EQ (read.cols, 4);
    EXPECT_EQ (read.data.back(), 12.0);

    writeScoreMatFile (pathOf (folder / "none"), {});
    // The block still holds the 3 by 4 matrix from above, so this also shows that reading an empty
    // record clears earlier contents.
    ASSERT_TRUE (readScoreMatrix (pathOf (folder / "none.scoremat"), read));
    EXPECT_TRUE (read.isEmpty());

    // No folders are made for the dumps.
    writeScoreMatrix (pathOf (folder / "absent/x.scoremat"), scores);
    EXPECT_FALSE ((folder / "absent").exists());
}

TEST (ScoreMatrixFile, OtherRecordsAreRefused)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    Block2d<double> matrix (1, 1);

    EXPECT_FALSE (readScoreMatrix (pathOf (folder / "missing.scoremat"), matrix));
    writeFileBytes (folder / "vect", ExpectedBytes().text ("vect").u16 (1).u8 (50).i32 (0).str());
    EXPECT_FALSE (readScoreMatrix (pathOf (folder / "vect"), matrix));
    // A refused record leaves the caller's matrix at its old size, and nothing goes to the error
    // stream.
    EXPECT_EQ (matrix.rows, 1);
    EXPECT_EQ (streams.getError(), "");

    writeFileBytes (folder / "floats", ExpectedBytes().text ("blok").u16 (1).u8 (50).i32 (1).i32 (1).i32 (1).f32 (1).str());
    try
    {
        readScoreMatrix (pathOf (folder / "floats"), matrix);
        FAIL() << "expected an error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "data in file is not same as for block!");
    }
}

TEST (ScoreMatrixFile, LabelChangesAndFrameTimes)
{
    // The label changes at indices 0 and 2; the closing 4 is the last index, not the length 5.
    // With a single label the first and last index coincide, which gives 0 twice.
    EXPECT_EQ (labelChangeIndices ({ 5, 5, 2, 2, 2 }), (std::vector<int> { 0, 2, 4 }));
    EXPECT_EQ (labelChangeIndices ({ 3 }), (std::vector<int> { 0, 0 }));
    EXPECT_TRUE (labelChangeIndices ({}).empty());
    EXPECT_EQ (frameIndicesToTimes ({ 0, 2, 4 }, 0.5), (std::vector<double> { 0.0, 1.0, 2.0 }));

    // The second row is one value short, so its missing place is filled with zero.
    const auto block = toScoreBlock ({ { 1, 2 }, { 3 } });
    EXPECT_EQ (block.rows, 2);
    EXPECT_EQ (block.cols, 2);
    EXPECT_EQ (block.data, (std::vector<double> { 1, 2, 3, 0 }));
}
