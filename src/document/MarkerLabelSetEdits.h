#pragma once

#include "document/MarkerLabelSet.h"

#include <juce_graphics/juce_graphics.h>

/** The edits of the label-colour scheme editor that need no window: new entries and the colour
    operations of its menu. None of them is undoable; the editor's Cancel puts the scheme back.
*/
namespace MarkerLabelSetEdits
{
/** The colour text of a new entry. */
inline constexpr const char* newEntryColour = "0xFFFFFFFF";

/** The name of the next new entry: "<color " + (1 + the largest number that follows "<color " in an
    entry's name, 0 when none does) + ">".
*/
juce::String getNewEntryName (const MarkerLabelSet& scheme);

/** Adds a new entry (getNewEntryName, white) at the row, or at the end for -1; returns its index. */
int addNewEntry (MarkerLabelSet& scheme, int row);

/** `count` colours whose hues step by the golden ratio from `startHue` (0..1), all at saturation
    0.5 and brightness 0.95, opaque.
*/
juce::Array<juce::Colour> generateColours (int count, float startHue);

/** A start hue for generateColours, uniform in [0, 1). */
float randomStartHue();

/** Each colour's saturation multiplied by the factor and held to 1; hue, brightness and alpha stay. */
juce::Array<juce::Colour> scaleSaturation (const juce::Array<juce::Colour>& colours, float factor);

/** Each colour with `overlay` drawn over it. */
juce::Array<juce::Colour> overlay (const juce::Array<juce::Colour>& colours, juce::Colour overlayColour);
} // namespace MarkerLabelSetEdits
