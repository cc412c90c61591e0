#include "MarkerLaneRig.h"

#include "document/Identifiers.h"

#include <gtest/gtest.h>

using lyrevale::test::expectMarkers;
using lyrevale::test::MarkerLaneRig;
using lyrevale::test::MarkerPlan;

namespace
{
constexpr int left = juce::ModifierKeys::leftButtonModifier;
constexpr int shift = juce::ModifierKeys::shiftModifier;
constexpr int ctrl = juce::ModifierKeys::ctrlModifier;
constexpr int alt = juce::ModifierKeys::altModifier;

const std::vector<MarkerPlan> sections { { 0, 10, "A" }, { 10, 20, "B" }, { 20, 40, "C" }, { 40, 120, "D" } };
} // namespace

TEST (MarkerTrackMouseTest, DragsSnapToTheGridAsOneMoveMarkerStep)
{
    struct Case
    {
        const char* name;
        bool contiguous;
        double from;
        double to;
        int modifiers;
        std::vector<MarkerPlan> expected;
    };

    // The grid's beats are 0.5 s apart; 12.3 s snaps to 12.5 s unless shift is held.
    const Case cases[] = {
        { "boundary", true, 10.0, 12.3, left, { { 0, 12.5f }, { 12.5f, 20 }, { 20, 40 }, { 40, 120 } } },
        { "boundary, shift", true, 10.0, 12.3, left | shift, { { 0, 12.3f }, { 12.3f, 20 }, { 20, 40 }, { 40, 120 } } },
        { "free body", false, 15.0, 17.3, left, { { 0, 10 }, { 12.5f, 22.5f }, { 20, 40 }, { 40, 120 } } },
        { "free body, shift",
          false,
          15.0,
          17.3,
          left | shift,
          { { 0, 10 }, { 12.3f, 22.3f }, { 20, 40 }, { 40, 120 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (c.contiguous, sections);
        const auto before = rig.list.createCopy();

        rig.drag (c.from, c.to, c.modifiers);

        auto markers = rig.getMarkers();
        std::sort (markers.begin(), markers.end(), [] (auto& a, auto& b) { return a.start < b.start; });
        expectMarkers (markers, c.expected);
        EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Move Marker" }));
        EXPECT_FALSE (rig.lane->isSongSheetSuspended());

        EXPECT_TRUE (rig.undo.undo());
        expectMarkers (rig.getMarkers(), sections);
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

TEST (MarkerTrackMouseTest, FreeMarkersDraggedPastTheSongsEndsStayInsideTheSong)
{
    struct Case
    {
        const char* name;
        bool both; // C and E selected and moved together (ctrl+alt keeps the selection)
        double from;
        double to;
        std::vector<MarkerPlan> expected;
    };

    // The song is 120 s long and the lane shows its last 100 s; the drags go on beyond the lane's edges.
    const Case cases[] = {
        { "one, past the end", false, 112.0, 140.0, { { 30, 35, "C" }, { 115, 120, "E" } } },
        { "one, before the start", false, 32.0, -20.0, { { 0, 5, "C" }, { 110, 115, "E" } } },
        { "two, past the end: they keep their spacing", true, 112.0, 140.0, { { 35, 40, "C" }, { 115, 120, "E" } } },
        { "two, before the start", true, 32.0, -20.0, { { 0, 5, "C" }, { 80, 85, "E" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (false, { { 30, 35, "C" }, { 110, 115, "E" } });
        rig.show (20.0, 100.0);
        const auto before = rig.list.createCopy();

        if (c.both)
            rig.lane->setAllMarkersSelected (true);

        rig.drag (c.from, c.to, c.both ? left | ctrl | alt : left);

        rig.lane->updateMarkerLayout (true, true);
        expectMarkers (rig.getMarkers(), c.expected);

        EXPECT_TRUE (rig.undo.undo());
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

TEST (MarkerTrackMouseTest, AFreeMarkerDraggedPastAnotherIsUndoneBeforeTheStepBeforeIt)
{
    // C is added between A and B; then B is dragged before A, the lane drawn meanwhile as the
    // program draws it (which puts its list in time order). Two undos in a row, with no drawing
    // between them, take back the drag and then the adding of C, and nothing else.
    MarkerLaneRig rig (false, { { 10, 15, "A" }, { 20, 25, "B" } });
    rig.lane->addMarker (17.0f, -1, -1, nullptr);
    rig.lane->getMarker (1)->state.setProperty (IDs::markerText, "C", nullptr);

    const juce::Point<float> from (rig.x (21.0), 20.0f), to (rig.x (6.0), 20.0f);
    rig.lane->mouseDown (lyrevale::test::mouseEvent (*rig.lane, from, left, from, false));
    rig.lane->mouseDrag (lyrevale::test::mouseEvent (*rig.lane, to, left, from, true));
    rig.lane->createComponentSnapshot (rig.lane->getLocalBounds());
    rig.lane->mouseUp (lyrevale::test::mouseEvent (*rig.lane, to, left, from, true));
    rig.lane->createComponentSnapshot (rig.lane->getLocalBounds());
    expectMarkers (rig.getMarkers(), { { 5, 10, "B" }, { 10, 15, "A" }, { 17, 20, "C" } });

    EXPECT_TRUE (rig.undo.undo());
    EXPECT_TRUE (rig.undo.undo());
    expectMarkers (rig.getMarkers(), { { 10, 15, "A" }, { 20, 25, "B" } });

    EXPECT_TRUE (rig.undo.redo());
    EXPECT_TRUE (rig.undo.redo());
    expectMarkers (rig.getMarkers(), { { 5, 10, "B" }, { 10, 15, "A" }, { 17, 20, "C" } });
}

TEST (MarkerTrackMouseTest, AClickOrASmallMoveSelectsAndRecordsNothing)
{
    MarkerLaneRig rig (true, sections);

    rig.click (15.0);
    EXPECT_TRUE (rig.lane->getMarker (1)->selected);

    // Three pixels are not yet a drag.
    rig.dragPixels (rig.x (30.0), rig.x (30.0) + 3.0f, left);
    EXPECT_TRUE (rig.lane->getMarker (2)->selected);
    EXPECT_FALSE (rig.lane->getMarker (1)->selected);

    expectMarkers (rig.getMarkers(), sections);
    EXPECT_TRUE (rig.undoNames().empty());
    EXPECT_FALSE (rig.undo.canUndo());
}

TEST (MarkerTrackMouseTest, BoundaryDragsKeepTheMinimumLength)
{
    // Far past the right marker's end, the boundary stops minimumLength before that end.
    MarkerLaneRig rig (true, { { 0, 1, "A" }, { 1, 11, "B" }, { 11, 120, "C" } });
    const auto minimum = (float) rig.lane->getMinimumLength();

    rig.drag (1.0, 30.0, left | shift);
    auto markers = rig.getMarkers();
    EXPECT_NEAR (markers[1].start, 11.0f - minimum, 1.0e-3);
    EXPECT_NEAR (markers[1].end, 11.0f, 1.0e-3);

    EXPECT_TRUE (rig.undo.undo());
    rig.drag (11.0, 0.0, left | shift);
    markers = rig.getMarkers();
    EXPECT_GE (markers[1].end - markers[1].start, minimum - 1.0e-4f);
    EXPECT_GE (markers[0].end - markers[0].start, minimum - 1.0e-4f);
}

TEST (MarkerTrackMouseTest, DraggingABodyIntoItsRightNeighbourSwapsThemInOneStep)
{
    MarkerLaneRig rig (true, sections);
    const auto before = rig.list.createCopy();

    // B (10-20) is dragged by its middle to the middle of C (20-40).
    rig.drag (15.0, 32.0, left);

    expectMarkers (rig.getMarkers(), { { 0, 10, "A" }, { 10, 30, "C" }, { 30, 40, "B" }, { 40, 120, "D" } });
    EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Move Marker" }));
    EXPECT_EQ (rig.lane->getMarker (2)->fillStyle, 0);

    EXPECT_TRUE (rig.undo.undo());
    EXPECT_TRUE (rig.list.isEquivalentTo (before));

    EXPECT_TRUE (rig.undo.redo());
    expectMarkers (rig.getMarkers(), { { 0, 10, "A" }, { 10, 30, "C" }, { 30, 40, "B" }, { 40, 120, "D" } });
}

TEST (MarkerTrackMouseTest, DraggingABodyBeforeTheFirstMarkerMovesItToTheFront)
{
    struct Case
    {
        double from;
        double to;
        std::vector<MarkerPlan> expected;
    };

    // The copy has to reach before the first marker's start; the other markers keep their order,
    // also when the moved marker is much longer than the first one.
    const Case cases[] = {
        { 30.0, -5.0, { { 0, 20, "C" }, { 20, 30, "A" }, { 30, 40, "B" }, { 40, 120, "D" } } },
        { 45.0, -5.0, { { 0, 80, "D" }, { 80, 90, "A" }, { 90, 100, "B" }, { 100, 120, "C" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.from);
        MarkerLaneRig rig (true, sections);
        const auto before = rig.list.createCopy();

        rig.drag (c.from, c.to, left);

        expectMarkers (rig.getMarkers(), c.expected);
        EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Move Marker" }));

        EXPECT_TRUE (rig.undo.undo());
        rig.lane->updateMarkerLayout (true, true);
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

TEST (MarkerTrackMouseTest, CtrlAltDragMovesARunOfSelectedMarkers)
{
    const std::vector<MarkerPlan> five {
        { 0, 10, "A" }, { 10, 20, "B" }, { 20, 30, "C" }, { 30, 40, "D" }, { 40, 120, "E" }
    };
    MarkerLaneRig rig (true, five);
    const auto before = rig.list.createCopy();

    for (int i = 1; i <= 3; ++i)
        rig.lane->selectMarker (rig.lane->getMarker (i));

    // The run B..D moves 4 s to the right: A grows, E shrinks.
    rig.drag (25.0, 29.0, left | ctrl | alt);

    expectMarkers (rig.getMarkers(),
                   { { 0, 14, "A" }, { 14, 24, "B" }, { 24, 34, "C" }, { 34, 44, "D" }, { 44, 120, "E" } });
    EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Move Marker" }));

    EXPECT_TRUE (rig.undo.undo());
    EXPECT_TRUE (rig.list.isEquivalentTo (before));
}

TEST (MarkerTrackMouseTest, ARunEndingWithTheLastMarkerStaysInsideTheSong)
{
    struct Case
    {
        const char* name;
        double to;
        std::vector<MarkerPlan> expected;
    };

    // C and D (the last marker, ending with the 120 s song) move right together; the minimum
    // length is 0.3 s on this lane. The second drag goes on beyond the lane's right edge.
    const Case cases[] = {
        { "30 s on", 60.0, { { 0, 10, "A" }, { 10, 50, "B" }, { 50, 70, "C" }, { 70, 120, "D" } } },
        { "past the song's end",
          200.0,
          { { 0, 10, "A" }, { 10, 99.7f, "B" }, { 99.7f, 119.7f, "C" }, { 119.7f, 120, "D" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (true, sections);
        const auto before = rig.list.createCopy();
        rig.lane->selectMarker (rig.lane->getMarker (2));
        rig.lane->selectMarker (rig.lane->getMarker (3));

        // The pointer goes on in steps of 5 s, as a hand moves it.
        const auto mods = left | ctrl | alt;
        const juce::Point<float> from (rig.x (30.0), 20.0f);
        rig.lane->mouseDown (lyrevale::test::mouseEvent (*rig.lane, from, mods, from, false));
        for (auto t = 35.0; t <= c.to; t += 5.0)
        {
            const juce::Point<float> at (rig.x (t), 20.0f);
            rig.lane->mouseDrag (lyrevale::test::mouseEvent (*rig.lane, at, mods, from, true));
        }
        const juce::Point<float> to (rig.x (c.to), 20.0f);
        rig.lane->mouseUp (lyrevale::test::mouseEvent (*rig.lane, to, mods, from, true));

        expectMarkers (rig.getMarkers(), c.expected);
        EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Move Marker" }));
        EXPECT_TRUE (rig.undo.undo());
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

TEST (MarkerTrackMouseTest, AltClickAndDoubleClickAddMarkers)
{
    struct Case
    {
        const char* name;
        SnappingValue grid;
        bool doubleClick;
        double at;
        float expectedStart;
    };

    // Bars are 2 s long: 30.3 s is within an eighth of a bar of 30 s.
    const Case cases[] = {
        { "alt-click, beat grid", SnappingValue::Beat, false, 30.3, 30.5f },
        { "double click, beat grid", SnappingValue::Beat, true, 30.3, 30.3f },
        { "double click, auto", SnappingValue::Auto, true, 30.2, 30.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        MarkerLaneRig rig (false, { { 10, 11, "A" } });
        rig.models.beats.setSnapping (c.grid, nullptr);
        const juce::Point<float> at (rig.x (c.at), 20.0f);

        if (c.doubleClick)
            rig.lane->mouseDoubleClick (lyrevale::test::mouseEvent (*rig.lane, at, left, at, false));
        else
            rig.lane->mouseDown (lyrevale::test::mouseEvent (*rig.lane, at, left | alt, at, false));

        const auto markers = rig.getMarkers();
        ASSERT_EQ (markers.size(), 2u);
        EXPECT_NEAR (markers[1].start, c.expectedStart, 1.0e-3);
        EXPECT_EQ (markers[1].text, "A");
        EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "add Structure marker" }));
        EXPECT_TRUE (rig.lane->getMarker (1)->selected);
    }
}

TEST (MarkerTrackMouseTest, AddingInsideAContiguousMarkerSplitsItAndCopiesItsLabel)
{
    MarkerLaneRig rig (true, sections);
    const juce::Point<float> at (rig.x (15.2), 20.0f);

    rig.lane->mouseDown (lyrevale::test::mouseEvent (*rig.lane, at, left | alt, at, false));

    expectMarkers (rig.getMarkers(),
                   { { 0, 10, "A" }, { 10, 15, "B" }, { 15, 20, "B" }, { 20, 40, "C" }, { 40, 120, "D" } });
    EXPECT_EQ (rig.lane->getMarker (2)->markerColor.get(), juce::Colour (0xffcc3333));
}

TEST (MarkerTrackMouseTest, DeleteKeysDeleteTheSelectionOnlyWithoutModifiers)
{
    struct Case
    {
        juce::KeyPress key;
        size_t left;
    };

    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::deleteKey), 3 },
        { juce::KeyPress (juce::KeyPress::backspaceKey), 3 },
        { juce::KeyPress (juce::KeyPress::backspaceKey, juce::ModifierKeys::ctrlModifier, 0), 4 },
        { juce::KeyPress (juce::KeyPress::escapeKey), 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.key.getTextDescription());
        MarkerLaneRig rig (true, sections);
        rig.lane->selectMarker (rig.lane->getMarker (1));

        const auto consumed = rig.lane->keyPressed (c.key);

        EXPECT_EQ (rig.getMarkers().size(), c.left);
        EXPECT_EQ (consumed, c.left == 3);

        if (c.left == 3)
        {
            EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Delete marker(s)" }));
            expectMarkers (rig.getMarkers(), { { 0, 20, "A" }, { 20, 40, "C" }, { 40, 120, "D" } });
        }
    }

    // Nothing selected: nothing happens.
    MarkerLaneRig rig (true, sections);
    rig.lane->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_EQ (rig.getMarkers().size(), 4u);
    EXPECT_FALSE (rig.undo.canUndo());
}

TEST (MarkerTrackMouseTest, TidyingSnapsStartsAndKeepsSnappedTwinsApart)
{
    MarkerLaneRig rig (true, { { 0, 10.2f, "A" }, { 10.2f, 10.3f, "B" }, { 10.3f, 21.1f, "C" }, { 21.1f, 120, "D" } });
    rig.lane->selectMarker (rig.lane->getMarker (2));
    const auto minimum = (float) rig.lane->getMinimumLength();

    rig.lane->tidyUpTimings ((int) SnappingValue::Bar, true);

    const auto markers = rig.getMarkers();
    EXPECT_NEAR (markers[1].start, 10.0f, 1.0e-4);
    EXPECT_NEAR (markers[2].start, 10.0f + minimum, 1.0e-4) << "B and C snap to the same bar";
    EXPECT_NEAR (markers[3].start, 22.0f, 1.0e-4);
    EXPECT_NEAR (markers[0].end, 10.0f, 1.0e-4);

    std::vector<GenericMarker*> selection;
    rig.lane->getSelectedMarkers (selection);
    EXPECT_TRUE (selection.empty()) << "one selected marker tidies the lane and clears the selection";
    EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Tidy up timings" }));
}

TEST (MarkerTrackMouseTest, TidyingKeepsThreeOrMoreMarkersOfOneSnapPlaceInTheirOrder)
{
    // B, C and D all snap to the bar at 10 s: each lands the minimum length after the one before,
    // so none starts before its predecessor or is left with no length.
    MarkerLaneRig rig (true, { { 0, 10.2f, "A" }, { 10.2f, 10.3f, "B" }, { 10.3f, 10.4f, "C" }, { 10.4f, 21.1f, "D" },
                               { 21.1f, 120, "E" } });
    const auto minimum = (float) rig.lane->getMinimumLength();
    ASSERT_GT (minimum, 0.0f);

    rig.lane->tidyUpTimings ((int) SnappingValue::Bar, true);

    expectMarkers (rig.getMarkers(), { { 0, 10, "A" },
                                       { 10, 10 + minimum, "B" },
                                       { 10 + minimum, 10 + 2 * minimum, "C" },
                                       { 10 + 2 * minimum, 22, "D" },
                                       { 22, 120, "E" } });
}

TEST (MarkerTrackMouseTest, TidyingFreeMarkersPastAnotherIsUndoneBeforeTheStepBeforeIt)
{
    // Z is added between X and Y; X and Y are tidied to beats, which puts Y (10.2 s) on 10 s,
    // before Z. The lane is drawn (putting its list in time order); two undos in a row then take
    // back the tidying and the adding of Z, and nothing else.
    MarkerLaneRig rig (false, { { 9, 9.5f, "X" }, { 10.2f, 10.7f, "Y" } });
    rig.lane->addMarker (10.1f, -1, -1, nullptr);
    rig.lane->getMarker (1)->state.setProperty (IDs::markerText, "Z", nullptr);
    rig.lane->deselectAllMarkers();
    rig.lane->selectMarker (rig.lane->getMarker (0));
    rig.lane->selectMarker (rig.lane->getMarker (2));

    rig.lane->tidyUpTimings ((int) SnappingValue::Beat, true);
    rig.lane->createComponentSnapshot (rig.lane->getLocalBounds());
    expectMarkers (rig.getMarkers(), { { 9, 9.5f, "X" }, { 10, 10.7f, "Y" }, { 10.1f, 13.1f, "Z" } });

    EXPECT_TRUE (rig.undo.undo());
    EXPECT_TRUE (rig.undo.undo());
    expectMarkers (rig.getMarkers(), { { 9, 9.5f, "X" }, { 10.2f, 10.7f, "Y" } });
}

TEST (MarkerTrackMouseTest, TidyingNeverMovesAContiguousMarkerOntoTheSongsEnd)
{
    // The song ends on a beat at 120 s, which is the beat nearest to D's start.
    MarkerLaneRig rig (true, { { 0, 10.2f, "A" }, { 10.2f, 119.9f, "C" }, { 119.9f, 120, "D" } });

    rig.lane->tidyUpTimings ((int) SnappingValue::Beat, true);

    expectMarkers (rig.getMarkers(), { { 0, 10, "A" }, { 10, 119.9f, "C" }, { 119.9f, 120, "D" } });
    EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Tidy up timings" }));
}

TEST (MarkerTrackMouseTest, TidyingNeverMovesAContiguousMarkerOntoTheSongsStart)
{
    // B starts 0.8 s into the song, nearer the bar at 0 than the one at 2 s; A starts at 0.
    MarkerLaneRig rig (true, { { 0, 0.8f, "A" }, { 0.8f, 10.2f, "B" }, { 10.2f, 120, "C" } });

    rig.lane->tidyUpTimings ((int) SnappingValue::Bar, true);

    expectMarkers (rig.getMarkers(), { { 0, 0.8f, "A" }, { 0.8f, 10, "B" }, { 10, 120, "C" } });

    // Only B selected, with C: the unselected A at 0 still keeps its length.
    rig.undo.undo();
    rig.lane->setMultipleSelection (true);
    rig.lane->selectMarker (rig.lane->getMarker (1));
    rig.lane->selectMarker (rig.lane->getMarker (2));
    rig.lane->tidyUpTimings ((int) SnappingValue::Bar, true);
    expectMarkers (rig.getMarkers(), { { 0, 0.8f, "A" }, { 0.8f, 10, "B" }, { 10, 120, "C" } });
}

TEST (MarkerTrackMouseTest, ADragOfManyMovesIsOneStepHoldingOnlyItsNetChange)
{
    struct Case
    {
        const char* name;
        bool contiguous;
        double from;
        double to;
        int modifiers;
    };

    // Each drag wanders back and forth around its press before it lands where a two-move drag lands.
    const Case cases[] = {
        { "boundary", true, 10.0, 12.3, left },
        { "body swapped with its neighbour", true, 15.0, 32.0, left },
        { "boundary, shift", true, 20.0, 24.3, left | shift },
        { "free body", false, 15.0, 17.3, left },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        size_t unitsOfShortDrag = 0;
        std::vector<MarkerPlan> afterShortDrag;

        for (const int moves : { 2, 3000 })
        {
            SCOPED_TRACE (moves);
            MarkerLaneRig rig (c.contiguous, sections);
            const auto before = rig.list.createCopy();

            const juce::Point<float> from (rig.x (c.from), 20.0f), to (rig.x (c.to), 20.0f);
            rig.lane->mouseDown (lyrevale::test::mouseEvent (*rig.lane, from, c.modifiers, from, false));
            for (int i = 1; i < moves; ++i)
            {
                const auto wander = (float) std::sin (i * 0.01) * 4.0f;
                const juce::Point<float> at (juce::jlimit (0.0f, 999.0f, from.x + wander), 20.0f);
                rig.lane->mouseDrag (lyrevale::test::mouseEvent (*rig.lane, at, c.modifiers, from, true));
            }
            rig.lane->mouseDrag (lyrevale::test::mouseEvent (*rig.lane, to, c.modifiers, from, true));
            rig.lane->mouseUp (lyrevale::test::mouseEvent (*rig.lane, to, c.modifiers, from, true));

            const auto after = rig.list.createCopy();
            EXPECT_FALSE (after.isEquivalentTo (before));
            EXPECT_EQ (rig.undoNames(), (std::vector<juce::String> { "Move Marker" }));

            const auto units = (size_t) rig.undo.getNumberOfUnitsTakenUpByStoredCommands();
            if (moves == 2)
            {
                unitsOfShortDrag = units;
                afterShortDrag = rig.getMarkers();
            }
            else
            {
                EXPECT_EQ (units, unitsOfShortDrag) << "the step holds the net change, not every move";
                expectMarkers (rig.getMarkers(), afterShortDrag);
            }

            EXPECT_TRUE (rig.undo.undo());
            EXPECT_TRUE (rig.list.isEquivalentTo (before));
            EXPECT_FALSE (rig.undo.canUndo());
            EXPECT_TRUE (rig.undo.redo());
            EXPECT_TRUE (rig.list.isEquivalentTo (after));
        }
    }
}
