#pragma once

#include "document/MarkerLabelSet.h"
#include "ui/widgets/ColorPicker.h"

#include <memory>

/** A colour picker whose swatches are the entries of a label-colour scheme: a swatch shows an
    entry's colour with its name as tooltip, and storing a colour into a swatch recolours the entry.
    The swatches follow every change of the scheme. Message thread only.
*/
class MarkerColorSwatchPicker : public ColorPicker, private MarkerLabelSet::Listener
{
public:
    /** The popup uses the options 224 (swatches, one-click pick, "Custom Color..."); labelSet may be empty. */
    MarkerColorSwatchPicker (std::shared_ptr<MarkerLabelSet> labelSet, int pickerOptions);
    ~MarkerColorSwatchPicker() override;

    int getNumSwatches() const override;
    juce::Colour getSwatchColour (int index) const override;
    void setSwatchColour (int index, const juce::Colour& newColour) override;
    juce::String getSwatchTooltip (int index) const override;

private:
    void labelSetChanged (const juce::ValueTree&) override;

    std::shared_ptr<MarkerLabelSet> labelSet;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MarkerColorSwatchPicker)
};
