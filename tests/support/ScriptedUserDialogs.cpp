/*
 * Replaces the user's side of the application's dialogs: each call appends a record to shown, then
 * answers from the front of a queue the test filled beforehand. Calls that need an answer at once
 * fall back to a default when their queue is empty. Asynchronous questions and the audio settings
 * are instead parked in pendingAnswers and pendingAudioSettings until the test calls answerPending
 * or dismissAudioSettings. Progress work runs on a real second thread while the calling thread
 * keeps dispatching messages.
 */
#include "support/ScriptedUserDialogs.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <utility>
#include <thread>

namespace lyrevale::test
{
bool ScriptedUserDialogs::askOkCancel (const juce::String& title, const juce::String& message,
                                       const juce::String& affirmativeButton, const juce::String& negativeButton)
{
    shown.push_back ({ Kind::question, title, message, { affirmativeButton, negativeButton }, {} });
    // With nothing scripted, the question is answered as if the negative button was pressed.
    if (answers.empty())
        return false;
    const auto answer = answers.front();
    answers.pop_front();
    return answer;
}

// Returns with the question still open. It shares one queue with askQuestionAsync, so
// answerPending settles both kinds in the order they were asked.
void ScriptedUserDialogs::askOkCancelAsync (const juce::String& title, const juce::String& message,
                                            const juce::String& affirmativeButton, const juce::String& negativeButton,
                                            std::function<void (bool)> onAnswer)
{
    shown.push_back ({ Kind::asyncQuestion, title, message, { affirmativeButton, negativeButton }, {} });
    pendingAnswers.push_back (std::move (onAnswer));
}

namespace detail
{
// The handle of an open question. Closing or destroying it sets a flag shared with the queued
// answer, which may outlive the handle and still has to know that the question is gone.
class ScriptedOpenQuestion final : public UserDialogs::OpenQuestion
{
public:
    explicit ScriptedOpenQuestion (std::shared_ptr<bool> flag) : closed (std::move (flag)) {}
    ~ScriptedOpenQuestion() override { close(); }
    void close() override { *closed = true; }

private:
    std::shared_ptr<bool> closed;
};
} // namespace detail

// The caller has to keep the returned handle for as long as it wants an answer: dropping it closes
// the question, and onAnswer is then not called.
std::unique_ptr<UserDialogs::OpenQuestion> ScriptedUserDialogs::askQuestionAsync (
    const juce::String& title, const juce::String& message, const juce::String& firstButton,
    const juce::String& secondButton, juce::Component*, std::function<void (int)> onAnswer)
{
    shown.push_back ({ Kind::asyncQuestion, title, message, { firstButton, secondButton }, {} });
    auto closed = std::make_shared<bool> (false);
    // A closed question stays in the queue. answerPending still takes it and returns true, but the
    // callback is skipped, so a test has to allow for that entry when it answers later ones.
    pendingAnswers.push_back (
        [closed, onAnswer = std::move (onAnswer)] (bool first)
        {
            if (!*closed && onAnswer != nullptr)
                onAnswer (first ? 1 : 0);
        });
    return std::make_unique<detail::ScriptedOpenQuestion> (closed);
}

void ScriptedUserDialogs::chooseFileToOpenAsync (const juce::String& title, const juce::File& initialLocation,
                                                 const juce::String& patterns, juce::Component*,
                                                 std::function<void (std::optional<juce::File>)> onChosen)
{
    shown.push_back ({ Kind::openChooser, title, patterns, {}, initialLocation });
    // Despite the asynchronous form, the answer comes before this call returns, so the file must
    // be queued beforehand. An empty queue reports no file.
    const auto file = nextFile();
    if (onChosen != nullptr)
        onChosen (file);
}

bool ScriptedUserDialogs::answerPending (bool affirmative)
{
    if (pendingAnswers.empty())
        return false;
    // Taken out of the queue before it is called, because the callback may ask another question
    // and so change the queue.
    auto onAnswer = std::move (pendingAnswers.front());
    pendingAnswers.pop_front();
    if (onAnswer != nullptr)
        onAnswer (affirmative);
    return true;
}

int ScriptedUserDialogs::askYesNoCancel (const juce::String& title, const juce::String& message,
                                         const juce::String& firstButton, const juce::String& secondButton,
                                         const juce::String& cancelButton)
{
    shown.push_back ({ Kind::question, title, message, { firstButton, secondButton, cancelButton }, {} });
    // The default 0 is what JUCE's own yes/no/cancel boxes return for cancel. Scripted numbers are
    // passed on unchanged.
    if (choices.empty())
        return 0;
    const auto choice = choices.front();
    choices.pop_front();
    return choice;
}

void ScriptedUserDialogs::showNotice (const juce::String& title, const juce::String& message,
                                      const juce::String& buttonText)
{
    shown.push_back ({ Kind::notice, title, message, { buttonText }, {} });
}

void ScriptedUserDialogs::showInformation (const juce::String& title, const juce::String& message,
                                           const juce::String& buttonText)
{
    shown.push_back ({ Kind::information, title, message, { buttonText }, {} });
}

bool ScriptedUserDialogs::openInBrowser (const juce::URL& url)
{
    // No browser is started. The address, including its parameters, goes into the record's message
    // field, and browserOpens decides the reported success.
    shown.push_back ({ Kind::browser, {}, url.toString (true), {}, {} });
    return browserOpens;
}

void ScriptedUserDialogs::revealInFileManager (const juce::File& file)
{
    shown.push_back ({ Kind::fileManager, {}, {}, {}, file });
}

std::optional<juce::File> ScriptedUserDialogs::chooseFileToSave (const juce::String& title,
                                                                 const juce::File& initialLocation,
                                                                 const juce::String& patterns,
                                                                 bool warnAboutOverwriting)
{
    shown.push_back ({ Kind::saveChooser, title, patterns, {}, initialLocation, warnAboutOverwriting });
    // The hook is emptied before it runs, so it runs once, and a dialog opened from inside it does
    // not start it again. It runs before the answer is taken, so it can still queue the file
    // returned below.
    if (auto meanwhile = std::exchange (whileDialogOpen, nullptr))
        meanwhile();
    return nextFile();
}

std::optional<juce::File> ScriptedUserDialogs::chooseFolder (const juce::String& title,
                                                             const juce::File& initialLocation)
{
    shown.push_back ({ Kind::folderChooser, title, {}, {}, initialLocation });
    return nextFile();
}

std::optional<juce::File> ScriptedUserDialogs::chooseFileToOpen (const juce::String& title,
                                                                 const juce::File& initialLocation,
                                                                 const juce::String& patterns)
{
    shown.push_back ({ Kind::openChooser, title, patterns, {}, initialLocation });
    return nextFile();
}

void ScriptedUserDialogs::editSongInfo (const juce::String& windowTitle, const juce::String& title,
                                        const juce::String& album, const juce::String& artist, SongInfoCallback onClose)
{
    shown.push_back ({ Kind::songInfo, windowTitle, {}, { title, album, artist }, {} });
    if (auto meanwhile = std::exchange (whileDialogOpen, nullptr))
        meanwhile();

    // Without a script the dialog closes with result 0 and the texts it was given. A scripted
    // answer replaces the whole set and is not merged with them, so a test must fill in each text
    // it wants kept.
    SongInfoAnswer answer { 0, title, album, artist };
    if (!songInfoAnswers.empty())
    {
        answer = songInfoAnswers.front();
        songInfoAnswers.pop_front();
    }
    if (onClose != nullptr)
        onClose (answer.result, answer.title, answer.album, answer.artist);
}

void ScriptedUserDialogs::editLyricTrackInfo (const juce::String& windowTitle, const juce::String& title,
                                              const juce::String& album, const juce::String& artist,
                                              LyricTrackInfoCallback onClose)
{
    shown.push_back ({ Kind::lyricTrackInfo, windowTitle, {}, { title, album, artist }, {} });
    if (auto meanwhile = std::exchange (whileDialogOpen, nullptr))
        meanwhile();

    // Works as in editSongInfo, with useDuration true unless a scripted answer says otherwise.
    LyricTrackInfoAnswer answer { 0, title, album, artist, true };
    if (!lyricTrackInfoAnswers.empty())
    {
        answer = lyricTrackInfoAnswers.front();
        lyricTrackInfoAnswers.pop_front();
    }
    if (onClose != nullptr)
        onClose (answer.result, answer.title, answer.album, answer.artist, answer.useDuration);
}

void ScriptedUserDialogs::showTip (const AppTip& tip, juce::Component*, TipCallback onClose)
{
    // This record holds only the tip's titles and button texts; the complete tip is kept in tips,
    // at the position matching the order of display.
    shown.push_back ({ Kind::tip, tip.windowTitle, tip.title, { tip.actionButtonText, tip.closeButtonText }, {} });
    tips.push_back (tip);
    if (auto meanwhile = std::exchange (whileDialogOpen, nullptr))
        meanwhile();

    AppTipResult answer;
    if (!tipAnswers.empty())
    {
        answer = tipAnswers.front();
        tipAnswers.pop_front();
    }
    if (onClose != nullptr)
        onClose (answer);
}

juce::Component* ScriptedUserDialogs::showAudioDeviceSettings (const juce::String& title, juce::AudioDeviceManager& deviceManager,
                                                   juce::Component* owner, std::function<void()> onDismissed)
{
    // The device may be null when none is open; the record's message is then empty.
    auto* device = deviceManager.getCurrentAudioDevice();
    shown.push_back ({ Kind::audioSettings, title, device != nullptr ? device->getName() : juce::String(), {}, {} });
    audioSettingsOwners.push_back (owner);
    pendingAudioSettings.push_back (std::move (onDismissed));
    // No component is created, so callers must cope with null. The dismissal callback waits in the
    // queue until dismissAudioSettings runs it.
    return nullptr;
}

bool ScriptedUserDialogs::dismissAudioSettings()
{
    if (pendingAudioSettings.empty())
        return false;

    // Removed before the call, so that a callback which opens the settings again adds a new entry
    // safely behind the others. audioSettingsOwners keeps its entry and remains a history of the
    // openings.
    auto onDismissed = std::move (pendingAudioSettings.front());
    pendingAudioSettings.pop_front();
    if (onDismissed != nullptr)
        onDismissed();
    return true;
}

// Must be called on the message thread, which goes on dispatching while work runs elsewhere; work
// that waits for a message to be handled would otherwise hang. An exception leaving work would end
// the program, as it would leave a thread function.
void ScriptedUserDialogs::runWithProgressWindow (const juce::String& title, ProgressWork work)
{
    shown.push_back ({ Kind::progressWindow, title, {}, {}, {} });

    // The worker uses these locals by reference, so they have to stay alive until the join below.
    std::atomic<bool> finished { false };
    juce::CriticalSection valuesLock;
    std::vector<double> values;

    // A thread joined before this returns: one still ending when the test process exits would crash it.
    std::thread worker (
        [&]
        {
            progressWorkRanOnMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
            work (
                [&] (double proportion)
                {
                    const juce::ScopedLock lock (valuesLock);
                    values.push_back (proportion);
                });
            finished = true;
        });

    // Messages are dispatched in slices of 5 ms, with the flag looked at between them.
    while (!finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    // The flag is set just before the thread ends, so there can still be something to wait for.
    // After the join, the worker's write to progressWorkRanOnMessageThread can be read here.
    worker.join();

    const juce::ScopedLock lock (valuesLock);
    // Values are appended, so two runs reporting 0.5, 1.0 and then 0.2 leave all three in that
    // order.
    progressValues.insert (progressValues.end(), values.begin(), values.end());
}

void ScriptedUserDialogs::launchThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread)
{
    auto* window = thread.getAlertWindow();
    shown.push_back ({ Kind::progressWindow, window != nullptr ? window->getName() : juce::String(), {}, {}, {} });

    if (realProgressWindows)
    {
        // The qualified name selects the base class's version; an unqualified call would come back
        // to this function.
        UserDialogs::launchThreadWithProgressWindow (thread);
        return;
    }

    thread.startThread();
    // The signal follows the start because startThread clears the exit flag, and an earlier signal
    // would be lost.
    if (dismissProgressWindows)
        thread.signalThreadShouldExit();
    // Dispatching lets the thread finish work that needs the message thread. There is no time
    // limit, so a thread that ignores the exit signal holds the test here until it ends by itself.
    while (thread.isThreadRunning())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);

    // The thread may delete itself here.
    thread.threadComplete (dismissProgressWindows);
}

void ScriptedUserDialogs::showExportAudioDialog (const juce::String& defaultPath, const AudioExportOptions& options,
                                                 ExportAudioCallback onClose)
{
    shown.push_back ({ Kind::exportAudio, "Export Audio", defaultPath, {}, juce::File() });
    exportOptionsShown.push_back (options);
    // This dialog has a hook of its own, so one set in whileDialogOpen stays waiting for another
    // dialog.
    if (auto meanwhile = std::exchange (whileExportAudioOpen, nullptr))
        meanwhile();

    // Unscripted, the dialog closes with result 0, an empty path and the options it was offered.
    ExportAudioAnswer answer { 0, {}, options };
    if (!exportAudioAnswers.empty())
    {
        answer = exportAudioAnswers.front();
        exportAudioAnswers.pop_front();
    }

    if (onClose != nullptr)
        onClose (answer.result, answer.path, answer.options);
}

// The save, open and folder choosers draw on this one queue, so files must be queued in the order
// the choosers will appear, whatever their kind.
std::optional<juce::File> ScriptedUserDialogs::nextFile()
{
    if (files.empty())
        return std::nullopt;
    auto file = files.front();
    files.pop_front();
    return file;
}

// Returns copies in the order shown, which stay valid after reset.
std::vector<ScriptedUserDialogs::Shown> ScriptedUserDialogs::shownOfKind (Kind kind) const
{
    std::vector<Shown> result;
    for (const auto& s : shown)
        if (s.kind == kind)
            result.push_back (s);
    return result;
}

void ScriptedUserDialogs::reset()
{
    answers.clear();
    choices.clear();
    files.clear();
    songInfoAnswers.clear();
    whileDialogOpen = nullptr;
    exportAudioAnswers.clear();
    whileExportAudioOpen = nullptr;
    exportOptionsShown.clear();
    tipAnswers.clear();
    tips.clear();
    progressValues.clear();
    shown.clear();
    // Callbacks still waiting are discarded without being called.
    pendingAnswers.clear();
    pendingAudioSettings.clear();
    audioSettingsOwners.clear();
    browserOpens = true;
    dismissProgressWindows = false;
    realProgressWindows = false;
}
} // namespace lyrevale::test
