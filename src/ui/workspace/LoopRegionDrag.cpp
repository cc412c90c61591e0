/*
 * Turns the pointer's time during a loop-handle drag into the resulting loop regions. The
 * constructor keeps both regions as they were at the press, and step starts from those copies and
 * alters nothing in the object, so snapping and rounding do not add up over a long drag. For an
 * edge handle the time is snapped, held against the opposite edge by pixel, and then used to
 * rebuild the region.
 */
#include "ui/workspace/LoopRegionDrag.h"

#include <algorithm>
#include <cmath>

namespace LoopRegionDragDetail
{
// Edge limits are compared in whole pixels, as the handles are drawn.
int pixelOf (const TimelineMapping& mapping, double time)
{
    return (int) (mapping.absoluteX (time) - mapping.absoluteX (mapping.visibleStart));
}

double timeAtPixel (const TimelineMapping& mapping, int pixel) { return mapping.xToTime ((double) pixel); }

// A start edge that may not pass `limit`'s pixel to the right.
double holdLeftOf (const TimelineMapping& mapping, double time, double limit)
{
    // Inside the limit's own pixel the time passes unheld: at 100 pixels per second, with the view
    // starting at 0 s and a limit of 4 s, 4.005 s is still pixel 400 and stays as it is.
    const auto limitPixel = pixelOf (mapping, limit);
    return pixelOf (mapping, time) > limitPixel ? timeAtPixel (mapping, limitPixel) : time;
}

// An end edge that may not pass `limit`'s pixel to the left.
double holdRightOf (const TimelineMapping& mapping, double time, double limit)
{
    const auto limitPixel = pixelOf (mapping, limit);
    return pixelOf (mapping, time) < limitPixel ? timeAtPixel (mapping, limitPixel) : time;
}

juce::Range<float> withStart (juce::Range<float> range, double start)
{
    const auto s = (float) start;
    return { s, std::max (range.getEnd(), s) };
}

// The start has to be lowered too: juce::Range, given an end before its start, would lift the end
// back to the start.
juce::Range<float> withEnd (juce::Range<float> range, double end)
{
    const auto e = (float) end;
    return { std::min (range.getStart(), e), e };
}
} // namespace LoopRegionDragDetail

LoopRegionDrag::LoopRegionDrag (Handle h, juce::Range<float> inner, juce::Range<float> outer, double time)
    : handle (h),
      innerAtPress (inner),
      outerAtPress (outer),
      pressTime (time)
{
    // Tested for "B" and "E" only; coincide stays false for the other handles. Starts at 8.0 and
    // 8.0003 s count as one edge.
    if (handle == Handle::innerStart)
        coincide = std::abs ((double) inner.getStart() - outer.getStart()) < coincidenceTolerance;
    else if (handle == Handle::innerEnd)
        coincide = std::abs ((double) inner.getEnd() - outer.getEnd()) < coincidenceTolerance;
}

LoopRegionDrag::Result LoopRegionDrag::step (double t, const TimelineMapping& mapping, const SnapFunction& snap) const
{
    using namespace LoopRegionDragDetail;
    Result result { innerAtPress, outerAtPress };
    // With "B" pressed at 4.1 s, the outer start at 2 s and the edge now at 5.1 s, the outer start
    // becomes 5.1 - 4.1 + 2 = 3 s before snapping.
    const auto offsetFromPress = [this, &snap] (double edge, double pressEdge)
    { return snap (edge - pressTime + pressEdge); };

    switch (handle)
    {
        case Handle::innerStart:
        {
            // Clamped after snapping, so that a grid line before 0 s cannot win.
            const auto s = holdLeftOf (mapping, std::max (snap (t), 0.0), innerAtPress.getEnd());
            result.inner = withStart (innerAtPress, s);
            result.outer = withStart (outerAtPress, coincide ? s : offsetFromPress (s, outerAtPress.getStart()));
            result.innerChanged = result.outerChanged = true;
            break;
        }
        case Handle::innerEnd:
        {
            const auto e = holdRightOf (mapping, snap (t), innerAtPress.getStart());
            result.inner = withEnd (innerAtPress, e);
            result.outer = withEnd (outerAtPress, coincide ? e : offsetFromPress (e, outerAtPress.getEnd()));
            result.innerChanged = result.outerChanged = true;
            break;
        }
        case Handle::outerStart:
        {
            const auto s = holdLeftOf (mapping, std::max (snap (t), 0.0), outerAtPress.getEnd());
            result.outer = withStart (outerAtPress, s);
            result.outerChanged = true;

            // With inner 4 to 6 s, outer 2 to 8 s and this edge at 7 s, withStart lifts the inner
            // end as well, leaving an empty loop at 7 s.
            if (pixelOf (mapping, s) > pixelOf (mapping, innerAtPress.getStart()))
            {
                result.inner = withStart (innerAtPress, s);
                result.innerChanged = true;
            }
            break;
        }
        case Handle::outerEnd:
        {
            const auto e = holdRightOf (mapping, snap (t), outerAtPress.getStart());
            result.outer = withEnd (outerAtPress, e);
            result.outerChanged = true;

            if (pixelOf (mapping, e) < pixelOf (mapping, innerAtPress.getEnd()))
            {
                result.inner = withEnd (innerAtPress, e);
                result.innerChanged = true;
            }
            break;
        }
        case Handle::innerBar:
        case Handle::outerBar:
            break;
    }

    return result;
}
