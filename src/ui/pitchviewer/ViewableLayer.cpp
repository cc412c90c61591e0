/*
 * Holds the state that viewer layers share and the defaults a layer without a picture keeps, and
 * translates between a layer name and its group and kind. The kind table in kindToText is the one
 * source for both directions, so textToKind and makeLayerName follow any change made there.
 */
#include "ui/pitchviewer/ViewableLayer.h"

ViewableLayer::ViewableLayer (const juce::String& layerName, juce::Colour layerColour)
    : name (layerName)
    , colour (layerColour)
{
}

ViewableLayer::~ViewableLayer() = default;

void ViewableLayer::setName (const juce::String& newName) { name = newName; }
void ViewableLayer::setColour (juce::Colour newColour) { colour = newColour; }
std::vector<int>& ViewableLayer::getRowNotes() { return rowNotes; }
bool ViewableLayer::hasImage() const { return false; }
std::shared_ptr<juce::Image> ViewableLayer::getImage() { return {}; }

bool ViewableLayer::applyGroupProperty (int, float, std::string, bool)
{
    return false;
}

void ViewableLayer::setTimeRange (double start, double end) { timeRange = { start, end }; }
void ViewableLayer::setSourceRange (double start, double end) { sourceRange = { start, end }; }
// Forwards to the virtual setter, so a subclass that overrides only setTimeRange is reached
// through both calls.
void ViewableLayer::updateTimeRange (double start, double end) { setTimeRange (start, end); }
void ViewableLayer::updateSourceRange (double start, double end) { setSourceRange (start, end); }

juce::String ViewableLayer::kindToText (int kind)
{
    static const char* const texts[] { "spec", "pitch", "midi", "onset" };
    return juce::isPositiveAndBelow (kind, 4) ? juce::String (texts[kind]) : juce::String();
}

int ViewableLayer::textToKind (const juce::String& text)
{
    for (int kind = 0; kind < 4; ++kind)
        if (text == kindToText (kind))
            return kind;
    // Empty text also ends here, because none of the four kind texts is empty.
    return -1;
}

juce::String ViewableLayer::makeLayerName (const juce::String& group, int kind)
{
    return group + ":" + kindToText (kind);
}

juce::String ViewableLayer::groupOfName (const juce::String& layerName)
{
    // Splits at the first colon, so a group name must not hold one itself: "a:b:midi" gives group
    // "a" and kind text "b:midi".
    return layerName.upToFirstOccurrenceOf (":", false, false);
}

juce::String ViewableLayer::kindTextOfName (const juce::String& layerName)
{
    return layerName.fromFirstOccurrenceOf (":", false, false);
}
