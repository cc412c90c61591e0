/*
 * Puts a LoopRegionDrag through pointer moves and checks the two ranges it gives back, with no
 * component or mouse event involved. A drag is built from the grabbed handle, the inner and outer
 * range and the time of the press. Each step then turns a pointer time, a mapping and a snap
 * function into new ranges. The first test runs a table at 100 px a second, the second steps one
 * drag at a pixel a second, where rounding to pixels shows.
 */
#include "ui/workspace/LoopRegionDrag.h"

#include <gtest/gtest.h>

#include <cmath>

TEST (LoopRegionDrag, EdgesStopAtEachOtherAndCarryTheEnclosingLoop)
{
    using H = LoopRegionDrag::Handle;
    using R = juce::Range<float>;

    // 10 s on 1000 px: 100 px a second.
    const TimelineMapping mapping { 0.0, 10.0, 1000.0 };
    const auto free = [] (double t) { return t; };
    // Rounds to the nearest half second: 2.7 doubles to 5.4, rounds to 5 and gives 2.5.
    const auto halfSeconds = [] (double t) { return std::round (t * 2.0) / 2.0; };

    struct Case
    {
        const char* what;
        H handle;
        R inner, outer;
        // Both are song times in seconds, not pixels; the mapping is handed to step separately.
        double press, to;
        bool snap;
        R expectedInner, expectedOuter;
    };

    // Stopping at E: B goes from 2 towards 4.5 and is held at 4, a move of 2, so the outer start
    // goes from 1 to 3. When B sits on the outer start it lands on the pointer's time: pressed at
    // 2.1 and dragged to 3.3, it ends at 3.3, not at 2 + 1.2.
    const Case cases[] = {
        { "B moves, the outer start follows by the same offset", H::innerStart, { 2, 4 }, { 1, 5 }, 2.0, 3.0, false,
          { 3, 4 }, { 2, 5 } },
        { "B stops at E", H::innerStart, { 2, 4 }, { 1, 5 }, 2.0, 4.5, false, { 4, 4 }, { 3, 5 } },
        { "B never goes before 0 s", H::innerStart, { 2, 4 }, { 2.5f, 5 }, 2.0, -3.0, false, { 0, 4 }, { 0.5f, 5 } },
        { "B on the outer start carries it exactly", H::innerStart, { 2, 4 }, { 2.0002f, 5 }, 2.1, 3.3, false,
          { 3.3f, 4 }, { 3.3f, 5 } },
        { "B snaps, and so does the outer start", H::innerStart, { 2, 4 }, { 1, 5 }, 2.0, 2.7, true, { 2.5f, 4 },
          { 1.5f, 5 } },
        { "E stops at B", H::innerEnd, { 2, 4 }, { 1, 5 }, 4.0, 1.0, false, { 2, 2 }, { 1, 3 } },
        { "E on the outer end carries it", H::innerEnd, { 2, 4 }, { 1, 4 }, 4.0, 6.0, false, { 2, 6 }, { 1, 6 } },
        { "an outer start inside the loop pushes B", H::outerStart, { 2, 4 }, { 1, 5 }, 1.0, 3.0, false, { 3, 4 },
          { 3, 5 } },
        { "an outer start left of B leaves it", H::outerStart, { 2, 4 }, { 1, 5 }, 1.0, 0.5, false, { 2, 4 },
          { 0.5f, 5 } },
        { "an outer start stops at the outer end", H::outerStart, { 2, 4 }, { 1, 5 }, 1.0, 7.0, false, { 5, 5 },
          { 5, 5 } },
        { "an outer end inside the loop pushes E", H::outerEnd, { 2, 4 }, { 1, 5 }, 5.0, 3.5, false, { 2, 3.5f },
          { 1, 3.5f } },
        { "an outer end snaps", H::outerEnd, { 2, 4 }, { 1, 5 }, 5.0, 6.2, true, { 2, 4 }, { 1, 6 } },
        { "the outer bars move nothing", H::outerBar, { 2, 4 }, { 1, 5 }, 1.5, 3.0, false, { 2, 4 }, { 1, 5 } },
    };

    for (const auto& c : cases)
    {
        const LoopRegionDrag drag (c.handle, c.inner, c.outer, c.press);
        // The two lambdas have different types, so each is wrapped in SnapFunction to give the
        // conditional one common type.
        const auto result = drag.step (c.to, mapping, c.snap ? LoopRegionDrag::SnapFunction (halfSeconds)
                                                             : LoopRegionDrag::SnapFunction (free));
        EXPECT_NEAR (result.inner.getStart(), c.expectedInner.getStart(), 1.0e-5) << c.what;
        EXPECT_NEAR (result.inner.getEnd(), c.expectedInner.getEnd(), 1.0e-5) << c.what;
        EXPECT_NEAR (result.outer.getStart(), c.expectedOuter.getStart(), 1.0e-5) << c.what;
        EXPECT_NEAR (result.outer.getEnd(), c.expectedOuter.getEnd(), 1.0e-5) << c.what;
        EXPECT_LE (result.inner.getStart(), result.inner.getEnd()) << c.what;
    }
}

TEST (LoopRegionDrag, EdgesAreHeldInWholePixels)
{
    // 1000 s on 1000 px: one second a pixel. B pressed within E's pixel stays there, at its left edge.
    const TimelineMapping mapping { 0.0, 1000.0, 1000.0 };
    // E at 400.6 s lies in pixel 400, which ends just before 401.
    const LoopRegionDrag drag (LoopRegionDrag::Handle::innerStart, { 100.0f, 400.6f }, { 100.0f, 500.0f }, 100.0);
    const auto sameTime = [] (double t) { return t; };

    EXPECT_FLOAT_EQ (drag.step (400.9, mapping, sameTime).inner.getStart(), 400.9f) << "same pixel as E";
    EXPECT_FLOAT_EQ (drag.step (401.2, mapping, sameTime).inner.getStart(), 400.0f) << "held at E's pixel";
    EXPECT_FLOAT_EQ (drag.step (401.2, mapping, sameTime).inner.getEnd(), 400.6f);
    // Inner and outer region both began at 100 s in this drag.
    EXPECT_TRUE (drag.edgesCoincided());
}
