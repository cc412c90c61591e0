#pragma once

#include <cmath>

/** The one mapping between times and pixels that every timeline lane, the overlay and the loop
    handles share: x = (time - visible start) x width / visible length, 0 when the visible length is
    not positive. A plain value taken from the view area and a lane's width at paint time.
*/
struct TimelineMapping
{
    double visibleStart = 0.0;
    double visibleLength = 0.0;
    double width = 0.0;

    double getVisibleEnd() const noexcept { return visibleStart + visibleLength; }

    /** Pixels per second; 0 when the visible length is not positive. */
    double getPixelsPerSecond() const noexcept { return visibleLength > 0.0 ? width / visibleLength : 0.0; }

    double timeToX (double time) const noexcept
    {
        return visibleLength > 0.0 ? (time - visibleStart) * width / visibleLength : 0.0;
    }

    /** The pixel of a time counted from time 0 (not from the visible start); 0 when that is not a
        finite number or the width or length is not positive.
    */
    double absoluteX (double time) const noexcept
    {
        if (width <= 0.0 || visibleLength <= 0.0)
            return 0.0;

        const auto x = width * time / visibleLength;
        return std::isfinite (x) ? x : 0.0;
    }

    double xToTime (double x) const noexcept { return width != 0.0 ? x * visibleLength / width + visibleStart : 0.0; }
};
