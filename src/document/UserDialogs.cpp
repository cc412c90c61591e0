#include "document/UserDialogs.h"

#include "document/AppContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace detail
{
class FrameworkUserDialogs final : public UserDialogs
{
public:
    bool askOkCancel (const juce::String& title, const juce::String& message, const juce::String& affirmativeButton,
                      const juce::String& negativeButton) override
    {
        return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                                   affirmativeButton, negativeButton, nullptr, nullptr);
    }

    void askOkCancelAsync (const juce::String& title, const juce::String& message,
                           const juce::String& affirmativeButton, const juce::String& negativeButton,
                           std::function<void (bool)> onAnswer) override
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (title)
                                 .withMessage (message)
                                 .withButton (affirmativeButton)
                                 .withButton (negativeButton);
        juce::AlertWindow::showAsync (options,
                                      [onAnswer = std::move (onAnswer)] (int result)
                                      {
                                          if (onAnswer != nullptr)
                                              onAnswer (result == 1);
                                      });
    }

    int askYesNoCancel (const juce::String& title, const juce::String& message, const juce::String& firstButton,
                        const juce::String& secondButton, const juce::String& cancelButton) override
    {
        return juce::AlertWindow::showYesNoCancelBox (juce::MessageBoxIconType::WarningIcon, title, message,
                                                      firstButton, secondButton, cancelButton, nullptr, nullptr);
    }

    void showNotice (const juce::String& title, const juce::String& message, const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, buttonText);
    }

    void showNoticeThen (const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onDismissed) override
    {
        const auto options = juce::MessageBoxOptions()
                                 .withIconType (juce::MessageBoxIconType::WarningIcon)
                                 .withTitle (title)
                                 .withMessage (message)
                                 .withButton (buttonText.isNotEmpty() ? buttonText : TRANS ("OK"));
        juce::AlertWindow::showAsync (options,
                                      [onDismissed = std::move (onDismissed)] (int)
                                      {
                                          if (onDismissed != nullptr)
                                              onDismissed();
                                      });
    }

    void showInformation (const juce::String& title, const juce::String& message,
                          const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::InfoIcon, title, message, buttonText);
    }

    std::optional<juce::File> chooseFileToSave (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns, bool warnAboutOverwriting) override
    {
        juce::FileChooser chooser (title, initialLocation, patterns);
        if (!chooser.browseForFileToSave (warnAboutOverwriting))
            return std::nullopt;
        return chooser.getResult();
    }

    std::optional<juce::File> chooseFileToOpen (const juce::String& title, const juce::File& initialLocation,
                                                const juce::String& patterns) override
    {
        juce::FileChooser chooser (title, initialLocation, patterns);
        if (!chooser.browseForFileToOpen())
            return std::nullopt;
        return chooser.getResult();
    }
};
} // namespace detail

void UserDialogs::askOkCancelAsync (const juce::String& title, const juce::String& message,
                                    const juce::String& affirmativeButton, const juce::String& negativeButton,
                                    std::function<void (bool)> onAnswer)
{
    const auto answer = askOkCancel (title, message, affirmativeButton, negativeButton);
    if (onAnswer != nullptr)
        onAnswer (answer);
}

void UserDialogs::showNoticeThen (const juce::String& title, const juce::String& message,
                                  const juce::String& buttonText, std::function<void()> onDismissed)
{
    showNotice (title, message, buttonText);
    if (onDismissed != nullptr)
        onDismissed();
}

void UserDialogs::showInformation (const juce::String& title, const juce::String& message,
                                   const juce::String& buttonText)
{
    showNotice (title, message, buttonText);
}

bool UserDialogs::openInBrowser (const juce::URL& url)
{
    return url.launchInDefaultBrowser();
}

UserDialogs& UserDialogs::getStandard()
{
    static detail::FrameworkUserDialogs dialogs;
    return dialogs;
}

UserDialogs& getUserDialogs()
{
    if (auto* context = AppContext::getInstance())
        return context->getUserDialogs();
    return UserDialogs::getStandard();
}
