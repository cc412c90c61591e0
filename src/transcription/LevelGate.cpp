/*
 * Mutes the quiet blocks of a sample buffer in place, deciding every block from its mean square.
 * applyBlockLevelGate first measures all blocks, then runs a gate with separate open and release
 * levels over them to fill a kept flag per block. Later passes fill short gaps, zero the blocks
 * left unkept and ramp the edges. The gap pass has to finish before the zeroing, because zeroed
 * samples cannot be brought back.
 */
#include "transcription/LevelGate.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

double blockMeanSquare (const float* samples, int64_t count, bool rootOfMean)
{
    if (samples == nullptr || count <= 0)
        return 0.0;

    double sum = 0.0;
    for (int64_t i = 0; i < count; ++i)
        sum += (double) samples[i] * (double) samples[i];

    const auto mean = sum / (double) count;
    return rootOfMean ? std::sqrt (mean) : mean;
}

void applyBlockLevelGate (float* samples, int64_t count, int32_t blockSize, float threshold,
                          const LevelGateSettings& settings)
{
    if (samples == nullptr || count <= 0 || blockSize <= 0 || !(threshold > 0.0f))
        return;

    // Rounds up so that a partial last block counts: 10 samples in blocks of 4 give 3 blocks, the
    // last 2 samples long.
    const auto numBlocks64 = (count + blockSize - 1) / blockSize;
    if (numBlocks64 <= 0 || numBlocks64 > INT_MAX)
        return;
    const auto numBlocks = (int) numBlocks64;

    const auto blockStart = [blockSize] (int block) { return (int64_t) block * blockSize; };
    const auto blockLength = [&] (int block) { return std::min<int64_t> (blockSize, count - blockStart (block)); };

    std::vector<double> meanSquares ((size_t) numBlocks);
    for (int b = 0; b < numBlocks; ++b)
        meanSquares[(size_t) b] = blockMeanSquare (samples + blockStart (b), blockLength (b), false);

    // Levels are squared once here so that blocks can be compared by mean square without a root: a
    // threshold of 0.5 with ratio 0.5 opens at 0.25 and releases at 0.0625.
    const auto openLevel = (double) threshold * (double) threshold;
    const auto release = std::min (std::max ((double) settings.releaseRatio * threshold, 0.0), (double) threshold);
    const auto releaseLevel = release * release;
    const auto attack = std::max (settings.attackBlocks, 1);
    const auto preRoll = std::max (settings.preRollBlocks, 0);
    const auto hold = std::max (settings.holdBlocks, 1);

    std::vector<bool> kept ((size_t) numBlocks, false);
    bool open = false;
    int loud = 0, runStart = 0, quiet = 0;

    for (int j = 0; j < numBlocks; ++j)
    {
        const auto m = meanSquares[(size_t) j];

        if (open)
        {
            kept[(size_t) j] = true;
            // With a hold of 3, quiet blocks 5, 6 and 7 close the gate at 7, which stays kept; one
            // louder block between them restarts the count.
            if (m > releaseLevel)
                quiet = 0;
            else if (quiet + 1 >= hold)
            {
                open = false;
                quiet = 0;
            }
            else
                ++quiet;
        }
        else if (m >= openLevel)
        {
            if (loud == 0)
                runStart = j;
            if (++loud >= attack)
            {
                // Reaches back over blocks already passed as closed: loud blocks 4 and 5 with
                // attack 2 and pre-roll 1 keep 3 to 5.
                for (int k = std::max (runStart - preRoll, 0); k <= j; ++k)
                    kept[(size_t) k] = true;
                open = true;
                loud = 0;
                quiet = 0;
            }
        }
        else
        {
            loud = 0;
        }
    }

    // Short dropped stretches between kept blocks are kept, so that a brief dip does not cut a note.
    if (settings.maxGapBlocks > 1)
    {
        int lastKept = -1;
        for (int j = 0; j < numBlocks; ++j)
        {
            if (!kept[(size_t) j])
                continue;
            const auto gap = j - lastKept - 1;
            // With a limit of 3, kept blocks 4 and 7 have 5 and 6 filled in, while 4 and 8 stay
            // apart. Silence before the first kept block has no left neighbour and stays dropped.
            if (lastKept >= 0 && gap > 0 && gap < settings.maxGapBlocks)
                for (int k = lastKept + 1; k < j; ++k)
                    kept[(size_t) k] = true;
            lastKept = j;
        }
    }

    for (int b = 0; b < numBlocks; ++b)
        if (!kept[(size_t) b])
            std::fill (samples + blockStart (b), samples + blockStart (b) + blockLength (b), 0.0f);

    // Half a block at most, so a lone kept block of full length can fade in and out without the
    // ramps overlapping.
    const auto fade = std::max (std::min (settings.fadeSamples, blockSize / 2), 0);
    if (fade <= 0)
        return;

    for (int b = 0; b < numBlocks; ++b)
    {
        if (!kept[(size_t) b])
            continue;

        auto* block = samples + blockStart (b);
        const auto k = (int) std::min<int64_t> (fade, blockLength (b));

        // For k = 3 the gains are 0.25, 0.5 and 0.75, mirrored at the tail. The buffer's own ends
        // get no ramp.
        if (b > 0 && !kept[(size_t) b - 1])
            for (int i = 0; i < k; ++i)
                block[i] *= (float) (i + 1) / (float) (k + 1);

        if (b + 1 < numBlocks && !kept[(size_t) b + 1])
        {
            auto* tail = block + blockLength (b) - k;
            for (int i = 0; i < k; ++i)
                tail[i] *= (float) (k - i) / (float) (k + 1);
        }
    }
}
