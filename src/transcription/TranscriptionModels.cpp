#include "transcription/TranscriptionModels.h"

#include <ModelData.h>

#include <cstring>

namespace
{
ModelBytes findNamedResource (const char* resourceName)
{
    int size = 0;
    const auto* data = ModelData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return { data, (size_t) size };
}

bool isInstrumentNoteModel (const char* resourceName)
{
    return std::strcmp (resourceName, TranscriptionModelNames::noteGrandPiano) == 0
           || std::strcmp (resourceName, TranscriptionModelNames::noteGuitarDist) == 0;
}
} // namespace

ModelBytes findEmbeddedTranscriptionModel (const char* resourceName)
{
    if (resourceName == nullptr)
        return {};
    auto found = findNamedResource (resourceName);
    // A build without a network of its own for an instrument transcribes it with the default note network.
    if (found.isEmpty() && isInstrumentNoteModel (resourceName))
        found = findNamedResource (TranscriptionModelNames::noteDefault);
    return found;
}
