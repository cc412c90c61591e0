#include "ui/workspace/OverviewWaveformComponent.h"

#include "TimelineRig.h"
#include "document/WaveformDisplay.h"
#include "support/RepaintRecorder.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

namespace
{
using lyrevale::test::colourDistance;
using lyrevale::test::mouseEvent;
using Mods = juce::ModifierKeys;
constexpr int left = Mods::leftButtonModifier;

/** A sine display of a 100 s mono song at a low rate, so that building it is quick. */
std::shared_ptr<WaveformDisplay> makeSineDisplay()
{
    constexpr int rate = 8000, seconds = 100;
    auto display = std::make_shared<WaveformDisplay> (64, rate * seconds, (double) rate, 1, true);
    juce::AudioBuffer<float> block (1, rate * seconds);

    for (int i = 0; i < block.getNumSamples(); ++i)
        block.setSample (0, i, 0.8f * std::sin ((float) i * 0.05f) * (0.5f + 0.5f * std::sin ((float) i * 1.0e-4f)));

    display->addAudioBlock (block, 0, block.getNumSamples());
    return display;
}

/** A marker of a section list: start, end, name and colour. */
juce::ValueTree makeSection (double start, double end, const juce::String& name, const juce::String& colour)
{
    return juce::ValueTree (IDs::Marker, { { IDs::startTime, start },
                                           { IDs::endTime, end },
                                           { IDs::markerText, name },
                                           { IDs::markerColor, colour } });
}

/** The strip 1020 px wide (content 1000 px from x 10) and 40 high over a 100 s song: x = 10 t + 10. */
struct OverviewTest : ::testing::Test
{
    OverviewTest()
    {
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 50), 100.0);
        rig.show (20.0, 20.0);
        makeStrip();
    }

    void makeStrip()
    {
        strip.reset();
        strip = std::make_unique<OverviewWaveformComponent> (rig.models.transport, rig.models.sections,
                                                             rig.models.viewArea, rig.models.beats,
                                                             rig.models.audioThumbnails, nullptr);
        container.addAndMakeVisible (*strip);
        container.setBounds (0, 0, 1020, 40);
        strip->setBounds (0, 0, 1020, 40);
    }

    void loadSections()
    {
        juce::ValueTree sectionsTree (IDs::Sections);
        juce::ValueTree list (IDs::SectionTimings);
        list.appendChild (makeSection (0.0, 30.0, "Intro", "ff3050c0"), nullptr);
        list.appendChild (makeSection (30.0, 70.0, "Verse", "ffc03050"), nullptr);
        list.appendChild (makeSection (70.0, 100.0, "Chorus", "ff30c050"), nullptr);
        sectionsTree.appendChild (list, nullptr);
        rig.models.sections.setTree (sectionsTree, nullptr);
    }

    juce::Image snapshot (const juce::String& name)
    {
        auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("workspace").createDirectory();
        lyrevale::test::savePng (image, "workspace/Overview - " + name + ".png");
        return image;
    }

    lyrevale::test::TimelineRig rig;
    juce::Component container;
    std::unique_ptr<OverviewWaveformComponent> strip;
};
} // namespace

TEST_F (OverviewTest, MapsTheWholeSongOntoTheStripsContentWidth)
{
    EXPECT_DOUBLE_EQ (strip->timeToX (0.0), 10.0);
    EXPECT_DOUBLE_EQ (strip->timeToX (50.0), 510.0);
    EXPECT_DOUBLE_EQ (strip->xToTime (510.0), 50.0);
    EXPECT_DOUBLE_EQ (strip->durationToWidth (100.0), 1010.0);

    // 20 px or narrower: no content width, every time at x0 and every x at the song start.
    for (const auto width : { 20, 12 })
    {
        strip->setBounds (0, 0, width, 40);
        EXPECT_DOUBLE_EQ (strip->timeToX (70.0), 10.0);
        EXPECT_DOUBLE_EQ (strip->xToTime (5.0), 0.0);
    }
}

TEST_F (OverviewTest, AMovingPlayheadRepaintsOnlyItsOldAndNewColumn)
{
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (container);
    container.setVisible (true);
    rig.models.transport.setPlayheadTime (10.0, nullptr, false);
    EXPECT_FLOAT_EQ (strip->getPlayheadRect().getX(), 110.0f - 0.75f);
    recorder.clear();

    for (int frame = 1; frame <= 60; ++frame)
        rig.models.transport.setPlayheadFromAudio (10.0 + frame / 6.0, nullptr);

    ASSERT_FALSE (recorder.areas.empty());
    for (const auto& area : recorder.areas)
        EXPECT_EQ (area.getWidth(), 8);

    EXPECT_EQ (recorder.areas.size(), (size_t) 120) << "an old and a new column per frame";
}

TEST_F (OverviewTest, ClicksAndDragsMoveThePlayheadWhileTheSongHasAudio)
{
    auto& transport = rig.models.transport;
    rig.models.beats.setSnapping (SnappingValue::Beat, nullptr);

    // 51.2 s snaps to the beat at 51 s on a press; a drag snaps too while stopped.
    strip->mouseDown (mouseEvent (*strip, { 522.0f, 30.0f }, left, { 522.0f, 30.0f }, false));
    EXPECT_NEAR (transport.playheadTime.get(), 51.0, 1.0e-6);
    strip->mouseDrag (mouseEvent (*strip, { 622.0f, 30.0f }, left, { 522.0f, 30.0f }, true));
    EXPECT_NEAR (transport.playheadTime.get(), 61.0, 1.0e-6);

    transport.playState = PlayState::noAudio;
    strip->mouseDown (mouseEvent (*strip, { 222.0f, 30.0f }, left, { 222.0f, 30.0f }, false));
    EXPECT_NEAR (transport.playheadTime.get(), 61.0, 1.0e-6) << "no audio: nothing moves";

    transport.playState = PlayState::stopped;
    strip->setEnabled (false);
    strip->mouseDown (mouseEvent (*strip, { 222.0f, 30.0f }, left, { 222.0f, 30.0f }, false));
    EXPECT_NEAR (transport.playheadTime.get(), 61.0, 1.0e-6) << "a disabled strip does nothing";
}

TEST_F (OverviewTest, TheMenusOptionsAreKeptInTheSettings)
{
    juce::PopupMenu menu;
    strip->fillMenu (menu);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        texts.add (items.getItem().isSeparator ? "-" : items.getItem().text
                                                           + (items.getItem().isTicked ? " [x]" : ""));
    EXPECT_EQ (texts.joinIntoString ("|"), "Show Waveform [x]|Show Sections [x]|-|Large Section Text [x]");

    strip->handleMenuResult (OverviewWaveformComponent::showWaveformItem);
    strip->handleMenuResult (OverviewWaveformComponent::largeTextItem);
    strip->handleMenuResult (0);
    EXPECT_FALSE (strip->getShowWaveform());
    EXPECT_TRUE (strip->getShowSections());
    EXPECT_FALSE (strip->getLargeSectionText());

    // A restart reads them back.
    rig.context.reopenSettings();
    makeStrip();
    EXPECT_FALSE (strip->getShowWaveform());
    EXPECT_TRUE (strip->getShowSections());
    EXPECT_FALSE (strip->getLargeSectionText());
}

TEST_F (OverviewTest, DrawsTheWaveformSectionsLoopAndLens)
{
    rig.models.audioThumbnails.setSmallThumbnail (makeSineDisplay());
    loadSections();
    rig.models.transport.setLoopRegion ({ 40.0f, 50.0f }, nullptr);
    rig.models.transport.setLoopInnerRegion ({ 40.0f, 50.0f }, nullptr);
    rig.models.transport.setLooping (true, nullptr);
    rig.models.transport.setPlayheadTime (55.0, nullptr, false);
    rig.show (0.0, 60.0);

    AppTheme theme (true);
    ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();
    container.sendLookAndFeelChange();

    const auto image = snapshot ("Prism");
    ASSERT_EQ (strip->getSectionBoxes().size(), (size_t) 3);
    EXPECT_EQ (strip->getSectionBoxes()[1].bounds, juce::Rectangle<int> (310, 2, 400, 36));

    // Above the waveform's peaks: the verse box (x 310..710) reddish, the intro bluish.
    const auto verse = image.getPixelAt (360, 4);
    const auto intro = image.getPixelAt (60, 4);
    EXPECT_GT (verse.getFloatRed(), verse.getFloatBlue() + 0.15f);
    EXPECT_GT (intro.getFloatBlue(), intro.getFloatRed() + 0.15f);

    // The loop box's edge (40 s: x 410) in the loop colour, the playhead at 55 s (x 560).
    const auto loopColour = strip->findColour (AppLookAndFeel::innerLoopColourId);
    EXPECT_LT (colourDistance (image.getPixelAt (411, 20), loopColour), 0.05f);
    EXPECT_LT (colourDistance (image.getPixelAt (560, 20), ThemeColours::find (*strip, ThemeColours::playhead)), 0.05f);

    // The chorus (x 710..1010) lies outside the lens' 0..60 s and is shaded until the view shows it.
    rig.show (0.0, 100.0);
    const auto whole = snapshot ("Prism whole song");
    EXPECT_GT (whole.getPixelAt (800, 4).getBrightness(), image.getPixelAt (800, 4).getBrightness() + 0.05f);
    EXPECT_EQ (whole.getPixelAt (360, 4), verse);

    // Sections off: the waveform and the loop remain.
    strip->setShowSections (false);
    const auto noSections = snapshot ("Prism no sections");
    EXPECT_LT (colourDistance (noSections.getPixelAt (411, 20), loopColour), 0.05f);
    EXPECT_LT (noSections.getPixelAt (360, 4).getFloatRed(), verse.getFloatRed() - 0.1f);

    // The thumbnail: a mixed display scales one channel by 0.354, so the 0.8 peaks span about 10 px.
    auto tallest = 0;
    for (int x = 20; x < 300; ++x)
    {
        auto column = 0;
        for (int y = 3; y < 37; ++y)
            column += colourDistance (noSections.getPixelAt (x, y), noSections.getPixelAt (x, 3)) > 0.2f ? 1 : 0;
        tallest = std::max (tallest, column);
    }
    EXPECT_GE (tallest, 8) << "the thumbnail";

    // Waveform off: the section boxes are drawn opaque.
    strip->setShowSections (true);
    strip->setShowWaveform (false);
    const auto opaque = snapshot ("Prism no waveform");
    EXPECT_EQ (opaque.getPixelAt (360, 10), juce::Colour (0xffc03050));
}

// The song's length decides where everything sits in the strip: a new length (the song's audio
// replaced by a shorter recording) moves the section boxes and the loop box with it.
TEST_F (OverviewTest, ANewSongLengthMovesTheSectionsAndTheLoopBox)
{
    loadSections();
    rig.models.transport.setLoopRegion ({ 40.0f, 50.0f }, nullptr);
    rig.models.transport.setLoopInnerRegion ({ 40.0f, 50.0f }, nullptr);
    rig.models.transport.setLooping (true, nullptr);
    rig.show (0.0, 50.0);
    const auto loopColour = strip->findColour (AppLookAndFeel::innerLoopColourId);

    const auto before = snapshot ("100 s");
    ASSERT_EQ (strip->getSectionBoxes().size(), (size_t) 3);
    EXPECT_EQ (strip->getSectionBoxes()[1].bounds.getX(), 310);
    ASSERT_LT (colourDistance (before.getPixelAt (411, 20), loopColour), 0.05f);

    // 50 s: x = 20 t + 10, the verse from x 610 and the loop from x 810.
    rig.models.viewArea.totalRange = juce::Range<double> (0.0, 50.0);
    const auto after = snapshot ("50 s");
    ASSERT_EQ (strip->getSectionBoxes().size(), (size_t) 3);
    EXPECT_EQ (strip->getSectionBoxes()[1].bounds.getX(), 610);
    EXPECT_EQ (after.getPixelAt (360, 10), before.getPixelAt (60, 10)) << "the intro reaches x 610";
    EXPECT_LT (colourDistance (after.getPixelAt (811, 20), loopColour), 0.05f);
    EXPECT_GT (colourDistance (after.getPixelAt (411, 20), loopColour), 0.05f) << "the loop box stayed at 40 s of 100";
}

// A section renamed, recoloured or moved in its lane shows in the strip at once, not only when
// something else happens to repaint it.
TEST_F (OverviewTest, AnEditedSectionIsDrawnAgain)
{
    loadSections();
    rig.show (0.0, 100.0);
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (container);
    container.setVisible (true);
    auto verse = rig.models.sections.getSectionTimings().getChild (1);

    for (const auto& [property, value] : std::initializer_list<std::pair<juce::Identifier, juce::var>> {
             { IDs::markerText, "Bridge" }, { IDs::markerColor, "ff30c0c0" }, { IDs::startTime, 40.0 } })
    {
        strip->createComponentSnapshot (strip->getLocalBounds()); // the strip is drawn up to date
        recorder.clear();

        verse.setProperty (property, value, nullptr);
        EXPECT_TRUE (recorder.getBounds().contains (juce::Rectangle<int> (410, 2, 300, 36)))
            << property.toString() << ": " << recorder.getBounds().toString();
    }

    strip->createComponentSnapshot (strip->getLocalBounds());
    EXPECT_EQ (strip->getSectionBoxes()[1].bounds.getX(), 410);
    EXPECT_EQ (strip->getSectionBoxes()[1].text, "Bridge");
}

// A section stored without a colour (a hand-edited or older song) is white in its lane: the strip
// draws its box in the same white rather than leaving no box at all.
TEST_F (OverviewTest, ASectionWithoutAColourIsDrawnWhiteAsInItsLane)
{
    loadSections();
    rig.models.sections.getSectionTimings().getChild (1).removeProperty (IDs::markerColor, nullptr);
    strip->setShowWaveform (false);
    rig.show (0.0, 100.0);

    for (const auto* themeName : { "Prism", "Lights" })
    {
        SCOPED_TRACE (themeName);
        AppTheme theme (true);
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        container.sendLookAndFeelChange();
        const auto image = snapshot (juce::String ("uncoloured section ") + themeName);
        EXPECT_EQ (image.getPixelAt (330, 30), juce::Colours::white) << image.getPixelAt (330, 30).toString();
        EXPECT_EQ (image.getPixelAt (60, 30), juce::Colour (0xff3050c0));
    }
}

TEST_F (OverviewTest, WithoutAudioItSaysSo)
{
    rig.show (0.0, 100.0);
    const auto image = snapshot ("no audio");

    // "No audio file loaded", centred: text pixels in its row, none in a row below it.
    auto textPixels = 0;
    for (int x = 420; x < 620; ++x)
        textPixels += image.getPixelAt (x, 20) != image.getPixelAt (x, 36) ? 1 : 0;
    EXPECT_GT (textPixels, 3);
}

TEST_F (OverviewTest, AnotherThemeRedrawsTheCachedPicture)
{
    AppTheme theme (true);
    ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();
    container.sendLookAndFeelChange();
    const auto dark = snapshot ("theme Prism").getPixelAt (5, 20);
    EXPECT_FALSE (strip->isImageDirty());

    ASSERT_TRUE (theme.loadThemeFile ("Lights")) << theme.getLastError();
    container.sendLookAndFeelChange();
    EXPECT_TRUE (strip->isImageDirty());
    const auto light = snapshot ("theme Lights").getPixelAt (5, 20);
    EXPECT_GT (light.getBrightness(), dark.getBrightness() + 0.2f);
}
