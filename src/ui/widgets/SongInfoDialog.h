#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The rows "Title:", "Album:" and "Artist:" (a label and a one-line editor each) of the dialogs that
    ask for a song's track information, and the way those dialogs are shown. Message thread only.
*/
struct TrackInfoFields
{
    /** Fills the editors and adds every row to `owner`. Return typed in an editor presses the first
        button of the dialog body around it; Escape goes on to the window.
    */
    void addTo (juce::Component& owner, const juce::String& title, const juce::String& album,
                const juce::String& artist);

    /** Lays the rows out from the top of `area`, labels 70 wide, rows 24 high and 10 apart, and takes
        what they use from it.
    */
    void layOut (juce::Rectangle<int>& area);

    /** Shows `body` modally in a fixed-size window placed where the window of `windowStateKey` was
        left (in the settings tree "WindowPos"), and returns at once; `onResult` (may be empty) gets
        the dialog's result, and the place is remembered, when it closes.
    */
    static void showModally (std::unique_ptr<juce::Component> body, const juce::String& windowTitle,
                             const char* windowStateKey, std::function<void (int result)> onResult);

    juce::Label titleLabel, albumLabel, artistLabel;
    juce::TextEditor titleEditor, albumEditor, artistEditor;
};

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

    juce::TextEditor& getTitleEditor() noexcept { return fields.titleEditor; }
    juce::TextEditor& getAlbumEditor() noexcept { return fields.albumEditor; }
    juce::TextEditor& getArtistEditor() noexcept { return fields.artistEditor; }
    juce::Label& getTitleLabel() noexcept { return fields.titleLabel; }

    void resized() override;

private:
    TrackInfoFields fields;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongInfoDialog)
};
