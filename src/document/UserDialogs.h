#pragma once

#include "document/AppTip.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <optional>

struct AudioExportOptions;

namespace juce
{
class AudioDeviceManager;
class Component;
class ThreadWithProgressWindow;
} // namespace juce

/** The questions, notices and file choosers that models show to the user.

    Models ask through this interface instead of opening windows themselves, so that tests can
    answer in their place (see AppContext::getUserDialogs). Texts arrive already translated.
    Message thread only.
*/
class UserDialogs
{
public:
    virtual ~UserDialogs() = default;

    /** A modal question with the warning icon; true when the user picks the first (affirmative) button. */
    virtual bool askOkCancel (const juce::String& title, const juce::String& message,
                              const juce::String& affirmativeButton, const juce::String& negativeButton) = 0;

    /** An asynchronous question with the warning icon; returns at once. `onAnswer` runs later on the
        message thread with true when the user picks the first (affirmative) button. Unless replaced,
        it is asked as the modal question and answered before this returns.
    */
    virtual void askOkCancelAsync (const juce::String& title, const juce::String& message,
                                   const juce::String& affirmativeButton, const juce::String& negativeButton,
                                   std::function<void (bool affirmative)> onAnswer);

    /** A modal question with three buttons and the warning icon: 1 for the first button, 2 for the
        second, 0 for the third (the cancelling one) or when the box is dismissed.
    */
    virtual int askYesNoCancel (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                                const juce::String& secondButton, const juce::String& cancelButton) = 0;

    /** A question that is open until answered or closed: closing it, or destroying the handle,
        takes the box down without an answer.
    */
    class OpenQuestion
    {
    public:
        virtual ~OpenQuestion() = default;
        virtual void close() = 0;
    };

    /** An asynchronous question with the question icon and two buttons, kept in front of
        `associated` (may be nullptr); returns at once. `onAnswer` runs later on the message thread
        with 1 for the first button and 0 for the second or when the box is dismissed; it never
        runs once the question was closed through its handle.
    */
    virtual std::unique_ptr<OpenQuestion> askQuestionAsync (const juce::String& title, const juce::String& message,
                                                            const juce::String& firstButton,
                                                            const juce::String& secondButton,
                                                            juce::Component* associated,
                                                            std::function<void (int result)> onAnswer);

    /** An asynchronous chooser for an existing file to read, shown over `parent` (may be nullptr);
        returns at once. `onChosen` runs later on the message thread with the file, or nothing when
        the user cancels.
    */
    virtual void chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                        const juce::String& patterns, juce::Component* parent,
                                        std::function<void (std::optional<juce::File>)> onChosen);

    /** An asynchronous notice with the warning icon and one button; returns at once. */
    virtual void showNotice (const juce::String& title, const juce::String& message,
                             const juce::String& buttonText) = 0;

    /** As showNotice; `onDismissed` runs on the message thread once the notice has been closed (or
        taken down without an answer). Unless replaced, it is shown as showNotice and `onDismissed`
        runs before this returns.
    */
    virtual void showNoticeThen (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                                 std::function<void()> onDismissed);

    /** An asynchronous notice with the information icon and one button; returns at once. Unless
        replaced, it is shown as the warning notice is.
    */
    virtual void showInformation (const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText);

    /** Opens a web page in the system's browser; false when no browser could be started. */
    virtual bool openInBrowser (const juce::URL& url);

    /** Shows a file or folder in the system's file manager. */
    virtual void revealInFileManager (const juce::File& file);

    /** A modal chooser for a file to write; nothing when the user cancels. With `warnAboutOverwriting`
        the chooser itself asks before an existing file is chosen.
    */
    virtual std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                        const juce::String& patterns, bool warnAboutOverwriting) = 0;

    /** A modal chooser for a folder (an existing one, or one the chooser makes); nothing when the
        user cancels. Unless replaced, the framework's folder chooser.
    */
    virtual std::optional<juce::File> chooseFolder (const juce::String& title, const juce::File& initialLocation);

    /** A modal chooser for an existing file to read; nothing when the user cancels. */
    virtual std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                        const juce::String& patterns) = 0;

    /** What the song-information dialog answers when it closes: 1 for OK, 0 for Cancel (or when it is
        dismissed), and the title, album and artist as they stand in its fields then, also when cancelled.
    */
    using SongInfoCallback = std::function<void (int result, const juce::String& title, const juce::String& album,
                                                 const juce::String& artist)>;

    /** Shows a dialog in which the user edits a song's title, album and artist; returns at once and
        calls `onClose` (when given) as the dialog closes. Unless replaced, a framework alert window
        with three text fields.
    */
    virtual void editSongInfo (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                               const juce::String& artist, SongInfoCallback onClose);

    /** What the lyrics download's track-information dialog answers when it closes: as SongInfoCallback,
        and whether the song's duration is to be sent with the texts.
    */
    using LyricTrackInfoCallback = std::function<void (int result, const juce::String& title, const juce::String& album,
                                                       const juce::String& artist, bool useDuration)>;

    /** Shows the dialog in which the user enters the title, album and artist that lyrics are looked up
        by, and whether the song's duration is sent too; returns at once and calls `onClose` (when given)
        as it closes. Ok is refused while the title or the artist is empty. Unless replaced, the song
        information dialog of editSongInfo, answering that the duration is sent.
    */
    virtual void editLyricTrackInfo (const juce::String& windowTitle, const juce::String& title,
                                     const juce::String& album, const juce::String& artist,
                                     LyricTrackInfoCallback onClose);

    /** The audio device settings: a modal dialog titled `title` with the device manager's selector
        (no inputs, up to 256 outputs as stereo pairs, the MIDI inputs, the advanced options shown)
        in a scrolling view of 500 x 450, centred over `owner` (may be nullptr) in its background colour, closed by Escape
        or its close button. Returns at once; `onDismissed` (may be empty) runs on the message thread
        once the dialog has been closed, and the dialog is deleted. Returns the dialog window (which
        deletes itself when dismissed), or nullptr when none is on the screen. Unless replaced, the
        framework's device selector in a dialog window.
    */
    virtual juce::Component* showAudioDeviceSettings (const juce::String& title, juce::AudioDeviceManager& deviceManager,
                                          juce::Component* owner, std::function<void()> onDismissed);

    /** The work of a progress window: it gets a function that moves the bar (0..1), which it may call
        from its own thread.
    */
    using ProgressWork = std::function<void (const std::function<void (double)>& setProgress)>;

    /** Runs `work` on a thread of its own behind a modal window titled `title` with a progress bar and
        no cancel button, while the message loop keeps running; returns once the work has ended.
    */
    virtual void runWithProgressWindow (const juce::String& title, ProgressWork work);

    /** Starts a thread behind its own progress window (juce::ThreadWithProgressWindow::launchThread)
        and returns at once; when the thread has ended, its threadComplete runs on the message thread.
        The thread may delete itself there.
    */
    virtual void launchThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread);

    /** What the audio-export dialog answers when it closes: 0 when cancelled, otherwise the full path
        and the options chosen.
    */
    using ExportAudioCallback =
        std::function<void (int result, juce::String path, const AudioExportOptions& options)>;

    /** The audio-export dialog as the user interface provides it. */
    using ExportAudioDialogFunction = void (*) (juce::String defaultPath, const AudioExportOptions& options,
                                                ExportAudioCallback onClose);

    /** Shows the audio-export dialog with a proposed path and options; returns at once and calls
        `onClose` as it closes. Unless replaced, the dialog installed with setExportAudioDialog; without
        one the answer is "cancelled".
    */
    virtual void showExportAudioDialog (const juce::String& defaultPath, const AudioExportOptions& options,
                                        ExportAudioCallback onClose);

    /** Installs the user interface's audio-export dialog (the application does this at start-up). */
    static void setExportAudioDialog (ExportAudioDialogFunction dialog) noexcept;

    /** Shows a one-time tip as a modal dialog over `parent` (or the main window) and returns at once;
        `onClose` gets how it was closed. Remembering a ticked "Don't show this tip again" is the
        dialog's part. Unless replaced, nothing is shown and `onClose` is never called: core code has
        no tip dialog; the application puts its own in place.
    */
    using TipCallback = std::function<void (const AppTipResult&)>;
    virtual void showTip (const AppTip& tip, juce::Component* parent, TipCallback onClose);

    /** The dialogs of the framework: alert windows and native file choosers. */
    static UserDialogs& getStandard();
};

/** The dialogs of the installed application context, or the standard ones when none is installed. */
UserDialogs& getUserDialogs();
