/*
 * Checks how the overlay above the timeline lanes turns time into pixels, what it paints there and
 * how little it asks to be repainted. Each test changes the shared transport or view models, or
 * the ruler, and reads the result from the overlay's geometry getters, from the areas the recorder
 * has gathered, or from the pixels of a snapshot. The playhead models are also read back after
 * simulated presses. With the view starting at 0, an expected x is the time multiplied by 50; a
 * later start takes 50 px off for each second.
 */
#include "ui/workspace/waveOverlay.h"

#include "TimelineRig.h"
#include "support/RepaintRecorder.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::colourDistance;
using lyrevale::test::mouseEvent;
using Mods = juce::ModifierKeys;
constexpr int left = Mods::leftButtonModifier;

/** An overlay 1000 px wide and 200 high over 0..20 s of a 60 s song (50 px a second), under a
    35-pixel ruler, inside a container that records what is asked to be repainted.
*/
struct WaveOverlayTest : ::testing::Test
{
    WaveOverlayTest()
    {
        // The 0.5 spacing puts a beat on 10.0 s, which the snapped press at 10.2 s relies on.
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 30), 60.0);
        rig.show (0.0, 20.0);
        ruler.setBounds (0, 0, 1000, 35);
        container.setBounds (0, 0, 1000, 200);
        container.addAndMakeVisible (overlay);
        overlay.setBounds (0, 0, 1000, 200);
        container.setVisible (true);
        // A plain pointer that the fixture never deletes. Layout is finished by now, but tests
        // still clear the recorder before the step they measure.
        recorder = &lyrevale::test::RepaintRecorder::attachTo (container);
    }

    // Paints the overlay alone over opaque white, without the ruler or container. A pixel that is
    // still pure white was therefore left untouched, and the result of a translucent colour can be
    // predicted with overlaidWith.
    juce::Image snapshot()
    {
        juce::Image image (juce::Image::ARGB, 1000, 200, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::white);
        overlay.paintEntireComponent (g, false);
        return image;
    }

    // The order of these members matters: the ruler is built from the rig's models and the overlay
    // from both. Destruction runs in reverse, so the overlay goes before everything it follows.
    lyrevale::test::TimelineRig rig;
    BarTrack ruler { rig.models.viewArea, rig.models.transport, rig.models.beats };
    juce::Component container;
    waveOverlay overlay { ruler, rig.models.viewArea, rig.models.transport };
    lyrevale::test::RepaintRecorder* recorder = nullptr;
};
} // namespace

TEST_F (WaveOverlayTest, APlayingPlayheadRepaintsOnlyTheStripsOfItsOldAndNewPlace)
{
    auto& transport = rig.models.transport;
    // Placed before the clear, so the jump to 2 s isn't counted among the frame repaints.
    transport.setPlayheadTime (2.0, nullptr, false);
    recorder->clear();

    // A second of playback at 60 frames a second: 50 px, under a pixel a frame.
    constexpr int frames = 60;
    for (int frame = 1; frame <= frames; ++frame)
        transport.setPlayheadFromAudio (2.0 + frame / 60.0, nullptr);

    // The two strips must stay separate requests: 60 frames give 120 areas.
    ASSERT_EQ (recorder->areas.size(), (size_t) (2 * frames)) << "an old and a new strip per frame";

    for (const auto& area : recorder->areas)
    {
        // 3 + 2 + 3 = 8.
        EXPECT_EQ (area.getWidth(), 8) << "the 2-pixel line and 3 pixels either side";
        EXPECT_EQ (area.getY(), 35) << "from just under the ruler";
        EXPECT_EQ (area.getBottom(), 200);
    }

    // 2 s is x 100 and the strip starts 4 px before it: 3 px of margin and half of the 2-pixel
    // line. The tolerance of 1 takes up rounding to whole pixels.
    EXPECT_NEAR (recorder->getBounds().getX(), 100 - 4, 1) << "from 2 s";
    EXPECT_NEAR (recorder->getBounds().getRight(), 150 + 5, 1) << "to 3 s";
    EXPECT_FLOAT_EQ (overlay.getPlayheadLine().rect.getX(), 150.0f);

    // Scrolling shifts the picture, so it repaints everything; the line keeps its song pixel.
    recorder->clear();
    // The line's own rectangle is in song pixels and ignores scrolling, while the repaint area is
    // in view pixels: 150 - 1 s * 50 - 4 = 96.
    rig.models.viewArea.setVisibleStart (1.0);
    EXPECT_EQ (recorder->getBounds(), container.getLocalBounds());
    EXPECT_NEAR (overlay.getRepaintArea (overlay.getPlayheadLine()).getX(), 150 - 50 - 4, 1);
}

TEST_F (WaveOverlayTest, PointerPositionsBecomePlayheadTimes)
{
    auto& transport = rig.models.transport;
    // Beat snapping stays on for the whole test, yet the "plain" case still expects 10.2: the snap
    // argument decides, not the model setting alone.
    rig.models.beats.setSnapping (SnappingValue::Beat, nullptr);
    EXPECT_DOUBLE_EQ (overlay.xToTime (0), 0.0);
    EXPECT_DOUBLE_EQ (overlay.xToTime (510), 10.2);

    struct Case
    {
        const char* what;
        int modifiers;
        PlayState state;
        bool snap;
        double expected;
    };

    // A refused press is recognised by the playhead staying at 1.0, the time set before each case.
    const Case cases[] = {
        { "plain", left, PlayState::stopped, false, 10.2 },
        { "snapped to the beat", left, PlayState::stopped, true, 10.0 },
        { "ctrl is left to the lanes", left | Mods::ctrlModifier, PlayState::stopped, false, 1.0 },
        { "right button", Mods::rightButtonModifier, PlayState::stopped, false, 1.0 },
        { "no audio", left, PlayState::noAudio, false, 1.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The reset to 1.0 is made while stopped in each round; the case's own state is applied
        // only for the press itself.
        transport.playState = PlayState::stopped;
        transport.setPlayheadTime (1.0, nullptr, true);
        transport.playState = c.state;
        overlay.setPlayheadFromMouse (mouseEvent (overlay, { 510.0f, 100.0f }, c.modifiers, { 510.0f, 100.0f }, false),
                                      c.snap);
        EXPECT_NEAR (transport.playheadTime.get(), c.expected, 1.0e-6);
    }

    // The last case left the state at noAudio, in which a press moves nothing.
    transport.playState = PlayState::stopped;
    overlay.setPlayheadFromMouse (mouseEvent (overlay, { 510.0f, 100.0f }, left, { 510.0f, 100.0f }, false), false);
    EXPECT_NEAR (transport.lastPlayheadStartTime.get(), 10.2, 1.0e-6) << "a moved playhead is the next start";

    // A press left of the song start never puts the playhead before 0.
    rig.show (0.0, 20.0);
    transport.playState = PlayState::stopped;
    // x -40 would be -0.8 s, so the time has to be held at 0. The container and overlay share an
    // origin, so the x is the same in both.
    overlay.setPlayheadFromMouse (mouseEvent (container, { -40.0f, 100.0f }, left, { -40.0f, 100.0f }, false), false);
    EXPECT_EQ (transport.playheadTime.get(), 0.0);
}

TEST_F (WaveOverlayTest, DrawsTheSelectionTheLoopAndThePlayheadAcrossTheLanes)
{
    auto& transport = rig.models.transport;
    transport.setPlayheadTime (4.0, nullptr, false);          // x 200
    transport.setLoopRegion ({ 8.0f, 16.0f }, nullptr);       // x 400 .. 800
    transport.setLoopInnerRegion ({ 10.0f, 14.0f }, nullptr); // x 500 .. 700

    const auto plain = snapshot();
    const auto white = juce::Colour (juce::Colours::white);
    // The playhead is drawn over a dark backing, so the expected colour is blended in that order.
    // The 0.03 tolerance allows for rounding in the blends.
    const auto playhead = white.overlaidWith (juce::Colours::black.withAlpha (0.7f))
                              .overlaidWith (ThemeColours::find (overlay, ThemeColours::playhead));
    EXPECT_LT (colourDistance (plain.getPixelAt (200, 100), playhead), 0.03f);
    EXPECT_EQ (plain.getPixelAt (300, 100), juce::Colours::white) << "no selection, not looping: nothing else";
    EXPECT_EQ (plain.getPixelAt (200, 20), juce::Colours::white) << "the line starts under the ruler";

    transport.setSelectedRange ({ 2.0f, 3.0f }, nullptr); // x 100 .. 150
    transport.setLooping (true, nullptr);
    const auto drawn = snapshot();

    EXPECT_NE (drawn.getPixelAt (120, 100), juce::Colours::white) << "the selection";
    EXPECT_NE (drawn.getPixelAt (300, 100), juce::Colours::white) << "shade before the loop";
    EXPECT_NE (drawn.getPixelAt (900, 100), juce::Colours::white) << "shade after the loop";
    EXPECT_EQ (drawn.getPixelAt (600, 100), juce::Colours::white) << "the inner loop stays clear";
    EXPECT_NE (drawn.getPixelAt (450, 100), juce::Colours::white) << "the lead-in";
    EXPECT_NE (drawn.getPixelAt (450, 100), drawn.getPixelAt (300, 100)) << "the lead-in is not the outside shade";
    const auto innerLine = white.overlaidWith (overlay.findColour (AppLookAndFeel::innerLoopColourId));
    // The outer line at x 400 lies on top of the lead-in shade that begins there, so its expected
    // colour has three layers. The inner line at x 500 is compared against plain white.
    const auto leadIn = overlay.findColour (AppLookAndFeel::loopColourId).darker (0.4f).withAlpha (0.4f);
    const auto outerLine = white.overlaidWith (leadIn).overlaidWith (overlay.findColour (AppLookAndFeel::loopColourId));
    EXPECT_LT (colourDistance (drawn.getPixelAt (500, 100), innerLine), 0.03f);
    EXPECT_LT (colourDistance (drawn.getPixelAt (400, 100), outerLine), 0.03f);

    // The same pixels when the view has moved: painting shifts by the visible start.
    rig.show (4.0, 20.0);
    // The inner loop starts at 10 s: (10 - 4) * 50 = 300.
    EXPECT_LT (colourDistance (snapshot().getPixelAt (300, 100), innerLine), 0.03f);
}

TEST_F (WaveOverlayTest, TheDragGuideFollowsTheRuler)
{
    recorder->clear();
    ruler.setDragGuideTime (6.0);
    ruler.setDragGuideState (true);
    EXPECT_TRUE (overlay.isDragGuideShown());
    // 6 s * 50 = 300.
    EXPECT_FLOAT_EQ (overlay.getDragGuide().rect.getX(), 300.0f);
    ASSERT_FALSE (recorder->areas.empty());
    for (const auto& area : recorder->areas)
        EXPECT_LE (area.getWidth(), 5) << "the guide repaints its own narrow area";

    const auto guide = juce::Colour (juce::Colours::white)
                           .overlaidWith (ThemeColours::find (overlay, ThemeColours::dragReferenceLine));
    EXPECT_LT (colourDistance (snapshot().getPixelAt (300, 100), guide), 0.03f);

    ruler.setDragGuideState (false);
    EXPECT_FALSE (overlay.isDragGuideShown());
    // Well beyond the 0.03 that counts as a match, so the guide has really gone from the picture.
    EXPECT_GT (colourDistance (snapshot().getPixelAt (300, 100), guide), 0.1f);
}

TEST_F (WaveOverlayTest, AZeroVisibleLengthGathersEveryLineAtTheLeftEdge)
{
    // Time to pixels needs a scale of width over visible length, which has no value at zero. The
    // result must be exactly 0 for any time tried here, not infinity or NaN, which would spoil the
    // rectangles made from it.
    rig.models.viewArea.visibleLength = 0.0;
    EXPECT_EQ (overlay.absoluteX (30.0), 0.0);
    EXPECT_EQ (overlay.relativeX (30.0), 0.0);
    rig.models.transport.setPlayheadTime (12.0, nullptr, false);
    EXPECT_EQ (overlay.getPlayheadLine().rect.getX(), 0.0f);
}
