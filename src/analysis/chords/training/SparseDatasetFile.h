#pragma once

#include "analysis/chords/training/SparseData.h"

#include <cstdint>
#include <cstdio>
#include <istream>
#include <string>
#include <vector>

/** Sparse data-set text files: one point per line, an optional label first, then the point's components
    as index:value tokens separated by spaces, e.g. "3 1:0.500000 7:2.000000 ".

    A blank line is a point without components and label 0; a line whose first token is already an
    index:value pair (as the writers without labels produce) has label 0. Indices are 0 or more, values
    finite; anything else stops the reading with the line number, and the caller's data set and labels
    are left empty.
*/
class SparseFileResult
{
public:
    static SparseFileResult ok() { return {}; }
    /** message: what is wrong; it is prefixed with the file name (when given) and the line (when above 0). */
    static SparseFileResult fail (int line, const std::string& message, const std::string& fileName = {});

    bool wasOk() const noexcept { return message.empty(); }
    bool failed() const noexcept { return ! wasOk(); }

    /** 1-based line of the problem; 0 for the file as a whole. */
    int getLine() const noexcept { return line; }

    /** "data.txt: line 4: ..." (or the whole-file message); empty on success. */
    const std::string& getErrorMessage() const noexcept { return message; }

    /** The problem without the file name and line. */
    const std::string& getProblem() const noexcept { return problem; }

private:
    int line = 0;
    std::string message, problem;
};

SparseFileResult readSparseDataset (const std::string& fileName, SparseDataset& data, std::vector<int32_t>& labels);
SparseFileResult readSparseDataset (const std::string& fileName, SparseDataset& data, std::vector<double>& labels);

/** The same from an open stream (a file's contents, or memory). */
SparseFileResult readSparseDataset (std::istream& in, SparseDataset& data, std::vector<int32_t>& labels);
SparseFileResult readSparseDataset (std::istream& in, SparseDataset& data, std::vector<double>& labels);

/** Every point as its pairs and a line feed, without labels. */
void writeSparseDataset (std::FILE* stream, const SparseDataset& data);

/** Point i preceded by label i ("%d " or "%f "); labels must be at least as many as the points. */
void writeSparseDataset (std::FILE* stream, const SparseDataset& data, const std::vector<int32_t>& labels);
void writeSparseDataset (std::FILE* stream, const SparseDataset& data, const std::vector<double>& labels);

/** One label per line. */
void writeLabels (std::FILE* stream, const std::vector<int32_t>& labels);
void writeLabels (std::FILE* stream, const std::vector<double>& labels);

/** The point's pairs as "%d:%lf ", without a line end. */
void writeSparsePoint (std::FILE* stream, const SparsePoint& point);

/** count := number of points; dimension := largest index + 1 over all pairs, 0 when none. */
void sparseDatasetShape (const SparseDataset& data, int& count, int& dimension);

/** Row and column counts of equally long rows; -1 and -1 for no rows or rows of different lengths. */
void denseDatasetShape (const CentroidMatrix& rows, int& rowCount, int& columnCount);
