#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** One consistent reading of the play clock. */
struct PlaybackClockSnapshot
{
    /** Seconds into the song at the block's time stamp (output latency already taken off while playing). */
    double positionSeconds = 0.0;

    /** Song seconds per real second. */
    double speed = 1.0;

    /** juce::Time::getHighResolutionTicks when the block was rendered. */
    juce::int64 ticks = 0;

    /** Changes whenever the position may have jumped (seek, loop wrap, speed change, source change). */
    uint64_t generation = 0;

    bool playing = false;
    bool scrubbing = false;
};

/** Where playback stands, as the audio callback publishes it after every block, for readers on any
    thread (the main window, a video window) that must not wait for the audio thread.

    The record is guarded by a sequence counter that is odd while the single writer (the audio
    thread) writes it and moves on by 2 per record. Every invalidation clears the valid flag and
    counts up the generation and the epoch; a record whose epoch is older than the current one is
    never read as valid, so a publish that raced an invalidation does not count. Readers make at
    most four attempts without waiting and give up at once while the clock is invalid.
*/
class PlaybackClock
{
public:
    static constexpr int maxReadAttempts = 4;

    /** Any thread: a consistent snapshot, or false while the clock is invalid or busy four times running. */
    bool read (PlaybackClockSnapshot& snapshot) const noexcept;

    /** Any thread: marks the clock invalid and starts a new generation and epoch. */
    void invalidate() noexcept;

    /** Audio thread only: writes a record that belongs to `expectedEpoch` and marks the clock valid. */
    void publish (uint64_t expectedEpoch, double position, double speed, juce::int64 ticks, bool playing,
                  bool scrubbing) noexcept;

    uint64_t getEpoch() const noexcept { return epoch.load(); }
    uint64_t getGeneration() const noexcept { return generation.load(); }
    uint64_t getSequence() const noexcept { return sequence.load (std::memory_order_acquire); }
    bool isValid() const noexcept { return valid.load() != 0; }

private:
    std::atomic<uint64_t> sequence { 0 };
    std::atomic<uint64_t> epoch { 1 };
    std::atomic<uint64_t> generation { 1 };

    // The record; each word on its own is atomic, the sequence counter makes the group consistent.
    std::atomic<uint64_t> recordEpoch { 0 };
    std::atomic<double> recordPosition { 0.0 };
    std::atomic<double> recordSpeed { 1.0 };
    std::atomic<juce::int64> recordTicks { 0 };
    std::atomic<uint64_t> recordGeneration { 0 };
    std::atomic<uint64_t> recordPlaying { 0 };
    std::atomic<uint64_t> recordScrubbing { 0 };
    std::atomic<uint64_t> valid { 0 };
};
