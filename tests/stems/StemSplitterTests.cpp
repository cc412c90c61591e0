/*
 * Runs StemSplitter against small fake models whose output is known in advance, so the expected
 * stems can be worked out by hand. The planning of chunks is checked by itself; the other tests
 * call separate, which feeds the song to the model's run function chunk by chunk, takes the values
 * through the output callback and joins them into one stem per configured name. Audio is stored
 * channel after channel, and a model's output stem after stem with the channels inside. Several
 * fakes count their runs to know which chunk they hold, so they rely on one run per chunk, in song
 * order.
 */
#include "stems/StemSplitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace splitter_tests
{
// The sample rate that separate accepts; dividing by it also turns overlaps given in samples into
// the seconds a Configuration takes.
constexpr int rate = 44100;

/** Stereo test audio, channel after channel: two different tones, so a swapped channel shows. */
std::vector<float> makeSong (int numSamples, int channels = 2)
{
    std::vector<float> song ((size_t) numSamples * (size_t) channels);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            song[(size_t) c * (size_t) numSamples + (size_t) i] =
                (float) (0.5 * std::sin (0.013 * i * (c + 1) + c) + 0.1 * std::cos (0.0007 * i));
    return song;
}

/** A model that gives its chunk, as it got it, for every stem; counts its runs. */
struct IdentityModel
{
    int stems = 2;
    int64_t chunkLength = 1000;
    int runs = 0;
    std::function<void (int run)> beforeOutput; // called with the run's number (1 for the first)

    // The run function keeps a pointer to this model, so the model has to outlive the
    // StemInference it gives out.
    StemInference inference()
    {
        StemInference inference;
        inference.inputShape = { 1, 2, chunkLength };
        inference.outputShape = { 1, stems, 2, chunkLength };
        inference.run = [this] (const std::vector<float>& input, const std::vector<int64_t>&,
                                const std::vector<int64_t>& outputShape, const StemInference::OutputCallback& output)
        {
            ++runs;
            std::vector<float> out;
            // The input already holds both channels of the chunk, so repeating it once per stem
            // gives the order of outputShape: stem, channel, sample.
            for (int s = 0; s < stems; ++s)
                out.insert (out.end(), input.begin(), input.end());
            // The hook runs before the values are handed over, so a cancel set here arrives while
            // the chunk's output is still outstanding.
            if (beforeOutput)
                beforeOutput (runs);
            // The values live just until this function returns, so the callback has to take what
            // it needs during the call. Its result becomes the result of the run, which lets a
            // refusal of the output reach the caller.
            return output (out.data(), out.size(), outputShape.data(), outputShape.size());
        };
        return inference;
    }
};

// The number of names sets how many stems the splitter expects from the model: configFor (4, ...)
// leads to an output shape of { 1, 4, 2, length }.
StemSplitter::Configuration configFor (int stems, double overlapSeconds, bool normalize = false)
{
    StemSplitter::Configuration config;
    config.stemNames.clear();
    for (int s = 0; s < stems; ++s)
        config.stemNames.push_back ("stem " + std::to_string (s));
    config.overlapSeconds = overlapSeconds;
    config.normalize = normalize;
    return config;
}
} // namespace splitter_tests

using namespace splitter_tests;

TEST (StemSplitter, PlansChunksFromTheModelsLengthAndTheOverlap)
{
    struct Case
    {
        const char* name;
        std::vector<int64_t> inputShape;
        double overlapSeconds;
        int numSamples;
        // The hop is the chunk length less the overlap. The fade is as long as the overlap but at
        // most a tenth of the chunk: an overlap of 176400 in chunks of 352800 fades over 35280.
        int chunkLength, overlap, hop, fadeLength;
        // A song is padded by one overlap at each end when there is an overlap and the song is
        // longer than two of them. 8820 samples with an overlap of 4410 are exactly two, so that
        // case stays unpadded.
        bool padded;
        int64_t paddedLength, chunkCount;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // First row: 0.1 s is 4410 samples, so the hop is 352800 - 4410 = 348390. The padded length is
    // 1000000 + 2 * 4410 = 1008820, and 1008820 / 348390 = 2.9 rounds up to 3 chunks. An overlap
    // of a chunk or more is cut to the chunk length less one, which keeps the hop at 1 or above; a
    // negative one or NaN counts as 0.
    const Case cases[] = {
        { "short overlaps", { 1, 2, 352800 }, 0.1, 1000000, 352800, 4410, 348390, 4410, true, 1008820, 3 },
        { "half-chunk overlaps", { 1, 2, 352800 }, 4.0, 1000000, 352800, 176400, 176400, 35280, true, 1352800, 8 },
        { "declared length wins", { 1, 2, 200000 }, 0.1, 1000000, 200000, 4410, 195590, 4410, true, 1008820, 6 },
        { "dynamic length", { 1, 2, -1 }, 0.1, 1000000, 352800, 4410, 348390, 4410, true, 1008820, 3 },
        { "short shape", { 1, 2 }, 0.1, 1000000, 352800, 4410, 348390, 4410, true, 1008820, 3 },
        { "shorter than two overlaps", { 1, 2, 352800 }, 0.1, 8820, 352800, 4410, 348390, 4410, false, 8820, 1 },
        { "overlap beyond the chunk", { 1, 2, 1000 }, 1.0, 5000, 1000, 999, 1, 100, true, 6998, 6998 },
        { "negative overlap", { 1, 2, 1000 }, -2.0, 5000, 1000, 0, 1000, 0, false, 5000, 5 },
        { "overlap not a number", { 1, 2, 1000 }, nan, 5000, 1000, 0, 1000, 0, false, 5000, 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const StemSplitter splitter (configFor (4, c.overlapSeconds));
        const auto plan = splitter.planChunks (c.inputShape, c.numSamples);
        EXPECT_EQ (plan.chunkLength, c.chunkLength);
        EXPECT_EQ (plan.overlap, c.overlap);
        EXPECT_EQ (plan.hop, c.hop);
        EXPECT_EQ (plan.fadeLength, c.fadeLength);
        EXPECT_EQ (plan.padded, c.padded);
        EXPECT_EQ (plan.paddedLength, c.paddedLength);
        EXPECT_EQ (plan.chunkCount, c.chunkCount);
        EXPECT_EQ (plan.outputValueCount, 4 * 2 * (int64_t) c.chunkLength);
        // The plan's shapes carry the chosen length even where the model declares -1 or leaves the
        // third dimension out; both fall back to 352800.
        EXPECT_EQ (plan.inputShape, (std::vector<int64_t> { 1, 2, c.chunkLength }));
        EXPECT_EQ (plan.outputShape, (std::vector<int64_t> { 1, 4, 2, c.chunkLength }));
    }
}

TEST (StemSplitter, AnIdentityModelGivesEveryStemEqualToTheSong)
{
    struct Case
    {
        const char* name;
        int numSamples, channels, overlapSamples;
        bool normalize;
    };
    // Chunks are 1000 samples long here. With an overlap of 200 the padding starts above 400
    // samples, so 399 and 401 lie on either side of that limit, while 550 with an overlap of 300
    // stays below its limit of 600. 1000 samples become 1400 with padding and take two chunks at a
    // hop of 800.
    const Case cases[] = {
        { "one sample", 1, 2, 200, false },
        { "short tail zero-filled", 150, 2, 200, false },
        { "not padded, tail zero-filled", 399, 2, 200, false },
        { "not padded, tail mirrored", 550, 2, 300, false },
        { "padded just", 401, 2, 200, false },
        { "exactly one chunk", 1000, 2, 200, false },
        { "one chunk with a half-chunk overlap", 1000, 2, 600, false },
        { "several chunks", 5432, 2, 200, false },
        { "no overlap", 5432, 2, 0, false },
        { "mono", 2345, 1, 200, false },
        { "normalised", 5432, 2, 200, true },
        { "normalised mono", 777, 1, 300, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        IdentityModel model;
        const StemSplitter splitter (configFor (2, c.overlapSamples / (double) rate, c.normalize));
        const auto song = makeSong (c.numSamples, c.channels);
        const auto result = splitter.separate (model.inference(), song, c.channels, c.numSamples, rate);

        ASSERT_TRUE (result.success) << result.message;
        EXPECT_EQ (result.message, "Separated 2 stems");
        EXPECT_EQ (result.numSamples, c.numSamples);
        // The stems are stereo whatever the song is; a mono song's single channel comes back on
        // both sides.
        EXPECT_EQ (result.channels, 2);
        EXPECT_EQ (result.chunks, model.runs);
        ASSERT_EQ (result.stems.size(), 2u);
        for (const auto& [name, stem] : result.stems)
        {
            // Padding and the filled tail of the last chunk must be cut off again, so a stem has
            // exactly the song's length per channel.
            ASSERT_EQ (stem->size(), (size_t) c.numSamples * 2) << name;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < c.numSamples; ++i)
                {
                    const auto expected =
                        song[(size_t) (c.channels == 1 ? 0 : ch) * (size_t) c.numSamples + (size_t) i];
                    // The small tolerance allows for float rounding in the cross-fades and in
                    // scaling the song and back when normalising.
                    ASSERT_NEAR ((*stem)[(size_t) ch * (size_t) c.numSamples + (size_t) i], expected, 2e-6f)
                        << name << " channel " << ch << " sample " << i;
                }
        }
    }
}

// This is the behaviour without normalising. With it, a value that is not finite makes the whole
// separation fail, as the table of refusals below shows.
TEST (StemSplitter, AModelsValuesThatAreNotFiniteBecomeSilenceWhereTheyFall)
{
    // Chunks of 10,000 samples without overlap, so chunk k's value i is the song's sample 10,000 k + i.
    constexpr int chunkLength = 10000, numSamples = 25000;
    struct Bad
    {
        int stem, channel, sample;
        float value;
    };
    // The entries reach all three chunks, both stems and both channels; 24999 is the song's last
    // sample, halfway through a third chunk that is filled up after it.
    const Bad bad[] = {
        { 0, 0, 5, std::numeric_limits<float>::quiet_NaN() },
        { 0, 1, 8191, std::numeric_limits<float>::infinity() },
        { 1, 0, 12000, -std::numeric_limits<float>::infinity() },
        { 1, 1, 24999, std::numeric_limits<float>::quiet_NaN() },
    };

    StemInference inference;
    inference.inputShape = { 1, 2, chunkLength };
    inference.outputShape = { 1, 2, 2, chunkLength };
    // Song position of the chunk being run. Adding a whole chunk after each run is right because
    // without overlap the hop equals the chunk length and nothing is padded in front.
    int64_t chunkStart = 0;
    inference.run = [&] (const std::vector<float>& input, const std::vector<int64_t>&,
                         const std::vector<int64_t>& shape, const StemInference::OutputCallback& output)
    {
        std::vector<float> out (input);
        out.insert (out.end(), input.begin(), input.end());
        for (const auto& b : bad)
            if (b.sample >= chunkStart && b.sample < chunkStart + chunkLength)
                out[(size_t) ((b.stem * 2 + b.channel) * chunkLength + (b.sample - chunkStart))] = b.value;
        chunkStart += chunkLength;
        return output (out.data(), out.size(), shape.data(), shape.size());
    };

    const StemSplitter splitter (configFor (2, 0.0));
    const auto song = makeSong (numSamples);
    const auto result = splitter.separate (inference, song, 2, numSamples, rate);
    ASSERT_TRUE (result.success) << result.message;
    for (int s = 0; s < 2; ++s)
    {
        const auto& stem = *result.stems.at ("stem " + std::to_string (s));
        ASSERT_EQ (stem.size(), song.size());
        for (size_t i = 0; i < song.size(); ++i)
        {
            const auto isBad = std::any_of (
                std::begin (bad), std::end (bad),
                [&] (const Bad& b) { return b.stem == s && (size_t) (b.channel * numSamples + b.sample) == i; });
            // Compared exactly: with neither overlap nor normalising, the good values next to a
            // bad one must come through unchanged.
            ASSERT_EQ (stem[i], isBad ? 0.0f : song[i]) << "stem " << s << " value " << i;
        }
    }
}

TEST (StemSplitter, AnEightSecondModelGivesALongSongBackAtFullSize)
{
    IdentityModel model { 1, 352800 };
    const StemSplitter splitter (configFor (1, 0.1));
    const auto song = makeSong (1000000);
    const auto result = splitter.separate (model.inference(), song, 2, 1000000, rate);

    ASSERT_TRUE (result.success) << result.message;
    // 1000000 samples and 4410 of padding at each end make 1008820, which takes three hops of
    // 348390.
    EXPECT_EQ (result.chunks, 3);
    const auto& stem = *result.stems.at ("stem 0");
    ASSERT_EQ (stem.size(), song.size());
    // Keeps the largest error and checks it once at the end, instead of running an assertion for
    // each of the two million values.
    float worst = 0.0f;
    for (size_t i = 0; i < song.size(); ++i)
        worst = std::max (worst, std::abs (stem[i] - song[i]));
    EXPECT_LT (worst, 2e-6f);
}

TEST (StemSplitter, OverlappingChunksCrossFadeLinearly)
{
    // Chunk k gives the value k + 1 everywhere: inside an overlap the result walks linearly from
    // one chunk's value to the next one's over the fade.
    const int L = 1000, overlap = 100, numSamples = 2500;
    StemInference inference;
    inference.inputShape = { 1, 2, L };
    inference.outputShape = { 1, 1, 2, L };
    int chunk = 0;
    inference.run = [&] (const std::vector<float>&, const std::vector<int64_t>&, const std::vector<int64_t>& shape,
                         const StemInference::OutputCallback& output)
    {
        // The counter goes up before the fill, so the first chunk is all 1. The input is ignored:
        // the song passed to separate matters here for its length alone.
        std::vector<float> out ((size_t) 2 * L, (float) ++chunk);
        return output (out.data(), out.size(), shape.data(), shape.size());
    };

    const StemSplitter splitter (configFor (1, overlap / (double) rate));
    const auto result = splitter.separate (inference, makeSong (numSamples), 2, numSamples, rate);
    ASSERT_TRUE (result.success) << result.message;
    const auto& stem = *result.stems.at ("stem 0");

    // Padded by 100 at each end; the second chunk starts at padded 900, i.e. song sample 800.
    const int fade = 100, secondStart = L - overlap - overlap;
    EXPECT_FLOAT_EQ (stem[0], 1.0f);
    EXPECT_FLOAT_EQ (stem[(size_t) secondStart - 1], 1.0f);
    for (int j = 0; j < fade; ++j)
    {
        // Both ends of the ramp are reached, hence the division by fade - 1: j = 0 gives weight 0
        // and the value 1, j = 33 gives 1/3 and 1.333, j = 99 gives 1 and the value 2.
        const float w = (float) j / (float) (fade - 1);
        EXPECT_NEAR (stem[(size_t) (secondStart + j)], (1.0f - w) * 1.0f + w * 2.0f, 1e-5f) << j;
    }
    // Song sample 900 is the first one past the end of the first chunk, and the third chunk does
    // not begin until 1700, so the second chunk stands alone here.
    EXPECT_FLOAT_EQ (stem[(size_t) secondStart + fade], 2.0f);
}

TEST (StemSplitter, CancellingReportsTheChunksDoneAndAbortedProgress)
{
    // Five chunks of 1000 without overlap; the cancel comes during the third.
    struct Case
    {
        const char* name;
        int cancelAtRun;
        bool beforeOutput; // false: after the output was taken
        // The chunk during which the cancel came is counted as done, whether or not its output was
        // taken: three of five chunks give 60 percent.
        int chunks, lastPercent;
    };
    const Case cases[] = {
        { "inside the third chunk", 3, true, 3, 60 },
        { "after the third chunk's output", 3, false, 3, 60 },
        { "inside the first chunk", 1, true, 1, 20 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::atomic<bool> cancelled { false };
        StemInference inference;
        inference.inputShape = { 1, 2, 1000 };
        inference.outputShape = { 1, 2, 2, 1000 };
        int runs = 0;
        inference.run = [&] (const std::vector<float>& input, const std::vector<int64_t>&,
                             const std::vector<int64_t>& shape, const StemInference::OutputCallback& output)
        {
            ++runs;
            if (runs == c.cancelAtRun && c.beforeOutput)
                cancelled = true;
            // Two stems of the input's size: 2 * 2 * 1000 = 4000 values.
            std::vector<float> out (input.size() * 2, 0.25f);
            const auto r = output (out.data(), out.size(), shape.data(), shape.size());
            // In the cases with beforeOutput the flag is set already. In the other one it goes up
            // after the callback has returned, so the splitter has to look at it again between
            // this chunk and the next.
            if (runs == c.cancelAtRun)
                cancelled = true;
            return r;
        };

        std::vector<std::pair<juce::String, int>> progress;
        const StemSplitter splitter (configFor (2, 0.0));
        const auto result = splitter.separate (
            inference, makeSong (5000), 2, 5000, rate,
            [&] (const juce::String& text, int percent) { progress.emplace_back (text, percent); },
            [&] { return cancelled.load(); });

        EXPECT_FALSE (result.success);
        EXPECT_TRUE (result.cancelled);
        EXPECT_EQ (result.message, "Aborted");
        EXPECT_EQ (result.chunks, c.chunks);
        // A cancelled run hands out no stems, not even the part that was finished.
        EXPECT_TRUE (result.stems.empty());
        ASSERT_FALSE (progress.empty());
        EXPECT_EQ (progress.back(), std::make_pair (juce::String ("Aborted"), c.lastPercent));
        // The last entry is the "Aborted" one checked above; those before it must be the ordinary
        // steps of 20 percent, without gaps.
        for (size_t i = 0; i + 1 < progress.size(); ++i)
            EXPECT_EQ (progress[i], std::make_pair (juce::String ("Processing"), (int) (i + 1) * 20));
    }
}

TEST (StemSplitter, TheModelsOwnCancelFlagStopsTheRunToo)
{
    IdentityModel model;
    bool modelCancelled = false;
    // Raises the flag during the second run, before its output. No cancel function is passed to
    // separate below, so the model's own flag is the sole thing that can stop the run.
    model.beforeOutput = [&] (int run) { modelCancelled = run == 2; };
    auto inference = model.inference();
    inference.isCancelled = [&] { return modelCancelled; };

    const StemSplitter splitter (configFor (2, 0.0));
    const auto result = splitter.separate (inference, makeSong (5000), 2, 5000, rate);
    EXPECT_TRUE (result.cancelled);
    EXPECT_EQ (result.chunks, 2);
}

TEST (StemSplitter, ReportsEveryChunksProgress)
{
    IdentityModel model;
    std::vector<int> percents;
    const StemSplitter splitter (configFor (2, 0.0));
    const auto result = splitter.separate (model.inference(), makeSong (5000), 2, 5000, rate,
                                           [&] (const juce::String& text, int percent)
                                           {
                                               EXPECT_EQ (text, "Processing");
                                               percents.push_back (percent);
                                           });
    ASSERT_TRUE (result.success);
    // 5000 samples without overlap are five chunks, and each is reported once it counts, so the
    // list starts at 20 rather than 0 and ends at 100.
    EXPECT_EQ (percents, (std::vector<int> { 20, 40, 60, 80, 100 }));
}

TEST (StemSplitter, RefusesWhatItCannotSeparateWithItsReason)
{
    // The defaults describe a run with nothing to refuse: two channels of 3000 samples in 6000
    // values, and four stems of 1000. Each row changes just what its refusal needs, so the message
    // can be traced to that change.
    struct Case
    {
        const char* name;
        int stems = 4;
        int64_t chunkLength = 1000;
        std::vector<int64_t> reportedShape; // what the model says it gave; empty: as asked
        int valueCount = -1;                // values it gives; -1: as asked
        int numChannels = 2, numSamples = 3000;
        size_t songValues = 6000;
        double sampleRate = rate;
        bool normalize = false;
        float songValue = 0.1f, outputValue = 0.1f;
        bool withRun = true;
        juce::String runFailure;
        std::string message;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The row without channels still passes 6000 values, so it is the dimensions that count as
    // empty, not the vector. With three stems reported the model still gives the values of four,
    // and the rank 3 shape also multiplies to the expected 8000, so the value count is right in
    // both and the shape alone is at fault. 7999 values come with the right shape.
    const Case cases[] = {
        { .name = "48 kHz", .sampleRate = 48000.0, .message = "Expected 44100 Hz audio, got 48000 Hz" },
        { .name = "no samples", .numSamples = 0, .message = "Audio buffer is empty" },
        { .name = "no channels", .numChannels = 0, .message = "Audio buffer is empty" },
        { .name = "too few values",
          .songValues = 5999,
          .message = "Audio sample vector is smaller than the supplied channel/sample dimensions" },
        { .name = "no model",
          .withRun = false,
          .message = "Stem model is not loaded or has no input/output tensor metadata" },
        { .name = "three stems for four",
          .chunkLength = 352800,
          .reportedShape = { 1, 3, 2, 352800 },
          .message = "Unexpected Stem model output shape: [1, 3, 2, 352800]" },
        { .name = "rank 3", .reportedShape = { 1, 4, 2000 }, .message = "Expected ONNX output rank 4, got rank 3" },
        { .name = "too few output values",
          .valueCount = 7999,
          .message = "Stem model output tensor element count does not match the expected stem output" },
        { .name = "run failure",
          .runFailure = "ONNX inference failed: out of memory",
          .message = "ONNX inference failed: out of memory" },
        { .name = "song not finite",
          .normalize = true,
          .songValue = nan,
          .message = "Audio contains non-finite samples" },
        { .name = "output not finite",
          .normalize = true,
          .outputValue = nan,
          .message = "Stem model produced non-finite samples" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StemInference inference;
        inference.inputShape = { 1, 2, c.chunkLength };
        inference.outputShape = { 1, c.stems, 2, c.chunkLength };
        // Without this the run function stays unset, which the splitter reports as a model that is
        // not loaded, although the shapes are there.
        if (c.withRun)
            inference.run = [&c] (const std::vector<float>&, const std::vector<int64_t>&,
                                  const std::vector<int64_t>& shape, const StemInference::OutputCallback& output)
            {
                // The model's own failure text must reach the caller word for word, with nothing
                // put in front of it.
                if (c.runFailure.isNotEmpty())
                    return juce::Result::fail (c.runFailure);
                const auto& reported = c.reportedShape.empty() ? shape : c.reportedShape;
                const auto count = c.valueCount >= 0 ? (size_t) c.valueCount : (size_t) (c.stems * 2 * c.chunkLength);
                std::vector<float> out (count, c.outputValue);
                return output (out.data(), out.size(), reported.data(), reported.size());
            };

        const StemSplitter splitter (configFor (c.stems, 0.01, c.normalize));
        const std::vector<float> song (c.songValues, c.songValue);
        const auto result = splitter.separate (inference, song, c.numChannels, c.numSamples, c.sampleRate);
        EXPECT_FALSE (result.success);
        // A refusal is kept apart from a cancel, so a caller can tell an error to show from a stop
        // the user asked for.
        EXPECT_FALSE (result.cancelled);
        EXPECT_EQ (result.message, c.message);
        EXPECT_TRUE (result.stems.empty());
    }
}
