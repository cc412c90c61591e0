/*
 * Reads and writes the times, text and colour of a marker held as a juce::ValueTree, and sorts a
 * list of such trees. The functions keep no state. A ValueTree is a handle to shared data, so
 * setTimeRange() and sortByStartTime() change the caller's tree although they take it by value.
 * The getters supply a default for an absent property, so they also read trees that create() did
 * not build.
 */
#include "ui/markers/MarkerTree.h"

#include "document/Identifiers.h"
#include "document/ValueText.h"

juce::ValueTree MarkerTree::create (float startTime, float endTime, const juce::String& text,
                                    const juce::String& colourText)
{
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, startTime, nullptr);
    marker.setProperty (IDs::endTime, endTime, nullptr);
    marker.setProperty (IDs::markerText, text, nullptr);

    // Left out when empty, so that getColour() takes its white default instead of parsing empty
    // text.
    if (colourText.isNotEmpty())
        marker.setProperty (IDs::markerColor, colourText, nullptr);

    return marker;
}

bool MarkerTree::isMarker (const juce::ValueTree& tree)
{
    return tree.hasType (IDs::Marker);
}

float MarkerTree::getStartTime (const juce::ValueTree& marker)
{
    return (float) marker.getProperty (IDs::startTime, 0.0f);
}

float MarkerTree::getEndTime (const juce::ValueTree& marker)
{
    return (float) marker.getProperty (IDs::endTime, 0.0f);
}

// A stored start of 5 and end of 3 reads as the empty range {5, 5}; the tree keeps its values.
juce::Range<float> MarkerTree::getTimeRange (const juce::ValueTree& marker)
{
    const auto start = getStartTime (marker);
    return { start, juce::jmax (start, getEndTime (marker)) };
}

void MarkerTree::setTimeRange (juce::ValueTree marker, float a, float b, juce::UndoManager* undo)
{
    if (b < a)
        std::swap (a, b);

    // A missing time reads as 0, so comparing values alone would take a marker without times for
    // {0, 0} and never write the properties.
    const auto hasStart = marker.hasProperty (IDs::startTime);
    const auto hasEnd = marker.hasProperty (IDs::endTime);

    if (hasStart && hasEnd && getStartTime (marker) == a && getEndTime (marker) == b)
        return;

    marker.setProperty (IDs::startTime, a, undo);
    marker.setProperty (IDs::endTime, b, undo);
}

juce::String MarkerTree::getText (const juce::ValueTree& marker)
{
    return marker.getProperty (IDs::markerText).toString();
}

juce::Colour MarkerTree::getColour (const juce::ValueTree& marker)
{
    if (!marker.hasProperty (IDs::markerColor))
        return juce::Colours::white;

    return ValueText::textToColour (marker.getProperty (IDs::markerColor).toString());
}

namespace detail
{
struct MarkerStartComparator
{
    static int compareElements (const juce::ValueTree& a, const juce::ValueTree& b)
    {
        const auto sa = MarkerTree::getStartTime (a);
        const auto sb = MarkerTree::getStartTime (b);
        return sa < sb ? -1 : (sb < sa ? 1 : 0);
    }
};
} // namespace detail

void MarkerTree::sortByStartTime (juce::ValueTree list, juce::UndoManager* undo)
{
    detail::MarkerStartComparator comparator;
    // A stable sort: markers with equal starts keep their order, so re-sorting a sorted list never
    // moves children behind the back of the undo history.
    list.sort (comparator, undo, true);
}
