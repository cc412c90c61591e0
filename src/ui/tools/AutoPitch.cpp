#include "ui/tools/AutoPitch.h"

#include "audio/DspDataModel.h"
#include "models/ChordsDataModel.h"

#include <cmath>

int AutoPitch::centsFor (float estimatedTuningHz)
{
    // A tuning that was never estimated (or is no frequency) reads as 440 Hz: nothing to correct.
    const double f = std::isfinite (estimatedTuningHz) && estimatedTuningHz > 0.0f ? (double) estimatedTuningHz : 440.0;

    // The note number on a scale where 220 Hz is 57 (12 log2 (f / 220) + 57), in single precision.
    const auto note = (float) (std::log (f / 220.0) * 17.31234049066756 + 57.0);
    const auto fraction = note - (float) (int) (note + 0.00001f);
    auto cents = fraction * 100.0f;

    if (cents >= 50.0f)
        cents -= 100.0f;

    const auto rounded = juce::roundToInt (cents);
    return std::abs (rounded) <= 3 ? 0 : -rounded;
}

void AutoPitch::apply (const ChordsDataModel& chords, DspDataModel& dsp)
{
    dsp.setPitch (0, 0, centsFor (chords.estimatedTuning.get()));
}
