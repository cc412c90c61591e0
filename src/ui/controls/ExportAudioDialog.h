#pragma once

#include "audio/AudioExportOptions.h"
#include "document/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The "Export Audio" dialog: folder, file name, format ("flac", "ogg", "mp3" or "wav"), the quality
    options of the chosen format's writer, and "Export audio:" "all" or "current loop". Its answer
    is the full path (folder, name and the format as extension) with the options; cancelling or
    closing the window answers 0. Message thread.
*/
class ExportAudioDialog : public juce::Component
{
public:
    /** The formats offered, in the order of the format box. */
    static const juce::StringArray& getFormats();

    /** The quality options of a format's writer (a leading dot allowed): the engine's writers, the
        encoder program's for "mp3" (none while it is missing), none for a format without options.
    */
    static juce::StringArray getQualityOptions (const juce::String& format);

    /** Shows the dialog as a window of its own; returns at once and answers through onClose. */
    static void ShowDialog (juce::String defaultPath, const AudioExportOptions& options,
                            UserDialogs::ExportAudioCallback onClose);

    ExportAudioDialog (const juce::String& defaultPath, const AudioExportOptions& options,
                       UserDialogs::ExportAudioCallback onClose);
    ~ExportAudioDialog() override;

    /** The path the fields make: the folder's child of the name, with the format as extension. */
    juce::String getPath() const;
    AudioExportOptions getOptions() const;

    /** Answers (1 for Export, 0 for Cancel) and closes the window; later answers are ignored. */
    void close (int result);

    juce::ComboBox& getFormatBox() noexcept { return formatBox; }
    juce::ComboBox& getQualityBox() noexcept { return qualityBox; }
    juce::ComboBox& getRangeBox() noexcept { return rangeBox; }
    juce::TextEditor& getFolderEditor() noexcept { return folderEditor; }
    juce::TextEditor& getNameEditor() noexcept { return nameEditor; }

    void resized() override;

private:
    void fillQualityBox (int preferredIndex);
    void chooseFolder();

    juce::Label folderLabel, nameLabel, formatLabel, qualityLabel, rangeLabel;
    juce::TextEditor folderEditor, nameEditor;
    juce::TextButton browseButton { "..." };
    juce::ComboBox formatBox, qualityBox, rangeBox;
    juce::TextButton exportButton, cancelButton;
    std::unique_ptr<juce::FileChooser> folderChooser;

    UserDialogs::ExportAudioCallback onClose;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExportAudioDialog)
};
