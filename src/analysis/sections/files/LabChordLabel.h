#pragma once

#include <string>

// Chord labels of the system in the colon syntax of ".lab" chord annotation files.
//
// The label split here follows the chord label grammar (root, ":" quality, "~" annotation, "/"
// bass; the tone list stays in the quality); it is kept to what the lab files need until the
// chord vocabulary offers the split and the degree names, which these should then call.

/** The parts of a chord label: root "N" and the rest empty for the empty label or "N"; otherwise
    bass "1" unless the label ends in exactly one "/" part.
*/
struct LabLabelParts
{
    std::string root = "N";
    std::string quality;
    std::string annotation;
    std::string bass;
};

LabLabelParts splitLabLabel (const std::string& label);

/** The label as a lab file writes it: "m" becomes "min", a quality starting "mm" becomes
    "minmaj..." and one starting with "m" and a non-letter "min..." ("m7" → "min7"), "6" becomes
    "maj6"; the annotation is dropped and a bass other than "1" kept ("A:7/3"). "N" stays "N".
*/
std::string toLabChordLabel (const std::string& label);

/** The degree name of the pitch class `to` above the root `from`: "1", "b2", "2" ... "b7", "7". */
const char* labDegreeName (int from, int to);
