/*
 * Drives the waveform view with player switches, mouse, wheel and key events, and checks either
 * the pixels it paints or the values it leaves in the transport and view-area models. Most tests
 * load audio into the rig, build the view and then switch the player, since the waveform appears
 * only after that switch. Because each channel or stem sounds in its own part of the song, a lit
 * column tells which channel a lane draws. Gesture, wheel and zoom tests run tables of cases whose
 * expected times follow from the view's 800 pixels and the range shown. The last tests hand the
 * view progress tasks and check the gauges it keeps for them.
 */
#include "WaveformViewRig.h"

#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::mouseEvent;
using lyrevale::test::WaveformViewRig;

constexpr auto shift = juce::ModifierKeys::shiftModifier;
constexpr auto ctrl = juce::ModifierKeys::ctrlModifier;
constexpr auto left = juce::ModifierKeys::leftButtonModifier;
constexpr auto middle = juce::ModifierKeys::middleButtonModifier;
constexpr auto right = juce::ModifierKeys::rightButtonModifier;

// The comparison is exact, so even a faintly blended pixel counts as drawn.
bool isBackground (juce::Colour pixel, juce::Colour background) { return pixel == background; }

// Allows each colour channel to be off by up to 15, which leaves room for rounding and blending in
// a gradient. Alpha is not compared.
bool isNear (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) < 16 && std::abs (a.getGreen() - b.getGreen()) < 16
           && std::abs (a.getBlue() - b.getBlue()) < 16;
}

/** Whether any pixel of a column between two rows differs from the background. */
bool hasWaveformBetween (const juce::Image& image, int x, int top, int bottom, juce::Colour background)
{
    // The row at `bottom` is not looked at, so neighbouring bands can share a limit, and an empty
    // band counts as background.
    for (int y = top; y < bottom; ++y)
        if (!isBackground (image.getPixelAt (x, y), background))
            return true;

    return false;
}

// The rig is a second base class, so tests name its models, view and header directly, and each
// test starts with a fresh rig.
struct WaveformViewTest : ::testing::Test, WaveformViewRig
{
    // The colour is looked up through the view, so build() has to come first.
    juce::Colour background() const { return ThemeColours::find (*view, ThemeColours::audioWaveformBg); }

    /** x in the view of a time. */
    int xOf (double time) const { return view->timeToX (time); }
};

//==============================================================================
TEST_F (WaveformViewTest, TheSongsAudioShowsOneLanePerChannelEachWithItsOwnChannel)
{
    for (const auto numChannels : { 1, 2, 3 })
    {
        SCOPED_TRACE (numChannels);
        loadSong (numChannels, 6.0);
        build();
        switchPlayer (false);
        const auto image = paintView();
        const auto laneHeight = height / numChannels;

        for (int lane = 0; lane < numChannels; ++lane)
        {
            // Away from the middle of the lane, where even silence leaves a thin line.
            const auto top = lane * laneHeight + laneHeight / 8;
            // With two channels the lanes are 200 px high, so lane 1 is probed in rows 225 to 265,
            // well above its middle at 300. The noise is loud enough to reach that band.
            const auto bottom = lane * laneHeight + laneHeight / 3;

            // Each lane is probed in the part of each channel, so a lane that shows the wrong
            // channel or a mix of them fails as surely as an empty one.
            for (int part = 0; part < numChannels; ++part)
                EXPECT_EQ (hasWaveformBetween (image, xOf (middleOfPart (part, numChannels)), top, bottom, background()),
                           part == lane)
                    << "lane " << lane << ", part " << part;
        }

        // The next pass calls build() again, which replaces the view before the header. Taking
        // both down here, in the order the rig's destructor uses, keeps the old header from
        // outliving the view it refers to.
        view->setStemHeaders (nullptr);
        header.reset();
        view.reset();
    }
}

TEST_F (WaveformViewTest, NothingToDrawIsToldInTheMiddleOfTheView)
{
    // No audio and no song: the drop invitation, in the background's contrasting colour.
    build();
    auto image = paintView();
    // A strip of 24 rows, 188 to 211, across the whole width, where the centred text is expected.
    const auto centre = juce::Rectangle<int> (0, height / 2 - 12, viewWidth, 24);
    auto lit = 0;

    for (int x = centre.getX(); x < centre.getRight(); ++x)
        for (int y = centre.getY(); y < centre.getBottom(); ++y)
            lit += isBackground (image.getPixelAt (x, y), background()) ? 0 : 1;

    EXPECT_GT (lit, 200);
    // A corner pixel shows that the view is otherwise plain, so the count above comes from the
    // text and not from a different fill.
    EXPECT_TRUE (isBackground (image.getPixelAt (5, 5), background()));

    // Audio, but the player has not switched to it yet: "Loading audio..." in white.
    view.reset();
    header.reset();
    loadSong (2, 4.0);
    build();
    image = paintView();
    auto white = 0;

    // Only pure white counts, so the blended edges of the letters are left out and the threshold
    // can be low.
    for (int x = 0; x < viewWidth; ++x)
        for (int y = height / 2 - 8; y < height / 2 + 8; ++y)
            white += image.getPixelAt (x, y) == juce::Colours::white ? 1 : 0;

    EXPECT_GT (white, 20);
    // One second of four is x = 200, inside the part where the left channel is loud. Background
    // there means the loaded song is not drawn yet.
    EXPECT_TRUE (isBackground (image.getPixelAt (xOf (1.0), 40), background()));
    EXPECT_EQ (view->getCurrentDisplay(), nullptr);

    // Once it plays, the waveform.
    switchPlayer (false);
    EXPECT_EQ (view->getCurrentDisplay(), display);
    image = paintView();
    // The same column as before the switch, now lit in the left channel's lane.
    EXPECT_TRUE (hasWaveformBetween (image, xOf (1.0), 20, 80, background()));
}

//==============================================================================
TEST_F (WaveformViewTest, StemsShowOneLanePerStemBesideTheirHeaderRowsAndMutedStemsInSlateGrey)
{
    loadStems ({ "Vocals", "Bass", "Drums", "Other" }, 8.0);
    build();
    switchPlayer (true);
    ASSERT_EQ (header->getStemTrackHeaders().size(), 4u);
    // The mute is set in the stems model, not on the header's button, so the next check shows that
    // the header row follows the model.
    models.stems.setTrackMute (2, true, nullptr, true);
    EXPECT_TRUE (header->getStemTrackHeaders()[2]->isMuted());
    const auto image = paintView();

    const auto& rows = header->getStemTrackHeaders();

    for (int k = 0; k < 4; ++k)
    {
        SCOPED_TRACE (k);
        // Lanes start below the 15-pixel strip at the top and are as high as the header rows.
        const auto laneTop = 15 + (rows[(size_t) k]->getY() - rows.front()->getY());
        const auto laneHeight = rows[(size_t) k]->getHeight();
        const auto top = laneTop + laneHeight / 8;
        const auto bottom = laneTop + laneHeight / 3;

        // Muting changes a stem's colours, not its envelope, so the muted stem 2 has to be lit in
        // its own part like the others.
        for (int part = 0; part < 4; ++part)
            EXPECT_EQ (hasWaveformBetween (image, xOf (middleOfPart (part, 4)), top, bottom, background()), part == k)
                << "part " << part;

        // The stem's own colours, or the slate greys' gradient while muted.
        const auto y = laneTop + laneHeight / 4;
        const auto pixel = image.getPixelAt (xOf (middleOfPart (k, 4)), y);
        // The expected grey is blended by how far down the lane the pixel lies. A quarter down,
        // red goes from 47 a quarter of the way to 112, about 63, and the whole colour is near
        // (63, 91, 95).
        const auto grey = juce::Colours::darkslategrey.interpolatedWith (juce::Colours::slategrey,
                                                                        (float) (y - laneTop) / (float) laneHeight);
        // Checks both directions: the muted stem must be near the grey, and the three others must
        // not be.
        EXPECT_EQ (isNear (pixel, grey), k == 2) << pixel.toString() << " " << grey.toString();
    }
}

TEST_F (WaveformViewTest, AStereoStemIsOneLaneAsMonoAndTwoHalfHeightRowsWithout)
{
    loadStems ({ "Vocals", "Bass" }, 4.0);
    build();
    switchPlayer (true);
    const auto& row = *header->getStemTrackHeaders().front();
    const auto laneTop = 15;
    const auto laneHeight = row.getHeight();
    const auto x = xOf (middleOfPart (0, 2));

    // As mono the envelope fills the whole lane around its middle; as two rows each row has its own
    // middle, so the lane's middle is the edge between them, where the louder envelope does not reach.
    const auto middleRowsLit = [&]
    {
        // Each call paints anew, so the probe sees the mode set just before it.
        const auto image = paintView();
        return hasWaveformBetween (image, x, laneTop + laneHeight / 2 - 2, laneTop + laneHeight / 2 + 2, background());
    };

    // The rig already starts with the setting on; the call makes the test independent of that and
    // checks what the setter leaves in the settings.
    view->setStemsAsMono (true);
    EXPECT_TRUE (middleRowsLit());
    EXPECT_TRUE ((bool) context.settings->appSettings[IDs::StemsAsMono]);

    view->setStemsAsMono (false);
    // The view writes the choice back to the application's settings, not just to its own state.
    EXPECT_FALSE ((bool) context.settings->appSettings[IDs::StemsAsMono]);
    const auto image = paintView();
    // The two rows have their middles at a quarter and three quarters of the lane. In a lane 160
    // px high, the probes cover rows 36 to 43 and 116 to 123 below its top.
    EXPECT_TRUE (hasWaveformBetween (image, x, laneTop + laneHeight / 4 - 4, laneTop + laneHeight / 4 + 4, background()));
    EXPECT_TRUE (
        hasWaveformBetween (image, x, laneTop + 3 * laneHeight / 4 - 4, laneTop + 3 * laneHeight / 4 + 4, background()));
}

TEST_F (WaveformViewTest, AViewTallerThanTheStemRowsLeavesTheRestPlainBackground)
{
    loadStems ({ "Vocals", "Bass" }, 4.0);
    build();
    switchPlayer (true);
    // Rows laid out for a lower header: the view goes on below them.
    header->setBounds (0, 0, headerWidth, height / 2);
    // The view's own bounds stay as they were, so its tiles are dropped explicitly before it
    // paints against the new rows.
    view->invalidateTiles();
    const auto image = paintView();
    const auto lastRow = header->getStemTrackHeaders().back().get();
    // Row positions are relative to the header, so the first row's top is subtracted before the
    // 15-pixel strip is added. With a first row at 20 and a last one ending at 200, the lanes end
    // at 195 and the probe starts at 199, four pixels clear of the edge.
    const auto below = 15 + lastRow->getBottom() - header->getStemTrackHeaders().front()->getY() + 4;

    // Both columns are loud ones, so a lane stretched to the bottom of the view would light up
    // here.
    for (const auto part : { 0, 1 })
        EXPECT_FALSE (hasWaveformBetween (image, xOf (middleOfPart (part, 2)), below, height, background()));
}

//==============================================================================
/** A press, drag and release on the view of an 8-second song 800 px wide (100 px a second, the
    bottom quarter from y = 300), with the loop it should leave.
*/
struct GestureCase
{
    const char* name;
    int y;
    // Keys, and the middle button where a case uses it; the test adds the left button to the
    // others.
    int modifiers;
    int fromX, toX;
    bool makesLoop;
    // Seconds, read only when makesLoop is true.
    float loopStart, loopEnd;
};

TEST_F (WaveformViewTest, DraggingASelectionMakesTheLoopOnlyWhereAndWhenItShould)
{
    // At 100 px a second, x = 100 to 300 is the loop from 1 to 3 s, whichever way it is dragged. A
    // drag of 29 px is refused and one of 31 px accepted. The drag from 790 to 1300 covers 510 px,
    // but the song ends at 800, so 10 px remain and no loop is made; from 20 to -500 leaves 20 px
    // with the same result.
    const GestureCase cases[] = {
        { "bottom quarter", 350, 0, 100, 300, true, 1.0f, 3.0f },
        { "bottom quarter, leftwards", 350, 0, 300, 100, true, 1.0f, 3.0f },
        { "shift above the bottom quarter", 100, shift, 200, 500, true, 2.0f, 5.0f },
        { "above the bottom quarter without shift", 100, 0, 200, 500, false, 0, 0 },
        { "shift and ctrl above", 100, shift | ctrl, 200, 500, false, 0, 0 },
        { "pan chord in the bottom quarter", 350, shift | ctrl, 200, 500, false, 0, 0 },
        { "middle button in the bottom quarter", 350, middle, 200, 500, false, 0, 0 },
        { "narrower than 30 px", 350, 0, 200, 229, false, 0, 0 },
        { "just over 30 px", 350, 0, 200, 231, true, 2.0f, 2.31f },
        { "leftwards past the song's start", 350, 0, 300, -200, true, 0.0f, 3.0f },
        { "rightwards past the song's end", 350, 0, 700, 1300, true, 7.0f, 8.0f },
        // What the song's ends leave of the selection is the loop, and that is what the limits measure.
        { "from under 30 px before the song's end past it", 350, 0, 790, 1300, false, 0, 0 },
        { "from under 30 px after the song's start past it", 350, 0, 20, -500, false, 0, 0 },
    };

    loadSong (2, 8.0);
    build();
    switchPlayer (false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The cases share one view and transport, so each starts with looping off and a region
        // from 7 to 7.5 s. No case expects that region, so a leftover from an earlier case cannot
        // pass for a result.
        models.transport.setLooping (false, nullptr);
        models.transport.setLoopRegion ({ 7.0f, 7.5f }, nullptr);
        // Read back from the model, so the later exact comparison is with the value it really
        // holds.
        const auto regionBefore = models.transport.loopRegion.get();
        // A middle-button case must not carry the left button as well, or it would no longer test
        // the middle button alone.
        const auto button = (c.modifiers & middle) != 0 ? 0 : left;
        const auto down = juce::Point<float> ((float) c.fromX, (float) c.y);
        const auto up = juce::Point<float> ((float) c.toX, (float) c.y);

        view->mouseDown (mouseEvent (*view, down, c.modifiers | button, down, false));
        view->mouseDrag (mouseEvent (*view, up, c.modifiers | button, down, true));
        // By the release the left button is up, so its flag is gone from the modifiers. Drag and
        // release still carry the original press point.
        view->mouseUp (mouseEvent (*view, up, c.modifiers, down, true));

        EXPECT_EQ (models.transport.isLooping.get(), c.makesLoop);
        // Whether or not a loop results, the gesture has to be over and its temporary selection
        // cleared.
        EXPECT_FALSE (view->isDragging());
        EXPECT_TRUE (models.transport.selectedRange.get().isEmpty());

        if (c.makesLoop)
        {
            EXPECT_NEAR (models.transport.loopRegion.get().getStart(), c.loopStart, 1e-4);
            EXPECT_NEAR (models.transport.loopRegion.get().getEnd(), c.loopEnd, 1e-4);
            // A new loop also sets the inner region and moves the playhead and its last start
            // position to the loop's start, so playback would begin there.
            EXPECT_NEAR (models.transport.loopInnerRegion.get().getStart(), c.loopStart, 1e-4);
            EXPECT_NEAR (models.transport.playheadTime.get(), c.loopStart, 1e-4);
            EXPECT_NEAR (models.transport.lastPlayheadStartTime.get(), c.loopStart, 1e-4);
        }
        else
        {
            EXPECT_EQ (models.transport.loopRegion.get(), regionBefore);
        }
    }
}

TEST_F (WaveformViewTest, ASelectionNeverInvertsWhenThePointerCrossesThePressPoint)
{
    loadSong (2, 8.0);
    build();
    switchPlayer (false);
    const auto down = juce::Point<float> (400.0f, 350.0f);
    view->mouseDown (mouseEvent (*view, down, left, down, false));

    // Sends one more move of the same drag: the press point stays at x = 400, or 4 s, and the
    // button stays down.
    const auto dragTo = [&] (float x)
    {
        view->mouseDrag (mouseEvent (*view, { x, 350.0f }, left, down, true));
        return view->getDraggedSelection();
    };

    EXPECT_EQ (dragTo (600.0f), juce::Range<float> (4.0f, 6.0f));
    // Back left of the press: the start follows, the end keeps what the right side gave it.
    EXPECT_EQ (dragTo (300.0f), juce::Range<float> (3.0f, 6.0f));
    // Right of the press again, the end follows to 5 s while the start keeps the 3 s it got on the
    // left. It does not jump back to the press at 4 s.
    EXPECT_EQ (dragTo (500.0f), juce::Range<float> (3.0f, 5.0f));
}

TEST_F (WaveformViewTest, EscapeCancelsADragWithoutALoopAndIsPassedOnOtherwise)
{
    loadSong (2, 8.0);
    build();
    switchPlayer (false);
    // No drag is under way, so the view returns false and the key stays free for other handlers.
    EXPECT_FALSE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));

    const auto down = juce::Point<float> (100.0f, 350.0f);
    view->mouseDown (mouseEvent (*view, down, left, down, false));
    view->mouseDrag (mouseEvent (*view, { 500.0f, 350.0f }, left, down, true));
    EXPECT_TRUE (view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (view->isDragging());
    // The button is still physically down after Escape, so a release follows. It must not turn the
    // cancelled span from 1 to 5 s into a loop.
    view->mouseUp (mouseEvent (*view, { 500.0f, 350.0f }, 0, down, true));

    EXPECT_FALSE (models.transport.isLooping.get());
    EXPECT_TRUE (models.transport.selectedRange.get().isEmpty());
    EXPECT_FALSE (view->keyPressed (juce::KeyPress ('a')));
}

TEST_F (WaveformViewTest, PressesSnapToTheBeatGridInTheBottomQuarterUnlessShiftIsHeld)
{
    loadSong (2, 8.0);
    // Bars start every two seconds, so at 100 px a second a press at x = 210, or 2.1 s, has its
    // nearest bar at 2 s.
    loadBarList ({ 0.0, 2.0, 4.0, 6.0 }, 8.0);
    models.beats.setSnapping (SnappingValue::Bar, nullptr);
    build();
    switchPlayer (false);

    // Reads where the selection starts, then cancels it with Escape, so no drag or loop carries
    // over into the next press.
    const auto pressAt = [&] (float x, float y, int mods)
    {
        const auto down = juce::Point<float> (x, y);
        view->mouseDown (mouseEvent (*view, down, mods | left, down, false));
        const auto selection = view->getDraggedSelection();
        view->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
        return selection.getStart();
    };

    EXPECT_NEAR (pressAt (210.0f, 350.0f, 0), 2.0f, 1e-4);
    EXPECT_NEAR (pressAt (210.0f, 350.0f, shift), 2.1f, 1e-4);
    // Above the bottom quarter a selection needs shift, so a press there starts unsnapped at 2.1
    // s.
    EXPECT_NEAR (pressAt (210.0f, 100.0f, shift), 2.1f, 1e-4);
}

TEST_F (WaveformViewTest, TheScrubZoneIsTheBottomQuarterWithoutThePanChordOrTheMiddleButton)
{
    loadSong (2, 8.0);
    // The player is not switched: the zone is asked for by position and modifiers alone.
    build();

    struct Case
    {
        int y, mods;
        bool inZone;
    };

    // The view is 400 px high, so the zone runs from y = 300 to 399, and 400 already lies outside.
    // Adding alt to shift and ctrl is no longer the pan chord, so that press is in the zone, and
    // so is one with the right button.
    for (const auto& c : { Case { 299, 0, false }, Case { 300, 0, true }, Case { 399, 0, true }, Case { 400, 0, false },
                           Case { 350, shift | ctrl, false }, Case { 350, middle, false },
                           Case { 350, shift | ctrl | juce::ModifierKeys::altModifier, true }, Case { 350, right, true } })
        EXPECT_EQ (view->isInScrubZone ({ 10, c.y }, juce::ModifierKeys (c.mods)), c.inZone) << c.y << " " << c.mods;
}

//==============================================================================
/** A wheel event on a 100-second song showing 20..40 s, with the visible range it should leave. */
struct WheelCase
{
    const char* name;
    MouseWheelAction action;
    int modifiers;
    float deltaX, deltaY;
    // Sets both continuous following and the playing state, since the view refuses to scroll when
    // the two come together.
    bool continuousWhilePlaying;
    double start, end;
};

TEST_F (WaveformViewTest, TheWheelZoomsOrScrollsAsTheViewAreaSaysAndShiftSwapsThem)
{
    // The range shown is 20 s long. A horizontal delta of 1 moves it back a fifth, 4 s, and a
    // vertical one an eighth, 2.5 s. Zooming scales the length by 1 minus half the delta: 0.5
    // gives 15 s and -1 gives 30 s, both around 30 s. In the last case 6 fifths would go back 24
    // s, so the range stops at 0 and keeps its 20 s.
    const WheelCase cases[] = {
        { "zoom: horizontal delta scrolls by a fifth", MouseWheelAction::zoom, 0, 1.0f, 0.0f, false, 16.0, 36.0 },
        { "zoom: vertical delta zooms around the middle", MouseWheelAction::zoom, 0, 0.0f, 0.5f, false, 22.5, 37.5 },
        { "zoom: shift scrolls an eighth", MouseWheelAction::zoom, shift, 0.0f, 1.0f, false, 17.5, 37.5 },
        { "scroll: the larger delta", MouseWheelAction::scroll, 0, 0.2f, -1.0f, false, 22.5, 42.5 },
        { "scroll: shift zooms", MouseWheelAction::scroll, shift, 0.0f, -1.0f, false, 15.0, 45.0 },
        { "scroll: not while following continuously", MouseWheelAction::scroll, 0, 0.0f, 1.0f, true, 20.0, 40.0 },
        { "zoom: scrolling stops at the start", MouseWheelAction::zoom, 0, 6.0f, 0.0f, false, 0.0, 20.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // A rig of its own for each case, so no range, action or play state carries over.
        WaveformViewRig rig;
        rig.loadSong (1, 100.0);
        rig.build();
        rig.models.viewArea.zoomRefPoint = ZoomRefPoint::viewMiddle;
        rig.models.viewArea.mouseWheelAction = c.action;
        rig.models.viewArea.autoScrollType = c.continuousWhilePlaying ? AutoScrollType::continuous : AutoScrollType::none;
        rig.models.transport.playState = c.continuousWhilePlaying ? PlayState::playing : PlayState::stopped;
        // Start and length, giving 20 to 40 s. It has to follow loadSong(), which shows the whole
        // song.
        rig.show (20.0, 20.0);

        // The braces zero the remaining members, which the test does not set.
        juce::MouseWheelDetails wheel {};
        wheel.deltaX = c.deltaX;
        wheel.deltaY = c.deltaY;
        rig.view->mouseWheelMove (mouseEvent (*rig.view, { 100.0f, 100.0f }, c.modifiers, { 100.0f, 100.0f }, false),
                                  wheel);

        const auto visible = rig.models.viewArea.visibleRange.get();
        EXPECT_NEAR (visible.getStart(), c.start, 1e-6);
        EXPECT_NEAR (visible.getEnd(), c.end, 1e-6);
    }
}

TEST_F (WaveformViewTest, ZoomKeepsItsAnchorInPlaceWithinItsLimits)
{
    struct Case
    {
        // The factor is the share of the song that is to be shown, and the last three fields are
        // the range and factor that should result.
        ZoomRefPoint anchor;
        double factor;
        double start, end, zoom;
    };

    // A 100-second song showing 20..40 s; the playhead at 25 s, the mouse last seen at x = 600 (35 s).
    const Case cases[] = {
        { ZoomRefPoint::viewLeft, 0.1, 20.0, 30.0, 0.1 },
        { ZoomRefPoint::viewMiddle, 0.1, 25.0, 35.0, 0.1 },
        { ZoomRefPoint::playhead, 0.1, 22.5, 32.5, 0.1 },
        { ZoomRefPoint::mouse, 0.1, 27.5, 37.5, 0.1 },
        { ZoomRefPoint::viewLeft, 1e-6, 20.0, 20.1, 0.001 },
        { ZoomRefPoint::viewLeft, 5.0, 0.0, 100.0, 1.0 },
    };

    // A factor of 0.1 shows 10 s. The playhead at 25 s lies a quarter into the view, so the new
    // range starts 2.5 s before it, at 22.5 s; the mouse at 35 s lies three quarters in, so the
    // range starts 7.5 s before it, at 27.5 s. Factors are held between 0.001 and 1: 1e-6 still
    // shows 0.1 s, and 5 shows the whole song.
    for (const auto& c : cases)
    {
        SCOPED_TRACE ((int) c.anchor);
        WaveformViewRig rig;
        rig.loadSong (1, 100.0);
        rig.build();
        rig.models.transport.playheadTime = 25.0;
        rig.show (20.0, 20.0);
        rig.models.viewArea.zoomRefPoint = c.anchor;
        // zoomTo() takes no pointer position, so the mouse anchor has to come from an earlier
        // move. This one is sent after the range is set, when x = 600 means 35 s.
        rig.view->mouseMove (mouseEvent (*rig.view, { 600.0f, 50.0f }, 0, { 600.0f, 50.0f }, false));

        rig.view->zoomTo (c.factor);
        const auto visible = rig.models.viewArea.visibleRange.get();
        EXPECT_NEAR (visible.getStart(), c.start, 1e-6);
        EXPECT_NEAR (visible.getEnd(), c.end, 1e-6);
        EXPECT_NEAR (rig.view->getZoomFactor(), c.zoom, 1e-9);
    }
}

TEST_F (WaveformViewTest, AVeryShortSongNeverShowsLessThanAHundredthOfASecondAndNoAudioIgnoresZoomAndWheel)
{
    loadSong (1, 2.0);
    build();
    models.viewArea.zoomRefPoint = ZoomRefPoint::viewLeft;
    // A thousandth of 2 s would be 0.002 s, so here the shortest length allowed, 0.01 s, decides
    // and not the smallest factor.
    view->zoomTo (0.001);
    EXPECT_NEAR (models.viewArea.visibleRange.get().getLength(), 0.01, 1e-9);

    WaveformViewRig empty;
    empty.build();
    // With no audio and an empty range there is no length to scale or scroll by, and both calls
    // have to leave the range as it was.
    empty.models.viewArea.setVisibleRange ({ 0.0, 0.0 });
    const auto before = empty.models.viewArea.visibleRange.get();
    empty.view->zoomTo (0.5);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = 1.0f;
    empty.view->mouseWheelMove (mouseEvent (*empty.view, { 10.0f, 10.0f }, 0, { 10.0f, 10.0f }, false), wheel);
    EXPECT_EQ (empty.models.viewArea.visibleRange.get(), before);
}

//==============================================================================
/** The stereo song and the four-stem song as a user sees them, in both built-in themes. */
struct WaveformViewSnapshot : ::testing::TestWithParam<const char*>, WaveformViewRig
{
};

TEST_P (WaveformViewSnapshot, ShowsTheStereoSongAndTheFourStemsWaveforms)
{
    AppTheme theme (false);
    // The theme is loaded before the view is built and the background looked up, so the probes
    // compare with this theme's colours.
    ASSERT_TRUE (theme.loadThemeFile (juce::String (GetParam()) + ".theme")) << theme.getLastError();

    loadSong (2, 8.0);
    // Loading the stems leaves the song's own source and display in place, so the player can be
    // switched to either. Both last 8 s, so songLength fits both.
    loadStems ({ "Vocals", "Bass", "Drums", "Other" }, 8.0);
    build();
    const auto background = ThemeColours::find (*view, ThemeColours::audioWaveformBg);
    // The snapshot is of the parent, where the view starts right of the header. Part 0 of two has
    // its middle at 2 s, x = 200 in the view and 320 in the image.
    const auto x = [this] (int part, int parts) { return headerWidth + view->timeToX (middleOfPart (part, parts)); };

    switchPlayer (false);
    auto image = paintAll();
    lyrevale::test::savePng (image, juce::String ("WaveformView-Stereo-") + GetParam() + ".png");
    // Two lanes of 200 px: rows 30 to 79 lie above the middle of the left channel's lane, and rows
    // 230 to 279 above the middle of the right one's.
    EXPECT_TRUE (hasWaveformBetween (image, x (0, 2), 30, 80, background));
    EXPECT_FALSE (hasWaveformBetween (image, x (1, 2), 30, 80, background));
    EXPECT_TRUE (hasWaveformBetween (image, x (1, 2), 230, 280, background));
    EXPECT_FALSE (hasWaveformBetween (image, x (0, 2), 230, 280, background));
    EXPECT_TRUE (header->getStemTrackHeaders().empty());

    switchPlayer (true);
    // Stem 1 is muted before painting, and the loop below still expects its envelope.
    models.stems.setTrackMute (1, true, nullptr, true);
    image = paintAll();
    lyrevale::test::savePng (image, juce::String ("WaveformView-FourStems-") + GetParam() + ".png");
    const auto& rows = header->getStemTrackHeaders();
    ASSERT_EQ (rows.size(), 4u);

    for (int k = 0; k < 4; ++k)
    {
        const auto laneTop = 15 + rows[(size_t) k]->getY() - rows.front()->getY();
        const auto h = rows[(size_t) k]->getHeight();
        EXPECT_TRUE (hasWaveformBetween (image, x (k, 4), laneTop + h / 8, laneTop + h / 3, background)) << k;
        // The next stem's part must be empty in this lane; the remainder wraps stem 3 round to
        // part 0.
        EXPECT_FALSE (hasWaveformBetween (image, x ((k + 1) % 4, 4), laneTop + h / 8, laneTop + h / 3, background)) << k;
        // Each row shows its stem's name and its S and M buttons.
        EXPECT_TRUE (rows[(size_t) k]->getSoloButton().isVisible());
        EXPECT_TRUE (rows[(size_t) k]->getMuteButton().isVisible());
    }
}

// The name picks the theme file and also ends up in the PNG names, so the two runs do not
// overwrite each other's images.
INSTANTIATE_TEST_SUITE_P (Themes, WaveformViewSnapshot, ::testing::Values ("Prism", "Lights"));
} // namespace

namespace
{
TEST_F (WaveformViewTest, LoadingSeparatingAndExtractingShowAGaugeInTheTopLeftCorner)
{
    struct Case
    {
        const char* taskName;
        const char* title;
        // Busy means that the gauge shows no fraction, which it reports as a negative progress.
        bool abortButton, busy;
    };

    // The file name after the colon and the count in brackets do not reach the title. In this
    // table the jobs that can be aborted are the ones that show their real progress.
    const Case cases[] = {
        { "Load Audio: song.wav", "Load Audio", false, true },
        { "Loading Stems", "Loading Stems", false, true },
        { "Saving Stems", "Saving Stems", false, true },
        { "Separate Tracks (4 stems)", "Separating Tracks", true, false },
        { "Computing Spectrogram", "Computing Spectrogram", false, true },
        { "Extracting Video Audio: clip.mp4", "Extracting Video Audio", true, false },
    };

    build();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.taskName);
        const auto task = std::make_shared<ProgressMonitorTask> (c.taskName);
        // Every task gets the same real progress, so a negative value on the gauge comes from the
        // kind of job and not from a task that has none yet.
        task->setProgress (0.5);
        view->taskAdded (task);
        ASSERT_EQ (view->getGauges().size(), 1u);
        // Gauges are keyed by the task's full name, not by the shorter title on display.
        auto& gauge = *view->getGauges().at (c.taskName);
        EXPECT_EQ (gauge.getParentComponent(), view.get());
        EXPECT_EQ (gauge.getPosition(), juce::Point<int> (1, 2));
        EXPECT_EQ (gauge.getTitleLabel().getText(), c.title);
        EXPECT_EQ (gauge.getAbortButton().isVisible(), c.abortButton);
        EXPECT_EQ (gauge.getDisplayedProgress() < 0.0, c.busy);

        view->taskRemoved (task);
        EXPECT_TRUE (view->getGauges().empty());
        // The gauge has to leave the view's children as well as the map, or it would stay on
        // screen.
        EXPECT_EQ (view->getNumChildComponents(), 0);
    }

    // A job of another kind is accepted but gets no gauge.
    view->taskAdded (std::make_shared<ProgressMonitorTask> ("Chords"));
    EXPECT_TRUE (view->getGauges().empty());
}

TEST_F (WaveformViewTest, AJobOfTheSongLeftEndingLateLeavesTheGaugeOfTheNextOneOfItsName)
{
    // The audio of the song left is still being read, or a stopped separation or video import is
    // still ending, when the next one of the same name starts.
    build();

    for (const auto* name : { "Load Audio", "Separate Tracks", "Extracting Video Audio" })
    {
        SCOPED_TRACE (name);
        const auto left = std::make_shared<ProgressMonitorTask> (name);
        const auto next = std::make_shared<ProgressMonitorTask> (name);
        view->taskAdded (left);
        // The second task takes over the entry of its name, so the view is left with one gauge and
        // one child component, not two on top of each other.
        view->taskAdded (next);
        ASSERT_EQ (view->getGauges().size(), 1u) << "one gauge per job name";
        EXPECT_EQ (view->getGauges().at (name)->getTask(), next) << "the gauge shows the job the user waits for";
        EXPECT_EQ (view->getNumChildComponents(), 1);

        // The older task ends while the newer one holds the gauge. Both have the same name, so the
        // removal has to go by the task itself; going by name would take away the gauge of the job
        // still running.
        view->taskRemoved (left);
        ASSERT_EQ (view->getGauges().size(), 1u) << "the next job still runs";
        auto& gauge = *view->getGauges().at (name);
        EXPECT_EQ (gauge.getTask(), next);
        EXPECT_EQ (gauge.getParentComponent(), view.get());
        EXPECT_TRUE (gauge.isVisible());

        // Its "X" stops the job it shows.
        if (gauge.getAbortButton().isVisible())
        {
            // triggerClick() delivers the click later through the message queue, so messages are
            // pumped until the abort arrives, for ten seconds at most.
            gauge.getAbortButton().triggerClick();
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return next->isAborted(); }, 10000));
            EXPECT_FALSE (left->isAborted());
        }

        // Once the task on display ends, the gauge and its child component go too, so the next
        // name starts with an empty view.
        view->taskRemoved (next);
        EXPECT_TRUE (view->getGauges().empty());
        EXPECT_EQ (view->getNumChildComponents(), 0);
    }
}
} // namespace
