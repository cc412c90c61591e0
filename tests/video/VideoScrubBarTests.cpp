/*
 * Tests the scrub bar, a slider that shares its track between a lane for the loop and a lane for
 * the song's sections. ScrubBarRig holds the models and the look and feel; slider, renderer and
 * overlay work on pointers to those models, so the rig must outlive them. Edits to the sections
 * reach the renderer through the model, while a drag in the loop lane writes to the transport and
 * reports through a callback. Mouse input is made by mouseAt() and handed straight to the
 * component's handlers. The last test paints the whole panel in two themes and compares single
 * pixels.
 */
#include "support/ApplicationModels.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/LoopPointsMarker.h"
#include "video/VideoLoopTimelineOverlay.h"
#include "video/VideoPlayerWindow.h"
#include "video/VideoScrubSlider.h"
#include "video/VideoSectionTimelineRenderer.h"

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using video::VideoScrubSlider;
using video::VideoSectionTimelineRenderer;

namespace
{
// One minute of song in three sections of 20 seconds, so times are easy to turn into positions: an
// image 600 pixels wide has 10 pixels per second.
struct ScrubBarRig
{
    ScrubBarRig()
    {
        // Set before a test makes its components, so they find it when they are built.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        models.startOneMinuteSongIn44();

        // The tree is built in full before the model gets it: Sections holds SectionTimings, which
        // holds one Marker for each section. The null arguments mean that no undo manager records
        // the steps.
        juce::ValueTree sectionsTree (IDs::Sections), timings (IDs::SectionTimings);
        using Section = std::tuple<double, double, const char*, const char*>;
        // Verse has an empty colour, which is the case where the renderer falls back to its
        // default one.
        for (const auto& [start, end, name, colour] :
             std::initializer_list<Section> { { 0.0, 20.0, "Intro", "0xffe0a030" }, { 20.0, 40.0, "Verse", "" },
                                              { 40.0, 60.0, "Chorus", "0xff3070e0" } })
        {
            juce::ValueTree section (IDs::Marker);
            section.setProperty (IDs::startTime, start, nullptr);
            section.setProperty (IDs::endTime, end, nullptr);
            section.setProperty (IDs::markerText, name, nullptr);
            section.setProperty (IDs::markerColor, colour, nullptr);
            timings.appendChild (section, nullptr);
        }
        sectionsTree.appendChild (timings, nullptr);
        models.sections.setTree (sectionsTree, nullptr);
    }

    // The body runs before the members are destroyed, so lookAndFeel still exists when it stops
    // being the default.
    ~ScrubBarRig() { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    // The slider gets raw pointers to the rig's models, so it must be destroyed before the rig.
    // Declaring it after the rig in the test takes care of that.
    std::unique_ptr<VideoScrubSlider> makeSlider (std::function<void()> onLoopChanged = {})
    {
        auto slider = std::make_unique<VideoScrubSlider> (&models.sections, &models.transport, &models.beats,
                                                          &models.phraseTrainer, &models.keyTrainer,
                                                          std::move (onLoopChanged));
        slider->setTextBoxStyle (juce::Slider::TextBoxRight, false, 90, 24);
        slider->setRange (0.0, 60.0);
        // The range belongs to juce::Slider and the duration to VideoScrubSlider, so each has to
        // be told of the same 60 seconds.
        slider->setDuration (60.0);
        slider->setBounds (0, 0, 700, 34);
        return slider;
    }

    // Members are destroyed in reverse order: first the models, then the context they were made
    // with, then the look and feel. Keep context ahead of models, whose initialiser uses it.
    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    lyrevale::test::ApplicationModels models { context };
};

// Both points are relative to the component. A position that differs from downAt marks the event
// as dragged, so passing the same point twice makes a plain click.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downAt,
                          juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f,
                             0.0f, 0.0f, &component, &component, now, downAt, now, 1, position != downAt);
}
} // namespace

TEST (VideoScrubSlider, SplitsItsLayoutIntoTheLoopLaneAndTheSectionLane)
{
    // The loop lane stops growing at 18 pixels. Layouts of 20, 11 and 10 pixels leave 2 below it,
    // and one of 5 pixels is taken up whole.
    const struct
    {
        int layoutHeight, loopLane;
    } cases[] = { { 34, 18 }, { 20, 18 }, { 11, 9 }, { 10, 8 }, { 5, 5 }, { 0, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (VideoScrubSlider::loopLaneHeightFor (c.layoutHeight), c.loopLane) << c.layoutHeight;

    ScrubBarRig rig;
    auto slider = rig.makeSlider();
    // The lanes can overlap, so the layout is measured from the top of the loop lane to the bottom
    // of the section lane and not by adding their heights.
    const auto layout = slider->getLoopLaneBounds().withHeight (slider->getSectionLaneBounds().getBottom() -
                                                                slider->getLoopLaneBounds().getY());
    const auto lane = VideoScrubSlider::loopLaneHeightFor (layout.getHeight());
    EXPECT_EQ (slider->getLoopLaneBounds().getHeight(), lane);
    // The section lane begins up to 8 pixels above the end of the loop lane: with a loop lane of
    // 18 it starts at 18 - 8 = 10, and with one of 5 at 5 - 5 = 0.
    EXPECT_EQ (slider->getSectionLaneBounds().getY() - layout.getY(), lane - juce::jmin (lane, 8));
    ASSERT_NE (slider->getLoopOverlay(), nullptr);
    EXPECT_EQ (slider->getLoopOverlay()->getBounds(), slider->getLoopLaneBounds());

    // Without the loop models the sections take the whole layout.
    VideoScrubSlider plain (&rig.models.sections, nullptr, nullptr, nullptr, nullptr, {});
    // With null models there is no overlay and no room is kept for one, so the section lane starts
    // level with the loop lane's top.
    plain.setBounds (0, 0, 700, 34);
    EXPECT_EQ (plain.getLoopOverlay(), nullptr);
    EXPECT_EQ (plain.getSectionLaneBounds(), juce::Rectangle<int> (plain.getLoopLaneBounds().getX(),
                                                                   plain.getLoopLaneBounds().getY(),
                                                                   plain.getSectionLaneBounds().getWidth(),
                                                                   plain.getSectionLaneBounds().getHeight()));
}

// getRenderCount() tells how often the blocks were drawn anew, as opposed to how often paint() put
// the kept image on the screen.
TEST (VideoSectionTimelineRenderer, DrawsTheSectionsOnceIntoAnImageAndRedrawsOnChange)
{
    ScrubBarRig rig;
    int changes = 0;
    VideoSectionTimelineRenderer renderer (&rig.models.sections, [&changes] { ++changes; });
    ASSERT_EQ (renderer.getBlocks().size(), 3u);
    EXPECT_EQ (renderer.getBlocks()[1].colour, juce::Colour (VideoSectionTimelineRenderer::defaultColour))
        << "an empty colour";

    juce::Image image (juce::Image::ARGB, 600, 30, true);
    for (int i = 0; i < 2; ++i)
    {
        // Clearing keeps the second pass from blending over the first: 0.55 over 0.55 would give 1
        // - 0.45 * 0.45, about 0.80, and the alpha check below would fail.
        image.clear (image.getBounds());
        juce::Graphics g (image);
        renderer.paint (g, image.getBounds(), 60.0);
    }
    EXPECT_EQ (renderer.getRenderCount(), 1) << "the image is kept";
    // Intro from 0 to 200 px, blended at 0.55 over transparent.
    const auto intro = image.getPixelAt (100, 25);
    // The tolerance leaves room for rounding to 8 bits per channel.
    EXPECT_NEAR (intro.getFloatAlpha(), 0.55f, 0.02f);
    EXPECT_TRUE (image.getPixelAt (100, 0).isTransparent()) << "blocks leave 2 pixels above";

    // A section edited in the tree: ending before its start it is one pixel wide; one reaching past
    // the duration is cut at the edge; a transparent colour is the default one.
    auto timings = rig.models.sections.getSectionTimings();
    const auto before = changes;
    // The local tree refers to the same data as the model, so these edits reach the renderer.
    // Intro now runs from 0 to -5, and Chorus from 40 to 90 seconds, which would be 400 to 900
    // pixels in an image of 600.
    timings.getChild (0).setProperty (IDs::endTime, -5.0, nullptr);
    timings.getChild (2).setProperty (IDs::endTime, 90.0, nullptr);
    timings.getChild (2).setProperty (IDs::markerColor, "0x00000000", nullptr);
    EXPECT_GT (changes, before);
    EXPECT_EQ (renderer.getBlocks()[2].colour, juce::Colour (VideoSectionTimelineRenderer::defaultColour));

    image.clear (image.getBounds());
    {
        // The context is gone before the pixels are read, so its drawing is complete by then.
        juce::Graphics g (image);
        renderer.paint (g, image.getBounds(), 60.0);
    }
    // Three edits cost one new drawing, because the blocks are drawn in paint() and not at each
    // change.
    EXPECT_EQ (renderer.getRenderCount(), 2);
    EXPECT_FALSE (image.getPixelAt (0, 25).isTransparent()) << "one pixel at its start";
    EXPECT_TRUE (image.getPixelAt (100, 25).isTransparent()) << "and no more";
    EXPECT_FALSE (image.getPixelAt (599, 25).isTransparent()) << "the last block reaches the edge";

    // Nothing for an empty area or a duration that is no number.
    juce::Image other (juce::Image::ARGB, 10, 10, true);
    juce::Graphics g (other);
    renderer.paint (g, {}, 60.0);
    // NaN compares false with every number, so a check such as duration <= 0 would let it through.
    // The count staying at 2 shows that neither call drew the blocks.
    renderer.paint (g, other.getBounds(), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ (renderer.getRenderCount(), 2);
}

// A fine drag starts from the slider's value and not from the place of the mouse. At 25 frames per
// second 30 pixels are 30 * 0.04 = 1.2 seconds, so 10.0 becomes 11.2. Without a frame interval a
// pixel counts 1/30 second, which gives 11.0.
TEST (VideoScrubSlider, ShiftDragScrubsOneFramePerPixel)
{
    ScrubBarRig rig;
    for (const auto& [interval, expected] :
         std::initializer_list<std::pair<double, double>> { { 1.0 / 25.0, 11.2 }, { 0.0, 11.0 } })
    {
        auto slider = rig.makeSlider();
        // For 0.0 the function is left unset, so the slider uses its own step. The capture makes a
        // named copy, since C++17 has no direct capture of a structured binding.
        if (interval > 0.0)
            slider->setFrameInterval ([interval = interval] { return interval; });
        slider->setValue (10.0, juce::dontSendNotification);
        int starts = 0, ends = 0;
        slider->onDragStart = [&starts] { ++starts; };
        slider->onDragEnd = [&ends] { ++ends; };

        const juce::Point<float> down (200.0f, 28.0f);
        const auto shift = juce::ModifierKeys (juce::ModifierKeys::shiftModifier | juce::ModifierKeys::leftButtonModifier);
        slider->mouseDown (mouseAt (*slider, down, down, shift));
        EXPECT_TRUE (slider->isFineScrubbing());
        slider->mouseDrag (mouseAt (*slider, down.translated (10.0f, 0.0f), down, shift));
        // The release has its own position, 30 pixels from the press, and the distance is measured
        // from there. Adding the earlier 10 pixels to it would give 40 and a value of 11.6.
        slider->mouseUp (mouseAt (*slider, down.translated (30.0f, 0.0f), down, shift));
        EXPECT_NEAR (slider->getValue(), expected, 1.0e-9) << "30 pixels at " << interval;
        EXPECT_FALSE (slider->isFineScrubbing());
        // One start and one end for the whole gesture: the control panel pauses and resumes in
        // these handlers, so a second pair would do that twice.
        EXPECT_EQ (starts, 1);
        EXPECT_EQ (ends, 1);
    }
}

TEST (VideoLoopTimelineOverlay, DraggingTheLaneSetsALoopAndAClickSetsNone)
{
    ScrubBarRig rig;
    int loopChanges = 0;
    auto slider = rig.makeSlider ([&loopChanges] { ++loopChanges; });
    auto& overlay = *slider->getLoopOverlay();
    auto& transport = rig.models.transport;
    // Snapping could move the ends of the loop to the beat grid, away from the times that
    // timeAtX() gives for the mouse.
    rig.models.beats.setSnapping (SnappingValue::None, nullptr);

    // Only the lane's top takes clicks while there are no handles; the rest goes to the slider.
    EXPECT_TRUE (overlay.hitTest (5, 2));
    EXPECT_FALSE (overlay.hitTest (5, overlay.getHeight() - 1));

    // A click without movement: no loop, the selection collapses to its start.
    const juce::Point<float> click (overlay.getWidth() * 0.25f, 4.0f);
    overlay.mouseDown (mouseAt (overlay, click, click));
    overlay.mouseUp (mouseAt (overlay, click, click));
    EXPECT_FALSE (transport.isLooping.get());
    EXPECT_EQ (loopChanges, 0);
    EXPECT_TRUE (transport.selectedRange.get().isEmpty());

    // A drag from a quarter to a half of the song.
    const auto quarter = (float) overlay.timeAtX (click.x);
    const juce::Point<float> half (overlay.getWidth() * 0.5f, 4.0f);
    overlay.mouseDown (mouseAt (overlay, click, click));
    overlay.mouseDrag (mouseAt (overlay, half, click));
    EXPECT_TRUE (overlay.isDragging());
    overlay.mouseUp (mouseAt (overlay, half, click));
    EXPECT_TRUE (transport.isLooping.get());
    // Press, move and release together report one change, and the click before them reported none.
    EXPECT_EQ (loopChanges, 1);
    EXPECT_NEAR (transport.loopRegion.get().getStart(), quarter, 0.01);
    EXPECT_NEAR (transport.loopRegion.get().getEnd(), overlay.timeAtX (half.x), 0.01);
    // A new loop has an inner region equal to the whole, and the selection shrinks to the start of
    // the drag, as it does after a click.
    EXPECT_EQ (transport.loopInnerRegion.get(), transport.loopRegion.get());
    EXPECT_EQ (transport.selectedRange.get(), juce::Range<float> (quarter, quarter));
    EXPECT_TRUE (overlay.getLoopHandles().isVisible()) << "the handles show while looping";
}

TEST (VideoScrubSlider, ShowsSectionsPlayheadAndLoopInPrismAndLights)
{
    ScrubBarRig rig;
    // The loop is set before a panel exists, so each panel has to take it from the model as it
    // stands and cannot rely on being told of a change.
    rig.models.transport.setLoopRegion ({ 25.0f, 35.0f }, nullptr);
    rig.models.transport.setLoopInnerRegion ({ 25.0f, 35.0f }, nullptr);
    rig.models.transport.setLooping (true, nullptr);

    AppTheme theme (false);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        SCOPED_TRACE (themeName);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        // The callbacks stay empty, since the panel is updated and painted here but none of its
        // controls is used.
        video::VideoPlayerWindowCallbacks callbacks;
        video::VideoTimelineModels models { &rig.models.sections, &rig.models.transport, &rig.models.beats,
                                            &rig.models.phraseTrainer, &rig.models.keyTrainer };
        video::VideoControlPanel panel (callbacks, models);
        panel.setSize (960, 86);
        video::VideoTransportState state;
        state.position = 30.0;
        state.duration = 60.0;
        state.transportEnabled = state.frameStepEnabled = true;
        panel.update (state);

        const auto image = panel.createComponentSnapshot (panel.getLocalBounds());
        lyrevale::test::savePng (image, "Video Scrub Bar - " + juce::String (themeName) + ".png");

        auto& slider = panel.getScrubSlider();
        // The lane's bounds are relative to the slider and the snapshot's to the panel, so the
        // slider's position is added.
        const auto lane = slider.getSectionLaneBounds() + slider.getPosition();
        // 10 seconds is the middle of Intro, which runs from 0 to 20.
        const auto x = slider.getX() + juce::roundToInt (slider.getPositionOfValue (10.0));
        const auto background = ThemeColours::findCurrent (ThemeColours::surface2);
        EXPECT_NE (image.getPixelAt (x, lane.getCentreY()), background) << "the intro's block";
        // 30 seconds is the middle of Verse, which runs from 20 to 40. The point 6 pixels further
        // on is still inside it, so a difference in colour comes from the playhead and not from
        // another section.
        const auto playheadX = slider.getX() + juce::roundToInt (slider.getPositionOfValue (30.0));
        EXPECT_NE (image.getPixelAt (playheadX, lane.getCentreY()), image.getPixelAt (playheadX + 6, lane.getCentreY()))
            << "the playhead line";
    }
}
