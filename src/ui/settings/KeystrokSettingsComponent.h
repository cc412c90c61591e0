#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The "Key Commands" page of the settings dialog: every command of the application with its key
    presses, edited directly on the command manager's live mapping set (new keys work at once). The
    settings store keeps the mappings' differences from the defaults. Without a command manager the
    page is empty. Message thread only.
*/
class KeystrokSettingsComponent : public juce::Component
{
public:
    KeystrokSettingsComponent();
    ~KeystrokSettingsComponent() override;

    /** The editor, or nullptr without a command manager. */
    juce::KeyMappingEditorComponent* getEditor() const noexcept { return editor.get(); }

    void resized() override;
    void lookAndFeelChanged() override;

private:
    std::unique_ptr<juce::KeyMappingEditorComponent> editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeystrokSettingsComponent)
};
