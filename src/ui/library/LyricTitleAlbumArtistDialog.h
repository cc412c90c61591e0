#pragma once

#include "ui/widgets/SongInfoDialog.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The modal "Info for Lyrics" dialog of the lyrics download: the title, album and artist to look
    the song up by, and whether the song's duration goes with them. Ok is refused (with a notice)
    while the title or the artist is empty. It stores its window's place under "LyDwnWS" in the
    settings tree "WindowPos" whenever it closes. Message thread only.
*/
class LyricTitleAlbumArtistDialog : public juce::Component
{
public:
    using Callback = std::function<void (int result, const juce::String& title, const juce::String& album,
                                         const juce::String& artist, bool useDuration)>;

    /** The settings key of the remembered window state. */
    static constexpr const char* windowStateKey = "LyDwnWS";

    LyricTitleAlbumArtistDialog (const juce::String& title, const juce::String& album, const juce::String& artist);
    ~LyricTitleAlbumArtistDialog() override;

    /** Shows the dialog modally and returns at once. `onClose` (may be empty) then gets 1 for Ok, 0
        for Cancel, Escape or the close button, the three texts as the editors hold them and the state
        of "Use song duration".
    */
    static void ShowDialog (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                            const juce::String& artist, Callback onClose);

    /** True when Ok may close the dialog; otherwise shows why not and returns false. */
    bool validateOnOk();

    juce::Label& getInfoLabel() noexcept { return infoLabel; }
    juce::Label& getTitleLabel() noexcept { return fields.titleLabel; }
    juce::TextEditor& getTitleEditor() noexcept { return fields.titleEditor; }
    juce::TextEditor& getAlbumEditor() noexcept { return fields.albumEditor; }
    juce::TextEditor& getArtistEditor() noexcept { return fields.artistEditor; }
    juce::ToggleButton& getUseDurationButton() noexcept { return useDurationButton; }

    void resized() override;

private:
    juce::Label infoLabel;
    TrackInfoFields fields;
    juce::ToggleButton useDurationButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricTitleAlbumArtistDialog)
};
