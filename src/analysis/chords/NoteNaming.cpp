/*
 * Converts between note or key texts, pitch classes and spelled names. Text enters through
 * chordRootIndex, the arithmetic is done on pitch classes modulo 12, and spelledNoteName turns the
 * result back into text through a table of spelling rows. A key index serves both as the key's
 * number and as its row in that table, so the order of the rows is part of the contract. The only
 * shared data are constant tables, and the returned name pointers refer to string literals that
 * callers must not free.
 */
#include "analysis/chords/NoteNaming.h"

#include <cctype>
#include <cmath>

namespace notenaming_detail
{
using Row = const char* const[12];

constexpr Row flats { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
constexpr Row flatsWithCb { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb" };
constexpr Row sharps { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr Row sharpsWithEs { "C", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B" };
constexpr Row cFlatMajor { "C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb" };
constexpr Row romanLower { "i", "bii", "ii", "biii", "iii", "iv", "#iv", "v", "bvi", "vi", "bvii", "vii" };
constexpr Row romanUpper { "I", "bII", "II", "bIII", "III", "IV", "#IV", "V", "bVI", "VI", "bVII", "VII" };
constexpr Row scaleDegrees { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7" };
constexpr Row minorKeyRoots { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
constexpr Row fromA { "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab" };

// Also the bound that spelledNoteName checks. If it is raised without adding a row, the last entry
// is a null pointer that would pass the check and be dereferenced.
constexpr int numRows = 40;

// Rows 0..11 are the major keys by root, 12..23 the minor keys (each spelled as its relative
// major), then the keys that only enharmonic names reach, and the tables of numerals.
constexpr const Row* spellingRows[numRows] {
    &flats,        &flatsWithCb,  &sharps,       &flats,        &sharps, &flats,         &flats,
    &sharps,       &flatsWithCb,  &sharps,       &flats,        &sharps, // major
    &flats,        &sharps,       &flats,        &flats,        &sharps, &flatsWithCb,   &sharps,
    &flats,        &sharps,       &flats,        &flatsWithCb,  &sharps, // minor
    &cFlatMajor,   &sharpsWithEs, &sharpsWithEs, &sharps,       &flats,  &sharpsWithEs,  &sharpsWithEs,
    &sharpsWithEs, &sharpsWithEs, // Cb C# D# E# Fb F# G# A# B#
    &romanLower,   &romanUpper,   &scaleDegrees, &scaleDegrees, &flats,  &minorKeyRoots, &fromA,
};

// This and the next constant are positions in spellingRows, so they must change if a row is
// inserted before them.
constexpr int majorKeyNamesRow = 37;
constexpr int minorKeyRootsRow = 38;

constexpr int letterSemitones (char upperLetter)
{
    switch (upperLetter)
    {
        case 'C':
            return 0;
        case 'D':
            return 2;
        case 'E':
            return 4;
        case 'F':
            return 5;
        case 'G':
            return 7;
        case 'A':
            return 9;
        case 'B':
            return 11;
        default:
            return -1;
    }
}

int wrapPitchClass (int value)
{
    // The remainder of a negative number is negative or zero in C++, hence the added 12: -1 gives
    // 11 and -13 also gives 11.
    return ((value % 12) + 12) % 12;
}

bool isNoKey (const std::string& keyName)
{
    return keyName.empty() || keyName == "-";
}

bool isMinorKeyName (const std::string& keyName)
{
    // Looks only at the last character and its case: "Am" is minor, while "Am7" and "AM" are not.
    return !keyName.empty() && keyName.back() == 'm';
}

// Moves the root but takes the spelling from the original key. "A" up 9 is 9 + 9 = 18, wrapped to
// 6, and row 9 spells that "F#". The mode isn't checked, so callers must pass a major key for the
// relative minor and a minor key for the relative major.
std::string relativeKeyName (const std::string& keyName, int semitonesUp, const char* suffix)
{
    if (isNoKey (keyName))
        return keyName;

    const auto row = keyIndex (keyName);
    const auto name = spelledNoteName (wrapPitchClass (chordRootIndex (keyName.c_str()) + semitonesUp), row);
    // The name is null when keyIndex gave -1, as for "N"; the result is then the suffix alone.
    return std::string (name != nullptr ? name : "") + suffix;
}
} // namespace notenaming_detail

int chordRootIndex (const char* text, bool strictLength, bool unknownIsNone)
{
    // Tests the raw first character, before trimming and upper-casing, so a lower-case "n" is not
    // caught here and counts as an unknown letter below.
    if (text == nullptr || text[0] == '\0' || text[0] == '%' || text[0] == 'N' || text[0] == 'X')
        return -1;

    std::string root (text);
    const auto first = root.find_first_not_of (" \t\r\n\f\v");

    if (first == std::string::npos)
        return -1;

    root = root.substr (first, root.find_last_not_of (" \t\r\n\f\v") - first + 1);

    if (strictLength && root.size() > 2)
        return -1;

    // The cast matters because toupper is undefined for negative char values other than EOF.
    const auto upper = [] (char c) { return (char) std::toupper ((unsigned char) c); };
    auto pitchClass = notenaming_detail::letterSemitones (upper (root[0]));

    if (pitchClass < 0)
        return unknownIsNone ? -1 : 0;

    // Only the second character is examined, so "Bbm" gives 11 - 1 = 10 and the "m" plays no part.
    // Wrapping makes "Cb" 11 and "B#" 0.
    if (root.size() > 1)
    {
        const auto accidental = upper (root[1]);

        if (accidental == 'B')
            pitchClass = notenaming_detail::wrapPitchClass (pitchClass - 1);
        else if (accidental == '#')
            pitchClass = notenaming_detail::wrapPitchClass (pitchClass + 1);
        else if (strictLength)
            return -1;
    }

    return pitchClass;
}

const char* spelledNoteName (int pitchClass, int row)
{
    // Comes before the range check, so -1 gives "N" even with an invalid row.
    if (pitchClass == -1)
        return "N";

    if (pitchClass < 0 || pitchClass > 11 || row < 0 || row >= notenaming_detail::numRows)
        return nullptr;

    return (*notenaming_detail::spellingRows[row])[pitchClass];
}

int keyIndex (const std::string& keyName)
{
    if (notenaming_detail::isNoKey (keyName))
        return -1;

    // The default arguments read an unknown letter as C, so "H" gives 0 here, while "N" gives -1.
    const auto root = chordRootIndex (keyName.c_str());

    if (root < 0)
        return -1;

    return root + (notenaming_detail::isMinorKeyName (keyName) ? 12 : 0);
}

std::string keyDisplayName (const std::string& keyName, int semitones)
{
    using namespace notenaming_detail;

    if (isNoKey (keyName))
        return "-";

    // Wrapping keeps the index within 0 .. 11, so the lookups below can't return null. "C" down 1
    // becomes 11, "B", where a bare -1 would be named "N".
    const auto index = wrapPitchClass (semitones + chordRootIndex (keyName.c_str()));

    if (isMinorKeyName (keyName))
        return std::string (spelledNoteName (index, minorKeyRootsRow)) + "m";

    return spelledNoteName (index, majorKeyNamesRow);
}

int compareKeyNames (const std::string& a, const std::string& b)
{
    using namespace notenaming_detail;

    if (isNoKey (a) || isNoKey (b))
        return 0;

    const auto relativeMajorRoot = [] (const std::string& key)
    { return chordRootIndex (key.c_str()) + (isMinorKeyName (key) ? 3 : 0); };

    // For "Am" to "G" this is 7 - 12 = -5, wrapped to 7, and the next line turns it into -5.
    const auto shift = wrapPitchClass (relativeMajorRoot (b) - relativeMajorRoot (a));
    return shift < 6 ? shift : shift - 12;
}

std::string relativeMinorKeyName (const std::string& keyName)
{
    return notenaming_detail::relativeKeyName (keyName, 9, "m");
}

std::string relativeMajorKeyName (const std::string& keyName)
{
    return notenaming_detail::relativeKeyName (keyName, 3, "");
}

std::string frequencyNoteName (float frequency, float reference)
{
    // The difference of logarithms counts octaves, and 69 is the MIDI number given to the
    // reference. Both frequencies must be above zero, or the conversion to int has no defined
    // result.
    const float exact = 12.0f * (std::log2 (frequency) - std::log2 (reference)) + 69.0f;
    const int note = (int) std::round (exact);
    const int pitchClass = note % 12;
    const std::string name = pitchClass == -1 ? "N" : notenaming_detail::flats[(pitchClass + 12) % 12];
    return name + std::to_string (note / 12 - 1);
}
