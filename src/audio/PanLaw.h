#pragma once

#include <cmath>

/** The left and right gains of a pan position. */
struct PanGains
{
    float left = 1.0f;
    float right = 1.0f;
};

/** The equal-power pan law of the note players and the on-screen piano: for a pan from -1 (left)
    to 1 (right), angle = (pan + 1) × π/4 (π/4 as the float 0.7853982), left = cos, right = sin,
    each taken as 0 below 0.0001. Pan -1 gives 1 and 0, pan 0 gives 0.70710677 on both sides,
    pan 1 gives 0 and 1.
*/
inline PanGains equalPowerPanGains (float pan) noexcept
{
    constexpr float quarterPi = 0.7853982f;
    const auto angle = (pan + 1.0f) * quarterPi;
    const auto left = std::cos (angle);
    const auto right = std::sin (angle);
    return { left < 0.0001f ? 0.0f : left, right < 0.0001f ? 0.0f : right };
}
