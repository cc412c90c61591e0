#pragma once

#include "ui/settings/PropertyGroupComponent.h"
#include "ui/settings/SettingsPage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <vector>

/** The "General" page of the settings dialog: file paths, save options, waveform-view behaviour,
    song defaults and what happens after loading, as grouped property rows with help texts. The page
    reads every setting when built, keeps the edits in its own values while the dialog is open and
    writes them only when the dialog's "Ok" applies it. Message thread only.
*/
class GeneralSettingsComponent : public juce::Component, public SettingsPage, private juce::Value::Listener
{
public:
    enum class Editor
    {
        path,
        toggle,
        choice
    };

    /** One row of the page: where its setting lives, its missing-key value, its options (choice rows:
        visible texts and the values stored for them) and its help text.
    */
    struct Row
    {
        const char* group;
        const char* label;
        Editor editor;
        juce::Identifier key;
        bool inUiState;
        juce::var missingValue;
        juce::StringArray options;
        juce::Array<juce::var> storedValues;
        const char* help;
    };

    /** Every row in display order ("Stem save Quality" takes its options from the chosen format). */
    static const std::vector<Row>& getRows();

    /** The quality index a format's writer is given by default ("flac" 5, "ogg" 9, else 0). */
    static int getDefaultQualityOptionIndex (const juce::String& format);

    GeneralSettingsComponent();
    ~GeneralSettingsComponent() override;

    void applySettings (AppSettings& settings) override;

    /** The page's value of a row's setting (jassert for a key the page does not edit). */
    juce::Value& getValue (const juce::Identifier& key);

    PropertyGroupComponent& getGroup() noexcept { return group; }

    /** The row component of that label, or nullptr while it is not shown. */
    juce::PropertyComponent* findRow (const juce::String& label) const;

    void resized() override;

private:
    void valueChanged (juce::Value& value) override;
    void buildRows();

    std::map<juce::String, juce::Value> values;
    juce::Viewport viewport;
    PropertyGroupComponent group;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralSettingsComponent)
};
