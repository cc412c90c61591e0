/*
 * Drives the loop handles of a bar track with made-up mouse events, then checks the loop regions
 * in the transport and where the handles and bars stand. Influence runs both ways: a drag writes
 * the inner and outer regions, while changes to the transport or the view move, hide or relabel
 * the handles. Expected times rest on the fixture's half-second beats, its scale of 50 pixels a
 * second and its song end at 19.5 s, so these cannot be changed on their own.
 */
#include "ui/workspace/BarTrack.h"

#include "TimelineRig.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
using Mods = juce::ModifierKeys;
using lyrevale::test::mouseEvent;
constexpr int left = Mods::leftButtonModifier;

/** The loop handles of a ruler 1000 px wide over the first 20 s of a song of 2 s bars (beats 0.5 s
    apart): 50 px a second. The loop plays 4 s to 10 s inside 2 s to 12 s.
*/
struct LoopPointsMarkerTest : ::testing::Test
{
    LoopPointsMarkerTest()
    {
        // Ten bars of four half-second beats would reach 20 s, but the song ends at 19.5 s, the
        // limit the right outer handle is tested against.
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);
        track = std::make_unique<BarTrack> (rig.models.viewArea, rig.models.transport, rig.models.beats);
        track->setBounds (0, 0, 1000, 40);
        rig.show (0.0, 20.0);
        setLoop ({ 4.0f, 10.0f }, { 2.0f, 12.0f });
        // The handles are visible only while looping is on.
        rig.models.transport.setLooping (true, nullptr);
    }

    // Sets both regions each time, so no limit from an earlier drag or case remains.
    void setLoop (juce::Range<float> inner, juce::Range<float> outer)
    {
        rig.models.transport.setLoopRegion (outer, nullptr);
        rig.models.transport.setLoopInnerRegion (inner, nullptr);
    }

    LoopPointsMarker& handles() { return track->getLoopHandles(); }

    /** Drags a handle from one time to another (pointer positions in seconds). */
    void drag (juce::Component& handle, double from, double to, int modifiers)
    {
        // Converted afresh for each event, because the handle moves with the loop during a drag
        // and a position worked out beforehand would then point somewhere else.
        const auto at = [&] (double t)
        { return handle.getLocalPoint (&handles(), juce::Point<float> ((float) (t * 50.0), 10.0f)); };
        handle.mouseDown (mouseEvent (handle, at (from), modifiers, at (from), false));
        // Only the halfway point is sent as a move; the final position arrives with the release,
        // so mouseUp has to apply it too.
        handle.mouseDrag (mouseEvent (handle, at ((from + to) / 2.0), modifiers, at (from), true));
        handle.mouseUp (mouseEvent (handle, at (to), modifiers, at (from), true));
    }

    static float pointOf (const juce::Component& handle)
    {
        // The transform's shift is added to the component's own position, as both decide where the
        // handle appears; half the width then gives its centre.
        return handle.getTransform().getTranslationX() + handle.getX() + handle.getWidth() / 2.0f;
    }

    lyrevale::test::TimelineRig rig;
    std::unique_ptr<BarTrack> track;
};
} // namespace

TEST_F (LoopPointsMarkerTest, HandlesStandOverTheLoopEdgesWhileLooping)
{
    ASSERT_TRUE (handles().isVisible());
    // The centres stand half a pixel right of the edge, 4 s x 50 + 0.5 = 200.5, while the bars
    // below are checked in whole pixels.
    EXPECT_NEAR (pointOf (handles().getInnerStartHandle()), 200.5f, 0.01f);
    EXPECT_NEAR (pointOf (handles().getInnerEndHandle()), 500.5f, 0.01f);
    EXPECT_NEAR (pointOf (handles().getOuterStartHandle()), 100.5f, 0.01f);
    EXPECT_NEAR (pointOf (handles().getOuterEndHandle()), 600.5f, 0.01f);
    EXPECT_EQ (handles().getInnerBar().getBoundsInParent().getHorizontalRange(), juce::Range<int> (200, 500));
    EXPECT_EQ (handles().getLeftOuterBar().getBoundsInParent().getHorizontalRange(), juce::Range<int> (100, 200));
    EXPECT_EQ (handles().getRightOuterBar().getBoundsInParent().getHorizontalRange(), juce::Range<int> (500, 600));
    EXPECT_EQ (handles().getInnerStartHandle().getY(), 0);

    // The second argument is a length: 10 s across 1000 pixels. The inner start stays at (4 - 2) x
    // 100 = 200, while the inner end goes to (10 - 2) x 100 = 800.
    rig.show (2.0, 10.0); // 100 px a second
    EXPECT_NEAR (pointOf (handles().getInnerStartHandle()), 200.5f, 0.01f);
    EXPECT_NEAR (pointOf (handles().getInnerEndHandle()), 800.5f, 0.01f);

    rig.models.transport.setLooping (false, nullptr);
    EXPECT_FALSE (handles().isVisible());
}

TEST_F (LoopPointsMarkerTest, EdgeHandlesClampAndSnap)
{
    using R = juce::Range<float>;
    auto& transport = rig.models.transport;

    struct Case
    {
        const char* what;
        // Points to the getter, so the table can name a handle without holding a reference to one;
        // the loop calls it on the fixture's handles.
        LoopPointMarker& (LoopPointsMarker::*handle)() noexcept;
        R inner, outer;
        double from, to;
        int modifiers;
        SnappingValue snapping;
        R expectedInner, expectedOuter;
    };

    using L = LoopPointsMarker;
    // An inner edge takes the outer edge on its side along by the same distance: B from 4 to 5
    // moves the outer start from 2 to 3, and E from 10 to 4 moves the outer end from 12 to 6. An
    // outer edge moves alone until it meets the inner one, which it then pushes, as from 2 to 7
    // past B at 4. Auto snaps to whole seconds at this zoom, so 5.3 becomes 5 and 6.9 becomes 7.
    const Case cases[] = {
        { "B snaps to the half-note grid", &L::getInnerStartHandle, { 4, 10 }, { 2, 12 }, 4.0, 5.3, left,
          SnappingValue::Auto, { 5, 10 }, { 3, 12 } },
        { "shift lets B move freely", &L::getInnerStartHandle, { 4, 10 }, { 2, 12 }, 4.0, 5.3,
          left | Mods::shiftModifier, SnappingValue::Auto, { 5.3f, 10 }, { 3.3f, 12 } },
        { "without snapping B moves freely", &L::getInnerStartHandle, { 4, 10 }, { 2, 12 }, 4.0, 5.3, left,
          SnappingValue::None, { 5.3f, 10 }, { 3.3f, 12 } },
        { "B stops at E", &L::getInnerStartHandle, { 4, 10 }, { 2, 12 }, 4.0, 14.2, left, SnappingValue::Auto,
          { 10, 10 }, { 8, 12 } },
        { "B on the outer start carries it", &L::getInnerStartHandle, { 4, 10 }, { 4, 12 }, 4.0, 6.1, left,
          SnappingValue::Beat, { 6, 10 }, { 6, 12 } },
        { "E stops at B", &L::getInnerEndHandle, { 4, 10 }, { 2, 12 }, 10.0, 1.0, left, SnappingValue::Auto,
          { 4, 4 }, { 2, 6 } },
        { "an outer S pushes B", &L::getOuterStartHandle, { 4, 10 }, { 2, 12 }, 2.0, 6.9, left, SnappingValue::Auto,
          { 7, 10 }, { 7, 12 } },
        { "the right S stays in the song", &L::getOuterEndHandle, { 4, 10 }, { 2, 12 }, 12.0, 19.9, left,
          SnappingValue::None, { 4, 10 }, { 2, 19.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        rig.models.beats.setSnapping (c.snapping, nullptr);
        setLoop (c.inner, c.outer);
        drag ((handles().*c.handle)(), c.from, c.to, c.modifiers);
        // Half a pixel is 0.01 s at this scale, which the tolerance just covers.
        EXPECT_NEAR (transport.loopInnerRegion.get().getStart(), c.expectedInner.getStart(), 0.011);
        EXPECT_NEAR (transport.loopInnerRegion.get().getEnd(), c.expectedInner.getEnd(), 0.011);
        EXPECT_NEAR (transport.loopRegion.get().getStart(), c.expectedOuter.getStart(), 0.011);
        EXPECT_NEAR (transport.loopRegion.get().getEnd(), c.expectedOuter.getEnd(), 0.011);
    }
}

TEST_F (LoopPointsMarkerTest, TheInnerBarMovesTheWholeLoopOnTheGrid)
{
    // The pull of 1.3 s ends as a shift of exactly 1 s for both regions, so their lengths of 6 s
    // and 10 s are kept.
    drag (handles().getInnerBar(), 6.0, 7.3, left);
    EXPECT_EQ (rig.models.transport.loopInnerRegion.get(), juce::Range<float> (5.0f, 11.0f));
    EXPECT_EQ (rig.models.transport.loopRegion.get(), juce::Range<float> (3.0f, 13.0f));
}

TEST_F (LoopPointsMarkerTest, BStepsDownWhenItCoversTheOuterStart)
{
    setLoop ({ 4.0f, 10.0f }, { 4.0f, 12.0f });
    // B drops by 5 pixels only while both starts coincide, here at 4 s. E stays at 0 because its
    // edges, 10 and 12, differ, and an outer start at 3 brings B back up.
    EXPECT_EQ (handles().getInnerStartHandle().getY(), 5);
    EXPECT_EQ (handles().getInnerEndHandle().getY(), 0);
    setLoop ({ 4.0f, 10.0f }, { 3.0f, 12.0f });
    EXPECT_EQ (handles().getInnerStartHandle().getY(), 0);
}

TEST_F (LoopPointsMarkerTest, TheInnerBarShowsTheLoopersProgress)
{
    auto& bar = handles().getInnerBar();
    EXPECT_EQ (bar.getLabelText(), "");
    EXPECT_EQ (bar.getInset(), 6);

    rig.models.transport.looperNumRepeats = 3;
    rig.models.transport.looperCurrentLoop = 2;
    // Loop 2 of 3 leaves two, the current one included. The smaller inset gives the bar more
    // height for the text.
    EXPECT_EQ (bar.getLabelText(), "L: 2");
    EXPECT_EQ (bar.getInset(), 2);

    // The current loop is still 2, so the repeat count alone decides whether there is a label.
    rig.models.transport.looperNumRepeats = 0;
    EXPECT_EQ (bar.getLabelText(), "");
    EXPECT_EQ (bar.getInset(), 6);
}

TEST_F (LoopPointsMarkerTest, TheKeyTrainersLabelFollowsItsKeyAfterALoopRepeat)
{
    auto& keyTrainer = rig.models.keyTrainer;
    auto& transport = rig.models.transport;
    keyTrainer.setEnabled (true);
    // With a single key there would be no second position to move on to.
    ASSERT_GT (keyTrainer.transpositions.size(), 1u);
    auto& bar = handles().getInnerBar();
    EXPECT_TRUE (bar.getLabelText().contains ("(1/")) << bar.getLabelText();

    // At the loop's repeat the practice controller moves the trainer on; the label follows.
    keyTrainer.repeatKey = 1;
    keyTrainer.advanceOnLoop (0);
    // The jump from just before the outer end back to the outer start is how the repeat becomes
    // visible to the label. Its refresh is posted as a message, so the queue has to be drained
    // before the text is read.
    transport.setPlayheadFromAudio (11.99, nullptr);
    transport.setPlayheadFromAudio (2.0, nullptr);
    EXPECT_TRUE (lyrevale::test::drainPostedMessages());
    EXPECT_TRUE (bar.getLabelText().contains ("(2/")) << bar.getLabelText();
}

TEST_F (LoopPointsMarkerTest, AHandleHeldWhileAnotherSongIsShownLeavesThatSongsLoop)
{
    using L = LoopPointsMarker;
    // The lambdas return the common base class, so an edge handle and the inner bar can share one
    // table.
    const std::pair<const char*, juce::Component& (*) (L&)> handlesHeld[] = {
        { "E", [] (L& h) -> juce::Component& { return h.getInnerEndHandle(); } },
        { "inner bar", [] (L& h) -> juce::Component& { return h.getInnerBar(); } },
    };

    for (const auto& [what, handleOf] : handlesHeld)
    {
        SCOPED_TRACE (what);
        setLoop ({ 4.0f, 10.0f }, { 2.0f, 12.0f });
        auto& handle = handleOf (handles());
        const auto at = [&] (double t)
        { return handle.getLocalPoint (&handles(), juce::Point<float> ((float) (t * 50.0), 10.0f)); };
        const auto from = at (handle.getBoundsInParent().getCentreX() / 50.0);
        // Shift switches snapping off, so even these small pulls, 25 pixels or half a second,
        // would change the loop and could not be rounded away.
        handle.mouseDown (mouseEvent (handle, from, left | Mods::shiftModifier, from, false));
        handle.mouseDrag (mouseEvent (handle, from + juce::Point<float> (25.0f, 0.0f), left | Mods::shiftModifier,
                                      from, true));

        // The next song is shown with its own loop while the button is still held.
        setLoop ({ 14.0f, 16.0f }, { 13.0f, 17.0f });
        // After these two calls the track takes edits again, so it is not enough for it to refuse
        // them while waiting: the drag begun on the previous song has to be dropped.
        track->waitForSongsGrid();
        track->setTakesEditsForSong (true);
        handle.mouseDrag (mouseEvent (handle, from + juce::Point<float> (50.0f, 0.0f), left | Mods::shiftModifier,
                                      from, true));
        handle.mouseUp (mouseEvent (handle, from + juce::Point<float> (50.0f, 0.0f), left | Mods::shiftModifier,
                                    from, true));

        // Compared exactly, because neither the later move nor the release may shift the new
        // song's loop at all.
        EXPECT_EQ (rig.models.transport.loopInnerRegion.get(), juce::Range<float> (14.0f, 16.0f));
        EXPECT_EQ (rig.models.transport.loopRegion.get(), juce::Range<float> (13.0f, 17.0f));
    }
}
