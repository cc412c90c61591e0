#pragma once

#include "songsheet/pdf/SongSheetToPdfOptions.h"
#include "songsheet/text/ChordMarkTextWriter.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <limits>
#include <optional>

class UserDialogs;

/** The "Song Sheet to Pdf" dialog: the file to write and three choices. Its "..." button asks the
    user dialogs for the file (a chooser tests can answer). */
class SongSheetPdfDialog : public juce::Component
{
public:
    using OnClosed = std::function<void (int result, juce::String fileName, const SongSheetToPdfOptions& options)>;

    SongSheetPdfDialog (juce::String fileName, const SongSheetToPdfOptions& options, UserDialogs* dialogs = nullptr);

    /** The choices as they stand; the folder is left empty (the caller fills it from the file). */
    SongSheetToPdfOptions getOptions() const;
    juce::String getFileName() const { return fileEditor.getText(); }

    juce::TextEditor& getFileEditor() noexcept { return fileEditor; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }
    juce::ToggleButton& getToggle (int index) noexcept { return toggles[(size_t) index]; }

    static void ShowDialog (juce::String fileName, const SongSheetToPdfOptions& options, OnClosed onClosed);

private:
    void browse();

    juce::Label fileLabel;
    juce::TextEditor fileEditor;
    juce::TextButton browseButton { "..." };
    std::array<juce::ToggleButton, 3> toggles;
    SongSheetToPdfOptions initialOptions;
    UserDialogs* dialogs;
};

/** The "Export Song as Text" dialog: the file, bars skipped at the start, bars per row and two
    choices. */
class SongToTextExportDialog : public juce::Component
{
public:
    using OnClosed =
        std::function<void (int result, juce::String fileName, const SongSheetToChordMarkOptions& options)>;

    SongToTextExportDialog (juce::String fileName, const SongSheetToChordMarkOptions& options,
                            UserDialogs* dialogs = nullptr);

    /** The choices as they stand; a number field that starts with no integer keeps the value the
        dialog opened with. */
    SongSheetToChordMarkOptions getOptions() const;
    juce::String getFileName() const { return fileEditor.getText(); }

    juce::TextEditor& getFileEditor() noexcept { return fileEditor; }
    juce::TextEditor& getSkipEditor() noexcept { return skipEditor; }
    juce::TextEditor& getBarsPerRowEditor() noexcept { return barsEditor; }
    juce::TextButton& getBrowseButton() noexcept { return browseButton; }
    juce::ToggleButton& getLyricsToggle() noexcept { return lyricsToggle; }
    juce::ToggleButton& getOpenToggle() noexcept { return openToggle; }

    static void ShowDialog (juce::String fileName, const SongSheetToChordMarkOptions& options, OnClosed onClosed);

private:
    void browse();

    juce::Label fileLabel, skipLabel, barsLabel;
    juce::TextEditor fileEditor, skipEditor, barsEditor;
    juce::TextButton browseButton { "..." };
    juce::ToggleButton lyricsToggle, openToggle;
    SongSheetToChordMarkOptions initialOptions;
    UserDialogs* dialogs;
};
