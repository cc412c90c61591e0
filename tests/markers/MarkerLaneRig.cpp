/*
 * Implements the marker lane that the lane tests drive, with helpers to build and compare markers.
 * The constructor lays out a fixed time grid, builds the marker tree, and attaches a MarkerTrack
 * to it with the rig's undo manager. The gesture methods turn times into lane pixels and call the
 * lane's mouse handlers directly. getMarkers() and undoNames() then read back what the gesture
 * did.
 */
#include "MarkerLaneRig.h"

#include "ui/markers/MarkerTree.h"

#include <gtest/gtest.h>

namespace lyrevale::test
{
void expectMarkers (const std::vector<MarkerPlan>& actual, const std::vector<MarkerPlan>& expected)
{
    // Stops here when the counts differ, since the loop indexes both lists by the same i.
    ASSERT_EQ (actual.size(), expected.size());

    for (size_t i = 0; i < actual.size(); ++i)
    {
        EXPECT_NEAR (actual[i].start, expected[i].start, 1.0e-3) << i;
        EXPECT_NEAR (actual[i].end, expected[i].end, 1.0e-3) << i;

        if (expected[i].text.isNotEmpty())
        {
            EXPECT_EQ (actual[i].text, expected[i].text) << i;
        }
    }
}

juce::ValueTree makeMarkerList (const std::vector<MarkerPlan>& markers)
{
    juce::ValueTree list ("Markers");

    for (const auto& m : markers)
        list.appendChild (MarkerTree::create (m.start, m.end, m.text, "ffcc3333"), nullptr);

    return list;
}

MarkerLaneRig::MarkerLaneRig (bool contiguous, const std::vector<MarkerPlan>& markers)
{
    loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 60, 4), 120.0);
    // Grid and visible range are set before the lane exists, because the lane works on pointers to
    // these models.
    show (0.0, 100.0);
    list = makeMarkerList (markers);
    lane = std::make_unique<MarkerTrack> (list, "Structure", &models.viewArea, &models.beats,
                                          MarkerTrack::makeGenericMarkerFactory(), AppLookAndFeel::sectionLaneColourIds,
                                          "Section", contiguous);
    lane->setMarkersTree (list, &undo);
    lane->rebuildFromTree();
    lane->setBounds (0, 0, 1000, 40);
    models.beats.setSnapping (SnappingValue::Beat, nullptr);
    // Whatever the set-up recorded is dropped, so undoNames() lists only steps made by the test.
    undo.clearUndoHistory();
}

std::vector<MarkerPlan> MarkerLaneRig::getMarkers() const
{
    std::vector<MarkerPlan> result;

    for (int i = 0; i < lane->getNumMarkers(); ++i)
    {
        auto* marker = lane->getMarker (i);
        result.push_back ({ marker->startTime.get(), marker->endTime.get(), marker->markerText.get() });
    }

    return result;
}

// Sends no mouse-up, so the gesture stays open for the test to look at or continue.
void MarkerLaneRig::press (double seconds, int modifiers)
{
    const juce::Point<float> at (x (seconds), 20.0f);
    lane->mouseDown (mouseEvent (*lane, at, modifiers, at, false));
}

void MarkerLaneRig::dragPixels (float fromX, float toX, int modifiers)
{
    const juce::Point<float> from (fromX, 20.0f);
    const juce::Point<float> to (toX, 20.0f);
    // Dragging through the halfway point gives the lane two moves, as a real drag would. Every
    // event keeps the original press position.
    const auto middle = from + (to - from) * 0.5f;
    lane->mouseDown (mouseEvent (*lane, from, modifiers, from, false));
    lane->mouseDrag (mouseEvent (*lane, middle, modifiers, from, true));
    lane->mouseDrag (mouseEvent (*lane, to, modifiers, from, true));
    lane->mouseUp (mouseEvent (*lane, to, modifiers, from, true));
}

void MarkerLaneRig::drag (double fromSeconds, double toSeconds, int modifiers)
{
    dragPixels (x (fromSeconds), x (toSeconds), modifiers);
}

void MarkerLaneRig::click (double seconds, int modifiers)
{
    const juce::Point<float> at (x (seconds), 20.0f);
    lane->mouseDown (mouseEvent (*lane, at, modifiers, at, false));
    lane->mouseUp (mouseEvent (*lane, at, modifiers, at, false));
}

std::vector<juce::String> MarkerLaneRig::undoNames() const
{
    std::vector<juce::String> names;

    for (const auto& name : undo.getUndoDescriptions())
        names.push_back (name);

    return names;
}
} // namespace lyrevale::test
