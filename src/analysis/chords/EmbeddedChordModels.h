#pragma once

#include <array>
#include <cstddef>
#include <string_view>

/** The chord models built into the program: one "ChordModels" image with the feature
    parameters and five model sets (one per chroma sub-band) of the same mixtures in the same
    order. The image is trained on the song factory's generated songs from the program's own chord
    features (tools/train_chords) and checked in as resources/models/chord_models.bin.
*/
namespace embedded_chord_models
{
/** The image's bytes (read-only, for the life of the program) and their number. */
const void* getData() noexcept;
std::size_t getSize() noexcept;

/** Size of the image: a 208-byte file head and five sets of 959,691 bytes. */
inline constexpr std::size_t imageSize = 4798663;

/** The names of the mixtures of every set, in stored order: a chord quality relative to the
    root, with "/" and the bass as an interval above the root for inversions. */
inline constexpr std::array<std::string_view, 34> modelNames {
    "7",     "maj/3", "min/5", "dim",   "maj/5", "min",     "min/b3", "maj",  "sus4", "5",     "sus2", "maj6",
    "1",     "aug",   "maj/7", "min7",  "maj/2", "min/b7",  "min11",  "maj7", "maj/b7", "#9",  "maj9", "13",
    "11",    "min9",  "minmaj7", "dim7", "#11",  "9",       "hdim7",  "b9",   "maj13", "min13"
};
} // namespace embedded_chord_models
