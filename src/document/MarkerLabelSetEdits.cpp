/*
 * Names and places new entries and computes colour arrays for the scheme editor. Adding an entry
 * changes the scheme at once through setLabel, while the array functions leave their input alone
 * and return new arrays in the same order, ready for setColours, where colour i goes to entry i.
 */
#include "document/MarkerLabelSetEdits.h"

#include "document/DecimalText.h"
#include "document/Identifiers.h"

namespace MarkerLabelSetEdits
{
juce::String getNewEntryName (const MarkerLabelSet& scheme)
{
    static const juce::String prefix ("<color ");
    int largest = 0;
    // Gaps are not reused: "<color 1>" and "<color 4>" lead to "<color 5>".
    for (const auto& entry : scheme.getTree())
    {
        const auto name = entry[IDs::name].toString();
        if (name.startsWith (prefix))
            largest = juce::jmax (largest, DecimalText::readLeadingInt (name.substring (prefix.length())));
    }
    return prefix + juce::String (largest + 1) + ">";
}

int addNewEntry (MarkerLabelSet& scheme, int row)
{
    // An out-of-range row becomes the entry count, so the returned index is where the appended
    // entry lands.
    const auto index = row >= 0 && row < scheme.getNumLabels() ? row : scheme.getNumLabels();
    scheme.setLabel (getNewEntryName (scheme), newEntryColour, false, index);
    return index;
}

juce::Array<juce::Colour> generateColours (int count, float startHue)
{
    juce::Array<juce::Colour> colours;
    auto hue = startHue;
    for (int i = 0; i < count; ++i)
    {
        // The step comes before the first colour: startHue 0.5 gives hues of about 0.118, 0.736
        // and 0.354.
        hue += 0.618034f;
        while (hue > 1.0f)
            hue -= 1.0f;
        colours.add (juce::Colour::fromHSV (hue, 0.5f, 0.95f, 1.0f));
    }
    return colours;
}

float randomStartHue()
{
    return juce::Random::getSystemRandom().nextFloat();
}

juce::Array<juce::Colour> scaleSaturation (const juce::Array<juce::Colour>& colours, float factor)
{
    juce::Array<juce::Colour> result;
    for (const auto& colour : colours)
        result.add (colour.withSaturation (juce::jmin (1.0f, colour.getSaturation() * factor)));
    return result;
}

juce::Array<juce::Colour> overlay (const juce::Array<juce::Colour>& colours, juce::Colour overlayColour)
{
    juce::Array<juce::Colour> result;
    for (const auto& colour : colours)
        result.add (colour.overlaidWith (overlayColour));
    return result;
}
} // namespace MarkerLabelSetEdits
