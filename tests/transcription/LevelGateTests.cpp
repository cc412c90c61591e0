#include "transcription/LevelGate.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int block = 256;
constexpr float threshold = 0.01f;

// A signal of constant blocks: 'L' loud (well above the threshold), 'm' between the release and
// the open level, 'q' quiet (below the release level), '0' silent.
std::vector<float> makeBlocks (const std::string& pattern)
{
    std::vector<float> samples;
    for (const auto c : pattern)
    {
        const auto level = c == 'L' ? 0.5f : c == 'm' ? 0.007f : c == 'q' ? 0.002f : 0.0f;
        samples.insert (samples.end(), block, level);
    }
    return samples;
}

// Which blocks survived the gate: '#' for a block whose middle sample keeps its level, '.' for a
// silenced one.
std::string survivors (const std::vector<float>& samples)
{
    std::string result;
    for (size_t b = 0; b * block < samples.size(); ++b)
        result += samples[b * block + block / 2] != 0.0f ? '#' : '.';
    return result;
}
} // namespace

TEST (LevelGate, OpensAfterTwoLoudBlocksWithOneBeforeAndBridgesShortGaps)
{
    struct Case
    {
        const char* input;
        const char* kept;
        const char* what;
    };
    const Case cases[] = {
        { "qqqLqqqqqq", "..........", "one loud block does not open the gate" },
        { "qqqLLqqqqq", "..######..", "two open it with the block before them; the third quiet block closes it, kept" },
        { "LLqqqqqqq", "#####....", "no block before the first one to keep" },
        { "qLLmmmmmqqqq", "###########.", "blocks above the release level hold it open" },
        { "qLLqqqqqLLqqqq", "#############.", "one dropped block between kept stretches is bridged" },
        { "qLLqqqqqqLLqqqqq", "##############..", "two dropped blocks are bridged" },
        { "qLLqqqqqqqLLqqqqq", "######...######..", "three dropped blocks stay silent" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto samples = makeBlocks (c.input);
        applyBlockLevelGate (samples.data(), (int64_t) samples.size(), block, threshold);
        EXPECT_EQ (survivors (samples), c.kept) << c.input;
    }
}

TEST (LevelGate, FadesKeptStretchesInAndOutOverAtMostHalfABlock)
{
    // Blocks of 16 samples: silent, loud (opens at once), quiet (kept as it closes the gate), silent.
    // The fade of 100 samples is cut to half a block.
    constexpr int small = 16;
    constexpr int fade = small / 2;
    LevelGateSettings settings;
    settings.attackBlocks = 1;
    settings.preRollBlocks = 0;
    settings.holdBlocks = 1;
    settings.maxGapBlocks = 0;
    settings.fadeSamples = 100;

    std::vector<float> samples (4 * small, 0.0f);
    std::fill (samples.begin() + small, samples.begin() + 2 * small, 1.0f);
    std::fill (samples.begin() + 2 * small, samples.begin() + 3 * small, 0.1f);
    applyBlockLevelGate (samples.data(), (int64_t) samples.size(), small, 0.5f, settings);

    const auto* loud = samples.data() + small;
    const auto* quiet = samples.data() + 2 * small;
    for (int i = 0; i < fade; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (loud[i], (float) (i + 1) / (fade + 1));
        EXPECT_FLOAT_EQ (quiet[small - fade + i], 0.1f * (float) (fade - i) / (fade + 1));
    }
    EXPECT_FLOAT_EQ (loud[fade], 1.0f);
    EXPECT_FLOAT_EQ (loud[small - 1], 1.0f) << "no fade between kept blocks";
    EXPECT_FLOAT_EQ (quiet[fade - 1], 0.1f);

    // With the settings every caller passes, the fades are 128 samples long.
    auto standard = makeBlocks ("qqLLqqqq");
    applyBlockLevelGate (standard.data(), (int64_t) standard.size(), block, threshold);
    EXPECT_EQ (survivors (standard), ".######.");
    EXPECT_FLOAT_EQ (standard[block], 0.002f / 129.0f);
    EXPECT_FLOAT_EQ (standard[block + 127], 0.002f * 128.0f / 129.0f);
    EXPECT_FLOAT_EQ (standard[block + 128], 0.002f);
    EXPECT_FLOAT_EQ (standard[7 * block - 1], 0.002f / 129.0f);
}

TEST (LevelGate, LeavesTheSignalAloneWithoutAThresholdOrSamples)
{
    const auto original = makeBlocks ("qqLqq");
    for (const auto gateThreshold : { 0.0f, -1.0f })
    {
        auto samples = original;
        applyBlockLevelGate (samples.data(), (int64_t) samples.size(), block, gateThreshold);
        EXPECT_EQ (samples, original);
    }

    auto samples = original;
    applyBlockLevelGate (samples.data(), 0, block, threshold);
    applyBlockLevelGate (nullptr, 100, block, threshold);
    applyBlockLevelGate (samples.data(), (int64_t) samples.size(), 0, threshold);
    EXPECT_EQ (samples, original);

    // A last block shorter than the others is measured over its own samples.
    std::vector<float> uneven (block * 2 + 10, 0.5f);
    applyBlockLevelGate (uneven.data(), (int64_t) uneven.size(), block, threshold);
    EXPECT_EQ (uneven.back(), 0.5f);
}

TEST (LevelGate, BlockMeanSquareIsTheMeanOfSquaresOrItsRoot)
{
    const float samples[] = { 3.0f, -4.0f, 0.0f, 0.0f };
    EXPECT_DOUBLE_EQ (blockMeanSquare (samples, 4, false), 25.0 / 4.0);
    EXPECT_DOUBLE_EQ (blockMeanSquare (samples, 4, true), 2.5);
    EXPECT_DOUBLE_EQ (blockMeanSquare (samples, 0, true), 0.0);
}
