// What the stem engine reads from outside: the GPU support manifest "gpu-support.json" written by the
// installer, and the DSP settings a stem model carries in its metadata.
#include "FuzzInput.h"
#include "stems/GpuSupportManifest.h"
#include "stems/QuillonDspConfig.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    parseGpuSupportManifest (text);
    try
    {
        parseQuillonDspConfig (text, "spectrum_features", "stem_masks");
    }
    catch (const std::runtime_error&)
    {
    }
    return 0;
}
