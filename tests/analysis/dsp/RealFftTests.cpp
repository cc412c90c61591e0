/*
 * Compares the real transform with a direct evaluation of the Fourier sum, checks that the
 * backward transform restores the input times the length, and lists lengths that the constructor
 * refuses. Only bins 0 to length / 2 are stored, since the others of a real signal are their
 * mirrored conjugates.
 */
#include "analysis/dsp/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

TEST (RealFft, MatchesTheDefiningSumWithANegativeExponent)
{
    std::mt19937 random (3u);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    // All lengths are multiples of 4; besides powers of two, some contain factors 3, 5 or 9.
    for (const auto length : { 4, 8, 12, 20, 36, 64, 4096, 96, 60 })
    {
        std::vector<double> input ((size_t) length);
        for (auto& v : input)
            v = noise (random);

        RealFft fft (length);
        std::vector<double> re ((size_t) length / 2 + 1), im ((size_t) length / 2 + 1);
        fft.forward (input.data(), re.data(), im.data());

        for (int k = 0; k <= length / 2; ++k)
        {
            std::complex<double> sum;
            for (int n = 0; n < length; ++n)
                sum += input[(size_t) n] * std::polar (1.0, -2.0 * std::numbers::pi * k * n / length);

            // The tolerance grows with the length because each bin sums that many rounded terms.
            ASSERT_NEAR (re[(size_t) k], sum.real(), 1e-9 * length) << "bin " << k << " of " << length;
            ASSERT_NEAR (im[(size_t) k], sum.imag(), 1e-9 * length) << "bin " << k << " of " << length;
        }
    }
}

TEST (RealFft, RefusesLengthsItCannotTransformCorrectly)
{
    // 2, 6 and 30 are even but leave a remainder of 2 when divided by 4; 0 has nothing to
    // transform.
    for (const auto length : { 0, 2, 6, 30 })
        EXPECT_THROW (RealFft { length }, std::invalid_argument) << length;
}

TEST (RealFft, BackwardUndoesForwardUpToTheLength)
{
    std::mt19937 random (5u);
    std::uniform_real_distribution<double> noise (-1.0, 1.0);

    for (const auto length : { 4, 12, 60, 1024 })
    {
        std::vector<double> input ((size_t) length), output ((size_t) length);
        for (auto& v : input)
            v = noise (random);

        RealFft fft (length);
        std::vector<double> re ((size_t) length / 2 + 1), im ((size_t) length / 2 + 1);
        fft.forward (input.data(), re.data(), im.data());
        fft.backward (re.data(), im.data(), output.data());

        // Neither direction divides by the length: at length 4 an input of 0.5 comes back as 2.0,
        // so callers must scale it themselves.
        for (int n = 0; n < length; ++n)
            ASSERT_NEAR (output[(size_t) n], length * input[(size_t) n], 1e-9 * length) << n << " of " << length;
    }
}
