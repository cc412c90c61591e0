#pragma once

#include "ui/workspace/TimelineMapping.h"

#include <juce_core/juce_core.h>

#include <functional>

/** One drag of a loop handle, worked out without a display: the two loop regions at the press,
    and for each step of the pointer the regions the transport should take. Edges stop at the
    other edge's pixel (a loop can become empty, never inverted) and never go before 0 s; the outer
    "S" edges push the inner loop along; "B" and "E" carry the outer edge with them, exactly when
    the two edges coincided at the press, by the pointer's offset otherwise.
*/
class LoopRegionDrag
{
public:
    enum class Handle
    {
        innerStart, ///< "B"
        innerEnd,   ///< "E"
        outerStart, ///< the left "S"
        outerEnd,   ///< the right "S"
        innerBar,
        outerBar
    };

    /** Inner and outer edges closer than this at the press move as one. */
    static constexpr double coincidenceTolerance = 0.0005;

    /** The regions after a step; a flag tells which of them the step changed. */
    struct Result
    {
        juce::Range<float> inner, outer;
        bool innerChanged = false;
        bool outerChanged = false;
    };

    /** snap maps a time to the grid (identity when not snapping). */
    using SnapFunction = std::function<double (double)>;

    LoopRegionDrag (Handle handle, juce::Range<float> innerAtPress, juce::Range<float> outerAtPress, double pressTime);

    Handle getHandle() const noexcept { return handle; }
    double getPressTime() const noexcept { return pressTime; }
    juce::Range<float> getInnerAtPress() const noexcept { return innerAtPress; }
    bool edgesCoincided() const noexcept { return coincide; }

    /** One step of an edge handle with the pointer at time t; the bars return both regions unchanged. */
    Result step (double t, const TimelineMapping& mapping, const SnapFunction& snap) const;

private:
    Handle handle;
    juce::Range<float> innerAtPress, outerAtPress;
    double pressTime = 0.0;
    bool coincide = false;
};
