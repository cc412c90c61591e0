/*
 * Checks the signal processing around the neural network on the processor: Analyze turns a stereo
 * chunk into spectral features, and Synthesize applies the network's masks and returns one stereo
 * waveform per stem. Hand-made masks stand in for the network, so the expected stems follow from
 * simple arithmetic. Construction must come first with metadata that agrees with the tensor
 * shapes, and Synthesize needs a completed Analyze before it. The remaining tests cover the
 * division of frames among workers, cancellation and the release of the buffers.
 */
#include "stems/QuillonCpuDsp.h"
#include "stems/StemDspCoefficients.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace
{
// One batch, 690 frames and 8196 values per frame: a 4096-point transform has 2049 bins, times two
// channels, times a real and an imaginary part.
const std::vector<int64_t> featureDims { 1, 690, 8196 };

std::vector<int64_t> maskDims (int stems)
{
    return { 1, stems, 690, 4100 };
}

// The defaults describe a valid model, so a test can spoil a single field and know which check
// refuses it.
std::string metadata (const std::string& profile = "p1", int stems = 6, int version = 2,
                      const std::string& input = "features", const std::string& output = "masks")
{
    return "{\"version\": " + std::to_string (version) + ", \"profile\": \"" + profile + "\", \"input_name\": \"" +
           input + "\", \"output_name\": \"" + output + "\", \"stems\": " + std::to_string (stems) + "}";
}

/** The metadata of a 6-stem p1 model with "stems" written as the given JSON value. */
std::string metadataWithStems (const std::string& stemsValue)
{
    return "{\"version\": 2, \"profile\": \"p1\", \"input_name\": \"features\", \"output_name\": \"masks\", "
           "\"stems\": " +
           stemsValue + "}";
}

QuillonCpuDsp makeDsp (int stems = 6, const std::string& profile = "p1")
{
    // The mask dimensions follow the stem count in the metadata, so the two agree by construction.
    return QuillonCpuDsp (metadata (profile, stems), "features", featureDims, "masks", maskDims (stems));
}

/** A stereo chunk of noise and tones, channel 0 then channel 1. */
std::vector<float> chunk()
{
    // The fixed seed yields the same chunk in each test. The tone is scaled by 1 in channel 0 and
    // by -0.7 in channel 1, so mixed-up channels are noticed.
    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-0.2f, 0.2f);
    std::vector<float> x ((size_t) 2 * QuillonCpuDsp::chunkLength);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = noise (random) + 0.5f * (float) std::sin (0.01 * (double) i) * (i < x.size() / 2 ? 1.0f : -0.7f);
    return x;
}

/** Complex masks of one real value for every stem, frame, bin and channel. */
std::vector<float> constantMask (int stems, float value)
{
    std::vector<float> m ((size_t) stems * 690 * 4100, 0.0f);
    // Even positions are real parts and odd ones imaginary. The latter stay zero, so the mask
    // scales the spectrum without turning its phase.
    for (size_t i = 0; i < m.size(); i += 2)
        m[i] = value;
    return m;
}
} // namespace

TEST (QuillonCpuDsp, MetadataAndModelMismatchesAreRefused)
{
    struct Case
    {
        std::string metadata;
        std::vector<int64_t> inputDims, outputDims;
        const char* message;
    };
    // 4294967299 is 2^32 + 3 and would become 3 when cut to 32 bits; -4294967290 and 4294967302
    // would both become 6. The mask dimensions beside them fit those cut values, so the dimension
    // check would not catch them. The bytes c0 b1 are not valid UTF-8, so that text yields no
    // version. The shape { 1, 690, 6, 4100 } has as many values as the right one and differs only
    // in order.
    const Case cases[] = {
        { metadata ("p1", 6, 3), featureDims, maskDims (6), "Quillon DSP: unsupported metadata version" },
        { "not json", featureDims, maskDims (6), "Quillon DSP: unsupported metadata version" },
        { "[2]", featureDims, maskDims (6), "Quillon DSP: unsupported metadata version" },
        { "{\"version\": 2, \"profile\": \"p\xc0\xb1\"}", featureDims, maskDims (6),
          "Quillon DSP: unsupported metadata version" },
        { "{\"version\": \"2\"}", featureDims, maskDims (6), "Quillon DSP: unsupported metadata version" },
        { metadata ("p3"), featureDims, maskDims (6), "Quillon DSP: unsupported DSP profile" },
        { metadata ("p1", 6, 2, "audio"), featureDims, maskDims (6),
          "Quillon DSP: model node names do not match metadata" },
        { metadata ("p1", 6, 2, "features", "Masks"), featureDims, maskDims (6),
          "Quillon DSP: model node names do not match metadata" },
        { metadata ("p1", 4), featureDims, maskDims (4), "Quillon DSP: invalid stem count" },
        // Counts far out of range are no count of 3 or 6, whatever they come to when cut to 32 bits.
        { metadataWithStems ("4294967299"), featureDims, maskDims (3), "Quillon DSP: invalid stem count" },
        { metadataWithStems ("-4294967290"), featureDims, maskDims (6), "Quillon DSP: invalid stem count" },
        { metadataWithStems ("\"4294967302\""), featureDims, maskDims (6), "Quillon DSP: invalid stem count" },
        { metadataWithStems ("1e300"), featureDims, maskDims (6), "Quillon DSP: invalid stem count" },
        { metadataWithStems ("\"3000000000000000000000000000000000000006\""), featureDims, maskDims (6),
          "Quillon DSP: invalid stem count" },
        { metadata ("p1", 6),
          { 1, 690, 8192 },
          maskDims (6),
          "Quillon DSP: model tensor dimensions do not match metadata" },
        { metadata ("p1", 6), featureDims, maskDims (3), "Quillon DSP: model tensor dimensions do not match metadata" },
        { metadata ("p1", 6),
          featureDims,
          { 1, 690, 6, 4100 },
          "Quillon DSP: model tensor dimensions do not match metadata" },
    };
    for (const auto& c : cases)
    {
        try
        {
            // A plain try block is used because the exact message matters: several checks throw
            // the same exception type.
            QuillonCpuDsp dsp (c.metadata, "features", c.inputDims, "masks", c.outputDims);
            ADD_FAILURE() << "accepted " << c.metadata;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), c.message) << c.metadata;
        }
    }

    // The two accepted pairings: profile p1 with six stems and p2 with three.
    for (const auto& [stems, profile] : { std::pair { 6, "p1" }, std::pair { 3, "p2" } })
    {
        const auto dsp = makeDsp (stems, profile);
        EXPECT_EQ (dsp.getStemCount(), stems);
        EXPECT_EQ (dsp.waveformInputShape(), (std::vector<int64_t> { 1, 2, 352800 }));
        EXPECT_EQ (dsp.waveformOutputShape(), (std::vector<int64_t> { 1, stems, 2, 352800 }));
    }
}

TEST (QuillonCpuDsp, WorkersAndTheirFrames)
{
    struct Case
    {
        int performanceCores;
        unsigned hardwareThreads;
        int workers;
    };
    // A known number of performance cores is used first, as in 2 of 16. Without one the hardware
    // threads count, up to 4. Zero threads, which the standard library reports when it does not
    // know, still gives one worker.
    for (const auto& c : { Case { 2, 16, 2 }, Case { 0, 16, 4 }, Case { 0, 0, 1 }, Case { 0, 3, 3 }, Case { 8, 4, 4 } })
        EXPECT_EQ (QuillonCpuDsp::chooseWorkerCount (c.performanceCores, c.hardwareThreads), c.workers)
            << c.performanceCores << " " << c.hardwareThreads;

    using Range = std::pair<int, int>;
    // The end of one range is the start of the next, and the end itself is excluded. A start is
    // 690 * worker / workers rounded down, so worker 3 of 4 begins at 517 (from 517.5) and the
    // last range ends at 690.
    EXPECT_EQ (QuillonCpuDsp::analysisFrames (0, 3), (Range { 0, 230 }));
    EXPECT_EQ (QuillonCpuDsp::analysisFrames (1, 3), (Range { 230, 460 }));
    EXPECT_EQ (QuillonCpuDsp::analysisFrames (2, 3), (Range { 460, 690 }));
    EXPECT_EQ (QuillonCpuDsp::analysisFrames (3, 4), (Range { 517, 690 }));

    // Every worker runs, on threads of its own; one failing worker fails the whole.
    std::vector<int> ran (4, 0);
    // Each worker writes its own element, so the counters need no lock.
    EXPECT_TRUE (QuillonCpuDsp::runDspWorkers (4, [&] (int w) { return ++ran[(size_t) w] == 1; }));
    EXPECT_EQ (ran, (std::vector<int> { 1, 1, 1, 1 }));
    EXPECT_FALSE (QuillonCpuDsp::runDspWorkers (3, [] (int w) { return w != 2; }));
    // An exception thrown in a worker has to reach the caller, although it starts on another
    // thread.
    EXPECT_THROW (QuillonCpuDsp::runDspWorkers (3,
                                                [] (int w)
                                                {
                                                    if (w == 1)
                                                        throw std::runtime_error ("worker failed");
                                                    return true;
                                                }),
                  std::runtime_error);
}

TEST (QuillonCpuDsp, FirstFeatureFrameReadsTheChunkMirroredAboutItsFirstSample)
{
    auto dsp = makeDsp();
    const auto x = chunk();
    ASSERT_TRUE (dsp.Analyze (x, {}));

    // Frame 0 of the 4096-point transform covers samples 2048 down to 1 (mirrored), then 0 to 2047.
    const auto table = generateCoefficientTable (false);
    for (int channel = 0; channel < 2; ++channel)
    {
        double dc = 0.0, nyquist = 0.0;
        for (int k = 0; k < 4096; ++k)
        {
            const int t = std::abs (k - 2048);
            const double v = x[(size_t) channel * 352800 + (size_t) t] * (double) table[(size_t) k];
            dc += v;
            // The highest bin multiplies the samples by +1 and -1 in turn, so both bins can be
            // summed directly without a transform.
            nyquist += k % 2 == 0 ? v : -v;
        }
        // A bin takes four values: real and imaginary part of channel 0, then those of channel 1.
        // Hence the step of 2 per channel and the offset 4 * 2048 for the last bin.
        const float* row = dsp.features().data() + 2 * channel;
        EXPECT_NEAR (row[0], dc, 1e-2) << channel;
        // For real input the first and last bins have no imaginary part, so an exact zero is
        // expected.
        EXPECT_EQ (row[1], 0.0f);
        EXPECT_NEAR (row[4 * 2048], nyquist, 1e-2) << channel;
        EXPECT_EQ (row[4 * 2048 + 1], 0.0f);
    }
}

TEST (QuillonCpuDsp, ConstantMasksGiveStemsThatAddUpToTheChunk)
{
    const auto x = chunk();
    const auto shape = maskDims (6);
    // Six equal masks of 1/6 add up to 1, so the stems together must give back the chunk.
    const auto mask = constantMask (6, 1.0f / 6.0f);

    std::vector<float> previous;
    // 690 frames divide evenly by 3 but not by 4, so both equal and unequal shares are tried.
    for (const int workers : { 1, 3, 4 })
    {
        SCOPED_TRACE (workers);
        auto dsp = makeDsp();
        dsp.setWorkerCount (workers);
        ASSERT_TRUE (dsp.Analyze (x, {}));
        ASSERT_TRUE (dsp.Synthesize (mask.data(), mask.size(), shape.data(), shape.size(), {}));

        const auto& out = dsp.output();
        ASSERT_EQ (out.size(), (size_t) 6 * 2 * 352800);
        double worst = 0.0;
        for (int channel = 0; channel < 2; ++channel)
            for (int t = 0; t < 352800; ++t)
            {
                float sum = 0.0f;
                for (int stem = 0; stem < 6; ++stem)
                    sum += out[((size_t) stem * 2 + (size_t) channel) * 352800 + (size_t) t];
                worst = std::max (worst, (double) std::abs (sum - x[(size_t) channel * 352800 + (size_t) t]));
            }
        EXPECT_LT (worst, 1e-4);

        // The split over workers does not change a single value.
        if (!previous.empty())
        {
            EXPECT_EQ (out, previous);
        }
        previous = out;
    }
}

TEST (QuillonCpuDsp, WrongBuffersThrowAndCancellationStopsEarly)
{
    auto dsp = makeDsp (3, "p2");
    const auto x = chunk();
    const auto mask = constantMask (3, 1.0f / 3.0f);
    const auto shape = maskDims (3);

    try
    {
        // One value short of a stereo chunk, which is 2 * 352800 = 705600.
        dsp.Analyze (std::vector<float> (705599), {});
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ (e.what(), "Quillon DSP: unexpected audio buffer size");
    }

    // A mask is refused before anything was analysed, with a wrong count or a wrong shape.
    EXPECT_THROW (dsp.Synthesize (mask.data(), mask.size(), shape.data(), shape.size(), {}), std::runtime_error);
    ASSERT_TRUE (dsp.Analyze (x, {}));
    const std::vector<int64_t> swapped { 1, 690, 3, 4100 };
    // The first pair has the right number of values in the wrong order of dimensions, the second
    // the right dimensions with two values too few, so both checks are needed.
    for (const auto& [count, dims] : { std::pair { mask.size(), swapped }, std::pair { mask.size() - 2, shape } })
    {
        try
        {
            dsp.Synthesize (mask.data(), count, dims.data(), dims.size(), {});
            ADD_FAILURE();
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ (e.what(), "Quillon DSP: unexpected neural mask tensor");
        }
    }

    // Cancelled in the middle of the third row (stem 1, channel 0): the first two rows are done,
    // the rest untouched.
    dsp.setWorkerCount (1);
    int queries = 0;
    // There is one query per frame, and a row has 690 frames. The limit is 2 * 690 + 100 = 1480,
    // so query 1481 cancels about 100 frames into the third row.
    const auto cancelLater = [&queries] { return ++queries > 2 * 690 + 100; };
    EXPECT_FALSE (dsp.Synthesize (mask.data(), mask.size(), shape.data(), shape.size(), cancelLater));
    const auto& out = dsp.output();
    // The mask is 1/3, so a finished row holds a third of the chunk.
    EXPECT_NEAR (out[100000], x[100000] / 3.0f, 1e-4);
    EXPECT_NEAR (out[352800 + 100000], x[352800 + 100000] / 3.0f, 1e-4);
    EXPECT_EQ (out[2 * 352800 + 100000], 0.0f);

    queries = 0;
    // Cancels at the 11th query, long before the 690 frames are done.
    EXPECT_FALSE (dsp.Analyze (x, [&queries] { return ++queries > 10; }));

    dsp.ReleaseBuffers();
    EXPECT_TRUE (dsp.output().empty());
    EXPECT_TRUE (dsp.features().empty());
}
