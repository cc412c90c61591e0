/*
 * Turns a degree text into semitones by adding its signs to a table of major-scale steps, and an
 * interval back into text by lookup. Scale-degree numbers and Roman numerals share one path: the
 * pitch class becomes an interval above the key's root, which indexes a numeral row of the
 * note-spelling tables. No state is kept between calls.
 */
#include "analysis/chords/vocabulary/DegreeNaming.h"

#include "analysis/chords/vocabulary/NoteNaming.h"

#include <array>

namespace degree_naming_detail
{
constexpr std::array<const char*, 12> degreeNames { "1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7" };
constexpr std::array<int, 14> degreeSteps { 0, 2, 4, 5, 7, 9, 11, 12, 14, 16, 17, 19, 21, 23 };

// Positions in the spelling rows of NoteNaming.cpp; they must move with that table.
constexpr int romanLowerRow = 33;
constexpr int romanUpperRow = 34;
constexpr int scaleDegreeRow = 35;
constexpr int secondScaleDegreeRow = 36;

int wrap12 (int value)
{
    return ((value % 12) + 12) % 12;
}

const char* nameAboveKey (int pitchClass, int keyIndex, int row)
{
    // This must come before the wrapping, which would turn -1 in C major into 11 and name it "7".
    if (pitchClass < 0 || pitchClass > 11)
        return "N";

    return spelledNoteName (wrap12 (pitchClass - wrap12 (keyIndex)), row);
}
} // namespace degree_naming_detail

int degreeSemitones (const char* text, bool modulo24, int* length)
{
    using namespace degree_naming_detail;

    if (length != nullptr)
        *length = 0;

    if (text == nullptr)
        return -1;

    int accidentals = 0, signs = 0;
    const char* c = text;

    for (; *c != '\0' && (*c < '0' || *c > '9'); ++c)
    {
        if (*c == '#')
            ++accidentals, ++signs;
        else if (*c == 'b')
            --accidentals, ++signs;
    }

    // Degrees stop at 14, so three digits are enough to tell a valid one from anything longer.
    int degree = 0, digits = 0;

    // The cap keeps a long run of digits from overflowing, while each digit is still counted.
    for (; *c >= '0' && *c <= '9'; ++c, ++digits)
        if (degree < 1000)
            degree = degree * 10 + (*c - '0');

    if (digits == 0 || degree < 1 || degree > (int) degreeSteps.size())
        return -1;

    // "#11" gives 17 + 1 = 18, and "b1" gives -1, raised to 11 below.
    auto semitones = degreeSteps[(size_t) degree - 1] + accidentals;

    if (semitones < 0)
        semitones += 12;

    if (semitones < 0)
        return -1;

    // Skipped characters are not counted, so this is no offset into a text that has them.
    if (length != nullptr)
        *length = signs + digits;

    return semitones % (modulo24 ? 24 : 12);
}

const char* degreeName (int interval)
{
    return degree_naming_detail::degreeNames[(size_t) degree_naming_detail::wrap12 (interval)];
}

const char* intervalName (int fromPitchClass, int toPitchClass)
{
    return degreeName (toPitchClass - fromPitchClass);
}

const char* scaleDegreeNumber (int pitchClass, int keyIndex, bool secondRow)
{
    using namespace degree_naming_detail;
    return nameAboveKey (pitchClass, keyIndex, secondRow ? secondScaleDegreeRow : scaleDegreeRow);
}

const char* romanNumeral (int pitchClass, int keyIndex, bool upperCase)
{
    using namespace degree_naming_detail;
    return nameAboveKey (pitchClass, keyIndex, upperCase ? romanUpperRow : romanLowerRow);
}
