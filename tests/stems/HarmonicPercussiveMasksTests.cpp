#include "stems/HarmonicPercussiveMasks.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace
{
/** 9 frames x 9 bins: a steady tone in bin 4 (harmonic) and a click across all bins in frame 4. */
Block2d<float> toneAndClick()
{
    Block2d<float> s (9, 9);
    for (int t = 0; t < 9; ++t)
        s.at (t, 4) = 1.0f;
    for (int b = 0; b < 9; ++b)
        s.at (4, b) = 1.0f;
    return s;
}
} // namespace

TEST (HarmonicPercussiveMasks, MasksSeparateTonesFromClicks)
{
    const auto s = toneAndClick();
    struct Case
    {
        bool hard;
        float harmonicMargin, percussiveMargin;
    };
    for (const auto& c : { Case { true, 1.0f, 1.0f }, Case { false, 1.0f, 1.0f }, Case { false, 8.0f, 1.0f } })
    {
        Block2d<float> harmonic, percussive;
        EXPECT_TRUE (computeHarmonicPercussiveMasks (s, c.hard, false, 3, 3, c.harmonicMargin, c.percussiveMargin, false,
                                                     harmonic, percussive, {}));
        ASSERT_EQ (harmonic.rows, 9);
        ASSERT_EQ (harmonic.cols, 9);
        // The tone away from the click is harmonic, the click away from the tone percussive.
        EXPECT_GT (harmonic.at (1, 4), 0.99f) << c.hard << c.harmonicMargin;
        EXPECT_LT (percussive.at (1, 4), 0.01f);
        EXPECT_GT (percussive.at (4, 1), 0.99f);
        EXPECT_LT (harmonic.at (4, 1), 0.01f);
    }

    // Soft masks with a margin are 0 where both medians are silent; without one they are one half.
    Block2d<float> harmonic, percussive;
    computeHarmonicPercussiveMasks (s, false, false, 3, 3, 8.0f, 1.0f, false, harmonic, percussive, {});
    EXPECT_EQ (harmonic.at (0, 0), 0.0f);
    EXPECT_EQ (percussive.at (0, 0), 0.0f);
    computeHarmonicPercussiveMasks (s, false, false, 3, 3, 1.0f, 1.0f, false, harmonic, percussive, {});
    EXPECT_FLOAT_EQ (harmonic.at (0, 0), 0.5f);

    // Applied to the input, or to its square root.
    auto power = s;
    for (auto& v : power.data)
        v *= 4.0f;
    computeHarmonicPercussiveMasks (power, true, true, 3, 3, 1.0f, 1.0f, false, harmonic, percussive, {});
    EXPECT_FLOAT_EQ (harmonic.at (1, 4), 4.0f);
    computeHarmonicPercussiveMasks (power, true, true, 3, 3, 1.0f, 1.0f, true, harmonic, percussive, {});
    EXPECT_FLOAT_EQ (harmonic.at (1, 4), 2.0f);
    EXPECT_FLOAT_EQ (percussive.at (1, 4), 0.0f);
}

TEST (HarmonicPercussiveMasks, DebugMatricesGoToTheFolder)
{
    const lyrevale::test::TemporaryFolder folder;
    Block2d<float> harmonic, percussive;
    computeHarmonicPercussiveMasks (toneAndClick(), false, true, 3, 3, 8.0f, 1.0f, false, harmonic, percussive,
                                    folder.getFile().getFullPathName().toStdString());
    for (const auto* name : { "origPower.mat", "harmMask.mat", "percMask.mat", "harmMag.mat", "percMag.mat" })
        EXPECT_TRUE ((folder / name).existsAsFile()) << name;
}

TEST (HarmonicPercussiveMasks, SilentSpectrogramsGiveTheirDefinedMasks)
{
    // An all-zero spectrogram: with margins other than 1 both masks are 0, with both margins 1 they
    // are 5e-10 / 1e-9 = 0.5, and hard masks give the tie to the harmonic mask.
    const Block2d<float> silence (5, 7);
    struct Case
    {
        bool hard;
        float harmonicMargin, percussiveMargin;
        float harmonic, percussive;
    };
    for (const auto& c : { Case { false, 8.0f, 1.0f, 0.0f, 0.0f }, Case { false, 1.0f, 2.0f, 0.0f, 0.0f },
                           Case { false, 1.0f, 1.0f, 0.5f, 0.5f }, Case { true, 1.0f, 1.0f, 1.0f, 0.0f } })
    {
        Block2d<float> harmonic, percussive;
        computeHarmonicPercussiveMasks (silence, c.hard, false, 9, 41, c.harmonicMargin, c.percussiveMargin, false,
                                        harmonic, percussive, {});
        ASSERT_EQ (harmonic.data.size(), silence.data.size());
        for (size_t i = 0; i < harmonic.data.size(); ++i)
        {
            ASSERT_FLOAT_EQ (harmonic.data[i], c.harmonic) << c.hard << " " << c.harmonicMargin << " " << i;
            ASSERT_FLOAT_EQ (percussive.data[i], c.percussive) << c.hard << " " << c.percussiveMargin << " " << i;
        }
    }
}
