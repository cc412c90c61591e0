/*
 * Checks the pan and gain applied in place to stereo blocks under two laws: mode 0 attenuates the
 * far side, other modes rotate the far channel into the near one. constantBlock makes a block with
 * a fixed value per side, applyPanGain changes it, and expectBlock compares each sample with the
 * expected pair. Further tests cover the separate gain factors, blocks that are not stereo, JUCE's
 * cleared mark, and the absence of heap use and locking.
 */
#include "audio/PanLaw.h"

#include "support/ScopedAllocationCounter.h"
#include "support/ScopedLockCounter.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace
{
/** A stereo block whose every left sample is `left` and every right sample `right`. */
juce::AudioBuffer<float> constantBlock (float left, float right, int numSamples = 64)
{
    juce::AudioBuffer<float> block (2, numSamples);
    juce::FloatVectorOperations::fill (block.getWritePointer (0), left, numSamples);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), right, numSamples);
    return block;
}

void expectBlock (const juce::AudioBuffer<float>& block, float left, float right)
{
    // ASSERT leaves only this helper, so a bad block reports its first wrong sample and the caller
    // goes on to its next case.
    for (int i = 0; i < block.getNumSamples(); ++i)
    {
        ASSERT_NEAR (block.getSample (0, i), left, 1.0e-6f) << "left sample " << i;
        ASSERT_NEAR (block.getSample (1, i), right, 1.0e-6f) << "right sample " << i;
    }
}
} // namespace

TEST (PanLaw, PanTableOfBothLaws)
{
    // The cosine and sine of 45 degrees, the angle the rotation reaches at full pan.
    constexpr float half = 0.70710677f;
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    // Input left 1, right 0.5, so that the share of each input in each output shows.
    struct Case
    {
        float pan, gain;
        int mode;
        float left, right;
    };
    // Worked for the rotation at pan -1: the left gets 1 + 0.7071 * 0.5 = 1.3536 and the right
    // keeps 0.7071 * 0.5 = 0.3536. For balance at pan 0.5 and gain 2, the left is 1 * 0.5 * 2 = 1
    // and the right 0.5 * 2 = 1.
    const Case cases[] = {
        // balance: only the far side is attenuated
        { 0.0f, 1.0f, 0, 1.0f, 0.5f },
        { 0.5f, 1.0f, 0, 0.5f, 0.5f },
        { -0.5f, 1.0f, 0, 1.0f, 0.25f },
        { 1.0f, 1.0f, 0, 0.0f, 0.5f },
        { -1.0f, 1.0f, 0, 1.0f, 0.0f },
        { 3.0f, 1.0f, 0, 0.0f, 0.5f }, // beyond the range acts as the edge
        { -7.0f, 1.0f, 0, 1.0f, 0.0f },
        { nan, 1.0f, 0, 1.0f, 0.0f }, // not a number counts as hard left
        { 0.0f, 0.5f, 0, 0.5f, 0.25f },
        { 0.5f, 2.0f, 0, 1.0f, 1.0f },
        // rotation: the far channel moves over into the near one
        { 0.0f, 1.0f, 1, 1.0f, 0.5f },
        { 0.0f, 0.5f, 1, 0.5f, 0.25f },
        { 1.0f, 1.0f, 1, half, half + 0.5f },
        { 2.0f, 1.0f, 1, half, half + 0.5f },
        { -1.0f, 1.0f, 1, 1.0f + half * 0.5f, half * 0.5f },
        { 1.0f, 2.0f, 7, 2.0f * half, 2.0f * (half + 0.5f) }, // any mode other than 0 rotates
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "pan " << c.pan << " gain " << c.gain << " mode " << c.mode);
        // A fresh block for each case, because applyPanGain overwrites its input.
        auto block = constantBlock (1.0f, 0.5f);
        applyPanGain (block, c.pan, c.gain, c.mode);
        expectBlock (block, c.left, c.right);
    }
}

TEST (PanLaw, RotationAtHalfPanIsEqualPower)
{
    // Left input only: at p = 0.5 the left channel keeps cos(π/8) and the right gains sin(π/8).
    auto block = constantBlock (1.0f, 0.0f);
    applyPanGain (block, 0.5f, 1.0f, 1);
    // Pan times π/4. The squares of its cosine and sine add up to 1, which keeps the power of the
    // input.
    const auto angle = 0.5f * 0.7853982f;
    expectBlock (block, std::cos (angle), std::sin (angle));

    // These factors differ from the rotation in the centre: they give 0.7071 per side times the
    // gain, where applyPanGain at pan 0 leaves both sides at the plain gain.
    const auto [l, r] = panGainFactors (0.0f, 2.0f);
    EXPECT_NEAR (l, 2.0f * 0.70710677f, 1.0e-6f);
    EXPECT_NEAR (r, 2.0f * 0.70710677f, 1.0e-6f);
    EXPECT_EQ (panGainFactors (-5.0f, 1.0f), panGainFactors (-1.0f, 1.0f));
}

TEST (PanLaw, MonoBlocksAndFurtherChannelsAreLeftAlone)
{
    juce::AudioBuffer<float> mono (1, 16);
    mono.clear();
    mono.setSample (0, 3, 0.25f);
    applyPanGain (mono, 1.0f, 0.5f, 0);
    applyPanGain (mono, 1.0f, 0.5f, 1);
    // Even the gain of 0.5 is not applied to a mono block, in either mode.
    EXPECT_EQ (mono.getSample (0, 3), 0.25f);

    juce::AudioBuffer<float> three (3, 16);
    for (int ch = 0; ch < 3; ++ch)
        juce::FloatVectorOperations::fill (three.getWritePointer (ch), 0.5f, 16);
    applyPanGain (three, 1.0f, 0.5f, 0);
    EXPECT_EQ (three.getSample (0, 0), 0.0f);
    EXPECT_EQ (three.getSample (1, 0), 0.25f);
    // The third channel escapes the gain as well as the pan, while the right one is halved.
    EXPECT_EQ (three.getSample (2, 0), 0.5f);
}

TEST (PanLaw, ClearedBlockIsMarkedAsHoldingSound)
{
    auto block = constantBlock (0.0f, 0.0f);
    // Filling through the write pointers drops JUCE's cleared mark, so clear() is needed to set
    // it.
    block.clear();
    ASSERT_TRUE (block.hasBeenCleared());
    applyPanGain (block, 0.0f, 1.0f, 0);
    // JUCE may skip work on a buffer marked as cleared, so the mark has to go once samples were
    // written, even if they are zeros.
    EXPECT_FALSE (block.hasBeenCleared());
    expectBlock (block, 0.0f, 0.0f);
}

TEST (PanLaw, NeitherAllocatesNorLocks)
{
    if (!lyrevale::test::ScopedAllocationCounter::isAvailable() || !lyrevale::test::ScopedLockCounter::isAvailable())
        GTEST_SKIP() << "counting is not available in sanitizer builds";

    auto block = constantBlock (0.5f, -0.5f, 512);
    // The view starts at sample 7, so the pointer overload is also run away from the start of the
    // buffer; 7 + 100 stays within the 512 samples.
    float* view[2] = { block.getWritePointer (0, 7), block.getWritePointer (1, 7) };

    lyrevale::test::ScopedAllocationCounter allocations;
    lyrevale::test::ScopedLockCounter locks;
    // Takes both overloads through both laws, at the edges, the centre and between. Only the
    // counts matter here, not the resulting samples.
    for (const auto mode : { 0, 1 })
        for (const auto pan : { -1.0f, -0.3f, 0.0f, 0.6f, 1.0f })
        {
            applyPanGain (block, pan, 0.9f, mode);
            applyPanGain (view, 2, 100, pan, 1.1f, mode);
        }
    EXPECT_EQ (allocations.getAllocations(), 0);
    EXPECT_EQ (allocations.getDeallocations(), 0);
    EXPECT_EQ (locks.getLocks(), 0);
}
