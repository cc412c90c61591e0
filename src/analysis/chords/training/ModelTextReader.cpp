/*
 * Takes whitespace-separated tokens from a stream and converts each as a whole to an int or a
 * double. readInt and readReal share readNumber, which gets its token from next; problems end in
 * fail, which throws with tokenLine. The member line counts the line feeds consumed, while
 * tokenLine stays on the line of the latest token.
 */
#include "analysis/chords/training/ModelTextReader.h"

#include "analysis/chords/training/TextNumbers.h"

#include <cctype>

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
        // The limit stops input without whitespace from being gathered into memory in full; the
        // message shows just its first 20 characters.
        if (token.size() > 64)
            fail (std::string ("\"") + token.substr (0, 20) + "...\" is not a number (" + what + ")");
        c = stream.get();
    }
    // The line feed goes back so that the next call counts it; otherwise later line numbers would
    // be too low.
    if (c == '\n')
        stream.unget();
    return token;
}

template <typename Number>
Number ModelTextReader::readNumber (const char* what, const char* kind)
{
    const auto token = next (what);
    Number value {};
    if (! text_numbers::parse (token, value))
        fail ("\"" + token + "\" is not " + kind + " (" + what + ")");
    return value;
}

int ModelTextReader::readInt (const char* what)
{
    return readNumber<int> (what, "a whole number");
}

double ModelTextReader::readReal (const char* what)
{
    return readNumber<double> (what, "a finite number");
}
