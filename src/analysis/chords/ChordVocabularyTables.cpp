/*
 * Builds the constant tables that turn chord names into flags of semitones above a root. Each
 * table is a function-local static, so it is built on the first call, once even if several threads
 * arrive together, and callers share it by const reference for the rest of the program.
 */
#include "analysis/chords/ChordVocabularyTables.h"

#include <initializer_list>

namespace chord_vocabulary_detail
{
template<typename Set>
Set setOf (std::initializer_list<int> semitones)
{
    // Starts all clear and sets one flag per listed semitone. The index is not range-checked, so a
    // value must stay below 12 for a PitchClassSet and below 24 for a ChordIntervalSet.
    Set set {};
    for (auto s : semitones)
        set[(size_t) s] = true;
    return set;
}

// These are function pointers with constant initialisers, so they are ready even for a table built
// during static initialisation.
const auto intervals = setOf<ChordIntervalSet>;
const auto pitchClasses = setOf<PitchClassSet>;
} // namespace chord_vocabulary_detail

const std::map<std::string, ChordIntervalSet>& chordTriadIntervals()
{
    using chord_vocabulary_detail::intervals;

    static const std::map<std::string, ChordIntervalSet> table {
        { "", intervals ({ 0, 4, 7 }) },     { "maj", intervals ({ 0, 4, 7 }) },  { "min", intervals ({ 0, 3, 7 }) },
        { "m", intervals ({ 0, 3, 7 }) },    { "dim", intervals ({ 0, 3, 6 }) },  { "aug", intervals ({ 0, 4, 8 }) },
        { "sus2", intervals ({ 0, 2, 7 }) }, { "sus4", intervals ({ 0, 5, 7 }) }, { "1", intervals ({ 0 }) },
        { "5", intervals ({ 0, 7 }) },
    };
    return table;
}

const std::map<std::string, ChordIntervalSet>& chordExtensionIntervals()
{
    using chord_vocabulary_detail::intervals;

    // A row holds only what is added to a triad: "9" joined with "min" gives 0, 3, 7, 10 and 14.
    // The ninth stays at 14, an octave above the 2 of "sus2", so the two remain distinct.
    static const std::map<std::string, ChordIntervalSet> table {
        { "7", intervals ({ 10 }) },
        { "9", intervals ({ 10, 14 }) },
        { "11", intervals ({ 10, 14, 17 }) },
        { "13", intervals ({ 10, 14, 17, 21 }) },
        { "maj7", intervals ({ 11 }) },
        { "maj9", intervals ({ 11, 14 }) },
        { "maj11", intervals ({ 11, 14, 17 }) },
        { "maj13", intervals ({ 11, 14, 17, 21 }) },
        { "6", intervals ({ 9 }) },
        { "69", intervals ({ 9, 14 }) },
        { "7b5", intervals ({ 6, 10 }) },
        { "7alt", intervals ({ 10 }) },
    };
    return table;
}

const std::map<std::string, PitchClassSet>& chordToneTemplates()
{
    using chord_vocabulary_detail::pitchClasses;

    // The shared sets are declared before the table because its rows copy them. Different chords
    // can hold the same pitch classes: major6 on C and minor7 on A both give 0, 4, 7 and 9, so
    // only the root tells them apart.
    static const auto major = pitchClasses ({ 0, 4, 7 });
    static const auto minor = pitchClasses ({ 0, 3, 7 });
    static const auto dominant7 = pitchClasses ({ 0, 4, 7, 10 });
    static const auto major7 = pitchClasses ({ 0, 4, 7, 11 });
    static const auto minor7 = pitchClasses ({ 0, 3, 7, 10 });
    static const auto minorMajor7 = pitchClasses ({ 0, 3, 7, 11 });
    static const auto major6 = pitchClasses ({ 0, 4, 7, 9 });
    static const auto minor6 = pitchClasses ({ 0, 3, 7, 9 });

    static const std::map<std::string, PitchClassSet> table {
        { "", major },
        { "maj", major },
        { "min", minor },
        { "m", minor },
        { "aug", pitchClasses ({ 0, 4, 8 }) },
        { "dim", pitchClasses ({ 0, 3, 6 }) },
        { "sus4", pitchClasses ({ 0, 5, 7 }) },
        { "sus2", pitchClasses ({ 0, 2, 7 }) },
        { "7", dominant7 },
        { "maj7", major7 },
        { "min7", minor7 },
        { "m7", minor7 },
        { "minmaj7", minorMajor7 },
        { "mm7", minorMajor7 },
        { "maj6", major6 },
        { "6", major6 },
        { "min6", minor6 },
        { "m6", minor6 },
        { "dim7", pitchClasses ({ 0, 3, 6, 9 }) },
        { "hdim7", pitchClasses ({ 0, 3, 6, 10 }) },
        { "maj9", major7 },
        { "min9", minor7 },
        { "m9", minor7 },
        { "9", dominant7 },
        { "b9", dominant7 },
        { "#9", dominant7 },
        { "min11", minor7 },
        { "m11", minor7 },
        { "11", dominant7 },
        { "#11", dominant7 },
        { "maj13", major7 },
        { "min13", minor7 },
        { "m13", minor7 },
        { "13", dominant7 },
        { "b13", dominant7 },
        { "1", pitchClasses ({ 0 }) },
        { "5", pitchClasses ({ 0, 7 }) },
    };
    return table;
}

const ChordIntervalSet& emptyChordIntervalSet()
{
    // Static storage lets a failed lookup return a reference that stays valid.
    static const ChordIntervalSet none {};
    return none;
}
