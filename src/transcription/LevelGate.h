#pragma once

#include <cstdint>

/** How the block level gate opens, holds and closes. Every caller passes the defaults. */
struct LevelGateSettings
{
    float releaseRatio = 0.5f; ///< the release level as a fraction of the open level (RMS)
    int32_t attackBlocks = 2;  ///< loud blocks in a row that open the gate
    int32_t preRollBlocks = 1; ///< blocks before the loud run that are kept when it opens
    int32_t holdBlocks = 3;    ///< quiet blocks in a row that close it
    int32_t maxGapBlocks = 3;  ///< dropped stretches shorter than this between kept blocks are kept
    int32_t fadeSamples = 128; ///< fade at the edges of kept stretches (at most half a block)
};

/** Silences the quiet stretches of a mono signal in place, block by block, before a note, contour,
    drum or spectrogram analysis sees them.

    A block's level is its RMS. Closed, the gate opens after attackBlocks blocks in a row at or
    above `threshold`, keeping preRollBlocks blocks before them; open, it closes after holdBlocks
    blocks in a row at or below releaseRatio × threshold (the closing block is kept). Dropped runs
    shorter than maxGapBlocks with kept blocks on both sides are kept too. Dropped blocks become
    zero and kept stretches fade in and out over min(fadeSamples, blockSize / 2) samples where they
    meet dropped blocks. Nothing happens for a null or empty buffer, a block size below 1 or a
    threshold that is not positive.
*/
void applyBlockLevelGate (float* samples, int64_t count, int32_t blockSize, float threshold,
                          const LevelGateSettings& settings = {});

/** The sum of squares over count, or its square root when rootOfMean is set; 0 for no samples. */
double blockMeanSquare (const float* samples, int64_t count, bool rootOfMean);
