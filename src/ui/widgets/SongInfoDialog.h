#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The small modal dialog in which the user checks or corrects a song's title, album and artist
    (the texts used to look up its lyrics). It remembers its window's place under "SInfoWS" in the
    settings tree "WindowPos". Message thread only.
*/
class SongInfoDialog : public juce::Component
{
public:
    using Callback = std::function<void (int result, const juce::String& title, const juce::String& album,
                                         const juce::String& artist)>;

    /** The settings key of the remembered window state. */
    static constexpr const char* windowStateKey = "SInfoWS";

    SongInfoDialog (const juce::String& title, const juce::String& album, const juce::String& artist);
    ~SongInfoDialog() override;

    /** Shows the dialog modally and returns at once. `onClose` (may be empty) then gets 1 for "Ok",
        0 for "Cancel", Escape or the close button, and the three texts as the editors hold them, also
        when cancelled.
    */
    static void ShowDialog (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                            const juce::String& artist, Callback onClose);

    juce::TextEditor& getTitleEditor() noexcept { return titleEditor; }
    juce::TextEditor& getAlbumEditor() noexcept { return albumEditor; }
    juce::TextEditor& getArtistEditor() noexcept { return artistEditor; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }

    void resized() override;

private:
    juce::Label titleLabel, albumLabel, artistLabel;
    juce::TextEditor titleEditor, albumEditor, artistEditor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongInfoDialog)
};
