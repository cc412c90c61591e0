#include "analysis/chords/NoteNaming.h"

#include <cmath>

namespace notenaming_detail
{
constexpr const char* flatNames[12] { "C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B" };
} // namespace notenaming_detail

std::string frequencyNoteName (float frequency, float reference)
{
    const float exact = 12.0f * (std::log2 (frequency) - std::log2 (reference)) + 69.0f;
    const int note = (int) std::round (exact);
    const int pitchClass = note % 12;
    const std::string name = pitchClass == -1 ? "N" : notenaming_detail::flatNames[(pitchClass + 12) % 12];
    return name + std::to_string (note / 12 - 1);
}
