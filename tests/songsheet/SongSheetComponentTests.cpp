#include "models/BeatsDataModel.h"
#include "songsheet/SongSheetComponent.h"
#include "songsheet/SongSheetFixture.h"
#include "songsheet/musicxml/MusicXmlWriter.h"
#include "support/BeatGridFixtures.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"

#include <gtest/gtest.h>

namespace
{
/** A sheet over a fixture song: 40 pixels a beat, staff and lyrics shown (the settings' defaults). */
struct SheetRig
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;
    std::unique_ptr<SongSheetComponent> sheet;

    SheetRig()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        sheet = std::make_unique<SongSheetComponent> ("songsheet", &model);
        sheet->setViewWidth (800);
    }

    void build()
    {
        song.bind (model);
        sheet->rebuildLayout();
    }

    /** Bars of two seconds, each with its own chord from `firstChordBar` on. */
    void chordsFrom (int firstChordBar, int bars)
    {
        for (int i = firstChordBar; i < bars; ++i)
            song.addChord (i * 2.0, i * 2.0 + 2.0, i % 2 == 0 ? "C" : "A:min7");
    }

    const SongSheetBarPosition& bar (int i) const { return sheet->getBarGeometry()[(size_t) i]; }
};
} // namespace

TEST (SongSheetComponent, RowsWrapAndTimeSignatureChangesAndTheSongEndTakeTheirSpace)
{
    SheetRig rig;
    rig.song.setBars (9, 2.0);
    rig.chordsFrom (0, 9);
    rig.song.addSection (0.0, 18.0, "Verse");
    rig.song.addTimeSignature (0.0, "4/4");
    rig.song.addTimeSignature (4.0, "3/4");
    rig.build();

    struct Expect
    {
        int bar, rowTop, left, right;
    };
    // Usable width 800 - 14 = 786; a row starts at x 15 and its first bar leaves room for the clef.
    const Expect expected[] {
        { 0, 146, 49, 205 },  { 1, 146, 209, 365 },                     // 4/4, 160 pixels
        { 2, 146, 393, 509 },                                            // 3/4 and 24 pixels for its signature
        { 3, 146, 513, 629 }, { 4, 146, 633, 749 },                      //
        { 5, 246, 49, 165 },                                             // wraps: the next row, with a clef
        { 6, 246, 169, 285 }, { 7, 246, 289, 405 }, { 8, 246, 409, 525 } //
    };
    for (const auto& e : expected)
    {
        EXPECT_EQ (rig.bar (e.bar).rowTop, e.rowTop) << e.bar;
        EXPECT_EQ (rig.bar (e.bar).left, e.left) << e.bar;
        EXPECT_EQ (rig.bar (e.bar).right, e.right) << e.bar;
    }

    const auto& block = *rig.sheet->getSectionBlocks().front();
    EXPECT_EQ (block.bounds, juce::Rectangle<int> (6, 106, 749, 234));
    EXPECT_EQ (rig.sheet->getWidth(), 761);
    EXPECT_EQ (rig.sheet->getHeight(), 106 + 234 + 30);
    EXPECT_EQ (rig.sheet->lastBarOfRow (2), 4);
    EXPECT_EQ (rig.sheet->lastBarOfRow (5), 8);
}

TEST (SongSheetComponent, TheSongsLastBarGetsSixPixelsMore)
{
    for (const auto bars : { 2, 3 })
    {
        SheetRig rig;
        rig.song.setBars (bars, 2.0);
        rig.chordsFrom (0, bars);
        rig.song.addSection (0.0, bars * 2.0, "A");
        rig.build();

        // A clef, 160 pixels a bar and 6 for the closing double line.
        const auto rowEnd = 15 + 32 + 160 * bars + 6;
        EXPECT_EQ (rig.sheet->getSectionBlocks().front()->width, rowEnd + 4 - 6) << bars;
    }
}

TEST (SongSheetComponent, LeadingNoChordBarsAreHiddenAndShareTheirSlice)
{
    for (const auto hide : { true, false })
    {
        SheetRig rig;
        auto options = rig.model.getOptions();
        options.hideNcAtStart = hide;
        rig.model.setOptions (options, false);

        rig.song.setBars (6, 2.0);
        rig.song.addChord (2.0, 4.0, "N");
        rig.chordsFrom (3, 6);
        rig.song.addSection (0.0, 12.0, "Intro");
        rig.build();

        if (hide)
        {
            // Three hidden bars share the slice from -4 to 45 before the first chord's bar.
            const int lefts[] { -4, 12, 28 }, rights[] { 11, 27, 44 };
            for (int i = 0; i < 3; ++i)
            {
                EXPECT_EQ (rig.bar (i).left, lefts[i]) << i;
                EXPECT_EQ (rig.bar (i).right, rights[i]) << i;
            }
            EXPECT_EQ (rig.bar (3).left, 49);
            EXPECT_EQ (rig.sheet->getSectionBlocks().front()->leadingNoChordBars, 3);
        }
        else
        {
            EXPECT_EQ (rig.bar (0).left, 49);
            EXPECT_EQ (rig.bar (3).left, 529);
        }
    }
}

TEST (SongSheetComponent, AFirstSectionOfOnlyNoChordBarsIsNotShownUnlessTheSongHasNoChords)
{
    for (const auto withChords : { true, false })
    {
        SheetRig rig;
        rig.song.setBars (4, 2.0);
        if (withChords)
            rig.chordsFrom (2, 4);
        rig.song.addSection (0.0, 4.0, "Intro");
        rig.song.addSection (4.0, 8.0, "Verse");
        rig.build();

        const auto& blocks = rig.sheet->getSectionBlocks();
        ASSERT_EQ (blocks.size(), 2u);
        if (withChords)
        {
            EXPECT_EQ (blocks[0]->height, 0);
            EXPECT_EQ (blocks[1]->bounds.getY(), 106);
        }
        else
        {
            EXPECT_GT (blocks[0]->height, 0);
            EXPECT_EQ (blocks[1]->bounds.getY(), 106 + blocks[0]->height + 30);
        }
    }
}

TEST (SongSheetComponent, HalfZoomLaysOutForTwiceTheWidthAndDrawsAtHalfSize)
{
    SheetRig rig;
    rig.song.setBars (16, 2.0);
    rig.chordsFrom (0, 16);
    rig.song.addSection (0.0, 32.0, "A");
    rig.build();
    EXPECT_EQ (rig.bar (4).rowTop, 246); // 786 pixels: four bars to the row

    rig.model.setZoomLevel (50);
    EXPECT_FLOAT_EQ (rig.sheet->getScale(), 0.5f);
    EXPECT_EQ (rig.sheet->getTransform(), juce::AffineTransform::scale (0.5f));

    // 1600 - 14 = 1586 pixels: 15 + 32 + 9 bars of 160 = 1487 fit, a tenth would end at 1647.
    EXPECT_EQ (rig.bar (8).rowTop, 146);
    EXPECT_EQ (rig.bar (8).right, 15 + 32 + 8 * 160 + 160 - 2);
    EXPECT_EQ (rig.bar (9).rowTop, 246);
}

TEST (SongSheetComponent, HitTestsNameTheLineBarAndTime)
{
    SheetRig rig;
    rig.song.setBars (4, 2.0);
    rig.chordsFrom (0, 4);
    rig.song.addSection (0.0, 8.0, "Chorus");
    rig.build();

    juce::Image image (juce::Image::ARGB, rig.sheet->getWidth(), rig.sheet->getHeight(), true);
    juce::Graphics g (image);
    rig.sheet->paint (g); // paint places the header's bottom

    struct Case
    {
        juce::Point<int> point;
        int area, bar;
        double time;
    };
    // Bar 1 spans x 209..365 from 2 s to 4 s; its row starts at y 146.
    const Case cases[] {
        { { 287, 150 }, 1, 1, 3.0 },     // chord line, halfway
        { { 209, 190 }, 2, 1, 2.0 },     // staff, at the bar's start
        { { 287, 220 }, 3, 1, 3.0 },     // lyric line below the staff
        { { 287, 20 }, 8, -1, -1.0 },    // the title
        { { 30, 120 }, 0, -1, -1.0 },    // the label
        { { 790, 150 }, 7, -1, -1.0 },   // beside the rows
    };
    for (const auto& c : cases)
    {
        const auto hit = rig.sheet->hitTest (c.point);
        EXPECT_EQ (hit.area, c.area) << c.point.toString();
        EXPECT_EQ (hit.barIndex, c.bar) << c.point.toString();
        EXPECT_NEAR (hit.time, c.time, 0.02) << c.point.toString();
    }
}

TEST (SongSheetComponent, ClicksNearTheLoopEdgesStartEdgeDragsAndOthersReportTheClick)
{
    SheetRig rig;
    rig.song.setBars (4, 2.0);
    rig.chordsFrom (0, 4);
    rig.song.addSection (0.0, 8.0, "A");
    rig.build();
    rig.sheet->setLoopRange ({ 2.0f, 4.0f });

    int clicks = 0;
    juce::Range<float> selected;
    rig.sheet->onSheetClicked = [&] (const juce::MouseEvent&, SongSheetComponent::HitTestResult) { ++clicks; };
    rig.sheet->onRangeSelected = [&] (juce::Range<float> r) { selected = r; };

    // 156 pixels are 2 s in bar 1: 40 ms is about 3 pixels, 60 ms about 5.
    const auto xAt = [] (double seconds) { return 209 + (int) std::lround ((seconds - 2.0) / 2.0 * 156.0); };
    const auto press = [&] (int x, juce::ModifierKeys mods)
    {
        const juce::Point<float> at ((float) x, 150.0f);
        const auto now = juce::Time::getCurrentTime();
        juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, rig.sheet.get(), rig.sheet.get(), now, at, now, 1, false);
        rig.sheet->mouseDown (event);
        return event;
    };

    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    press (xAt (2.06), left);
    EXPECT_EQ (clicks, 1);

    const auto down = press (xAt (2.04), left);
    EXPECT_EQ (clicks, 1);
    const juce::Point<float> to ((float) xAt (2.5), 150.0f);
    rig.sheet->mouseDrag (down.withNewPosition (to));
    rig.sheet->mouseUp (down.withNewPosition (to));
    EXPECT_NEAR (selected.getStart(), 2.5f, 0.03f);
    EXPECT_FLOAT_EQ (selected.getEnd(), 4.0f);
}

TEST (SongSheetComponent, ThePlayMarkerStaysOnItsBarWhenTheRowsWrapAnew)
{
    SheetRig rig;
    rig.song.setBars (20, 2.0);
    rig.chordsFrom (0, 20);
    rig.song.addSection (0.0, 40.0, "Verse");
    rig.build();
    rig.sheet->setPlayheadTime (31.0); // the middle of bar 15

    const auto expectOnBar15 = [&rig] (const char* when)
    {
        const auto& bar = rig.bar (15);
        const auto marker = rig.sheet->getCurrentBarBounds();
        EXPECT_GT (marker.getX(), bar.left) << when;
        EXPECT_LT (marker.getX(), bar.right) << when;
        EXPECT_EQ (marker.getY(), bar.rowTop + 1 + rig.sheet->getStyle().chordLineHeight) << when;
    };
    expectOnBar15 ("at first");

    // A narrower view wraps the rows after fewer bars; a zoom lays them out for another width.
    rig.sheet->setViewWidth (500);
    expectOnBar15 ("in a narrower view");
    rig.model.setZoomLevel (50);
    expectOnBar15 ("at half zoom");
}

TEST (SongSheetComponent, BarsOfOverlappingSectionsAreLaidOutOnceInTheFirstSectionThatHoldsThem)
{
    SheetRig rig;
    rig.song.setBars (12, 2.0);
    rig.chordsFrom (0, 12);
    rig.song.addSection (0.0, 12.0, "A");  // bars 0 to 5
    rig.song.addSection (8.0, 20.0, "B");  // bars 4 to 9, of which 4 and 5 are A's
    rig.song.addSection (20.0, 24.0, "C"); // bars 10 and 11
    rig.build();

    const auto& blocks = rig.sheet->getSectionBlocks();
    ASSERT_EQ (blocks.size(), 3u);
    for (int i = 0; i < 12; ++i)
    {
        const auto section = rig.model.sectionIndexOfBar (i);
        const auto& bounds = blocks[(size_t) section]->bounds;
        EXPECT_TRUE (bounds.contains (rig.bar (i).left, rig.bar (i).rowTop))
            << "bar " << i << " in section " << section;
        for (int j = 0; j < i; ++j)
            if (rig.bar (j).rowTop == rig.bar (i).rowTop)
            {
                EXPECT_LE (rig.bar (j).right, rig.bar (i).left) << "bars " << j << " and " << i;
            }
    }

    // A holds its six bars in two rows of 4 and 2 with nothing left empty; B goes on with bar 6.
    EXPECT_EQ (rig.bar (4).rowTop, rig.bar (5).rowTop);
    EXPECT_GT (rig.bar (4).rowTop, rig.bar (3).rowTop);
    EXPECT_EQ (blocks[1]->startBar, 6);
    EXPECT_EQ (rig.bar (6).left, rig.bar (0).left);
}

TEST (SongSheetComponent, ASectionOverlappingAnEarlierListedOneFromBeforeLeavesItTheSharedBars)
{
    SheetRig rig;
    rig.song.setBars (10, 2.0);
    rig.chordsFrom (0, 10);
    rig.song.addSection (8.0, 16.0, "A");  // bars 4 to 7, listed first
    rig.song.addSection (0.0, 12.0, "B");  // bars 0 to 5, of which 4 and 5 are A's
    rig.song.addSection (16.0, 20.0, "C"); // bars 8 and 9
    rig.build();

    const auto& blocks = rig.sheet->getSectionBlocks();
    ASSERT_EQ (blocks.size(), 3u);
    EXPECT_EQ (blocks[0]->startBar, 4);
    EXPECT_EQ (blocks[0]->endBar, 8);
    EXPECT_EQ (blocks[1]->startBar, 0);
    EXPECT_EQ (blocks[1]->endBar, 4);
    for (int i = 0; i < 10; ++i)
    {
        const auto section = rig.model.sectionIndexOfBar (i);
        EXPECT_EQ (rig.sheet->getBlockOfBar (i), blocks[(size_t) section].get()) << i;
        EXPECT_TRUE (blocks[(size_t) section]->bounds.contains (rig.bar (i).left, rig.bar (i).rowTop)) << i;
    }

    // A starts its row with its own first bar, leaving no room empty before it.
    EXPECT_EQ (rig.bar (4).left, rig.bar (0).left);
    EXPECT_EQ (rig.bar (5).rowTop, rig.bar (4).rowTop);
}

TEST (SongSheetComponent, SectionsListedOutOfTimeOrderKeepAllTheirBars)
{
    SheetRig rig;
    rig.song.setBars (8, 2.0);
    rig.chordsFrom (0, 8);
    rig.song.addSection (8.0, 16.0, "Chorus");
    rig.song.addSection (0.0, 8.0, "Verse");
    rig.build();

    const auto& blocks = rig.sheet->getSectionBlocks();
    ASSERT_EQ (blocks.size(), 2u);
    EXPECT_EQ (blocks[0]->startBar, 4);
    EXPECT_EQ (blocks[1]->startBar, 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE (blocks[i < 4 ? 1u : 0u]->bounds.contains (rig.bar (i).left, rig.bar (i).rowTop)) << i;
}

TEST (SongSheetComponent, BarsThatNoSectionHoldsAreLaidOutInUnnamedBlocksInTheirPlaces)
{
    // Bars 0-1 come before the first section, 8-10 lie between "A" (2-7) and "B" (11-13).
    SheetRig rig;
    rig.song.setBars (14, 2.0);
    rig.chordsFrom (0, 14);
    rig.song.addSection (4.0, 16.0, "A");
    rig.song.addSection (22.0, 28.0, "B");
    rig.build();

    const auto& blocks = rig.sheet->getSectionBlocks();
    ASSERT_EQ (blocks.size(), 4u);
    const int expected[][3] { { -1, 0, 2 }, { 0, 2, 8 }, { -1, 8, 11 }, { 1, 11, 14 } };
    for (size_t k = 0; k < blocks.size(); ++k)
    {
        EXPECT_EQ (blocks[k]->index, expected[k][0]) << k;
        EXPECT_EQ (blocks[k]->startBar, expected[k][1]) << k;
        EXPECT_EQ (blocks[k]->endBar, expected[k][2]) << k;
        EXPECT_EQ (blocks[k]->name.isEmpty(), expected[k][0] < 0) << k;
        EXPECT_GT (blocks[k]->height, 0) << k;
        if (k > 0)
        {
            EXPECT_GT (blocks[k]->bounds.getY(), blocks[k - 1]->bounds.getBottom()) << k;
        }
    }
    for (int i = 0; i < 14; ++i)
    {
        const auto* block = rig.sheet->getBlockOfBar (i);
        ASSERT_NE (block, nullptr) << i;
        EXPECT_TRUE (block->bounds.contains (rig.bar (i).left, rig.bar (i).rowTop)) << i;
        EXPECT_TRUE (rig.model.isBarShown (i)) << i;
    }

    // The gap has no label to click: its header strip answers nothing, its bars their own times.
    const auto strip = rig.sheet->hitTest ({ 24, blocks[2]->bounds.getY() + 10 });
    EXPECT_EQ (strip.area, 7);
    EXPECT_EQ (strip.sectionIndex, -1);
    const auto inGap = rig.sheet->hitTest ({ rig.bar (9).left + 10, rig.bar (9).rowTop + 10 });
    EXPECT_EQ (inGap.area, 1);
    EXPECT_EQ (inGap.barIndex, 9);
    EXPECT_EQ (inGap.sectionIndex, -1);

    // The play marker shows in the gap, where no section is the current one, also while the
    // first section is collapsed, which leaves its block the header strip alone.
    rig.model.setSectionCollapsed (0, true);
    rig.sheet->rebuildLayout();
    EXPECT_TRUE (blocks[1]->collapsed);
    EXPECT_EQ (blocks[1]->height, rig.sheet->getStyle().labelLineHeight + 2 * blocks[1]->inset);
    rig.sheet->setPlayheadTime (19.0);
    EXPECT_EQ (rig.sheet->getCurrentSectionIndex(), -1);
    EXPECT_EQ (rig.sheet->getCurrentBarBounds().getWidth(), 4);
    EXPECT_TRUE (blocks[2]->bounds.contains (rig.sheet->getCurrentBarBounds().getPosition()));
    EXPECT_TRUE (rig.model.isSectionCollapsed (0)); // not expanded by a play position outside it
    rig.sheet->setPlayheadTime (23.0);
    EXPECT_EQ (rig.sheet->getCurrentSectionIndex(), 1);

    // A leading run of no-chord bars stays hidden, and so do the first section's own.
    SheetRig quiet;
    quiet.song.setBars (8, 2.0);
    quiet.song.addChord (0.0, 8.0, "N");
    quiet.chordsFrom (4, 8);
    quiet.song.addSection (4.0, 16.0, "A");
    quiet.build();
    const auto& quietBlocks = quiet.sheet->getSectionBlocks();
    ASSERT_EQ (quietBlocks.size(), 2u);
    EXPECT_EQ (quietBlocks[0]->height, 0);
    EXPECT_EQ (quietBlocks[1]->leadingNoChordBars, 2);
    EXPECT_EQ (quietBlocks[1]->bounds.getY(), quietBlocks[0]->bounds.getY());
}

TEST (SongSheetComponent, AtTheSongsEndAfterEverySectionThePlayMarkerStandsAfterTheLastBar)
{
    // "A" holds bars 0-3; bars 4 and 5 come after every section.
    SheetRig rig;
    rig.song.setBars (6, 2.0);
    rig.chordsFrom (0, 6);
    rig.song.addSection (0.0, 8.0, "A");
    rig.build();
    rig.model.setAutoExpand (false);
    rig.model.setSectionCollapsed (0, true);
    rig.sheet->rebuildLayout();

    for (const auto t : { 12.0, 15.0 })
    {
        rig.sheet->setPlayheadTime (t);
        EXPECT_EQ (rig.sheet->getCurrentSectionIndex(), -1) << t;
        EXPECT_EQ (rig.sheet->getCurrentBarBounds().getWidth(), 4) << t;
    }
    EXPECT_EQ (rig.sheet->getCurrentBarBounds().getX(), rig.bar (5).right);
    EXPECT_TRUE (rig.model.isSectionCollapsed (0));
}

TEST (SongSheetComponent, ASongWhoseNoChordStartIsHiddenShowsItsTimeSignatureAtTheFirstShownBar)
{
    // A 3/4 song whose first two bars hold no chord: once in a section of their own, once before
    // every section. Either way the first bar shown carries the 3/4.
    for (const auto introIsASection : { true, false })
    {
        SheetRig rig;
        rig.song.setBars (8, 1.5);
        rig.song.addTimeSignature (0.0, "3/4");
        rig.song.addChord (0.0, 3.0, "N");
        for (int i = 2; i < 8; ++i)
            rig.song.addChord (i * 1.5, i * 1.5 + 1.5, "C");
        if (introIsASection)
            rig.song.addSection (0.0, 3.0, "Intro");
        rig.song.addSection (3.0, 12.0, "Verse");
        rig.build();

        const auto& blocks = rig.sheet->getSectionBlocks();
        ASSERT_EQ (blocks.size(), 2u) << introIsASection;
        EXPECT_EQ (blocks[0]->height, 0) << introIsASection;
        EXPECT_EQ (blocks[1]->startNumerator, 4) << introIsASection;
        EXPECT_EQ (blocks[1]->startDenominator, 4) << introIsASection;
        // The 3/4 takes its room before the first chord bar, after the clef.
        const auto& style = rig.sheet->getStyle();
        EXPECT_EQ (rig.bar (2).left, blocks[1]->bounds.getX() + blocks[1]->inset + 5 + style.clefWidth
                                         + style.timeSignatureWidth + style.barPadding)
            << introIsASection;
    }
}

TEST (SongSheetComponent, ACollapsedSectionCountsItsBarsInWords)
{
    SheetRig rig;
    rig.song.setBars (6, 2.0);
    rig.chordsFrom (0, 6);
    rig.song.addSection (0.0, 2.0, "Hit");
    rig.song.addSection (2.0, 12.0, "Verse");
    rig.song.addSection (12.0, 12.0, "End");
    rig.build();

    const auto& blocks = rig.sheet->getSectionBlocks();
    ASSERT_EQ (blocks.size(), 3u);
    EXPECT_EQ (blocks[0]->collapsedSummary(), "1 bar");
    EXPECT_EQ (blocks[1]->collapsedSummary(), "5 bars");
    EXPECT_EQ (blocks[2]->collapsedSummary(), "0 bars");
}

TEST (SongSheetComponent, BarsBeforeALateStartingGridLeaveTheSongsBarsOnTheirOwnBeats)
{
    // An exact grid of three bars from 7 s whose first bar has uneven beats, after an intro chord.
    lyrevale::test::TimelineRig rig;
    const auto grid = lyrevale::test::makeGrid (
        { 7.0, 7.8, 8.2, 8.6, 9.0, 9.5, 10.0, 10.5, 11.0, 11.5, 12.0, 12.5, 13.0 }, { 0, 4, 8, 12 });
    ASSERT_NE (grid, nullptr);
    rig.loadExactGrid (grid, 20.0);

    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.beats = &rig.models.beats;
    model.initialise (connections);

    SongSheetFixture song;
    song.addChord (0.0, 3.0, "E:min");
    song.addChord (7.0, 20.0, "C");
    song.addSection (0.0, 20.0, "Song");
    model.setSongData (song.root, song.sections, rig.beatsTree, song.tonal, song.timeSigs, song.lyric, song.notes,
                       20.0);

    // Four bars lead up to the grid; the song's first bar is the fifth record and the grid's first.
    const auto& bars = model.getBars();
    ASSERT_EQ (bars.size(), 8u);
    EXPECT_TRUE (bars[3].beforeGrid);
    EXPECT_EQ (bars[3].beatTimings, nullptr);
    ASSERT_NE (bars[4].beatTimings, nullptr);
    EXPECT_FALSE (bars[4].beforeGrid);
    EXPECT_DOUBLE_EQ (bars[4].time, 7.0);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();
    EXPECT_EQ (sheet.xInBar (7.8, 4, 400), 100) << "the second beat of the song's first bar";
    EXPECT_DOUBLE_EQ (sheet.timeInBar (4, 0.5), 8.2);
    EXPECT_DOUBLE_EQ (sheet.timeInBar (1, 0.5), 2.0) << "a bar before the grid is even";

    const MusicXmlBarTiming timing { &bars[4], 4, 2.0 };
    EXPECT_DOUBLE_EQ (timing.fraction (8.6), 0.75);
}

TEST (SongSheetComponent, APickupBarPlacesItsBarLineAtItsOwnBeatAsItDoesTheTimesAfterIt)
{
    // A song that starts with a one-beat pickup (the fourth beat of a 4/4 bar), then two full bars.
    lyrevale::test::TimelineRig rig;
    std::vector<double> times;
    for (int k = 0; k <= 9; ++k)
        times.push_back (7.0 + 0.5 * k);
    const std::vector<BarInfo> metres { { 4, 4, 3 }, { 4, 4, 0 }, { 4, 4, 0 } };
    const auto grid = ExactBeatGrid::create (ExactBeatTimes::create (times, 0, times.size()), { 0, 1, 5, 9 }, metres);
    ASSERT_NE (grid, nullptr);
    rig.loadExactGrid (grid, 11.5);

    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetDataModel::Connections connections;
    connections.settings = settings;
    connections.beats = &rig.models.beats;
    model.initialise (connections);

    SongSheetFixture song;
    song.addChord (7.0, 11.5, "C");
    song.addSection (7.0, 11.5, "Song");
    model.setSongData (song.root, song.sections, rig.beatsTree, song.tonal, song.timeSigs, song.lyric, song.notes,
                       11.5);
    ASSERT_NE (model.getBars().front().beatTimings, nullptr);
    ASSERT_DOUBLE_EQ (model.getBars().front().time, 7.0);

    SongSheetComponent sheet ("songsheet", &model);
    sheet.setViewWidth (900);
    sheet.rebuildLayout();

    // The pickup's beat lies three quarters into its bar, from its bar line on: the chord and the
    // play marker at that line stand where the pickup is played, not at the bar's left edge.
    EXPECT_EQ (sheet.xInBar (7.0, 0, 400), 300);
    EXPECT_EQ (sheet.xInBar (7.25, 0, 400), 350);
    EXPECT_EQ (sheet.xInBar (7.5, 1, 400), 0) << "a full bar starts at its left edge";
    EXPECT_DOUBLE_EQ (sheet.timeInBar (0, 0.875), 7.25);
}
