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
