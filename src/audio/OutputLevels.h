#pragma once

#include <atomic>

/** The output level of the last block: peaks and RMS of the two metered channels (linear) and how
    many blocks clipped. The audio thread writes it; the meters read it on the message thread
    without a lock (a reading may mix two blocks).
*/
struct OutputLevels
{
    std::atomic<float> peakA { 0.0f };
    std::atomic<float> peakB { 0.0f };
    std::atomic<float> rmsA { 0.0f };
    std::atomic<float> rmsB { 0.0f };

    /** +1 for every block whose peak on either metered channel reaches clipThreshold. */
    std::atomic<int> clipCount { 0 };

    static constexpr float clipThreshold = 1.01f;

    void set (float newPeakA, float newPeakB, float newRmsA, float newRmsB) noexcept
    {
        peakA.store (newPeakA, std::memory_order_relaxed);
        peakB.store (newPeakB, std::memory_order_relaxed);
        rmsA.store (newRmsA, std::memory_order_relaxed);
        rmsB.store (newRmsB, std::memory_order_relaxed);
    }

    void clear() noexcept { set (0.0f, 0.0f, 0.0f, 0.0f); }
};
