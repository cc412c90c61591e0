/*
 * Turns a signal into beat times in three stages that runHpaBeatEstimate runs in order. The
 * samples become a log mel spectrogram, whose rises form an onset envelope; the autocorrelation of
 * that envelope gives one beat period for the whole signal; dynamic programming then links frames
 * about one period apart and walks back from the last strong score. Nothing is kept between calls,
 * and stages hand over plain vectors counted in envelope frames until the last step converts them
 * to seconds. Empty vectors or false carry a failure up to the caller.
 */
#include "analysis/beats/HpaBeatEstimator.h"

#include "analysis/chords/MathFunction.h"
#include "analysis/dsp/SignalHelpers.h"
#include "models/BeatPeriod.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <iostream>
#include <limits>

namespace hpa_beat_detail
{
constexpr int melBandCount = 40;
constexpr int estimatorFrameLength = 256;
constexpr int estimatorHop = 32;

// Frames of the spectrogram computed per call of the transform, so that only a slice of the power
// spectrogram is held at a time; the mel matrix is the only full-length result.
constexpr int framesPerSlice = 4096;

// Counts whole frames only, so leftover samples at the end are dropped: 320 samples with frames of
// 256 and a hop of 32 give 64 / 32 + 1 = 3.
int frameCountFor (int sampleCount, int frameLength, int hop)
{
    if (sampleCount < frameLength || hop < 1)
        return 0;

    return (sampleCount - frameLength) / hop + 1;
}

// Triangular mel filters over the bins of one frame: weights[j * binCount + k].
bool makeMelWeights (int sampleRate, int frameLength, int binCount, std::vector<double>& weights)
{
    // Each band needs a left edge, a peak and a right edge, and neighbours share them, so 40 bands
    // take 42 edges with 41 equal mel steps between them; the factor in step is 1 / 41 and must
    // change with melBandCount.
    constexpr int edgeCount = melBandCount + 2;
    const auto low = hz_to_mel (0.0, false);
    const auto high = hz_to_mel (sampleRate * 0.5, false);
    const auto step = (high - low) * 0.024390243902439025;

    double melEdges[edgeCount], edges[edgeCount];
    for (int i = 0; i < edgeCount; ++i)
        melEdges[i] = low + (double) i * step;

    if (!mel_to_hz (melEdges, edges, edgeCount, false))
        return false;

    weights.assign ((size_t) melBandCount * (size_t) binCount, 0.0);

    for (int j = 0; j < melBandCount; ++j)
    {
        const auto a = edges[j], c = edges[j + 1], b = edges[j + 2];
        for (int k = 0; k < binCount; ++k)
        {
            const auto f = (double) k * sampleRate / frameLength;
            const auto rising = (f - a) / (c - a);
            const auto falling = (b - f) / (b - c);
            // The smaller slope forms the triangle and is negative outside a .. b, where it is cut
            // to 0. Its height of 2 / (b - a) gives each triangle an area of 1 over frequency, so
            // the wide upper bands do not outweigh the narrow lower ones.
            weights[(size_t) j * (size_t) binCount + (size_t) k] =
                std::max (0.0, std::min (rising, falling)) * 2.0 / (b - a);
        }
    }

    return true;
}

// Computes y[n] = x[n] - x[n - 1] + 0.99 y[n - 1]: a sudden rise passes at full height, while a
// constant level fades by 1 % per frame.
void leakyDifferentiate (const std::vector<double>& input, std::vector<double>& envelope)
{
    static const double b[] = { 1.0, -1.0 };
    static const double a[] = { 1.0, -0.99 };
    envelope.assign (input.size(), 0.0);
    math_function::filter (b, 2, a, 2, input.data(), (int) input.size(), envelope.data());
}

// Full convolution with a Gaussian of the beat period, read from index period + 1 on; only the count values
// that are kept are computed.
void smoothWithPeriodGaussian (const double* envelope, int count, int period, std::vector<double>& smoothed)
{
    std::vector<double> kernel ((size_t) (2 * period + 1));
    for (int i = -period; i <= period; ++i)
    {
        // The kernel's standard deviation is period / 32 frames, about 5.4 for a period of 172. At
        // either end x is 32, where the Gaussian is practically 0, so cutting it there loses
        // nothing.
        const auto x = (double) i * 32.0 / (double) period;
        kernel[(size_t) (i + period)] = std::exp (-0.5 * x * x);
    }

    const auto kernelLength = (int) kernel.size();
    smoothed.assign ((size_t) count, 0.0);

    for (int k = 0; k < count; ++k)
    {
        // The kernel's centre has index period, so smoothed[k] is centred on envelope[k + 1].
        // beatestimate adds the same 1 when it turns frames into seconds; the two must change
        // together.
        const auto outputIndex = k + period + 1;
        // The bounds keep n inside the envelope and outputIndex - n inside the kernel, so values
        // beyond either end count as 0.
        const auto first = std::max (0, outputIndex - kernelLength + 1);
        const auto last = std::min (count - 1, outputIndex);
        double sum = 0.0;
        for (int n = first; n <= last; ++n)
            sum += envelope[n] * kernel[(size_t) (outputIndex - n)];
        smoothed[(size_t) k] = sum;
    }
}

double medianOfCopy (std::vector<double> values)
{
    if (values.empty())
        return 0.0;

    const auto last = (int) values.size() - 1;
    return math_function::medianOfRange (values.data(), 0, last, (int) values.size());
}
} // namespace hpa_beat_detail

void setHpaFrameParams (HpaFrameParams& params, int sampleRate, int frameLength)
{
    params.frameLength = frameLength;
    params.sampleRate = sampleRate;
}

std::vector<double> calculate_beat_strength (const double* samples, int sampleRate, int sampleCount, int frameLength,
                                             int hop, int& frames, int& bands)
{
    using namespace hpa_beat_detail;

    const auto frameCount = frameCountFor (sampleCount, frameLength, hop);
    const auto binCount = frameLength / 2 + 1;

    if (samples == nullptr || frameCount < 1 || sampleRate < 1)
    {
        std::cerr << "Error in function calculate_beat_strength: spectrogram error." << '\n';
        return {};
    }

    std::vector<double> weights;
    if (!makeMelWeights (sampleRate, frameLength, binCount, weights))
    {
        std::cerr << "Error in function calculate_beat_strength: mel2hz error." << '\n';
        return {};
    }

    std::vector<double> mel ((size_t) frameCount * melBandCount);
    std::vector<double> power ((size_t) framesPerSlice * (size_t) binCount);

    for (int firstFrame = 0; firstFrame < frameCount; firstFrame += framesPerSlice)
    {
        const auto sliceFrames = std::min (framesPerSlice, frameCount - firstFrame);
        // Covers exactly the samples of this slice's frames. The next slice starts one hop after
        // this one's last frame and so reads some samples again, which makes the frames the same
        // as in a single pass.
        const auto sliceLength = (sliceFrames - 1) * hop + frameLength;

        if (!stft_power (samples + (size_t) firstFrame * (size_t) hop, sliceLength, frameLength, frameLength, hop,
                         power.data(), sliceFrames, binCount))
        {
            std::cerr << "Error in function calculate_beat_strength: spectrogram error." << '\n';
            return {};
        }

        for (int t = 0; t < sliceFrames; ++t)
        {
            auto* magnitudes = power.data() + (size_t) t * (size_t) binCount;
            for (int k = 0; k < binCount; ++k)
                magnitudes[k] = std::sqrt (magnitudes[k]);

            auto* melRow = mel.data() + (size_t) (firstFrame + t) * melBandCount;
            for (int j = 0; j < melBandCount; ++j)
            {
                const auto* bandWeights = weights.data() + (size_t) j * (size_t) binCount;
                double sum = 0.0;
                for (int k = 0; k < binCount; ++k)
                    sum += magnitudes[k] * bandWeights[k];
                // Silence gives log (1) = 0 rather than minus infinity, and the logarithm lets
                // quiet onsets count beside loud ones.
                melRow[j] = std::log (1.0 + 100.0 * sum);
            }
        }
    }

    frames = frameCount;
    bands = melBandCount;
    return mel;
}

bool computeOnsetEnvelope (const double* samples, int sampleCount, int sampleRate, int frameLength, int hop,
                           std::vector<double>& envelope, int lag, int filterWidth)
{
    using namespace hpa_beat_detail;

    if (lag >= sampleCount || lag < 0)
        return false;

    int frames = 0, bands = 0;
    const auto mel = calculate_beat_strength (samples, sampleRate, sampleCount, frameLength, hop, frames, bands);

    // The envelope drops the last onset value, so it needs two frames to hold anything.
    if (mel.empty() || frames < 2)
        return false;

    // The first lag frames have no earlier frame to compare with and stay 0.
    std::vector<double> onsets ((size_t) frames, 0.0);
    std::vector<double> neighbourhoodMaximum;

    for (int t = lag; t < frames; ++t)
    {
        const auto* earlier = mel.data() + (size_t) (t - lag) * (size_t) bands;
        const auto* current = mel.data() + (size_t) t * (size_t) bands;
        // Comparing with the neighbours' maximum keeps energy that only moves to the next band
        // from counting as an onset: a band rising from 1 to 3 adds nothing if the band beside it
        // already held 3.
        movingMaximum (earlier, bands, filterWidth, neighbourhoodMaximum);

        double sum = 0.0;
        for (int j = 0; j < bands; ++j)
            sum += std::max (0.0, current[j] - neighbourhoodMaximum[(size_t) j]);
        onsets[(size_t) t] = sum;
    }

    // Leaves frames - 1 values, the length runHpaBeatEstimate works out for itself and passes on
    // to beatestimate.
    onsets.pop_back();
    leakyDifferentiate (onsets, envelope);
    return true;
}

bool computeFluxEnvelope (const double* samples, int sampleCount, int sampleRate, int frameLength, int hop,
                          std::vector<double>& envelope)
{
    using namespace hpa_beat_detail;

    int frames = 0, bands = 0;
    const auto mel = calculate_beat_strength (samples, sampleRate, sampleCount, frameLength, hop, frames, bands);

    if (mel.empty() || frames < 2)
        return false;

    std::vector<double> flux ((size_t) frames - 1);
    for (int t = 0; t + 1 < frames; ++t)
    {
        const auto* current = mel.data() + (size_t) t * (size_t) bands;
        const auto* next = current + bands;
        double sum = 0.0;
        for (int j = 0; j < bands; ++j)
            sum += std::max (0.0, next[j] - current[j]);
        // flux[t] holds the rise from frame t to t + 1, so there is one value fewer than frames;
        // the mean keeps its scale independent of the band count.
        flux[(size_t) t] = sum / (double) bands;
    }

    leakyDifferentiate (flux, envelope);
    return true;
}

// The period comes from at most the first 90 s, but the smoothing covers all count values.
// smoothed is written only on success.
bool estimateBeatPeriod (const double* envelope, int count, double preferredBpm, int sampleRate, int hop,
                         std::vector<double>& smoothed, int& period)
{
    period = 0;

    if (envelope == nullptr || count < 1 || sampleRate < 1 || hop < 1)
        return false;

    const auto fps = (double) sampleRate / (double) hop;
    const auto used = std::min (count, (int) std::floor (90.0 * fps + 0.5));
    // Lags reach 4 s. At 11025 Hz and a hop of 32 there are 344.53 frames per second, so maxLag is
    // 1378.
    const auto maxLag = (int) std::floor (4.0 * fps + 0.5);

    // Lags at or beyond the number of values correlate nothing; leaving them out keeps the transform's lag
    // range inside its length for short envelopes.
    const auto computedLags = std::min (maxLag, used - 1);
    std::vector<double> correlation ((size_t) (2 * computedLags + 1));
    if (!fft_xcorr (envelope, used, envelope, used, correlation.data(), computedLags))
    {
        std::cerr << "Error in function beatestimate: xcorr error!" << '\n';
        return false;
    }

    // Sized for maxLag even when fewer lags were computed; the rest stay 0, so the candidates
    // below can be looked up without another check.
    std::vector<double> weighted ((size_t) maxLag + 1, 0.0);
    for (int j = 0; j <= computedLags; ++j)
    {
        // A bell curve over the logarithm of the tempo, near 1 at preferredBpm. One octave away,
        // at 60 or 240 for 120 BPM, octaves is 0.7 and the weight about 0.78. The 0.1 avoids a
        // division by zero at lag 0.
        const auto octaves = 1.0098865286222742 * std::log (60.0 * fps / (((double) j + 0.1) * preferredBpm));
        // Lag 0 sits in the middle of the correlation, at index computedLags; only lags from there
        // on are read.
        weighted[(size_t) j] = correlation[(size_t) (computedLags + j)] * std::exp (-0.5 * octaves * octaves);
    }

    std::vector<char> peaks (weighted.size());
    if (!math_function::markLocalMaxima (weighted.data(), peaks.data(), (int) weighted.size()))
    {
        std::cerr << "Error in function beatestimate: localmax error!" << '\n';
        return false;
    }

    // Lag 0 is no period, so 0 can stand for no peak yet. On equal peaks the shorter lag stays.
    int best = 0;
    for (int j = 0; j < (int) weighted.size(); ++j)
        if (peaks[(size_t) j] != 0 && (best == 0 || weighted[(size_t) j] > weighted[(size_t) best]))
            best = j;

    // No peak at all (silence, or a signal without any periodicity): there is no period to work with.
    if (best == 0)
        return false;

    auto p = best;
    const auto bpmOfLag = [fps] (int lag) { return 60.0 * fps / (double) lag; };

    // Tempos of 180 BPM and above are halved: a lag of 100 frames, about 207 BPM, becomes 200.
    if (bpmOfLag (p) >= 180.0)
        p *= 2;

    int bestCandidate = 0;
    // Tries about a third, half, double and triple of the period, keeping those within 60 .. 180
    // BPM. For p = 344 (60 BPM) only 172 (120 BPM) qualifies: 114 is just above 180 BPM, and the
    // longer two are too slow.
    for (const auto candidate : { (int) std::floor (0.33 * p + 0.5), (int) std::floor ((p + 1) / 2.0), 2 * p, 3 * p })
    {
        if (candidate < 1 || candidate > maxLag)
            continue;

        const auto bpm = bpmOfLag (candidate);
        if (bpm < 60.0 || bpm > 180.0)
            continue;

        if (bestCandidate == 0 || weighted[(size_t) candidate] > weighted[(size_t) bestCandidate])
            bestCandidate = candidate;
    }

    // The winner is not weighed against p itself and can only shorten it. When the double or
    // triple wins, p stays as it is.
    if (bestCandidate != 0)
        p = std::min (p, bestCandidate);

    period = p;
    hpa_beat_detail::smoothWithPeriodGaussian (envelope, count, p, smoothed);
    return true;
}

std::vector<double> beatestimate (const double* envelope, int count, int sampleRate, int hop)
{
    std::vector<double> local;
    int period = 0;

    if (!estimateBeatPeriod (envelope, count, 120.0, sampleRate, hop, local, period))
        return {};

    // estimateBeatPeriod succeeds only for count of at least 1, so local holds a value here.
    const auto maxLocal = maxWithIndex (local.data(), count).first;

    std::vector<int> offsets;
    std::vector<double> transition;
    // A beat's predecessor lies between two periods and half a period back, from -344 to -86 for a
    // period of 172, farthest first. The weight is 1 at exactly one period and about 0.12 at
    // either limit.
    for (int d = -(int) std::floor (2.0 * period + 0.5); d <= -(int) std::floor ((period + 1) / 2.0); ++d)
    {
        const auto logRatio = std::log (-(double) d / (double) period);
        offsets.push_back (d);
        transition.push_back (std::exp (-4.5 * logRatio * logRatio));
    }

    std::vector<double> cumscore ((size_t) count), candidates (offsets.size());
    std::vector<int> backlink ((size_t) count);
    std::vector<char> leadIn ((size_t) count, 0);
    bool starting = true;

    for (int i = 0; i < count; ++i)
    {
        for (size_t c = 0; c < offsets.size(); ++c)
        {
            const auto from = i + offsets[c];
            // A predecessor before the first frame scores 0, so a path can begin at any early
            // frame.
            candidates[c] = from < 0 ? 0.0 : transition[c] * cumscore[(size_t) from];
        }

        const auto [bestScore, bestIndex] = maxWithIndex (candidates.data(), (int) candidates.size());
        // The best path so far counts 0.8 and the frame's own onset strength 0.2, so the score
        // stays on the scale of local instead of growing with the song's length.
        cumscore[(size_t) i] = 0.19999999999999996 * local[(size_t) i] + 0.8 * bestScore;

        // Only the unbroken quiet stretch at the start is marked. Once a frame reaches 1 % of the
        // maximum, starting stays false, and later pauses are bridged by ordinary links.
        if (starting && local[(size_t) i] < 0.01 * maxLocal)
        {
            backlink[(size_t) i] = -1;
            leadIn[(size_t) i] = 1;
        }
        else
        {
            starting = false;
            // If all candidates are 0, maxWithIndex returns the first, the farthest offset; for
            // frames near the start this gives a negative link, which ends the path.
            backlink[(size_t) i] = i + offsets[(size_t) bestIndex];
        }
    }

    std::vector<char> peaks ((size_t) count);
    if (!math_function::markLocalMaxima (cumscore.data(), peaks.data(), count))
    {
        std::cerr << "Error in function beatestimate: localmax error!" << '\n';
        return {};
    }

    std::vector<double> peakScores;
    for (int i = 0; i < count; ++i)
        if (peaks[(size_t) i] != 0)
            peakScores.push_back (cumscore[(size_t) i]);

    // Half the median peak score separates music from a fading end: with a median of 4, a last
    // peak of 1.5 is passed over and the path ends at the latest peak above 2.
    const auto threshold = 0.5 * hpa_beat_detail::medianOfCopy (peakScores);

    int end = -1;
    for (int i = count - 1; i >= 0 && end < 0; --i)
        if (peaks[(size_t) i] != 0 && cumscore[(size_t) i] > threshold)
            end = i;

    if (end < 0)
        return {};

    // Frames of the quiet lead-in end the path without becoming beats themselves: their envelope is
    // below 1 % of its maximum, so there is no onset to put a beat on. A beat too close to the start
    // for any predecessor also has a negative backlink, but it is a beat all the same: the first one.
    if (leadIn[(size_t) end] != 0)
        return {};

    std::vector<int> path { end };
    // Each link goes at least one frame back, so the walk ends. A link to frame 0 is not followed
    // either.
    while (backlink[(size_t) path.back()] > 0)
    {
        const auto previous = backlink[(size_t) path.back()];
        if (leadIn[(size_t) previous] != 0)
            break;
        path.push_back (previous);
    }

    std::vector<double> beats;
    beats.reserve (path.size());
    // The path was collected from the last beat to the first, so it is read backwards to give
    // ascending times. Frame 343 becomes 344 * 32 / 11025 = 0.998 s.
    for (auto it = path.rbegin(); it != path.rend(); ++it)
        beats.push_back ((double) (*it + 1) * hop / sampleRate);

    return beats;
}

bool runHpaBeatEstimate (const HpaFrameParams& params, const std::vector<double>& samples, std::vector<double>& beats,
                         const HpaProgressCallback& progress)
{
    using namespace hpa_beat_detail;

    const auto n = (std::int64_t) samples.size();
    // This is the frame count less one, the size of the envelope computed below. 320 samples give
    // 2, the shortest length accepted; 319 give 1.
    const auto envelopeLength = (n - estimatorFrameLength) < 0 ? -1 : (n - estimatorFrameLength) / estimatorHop;

    if (envelopeLength <= 1 || n > std::numeric_limits<int>::max())
        return false;

    std::vector<double> envelope;
    // With a lag of 2 and a width of 3, a rise is measured over 64 samples, against the band and
    // its two neighbours.
    if (!computeOnsetEnvelope (samples.data(), (int) n, params.sampleRate, estimatorFrameLength, estimatorHop, envelope,
                               2, 3))
        return false;

    if (progress && progress (30))
        return false;

    auto found = beatestimate (envelope.data(), (int) envelopeLength, params.sampleRate, estimatorHop);

    if (found.empty())
        return false;

    beats = std::move (found);

    // Stopping here returns false although beats has already been replaced.
    if (progress && progress (90))
        return false;

    return true;
}

void movingMaximum (const double* x, int n, int width, std::vector<double>& out)
{
    out.assign ((size_t) std::max (0, n), 0.0);
    if (n <= 0)
        return;

    // The window spans half on each side of its centre, so an even width acts like the next odd
    // one: 4 covers 5 values.
    const auto half = std::max (0, width / 2);

    if (width == 3)
    {
        out[0] = x[0];
        for (int k = 1; k < n - 1; ++k)
            out[(size_t) k] = std::max ({ x[k - 1], x[k], x[k + 1] });
        out[(size_t) (n - 1)] = x[n - 1];
        return;
    }

    // Indices of candidate maxima with decreasing values; the front is the maximum of the current window.
    std::deque<int> candidates;
    // The next index to enter the window. Every index enters and leaves the queue at most once, so
    // the time does not depend on width.
    int added = 0;

    for (int k = 0; k < n; ++k)
    {
        if (k < half)
        {
            out[(size_t) k] = x[0];
            continue;
        }
        if (k >= n - half)
        {
            out[(size_t) k] = x[n - 1];
            continue;
        }

        for (; added <= k + half; ++added)
        {
            // A value no larger than a later one can never be the maximum again. For 2, 5, 3, 4, 1
            // and a width of 5 the queue keeps 5, 4, 1, and the middle output is 5.
            while (!candidates.empty() && x[candidates.back()] <= x[added])
                candidates.pop_back();
            candidates.push_back (added);
        }

        // The index k + half was queued last and lies inside the window, so the queue cannot run
        // empty here.
        while (candidates.front() < k - half)
            candidates.pop_front();

        out[(size_t) k] = x[candidates.front()];
    }
}

std::pair<double, int> maxWithIndex (const double* x, int n)
{
    if (x == nullptr || n <= 0)
        return { std::numeric_limits<double>::lowest(), -1 };

    int index = 0;
    // The strict comparison keeps the first of equal values, which beatestimate's choice of
    // predecessor depends on.
    for (int i = 1; i < n; ++i)
        if (x[i] > x[index])
            index = i;

    return { x[index], index };
}

double bpmFromBeatTimes (const std::vector<double>& beats)
{
    const auto period = steadyBeatPeriod (beats.data(), beats.size());
    // Beats 0.5 s apart give 120.
    return period > 0.0 ? 60.0 / period : 0.0;
}
