#pragma once

#include "ui/lookandfeel/AppLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A property row that is only a label over its whole width: a group heading or, with empty text
    colour, a spacer band. The row's name is never drawn by the property panel. Message thread only.
*/
class LabelPropertyComponent : public juce::PropertyComponent
{
public:
    /** The application look-and-feel without the property rows' name drawing. */
    class LabelLookAndFeel : public AppLookAndFeel
    {
    public:
        void drawPropertyComponentLabel (juce::Graphics&, int, int, juce::PropertyComponent&) override {}
    };

    LabelPropertyComponent (const juce::String& text, int preferredHeight, bool highlighted, const juce::Font& font,
                            juce::Justification justification);
    ~LabelPropertyComponent() override;

    juce::Label& getLabel() noexcept { return label; }
    bool isHighlighted() const noexcept { return highlighted; }

    void refresh() override {}
    void resized() override;
    void lookAndFeelChanged() override;

private:
    void updateColours();

    std::unique_ptr<LabelLookAndFeel> labelLookAndFeel;
    juce::Label label;
    const bool highlighted;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabelPropertyComponent)
};
