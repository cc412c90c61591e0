/*
 * Maps the swatches of a colour picker onto the entries of a shared label set, index for index.
 * Reads and writes go straight to the set, and each change it reports resets the swatches. Without
 * a set there are no swatches.
 */
#include "ui/markers/MarkerColorSwatchPicker.h"

MarkerColorSwatchPicker::MarkerColorSwatchPicker (std::shared_ptr<MarkerLabelSet> labelSetToUse, int pickerOptions)
    : ColorPicker (pickerOptions, 4, 7)
    , labelSet (std::move (labelSetToUse))
{
    if (labelSet != nullptr)
        labelSet->addListener (this);
    // The base constructor cannot reach the overrides of this class, so the swatches are reset
    // here, once labelSet is in place.
    clearSwatches();
}

MarkerColorSwatchPicker::~MarkerColorSwatchPicker()
{
    // The set is shared and may outlive the picker, so the listener has to be taken off.
    if (labelSet != nullptr)
        labelSet->removeListener (this);
}

int MarkerColorSwatchPicker::getNumSwatches() const
{
    return labelSet != nullptr ? labelSet->getNumLabels() : 0;
}

juce::Colour MarkerColorSwatchPicker::getSwatchColour (int index) const
{
    // White stands in for an index outside the set.
    return labelSet != nullptr && juce::isPositiveAndBelow (index, labelSet->getNumLabels())
               ? labelSet->getLabelColour (index)
               : juce::Colours::white;
}

void MarkerColorSwatchPicker::setSwatchColour (int index, const juce::Colour& newColour)
{
    if (labelSet != nullptr && juce::isPositiveAndBelow (index, labelSet->getNumLabels()))
        labelSet->setLabelColour (index, newColour);
}

juce::String MarkerColorSwatchPicker::getSwatchTooltip (int index) const
{
    if (labelSet == nullptr || !juce::isPositiveAndBelow (index, labelSet->getNumLabels()))
        return {};

    juce::String name, colourText;
    labelSet->getLabelName (index, name, colourText);
    return name;
}

void MarkerColorSwatchPicker::labelSetChanged (const juce::ValueTree&)
{
    clearSwatches();
}
