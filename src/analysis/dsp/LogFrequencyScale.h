#pragma once

/** The band grid of the constant-Q analysis, with frequencies as fractions of the sample rate.

    Band centres lie at reference x 2^(k / bandsPerOctave) for whole k. The highest band is the
    highest grid frequency not above half the sample rate; the lowest is the highest grid frequency
    not above the minimum (so it lies up to one band step below it, or on it). Band 0 is the
    highest band, the last band the lowest.
*/
class LogFrequencyScale
{
public:
    /** bandsPerOctave above 0, minimumFrequency and referenceFrequency above 0 (fractions of the
        sample rate). Invalid values give a scale without bands.
    */
    LogFrequencyScale (int bandsPerOctave, double minimumFrequency, double referenceFrequency);

    int getBandsPerOctave() const noexcept { return bandsPerOctave; }
    double getMinimumFrequency() const noexcept { return minimumFrequency; }
    double getReferenceFrequency() const noexcept { return referenceFrequency; }

    int getNumBands() const noexcept { return numBands; }

    /** Centre of a band (0 = highest) as a fraction of the sample rate. */
    double getBandFrequency (int band) const noexcept;

    /** Grid step k of a band: its centre is reference x 2^(k / bandsPerOctave). */
    int getBandStep (int band) const noexcept { return highestStep - band; }

private:
    int bandsPerOctave = 0;
    double minimumFrequency = 0.0, referenceFrequency = 0.0;
    int highestStep = 0, numBands = 0;
};
