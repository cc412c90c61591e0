#pragma once

#include <istream>
#include <stdexcept>
#include <string>

/** A model file that cannot be read: the message names the line where reading stopped. */
class ModelFileError : public std::runtime_error
{
public:
    ModelFileError (int line, const std::string& message);

    /** 1-based line of the problem; 0 when it concerns the whole file. */
    int getLine() const noexcept { return line; }

private:
    int line;
};

/** Reads the whitespace-separated numbers of a model text file one by one, counting lines, and throws
    ModelFileError for a missing number or one that is not a finite value of the expected kind. */
class ModelTextReader
{
public:
    explicit ModelTextReader (std::istream& stream);

    /** what: the thing being read, for the message ("the number of components"). */
    int readInt (const char* what);
    double readReal (const char* what);

    /** The line of the last number read (1 before the first). */
    int getLine() const noexcept { return tokenLine; }

    [[noreturn]] void fail (const std::string& message) const;

private:
    std::string next (const char* what);

    template <typename Number>
    Number readNumber (const char* what, const char* kind);

    std::istream& stream;
    int line = 1, tokenLine = 1;
};
