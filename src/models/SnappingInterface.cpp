#include "models/SnappingInterface.h"

#include "document/Identifiers.h"

void SnappingInterface::snapMarkerTimes (juce::ValueTree markers, SnappingValue value, double minimumGap,
                                         juce::UndoManager* undo) const
{
    std::vector<juce::ValueTree> list;
    list.reserve ((size_t) markers.getNumChildren());

    for (const auto& marker : markers)
        list.push_back (marker);

    snapMarkerTimesInList (list, value, minimumGap, undo);
}

void SnappingInterface::snapMarkerTimesInList (const std::vector<juce::ValueTree>& markers, SnappingValue value,
                                               double minimumGap, juce::UndoManager* undo) const
{
    double previous = -1.0;

    for (auto marker : markers)
    {
        const auto start = (float) marker[IDs::startTime];

        if (start == 0.0f)
            continue;

        double snapped = snapTime (start, value, 0.0);

        // Snapped onto (or, after such a move, before) the previous start: the minimum gap later,
        // so that three or more markers of one snap place keep their order.
        if (snapped <= previous)
            snapped = previous + minimumGap;

        previous = snapped;
        marker.setProperty (IDs::startTime, snapped, undo);
    }
}
