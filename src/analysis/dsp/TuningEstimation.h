#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

/** Parameters of the tuning estimate: the FFT length and the soft frequency limits of the pitch peaks. Peaks
    below lowRampStartHz or above highRampEndHz are ignored; their weight ramps up linearly between the two
    low edges and down between the two high edges. */
struct TuningEstimateParams
{
    std::int32_t fftLength = 4096;
    double lowRampStartHz = 100.0;
    double lowRampEndHz = 200.0;
    double highRampStartHz = 800.0;
    double highRampEndHz = 1600.0;
};

/** What estimate_tuning returns when it had no peaks to count (an empty or unusable signal, a single peak,
    peaks of equal strength). It is not a measurement: estimateTuning turns it into "no estimate". */
inline constexpr double failedTuningEstimate = -0.501;

/** The tuning offset of a recording from the equal-tempered grid at A4 = 440 Hz, in semitones (-0.5 … +0.501,
    in steps of 0.01), or no value when the signal gave nothing to measure. A signal without any pitch
    (silence, or too short for one frame) measures as in tune, 0.0. Pure computation; any thread.
*/
std::optional<double> estimateTuning (const double* samples, std::int64_t count, int sampleRate,
                                      const TuningEstimateParams& params);

/** The reference frequency of A4 in Hz for a tuning offset in semitones. */
double tuningOffsetToReferenceHz (double semitones);

/** The estimate itself: the centre of the most populated 0.01-semitone bin of the deviations of the stronger
    half of the pitch peaks; 0.0 when no peak was found, failedTuningEstimate when none could be counted.
    Diagnostics go to the standard error stream. */
double estimate_tuning (const double* samples, std::int64_t count, int sampleRate, int fftLength, double lowRampStartHz,
                        double lowRampEndHz, double highRampStartHz, double highRampEndHz);

/** Pitch peaks of every frame as a flat list of (frequency in Hz, weighted magnitude) pairs, frames in time
    order and peaks in ascending frequency within a frame. On bad input the list is the single pair (0, -99999). */
std::vector<double> ifptrack (const double* samples, std::int64_t count, int fftLength, int sampleRate,
                              double lowRampStartHz, double lowRampEndHz, double highRampStartHz, double highRampEndHz);

/** Instantaneous-frequency spectrogram: for frame h (hop H, Hann window of W samples centred in an N-point
    transform) and bin k < K, frequencies[h * K + k] is the frequency in Hz of the strongest sinusoid near bin k
    and spectrum[h * K + k] the normalised spectrum (imaginary part negated). The caller sizes both for
    floor ((count - W) / H) + 1 frames (none when count < W). Returns false, writing nothing, on bad arguments. */
bool ifgram (const double* samples, std::int64_t count, int N, int W, int H, int sampleRate, int K, double* frequencies,
             std::complex<double>* spectrum);
