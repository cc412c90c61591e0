#pragma once

#include "analysis/dsp/Block2d.h"

#include <memory>
#include <string>
#include <vector>

// Plain-text tables and number lists beside the tagged analysis files. Numbers are read and
// written in the C locale, whatever the user's locale.

/** The file's lines without their newlines, LF or CR LF (a last line without one included); empty
    when the file cannot be opened or is empty.
*/
std::vector<std::string> readTextLines (const std::string& path);

/** A table of numbers separated by one delimiter character: as many columns as the first line
    has fields, one row per line (less the first when skipFirstLine is set), cells that a short
    line leaves out kept 0. False for a file without data lines, or one whose table would be far
    larger than the file (more cells than it has characters and lines).

    A field without a number throws std::invalid_argument "invalid stof argument"; one beyond the
    float range std::out_of_range "stof argument out of range". The matrix then holds the values
    converted so far.
*/
bool readDelimitedMatrix (const std::string& path, Block2d<double>& matrix, char delimiter, bool skipFirstLine);

/** The number at the start of every line (0 for a line without one); an empty pointer when the
    file cannot be opened.
*/
std::shared_ptr<std::vector<double>> readNumberList (const std::string& path);

/** One number per line, in six significant digits, through a temporary file; nothing is reported
    when the file cannot be written.
*/
void writeNumberList (const std::string& path, const std::vector<double>& values);
