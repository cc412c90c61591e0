/*
 * Writes small files into a temporary folder and checks what the readers make of them, then does
 * the same for stored chroma tables. The text tests run under a locale with a decimal comma, so
 * numbers must be read and written with a point whatever the locale. Across the readers, failure
 * takes several forms: false, a null pointer, an empty list or an exception, and callers have to
 * tell them apart.
 */
#include "analysis/sections/files/AnalysisTextFiles.h"
#include "analysis/sections/files/ChromaFeatureCache.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"

#include "support/RecordFileBytes.h"
#include "support/ScopedCommaDecimalLocale.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{

// A constant block is enough because the tests recognise a file by its number of rows.
Block2d<float> filled (int rows, int cols, float value)
{
    Block2d<float> block (rows, cols);
    std::fill (block.data.begin(), block.data.end(), value);
    return block;
}

// Passes only if the call throws a std::exception with exactly this text; returning normally is
// recorded as a failure.
void expectErrorText (const std::function<void()>& call, const std::string& text)
{
    try
    {
        call();
        ADD_FAILURE() << "expected the error " << text;
    }
    catch (const std::exception& error)
    {
        EXPECT_EQ (error.what(), text);
    }
}
} // namespace

TEST (AnalysisTextFiles, DelimitedTablesTakeTheirWidthFromTheFirstLine)
{
    TemporaryFolder folder;
    ScopedCommaDecimalLocale commaLocale;

    Block2d<double> matrix;
    // The header is skipped and the short last row is filled with zeros, so "3" becomes 3, 0.
    ASSERT_TRUE (readDelimitedMatrix (pathOf (writeFileBytes (folder / "m.csv", "a,b\n1,2\n3")), matrix, ',', true));
    EXPECT_EQ (matrix.rows, 2);
    EXPECT_EQ (matrix.cols, 2);
    EXPECT_EQ (matrix.data, (std::vector<double> { 1, 2, 3, 0 }));

    // An empty cell and a missing one both read as 0: "1.25" and a tab give 1.25, 0, 0.
    ASSERT_TRUE (readDelimitedMatrix (pathOf (writeFileBytes (folder / "t.txt", " 0.5\t-2e3\t7\n1.25\t\n")), matrix, '\t', false));
    EXPECT_EQ (matrix.data, (std::vector<double> { 0.5, -2000, 7, 1.25, 0, 0 }));

    EXPECT_FALSE (readDelimitedMatrix (pathOf (writeFileBytes (folder / "header.csv", "a,b\n")), matrix, ',', true));
    EXPECT_FALSE (readDelimitedMatrix (pathOf (folder / "missing.csv"), matrix, ',', false));

    // A cell that is no number throws, while an absent file or a table without data rows returns
    // false.
    expectErrorText ([&] { readDelimitedMatrix (pathOf (writeFileBytes (folder / "bad.csv", "1,x\n")), matrix, ',', false); },
                     "invalid stof argument");
    // 1e39 fits a double but exceeds the float maximum of about 3.4e38, so cells are held to float
    // range although the matrix stores doubles.
    expectErrorText ([&] { readDelimitedMatrix (pathOf (writeFileBytes (folder / "big.csv", "1,1e39\n")), matrix, ',', false); },
                     "stof argument out of range");

    // A first line of many delimiters over many empty lines would ask for a table far beyond the file.
    const auto wide = std::string (5000, ',') + std::string (5000, '\n');
    // 5001 columns over 5000 lines would be about 25 million cells from a file of 10000 bytes.
    EXPECT_FALSE (readDelimitedMatrix (pathOf (writeFileBytes (folder / "wide.csv", wide)), matrix, ',', false));
}

TEST (AnalysisTextFiles, LinesAndNumberLists)
{
    TemporaryFolder folder;
    ScopedCommaDecimalLocale commaLocale;

    // An empty line in the middle is kept, and a last line without a newline still counts.
    EXPECT_EQ (readTextLines (pathOf (writeFileBytes (folder / "l.txt", "one\n\ntwo"))), (std::vector<std::string> { "one", "", "two" }));
    // The carriage return is dropped, and a final newline adds no empty line.
    EXPECT_EQ (readTextLines (pathOf (writeFileBytes (folder / "crlf.txt", "one\r\ntwo\r\n"))), (std::vector<std::string> { "one", "two" }));
    EXPECT_TRUE (readTextLines (pathOf (writeFileBytes (folder / "empty.txt", ""))).empty());
    EXPECT_TRUE (readTextLines (pathOf (folder / "missing.txt")).empty());

    // Null means the file could not be read; an empty file gives a list with no entries. The file
    // read next was created by the line check above, so that must run first.
    EXPECT_EQ (readNumberList (pathOf (folder / "missing.txt")), nullptr);
    const auto empty = readNumberList (pathOf (folder / "empty.txt"));
    ASSERT_NE (empty, nullptr);
    EXPECT_TRUE (empty->empty());

    writeNumberList (pathOf (folder / "n.txt"), { 0.5, 1234567.0, 1.0 / 3.0, -2.0 });
    // Six significant digits are written, so a list does not survive a round trip exactly: 1234567
    // comes back as 1234570.
    EXPECT_EQ (readFileBytes (folder / "n.txt"), "0.5\n1.23457e+06\n0.333333\n-2\n");
    // Each line gives one value: text after the number is ignored, and a line without a number
    // gives 0.
    const auto numbers = readNumberList (pathOf (writeFileBytes (folder / "r.txt", "  1.5 rest\nword\n2\n")));
    ASSERT_NE (numbers, nullptr);
    EXPECT_EQ (*numbers, (std::vector<double> { 1.5, 0.0, 2.0 }));
}

TEST (ChromaFeatureCache, BeatChromaIsPreferredAndChromaIsTheFallback)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    // The audio file itself is not created; its path serves to find the feature files beside it by
    // changing the extension.
    const auto audio = pathOf (folder / "song.mp3");

    WriteChroma (pathOf (folder / "song.chroma"), filled (2, 12, 0.5f), 0.1f);
    Chromagram fromChroma;
    EXPECT_TRUE (loadChromaFeatureCache (audio, fromChroma, true));
    EXPECT_EQ (fromChroma.values.rows, 2);
    EXPECT_EQ (fromChroma.framePeriod, 0.1f);

    // Three rows against the two of the frame chroma show which file was loaded.
    WriteBeatChroma (pathOf (folder / "song.beatchroma"), filled (3, 12, 0.25f), { 0.0, 0.5, 1.0 });
    Chromagram fromBeats;
    EXPECT_TRUE (loadChromaFeatureCache (audio, fromBeats, true));
    EXPECT_EQ (fromBeats.values.rows, 3);
    EXPECT_EQ (fromBeats.frameTimes.size(), 3u);

    Chromagram frames;
    // With the flag off the frame chroma is read even though a beat file now exists.
    EXPECT_TRUE (loadChromaFeatureCache (audio, frames, false));
    EXPECT_EQ (frames.values.rows, 2);

    Chromagram none;
    // When neither file exists, the error names the fallback, not the preferred beat file.
    expectErrorText ([&] { loadChromaFeatureCache (pathOf (folder / "other.wav"), none, true); },
                     "Failed to find model file: " + pathOf (folder / "other.chroma"));
}

TEST (ChromaFeatureCache, ModelSetsReadOneFilePerBandInOrder)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    // File i has 1 + i rows, so the row counts below prove the order of the set.
    for (int i = 0; i < 3; ++i)
        WriteChroma (pathOf (folder / ("model_" + juce::String (i) + ".chroma")), filled (1 + i, 12, 0.1f), 0.05f);

    const auto set = loadChromaModelSet (pathOf (folder / "model.gmm"), 3);
    ASSERT_EQ (set.size(), 3u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (set[(size_t) i]->values.rows, 1 + i);

    EXPECT_TRUE (loadChromaModelSet (pathOf (folder / "model.gmm"), 0).empty());
    // Files 0 to 2 exist and the fourth does not, so the whole load throws instead of returning a
    // shorter set.
    expectErrorText ([&] { loadChromaModelSet (pathOf (folder / "model.gmm"), 4); }, "Failed to find model file: model");

    WriteBeatChroma (pathOf (folder / "beats_0.beatchroma"), filled (2, 12, 0.1f), { 0.0, 1.0 });
    const auto beats = loadBeatChromaModelSet (pathOf (folder / "beats.gmm"), 1);
    ASSERT_EQ (beats.size(), 1u);
    EXPECT_EQ (beats[0]->frameTimes, (std::vector<double> { 0.0, 1.0 }));
}
