#include "transcription/TranscriptionModels.h"

#include <ModelData.h>

ModelBytes findEmbeddedTranscriptionModel (const char* resourceName)
{
    int size = 0;
    const auto* data = ModelData::getNamedResource (resourceName, size);
    if (data == nullptr || size <= 0)
        return {};
    return { data, (size_t) size };
}
