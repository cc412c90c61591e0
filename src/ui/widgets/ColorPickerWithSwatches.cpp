/*
 * Passes swatch reads and writes straight to the settings store, which is looked up again on each
 * call, so no pointer or colour is cached here and a missing store counts as an empty list.
 */
#include "ui/widgets/ColorPickerWithSwatches.h"

#include "document/AppContext.h"
#include "settings/AppSettings.h"

namespace color_picker_swatches_detail
{
AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}
} // namespace color_picker_swatches_detail

int ColorPickerWithSwatches::getNumSwatches() const
{
    auto* settings = color_picker_swatches_detail::findSettings();
    return settings != nullptr ? settings->getNumSwatchColours() : 0;
}

juce::Colour ColorPickerWithSwatches::getSwatchColour (int index) const
{
    auto* settings = color_picker_swatches_detail::findSettings();
    // Both ends are checked against the current count, so with 5 stored colours index 5 gives
    // transparent black and the store is not asked.
    if (settings == nullptr || index < 0 || index >= settings->getNumSwatchColours())
        return juce::Colours::transparentBlack;
    return settings->getSwatchColour (index);
}

void ColorPickerWithSwatches::setSwatchColour (int index, const juce::Colour& newColour)
{
    if (auto* settings = color_picker_swatches_detail::findSettings(); settings != nullptr && index >= 0)
        settings->setSwatchColour (index, newColour);
}
