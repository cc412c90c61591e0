/*
 * Builds the windows and band weights of the chord features and applies the steps that reduce,
 * flatten, compress and scale a column of values. No state is kept between calls: results are
 * returned, written to an output vector, or put over the input, as logCompress, normalizeVector
 * and subtractBackground do. chordBandWeights gets its curves from gaussianBandWeights, and
 * subtractBackground runs sameConvolution twice, the second time on deviations from the first
 * result. baseNameOf stands apart and only cuts path strings.
 */
#include "analysis/chords/ChordFeatureMath.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// hz must be above 0, since log2 of 0 is minus infinity, which no int can hold.
int chordFeatureMidi (float hz)
{
    return (int) std::round ((std::log2 (hz) - 8.78136f) * 12.0f + 69.0f);
}

std::vector<float> hammingWindow (int n)
{
    if (n <= 0)
        return {};
    if (n == 1)
        return { 1.0f }; // the formula divides by n - 1; one point of a normalised window is 1

    std::vector<float> window ((size_t) n);
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
    {
        // For n = 3 the raw points are 0.08, 1 and 0.08; divided by their sum 1.16 they become
        // about 0.069, 0.862 and 0.069.
        window[(size_t) i] = (float) (0.54 - 0.46 * std::cos (2.0 * std::numbers::pi * i / (n - 1)));
        sum += window[(size_t) i];
    }
    for (auto& w : window)
        w = (float) (w / sum);
    return window;
}

// The weights peak at 1 on the centre note and are not scaled to a common sum. width must not be
// 0, as it is a divisor.
std::vector<float> gaussianBandWeights (int centre, int width, int firstMidi, int endMidi)
{
    std::vector<float> weights;
    weights.reserve ((size_t) std::max (0, endMidi - firstMidi));
    for (int m = firstMidi; m < endMidi; ++m)
    {
        const double d = m - centre;
        weights.push_back ((float) std::exp (-(d * d) / (2.0 * width * width)));
    }
    return weights;
}

std::vector<float> bandMask (int from, int to, int firstMidi, int endMidi)
{
    std::vector<float> mask ((size_t) std::max (0, endMidi - firstMidi), 0.0f);
    // Both ends are clamped to the range, so a band reaching outside it cannot index past the
    // mask: notes 20 to 40 over [24, 36) set all 12 entries.
    for (int m = std::max (from, firstMidi); m < std::min (to, endMidi); ++m)
        mask[(size_t) (m - firstMidi)] = 1.0f;
    return mask;
}

std::vector<std::vector<float>> chordBandWeights (int numBands, int firstMidi, int endMidi)
{
    if (numBands <= 0)
        return {};
    if (numBands == 1)
        return { std::vector<float> ((size_t) std::max (0, endMidi - firstMidi), 1.0f) };

    // The width shrinks as bands are added: 3 bands give 15 / 2 = 7.5, rounded to 8 semitones.
    const int width = (int) std::round (15.0f / ((float) (numBands + 1) * 0.5f));
    std::vector<std::vector<float>> weights;
    for (int j = 1; j <= numBands; ++j)
    {
        // Three bands have j / 4 - 0.5 = -0.25, 0 and 0.25, which puts the centres at 42, 60 and
        // 78.
        const int centre = (int) std::round (((float) j * (1.0f / (float) (numBands + 1)) - 0.5f) * 72.0f + 60.0f);
        weights.push_back (gaussianBandWeights (centre, width, firstMidi, endMidi));
    }
    return weights;
}

std::vector<float> sameConvolution (const std::vector<float>& x, const std::vector<float>& kernel)
{
    const auto n = x.size(), size = kernel.size();
    std::vector<float> y (n, 0.0f);
    if (size == 0 || n < size)
        return y;

    const auto half = size / 2;
    // Only positions where the whole kernel overlaps x are summed. With 5 values and a kernel of
    // 3, i runs from 2 to 4 and fills y[1] to y[3]; y[0] and y[4] are left for the edge fill.
    for (size_t i = size - 1; i < n; ++i)
    {
        float sum = 0.0f;
        for (size_t c = 0; c < size; ++c)
            sum += kernel[c] * x[i - c];
        y[i - half] = sum;
    }

    std::fill (y.begin(), y.begin() + (std::ptrdiff_t) half, y[half]);
    std::fill (y.end() - (std::ptrdiff_t) half, y.end(), y[n - 1 - half]);
    return y;
}

void logCompress (std::vector<float>& values, double gamma)
{
    for (auto& v : values)
        v = (float) std::log10 (1.0 + gamma * (double) v);
}

void normalizeVector (float* values, int n, int type, float threshold, bool uniformFallback, float fallbackValue)
{
    if (type == 0 || values == nullptr || n <= 0)
        return;

    // The extremes are read before anything is changed, because types 3 and 4 shift the values and
    // type 4 still needs the original ones.
    const auto [lowest, highest] = std::minmax_element (values, values + n);
    const float lo = *lowest, hi = *highest;

    float norm = 0.0f, fill = 0.0f;
    switch (type)
    {
        case 1:
            for (int i = 0; i < n; ++i)
                norm += std::abs (values[i]);
            fill = uniformFallback ? 1.0f / (float) n : fallbackValue;
            break;
        case 2:
        {
            float sum = 0.0f;
            for (int i = 0; i < n; ++i)
                sum += values[i] * values[i];
            norm = std::sqrt (sum);
            fill = uniformFallback ? 1.0f / std::sqrt ((float) n) : fallbackValue;
            break;
        }
        case 3:
        case 4:
            for (int i = 0; i < n; ++i)
                values[i] -= lo;
            // For 2, 4, 6 type 3 divides the shifted 0, 2, 4 by 4 and gives 0, 0.5, 1; type 4
            // divides by 6 and gives 0, 0.33, 0.67.
            norm = type == 3 ? hi - lo : std::max (std::abs (lo), hi);
            break;
        default:
            break; // an unknown type has no norm: the values become 0
    }

    // A zero norm fills as well, whatever the threshold, rather than dividing by it.
    if (!(norm > threshold) || norm == 0.0f)
    {
        std::fill (values, values + n, fill);
        return;
    }

    const float scale = 1.0f / norm;
    for (int i = 0; i < n; ++i)
        values[i] *= scale;
}

void sumSemitoneBins (const std::vector<float>& column, bool fromLastRow, int maxValues, int k,
                      const std::vector<float>& kernel, std::optional<float> threshold, std::vector<float>& out)
{
    // out must not be the same vector as column or kernel, since it is emptied before they are
    // read. An early return therefore leaves it empty.
    out.clear();
    const int numBins = (int) column.size();
    const int h = k / 2;
    if (maxValues <= 0 || k <= 0 || (int) kernel.size() < k || k - 1 - h >= numBins)
        return;

    const float* bins = column.data();
    auto bin = [bins, numBins, fromLastRow] (int q) { return fromLastRow ? bins[numBins - 1 - q] : bins[q]; };

    out.reserve ((size_t) maxValues);
    // The first window has only its upper half inside the column. With k = 5, h is 2 and kernel
    // entries 2 to 4 weight bins 0 to 2.
    float first = 0.0f;
    for (int c = h; c < k; ++c)
        first += kernel[(size_t) c] * bin (c - h);
    out.push_back (first);

    // Continuing with k = 5, the next windows cover bins 3 to 7 and 8 to 12, so the centres 0, 5
    // and 10 stay k bins apart.
    for (int p = k - h; (int) out.size() < maxValues && p + k - 1 < numBins; p += k)
    {
        float sum = 0.0f;
        for (int c = 0; c < k; ++c)
            sum += kernel[(size_t) c] * bin (p + c);
        out.push_back (sum);
    }

    if (threshold.has_value())
        for (auto& v : out)
            if (!(v > *threshold))
                v = 1e-13f;
}

void subtractBackground (std::vector<float>& x, const std::vector<float>& kernel, bool divideByDeviation,
                         float meanFloor, float varianceFloor, float fillValue)
{
    // Mean and variance are both finished before x is overwritten; computing them inside the loop
    // would mix cleaned values into the background.
    const auto mean = sameConvolution (x, kernel);
    std::vector<float> squares (x.size());
    for (size_t i = 0; i < x.size(); ++i)
        squares[i] = (x[i] - mean[i]) * (x[i] - mean[i]);
    const auto variance = sameConvolution (squares, kernel);

    for (size_t i = 0; i < x.size(); ++i)
    {
        // With divideByDeviation, a varianceFloor above 0 keeps the divisor from being 0. An x
        // shorter than the kernel has zero mean and variance, so positive floors turn it entirely
        // into fillValue.
        if (mean[i] >= meanFloor && variance[i] >= varianceFloor)
        {
            if (x[i] <= mean[i])
                x[i] = 0.0f;
            else
                x[i] = divideByDeviation ? (x[i] - mean[i]) / std::sqrt (variance[i]) : x[i] - mean[i];
        }
        else
        {
            x[i] = fillValue;
        }
    }
}

std::string baseNameOf (const std::string& path, bool stripExtension)
{
    // A backslash counts only when the path has no "/": "a/b\c.wav" gives "b\c.wav".
    auto slash = path.find_last_of ('/');
    if (slash == std::string::npos)
        slash = path.find_last_of ('\\');
    auto name = slash == std::string::npos ? path : path.substr (slash + 1);

    // Only the last extension goes, so "take.1.wav" becomes "take.1", and a name whose sole dot
    // comes first becomes empty.
    if (stripExtension)
        if (const auto dot = name.find_last_of ('.'); dot != std::string::npos)
            name.resize (dot);
    return name;
}
