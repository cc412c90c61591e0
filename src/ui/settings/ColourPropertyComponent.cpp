/*
 * Builds a property row, 25 pixels high, whose colour field edits the theme's own value for the
 * named colour.
 */
#include "ui/settings/ColourPropertyComponent.h"

#include "ui/lookandfeel/AppTheme.h"
#include "ui/widgets/ColorPickerWithSwatches.h"

ColourPropertyComponent::ColourPropertyComponent (AppTheme& theme, const juce::String& colourName)
    : juce::PropertyComponent (colourName, 25)
    , editor (theme.getColourValue (colourName), juce::Colours::white,
              std::make_unique<ColorPickerWithSwatches> (27, 4, 7), false, false)
{
    addAndMakeVisible (editor);
}

void ColourPropertyComponent::resized()
{
    // The look-and-feel places the content area, which leaves room for the name.
    editor.setBounds (getLookAndFeel().getPropertyComponentContentPosition (*this));
}
