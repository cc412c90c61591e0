/*
 * Checks rate conversion at three levels: the one-call function on whole signals, the streaming
 * class that keeps its state between blocks, and the filter design routines. In the one-call
 * function q divides the rate and p multiplies it, so the result has count * p / q samples,
 * rounded up. The streaming class takes the same two factors in the opposite order, up first,
 * along with the caller's own coefficients. Signals with a known answer, such as sines and
 * constants, reveal shifts in time, gain errors and aliasing.
 */
#include "analysis/dsp/FilterDesign.h"
#include "analysis/dsp/Resampler.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

namespace resampler_tests
{
// The buffer is sized by resamplerOutputCount, as the resampler call takes no output size. It
// starts at -1 so that a cell left unwritten stands out against the expected values.
std::vector<double> resampleWhole (const std::vector<double>& input, int q, int p)
{
    std::vector<double> output ((size_t) resamplerOutputCount ((int) input.size(), q, p), -1.0);
    EXPECT_TRUE (resampler (input.data(), (int) input.size(), q, p, output.data()));
    return output;
}

// Output i is compared with the sine at time i / outputRate, so a delay counts as an error as much
// as a wrong level does. The margin is skipped at both ends and must be less than half the output,
// or no sample is compared and the result is 0.
double largestErrorAgainstSine (const std::vector<double>& output, double frequencyHz, double outputRate, size_t margin)
{
    double largest = 0.0;
    // Adding the margin to i, instead of subtracting it from the unsigned size, avoids wrapping
    // round when the output is shorter than the margin.
    for (size_t i = margin; i + margin < output.size(); ++i)
    {
        const auto expected = std::sin (2.0 * std::numbers::pi * frequencyHz * (double) i / outputRate);
        largest = std::max (largest, std::abs (output[i] - expected));
    }
    return largest;
}
} // namespace resampler_tests

TEST (Resampler, OutputHasTheRoundedUpLengthForEveryRatio)
{
    struct Case
    {
        int count, q, p, expected;
    };
    // Worked cases: 1001 / 4 = 250.25 gives 251, 441 * 147 / 160 = 405.2 gives 406, and 3 * 3 / 2
    // = 4.5 gives 5. A single sample taken down by 4 still yields one output.
    const Case cases[] = { { 1000, 4, 1, 250 },    { 1001, 4, 1, 251 },    { 1, 4, 1, 1 }, { 7, 1, 3, 21 },
                           { 441, 160, 147, 406 }, { 480, 147, 160, 523 }, { 5, 1, 1, 5 }, { 3, 2, 3, 5 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.count << " samples by " << c.p << "/" << c.q);
        EXPECT_EQ (resamplerOutputCount (c.count, c.q, c.p), c.expected);

        std::vector<double> input ((size_t) c.count);
        for (size_t i = 0; i < input.size(); ++i)
            input[i] = std::sin (0.01 * (double) i);

        const auto output = resampler_tests::resampleWhole (input, c.q, c.p);
        EXPECT_EQ ((int) output.size(), c.expected);
        for (auto v : output)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (Resampler, EveryLengthAndRatioFillsItsWholeOutputAndNoMore)
{
    // Short inputs stress the alignment: the filter is longer than the signal, and the leading and trailing
    // zeros decide whether the last wanted output is produced.
    const std::pair<int, int> ratios[] = { { 4, 1 }, { 1, 4 }, { 160, 147 }, { 147, 160 }, { 3, 2 }, { 1, 7 } };
    // Each pair is q first, then p, so { 4, 1 } goes down by 4 and { 1, 4 } up by 4.
    for (const auto& [q, p] : ratios)
    {
        for (int count = 1; count < 200; ++count)
        {
            const std::vector<double> input ((size_t) count, 1.0);
            const auto expected = resamplerOutputCount (count, q, p);
            // One cell more than needed holds 42 as a marker; it changes if the resampler writes
            // past its count.
            std::vector<double> output ((size_t) expected + 1, 42.0);
            ASSERT_TRUE (resampler (input.data(), count, q, p, output.data()));
            ASSERT_EQ (output.back(), 42.0) << "wrote past the end for " << count << " by " << p << "/" << q;
            for (int i = 0; i < expected; ++i)
                ASSERT_NE (output[(size_t) i], 0.0)
                    << "output " << i << " not produced for " << count << " by " << p << "/" << q;
        }
    }
}

TEST (Resampler, EqualRatesCopyTheInputUnchanged)
{
    const std::vector<double> input { 0.25, -1.0, 3.5, 1e-300, -0.0 };
    // The comparison has no tolerance, so with equal rates even the rounding of a filter pass
    // would fail it.
    const auto output = resampler_tests::resampleWhole (input, 1, 1);
    EXPECT_EQ (output, input);
}

TEST (Resampler, OutputStaysAlignedInTimeWithTheInput)
{
    struct Case
    {
        double inRate;
        int q, p;
        double frequencyHz;
    };
    // Down by 4 (the analysis rate), up by 3, and the 44.1 kHz to 48 kHz ratio.
    const Case cases[] = { { 44100.0, 4, 1, 441.0 }, { 8000.0, 1, 3, 300.0 }, { 44100.0, 160, 147, 1000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.p << "/" << c.q);
        const auto input = lyrevale::test::makeSine (c.frequencyHz, c.inRate, 0.5);
        const auto output = resampler_tests::resampleWhole (input, c.q, c.p);
        const auto outRate = c.inRate * c.p / c.q;
        // Outputs near the ends mix in the silence around the signal, so they are left out. The
        // margin is in output samples: 30 * 4 * 1 / 4 + 2 = 32 for the ratio 1/4 and 30 * 3 * 3 +
        // 2 = 272 for 3/1. Multiplying before dividing keeps the integer arithmetic from
        // truncating early.
        const auto margin = (size_t) (30 * std::max (c.p, c.q) * c.p / c.q + 2);

        // A time shift of a single output sample would give errors of about 2 pi f / rate (over 0.05 here).
        EXPECT_LT (resampler_tests::largestErrorAgainstSine (output, c.frequencyHz, outRate, margin), 2e-3);
    }
}

TEST (Resampler, ConstantStaysConstantAwayFromTheEnds)
{
    const std::vector<double> input (4000, 0.75);
    const auto output = resampler_tests::resampleWhole (input, 4, 1);
    ASSERT_EQ (output.size(), 1000u);

    // Twenty outputs at each end, worth 80 input samples, are skipped because the filter reaches
    // past the signal there. In between, its gain at zero frequency must be 1.
    for (size_t i = 20; i < 980; ++i)
        ASSERT_NEAR (output[i], 0.75, 1e-3) << "at " << i;
}

TEST (Resampler, RemovesContentAboveTheNewNyquistFrequency)
{
    // 8 kHz at 44.1 kHz would fold down to 3025 Hz at 11025 Hz without the low-pass filter.
    const auto input = lyrevale::test::makeSine (8000.0, 44100.0, 0.5);
    const auto output = resampler_tests::resampleWhole (input, 4, 1);

    double energy = 0.0;
    for (size_t i = 50; i + 50 < output.size(); ++i)
        energy += output[i] * output[i];
    // The loop drops 50 samples at each end, hence the 100 taken off the count. A full-scale sine
    // has an RMS of about 0.707, so the limit of 0.01 asks for roughly 37 dB of attenuation.
    const auto rms = std::sqrt (energy / (double) (output.size() - 100));
    EXPECT_LT (rms, 0.01);
}

TEST (Resampler, RefusesMissingInputOrOutputWithItsErrorTexts)
{
    std::vector<double> input (16, 1.0), output (16, 0.0);

    // GetCapturedStderr also ends the capture, so each group of calls needs a new CaptureStderr. A
    // null input reports the same text as an empty one, hence the line that appears twice.
    testing::internal::CaptureStderr();
    EXPECT_FALSE (resampler (input.data(), 0, 4, 1, output.data()));
    EXPECT_FALSE (resampler (nullptr, 16, 4, 1, output.data()));
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Error in function resampler (FE_package): the size of the input signal is 0\n"
               "Error in function resampler (FE_package): the size of the input signal is 0\n");

    testing::internal::CaptureStderr();
    EXPECT_FALSE (resampler (input.data(), 16, 4, 1, nullptr));
    EXPECT_EQ (testing::internal::GetCapturedStderr(),
               "Error in function resampler (FE_package): can not write the output space.\n");

    // Fractional or non-positive factors would size the filter and its phases wrongly.
    testing::internal::CaptureStderr();
    EXPECT_FALSE (resampler (input.data(), 16, 4.5, 1, output.data()));
    EXPECT_FALSE (resampler (input.data(), 16, 0, 1, output.data()));
    EXPECT_NE (testing::internal::GetCapturedStderr(), "");
    // The buffer began as zeros, so this shows that none of the refused calls given it wrote a
    // result before failing.
    EXPECT_EQ (output, std::vector<double> (16, 0.0));
}

TEST (Resampler, BlockwiseFilteringEqualsOneBlock)
{
    std::mt19937 random (7u);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);
    std::vector<double> input (5000);
    for (auto& v : input)
        v = noise (random);

    // Random taps have no symmetry, so a reversed or shifted filter order can't go unnoticed as it
    // could with a symmetric low-pass.
    std::vector<double> coefficients (161);
    for (size_t i = 0; i < coefficients.size(); ++i)
        coefficients[i] = noise (random);

    struct Case
    {
        int up, down;
    };
    for (const auto ratio : { Case { 1, 4 }, Case { 3, 1 }, Case { 147, 160 }, Case { 160, 147 } })
    {
        SCOPED_TRACE (testing::Message() << ratio.up << "/" << ratio.down);

        // One call over the whole input gives the reference that the blockwise run must reproduce.
        Resampler<double, double, double> whole (ratio.up, ratio.down, coefficients.data(), (int) coefficients.size());
        std::vector<double> expected ((size_t) whole.outputCountFor ((int) input.size()));
        ASSERT_EQ (whole.filter (input.data(), (int) input.size(), expected.data(), (int) expected.size()),
                   (int) expected.size());

        // Blocks of varied sizes, some shorter than the filter's history, including empty ones.
        Resampler<double, double, double> blocks (ratio.up, ratio.down, coefficients.data(), (int) coefficients.size());
        // The generator goes on from the noise above, so each ratio is cut into different blocks.
        // A size of 0 leaves start where it is and the loop simply draws again.
        std::uniform_int_distribution<int> blockSize (0, 300);
        std::vector<double> actual;
        for (int start = 0; start < (int) input.size();)
        {
            const auto n = std::min (blockSize (random), (int) input.size() - start);
            // The count has to be asked before every block, as it depends on where the earlier
            // blocks ended: at 1/4, a single sample completes an output only at one position in
            // four.
            const auto expectedCount = blocks.outputCountFor (n);
            std::vector<double> out ((size_t) expectedCount);
            ASSERT_EQ (blocks.filter (input.data() + start, n, out.data(), expectedCount), expectedCount);
            actual.insert (actual.end(), out.begin(), out.end());
            start += n;
        }

        ASSERT_EQ (actual.size(), expected.size());
        for (size_t i = 0; i < actual.size(); ++i)
            ASSERT_NEAR (actual[i], expected[i], 1e-12) << "output " << i;
    }
}

TEST (Resampler, FilterRefusesTooSmallAnOutput)
{
    const std::vector<double> coefficients (81, 0.25);
    const std::vector<double> input (400, 1.0);
    Resampler<double, double, double> engine (1, 4, coefficients.data(), (int) coefficients.size());

    // 400 samples at 1/4 need 100 outputs, so 99 is the largest size that must be refused.
    std::vector<double> output (99);
    ASSERT_EQ (engine.outputCountFor (400), 100);
    try
    {
        engine.filter (input.data(), 400, output.data(), (int) output.size());
        // Reached only if filter didn't throw. By default FAIL records the failure and returns
        // from the test, so the handler below doesn't swallow it.
        FAIL() << "expected an invalid-argument error";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "Not enough output samples");
    }
}

TEST (FilterDesign, LeastSquaresLowPassIsTheWindowedSincAndKaiserIsSymmetric)
{
    EXPECT_DOUBLE_EQ (bessel_i0 (0.0), 1.0);
    EXPECT_NEAR (bessel_i0 (1.0), 1.2660658777520082, 1e-7);
    EXPECT_NEAR (bessel_i0 (5.0), 27.239871823604442, 1e-5);

    const auto window = kaiser_window (81, 5.0);
    ASSERT_EQ (window.size(), 81u);
    // The centre of 81 taps is index 40, where the window is I0 (5) / I0 (5) = 1. At the edges it
    // falls to I0 (0) / I0 (5), about 0.037.
    EXPECT_DOUBLE_EQ (window[40], 1.0);
    EXPECT_NEAR (window[0], 1.0 / bessel_i0 (5.0), 1e-15);
    for (size_t i = 0; i < 40; ++i)
        ASSERT_EQ (window[i], window[80 - i]);

    for (const auto m : { 1.0, 4.0, 7.0 })
    {
        // Edges are fractions of the Nyquist frequency. The pass band ends at 1 / m, exactly where
        // the stop band begins, and with no gap between them the least-squares answer is a
        // truncated sinc.
        const double edges[4] = { 0.0, 1.0 / m, 1.0 / m, 1.0 };
        const double amplitudes[4] = { 1.0, 1.0, 0.0, 0.0 };
        const auto order = (int) (m * 20.0);
        const auto h = fir_least_squares (order, edges, amplitudes);
        ASSERT_EQ ((int) h.size(), order + 1);

        for (int n = 0; n <= order; ++n)
        {
            // Taps are centred on order / 2. For m = 4 the order is 80: tap 40 has x = 0 and the
            // value 0.25, and tap 44 has x = 1 and the value 0. The case x = 0 is set apart to
            // avoid 0 / 0.
            const auto x = (n - order / 2) / m;
            const auto sinc = x == 0.0 ? 1.0 : std::sin (std::numbers::pi * x) / (std::numbers::pi * x);
            ASSERT_NEAR (h[(size_t) n], sinc / m, 1e-12) << "tap " << n << " for m = " << m;
        }
    }
}
