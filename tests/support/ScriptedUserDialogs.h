#pragma once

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
        saveChooser,
        openChooser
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

    /** Records the page (as a `browser` entry whose message is the address) and answers `browserOpens`. */
    bool openInBrowser (const juce::URL& url) override;
    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, bool warnAboutOverwriting) override;
    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override;

    /** The dialogs shown so far of one kind. */
    std::vector<Shown> shownOfKind (Kind kind) const;

    /** Forgets what was shown and what was scripted. */
    void reset();

    /** Answers the oldest asynchronous question still open, as the user closing it would; false when none is open. */
    bool answerPending (bool affirmative);

    std::deque<bool> answers;
    std::deque<int> choices;
    std::deque<std::optional<juce::File>> files;
    bool browserOpens = true;
    std::vector<Shown> shown;

    /** The answers still owed to asynchronous questions, oldest first. */
    std::deque<std::function<void (bool)>> pendingAnswers;

private:
    std::optional<juce::File> nextFile();
};
} // namespace lyrevale::test
