/*
 * Checks the FFT against a transform computed straight from its definition and against signals
 * whose spectra are known. A setup is made for one length and one kind, real or complex, and then
 * serves both directions through fftTransformOrdered, in place or not, with or without a work
 * area. The helpers make repeatable input, put it in aligned buffers and pack the expected result
 * in the same order as the transform. Neither direction scales its result, so a round trip gives n
 * times the input. The allocation of aligned memory is tested on its own.
 */
#include "analysis/dsp/FftSetup.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace fft_test_detail
{
// A fixed seed gives the same values on each run, so a failure can be repeated.
std::vector<float> randomSignal (size_t count, unsigned seed)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    std::vector<float> values (count);
    for (auto& v : values)
        v = uniform (random);
    return values;
}

/** The DFT by its definition, in double precision. */
std::vector<std::complex<double>> naiveDft (const std::vector<std::complex<double>>& x, int sign)
{
    const size_t n = x.size();
    // The roots repeat after n, so a table of n values indexed by (k * j) % n covers each product
    // without calling std::polar in the inner loop. The work grows with the square of n, which
    // limits the lengths worth testing this way.
    std::vector<std::complex<double>> roots (n);
    for (size_t i = 0; i < n; ++i)
        roots[i] = std::polar (1.0, sign * 2.0 * std::numbers::pi * (double) i / (double) n);

    std::vector<std::complex<double>> result (n);
    for (size_t k = 0; k < n; ++k)
    {
        std::complex<double> sum = 0.0;
        for (size_t j = 0; j < n; ++j)
            sum += x[j] * roots[(k * j) % n];
        result[k] = sum;
    }
    return result;
}

/** The expected natural-order output of a transform of the given floats. */
std::vector<double> expectedOutput (const std::vector<float>& in, int n, int kind, int direction)
{
    // The forward transform has the negative exponent and the backward one the positive. Neither
    // divides by n.
    const int sign = direction == fftForward ? -1 : 1;
    std::vector<std::complex<double>> x (n);
    if (kind == fftKindComplex)
    {
        for (int i = 0; i < n; ++i)
            x[i] = { in[2 * i], in[2 * i + 1] };
        const auto X = naiveDft (x, sign);
        std::vector<double> out (2 * n);
        for (int i = 0; i < n; ++i)
        {
            out[2 * i] = X[i].real();
            out[2 * i + 1] = X[i].imag();
        }
        return out;
    }

    if (direction == fftForward)
    {
        for (int i = 0; i < n; ++i)
            x[i] = in[i];
        const auto X = naiveDft (x, sign);
        std::vector<double> out (n);
        out[0] = X[0].real();
        // For real input the terms 0 and n / 2 have no imaginary part, so the two share the first
        // pair of floats. The other terms follow as real and imaginary pairs, and the whole half
        // spectrum fits into n floats: for n = 32 that is 2 + 15 x 2.
        out[1] = X[n / 2].real();
        for (int k = 1; k < n / 2; ++k)
        {
            out[2 * k] = X[k].real();
            out[2 * k + 1] = X[k].imag();
        }
        return out;
    }

    // Backward real: the input is a half spectrum; rebuild the whole Hermitian spectrum.
    x[0] = in[0];
    x[n / 2] = in[1];
    for (int k = 1; k < n / 2; ++k)
    {
        x[k] = { in[2 * k], in[2 * k + 1] };
        // The upper half mirrors the lower as complex conjugates. This makes the backward result
        // real, so taking only the real parts below loses nothing but rounding noise.
        x[n - k] = std::conj (x[k]);
    }
    const auto X = naiveDft (x, sign);
    std::vector<double> out (n);
    for (int i = 0; i < n; ++i)
        out[i] = X[i].real();
    return out;
}

/** Largest deviation relative to the root-mean-square size of the expected values. */
double relativeError (const float* actual, const std::vector<double>& expected)
{
    double worst = 0.0, energy = 0.0;
    for (size_t i = 0; i < expected.size(); ++i)
    {
        worst = std::max (worst, std::abs ((double) actual[i] - expected[i]));
        energy += expected[i] * expected[i];
    }
    // Dividing by the overall size and not by each value keeps terms close to zero from turning
    // tiny errors into huge ratios. The expected values must not all be zero.
    return worst / std::sqrt (energy / (double) expected.size());
}

AlignedFloatBuffer copyToAligned (const std::vector<float>& values)
{
    auto buffer = makeAlignedFloatBuffer (values.size());
    std::copy (values.begin(), values.end(), buffer.get());
    return buffer;
}
} // namespace fft_test_detail

using namespace fft_test_detail;

TEST (FftSetup, AcceptsOnlySupportedLengths)
{
    struct Case
    {
        int n, kind;
        bool supported;
    };
    // The accepted lengths are multiples of 32 for real and of 16 for complex data, with no prime
    // factor above 5. So 96 = 32 x 3 works for real data, while 48 is no multiple of 32 and 224 =
    // 32 x 7 brings in a 7. The 2 in place of a kind tests an unknown kind.
    const Case cases[] = {
        { 32, fftKindReal, true },      { 16, fftKindComplex, true },
        { 48, fftKindReal, false },     { 0, fftKindReal, false },
        { -32, fftKindReal, false },    { 8, fftKindComplex, false },
        { 224, fftKindReal, false },    { 96, fftKindReal, true },
        { 16, fftKindReal, false },     { 112, fftKindComplex, false },
        { 48, fftKindComplex, true },   { 32, 2, false },
        { 1 << 20, fftKindReal, true }, { 4782969 * 16, fftKindComplex, false }, // 3^14: more passes than a setup holds
    };

    for (const auto& c : cases)
    {
        FftSetupPtr setup (newFftSetup (c.n, c.kind));
        EXPECT_EQ (setup != nullptr, c.supported) << "N " << c.n << " kind " << c.kind;
        if (setup != nullptr)
        {
            EXPECT_EQ (setup->n, c.n);
            EXPECT_EQ (setup->kind, c.kind);
            // One for every eight floats of data: a complex transform holds 2n floats, hence n / 4
            // where a real one has n / 8.
            EXPECT_EQ (setup->vectorCount, c.kind == fftKindReal ? c.n / 8 : c.n / 4);
            EXPECT_EQ (setup->factors[0], c.n / 4);
            EXPECT_EQ (reinterpret_cast<uintptr_t> (setup->data) % 64, 0u);
        }
    }

    // Destroying a null setup must be harmless.
    destroyFftSetup (nullptr);
}

TEST (FftSetup, OrdersRadicesAsThePassesUseThem)
{
    FftSetupPtr real96 (newFftSetup (96, fftKindReal));
    ASSERT_NE (real96, nullptr);
    // factors[0] holds n / 4, factors[1] the number of passes, and the radices start at
    // factors[2]. Here 96 / 4 = 24 = 2 x 4 x 3, so there are three.
    EXPECT_EQ (real96->factors[1], 3);
    EXPECT_EQ (real96->factors[2], 2);
    EXPECT_EQ (real96->factors[3], 4);
    EXPECT_EQ (real96->factors[4], 3);

    FftSetupPtr complex480 (newFftSetup (480, fftKindComplex)); // L = 120: 5, 3, then 4, then 2 moved first
    ASSERT_NE (complex480, nullptr);
    // The order depends on the kind: the complex setup puts 5 and 3 before 4, while the real one
    // above has 4 before 3. In both the single 2 comes first.
    const int expected[] { 2, 5, 3, 4 };
    ASSERT_EQ (complex480->factors[1], 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (complex480->factors[2 + i], expected[i]);
}

TEST (FftSetup, MatchesTheDefinitionForEveryRadixMix)
{
    struct Case
    {
        int n, kind;
    };
    // The lengths mix the radices in different ways: 16 leaves 16 / 4 = 4 for the passes, while
    // 6000 leaves 1500 = 4 x 3 x 5 x 5 x 5.
    const Case cases[] = {
        { 32, fftKindReal },      { 64, fftKindReal },      { 96, fftKindReal },     { 160, fftKindReal },
        { 480, fftKindReal },     { 1440, fftKindReal },    { 3200, fftKindReal },   { 4096, fftKindReal },
        { 7200, fftKindReal },    { 16, fftKindComplex },   { 48, fftKindComplex },  { 80, fftKindComplex },
        { 144, fftKindComplex },  { 240, fftKindComplex },  { 400, fftKindComplex }, { 720, fftKindComplex },
        { 1024, fftKindComplex }, { 6000, fftKindComplex },
    };

    for (const auto& c : cases)
    {
        FftSetupPtr setup (newFftSetup (c.n, c.kind));
        ASSERT_NE (setup, nullptr) << c.n;
        // Counted in floats, since a complex point takes two of them.
        const size_t floats = c.kind == fftKindReal ? (size_t) c.n : 2 * (size_t) c.n;

        for (int direction : { fftForward, fftBackward })
        {
            const auto input = randomSignal (floats, (unsigned) (c.n * 2 + direction));
            auto in = copyToAligned (input);
            auto out = makeAlignedFloatBuffer (floats);
            // A null work area is allowed; the transform then has to find its own scratch space.
            fftTransformOrdered (setup.get(), in.get(), out.get(), nullptr, direction);

            EXPECT_LT (relativeError (out.get(), expectedOutput (input, c.n, c.kind, direction)), 2e-6)
                << "N " << c.n << (c.kind == fftKindReal ? " real" : " complex")
                << (direction == fftForward ? " forward" : " backward");
            EXPECT_TRUE (std::equal (input.begin(), input.end(), in.get())) << "the input stays as it was";
        }
    }
}

TEST (FftSetup, ForwardThenBackwardGivesNTimesTheInput)
{
    for (int kind : { fftKindReal, fftKindComplex })
    {
        for (int n : { 32, 960, 8192 })
        {
            FftSetupPtr setup (newFftSetup (n, kind));
            ASSERT_NE (setup, nullptr);
            const size_t floats = kind == fftKindReal ? (size_t) n : 2 * (size_t) n;
            const auto input = randomSignal (floats, (unsigned) n);

            for (bool inPlace : { false, true })
            {
                for (bool withWork : { false, true })
                {
                    auto a = copyToAligned (input);
                    auto b = makeAlignedFloatBuffer (floats);
                    // An empty buffer passes a null pointer, so the same calls run with and
                    // without a work area.
                    auto work = withWork ? makeAlignedFloatBuffer (floats) : AlignedFloatBuffer();
                    // In place, the spectrum overwrites the input, and the second call then reads
                    // and writes the same buffer too. Otherwise b takes the spectrum, and only the
                    // second call writes to a.
                    float* spectrum = inPlace ? a.get() : b.get();
                    fftTransformOrdered (setup.get(), a.get(), spectrum, work.get(), fftForward);
                    fftTransformOrdered (setup.get(), spectrum, a.get(), work.get(), fftBackward);

                    double worst = 0.0;
                    for (size_t i = 0; i < floats; ++i)
                        worst = std::max (worst, std::abs (a[i] / (double) n - input[i]));
                    EXPECT_LT (worst, 2e-6)
                        << "N " << n << " kind " << kind << " in place " << inPlace << " work " << withWork;
                }
            }
        }
    }
}

TEST (FftSetup, RealSpectraOfConstantAndAlternatingSignals)
{
    const int n = 480;
    FftSetupPtr setup (newFftSetup (n, fftKindReal));
    auto in = makeAlignedFloatBuffer (n);
    auto out = makeAlignedFloatBuffer (n);

    for (int i = 0; i < n; ++i)
        in[i] = 0.75f;
    fftTransformOrdered (setup.get(), in.get(), out.get(), nullptr, fftForward);
    // A constant has only the zero-frequency term, the sum of all samples: 0.75 x 480 = 360. The
    // loop after it starts at 1 and so also demands that the Nyquist slot is empty.
    EXPECT_NEAR (out[0], 0.75f * n, 1e-3);
    for (int i = 1; i < n; ++i)
        EXPECT_NEAR (out[i], 0.0f, 1e-4) << i;

    for (int i = 0; i < n; ++i)
        in[i] = (i % 2 == 0) ? 1.0f : -1.0f;
    fftTransformOrdered (setup.get(), in.get(), out.get(), nullptr, fftForward);
    // The Nyquist term sits in float 1.
    for (int i = 0; i < n; ++i)
        EXPECT_NEAR (out[i], i == 1 ? (float) n : 0.0f, 1e-3) << i;
}

TEST (FftSetup, LongTransformsWithoutAWorkAreaDoNotNeedABigStack)
{
    // 2^21 complex points are 16 MB of data: scratch of that size on the stack would overflow it.
    const int n = 1 << 21;
    FftSetupPtr setup (newFftSetup (n, fftKindComplex));
    ASSERT_NE (setup, nullptr);
    // The same buffer is input and output below, so this separate copy is needed for the
    // comparison at the end.
    const auto input = randomSignal (2 * (size_t) n, 7);
    auto data = copyToAligned (input);
    fftTransformOrdered (setup.get(), data.get(), data.get(), nullptr, fftForward);
    fftTransformOrdered (setup.get(), data.get(), data.get(), nullptr, fftBackward);

    double worst = 0.0;
    for (size_t i = 0; i < input.size(); ++i)
        worst = std::max (worst, std::abs (data[i] / (double) n - input[i]));
    // The limit is wider than the 2e-6 of the short round trips, as rounding errors build up over
    // the many passes of such a length.
    EXPECT_LT (worst, 1e-5);
}

TEST (FftSetup, AlignedBlocksAre64ByteAligned)
{
    std::vector<void*> blocks;
    // Starts at 0 because a request for no bytes must still return an aligned pointer that can be
    // freed.
    for (size_t bytes = 0; bytes < 300; bytes += 7)
    {
        void* p = alignedMalloc (bytes);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (reinterpret_cast<uintptr_t> (p) % 64, 0u) << bytes;
        // Writes to the full requested size. All blocks stay allocated until the loop is over, so
        // an overlap or a block that is too short can damage its neighbours and show up when they
        // are freed.
        std::memset (p, 0xab, bytes);
        blocks.push_back (p);
    }
    for (void* p : blocks)
        alignedFree (p);
    alignedFree (nullptr);
}
