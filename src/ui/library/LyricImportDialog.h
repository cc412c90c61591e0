#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class LyricDataModel;

/** The modal "Import Lyrics" dialog: a text editor into which the user pastes lyrics or loads them
    from a file (decoded as UTF-16, UTF-8 or one character per byte). On Ok the caller imports the
    text as LRC or as plain text; the untouched placeholder and an empty text are no lyrics.
    It remembers its place under "ImpLy" + the kind in the settings tree "WindowPos". Message
    thread only.
*/
class LyricImportDialog : public juce::Component
{
public:
    using Callback = std::function<void (int result, const juce::String& text)>;

    static constexpr const char* placeholder = "<type or paste lyrics here>";

    /** `kind` "LRC" or "TEXT"; `filePattern` "*.lrc" or "*.txt". */
    LyricImportDialog (LyricDataModel& lyrics, const juce::String& kind, const juce::String& filePattern);

    /** Shows the dialog modally and returns at once; `onClose` gets 1 (Ok) or 0 and the editor's text. */
    static void ShowDialog (LyricDataModel& lyrics, const juce::String& windowTitle, const juce::String& kind,
                            const juce::String& filePattern, Callback onClose);

    /** True for a text that holds lyrics: not empty and not the untouched placeholder. */
    static bool holdsLyrics (const juce::String& text);

    /** Puts a file's decoded text into the editor; false (editor unchanged, warning shown) when it
        cannot be read.
    */
    bool loadFile (const juce::File& file);

    juce::TextEditor& getEditor() noexcept { return editor; }
    juce::TextButton& getLoadButton() noexcept { return loadButton; }

    void resized() override;

private:
    void chooseFile();

    LyricDataModel& lyrics;
    juce::String kind, filePattern;
    juce::TextButton loadButton;
    juce::Label label;
    juce::TextEditor editor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricImportDialog)
};
