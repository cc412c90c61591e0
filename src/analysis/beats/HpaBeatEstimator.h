#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

/** Frame parameters of the second beat estimator. The estimator itself always works with 256-sample
    frames and a hop of 32 at the signal's own rate; frameLength is kept for callers that size their own
    frames from the rate. */
struct HpaFrameParams
{
    std::int32_t frameLength = 256;
    std::int32_t sampleRate = 11025;
};

void setHpaFrameParams (HpaFrameParams& params, int sampleRate, int frameLength);

/** Progress in percent; returning true asks the estimator to stop. */
using HpaProgressCallback = std::function<bool (int percentage)>;

/** Beat tracker that needs no trained model: onset strength from a mel spectrogram, the beat period from its
    autocorrelation weighted towards 120 BPM, and beats placed by dynamic programming.

    Fills beats with ascending beat times in seconds and returns true; returns false (beats untouched) when
    the signal is shorter than 320 samples, has no measurable beat period (silence) or the callback asks to
    stop after the envelope. Runs on the calling thread.
*/
bool runHpaBeatEstimate (const HpaFrameParams& params, const std::vector<double>& samples, std::vector<double>& beats,
                         const HpaProgressCallback& progress);

/** Log-compressed 40-band mel spectrogram, frames × 40 row-major; empty when the signal is shorter than one
    frame. frames and bands are set only on success. */
std::vector<double> calculate_beat_strength (const double* samples, int sampleRate, int sampleCount, int frameLength,
                                             int hop, int& frames, int& bands);

/** Onset-strength envelope (frames − 1 values): the positive rise of each mel band above the maximum of its
    neighbourhood lag frames earlier, summed over the bands and passed through a leaky differentiator. */
bool computeOnsetEnvelope (const double* samples, int sampleCount, int sampleRate, int frameLength, int hop,
                           std::vector<double>& envelope, int lag, int filterWidth);

/** An alternative envelope: the mean positive mel-band flux between consecutive frames, through the same
    leaky differentiator. */
bool computeFluxEnvelope (const double* samples, int sampleCount, int sampleRate, int frameLength, int hop,
                          std::vector<double>& envelope);

/** Beat times in seconds (ascending) placed on the envelope by dynamic programming; empty when the envelope
    has no beat period or no usable score peak. */
std::vector<double> beatestimate (const double* envelope, int count, int sampleRate, int hop);

/** The tempo stage: the beat period in envelope frames (at least 1) and the envelope smoothed with a Gaussian
    of that period. Returns false, leaving period at 0, when the tempo-weighted autocorrelation has no peak. */
bool estimateBeatPeriod (const double* envelope, int count, double preferredBpm, int sampleRate, int hop,
                         std::vector<double>& smoothed, int& period);

/** Maximum over a centred window of width values; the first and last width / 2 outputs repeat the end values. */
void movingMaximum (const double* x, int n, int width, std::vector<double>& out);

/** The largest value and the index of its first occurrence; (lowest double, -1) for an empty range. */
std::pair<double, int> maxWithIndex (const double* x, int n);

/** 60 divided by the steady spacing of the beats (`steadyBeatPeriod`); 0 when fewer than two beats
    are given or they have no spacing.
*/
double bpmFromBeatTimes (const std::vector<double>& beats);
