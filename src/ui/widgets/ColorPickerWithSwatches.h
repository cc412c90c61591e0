#pragma once

#include "ui/widgets/ColorPicker.h"

/** A colour picker whose swatches are the settings store's custom colours: one list shared by every
    such picker of the application, kept in memory while the program runs. Without a settings store
    there are none. Message thread only.
*/
class ColorPickerWithSwatches : public ColorPicker
{
public:
    using ColorPicker::ColorPicker;

    int getNumSwatches() const override;
    juce::Colour getSwatchColour (int index) const override;

    /** A negative index does nothing; an index past the end appends the colour. */
    void setSwatchColour (int index, const juce::Colour& newColour) override;
};
