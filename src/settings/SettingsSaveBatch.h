#pragma once

#include <juce_core/juce_core.h>

class AppSettings;

/** While one exists, changes to the settings trees are not written one by one: the trees are written
    once, when the last batch ends, however many changes the batch held. An import of thousands of
    labels would otherwise write every tree once per label. Message thread.
*/
class SettingsSaveBatch
{
public:
    explicit SettingsSaveBatch (AppSettings& settingsToBatch);
    ~SettingsSaveBatch();

    /** A batch on the application's settings store; nothing when the application has none. */
    static std::unique_ptr<SettingsSaveBatch> forApplicationSettings();

private:
    AppSettings& settings;

    JUCE_DECLARE_NON_COPYABLE (SettingsSaveBatch)
};
