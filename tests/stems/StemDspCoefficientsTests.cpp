#include "stems/StemDspCoefficients.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

TEST (StemDspCoefficients, TablesHaveTheirLayoutAndStoredDigests)
{
    for (const bool profile2 : { false, true })
    {
        SCOPED_TRACE (profile2 ? "p2" : "p1");
        const auto table = generateCoefficientTable (profile2);
        ASSERT_EQ (table.size(), 363008u);

        // The generator's output in this build is the one the DSP accepts.
        EXPECT_EQ (coefficientTableDigest (table), expectedCoefficientDigest (profile2));

        // A periodic Hann window of 4096 points.
        EXPECT_EQ (table[0], 0.0f);
        EXPECT_FLOAT_EQ (table[2048], 1.0f);
        EXPECT_FLOAT_EQ (table[1024], 0.5f);
        EXPECT_FLOAT_EQ (table[1], table[4095]);

        for (int k = 0; k < 2048; k += 97)
        {
            EXPECT_EQ (table[(size_t) 4096 + k], table[(size_t) 2 * k]);
            EXPECT_EQ (table[(size_t) 6144 + k], table[(size_t) 2 * k] * 1.22070305e-4f);
        }

        // The envelope: the squared mask window summed at the hop; 1 where no frame reaches
        // (position 0, where the window is 0); 1.5 x (squared sum / 2048 scale) in the middle.
        const float* envelope = table.data() + 8192;
        EXPECT_EQ (envelope[0], 1.0f);
        double middle = 0.0;
        for (int k = 0; k < 2048; k += 512)
            middle += std::pow (table[(size_t) 2 * (k + 100)], 2.0);
        EXPECT_NEAR (envelope[100000 * 0 + 512 * 300 + 100], middle, 1e-5);
        for (int i = 0; i < 354816; ++i)
            ASSERT_GT (envelope[i], 0.0f) << i;
    }

    EXPECT_NE (coefficientTableDigest (generateCoefficientTable (false)),
               coefficientTableDigest (generateCoefficientTable (true)));
    EXPECT_EQ (coefficientTableDigest ({}), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
