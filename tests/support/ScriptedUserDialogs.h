#pragma once

#include "audio/AudioExportOptions.h"
#include "document/UserDialogs.h"

#include <deque>
#include <optional>
#include <vector>

namespace lyrevale::test
{
/** Answers the user dialogs in tests: questions take the next scripted answer (false when none is
    left), three-button questions the next scripted choice (0, cancel, when none is left), choosers
    the next scripted file (cancel when none is left). Asynchronous questions stay open until the
    test answers them (answerPending). Every dialog is recorded.
*/
class ScriptedUserDialogs : public UserDialogs
{
public:
    enum class Kind
    {
        question,
        asyncQuestion,
        notice,
        information,
        browser,
        fileManager,
        saveChooser,
        openChooser,
        folderChooser,
        songInfo,      ///< the song-information dialog; `buttons` holds the title, album and artist it showed
        progressWindow, ///< a progress window; `message` is empty
        exportAudio,    ///< the audio-export dialog; `message` is the proposed path
        tip,            ///< a one-time tip; the whole tip is in `tips`
        audioSettings,  ///< the audio device settings; `message` is the device manager's current device name
        lyricTrackInfo  ///< the lyrics download's track information; `buttons` holds the title, album and artist
    };

    /** How the next audio-export dialog closes. */
    struct ExportAudioAnswer
    {
        int result = 0;
        juce::String path;
        AudioExportOptions options;
    };

    /** How the next song-information dialog closes: its result and the texts in its fields then. */
    struct SongInfoAnswer
    {
        int result = 0;
        juce::String title, album, artist;
    };

    /** How the next lyrics track-information dialog closes. */
    struct LyricTrackInfoAnswer
    {
        int result = 0;
        juce::String title, album, artist;
        bool useDuration = true;
    };

    struct Shown
    {
        Kind kind;
        juce::String title, message;
        juce::StringArray buttons;
        juce::File location;
        bool warnAboutOverwriting = false; ///< the save chooser's own overwrite warning was asked for
    };

    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& affirmativeButton,
                      const juce::String& negativeButton) override;
    void askOkCancelAsync (const juce::String& title, const juce::String& message,
                           const juce::String& affirmativeButton, const juce::String& negativeButton,
                           std::function<void (bool)> onAnswer) override;
    int askYesNoCancel (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                        const juce::String& secondButton, const juce::String& cancelButton) override;
    void showNotice (const juce::String& title, const juce::String& message, const juce::String& buttonText) override;
    void showInformation (const juce::String& title, const juce::String& message,
                          const juce::String& buttonText) override;

    /** Records the question as an `asyncQuestion` entry and keeps it open until the test answers it
        (answerPending: true is the first button); closing it through its handle withdraws the answer.
    */
    std::unique_ptr<OpenQuestion> askQuestionAsync (const juce::String& title, const juce::String& message,
                                                    const juce::String& firstButton, const juce::String& secondButton,
                                                    juce::Component* associated,
                                                    std::function<void (int)> onAnswer) override;

    /** Records a `folderChooser` entry and answers at once with the next scripted file. */
    std::optional<juce::File> chooseFolder (const juce::String& title, const juce::File& initialLocation) override;

    /** Records an `openChooser` entry and answers at once with the next scripted file. */
    void chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                const juce::String& patterns, juce::Component* parent,
                                std::function<void (std::optional<juce::File>)> onChosen) override;

    /** Records the page (as a `browser` entry whose message is the address) and answers `browserOpens`. */
    bool openInBrowser (const juce::URL& url) override;
    /** Records the file (as a `fileManager` entry whose location is the file). */
    void revealInFileManager (const juce::File& file) override;
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, bool warnAboutOverwriting) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override;

    /** Closes at once with the next scripted answer (after `whileDialogOpen`, when set, has run as
        if the user were still typing); without one it is cancelled with the texts it showed.
    */
    void editSongInfo (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                       const juce::String& artist, SongInfoCallback onClose) override;

    /** As editSongInfo: closes at once with the next scripted answer (after `whileDialogOpen`, when set,
        has run); without one it is cancelled with the texts it showed.
    */
    void editLyricTrackInfo (const juce::String& windowTitle, const juce::String& title, const juce::String& album,
                             const juce::String& artist, LyricTrackInfoCallback onClose) override;

    /** Records the dialog and keeps it open until the test closes it (dismissAudioSettings); the
        device manager must outlive that.
    */
    juce::Component* showAudioDeviceSettings (const juce::String& title, juce::AudioDeviceManager& deviceManager,
                                  juce::Component* owner, std::function<void()> onDismissed) override;

    /** Closes the oldest audio settings dialog still open, as the user would; false when none is open. */
    bool dismissAudioSettings();

    /** Runs the work on a thread of its own and keeps the message loop turning until it has ended, as
        the modal window does; the bar's positions are kept in `progressValues`.
    */
    void runWithProgressWindow (const juce::String& title, ProgressWork work) override;

    /** Starts the thread (without a window), keeps the message loop turning until it has ended, then
        calls its threadComplete as the window's timer would. Recorded as a `progressWindow` entry
        whose title is the window's. With `dismissProgressWindows` set, the window is taken away as
        soon as the thread has started (as quitting the application does): the thread is told to
        stop, and threadComplete hears that it was cancelled. With `realProgressWindows` set it launches the thread as the
        application does instead: the modal window opens and the call returns at once; the window's
        timer ends it, and dismissing the window (as a quit does) stops the thread.
    */
    void launchThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread) override;

    /** Closes at once with the next scripted answer (cancelled when none is left), after
        `whileExportAudioOpen`, when set, has run as if the user were still choosing; the options it
        was opened with are kept in `exportOptionsShown`.
    */
    void showExportAudioDialog (const juce::String& defaultPath, const AudioExportOptions& options,
                                ExportAudioCallback onClose) override;

    /** Records the tip (`title` the window title, `message` the tip's title, `buttons` its buttons) and
        closes it at once with the next scripted answer (nothing chosen when none is left), after
        `whileDialogOpen`, when set, has run.
    */
    void showTip (const AppTip& tip, juce::Component* parent, TipCallback onClose) override;

    /** The dialogs shown so far of one kind. */
    std::vector<Shown> shownOfKind (Kind kind) const;

    /** Forgets what was shown and what was scripted. */
    void reset();

    /** Answers the oldest asynchronous question still open, as the user closing it would; false when none is open. */
    bool answerPending (bool affirmative);

    std::deque<bool> answers;
    std::deque<int> choices;
    std::deque<std::optional<juce::File>> files;
    std::deque<SongInfoAnswer> songInfoAnswers;
    /// what happens (once) while the next song-information or lyrics-information dialog, tip or save
    /// chooser is open, as if the user were still reading it: a song switch that playlist playback
    /// makes meanwhile, say
    std::function<void()> whileDialogOpen;
    std::deque<LyricTrackInfoAnswer> lyricTrackInfoAnswers;
    std::deque<ExportAudioAnswer> exportAudioAnswers;
    std::function<void()> whileExportAudioOpen; ///< what happens while the next audio-export dialog is open
    std::vector<AudioExportOptions> exportOptionsShown;
    std::deque<AppTipResult> tipAnswers;
    std::vector<AppTip> tips;
    std::vector<double> progressValues;
    bool progressWorkRanOnMessageThread = false;
    bool browserOpens = true;
    bool dismissProgressWindows = false;
    bool realProgressWindows = false;
    std::vector<Shown> shown;

    /** The owners that the audio settings dialogs were centred over, in the order they were shown. */
    std::vector<juce::Component*> audioSettingsOwners;

    /** The dismissals still owed to open audio settings dialogs, oldest first. */
    std::deque<std::function<void()>> pendingAudioSettings;

    /** The answers still owed to asynchronous questions, oldest first. */
    std::deque<std::function<void (bool)>> pendingAnswers;

private:
    std::optional<juce::File> nextFile();
};
} // namespace lyrevale::test
