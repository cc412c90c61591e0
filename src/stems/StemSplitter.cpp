/*
 * Cuts a song into chunks, runs each through a model and joins the outputs into stems as long as
 * the song. separate() wraps the caller's samples in a view for separateSourceToResult(), which
 * takes its geometry from planChunks() and adds the weighted outputs into one accumulator per
 * stem, beside a single row of summed weights. Those sums are not yet audio: separate() then
 * divides by the weights, drops the padding and names the stems. The chunk loop, the input filler
 * and the output callback share the current position and valid length, so both are set before the
 * model runs.
 */
#include "stems/StemSplitter.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

#include <sys/mman.h>

namespace detail::splitter
{
// Samples handled between two cancel queries in the long loops, as a query through a std::function
// for each sample would cost more than the arithmetic.
constexpr int64_t pollInterval = 65536;

// Takes the length from the third dimension (batch, channels, samples). A dimension below 1, as
// models with a dynamic length declare, or one too large for the int that planChunks() casts it to
// gives the fallback, which is returned unchecked.
int64_t chunkLengthOf (const std::vector<int64_t>& inputShape, int fallback)
{
    if (inputShape.size() >= 3 && inputShape[2] >= 1 && inputShape[2] <= std::numeric_limits<int32_t>::max())
        return inputShape[2];
    return fallback;
}

/** Room for count floats, backed by huge pages where the system offers them on request: the
    accumulators of a long song span gigabytes, and touching them page by page costs more than the
    arithmetic done in them. The vector is left empty (its capacity reserved).
*/
void reserveOnHugePages (std::vector<float>& values, size_t count)
{
    // The memory must be reserved but still untouched here, since the advice is meant for pages
    // not yet backed. A later fill of more than count values would reallocate and lose it.
    values.reserve (count);
    constexpr uintptr_t hugePage = (uintptr_t) 2 << 20;
    const auto begin = reinterpret_cast<uintptr_t> (values.data());
    // The start is rounded up and the end down to 2 MiB, so that only whole huge pages inside the
    // buffer are advised. A buffer from 1 MiB to 7 MiB gives the range from 2 MiB to 6 MiB; one
    // that holds no whole page gives last <= first and is left alone.
    const auto first = (begin + hugePage - 1) & ~(hugePage - 1);
    const auto last = (begin + count * sizeof (float)) & ~(hugePage - 1);
    if (last > first)
        madvise (reinterpret_cast<void*> (first), last - first, MADV_HUGEPAGE);
}

/** Values finalised at a time: small enough to stay in the cache between the passes over them. */
constexpr int finalBlock = 4096;

/** Zeroes what is not finite in one full block. The fixed count lets the compiler do it in vector
    registers.
*/
void zeroNonFiniteBlock (float* values)
{
    for (int i = 0; i < finalBlock; ++i)
        values[i] = std::isfinite (values[i]) ? values[i] : 0.0f;
}

void zeroNonFinite (float* values, int count)
{
    // The index carries on from the full blocks into the remainder: 10000 values are two blocks
    // (8192 values) and 1808 single ones.
    int i = 0;
    for (; i + finalBlock <= count; i += finalBlock)
        zeroNonFiniteBlock (values + i);
    for (; i < count; ++i)
        values[i] = std::isfinite (values[i]) ? values[i] : 0.0f;
}

int percentOf (int64_t done, int64_t total)
{
    // Rounds to the nearest percent, so 1 of 47 chunks is 2. A total below 1 gives 0 instead of a
    // division by zero.
    return total < 1 ? 0 : (int) std::lround ((double) done / (double) total * 100.0);
}

juce::String shapeText (const int64_t* shape, size_t rank)
{
    juce::StringArray parts;
    for (size_t i = 0; i < rank; ++i)
        parts.add (juce::String (shape[i]));
    return parts.joinIntoString (", ");
}
} // namespace detail::splitter

StemSplitter::StemSplitter()
    : StemSplitter (Configuration {})
{
}

StemSplitter::StemSplitter (Configuration configuration)
    : config (std::move (configuration))
{
    // An overlap that is negative, infinite or not a number becomes 0, which means chunks laid end
    // to end without fades or padding.
    config.overlapSeconds = std::isfinite (config.overlapSeconds) ? std::max (0.0, config.overlapSeconds) : 0.0;
}

// With the default configuration (352800 samples per chunk, 4 s at 44100 Hz) overlap and hop are
// both 176400 and the fade is 35280. A song of 7938000 samples is padded to 8290800 and takes 47
// chunks.
StemSplitter::ChunkPlan StemSplitter::planChunks (const std::vector<int64_t>& modelInputShape, int numSamples) const
{
    ChunkPlan plan;
    const auto length = detail::splitter::chunkLengthOf (modelInputShape, config.chunkSize);
    plan.chunkLength = (int) length;

    if (plan.chunkLength > 1 && config.sampleRate > 0 && std::isfinite (config.overlapSeconds) &&
        config.overlapSeconds > 0.0)
    {
        const auto overlap = std::llround ((double) config.sampleRate * config.overlapSeconds);
        // At most one less than the chunk length, so the hop stays at least 1 and the chunk loop
        // moves forward.
        plan.overlap = (int) std::clamp<long long> (overlap, 0, plan.chunkLength - 1);
    }

    plan.hop = plan.chunkLength - plan.overlap;
    // The fade is at most a tenth of the chunk and no longer than the overlap, so where one chunk
    // fades, its neighbour has samples too.
    plan.fadeLength = plan.overlap > 0 ? std::min (plan.overlap, plan.chunkLength / 10) : 0;
    plan.padding = plan.overlap;
    plan.stems = (int) config.stemNames.size();
    // Mirroring reads up to overlap samples in from either end, so the song must be longer than
    // both paddings together. A shorter song is processed as it is.
    plan.padded = plan.overlap > 0 && 2 * (int64_t) plan.overlap < numSamples;
    plan.paddedLength = (int64_t) numSamples + (plan.padded ? 2 * (int64_t) plan.overlap : 0);
    // Rounded up, which matches the number of steps the chunk loop takes from 0 while it is below
    // the padded length.
    plan.chunkCount = plan.hop > 0 ? (plan.paddedLength + plan.hop - 1) / plan.hop : 0;
    plan.outputValueCount = (int64_t) plan.stems * config.channels * plan.chunkLength;
    plan.inputShape = { 1, config.channels, plan.chunkLength };
    plan.outputShape = { 1, plan.stems, config.channels, plan.chunkLength };
    return plan;
}

// Checks the input before allocating anything, then leaves weighted sums and their weights in the
// result, still with the padding. The caller has to divide by the weights to get audio.
StemSplitter::SeparationCoreResult StemSplitter::separateSourceToResult (const StemInference& inference,
                                                                         const SourceView& source,
                                                                         const ProgressFunction& progress,
                                                                         const CancelQuery& cancel) const
{
    using namespace detail::splitter;
    SeparationCoreResult result;
    const auto startTime = std::chrono::steady_clock::now();
    const auto elapsed = [startTime]
    { return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - startTime).count(); };

    // Moves the result out, so whoever calls this or aborted() must return at once and not touch
    // result again. Partial sums are dropped.
    const auto fail = [&] (std::string message)
    {
        result.success = false;
        result.cancelled = false;
        result.message = std::move (message);
        result.accumulated = {};
        result.weightSum = {};
        result.elapsedMs = elapsed();
        return std::move (result);
    };

    if (!inference.run || inference.inputShape.empty() || inference.outputShape.empty())
        return fail ("Stem model is not loaded or has no input/output tensor metadata");

    // Compared after rounding to whole Hz: 44100.3 is accepted as 44100, while 48000 is refused,
    // since nothing here resamples.
    const auto viewRate = std::llround (source.sampleRate);
    if (viewRate != config.sampleRate)
        return fail ("Expected " + std::to_string (config.sampleRate) + " Hz audio, got " + std::to_string (viewRate) +
                     " Hz");
    if (source.numChannels < 1 || source.numSamples < 1)
        return fail ("Audio buffer is empty");
    // The product is formed in size_t because channels times samples of a long song may not fit an
    // int. Values beyond it are ignored.
    if (source.samples == nullptr || source.numValues < (size_t) source.numChannels * (size_t) source.numSamples)
        return fail ("Audio sample vector is smaller than the supplied channel/sample dimensions");

    const auto plan = planChunks (inference.inputShape, source.numSamples);
    const int L = plan.chunkLength, channels = config.channels, S = plan.stems;
    if (L < 1 || plan.hop < 1 || S < 1 || channels < 1)
        return fail ("Invalid stem splitter chunk configuration");

    const int64_t P = plan.paddedLength;
    const int fade = plan.fadeLength;
    // The plan holds the overlap as padding even for a song too short to be padded, so the offset
    // used from here on is this one, 0 in that case.
    const int padding = plan.padded ? plan.padding : 0;

    // Either the caller or the inference side can cancel, and both queries are optional.
    const auto isCancelled = [&] { return (cancel && cancel()) || (inference.isCancelled && inference.isCancelled()); };

    int chunksDone = 0;
    const auto aborted = [&]
    {
        if (progress)
            progress ("Aborted", percentOf (chunksDone, plan.chunkCount));
        result.success = false;
        result.cancelled = true;
        result.message = "Aborted";
        result.chunks = chunksDone;
        result.accumulated = {};
        result.weightSum = {};
        result.elapsedMs = elapsed();
        return std::move (result);
    };

    // Each accumulator is zeroed where it lies (not copied from a zeroed one): on a song of minutes
    // these are the largest buffers of the run, and a copy would read them once more.
    result.accumulated.resize ((size_t) S);
    for (auto& stem : result.accumulated)
    {
        // The reserved count must equal the assigned one, so that the fill stays in the advised
        // memory.
        reserveOnHugePages (stem, (size_t) channels * (size_t) P);
        stem.assign ((size_t) channels * (size_t) P, 0.0f);
    }
    result.weightSum.assign ((size_t) P, 0.0f);

    std::vector<float> window ((size_t) L, 1.0f);
    // A fade of 5 gives edge weights 0, 0.25, 0.5, 0.75, 1 and the same reversed at the end. A
    // fade of 1 would divide by zero, so it keeps the flat window.
    if (fade > 1)
        for (int j = 0; j < fade && j < L; ++j)
        {
            const auto w = (float) j / (float) (fade - 1);
            window[(size_t) j] *= w;
            window[(size_t) (L - 1 - j)] *= w;
        }

    std::vector<const float*> sourceChannels ((size_t) channels, nullptr);
    bool anyMissing = false;
    for (int c = 0; c < channels; ++c)
    {
        // A mono source feeds each model channel. Otherwise channels pair up by index: surplus
        // source channels are ignored and missing ones stay null, which fillInput() turns into
        // silence.
        const int index = source.numChannels == 1 ? 0 : c;
        if (index < source.numChannels)
            sourceChannels[(size_t) c] = source.samples + (size_t) index * (size_t) source.numSamples;
        else
            anyMissing = true;
    }

    std::vector<float> input ((size_t) channels * (size_t) L, 0.0f);
    std::vector<float> chunkWeights ((size_t) L, 1.0f);

    double mean = 0.0, deviation = 1.0;
    if (config.normalize)
    {
        double sum = 0.0, sumOfSquares = 0.0;
        for (int64_t i = 0; i < source.numSamples; ++i)
        {
            if (i % pollInterval == 0 && isCancelled())
                return aborted();
            double mono = 0.0;
            for (const auto* channel : sourceChannels)
                if (channel != nullptr)
                    mono += channel[i];
            // Divided by the model's channel count, so a missing channel counts as silence in the
            // mean.
            mono /= channels;
            if (!std::isfinite (mono))
                return fail ("Audio contains non-finite samples");
            sum += mono;
            sumOfSquares += mono * mono;
        }
        mean = sum / source.numSamples;
        // Rounding can push the variance of a constant signal slightly below zero, hence the inner
        // limit. The floor of 1e-8 keeps a silent song from dividing by zero in fillInput().
        deviation = std::max (std::sqrt (std::max (sumOfSquares / source.numSamples - mean * mean, 0.0)), 1e-8);
        if (!std::isfinite (mean) || !std::isfinite (deviation))
            return fail ("Audio contains non-finite samples");
    }
    const auto meanF = (float) mean, deviationF = (float) deviation;

    // Both are captured by reference below: they tell fillInput() what to read and the callback
    // where to add, and must not change while the model runs.
    int64_t position = 0;
    int validLength = 0;

    const StemInference::OutputCallback accumulate = [&] (const float* data, size_t count, const int64_t* shape,
                                                          size_t rank) -> juce::Result
    {
        // This failure only stops the run. The chunk loop asks isCancelled() again before it reads
        // the message, and so reports an abort and not an error.
        if (isCancelled())
            return juce::Result::fail ("Aborted");
        // The rank comes first because the shape test below reads four dimensions. All checks
        // precede the first addition, so a refused output leaves the sums untouched.
        if (rank != 4)
            return juce::Result::fail ("Expected ONNX output rank 4, got rank " + juce::String ((juce::int64) rank));
        if (shape == nullptr)
            return juce::Result::fail ("Stem model output shape is empty");
        if (shape[0] != 1 || shape[1] != S || shape[2] != channels || shape[3] != L)
            return juce::Result::fail ("Unexpected Stem model output shape: [" + shapeText (shape, rank) + "]");
        if (data == nullptr || (int64_t) count != plan.outputValueCount)
            return juce::Result::fail (
                "Stem model output tensor element count does not match the expected stem output");
        if (config.normalize && !std::all_of (data, data + count, [] (float v) { return std::isfinite (v); }))
            return juce::Result::fail ("Stem model produced non-finite samples");

        // Multiplied, then added (never fused), as a plain loop would.
        const auto* weights = chunkWeights.data();
        for (int s = 0; s < S; ++s)
            for (int c = 0; c < channels; ++c)
            {
                // Outputs lie stem after stem, channel after channel: with 2 channels, stem 1,
                // channel 1 is the fourth row and starts at 3 * L.
                const float* from = data + ((size_t) s * (size_t) channels + (size_t) c) * (size_t) L;
                float* to = result.accumulated[(size_t) s].data() + (size_t) c * (size_t) P + (size_t) position;
                juce::FloatVectorOperations::addWithMultiply (to, from, weights, validLength);
            }
        // Added once per chunk, as all stems and channels share the same weights. Only validLength
        // values are added, since a last chunk running past the padded length would write beyond
        // the buffers.
        juce::FloatVectorOperations::add (result.weightSum.data() + position, weights, validLength);
        return juce::Result::ok();
    };

    const auto fillInput = [&]
    {
        const int n = validLength;
        // Mirroring the tail reads back to index 2 * n - 1 - L, which must not be negative. With L
        // = 10 and n = 7 the lowest index read is 3; shorter chunks get a tail of zeros.
        const bool reflectTail = n < L && n > L / 2 + 1;
        const bool zeroTail = n < L && !reflectTail;
        // The buffer still holds the previous chunk, so whatever is not overwritten below has to
        // be cleared first.
        if (zeroTail || anyMissing)
            std::fill (input.begin(), input.end(), 0.0f);

        const int64_t numSamples = source.numSamples;
        for (int c = 0; c < channels; ++c)
        {
            const float* from = sourceChannels[(size_t) c];
            if (from == nullptr)
                continue;
            float* row = input.data() + (size_t) c * (size_t) L;

            const int64_t first = position - padding; // source index of row[0]
            if (first >= 0 && first + n <= numSamples)
            {
                std::copy (from + first, from + first + n, row);
            }
            else
            {
                for (int i = 0; i < n; ++i)
                {
                    // Mirrors around the edge sample without repeating it: index -1 reads 1, and
                    // numSamples reads numSamples - 2.
                    auto t = first + i;
                    if (t < 0)
                        t = -t;
                    else if (t >= numSamples)
                        t = 2 * (numSamples - 1) - t;
                    row[i] = from[t];
                }
            }

            // Only the n values read are normalised. A zero tail therefore stands for the mean,
            // and the mirrored tail below copies values already normalised.
            if (meanF != 0.0f || deviationF != 1.0f)
                for (int i = 0; i < n; ++i)
                    row[i] = (row[i] - meanF) / deviationF;

            if (reflectTail)
                for (int i = n; i < L; ++i)
                    row[i] = row[2 * n - 2 - i];
        }
    };

    while (position < P)
    {
        if (isCancelled())
            return aborted();

        validLength = (int) std::min<int64_t> (P - position, L);
        const int n = validLength;
        const bool first = position == 0;
        // With overlapping chunks more than one can reach the end: in a padded length of 8290800
        // both the chunk at 7938000 and the one at 8114400 do.
        const bool last = position + L >= P;
        if (first || last)
        {
            std::copy (window.begin(), window.begin() + n, chunkWeights.begin());
            if (fade > 0)
            {
                // No earlier chunk covers the start of the song, so the first chunk keeps full
                // weight there instead of fading in from 0. A later chunk whose closing fade lies
                // within its valid samples keeps full weight there in the same way.
                if (first)
                    std::fill (chunkWeights.begin(), chunkWeights.begin() + std::min (fade, n), 1.0f);
                else if (L - fade < n)
                    std::fill (chunkWeights.begin() + std::max (0, L - fade), chunkWeights.begin() + n, 1.0f);
            }
        }
        else
        {
            std::copy (window.begin(), window.end(), chunkWeights.begin());
        }

        fillInput();
        const auto run = inference.run (input, plan.inputShape, plan.outputShape, accumulate);
        ++chunksDone;

        if (run.failed())
        {
            if (isCancelled())
                return aborted();
            return fail (run.getErrorMessage().toStdString());
        }
        if (isCancelled())
            return aborted();

        if (progress)
            progress ("Processing", percentOf (chunksDone, plan.chunkCount));
        position += plan.hop;
    }

    // The sums hold weight times normalised output, so the mean has to be scaled by the summed
    // weight too. With mean 0.1, deviation 0.2, output 1 and weights 1 and 0.5, the sum 1.5
    // becomes 0.45, and dividing by 1.5 later gives 0.3. This needs the sums themselves, before
    // separate() replaces them with reciprocals.
    if (config.normalize)
    {
        int64_t index = 0;
        for (auto& stem : result.accumulated)
            for (size_t x = 0; x < stem.size(); ++x, ++index)
            {
                if (index % pollInterval == 0 && isCancelled())
                    return aborted();
                // Channels lie P values apart, so the remainder finds the weight of the same
                // moment for each channel.
                stem[x] = meanF * result.weightSum[x % (size_t) P] + deviationF * stem[x];
            }
    }

    result.success = true;
    result.cancelled = false;
    result.message = "Separated " + std::to_string (S) + " stems";
    result.channels = channels;
    result.sourceSamples = source.numSamples;
    result.paddedLength = P;
    result.padding = padding;
    // Equals the source length either way, as the padding added is taken off again.
    result.outputSamples = (int) (plan.padded ? P - 2 * (int64_t) plan.overlap : P);
    result.chunks = (int) plan.chunkCount;
    result.elapsedMs = elapsed();
    return result;
}

StemSplitter::SeparationResult StemSplitter::separate (const StemInference& inference,
                                                       const std::vector<float>& samples, int numChannels,
                                                       int numSamples, double sampleRate,
                                                       const ProgressFunction& progress,
                                                       const CancelQuery& cancel) const
{
    // The view only points at the caller's samples, which must stay in place until the call
    // returns.
    const SourceView view { samples.data(), samples.size(), numChannels, numSamples, sampleRate };
    auto core = separateSourceToResult (inference, view, progress, cancel);

    SeparationResult result;
    result.success = core.success;
    result.cancelled = core.cancelled;
    result.message = core.message;
    result.chunks = core.chunks;
    result.elapsedMs = core.elapsedMs;
    // A failed or cancelled run returns without stems, with channels and numSamples still 0.
    if (!core.success)
        return result;

    const int out = core.outputSamples;
    const auto P = (size_t) core.paddedLength;

    // The reciprocals of the summed weights over the padding, in place of the sums.
    float* reciprocal = core.weightSum.data() + core.padding;
    // The floor keeps a weight of 0 from giving an infinite reciprocal. A summed weight of 1.25
    // becomes a factor of 0.8.
    for (int i = 0; i < out; ++i)
        reciprocal[i] = 1.0f / std::max (reciprocal[i], 1e-8f);

    // Each stem is made in its own accumulator, moved down over the padding, so that the song is
    // never held twice per stem. A block goes through a buffer in the cache, as the source and the
    // destination may overlap.
    using namespace detail::splitter;
    float block[finalBlock];
    for (size_t s = 0; s < core.accumulated.size(); ++s)
    {
        auto values = std::move (core.accumulated[s]);
        for (int c = 0; c < core.channels; ++c)
        {
            // Channel c moves down by (2c + 1) * padding values, or stays in place without
            // padding. Going upwards through channels and blocks, a write therefore does not reach
            // values still to be read.
            const float* from = values.data() + (size_t) c * P + (size_t) core.padding;
            float* to = values.data() + (size_t) c * (size_t) out;
            for (int i = 0; i < out; i += finalBlock)
            {
                const int n = std::min (finalBlock, out - i);
                juce::FloatVectorOperations::multiply (block, from + i, reciprocal + i, n);
                zeroNonFinite (block, n);
                std::copy (block, block + n, to + i);
            }
        }
        // Shrinking does not reallocate, so the samples stay where they were written.
        values.resize ((size_t) core.channels * (size_t) out);
        // There is one accumulator per configured name, so the names must be listed in the order
        // in which the model puts out its stems.
        result.stems[config.stemNames[s]] = std::make_shared<std::vector<float>> (std::move (values));
    }
    core.weightSum = {};

    result.message = core.message;
    result.channels = core.channels;
    result.numSamples = out;
    return result;
}
