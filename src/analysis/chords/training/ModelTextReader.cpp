#include "analysis/chords/training/ModelTextReader.h"

#include <cctype>
#include <charconv>
#include <cmath>

ModelFileError::ModelFileError (int lineNumber, const std::string& message)
    : std::runtime_error (lineNumber > 0 ? "line " + std::to_string (lineNumber) + ": " + message : message)
    , line (lineNumber)
{
}

ModelTextReader::ModelTextReader (std::istream& s)
    : stream (s)
{
}

void ModelTextReader::fail (const std::string& message) const
{
    throw ModelFileError (tokenLine, message);
}

std::string ModelTextReader::next (const char* what)
{
    const int previousTokenLine = tokenLine;
    int c = stream.get();
    while (c != std::char_traits<char>::eof() && std::isspace (c))
    {
        if (c == '\n')
            ++line;
        c = stream.get();
    }

    tokenLine = line;
    if (c == std::char_traits<char>::eof())
    {
        // Reported on the last line that held a number, not on the empty line after the final line feed.
        tokenLine = previousTokenLine;
        fail (std::string ("the file ends where ") + what + " should be");
    }

    std::string token;
    while (c != std::char_traits<char>::eof() && ! std::isspace (c))
    {
        token.push_back ((char) c);
        if (token.size() > 64)
            fail (std::string ("\"") + token.substr (0, 20) + "...\" is not a number (" + what + ")");
        c = stream.get();
    }
    if (c == '\n')
        stream.unget();
    return token;
}

int ModelTextReader::readInt (const char* what)
{
    const auto token = next (what);
    int value = 0;
    const auto* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars (token.data() + (token[0] == '+' ? 1 : 0), end, value);
    if (error != std::errc() || stop != end)
        fail ("\"" + token + "\" is not a whole number (" + what + ")");
    return value;
}

double ModelTextReader::readReal (const char* what)
{
    const auto token = next (what);
    double value = 0.0;
    const auto* end = token.data() + token.size();
    const auto [stop, error] = std::from_chars (token.data() + (token[0] == '+' ? 1 : 0), end, value);
    if (error != std::errc() || stop != end || ! std::isfinite (value))
        fail ("\"" + token + "\" is not a finite number (" + what + ")");
    return value;
}
