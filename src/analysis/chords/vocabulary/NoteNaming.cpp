/*
 * Converts between note or key texts and numbers, with constant rows of twelve names as the only
 * source of spelling. Texts are read by chordRootIndex, on which the key functions and
 * noteNameToMidi build. keyIndex adds 12 for a minor key, and its result serves directly as the
 * row that spells that key. Names come back as pointers into the tables, null or "N" where there
 * is none, or as new strings with an octave or "m" added. The one thing built at run time is the
 * map from key roots to rows, made on first use and constant afterwards.
 */
#include "analysis/chords/vocabulary/NoteNaming.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <map>

namespace notenaming_detail
{
using Row = NoteNameRow;

// Each row is indexed by pitch class or by semitones above a tonic, so an entry's position is its
// meaning. Rows differ only in how they write the same twelve steps: index 11 is "B" here and "Cb"
// in the next row.
constexpr Row flats { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
constexpr Row flatsWithCb { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "Cb" };
constexpr Row sharps { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
constexpr Row sharpsWithEs { "C", "C#", "D", "D#", "E", "E#", "F#", "G", "G#", "A", "A#", "B" };
constexpr Row cFlatMajor { "C", "Db", "D", "Eb", "Fb", "F", "Gb", "G", "Ab", "A", "Bb", "Cb" };
constexpr Row romanLower { "i", "bii", "ii", "biii", "iii", "iv", "#iv", "v", "bvi", "vi", "bvii", "vii" };
constexpr Row romanUpper { "I", "bII", "II", "bIII", "III", "IV", "#IV", "V", "bVI", "VI", "bVII", "VII" };
constexpr Row scaleDegrees { "1", "b2", "2", "b3", "3", "4", "#4", "5", "b6", "6", "b7", "7" };
constexpr Row minorKeyRoots { "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#", "A", "Bb", "B" };
// Index 0 is A here, so a pitch class counted from C must not be used on this row: index 3 is "C".
constexpr Row fromA { "A", "Bb", "B", "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab" };

// Rows 0..11 are the major keys by root, 12..23 the minor keys (each spelled as its relative
// major), then the keys that only enharmonic names reach, and the tables of numerals.
constexpr const Row* spellingRows[numSpellingRows] {
    &flats,        &flatsWithCb,  &sharps,       &flats,        &sharps, &flats,         &flats,
    &sharps,       &flatsWithCb,  &sharps,       &flats,        &sharps, // major
    &flats,        &sharps,       &flats,        &flats,        &sharps, &flatsWithCb,   &sharps,
    &flats,        &sharps,       &flats,        &flatsWithCb,  &sharps, // minor
    &cFlatMajor,   &sharpsWithEs, &sharpsWithEs, &sharps,       &flats,  &sharpsWithEs,  &sharpsWithEs,
    &sharpsWithEs, &sharpsWithEs, // Cb C# D# E# Fb F# G# A# B#
    &romanLower,   &romanUpper,   &scaleDegrees, &scaleDegrees, &flats,  &minorKeyRoots, &fromA,
};

// Positions in spellingRows, not free numbers. A row inserted before them shifts them, along with
// the numeral rows 33 to 36 that DegreeNaming.cpp uses.
constexpr int majorKeyNamesRow = 37;
constexpr int minorKeyRootsRow = 38;

// Matched as whole texts, so spelling decides: "Abm" is listed, while "G#m", the same pitch, is
// not.
constexpr const char* flatKeys[] {
    "F", "Bb", "Eb", "Ab", "Db", "Gb", "Cb", "Dm", "Gm", "Cm", "Fm", "Bbm", "Ebm", "Abm"
};

// General MIDI Level 1 percussion key map, keys 35..81.
constexpr int firstPercussionKey = 35;
// The order is the key order: key 38 is index 3, "Acoustic Snare".
constexpr const char* percussionNames[] {
    "Acoustic Bass Drum", "Bass Drum 1",   "Side Stick",     "Acoustic Snare", "Hand Clap",      "Electric Snare",
    "Low Floor Tom",      "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",   "Low Tom",        "Open Hi-Hat",
    "Low-Mid Tom",        "Hi-Mid Tom",    "Crash Cymbal 1", "High Tom",       "Ride Cymbal 1",  "Chinese Cymbal",
    "Ride Bell",          "Tambourine",    "Splash Cymbal",  "Cowbell",        "Crash Cymbal 2", "Vibraslap",
    "Ride Cymbal 2",      "Hi Bongo",      "Low Bongo",      "Mute Hi Conga",  "Open Hi Conga",  "Low Conga",
    "High Timbale",       "Low Timbale",   "High Agogo",     "Low Agogo",      "Cabasa",         "Maracas",
    "Short Whistle",      "Long Whistle",  "Short Guiro",    "Long Guiro",     "Claves",         "Hi Wood Block",
    "Low Wood Block",     "Mute Cuica",    "Open Cuica",     "Mute Triangle",  "Open Triangle",
};
// Catches a missing or extra name, which would shift the names after it; it cannot detect two
// names swapped.
static_assert (std::size (percussionNames) == 81 - 35 + 1);

/** The 21 key roots that have a spelling row of their own, built once on first use. */
const std::map<std::string, int>& keySpellingMap()
{
    // The values index spellingRows. Enharmonic roots have separate entries because they spell
    // differently: "B" is row 11 and "Cb" row 24, though both are pitch class 11. Initialisation
    // of a local static is thread-safe, so concurrent first lookups are fine.
    static const std::map<std::string, int> map {
        { "C", 0 },   { "Db", 1 },  { "D", 2 },   { "Eb", 3 },  { "E", 4 },   { "F", 5 },   { "Gb", 6 },
        { "G", 7 },   { "Ab", 8 },  { "A", 9 },   { "Bb", 10 }, { "B", 11 },  { "Cb", 24 }, { "C#", 25 },
        { "D#", 26 }, { "E#", 27 }, { "Fb", 28 }, { "F#", 29 }, { "G#", 30 }, { "A#", 31 }, { "B#", 32 },
    };
    return map;
}

// Expects an upper-case letter; chordRootIndex converts before calling.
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
    // The remainder takes the sign of the dividend in C++, so -1 % 12 is -1; adding 12 and
    // reducing again gives 11.
    return ((value % 12) + 12) % 12;
}

bool isMinorKeyName (const std::string& keyName)
{
    return !keyName.empty() && keyName.back() == 'm';
}

// Names the relative key from the original key's own row, so both share one spelling. For "Eb"
// with 9 semitones, 3 + 9 wraps to 0 and row 3 gives "C", to which the suffix adds "m".
std::string relativeKeyName (const std::string& keyName, int semitonesUp, const char* suffix)
{
    if (isNoKey (keyName))
        return keyName;

    const auto row = keyIndex (keyName);
    const auto name = spelledNoteName (wrapPitchClass (chordRootIndex (keyName.c_str()) + semitonesUp), row);
    // The name is null when keyIndex found no root and returned row -1; a std::string must not be
    // built from null.
    return std::string (name != nullptr ? name : "") + suffix;
}

/** The octave of a MIDI note as the program writes it: note / 12 - 1, rounding towards zero. */
std::string withOctave (const char* name, int note)
{
    return std::string (name) + std::to_string (note / 12 - 1);
}
} // namespace notenaming_detail

int chordRootIndex (const char* text, bool strictLength, bool unknownIsNone)
{
    // Tested on the untrimmed text and in upper case only, so a leading blank or a lower-case "n"
    // goes on to the letter test below.
    if (text == nullptr || text[0] == '\0' || text[0] == '%' || text[0] == 'N' || text[0] == 'X')
        return -1;

    std::string root (text);
    const auto first = root.find_first_not_of (" \t\r\n\f\v");

    if (first == std::string::npos)
        return -1;

    root = root.substr (first, root.find_last_not_of (" \t\r\n\f\v") - first + 1);

    // The length counts after trimming: " Bb " passes, "Am7" does not.
    if (strictLength && root.size() > 2)
        return -1;

    const auto upper = [] (char c) { return (char) std::toupper ((unsigned char) c); };
    // Upper-casing lets "b" serve as both note and flat, told apart by position: "bb" is B lowered
    // to 10.
    auto pitchClass = notenaming_detail::letterSemitones (upper (root[0]));

    if (pitchClass < 0)
        return unknownIsNone ? -1 : 0;

    if (root.size() > 1)
    {
        const auto accidental = upper (root[1]);

        // Wrapping matters at the ends of the octave: "Cb" goes from 0 to 11 and "B#" from 11 to
        // 0.
        if (accidental == 'B')
            pitchClass = notenaming_detail::wrapPitchClass (pitchClass - 1);
        else if (accidental == '#')
            pitchClass = notenaming_detail::wrapPitchClass (pitchClass + 1);
        else if (strictLength)
            return -1;
    }

    return pitchClass;
}

int noteNameToMidi (std::string text)
{
    if (text.empty())
        return -1;

    // Only a lower-case "b" counts as a flat here. In "CB4" the note is "C" and the rest, "B4",
    // then fails as an octave.
    const size_t noteLength = text.size() > 1 && (text[1] == '#' || text[1] == 'b') ? 2 : 1;
    const auto pitchClass = chordRootIndex (text.substr (0, noteLength).c_str(), true, true);

    if (pitchClass < 0)
        return -1;

    // Without a written octave this default makes the note equal its pitch class: (-1 + 1) * 12 +
    // 10 is 10 for "Bb".
    int octave = -1;

    if (text.size() > noteLength)
    {
        // A whole decimal number: from_chars takes an optional "-" but no "+", blanks or a
        // trailing remainder, and reports a number beyond the int range.
        const auto* first = text.data() + noteLength;
        const auto* last = text.data() + text.size();
        const auto [end, error] = std::from_chars (first, last, octave);

        if (error != std::errc() || end != last)
            return -1;
    }

    // Computed in long long because the octave may be near the int limit. "G9" gives 10 * 12 + 7 =
    // 127, the highest note; "C10" gives 132 and is refused.
    const auto note = ((long long) octave + 1) * 12 + pitchClass;
    return note >= 0 && note <= 127 ? (int) note : -1;
}

const char* pitchClassName (int pitchClass, bool sharps)
{
    if (pitchClass == -1)
        return "N";

    // Null is distinct from "N", so a caller must check before making a string unless its pitch
    // class is known to be in range.
    if (pitchClass < 0 || pitchClass > 11)
        return nullptr;

    return (sharps ? notenaming_detail::sharps : notenaming_detail::flats)[(size_t) pitchClass];
}

const char* spelledNoteName (int pitchClass, int row)
{
    if (pitchClass == -1)
        return "N";

    // Bounds both indices before the unchecked table access below. Row -1, which keyIndex returns
    // for no key, ends here as null.
    if (pitchClass < 0 || pitchClass > 11 || row < 0 || row >= numSpellingRows)
        return nullptr;

    return (*notenaming_detail::spellingRows[row])[(size_t) pitchClass];
}

const NoteNameRow& keySpellingRows (int row)
{
    // Returning a reference leaves no way to report a bad row, hence the fallback to row 0.
    return *notenaming_detail::spellingRows[row >= 0 && row < numSpellingRows ? row : 0];
}

// The whole text must match, so "Bbm" and "bb" find nothing and give null.
const NoteNameRow* keySpellingRowByName (std::string keyRoot)
{
    const auto& map = notenaming_detail::keySpellingMap();
    const auto found = map.find (keyRoot);
    return found != map.end() ? notenaming_detail::spellingRows[found->second] : nullptr;
}

void buildKeySpellingMap()
{
    // The call is made for its side effect of initialising the static map; repeating it does
    // nothing more.
    notenaming_detail::keySpellingMap();
}

const char* spelledNoteAbove (const char* rootText, int semitones, bool minor)
{
    // This also filters out a null text before its first character is read below.
    const auto root = chordRootIndex (rootText);

    if (root < 0)
        return "N";

    // For "G" with 3 semitones and minor, 7 + 3 = 10 reads "Bb" from the B flat row, where G's own
    // row holds "A#".
    const auto* row = keySpellingRowByName (minor && rootText[0] == 'G' ? "Bb" : rootText);

    // Reached by texts such as "Am7" that have a readable root but are not a bare key root; the
    // pitch class 0..11 is then the major row.
    if (row == nullptr)
        row = &keySpellingRows (root);

    return (*row)[(size_t) notenaming_detail::wrapPitchClass (root + semitones)];
}

int keyIndex (const std::string& keyName)
{
    if (isNoKey (keyName))
        return -1;

    const auto root = chordRootIndex (keyName.c_str());

    if (root < 0)
        return -1;

    // "F#m" gives 6 + 12 = 18, the row spelled like A major.
    return root + (notenaming_detail::isMinorKeyName (keyName) ? 12 : 0);
}

std::string keyDisplayName (const std::string& keyName, int semitones)
{
    using namespace notenaming_detail;

    // A text that names no root (a damaged song file's key) is no key, as keyIndex reads it.
    const auto root = chordRootIndex (keyName.c_str());

    if (isNoKey (keyName) || root < 0)
        return "-";

    // The index is wrapped and both rows below are fixed, so the lookups cannot return null. "Am"
    // up 4 is 9 + 4 = 13, wrapped to 1, which the minor row names "C#".
    const auto index = wrapPitchClass (semitones + root);

    if (isMinorKeyName (keyName))
        return std::string (spelledNoteName (index, minorKeyRootsRow)) + "m";

    return spelledNoteName (index, majorKeyNamesRow);
}

int compareKeyNames (const std::string& a, const std::string& b)
{
    using namespace notenaming_detail;

    if (isNoKey (a) || isNoKey (b))
        return 0;

    // A minor key's relative major lies 3 semitones up; the sum may reach 14, as the wrapping
    // below takes care of it.
    const auto relativeMajorRoot = [] (const std::string& key)
    { return chordRootIndex (key.c_str()) + (isMinorKeyName (key) ? 3 : 0); };

    const auto shift = wrapPitchClass (relativeMajorRoot (b) - relativeMajorRoot (a));
    // Folds 6..11 down to -6..-1: "C" to "G" is 7 and becomes -5. A tritone gives -6 in both
    // directions, so swapping the arguments does not always flip the sign.
    return shift < 6 ? shift : shift - 12;
}

std::string relativeMinorKeyName (const std::string& keyName)
{
    // Nine semitones up is the same pitch class as three down, where the relative minor lies.
    return notenaming_detail::relativeKeyName (keyName, 9, "m");
}

std::string relativeMajorKeyName (const std::string& keyName)
{
    return notenaming_detail::relativeKeyName (keyName, 3, "");
}

bool isFlatKey (const std::string& keyName)
{
    // An exact comparison against a short list; enharmonic names are not converted first.
    for (const auto* flatKey : notenaming_detail::flatKeys)
        if (keyName == flatKey)
            return true;

    return false;
}

bool isNoKey (const std::string& keyName)
{
    return keyName.empty() || keyName == "-";
}

std::string midiNoteName (int note, bool flats)
{
    if (note < 0 || note > 127)
        return {};

    // The flag is inverted because pitchClassName asks for sharps. The range check above keeps the
    // remainder within 0..11.
    return notenaming_detail::withOctave (pitchClassName (note % 12, !flats), note);
}

std::string noteNameWithOctave (int note, int row)
{
    // Only negative notes are refused, since their remainder could index before the row; notes
    // above 127 are still named.
    if (note < 0)
        return {};

    return notenaming_detail::withOctave (keySpellingRows (row)[(size_t) (note % 12)], note);
}

std::string frequencyNoteName (float frequency, float reference)
{
    // A frequency equal to the reference gives exactly 69. A zero frequency makes the logarithm
    // infinite and a negative one makes it NaN, which the next test catches.
    const float exact = 12.0f * (std::log2 (frequency) - std::log2 (reference)) + 69.0f;

    // Zero, negative or absurd frequencies have no note; the empty text keeps the cast defined.
    if (!std::isfinite (exact) || std::abs (exact) > 1.0e6f)
        return {};

    const int note = (int) std::round (exact);
    const int pitchClass = note % 12;
    // Notes below 0 have a negative remainder, so 12 is added before indexing: note -2 becomes 10,
    // "Bb". A remainder of -1 is named "N", as in pitchClassName.
    const std::string name = pitchClass == -1 ? "N" : notenaming_detail::flats[(size_t) ((pitchClass + 12) % 12)];
    return name + std::to_string (note / 12 - 1);
}

const char* percussionKeyName (int key)
{
    using namespace notenaming_detail;
    const auto index = key - firstPercussionKey;
    // Keys below 35 give a negative index, so both ends are tested before the table is read.
    return index >= 0 && index < (int) std::size (percussionNames) ? percussionNames[index] : nullptr;
}

const NoteNameRow& sharpNoteNames()
{
    // The reference is to a constant table and stays valid for the whole run.
    return notenaming_detail::sharps;
}

const NoteNameRow& flatNoteNames()
{
    return notenaming_detail::flats;
}
