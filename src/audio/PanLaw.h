#pragma once

#include <cmath>
#include <utility>

namespace juce
{
template <typename Type>
class AudioBuffer;
}

/** The left and right gains of a pan position. */
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** The equal-power factors of a position: (gain × cos a, gain × sin a) with a = (p + 1) × π/4 and p
    the position clamped to -1..1 (π/4 as the float 0.7853982). Position -1 gives (gain, 0), 0 gives
    0.70710677 × gain on both sides, 1 gives (0, gain).
*/
inline std::pair<float, float> panGainFactors (float position, float gain) noexcept
{
    constexpr float quarterPi = 0.7853982f;
    const auto p = position > 1.0f ? 1.0f : (position >= -1.0f ? position : -1.0f);
    const auto angle = (p + 1.0f) * quarterPi;
    return { gain * std::cos (angle), gain * std::sin (angle) };
}

/** The equal-power pan law of the note players and the on-screen piano: panGainFactors at unit
    gain, each side taken as 0 below 0.0001 so that a hard pan silences the other side exactly.
*/
inline PanGains equalPowerPanGains (float pan) noexcept
{
    const auto [left, right] = panGainFactors (pan, 1.0f);
    return { left < 0.0001f ? 0.0f : left, right < 0.0001f ? 0.0f : right };
}

/** How applyPanGain spreads a stereo block. */
enum class PanMode
{
    /** Panning attenuates the far side only: the centre keeps both channels at the gain, a hard
        pan silences the other channel. */
    balance = 0,
    /** Panning moves part of the far channel over into the near one (equal power). */
    rotation = 1
};

/** Pans and scales channels 0 (left) and 1 (right) of a stereo block in place; further channels are
    left alone and blocks of fewer than two channels are not changed. The pan is clamped to -1..1,
    a pan that is not a number counting as -1; gain is a linear factor. Mode 0 is the balance law,
    any other value the rotation law.

    For the audio thread: allocates nothing, takes no lock.
*/
void applyPanGain (float* const* channels, int numChannels, int numSamples, float pan, float gain, int mode) noexcept;

/** applyPanGain over the whole block, which is then marked as holding sound. */
void applyPanGain (juce::AudioBuffer<float>& block, float pan, float gain, int mode) noexcept;
