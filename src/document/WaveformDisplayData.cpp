/*
 * Reduces audio samples to packed 8-bit minimum and maximum points, one row per channel, as blocks
 * arrive in order. Both block methods hand addPoints a function that finds the range of a stretch
 * of samples; addPoints cuts the block at point boundaries, quantises each range and stores or
 * merges it. The range search has one shared body with eight-lane, four-lane and one-value paths,
 * picked by build, processor and count. The running count samplesAdded decides where the next
 * block lands, so blocks must be added in playing order.
 */
#include "document/WaveformDisplayData.h"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define LYREVALE_WAVEFORM_SSE2 1
#endif

// The eight-lane form is built beside the baseline one and chosen when the processor has it.
#if LYREVALE_WAVEFORM_SSE2 && defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
 #include <immintrin.h>
 #define LYREVALE_WAVEFORM_AVX 1
#endif

WaveformDisplayData::WaveformDisplayData (int pointSize, int length, int rate, int channels)
    : samplesPerPoint (juce::jmax (1, pointSize))
    , numSamples (juce::jmax (0, length))
    , sampleRate (rate)
    , numChannels (juce::jlimit (0, maxChannels, channels))
{
    // Rounds up so that a partly filled last point has a slot: 1000 samples at 256 per point give
    // 1255 / 256 = 4 points. The sum is made in 64 bits because numSamples plus the point size can
    // exceed an int.
    pointsPerChannel = juce::jmax (1, (int) (((juce::int64) numSamples + samplesPerPoint - 1) / samplesPerPoint));
    points.assign ((size_t) numChannels * (size_t) pointsPerChannel, 0);

    // The table has an entry for each of the maxChannels channels, so asking for an unused one
    // below that limit yields nullptr instead of reading past the table. The used entries point
    // into the storage of `points`, which must therefore not be resized after this.
    channelStart.assign ((size_t) maxChannels, nullptr);
    for (int c = 0; c < numChannels; ++c)
        channelStart[(size_t) c] = points.data() + (size_t) c * (size_t) pointsPerChannel;
}

int WaveformDisplayData::quantise (float value) noexcept
{
    // Rounding a NaN or an infinity to an integer has no defined result, so both count as silence.
    if (!std::isfinite (value))
        return 0;

    // 1.0 gives 127 and -1.0 gives -127; -128 is reached only by samples beyond full scale, such
    // as -1.1, which rounds to -140 and is limited.
    return juce::jlimit (-128, 127, (int) std::lround (value * 127.0f));
}

namespace waveform_data_detail
{
#if LYREVALE_WAVEFORM_AVX
bool hasEightLanes() noexcept
{
    // The processor is asked once, at the first call; later calls only read the stored answer.
    static const bool has = __builtin_cpu_supports ("avx");
    return has;
}

struct EightSamples
{
    const float* samples;

    __attribute__ ((target ("avx"), always_inline)) __m256 operator() (int i) const noexcept
    {
        return _mm256_loadu_ps (samples + i);
    }
};

struct EightSums
{
    const float* first;
    const float* second;

    __attribute__ ((target ("avx"), always_inline)) __m256 operator() (int i) const noexcept
    {
        return _mm256_add_ps (_mm256_loadu_ps (first + i), _mm256_loadu_ps (second + i));
    }
};

/** The range of the first `count` values (a multiple of 32, at least 32) that lanesAt (i) gives
    eight at a time: four independent chains of eight lanes, as the four-lane form below keeps.
*/
template<typename Lanes>
__attribute__ ((target ("avx"))) juce::Range<float> findRangeInEightLanes (int count, Lanes lanesAt) noexcept
{
    auto low0 = lanesAt (0), low1 = lanesAt (8), low2 = lanesAt (16), low3 = lanesAt (24);
    auto high0 = low0, high1 = low1, high2 = low2, high3 = low3;

    // The first 32 values already seeded the chains. As count is a multiple of 32, no load here
    // reaches past the end.
    for (int i = 32; i < count; i += 32)
    {
        const auto a = lanesAt (i), b = lanesAt (i + 8), c = lanesAt (i + 16), d = lanesAt (i + 24);
        low0 = _mm256_min_ps (low0, a);
        high0 = _mm256_max_ps (high0, a);
        low1 = _mm256_min_ps (low1, b);
        high1 = _mm256_max_ps (high1, b);
        low2 = _mm256_min_ps (low2, c);
        high2 = _mm256_max_ps (high2, c);
        low3 = _mm256_min_ps (low3, d);
        high3 = _mm256_max_ps (high3, d);
    }

    const auto lows8 = _mm256_min_ps (_mm256_min_ps (low0, low1), _mm256_min_ps (low2, low3));
    const auto highs8 = _mm256_max_ps (_mm256_max_ps (high0, high1), _mm256_max_ps (high2, high3));
    // Folds eight lanes to four, then swaps the halves, then the neighbours, taking the minimum or
    // maximum each time, so that lane 0 ends up with the result of all lanes.
    auto lows = _mm_min_ps (_mm256_castps256_ps128 (lows8), _mm256_extractf128_ps (lows8, 1));
    auto highs = _mm_max_ps (_mm256_castps256_ps128 (highs8), _mm256_extractf128_ps (highs8, 1));
    lows = _mm_min_ps (lows, _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (1, 0, 3, 2)));
    lows = _mm_min_ps (lows, _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (2, 3, 0, 1)));
    highs = _mm_max_ps (highs, _mm_shuffle_ps (highs, highs, _MM_SHUFFLE (1, 0, 3, 2)));
    highs = _mm_max_ps (highs, _mm_shuffle_ps (highs, highs, _MM_SHUFFLE (2, 3, 0, 1)));
    return { _mm_cvtss_f32 (lows), _mm_cvtss_f32 (highs) };
}
#endif

/** The smallest and largest of `count` values (count ≥ 1): value i is valueAt (i); with SSE2,
    lanesAt (i) gives values i … i + 3 at once, and with AVX eightLanesAt (i) values i … i + 7.
    Four lanes of four: the minimum and maximum chains of one lane would each wait on the one
    before; four independent ones keep the vector units busy.
*/
template<typename ValueAt, typename LanesAt, typename EightLanesAt>
juce::Range<float> findRange (int count, ValueAt&& valueAt, [[maybe_unused]] LanesAt&& lanesAt,
                              [[maybe_unused]] EightLanesAt&& eightLanesAt) noexcept
{
    if (count <= 0)
        return {};

    // Seeds the result for the one-value loop at the end. A vector path that runs replaces low,
    // high and i, and that loop then takes only what is left over.
    auto low = valueAt (0);
    auto high = low;
    int i = 1;

#if LYREVALE_WAVEFORM_AVX
    // The dangling else below joins this test to the four-lane one, so at most one vector path
    // runs. Without AVX support in the build, the four-lane test stands alone.
    if (count >= 64 && hasEightLanes())
    {
        // Rounds down to a multiple of 32: of 100 values, 96 go through the eight-lane form and
        // the last 4 through the one-value loop.
        const auto bulk = count & ~31;
        const auto range = findRangeInEightLanes (bulk, eightLanesAt);
        low = range.getStart();
        high = range.getEnd();
        i = bulk;
    }
    else
#endif
#if LYREVALE_WAVEFORM_SSE2
    if (count >= 16)
    {
        auto low0 = lanesAt (0), low1 = lanesAt (4), low2 = lanesAt (8), low3 = lanesAt (12);
        auto high0 = low0, high1 = low1, high2 = low2, high3 = low3;

        // With 39 values, 0 to 15 seed the chains, one pass takes 16 to 31, the loop of four takes
        // 32 to 35 and the one-value loop the last three.
        for (i = 16; i + 16 <= count; i += 16)
        {
            const auto a = lanesAt (i), b = lanesAt (i + 4), c = lanesAt (i + 8), d = lanesAt (i + 12);
            low0 = _mm_min_ps (low0, a);
            high0 = _mm_max_ps (high0, a);
            low1 = _mm_min_ps (low1, b);
            high1 = _mm_max_ps (high1, b);
            low2 = _mm_min_ps (low2, c);
            high2 = _mm_max_ps (high2, c);
            low3 = _mm_min_ps (low3, d);
            high3 = _mm_max_ps (high3, d);
        }

        auto lows = _mm_min_ps (_mm_min_ps (low0, low1), _mm_min_ps (low2, low3));
        auto highs = _mm_max_ps (_mm_max_ps (high0, high1), _mm_max_ps (high2, high3));

        for (; i + 4 <= count; i += 4)
        {
            const auto a = lanesAt (i);
            lows = _mm_min_ps (lows, a);
            highs = _mm_max_ps (highs, a);
        }

        lows = _mm_min_ps (lows, _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (1, 0, 3, 2)));
        lows = _mm_min_ps (lows, _mm_shuffle_ps (lows, lows, _MM_SHUFFLE (2, 3, 0, 1)));
        highs = _mm_max_ps (highs, _mm_shuffle_ps (highs, highs, _MM_SHUFFLE (1, 0, 3, 2)));
        highs = _mm_max_ps (highs, _mm_shuffle_ps (highs, highs, _MM_SHUFFLE (2, 3, 0, 1)));
        low = _mm_cvtss_f32 (lows);
        high = _mm_cvtss_f32 (highs);
    }
#endif

    for (; i < count; ++i)
    {
        const auto value = valueAt (i);
        low = std::min (low, value);
        high = std::max (high, value);
    }

    return { low, high };
}
} // namespace waveform_data_detail

juce::Range<float> WaveformDisplayData::findSampleRange (const float* samples, int count) noexcept
{
    using namespace waveform_data_detail;
    // The nullptr arguments fill the places of lane readers this build lacks; the same macros
    // remove the code that would call them.
    return findRange (
        count, [samples] (int i) { return samples[i]; },
#if LYREVALE_WAVEFORM_SSE2
        [samples] (int i) { return _mm_loadu_ps (samples + i); },
#else
        nullptr,
#endif
#if LYREVALE_WAVEFORM_AVX
        EightSamples { samples }
#else
        nullptr
#endif
    );
}

juce::Range<float> WaveformDisplayData::findSumRange (const float* first, const float* second, int count) noexcept
{
    using namespace waveform_data_detail;
    return findRange (
        count, [first, second] (int i) { return first[i] + second[i]; },
#if LYREVALE_WAVEFORM_SSE2
        [first, second] (int i) { return _mm_add_ps (_mm_loadu_ps (first + i), _mm_loadu_ps (second + i)); },
#else
        nullptr,
#endif
#if LYREVALE_WAVEFORM_AVX
        EightSums { first, second }
#else
        nullptr
#endif
    );
}

// Writes one channel's points for the next `count` samples. rangeOf (offset, k) must give the
// range of k samples from `offset` within the block. samplesAdded is read but not advanced here,
// so that every channel of a block starts at the same position; the caller advances it afterwards.
template<typename RangeOf>
void WaveformDisplayData::addPoints (int channel, int count, RangeOf&& rangeOf)
{
    auto* channelPoints = channelStart[(size_t) channel];
    auto position = samplesAdded;
    auto done = 0;

    while (done < count)
    {
        const auto pointIndex = position / samplesPerPoint;
        if (pointIndex >= pointsPerChannel)
            break; // more samples than the data was sized for

        const auto offset = position % samplesPerPoint;
        // Stops at the end of the point or of the block, whichever is nearer. With 256 samples per
        // point, 200 already added and 400 arriving, the pieces are 56, 256 and 88.
        const auto k = juce::jmin (samplesPerPoint - offset, count - done);
        const auto range = rangeOf (done, k);

        auto low = quantise (range.getStart());
        auto high = quantise (range.getEnd());

        // An earlier block began this point, so its range is kept and widened. At offset 0 the
        // stored value is only the initial zero, and merging it would pull the envelope towards
        // silence.
        if (offset != 0)
        {
            const auto old = unpack (channelPoints[pointIndex]);
            low = juce::jmin (old.getStart(), low);
            high = juce::jmax (old.getEnd(), high);
        }

        // Silence, (0, 0), becomes (0, 1). At the top there is no room above, so (127, 127)
        // becomes (126, 127).
        if (low == high)
        {
            if (high == 127)
                --low;
            else
                ++high;
        }

        channelPoints[pointIndex] = pack (low, high);
        position += k;
        done += k;
    }
}

void WaveformDisplayData::addBlock (const juce::AudioBuffer<float>& buffer, int startSample, int count)
{
    if (count <= 0)
        return;

    // Only channels that both sides have are written; the position still moves on for all of them.
    for (int c = 0; c < numChannels && c < buffer.getNumChannels(); ++c)
    {
        const auto* source = buffer.getReadPointer (c, startSample);
        addPoints (c, count, [source] (int offset, int k) { return findSampleRange (source + offset, k); });
    }

    // Advanced once, after all channels, and by the full count even if addPoints dropped samples
    // beyond the last point.
    samplesAdded += count;
}

void WaveformDisplayData::addMixedBlock (const float* first, const float* second, int count, float gain)
{
    // Without channels, channelStart[0] is nullptr and addPoints must not be reached.
    if (count <= 0 || numChannels == 0)
        return;

    // A positive gain keeps the order of the sums, so the range of the scaled mix is the scaled
    // range of the sums, exactly as if each sum had been scaled first.
    jassert (gain > 0.0f);
    addPoints (0, count,
               [first, second, gain] (int offset, int k)
               {
                   const auto range = findSumRange (first + offset, second + offset, k);
                   return juce::Range<float> (range.getStart() * gain, range.getEnd() * gain);
               });

    samplesAdded += count;
}
