#include "analysis/sections/files/AnalysisTextFiles.h"

#include "analysis/sections/files/FileReplacement.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>
#include <fstream>
#include <locale>
#include <sstream>
#include <stdexcept>

namespace text_files_detail
{
// The standard text-to-float conversion's rules in the C locale: leading white space skipped, the
// longest number prefix converted, its texts for the two errors.
float toFloat (const std::string& field)
{
    const char* begin = field.data();
    const char* const end = begin + field.size();
    while (begin < end && std::isspace ((unsigned char) *begin))
        ++begin;
    if (end - begin > 1 && *begin == '+' && begin[1] != '-' && begin[1] != '+')
        ++begin;

    float value = 0.0f;
    const auto result = std::from_chars (begin, end, value);
    if (result.ec == std::errc::invalid_argument)
        throw std::invalid_argument ("invalid stof argument");
    if (result.ec == std::errc::result_out_of_range)
        throw std::out_of_range ("stof argument out of range");
    return value;
}
} // namespace text_files_detail

std::vector<std::string> readTextLines (const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in (path);
    if (!in.is_open())
        return lines;

    // Lines may end in CR LF as well as LF: the carriage return is no part of the line.
    std::string line;
    while (std::getline (in, line))
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back (line);
    }
    return lines;
}

bool readDelimitedMatrix (const std::string& path, Block2d<double>& matrix, char delimiter, bool skipFirstLine)
{
    const auto lines = readTextLines (path);
    if (lines.empty())
        return false;

    int64_t cols = 1;
    int64_t characters = 0;
    for (char c : lines.front())
        cols += c == delimiter ? 1 : 0;
    for (const auto& line : lines)
        characters += (int64_t) line.size() + 1;

    const int64_t skipped = skipFirstLine ? 1 : 0;
    const int64_t rows = (int64_t) lines.size() - skipped;
    if (rows <= 0)
        return false;

    // A first line of many delimiters over many short lines would ask for a table far beyond the
    // file; every cell of a real table costs at least one character or line.
    if (rows * cols > characters + rows)
        return false;

    matrix.resize ((int) rows, (int) cols);
    std::fill (matrix.data.begin(), matrix.data.end(), 0.0);

    for (int64_t r = 0; r < rows; ++r)
    {
        const auto& line = lines[(size_t) (r + skipped)];
        size_t start = 0;
        // Fields end where the line ends: a short line leaves its last cells at 0.
        for (int64_t c = 0; c < cols && start < line.size(); ++c)
        {
            auto end = line.find (delimiter, start);
            if (end == std::string::npos)
                end = line.size();

            matrix.at ((int) r, (int) c) = (double) text_files_detail::toFloat (line.substr (start, end - start));
            start = end + 1;
        }
    }
    return true;
}

std::shared_ptr<std::vector<double>> readNumberList (const std::string& path)
{
    std::ifstream in (path);
    if (!in.is_open())
        return {};

    auto values = std::make_shared<std::vector<double>>();
    std::string line;
    while (std::getline (in, line))
    {
        std::istringstream fields (line);
        fields.imbue (std::locale::classic());
        double value = 0.0;
        fields >> value;
        values->push_back (fields.fail() ? 0.0 : value);
    }
    return values;
}

void writeNumberList (const std::string& path, const std::vector<double>& values)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    for (double value : values)
        out << value << '\n';

    replaceFileWithBytes (path, out.str());
}
