/*
 * Estimates how far a recording lies from the 440 Hz semitone grid. estimateTuning calls
 * estimate_tuning, which gets pitch peaks from ifptrack and takes the fullest bin of a histogram
 * of their deviations. ifptrack walks the signal in slices: ifgram fills reused buffers with
 * instantaneous frequencies and spectra, then trackFramePeaks appends (frequency, magnitude) pairs
 * to one flat list. Failure travels as values: a marker pair from ifptrack leads to
 * failedTuningEstimate, which becomes an empty optional, while an empty peak list means 0.0.
 */
#include "analysis/dsp/TuningEstimation.h"

#include "analysis/dsp/RealFft.h"
#include "analysis/dsp/SignalHelpers.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <numbers>

namespace tuning_detail
{
constexpr double inverseTwoPi = 0.15915494309189535;

// Frames of the instantaneous-frequency spectrogram held at a time while peaks are tracked; the spectrogram
// of a whole song would otherwise take tens of megabytes for no gain.
constexpr std::int64_t framesPerSlice = 512;

bool isPowerOfTwo (int n)
{
    // A power of two has a single set bit, so clearing the lowest one leaves zero: 8 & 7 = 0, but
    // 6 & 5 = 4.
    return n > 0 && (n & (n - 1)) == 0;
}

int nextPowerOfTwoAbove (int n)
{
    // The result is strictly greater than n (5 gives 8, and 8 would give 16), so ifgram asks for
    // it only when N is not already a power of two.
    int m = 1;
    while (m <= n)
        m <<= 1;
    return m;
}

std::int64_t frameCountFor (std::int64_t count, int windowLength, int hop)
{
    // Only whole windows count: 4096 samples with a window of 2048 and a hop of 1024 give 2048 /
    // 1024 + 1 = 3 frames.
    return count >= windowLength ? (count - windowLength) / hop + 1 : 0;
}

std::vector<double> failedPitchList()
{
    // The marker looks like one ordinary peak. In estimate_tuning a single peak equals its own
    // median and is not counted, so bad input ends as failedTuningEstimate without a separate
    // check.
    return { 0.0, -99999.0 };
}

// Turns the bins of one frame into pitch peaks: runs of neighbouring bins that agree on one frequency.
void trackFramePeaks (const double* frequencies, const std::complex<double>* spectrum, int K, double goodSpread,
                      const TuningEstimateParams& limits, std::vector<double>& spread, std::vector<char>& good,
                      std::vector<double>& peaks)
{
    // The two end bins have one neighbour each and use a one-sided difference; the others span two
    // bins. K must be at least 2 here, which ifptrack ensures.
    spread[0] = frequencies[1] - frequencies[0];
    for (int k = 1; k < K - 1; ++k)
        spread[(size_t) k] = frequencies[k + 1] - frequencies[k - 1];
    spread[(size_t) (K - 1)] = frequencies[K - 1] - frequencies[K - 2];

    // Bins dominated by the same sinusoid report nearly the same frequency, so a small spread
    // marks a partial.
    for (int k = 0; k < K; ++k)
        good[(size_t) k] = std::abs (spread[(size_t) k]) < goodSpread ? 1 : 0;

    // A lone bin is noise, not a partial; clearing it cannot change its neighbours' verdict, as they had none.
    for (int k = 1; k < K - 1; ++k)
        if (good[(size_t) k] != 0 && good[(size_t) (k - 1)] == 0 && good[(size_t) (k + 1)] == 0)
            good[(size_t) k] = 0;

    for (int start = 0; start < K;)
    {
        if (good[(size_t) start] == 0)
        {
            ++start;
            continue;
        }

        int end = start;
        while (end + 1 < K && good[(size_t) (end + 1)] != 0)
            ++end;

        // A run becomes one peak: its frequency is the mean of the bin frequencies weighted by
        // magnitude, and its strength is the sum of the magnitudes.
        double magnitude = 0.0, weightedFrequency = 0.0;
        for (int k = start; k <= end; ++k)
        {
            const auto m = std::abs (spectrum[k]);
            magnitude += m;
            weightedFrequency += m * frequencies[k];
        }

        // A run without energy gets frequency 0 instead of a division by zero, and the
        // positive-frequency test below then drops it.
        auto frequency = magnitude == 0.0 ? 0.0 : weightedFrequency / magnitude;
        // Advancing before the limit checks matters, because the continue below would otherwise
        // revisit the same run forever.
        start = end + 1;

        if (frequency > limits.highRampEndHz)
        {
            // Zero serves as the rejected mark: such a peak fails the final test even when the low
            // limit is 0 or negative.
            frequency = 0.0;
            magnitude = 0.0;
        }
        else if (frequency > limits.highRampStartHz)
        {
            // With the default limits, a peak at 1200 Hz keeps (1600 - 1200) / 800 = half of its
            // magnitude.
            magnitude *=
                std::max (0.0, (limits.highRampEndHz - frequency) / (limits.highRampEndHz - limits.highRampStartHz));
        }

        if (frequency < limits.lowRampStartHz)
            continue;

        if (frequency < limits.lowRampEndHz)
            magnitude *= (frequency - limits.lowRampStartHz) / (limits.lowRampEndHz - limits.lowRampStartHz);

        if (frequency > 0.0)
        {
            peaks.push_back (frequency);
            peaks.push_back (magnitude);
        }
    }
}
} // namespace tuning_detail

bool ifgram (const double* samples, std::int64_t count, int N, int W, int H, int sampleRate, int K, double* frequencies,
             std::complex<double>* spectrum)
{
    using namespace tuning_detail;

    if (samples == nullptr || count < 1)
    {
        std::cerr << "Error in ifgram: the signal size is 0." << '\n';
        return false;
    }

    // Bins past the transform's half length do not exist; asking for them is a parameter error too.
    const auto M = isPowerOfTwo (N) ? N : nextPowerOfTwoAbove (N);
    // K is limited by the padded length M, since each row reads K bins from a half spectrum of M /
    // 2 + 1 values.
    if (N < 4 || W < 1 || H < 1 || sampleRate < 1 || K < 1 || K > M / 2 + 1)
    {
        std::cerr << "Error in ifgram: the parameters are not correct." << '\n';
        return false;
    }

    if (frequencies == nullptr || spectrum == nullptr)
    {
        std::cerr << "Error in ifgram: can not write the output data." << '\n';
        return false;
    }

    if (M != N)
        std::cerr << "Warning in function ifgram: the fft length is not 2^{K}, pad slience at the end!";

    const auto frames = frameCountFor (count, W, H);
    // A signal shorter than one window is not an error: the arguments passed the checks and there
    // are no rows to write.
    if (frames == 0)
        return true;

    constexpr auto pi = std::numbers::pi;
    // T is the window's duration in seconds, which puts the derivative window in units per second,
    // matching omega in radians per second below.
    const auto T = (double) W / (double) sampleRate;
    std::vector<double> window ((size_t) W), derivativeWindow ((size_t) W);
    double windowSum = 0.0;

    for (int i = 0; i < W; ++i)
    {
        const auto angle = 2.0 * pi * (double) i / (double) W;
        window[(size_t) i] = 0.5 * (1.0 - std::cos (angle));
        derivativeWindow[(size_t) i] = -(pi / T) * std::sin (angle);
        windowSum += window[(size_t) i];
    }

    // Scaling by 2 / windowSum makes the magnitude of a sinusoid centred on a bin equal to its
    // amplitude, whatever the window length.
    const auto norm = 2.0 / windowSum;
    // The offset is negative when W exceeds N. For N = 8 and W = 4 it is 2: the frame fills
    // positions 2 to 5, and the rotation by 4 brings the window's peak from position 4 to position
    // 0.
    const auto frameOffset = (N - W) / 2;
    const auto rotation = N / 2;

    RealFft fft (M);
    std::vector<double> windowed ((size_t) M), derivative ((size_t) M);
    std::vector<double> windowedRe ((size_t) M / 2 + 1), windowedIm ((size_t) M / 2 + 1);
    std::vector<double> derivativeRe ((size_t) M / 2 + 1), derivativeIm ((size_t) M / 2 + 1);

    for (std::int64_t h = 0; h < frames; ++h)
    {
        const auto* u = samples + h * H;
        std::fill (windowed.begin(), windowed.end(), 0.0);
        std::fill (derivative.begin(), derivative.end(), 0.0);

        // The windowed frame sits in the middle of the first N positions (only its middle N samples when the
        // window is longer than the transform)...
        const auto first = std::max (0, frameOffset);
        const auto last = std::min (N, frameOffset + W);
        for (int i = first; i < last; ++i)
        {
            const auto j = i - frameOffset;
            windowed[(size_t) i] = window[(size_t) j] * u[j];
            derivative[(size_t) i] = derivativeWindow[(size_t) j] * u[j];
        }

        // ... and is rotated so that its centre comes first: the phases then refer to the frame's centre.
        std::rotate (windowed.begin(), windowed.begin() + rotation, windowed.begin() + N);
        std::rotate (derivative.begin(), derivative.begin() + rotation, derivative.begin() + N);

        fft.forward (derivative.data(), derivativeRe.data(), derivativeIm.data());
        fft.forward (windowed.data(), windowedRe.data(), windowedIm.data());

        auto* rowFrequencies = frequencies + h * K;
        auto* rowSpectrum = spectrum + h * K;

        for (int k = 0; k < K; ++k)
        {
            const auto omega = 2.0 * pi * (double) k * (double) sampleRate / (double) N;
            const auto a = windowedRe[(size_t) k];
            const auto b = windowedIm[(size_t) k];
            // The derivative spectrum is combined with omega times the windowed one. In the
            // quotient below, the omega terms reduce to the bin's own frequency, and the
            // derivative terms add the offset of the sinusoid from it.
            const auto da = derivativeRe[(size_t) k] - omega * b;
            const auto db = derivativeIm[(size_t) k] + omega * a;
            // An all-zero bin would divide 0 by 0; the guard makes the denominator 1 and the
            // frequency 0.
            const auto guard = (a == 0.0 && b == 0.0) ? 1.0 : 0.0;

            rowFrequencies[k] = (a * db - b * da) / (a * a + b * b + guard) * inverseTwoPi;
            rowSpectrum[k] = { norm * a, -norm * b };
        }
    }

    return true;
}

std::vector<double> ifptrack (const double* samples, std::int64_t count, int fftLength, int sampleRate,
                              double lowRampStartHz, double lowRampEndHz, double highRampStartHz, double highRampEndHz)
{
    using namespace tuning_detail;

    if (samples == nullptr || count < 1)
    {
        std::cerr << "Error in ifptrack: the signal size is 0." << '\n';
        return failedPitchList();
    }

    // K covers the bins up to highRampEndHz, rounded to the nearest: 4096 / 44100 * 1600 + 0.5 is
    // about 149.1, giving 149. The conditional keeps a zero sample rate out of the division before
    // the checks below run.
    const auto K = fftLength < 1 || sampleRate < 1
                       ? 0
                       : (int) std::floor ((double) fftLength / (double) sampleRate * highRampEndHz + 0.5);

    // The peak search compares each bin with both neighbours and the hop is a quarter of the FFT length,
    // so shorter transforms or fewer than two bins cannot be tracked.
    if (fftLength < 4 || sampleRate < 1 || K < 2)
    {
        std::cerr << "Error in ifptrack: the parameters are not correct." << '\n';
        return failedPitchList();
    }

    const auto W = (int) std::floor (fftLength * 0.5);
    const auto H = (int) std::floor (fftLength * 0.25);
    const auto frames = frameCountFor (count, W, H);
    const TuningEstimateParams limits { fftLength, lowRampStartHz, lowRampEndHz, highRampStartHz, highRampEndHz };
    // The limit is three quarters of a bin spacing, about 8.1 Hz for 4096 points at 44100 Hz.
    const auto goodSpread = 0.75 * (double) sampleRate / (double) fftLength;

    const auto sliceCapacity = std::min<std::int64_t> (std::max<std::int64_t> (frames, 1), framesPerSlice);
    std::vector<double> frequencies ((size_t) (sliceCapacity * K));
    std::vector<std::complex<double>> spectrum ((size_t) (sliceCapacity * K));
    std::vector<double> spread ((size_t) K);
    std::vector<char> good ((size_t) K);
    std::vector<double> peaks;

    // An empty signal still goes through the transform once, so that its parameter checks apply.
    for (std::int64_t firstFrame = 0; firstFrame < std::max<std::int64_t> (frames, 1); firstFrame += sliceCapacity)
    {
        // The last slice may be shorter; with no frames at all this is 0, so the tracking loop is
        // skipped.
        const auto sliceFrames = std::min (sliceCapacity, frames - firstFrame);
        // This length yields exactly sliceFrames windows in ifgram, so the buffers cannot overrun.
        // Neighbouring slices share W - H samples but no frame, and the peaks come out as they
        // would in a single pass.
        const auto sliceLength = frames == 0 ? count : (sliceFrames - 1) * H + W;

        if (!ifgram (samples + firstFrame * H, sliceLength, fftLength, W, H, sampleRate, K, frequencies.data(),
                     spectrum.data()))
        {
            std::cerr << "Error in function ifptrack.";
            return failedPitchList();
        }

        for (std::int64_t h = 0; h < sliceFrames; ++h)
            trackFramePeaks (frequencies.data() + h * K, spectrum.data() + h * K, K, goodSpread, limits, spread, good,
                             peaks);
    }

    return peaks;
}

double estimate_tuning (const double* samples, std::int64_t count, int sampleRate, int fftLength, double lowRampStartHz,
                        double lowRampEndHz, double highRampStartHz, double highRampEndHz)
{
    using namespace tuning_detail;

    const auto pitches =
        ifptrack (samples, count, fftLength, sampleRate, lowRampStartHz, lowRampEndHz, highRampStartHz, highRampEndHz);

    if (pitches.empty())
    {
        std::cerr << "Estimate tuning didn't find any pitches!" << std::endl;
        return 0.0;
    }

    const auto peakCount = pitches.size() / 2;
    std::vector<double> magnitudes (peakCount);
    for (size_t i = 0; i < peakCount; ++i)
        magnitudes[i] = pitches[2 * i + 1];

    // Sorting a separate copy leaves the frequency and magnitude pairs in pitches aligned for the
    // counting loop.
    std::sort (magnitudes.begin(), magnitudes.end());
    const auto median = peakCount % 2 == 1 ? magnitudes[peakCount / 2]
                                           : (magnitudes[peakCount / 2 - 1] + magnitudes[peakCount / 2]) * 0.5;

    // With this value as lower edge, bin 0 can never match and its count stays 0. Bins 1 to 100
    // are 0.01 wide, centred on -0.50 to 0.49, and bin 101 takes everything above 0.495.
    constexpr auto notCounted = std::numeric_limits<double>::max();
    constexpr int binCount = 102;
    double edges[binCount + 1];
    edges[0] = notCounted;
    for (int j = 0; j <= 100; ++j)
        edges[j + 1] = (double) j * 0.01 - 0.505;
    edges[binCount] = notCounted;

    int counts[binCount] = {};

    for (size_t i = 0; i < peakCount; ++i)
    {
        // The comparison is strict, so a single peak or peaks of equal strength leave nothing to
        // count.
        if (!(pitches[2 * i + 1] > median))
            continue;

        const auto semitones = 12.0 * hz_to_octaves (pitches[2 * i]);
        // The nearest semitone is subtracted, leaving a value from -0.5 up to but not including
        // 0.5. For 445 Hz, semitones is about 48.196, the deviation is 0.196, and the bin centred
        // on 0.20 is counted.
        const auto deviation = semitones - std::floor (semitones + 0.5);

        if (std::isnan (deviation))
            continue;

        for (int b = 0; b < binCount; ++b)
        {
            if (edges[b] <= deviation && deviation <= edges[b + 1])
            {
                // Neighbouring bins share an edge, so stopping at the first match counts a value
                // on the edge once, in the lower bin.
                ++counts[b];
                break;
            }
        }
    }

    // Starting from the always-empty bin 0 means best stays 0 only when nothing was counted. On a
    // tie the lower deviation wins.
    int best = 0;
    for (int b = 1; b < binCount; ++b)
        if (counts[b] > counts[best])
            best = b;

    if (best == 0)
        return failedTuningEstimate;

    // The last bin has no finite upper edge, so averaging its edges would be meaningless and a
    // fixed value stands for it.
    if (best == binCount - 1)
        return 0.501;

    return (edges[best] + edges[best + 1]) * 0.5;
}

std::optional<double> estimateTuning (const double* samples, std::int64_t count, int sampleRate,
                                      const TuningEstimateParams& params)
{
    const auto semitones = estimate_tuning (samples, count, sampleRate, params.fftLength, params.lowRampStartHz,
                                            params.lowRampEndHz, params.highRampStartHz, params.highRampEndHz);

    // Exact comparison works because the constant is returned unchanged and the lowest bin centre
    // is about -0.5, so no measurement equals it.
    if (semitones == failedTuningEstimate)
        return std::nullopt;

    return semitones;
}

double tuningOffsetToReferenceHz (double semitones)
{
    // The factor is 1 / 12 octave per semitone: an offset of 0.2 gives about 445.1 Hz.
    return 440.0 * std::pow (2.0, semitones * 0.08333333333333333);
}
