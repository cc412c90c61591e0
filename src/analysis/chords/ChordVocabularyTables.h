#pragma once

#include <array>
#include <map>
#include <string>

/** Flags of the tones of a chord over two octaves: element i is set when the chord holds the tone
    i semitones above its root (14 is the ninth, 17 the eleventh, 21 the thirteenth).
*/
using ChordIntervalSet = std::array<bool, 24>;

/** Flags of twelve pitch classes, or of the twelve intervals of one octave above a root. */
using PitchClassSet = std::array<bool, 12>;

/** Triad names ("", "maj", "min", "m", "dim", "aug", "sus2", "sus4", "1", "5") to their tones. */
const std::map<std::string, ChordIntervalSet>& chordTriadIntervals();

/** Extension names ("7", "9", "11", "13", "maj7" ... "maj13", "6", "69", "7b5", "7alt") to the
    tones they add above a triad; extension rows never hold the root.
*/
const std::map<std::string, ChordIntervalSet>& chordExtensionIntervals();

/** The 37 chord qualities (long and display names) to their basic tones within one octave: the
    triad with its sixth or seventh; ninths, elevenths, thirteenths and alterations are left out,
    so "b9", "#11" and "13" read as a dominant seventh. Names are case-sensitive.
*/
const std::map<std::string, PitchClassSet>& chordToneTemplates();

/** The all-clear interval set, the value of a name that a table does not hold. */
const ChordIntervalSet& emptyChordIntervalSet();
