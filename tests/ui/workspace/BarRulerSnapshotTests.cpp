#include "ui/workspace/BarLineDrawer.h"
#include "ui/workspace/BarTrack.h"

#include "TimelineRig.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

namespace
{
/** A lane that draws the grid lines over its background, as the marker lanes and the waveform view do. */
struct GridLane : juce::Component
{
    GridLane (BarTrack& ruler, lyrevale::test::ApplicationModels& models)
        : drawer (*this, &ruler, models.viewArea, models.transport, models.beats, SnappingValue::Beat)
    {
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (ThemeColours::find (*this, ThemeColours::audioWaveformBg));
        drawer.drawBarLines (g);
    }

    BarLineDrawer drawer;
};

/** The ruler with a lane below it over a song with an exact grid of 2 s bars, 20 s on 1000 px,
    looping 4 s to 10 s inside 2 s to 12 s, the playhead at 7 s.
*/
struct BarRulerSnapshotTest : ::testing::Test
{
    BarRulerSnapshotTest()
    {
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 10), 19.5);
        track = std::make_unique<BarTrack> (rig.models.viewArea, rig.models.transport, rig.models.beats);
        lane = std::make_unique<GridLane> (*track, rig.models);
        parent.addAndMakeVisible (*track);
        parent.addAndMakeVisible (*lane);
        parent.setBounds (0, 0, 1000, 120);
        track->setBounds (0, 0, 1000, 40);
        lane->setBounds (0, 40, 1000, 80);
        rig.show (0.0, 20.0);
        rig.models.transport.setLoopRegion ({ 2.0f, 12.0f }, nullptr);
        rig.models.transport.setLoopInnerRegion ({ 4.0f, 10.0f }, nullptr);
        rig.models.transport.setLooping (true, nullptr);
        rig.models.transport.looperNumRepeats = 4;
        rig.models.transport.looperCurrentLoop = 1;
        rig.models.transport.playheadTime = 7.0;
        rig.models.beats.setSnapping (SnappingValue::Beat, nullptr);
        theme = std::make_unique<AppTheme> (true);
    }

    juce::Image snapshot (const juce::String& themeName, const juce::String& suffix = {})
    {
        EXPECT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        parent.sendLookAndFeelChange();
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        auto image = parent.createComponentSnapshot (parent.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("workspace").createDirectory();
        lyrevale::test::savePng (image, "workspace/BarRuler - " + themeName + suffix + ".png");
        return image;
    }

    static float distance (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getFloatRed() - b.getFloatRed()) + std::abs (a.getFloatGreen() - b.getFloatGreen()) +
               std::abs (a.getFloatBlue() - b.getFloatBlue());
    }

    /** Pixels of an area that differ clearly from the same row's pixel at a blank column. */
    static int markedPixels (const juce::Image& image, juce::Rectangle<int> area, int blankX)
    {
        auto count = 0;
        for (auto y = area.getY(); y < area.getBottom(); ++y)
            for (auto x = area.getX(); x < area.getRight(); ++x)
                if (distance (image.getPixelAt (x, y), image.getPixelAt (blankX, y)) > 0.3f)
                    ++count;
        return count;
    }

    lyrevale::test::TimelineRig rig;
    juce::Component parent;
    std::unique_ptr<BarTrack> track;
    std::unique_ptr<GridLane> lane;
    std::unique_ptr<AppTheme> theme;
};
} // namespace

TEST_F (BarRulerSnapshotTest, DrawsNumbersLinesHandlesAndGridInEveryTheme)
{
    for (const auto* name : { "Prism", "Lights" })
    {
        SCOPED_TRACE (name);
        const auto image = snapshot (name);
        juce::Colour playhead, lineColour;
        ASSERT_TRUE (theme->getColourByName ("Playhead", playhead));
        ASSERT_TRUE (theme->getColourByName ("Bar Line Color", lineColour));

        // Bar 8's number and line, right of the loop: 16 s is 800 px.
        EXPECT_GT (markedPixels (image, { 803, 22, 20, 10 }, 840), 5) << "bar number";
        EXPECT_LT (distance (image.getPixelAt (800, 28), lineColour), 0.05f) << "ruler bar line";
        EXPECT_GT (markedPixels (image, { 825, 33, 1, 6 }, 840), 4) << "beat tick";

        // The lane's bar line at 16 s and beat line at 16.5 s (half a pixel wide each), none between.
        const auto laneY = 80;
        const auto blank = image.getPixelAt (812, laneY);
        EXPECT_GT (distance (image.getPixelAt (800, laneY), blank), 0.1f) << "lane bar line";
        EXPECT_GT (distance (image.getPixelAt (825, laneY), blank), 0.08f) << "lane beat line";
        EXPECT_LT (distance (image.getPixelAt (812, laneY), image.getPixelAt (837, laneY)), 0.01f);

        // The loop's bar between B and E in the inner loop colour, the playhead handle at 7 s.
        const auto innerColour = track->findColour (AppLookAndFeel::innerLoopColourId);
        EXPECT_LT (distance (image.getPixelAt (250, 8), innerColour), 0.05f) << "inner loop bar";
        EXPECT_LT (distance (image.getPixelAt (352, 29), playhead), 0.05f) << "playhead handle";
    }
}

TEST_F (BarRulerSnapshotTest, EditModesColourEveryLanesBarLines)
{
    snapshot ("Prism");

    for (const auto& [fixedBpm, colour] : { std::pair { false, juce::Colour (0xffffa500) },
                                            std::pair { true, juce::Colour (0xffff4500) } })
    {
        fixedBpm ? track->setEditAsFixedBpm (true) : track->setEditBarTimes (true);
        const auto image = snapshot ("Prism", fixedBpm ? " fixed BPM" : " edit bar times");
        EXPECT_EQ (lane->drawer.getLineColour(), colour);
        EXPECT_LT (distance (image.getPixelAt (800, 28), colour), 0.05f);
    }
}

TEST_F (BarRulerSnapshotTest, TheTimeRulersLabelsAreDrawnInTheBarLineColourAtFullStrength)
{
    // A song without beats: the ruler shows minutes and seconds, one label a second (50 px).
    lane.reset();
    track.reset();
    rig.models.beats.loadState (juce::ValueTree (IDs::Beats), juce::ValueTree (IDs::TimeSigs), nullptr);
    track = std::make_unique<BarTrack> (rig.models.viewArea, rig.models.transport, rig.models.beats);
    parent.addAndMakeVisible (*track);
    track->setBounds (0, 0, 1000, 40);
    ASSERT_EQ (track->getDisplayMode(), 0);

    for (const auto* name : { "Prism", "Lights" })
    {
        SCOPED_TRACE (name);
        const auto image = snapshot (name, " time ruler");
        juce::Colour lineColour;
        ASSERT_TRUE (theme->getColourByName ("Bar Line Color", lineColour));
        const auto opaque = lineColour.withAlpha (1.0f);

        // The label "0:15" right of the loop, and its line at 750 px.
        auto nearest = 3.0f;
        for (auto y = track->getSplitLine(); y < 40; ++y)
            for (auto x = 753; x < 790; ++x)
                nearest = std::min (nearest, distance (image.getPixelAt (x, y), opaque));

        EXPECT_LT (distance (image.getPixelAt (750, 35), opaque), 0.05f) << "the label's line";
        EXPECT_LT (nearest, 0.08f) << "the label's strokes are as strong as its line";
    }
}
