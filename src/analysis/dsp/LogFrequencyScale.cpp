#include "analysis/dsp/LogFrequencyScale.h"

#include <cmath>

namespace logfrequencyscale_detail
{
/** The highest grid step whose frequency is not above f; a frequency that lies on the grid up to
    rounding counts as on it.
*/
int highestStepNotAbove (double f, double reference, int bandsPerOctave)
{
    return (int) std::floor (bandsPerOctave * std::log2 (f / reference) + 1e-9);
}
} // namespace logfrequencyscale_detail

LogFrequencyScale::LogFrequencyScale (int bandsPerOctaveToUse, double minimum, double reference)
    : bandsPerOctave (bandsPerOctaveToUse)
    , minimumFrequency (minimum)
    , referenceFrequency (reference)
{
    using namespace logfrequencyscale_detail;
    if (bandsPerOctave <= 0 || !(minimum > 0.0) || !(reference > 0.0) || minimum > 0.5)
        return;

    highestStep = highestStepNotAbove (0.5, reference, bandsPerOctave);
    const int lowestStep = highestStepNotAbove (minimum, reference, bandsPerOctave);
    numBands = highestStep - lowestStep + 1;
    if (numBands < 0)
        numBands = 0;
}

double LogFrequencyScale::getBandFrequency (int band) const noexcept
{
    return referenceFrequency * std::exp2 ((double) getBandStep (band) / (double) bandsPerOctave);
}
