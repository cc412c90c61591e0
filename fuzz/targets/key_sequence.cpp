// A key sequence typed into the key trainer's settings: the keys' transpositions from a reference
// key, and the sequence written back as key names.
#include "FuzzInput.h"
#include "models/KeyTrainerDataModel.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = lyrevale::fuzz::asText (data, size);

    for (const auto* reference : { "C", "F#", "Bb", "" })
    {
        const auto shifts = KeyTrainerDataModel::computeTranspositions (text, reference);
        KeyTrainerDataModel::formatKeySequence (shifts, reference);
    }

    return 0;
}
