/*
 * Builds a property row whose label fills its whole area and keeps its colours in step with the
 * application. The constructor gives the row a look-and-feel of its own; updateColours() copies
 * the theme into that object, then sets the row's and the label's colours by the highlighted flag.
 * It runs at construction and again on each look-and-feel change.
 */
#include "ui/widgets/LabelPropertyComponent.h"

#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"

LabelPropertyComponent::LabelPropertyComponent (const juce::String& text, int preferredHeight, bool isHighlighted,
                                                const juce::Font& font, juce::Justification justification)
    : juce::PropertyComponent (text, preferredHeight)
    , labelLookAndFeel (std::make_unique<LabelLookAndFeel>())
    , highlighted (isHighlighted)
{
    label.setText (text, juce::dontSendNotification);
    label.setFont (font);
    label.setJustificationType (justification);
    // Neither the label nor its children take the mouse, so clicks land on the row itself.
    label.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (label);
    setLookAndFeel (labelLookAndFeel.get());
    updateColours();
}

LabelPropertyComponent::~LabelPropertyComponent()
{
    // The row must let go of the look-and-feel here: the member that owns it is destroyed before
    // the base component is.
    setLookAndFeel (nullptr);
}

void LabelPropertyComponent::resized()
{
    label.setBounds (getLocalBounds());
}

void LabelPropertyComponent::lookAndFeelChanged()
{
    juce::PropertyComponent::lookAndFeelChanged();
    updateColours();
}

void LabelPropertyComponent::updateColours()
{
    // The row's own look-and-feel only hides the name: every colour follows the application's theme.
    auto& app = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto themeColours = AppTheme::readLookAndFeelColours (app);
    labelLookAndFeel->setThemeColours (themeColours.data());

    if (highlighted)
    {
        label.setColour (juce::Label::textColourId, ThemeColours::findCurrent (ThemeColours::onPrimary));
        setColour (juce::PropertyComponent::backgroundColourId,
                   ThemeColours::findCurrent (ThemeColours::controlPrimary));
        setColour (juce::PropertyComponent::labelTextColourId, ThemeColours::findCurrent (ThemeColours::onPrimary));
    }
    else
    {
        // A row that is not highlighted still holds its text but draws it fully transparent, so
        // only the background band shows.
        label.setColour (juce::Label::textColourId, juce::Colours::transparentBlack);
        setColour (juce::PropertyComponent::backgroundColourId,
                   app.findColour (juce::PropertyComponent::backgroundColourId));
        setColour (juce::PropertyComponent::labelTextColourId,
                   app.findColour (juce::PropertyComponent::labelTextColourId));
    }
}
