/*
 * Hands the playback position from one writer to readers on other threads without a lock. publish
 * brackets its writes with two steps of the sequence counter, and read accepts a copy only if that
 * counter, the epoch and the valid flag agree before and after copying. invalidate leaves the
 * record as it is and outdates it through the epoch.
 */
#include "audio/PlaybackClock.h"

bool PlaybackClock::read (PlaybackClockSnapshot& snapshot) const noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    for (int attempt = 0; attempt < maxReadAttempts; ++attempt)
    {
        if (valid.load() == 0)
            return false;

        const auto e1 = epoch.load();
        const auto s1 = sequence.load (std::memory_order_acquire);

        // An odd count means a record is half written; this uses up one attempt.
        if ((s1 & 1) != 0)
            continue;

        const auto ownEpoch = recordEpoch.load (relaxed);
        const auto position = recordPosition.load (relaxed);
        const auto speed = recordSpeed.load (relaxed);
        const auto ticks = recordTicks.load (relaxed);
        const auto recordedGeneration = recordGeneration.load (relaxed);
        const auto playing = recordPlaying.load (relaxed);
        const auto scrubbing = recordScrubbing.load (relaxed);

        // The record's words must all be read before the counter is checked again.
        std::atomic_thread_fence (std::memory_order_acquire);
        const auto s2 = sequence.load (relaxed);
        const auto e2 = epoch.load();
        const auto stillValid = valid.load() != 0;

        // An equal sequence rules out a mixed record. The epoch checks reject a record published
        // for an epoch that invalidate has since ended, even though that publish set the valid
        // flag again.
        if (s1 == s2 && (s2 & 1) == 0 && ownEpoch == e1 && e1 == e2 && stillValid)
        {
            snapshot.positionSeconds = position;
            snapshot.speed = speed;
            snapshot.ticks = ticks;
            snapshot.generation = recordedGeneration;
            snapshot.playing = playing != 0;
            snapshot.scrubbing = scrubbing != 0;
            return true;
        }
    }

    return false;
}

void PlaybackClock::invalidate() noexcept
{
    valid.store (0);
    // The generation rises before the epoch, so a publish for the new epoch also records the new
    // generation.
    generation.fetch_add (1);
    epoch.fetch_add (1);
}

void PlaybackClock::publish (uint64_t expectedEpoch, double position, double speed, juce::int64 ticks, bool playing,
                             bool scrubbing) noexcept
{
    constexpr auto relaxed = std::memory_order_relaxed;

    // Clearing the lowest bit starts from an even count: 6 becomes 7 during the write and 8 after
    // it.
    const auto s = sequence.load (relaxed) & ~uint64_t (1);
    sequence.store (s + 1, relaxed);

    // Readers that see the odd count must not see any of the new words before it.
    std::atomic_thread_fence (std::memory_order_release);

    recordEpoch.store (expectedEpoch, relaxed);
    recordPosition.store (position, relaxed);
    recordSpeed.store (speed, relaxed);
    recordTicks.store (ticks, relaxed);
    recordGeneration.store (generation.load(), relaxed);
    recordPlaying.store (playing ? 1 : 0, relaxed);
    recordScrubbing.store (scrubbing ? 1 : 0, relaxed);

    sequence.store (s + 2, std::memory_order_release);
    valid.store (1);
}
