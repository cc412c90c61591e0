#include "ui/settings/KeystrokSettingsComponent.h"

#include "document/AppContext.h"

KeystrokSettingsComponent::KeystrokSettingsComponent()
{
    auto* context = AppContext::getInstance();
    if (auto* manager = context != nullptr ? context->getCommandManager() : nullptr)
    {
        editor = std::make_unique<juce::KeyMappingEditorComponent> (*manager->getKeyMappings(), true);
        addAndMakeVisible (*editor);
    }
    setSize (400, 400);
}

KeystrokSettingsComponent::~KeystrokSettingsComponent() = default;

void KeystrokSettingsComponent::resized()
{
    if (editor != nullptr)
        editor->setBounds (getLocalBounds().reduced (4));
}

void KeystrokSettingsComponent::lookAndFeelChanged()
{
    // The editor hands its colours to its list once, when it is built: a theme loaded while the page
    // exists (from the Themes page beside it) reaches the list here.
    if (editor != nullptr)
    {
        auto& lookAndFeel = getLookAndFeel();
        editor->setColours (lookAndFeel.findColour (juce::KeyMappingEditorComponent::backgroundColourId),
                            lookAndFeel.findColour (juce::KeyMappingEditorComponent::textColourId));
    }
}
