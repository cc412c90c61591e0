/*
 * Gives the rest of the program one object to ask the user through, so callers depend on the
 * UserDialogs interface and not on particular windows. Answers come back in two ways: some calls
 * return the answer itself, while others take a std::function that receives it. The class declares
 * no data members, so it keeps nothing of its own between calls.
 */
#pragma once

#include "document/UserDialogs.h"

/** The application's dialogs: the framework's alert windows and choosers, and the application's own
    tip dialog (AppTipDialog), song information dialog (SongInfoDialog) and lyrics track-information
    dialog (LyricTitleAlbumArtistDialog). Message thread only.
*/
class AppUserDialogs final : public UserDialogs
{
public:
    /* The answer is the return value, so a caller can branch on it at once; askOkCancelAsync()
       puts the same kind of question but hands its bool to onAnswer. */
    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& affirmativeButton,
                      const juce::String& negativeButton) override;
    void askOkCancelAsync (const juce::String& title, const juce::String& message,
                           const juce::String& affirmativeButton, const juce::String& negativeButton,
                           std::function<void (bool)> onAnswer) override;
    /* Three buttons need three outcomes, hence an int where askOkCancel() has a bool. */
    int askYesNoCancel (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                        const juce::String& secondButton, const juce::String& cancelButton) override;
    void showNotice (const juce::String& title, const juce::String& message, const juce::String& buttonText) override;
    void showNoticeThen (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onDismissed) override;
    void showInformation (const juce::String& title, const juce::String& message,
                          const juce::String& buttonText) override;
    bool openInBrowser (const juce::URL& url) override;
    void revealInFileManager (const juce::File& file) override;
    /* An empty optional means that no file was chosen, so the result has to be tested before it is
       used. */
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, bool warnAboutOverwriting) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override;
    void editSongInfo (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                       const juce::String& artist, SongInfoCallback onClose) override;
    void editLyricTrackInfo (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                             const juce::String& artist, LyricTrackInfoCallback onClose) override;
    void runWithProgressWindow (const juce::String& title, ProgressWork work) override;
    void showTip (const AppTip& tip, juce::Component* parent, TipCallback onClose) override;
};
