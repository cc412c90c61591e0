#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The "Marker" tree that every marker lane shows: "startTime" and "endTime" (seconds, held as
    float), "markerText" and "markerColor" (colour text, opaque white when missing). Lane kinds add
    properties of their own; copies carry them along. Message thread only.
*/
class MarkerTree
{
public:
    /** A new detached "Marker" tree. */
    static juce::ValueTree create (float startTime, float endTime, const juce::String& text = {},
                                   const juce::String& colourText = {});

    static bool isMarker (const juce::ValueTree& tree);

    static float getStartTime (const juce::ValueTree& marker);

    /** The stored end, which may lie before the start (getTimeRange reads it as the start then). */
    static float getEndTime (const juce::ValueTree& marker);

    /** {start, max (start, end)}. */
    static juce::Range<float> getTimeRange (const juce::ValueTree& marker);

    /** Writes both ends, ordered, through the undo manager (null: not undoable); nothing when both
        are unchanged.
    */
    static void setTimeRange (juce::ValueTree marker, float a, float b, juce::UndoManager* undo);

    static juce::String getText (const juce::ValueTree& marker);
    static juce::Colour getColour (const juce::ValueTree& marker);

    /** Sorts a list's children by "startTime", ascending; equal starts keep their order. */
    static void sortByStartTime (juce::ValueTree list, juce::UndoManager* undo);
};
