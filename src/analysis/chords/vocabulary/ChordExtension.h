#pragma once

#include <array>
#include <string>
#include <utility>
#include <vector>

// How a chord quality divides into a base (the triad kind) and an extended form, and how its
// alterations move into a tone list. The chord label editor shows the two name lists as its
// "Base" and "Extended Form" buttons; simplification and chord notes read qualities through them.

/** The base qualities, in the order of the editor's buttons. */
inline constexpr std::array<const char*, 8> chordBaseNames { "maj", "min", "dim", "aug", "sus2", "sus4", "5", "1" };

/** The extended forms, in the order of the editor's buttons. */
inline constexpr std::array<const char*, 12> chordExtendedFormNames { "7",     "9",     "11", "13", "maj7", "maj9",
                                                                      "maj11", "maj13", "6",  "69", "7b5",  "alt7" };

/** The alterations that a quality may carry, in the order they are looked for. */
inline constexpr std::array<const char*, 4> chordAlterationNames { "b9", "#9", "#11", "b13" };

/** Splits a quality into its base and its extended form. The extended forms are looked for from
    the last ("alt7") to the first ("7"); the first found anywhere in the quality is the extension
    and the quality is cut before it. What is left is searched for the bases from "1" back to "maj"
    the same way; without one, "m" is "min" and the empty text is "maj". Returns the indices of
    the two in their lists, -1 for none (with an empty text): "min7" is min and 7, "m7b5" min and
    7b5, "7sus4" maj and 7 (the text after the 7 is dropped), "add9" no base and 9. The minor-major
    "mM7" (lower-cased "mm7") is min and maj7.
*/
std::pair<int, int> splitChordExtension (const std::string& quality, std::string& base, std::string& extension);

/** Moves the first alteration of a quality ("b9", "#9", "#11", "b13") into a list: the quality
    is cut before it and gets the extension that the alteration implies ("7" for the ninths, "9"
    for "#11", "11" for "b13"), so "b9" becomes "7" with "b9" listed. At most one per call.
*/
void extractChordAlterations (std::string& quality, std::vector<std::string>& alterations);
