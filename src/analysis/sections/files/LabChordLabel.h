#pragma once

#include <string>

// Chord labels of the system in the colon syntax of ".lab" chord annotation files; the labels
// are read with the chord label grammar of the chord vocabulary.

/** The label as a lab file writes it: "m" becomes "min", a quality starting "mmaj" or "mm"
    becomes "minmaj..." ("mmaj7" and "mm7" are "minmaj7") and one starting with "m" and a non-letter "min..." ("m7" → "min7"), "6" becomes
    "maj6", the altered dominants "#9", "b9", "#11" and "b13" become "7(#9)" and so on; the annotation is dropped and a bass other than "1" kept ("A:7/3"). "N" stays "N".
*/
std::string toLabChordLabel (const std::string& label);

/** The chord quality as lab files spell it: "m" becomes "min", a quality starting "mmaj" or "mm"
    "minmaj..." and one starting with "m" and a non-letter "min..." ("m7" → "min7"); "6" becomes "maj6". Other
    qualities stay as they are.
*/
std::string toLabChordQuality (const std::string& quality);
