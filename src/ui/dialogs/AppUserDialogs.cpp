/*
 * Routes the application's requests for user dialogs to whatever shows them. Most calls go to the
 * object returned by getStandard, and three open dialogs of the application's own. The methods add
 * no state, checks or defaults: arguments go through in the order given, results come back
 * unchanged, and callbacks are moved on to the dialog that will run them.
 */
#include "ui/dialogs/AppUserDialogs.h"

#include "ui/dialogs/AppTipDialog.h"
#include "ui/library/LyricTitleAlbumArtistDialog.h"
#include "ui/widgets/SongInfoDialog.h"

// Everything but the tip, the song information and the lyrics track information is the framework's,
// as the standard dialogs show it.

bool AppUserDialogs::askOkCancel (const juce::String& title, const juce::String& message,
                                  const juce::String& affirmativeButton, const juce::String& negativeButton)
{
    return getStandard().askOkCancel (title, message, affirmativeButton, negativeButton);
}

// The answer arrives through onAnswer and not as a return value. The callback is moved away here,
// so nothing after the call may use it.
void AppUserDialogs::askOkCancelAsync (const juce::String& title, const juce::String& message,
                                       const juce::String& affirmativeButton, const juce::String& negativeButton,
                                       std::function<void (bool)> onAnswer)
{
    getStandard().askOkCancelAsync (title, message, affirmativeButton, negativeButton, std::move (onAnswer));
}

// The number is handed back without mapping, so its meaning for each button is set by the standard
// dialogs, and callers depend on that.
int AppUserDialogs::askYesNoCancel (const juce::String& title, const juce::String& message,
                                    const juce::String& firstButton, const juce::String& secondButton,
                                    const juce::String& cancelButton)
{
    return getStandard().askYesNoCancel (title, message, firstButton, secondButton, cancelButton);
}

void AppUserDialogs::showNotice (const juce::String& title, const juce::String& message,
                                 const juce::String& buttonText)
{
    getStandard().showNotice (title, message, buttonText);
}

// Work that has to wait for the user belongs in onDismissed, not after this call.
void AppUserDialogs::showNoticeThen (const juce::String& title, const juce::String& message,
                                     const juce::String& buttonText, std::function<void()> onDismissed)
{
    getStandard().showNoticeThen (title, message, buttonText, std::move (onDismissed));
}

void AppUserDialogs::showInformation (const juce::String& title, const juce::String& message,
                                      const juce::String& buttonText)
{
    getStandard().showInformation (title, message, buttonText);
}

bool AppUserDialogs::openInBrowser (const juce::URL& url)
{
    return getStandard().openInBrowser (url);
}

void AppUserDialogs::revealInFileManager (const juce::File& file)
{
    getStandard().revealInFileManager (file);
}

// An empty optional is passed on as it is, so callers have to test the result before using the
// file.
std::optional<juce::File> AppUserDialogs::chooseFileToSave (const juce::String& title,
                                                            const juce::File& initialLocation,
                                                            const juce::String& patterns, bool warnAboutOverwriting)
{
    return getStandard().chooseFileToSave (title, initialLocation, patterns, warnAboutOverwriting);
}

std::optional<juce::File> AppUserDialogs::chooseFileToOpen (const juce::String& title,
                                                            const juce::File& initialLocation,
                                                            const juce::String& patterns)
{
    return getStandard().chooseFileToOpen (title, initialLocation, patterns);
}

// Title, album and artist are all strings, so the compiler won't notice if two are swapped; the
// order has to match ShowDialog.
void AppUserDialogs::editSongInfo (const juce::String& windowTitle, const juce::String& title,
                                   const juce::String& album, const juce::String& artist, SongInfoCallback onClose)
{
    SongInfoDialog::ShowDialog (windowTitle, title, album, artist, std::move (onClose));
}

// Takes the same strings as editSongInfo but opens a different dialog with its own callback type,
// so the two can't share one path.
void AppUserDialogs::editLyricTrackInfo (const juce::String& windowTitle, const juce::String& title,
                                         const juce::String& album, const juce::String& artist,
                                         LyricTrackInfoCallback onClose)
{
    LyricTitleAlbumArtistDialog::ShowDialog (windowTitle, title, album, artist, std::move (onClose));
}

// The work is moved on, not run here; when and on which thread it runs is up to the standard
// dialogs.
void AppUserDialogs::runWithProgressWindow (const juce::String& title, ProgressWork work)
{
    getStandard().runWithProgressWindow (title, std::move (work));
}

// A null parent is fine, as AppTipDialog then falls back to the main window. It must be called on
// the message thread, which showTip asserts, and the tip need not outlive the call because the
// dialog keeps its own copy.
void AppUserDialogs::showTip (const AppTip& tip, juce::Component* parent, TipCallback onClose)
{
    AppTipDialog::showTip (tip, parent, std::move (onClose));
}
