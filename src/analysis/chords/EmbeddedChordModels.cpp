/*
 * Gives access to the bytes and size of the chord model image held in ModelData.
 */
#include "analysis/chords/EmbeddedChordModels.h"

#include <ModelData.h>

namespace embedded_chord_models
{
const void* getData() noexcept
{
    return ModelData::chord_models_bin;
}

std::size_t getSize() noexcept
{
    return (std::size_t) ModelData::chord_models_binSize;
}
} // namespace embedded_chord_models
