#pragma once

#include "audio/AudioExportOptions.h"
#include "document/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Export Audio" dialog, in which the user confirms an export of what playback sounds like:
    the file ("Save to:", whose extension always follows the format), the format ("flac", "ogg",
    "mp3" or "wav"), the format writer's quality and "Export audio:" "all" or "current loop".
    Message thread.
*/
class ExportAudioDialog : public juce::Component
{
public:
    /** The formats offered, in the order of the format box (item ids 1 to 4). */
    static const juce::StringArray& getFormats();

    /** The quality options of a format's writer (a leading dot allowed): the engine's writers, the
        encoder program's for "mp3" (none while it is missing), none for a format without options.
    */
    static juce::StringArray getQualityOptions (const juce::String& format);

    /** Shows the dialog in a window of its own titled "Export Audio" and returns at once. `onClose`
        is called once, when the window is dismissed: 1 for "Ok", 0 for "Cancel", Escape or the close
        button, each time with the path field's text and the options the dialog shows. Throws the
        store's error when there is no transport model.
    */
    static void ShowDialog (juce::String path, const AudioExportOptions& options,
                            UserDialogs::ExportAudioCallback onClose);

    /** "current loop" can be chosen only when `loopAvailable`. */
    ExportAudioDialog (const juce::String& path, const AudioExportOptions& options, bool loopAvailable);
    ~ExportAudioDialog() override;

    /** The path field's text. */
    juce::String getPath() const;

    /** What the dialog shows: "current loop" on, the format box's text, the quality box's index
        while it is enabled (else 0).
    */
    AudioExportOptions getOptions() const;

    /** Fills the quality box for the format box's text and fixes the path's extension. */
    void formatChanged();

    /** Gives the path field's file the format's extension. */
    void fixPathExtension();

    /** A "Save Audio" file chooser; the chosen file becomes the path. */
    void browseForFile();

    juce::TextEditor& getNote() noexcept { return note; }
    juce::TextEditor& getPathEditor() noexcept { return pathEditor; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }
    juce::ComboBox& getFormatBox() noexcept { return formatBox; }
    juce::ComboBox& getQualityBox() noexcept { return qualityBox; }
    juce::ToggleButton& getAllToggle() noexcept { return allToggle; }
    juce::ToggleButton& getLoopToggle() noexcept { return loopToggle; }

    void resized() override;

private:
    juce::GroupComponent group;
    juce::TextEditor note;
    juce::Label pathLabel, formatLabel, qualityLabel, rangeLabel;
    juce::TextEditor pathEditor;
    juce::TextButton browseButton { "..." };
    juce::ComboBox formatBox, qualityBox;
    juce::ToggleButton allToggle { "all" }, loopToggle { "current loop" };
    int pendingQuality = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportAudioDialog)
};
