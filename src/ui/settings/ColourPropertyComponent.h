#pragma once

#include "ui/widgets/ColorEditorComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

class AppTheme;

/** One theme colour in the theme editor: the colour's name and a colour field bound to the theme's
    colour of that name, so a chosen colour applies to the whole application at once.
*/
class ColourPropertyComponent : public juce::PropertyComponent
{
public:
    ColourPropertyComponent (AppTheme& theme, const juce::String& colourName);

    ColorEditorComponent& getEditor() noexcept { return editor; }

    /** The field follows its value by itself. */
    void refresh() override {}
    void resized() override;

private:
    ColorEditorComponent editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColourPropertyComponent)
};
