#pragma once

#include "ui/settings/AppThemeEditPanel.h"

#include <memory>

/** The content of the theme editor window: one colour editor panel, inset by 10 pixels. */
class EditorColorSchemeWindowComponent : public juce::Component
{
public:
    explicit EditorColorSchemeWindowComponent (AppTheme& theme)
        : panel (std::make_unique<AppThemeEditPanel> (theme))
    {
        addAndMakeVisible (*panel);
        setSize (500, 600);
    }

    AppThemeEditPanel& getPanel() noexcept { return *panel; }

    void resized() override { panel->setBounds (getLocalBounds().reduced (10)); }

private:
    std::unique_ptr<AppThemeEditPanel> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorColorSchemeWindowComponent)
};
