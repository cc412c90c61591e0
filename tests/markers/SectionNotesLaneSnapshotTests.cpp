/*
 * Renders the section and notes lanes to images and checks their pixels. The fixture gives
 * sections and notes known colours, then snapshot() applies a theme, draws the container and saves
 * a PNG. The test finds the parts to look at from lane times through laneArea(), and counts pixels
 * that stand out from the expected fill to tell text from plain background. The drawing must
 * follow the theme and layout updates, or the image would show the former state.
 */
#include "SectionNotesLaneRig.h"

#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** Sections of 4, 8, 8 and 10 bars and two notes, one of two lines, in the work area. */
struct SectionNotesSnapshotTest : ::testing::Test
{
    // Fills the song and then writes the colours and bar counts straight into the marker trees,
    // without undo. The counts agree with the 2-second bars: 8 s is 4 bars, 16 s is 8 and 20 s is
    // 10.
    SectionNotesSnapshotTest()
    {
        rig.setSections ({ { 0, 8, "Intro" }, { 8, 24, "Verse" }, { 24, 40, "Chorus" }, { 40, 60, "Outro" } });
        const juce::String colours[] = { "ff3a6ea5", "ffe0b040", "ffc04050", "ff50a070" };
        const int numBars[] = { 4, 8, 8, 10 }; // as the section analysis writes them
        auto list = rig.models.sections.getSectionTimings();

        for (int i = 0; i < list.getNumChildren(); ++i)
            list.getChild (i).setProperty (IDs::markerColor, colours[i], nullptr).setProperty (IDs::numBars, numBars[i],
                                                                                                nullptr);

        rig.setNotes ({ { 10, 10, "Solo 1" }, { 30, 30, "Break\nhere" } });
        rig.noteLane().getListTree().getChild (0).setProperty (IDs::markerColor, "ff80c0ff", nullptr);
        rig.noteLane().getListTree().getChild (1).setProperty (IDs::markerColor, "ffffd080", nullptr);
        // The second note has two lines, and the test expects the notes lane to be two lines high.
        rig.noteLane().updateNumTextLines();
    }

    // Loads the theme, passes the change on to the components, lays the area out again and handles
    // posted messages before drawing. The checks here are EXPECTs because an ASSERT cannot be used
    // in a function that returns an image.
    juce::Image snapshot (const juce::String& themeName, const juce::String& suffix = {})
    {
        EXPECT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        rig.container.sendLookAndFeelChange();
        rig.area->resized();
        EXPECT_TRUE (drainPostedMessages());
        auto image = rig.container.createComponentSnapshot (rig.container.getLocalBounds(), true, 1.0f);
        getOutputDir().getChildFile ("markers").createDirectory();
        savePng (image, "markers/Sections and notes - " + themeName + suffix + ".png");
        return image;
    }

    /** The area of a lane between two times, in the container's pixels. */
    juce::Rectangle<int> laneArea (const MarkerTrack& lane, double from, double to) const
    {
        // Lane coordinates start at the lane's own corner, so its origin is first mapped into the
        // container, which is what the image shows.
        const auto origin = rig.container.getLocalPoint (&lane, juce::Point<int>());
        return { origin.x + (int) lane.timeToX (from), origin.y, (int) (lane.timeToX (to) - lane.timeToX (from)),
                 lane.getHeight() };
    }

    /** Pixels of an area that differ clearly from a colour (text and outlines on a fill). */
    static int pixelsUnlike (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
    {
        // The threshold of 0.6 leaves slight shade differences out of the count, so a plain fill
        // can give exactly 0.
        int count = 0;

        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (colourDistance (image.getPixelAt (x, y), colour) > 0.6f)
                    ++count;

        return count;
    }

    SectionNotesLaneRig rig;
    AppTheme theme { true };
};
} // namespace

TEST_F (SectionNotesSnapshotTest, SectionLaneShowsLabelsWithBarCountsAndTheNotesLaneItsFlags)
{
    for (const auto* themeName : { "Prism", "Lights" })
    {
        SCOPED_TRACE (themeName);
        auto& sections = rig.sectionLane();
        auto& notes = rig.noteLane();
        ASSERT_EQ (sections.getHeight(), 30) << "bar counts need a lane 30 pixels high";
        ASSERT_EQ (notes.getHeight(), WorkAreaLayout::getNoteLaneHeight (2, AppLookAndFeel::getMarkerTracksScale()));

        // The same view is drawn with the setting on and then off, so the two images differ in the
        // bar counts. It is set again for each theme, as the previous pass leaves it off.
        rig.context.getAppSettings()->setShowNumBarsInSection (true);
        const auto image = snapshot (themeName);
        rig.context.getAppSettings()->setShowNumBarsInSection (false);
        const auto without = snapshot (themeName, " without bar counts");

        // Each section: its bar count just right of its start, its label in the middle.
        const juce::Colour fills[] = { juce::Colour (0xff3a6ea5), juce::Colour (0xffe0b040), juce::Colour (0xffc04050),
                                       juce::Colour (0xff50a070) };
        const double starts[] = { 0, 8, 24, 40 }, ends[] = { 8, 24, 40, 60 };

        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE (i);
            // Three pixels are cut off at top and bottom to keep the lane's borders out of the
            // count.
            const auto whole = laneArea (sections, starts[i], ends[i]).reduced (0, 3);
            // A strip 12 pixels wide, 5 to the right of the section's start, holds the count. The
            // shortest section, 8 of 60 s on 1000 pixels, is about 133 wide, so its middle 50
            // pixels begin near 41 and stay clear of this strip.
            const auto count = whole.withX (whole.getX() + 5).withWidth (12);
            const auto middle = whole.withSizeKeepingCentre (50, whole.getHeight());
            EXPECT_GT (pixelsUnlike (image, count, fills[i]), 10) << "bar count";
            EXPECT_EQ (pixelsUnlike (without, count, fills[i]), 0) << "no bar count with the setting off";
            EXPECT_GT (pixelsUnlike (image, middle, fills[i]), 20) << "label";
            EXPECT_GT (pixelsUnlike (without, middle, fills[i]), 20) << "label";
        }

        // Note flags: filled in their colour right of their time, with their text on them.
        const juce::Colour noteColours[] = { juce::Colour (0xff80c0ff), juce::Colour (0xffffd080) };
        const double noteTimes[] = { 10, 30 };

        for (int i = 0; i < 2; ++i)
        {
            SCOPED_TRACE (i);
            const auto* note = notes.getMarkerAtTime (noteTimes[i]);
            ASSERT_NE (note, nullptr);
            // A note starts and ends at the same time, so its flag's width comes from its bounds,
            // turned into a duration to suit laneArea().
            const auto flag = laneArea (notes, noteTimes[i], noteTimes[i] + notes.widthToDuration ((int) note->bounds.getWidth()));
            // Two pixels in from the top right corner lies fill and not text, so the colour there
            // must nearly match the note's.
            const auto fillPoint = flag.getTopRight().translated (-2, 2);
            EXPECT_LT (colourDistance (image.getPixelAt (fillPoint.x, fillPoint.y), noteColours[i]), 0.1f);
            EXPECT_GT (pixelsUnlike (image, flag.reduced (3), noteColours[i]), 20) << "note text";

            const auto beside = flag.getTopLeft().translated (-3, 2);
            EXPECT_GT (colourDistance (image.getPixelAt (beside.x, beside.y), noteColours[i]), 0.3f)
                << "nothing of the flag left of its time";
        }
    }
}
