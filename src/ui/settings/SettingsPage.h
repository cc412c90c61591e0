#pragma once

class AppSettings;

/** A page of the settings dialog that keeps its edits until the dialog's "Ok" hands them to the
    settings store. Pages that edit live objects directly (key mappings, audio devices) are not pages
    of this kind.
*/
class SettingsPage
{
public:
    virtual ~SettingsPage() = default;

    /** Writes the page's edited values into the settings store. Message thread only. */
    virtual void applySettings (AppSettings& settings) = 0;
};
