// The MusicXML export's remembered instrument presets, as the settings file holds them: whatever the
// text, reading gives presets with a name and a staff in range, whose own text reads back as the same.
#include "FuzzInput.h"
#include "songsheet/InstrumentExportPresets.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto presets = InstrumentExportPresets::fromText (lyrevale::fuzz::asText (data, size));
    if (presets.size() < InstrumentExportPresets::defaults().size())
        std::abort();
    for (const auto& p : presets)
        if (p.instrumentName.trim().isEmpty() || p.staffLayout < 0 || p.staffLayout > 3)
            std::abort();
    if (InstrumentExportPresets::fromText (InstrumentExportPresets::toText (presets)) != presets)
        std::abort();
    return 0;
}
