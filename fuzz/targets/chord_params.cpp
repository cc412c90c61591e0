// JSON configurations of chord-model training and evaluation runs, with their feature and
// classifier parameter sets. A broken file is refused with a message; nothing may escape.
#include "FuzzInput.h"
#include "analysis/chords/ChordParamsJson.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const std::string text (reinterpret_cast<const char*> (data), size);

    ChordExperimentConfig config;
    std::string error;
    if (readChordExperimentConfigText (text, config, &error))
    {
        // What was read writes out and reads back the same.
        const auto written = chordExperimentConfigToJson (config).dump (-1, ' ', false, nlohmann::json::error_handler_t::replace);
        ChordExperimentConfig again;
        if (!readChordExperimentConfigText (written, again, &error))
            __builtin_trap();
        std::ostringstream features;
        writeFeatureParams (features, again.features);
    }
    return 0;
}
