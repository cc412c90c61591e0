/*
 * Reads and writes data sets as text, one point per line, and reports the shape of sparse and
 * dense sets. The reading overloads differ in label type and source: file names go through
 * readFile, which opens the stream and adds the name to errors, and both routes meet in readLines,
 * which does the parsing. The writers produce the same index:value tokens that readLines accepts,
 * with or without a leading label.
 */
#include "analysis/chords/training/SparseDatasetFile.h"

#include "analysis/chords/training/TextNumbers.h"

#include <algorithm>
#include <fstream>
#include <string_view>

namespace sparse_file_detail
{
bool isSeparator (char c)
{
    return c == ' ' || c == '\t';
}

std::string quoted (std::string_view text)
{
    // Caps the quoted text so that a very long token cannot swell the error message.
    constexpr size_t longest = 40;
    return "\"" + std::string (text.substr (0, longest)) + (text.size() > longest ? "...\"" : "\"");
}

// The argument serves only to select the overload, so the template can word its message by label
// type.
const char* labelKind (int32_t)
{
    return "a whole number";
}

const char* labelKind (double)
{
    return "a finite number";
}

template <typename Label>
SparseFileResult readLines (std::istream& in, SparseDataset& data, std::vector<Label>& labels)
{
    data.clear();
    labels.clear();

    // Lines are gathered in local vectors and moved out only after the whole stream was read, so a
    // failure halfway leaves the caller's vectors empty instead of partly filled.
    SparseDataset points;
    std::vector<Label> found;
    std::string line;

    const auto fail = [&] (int number, const std::string& message) {
        return SparseFileResult::fail (number, message);
    };

    for (int number = 1; std::getline (in, line); ++number)
    {
        // getline removes only the line feed. The carriage return of a CRLF file would otherwise
        // stick to the last token and make its number fail to parse.
        if (! line.empty() && line.back() == '\r')
            line.pop_back();

        std::string_view rest (line);
        SparsePoint point;
        Label label {};

        // A line that starts with a separator has an empty first token and keeps label 0. Its
        // remaining tokens must all be pairs, so " 5 1:2" is rejected at the 5.
        size_t labelEnd = 0;
        while (labelEnd < rest.size() && ! isSeparator (rest[labelEnd]))
            ++labelEnd;

        // A first token with a colon is left in rest and read again below as a pair: "1:0.5 2:1"
        // yields label 0 and two components.
        const auto firstToken = rest.substr (0, labelEnd);
        if (firstToken.find (':') == std::string_view::npos)
        {
            if (! firstToken.empty() && ! text_numbers::parse (firstToken, label))
                return fail (number, "the label " + quoted (firstToken) + " is not " + labelKind (label));
            rest.remove_prefix (labelEnd);
        }

        while (! rest.empty())
        {
            if (isSeparator (rest.front()))
            {
                rest.remove_prefix (1);
                continue;
            }

            size_t tokenEnd = 0;
            while (tokenEnd < rest.size() && ! isSeparator (rest[tokenEnd]))
                ++tokenEnd;
            const auto token = rest.substr (0, tokenEnd);
            rest.remove_prefix (tokenEnd);

            // Splitting at the first colon leaves any further one in the value text, so "3:1:2"
            // fails because "1:2" is not a number.
            const auto colon = token.find (':');
            if (colon == std::string_view::npos)
                return fail (number, quoted (token) + " is not an index:value pair");

            int32_t index = 0;
            if (! text_numbers::parse (token.substr (0, colon), index) || index < 0)
                return fail (number, "the index of " + quoted (token) + " is not a whole number of 0 or more");

            double value = 0.0;
            if (! text_numbers::parse (token.substr (colon + 1), value))
                return fail (number, "the value of " + quoted (token) + " is not a finite number");

            // Pairs are kept as they come; they are neither sorted nor checked for repeated
            // indices.
            point.emplace_back (index, value);
        }

        // Runs for blank lines too, so both vectors stay equally long and point i comes from line
        // i + 1.
        points.push_back (std::move (point));
        found.push_back (label);
    }

    if (in.bad())
        return fail (0, "the file could not be read to its end");

    data = std::move (points);
    labels = std::move (found);
    return SparseFileResult::ok();
}

template <typename Label>
SparseFileResult readFile (const std::string& fileName, SparseDataset& data, std::vector<Label>& labels)
{
    // Cleared here as well, because a file that cannot be opened returns before readLines does its
    // own clearing.
    data.clear();
    labels.clear();

    std::ifstream in (fileName, std::ios::binary);
    if (! in)
        return SparseFileResult::fail (0, "cannot open the data file", fileName);

    auto result = readLines (in, data, labels);
    // Rebuilt from the bare problem text; the finished message already contains the line number,
    // which would then appear twice.
    if (result.failed())
        return SparseFileResult::fail (result.getLine(), result.getProblem(), fileName);
    return result;
}

void writeLabel (std::FILE* stream, int32_t label)
{
    std::fprintf (stream, "%d ", label);
}

void writeLabel (std::FILE* stream, double label)
{
    std::fprintf (stream, "%f ", label);
}
} // namespace sparse_file_detail

SparseFileResult SparseFileResult::fail (int lineNumber, const std::string& text, const std::string& fileName)
{
    SparseFileResult result;
    result.line = lineNumber;
    // wasOk judges by an empty message, so a failure without text needs a substitute or it would
    // count as success.
    result.problem = text.empty() ? "unknown error" : text;
    result.message = (fileName.empty() ? "" : fileName + ": ")
                     + (lineNumber > 0 ? "line " + std::to_string (lineNumber) + ": " : "") + result.problem;
    return result;
}

SparseFileResult readSparseDataset (const std::string& fileName, SparseDataset& data, std::vector<int32_t>& labels)
{
    return sparse_file_detail::readFile (fileName, data, labels);
}

SparseFileResult readSparseDataset (const std::string& fileName, SparseDataset& data, std::vector<double>& labels)
{
    return sparse_file_detail::readFile (fileName, data, labels);
}

SparseFileResult readSparseDataset (std::istream& in, SparseDataset& data, std::vector<int32_t>& labels)
{
    return sparse_file_detail::readLines (in, data, labels);
}

SparseFileResult readSparseDataset (std::istream& in, SparseDataset& data, std::vector<double>& labels)
{
    return sparse_file_detail::readLines (in, data, labels);
}

void writeSparsePoint (std::FILE* stream, const SparsePoint& point)
{
    // Both %lf and %f print six decimals, so 0.1234567 is stored as 0.123457. The space after each
    // pair also ends the line, and the reader skips it.
    for (const auto& [index, value] : point)
        std::fprintf (stream, "%d:%lf ", index, value);
}

void writeSparseDataset (std::FILE* stream, const SparseDataset& data)
{
    // A point without pairs becomes an empty line, which reads back as a point without components,
    // so positions are preserved.
    for (const auto& point : data)
    {
        writeSparsePoint (stream, point);
        std::fprintf (stream, "\n");
    }
}

void writeSparseDataset (std::FILE* stream, const SparseDataset& data, const std::vector<int32_t>& labels)
{
    // The data set sets the number of lines; surplus labels are not written.
    for (size_t i = 0; i < data.size(); ++i)
    {
        sparse_file_detail::writeLabel (stream, labels[i]);
        writeSparsePoint (stream, data[i]);
        std::fprintf (stream, "\n");
    }
}

void writeSparseDataset (std::FILE* stream, const SparseDataset& data, const std::vector<double>& labels)
{
    for (size_t i = 0; i < data.size(); ++i)
    {
        sparse_file_detail::writeLabel (stream, labels[i]);
        writeSparsePoint (stream, data[i]);
        std::fprintf (stream, "\n");
    }
}

void writeLabels (std::FILE* stream, const std::vector<int32_t>& labels)
{
    for (const auto label : labels)
        std::fprintf (stream, "%d\n", label);
}

void writeLabels (std::FILE* stream, const std::vector<double>& labels)
{
    for (const auto label : labels)
        std::fprintf (stream, "%f\n", label);
}

void sparseDatasetShape (const SparseDataset& data, int& count, int& dimension)
{
    count = (int) data.size();
    // Counted in 64 bits because adding 1 to the largest int32_t index would overflow. The result
    // is then capped at INT32_MAX; a largest index of 4 gives dimension 5.
    int64_t largest = 0;
    for (const auto& point : data)
        for (const auto& pair : point)
            largest = std::max (largest, (int64_t) pair.first + 1);
    dimension = (int) std::min<int64_t> (largest, INT32_MAX);
}

void denseDatasetShape (const CentroidMatrix& rows, int& rowCount, int& columnCount)
{
    // Set first so that both early returns report -1. Rows that are all of length zero still count
    // as equally long: three of them give 3 and 0.
    rowCount = -1;
    columnCount = -1;
    if (rows.empty())
        return;

    for (const auto& row : rows)
        if (row.size() != rows.front().size())
            return;

    rowCount = (int) rows.size();
    columnCount = (int) rows.front().size();
}
