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

    void showNotice (const juce::String& title, const juce::String& message, const juce::String& buttonText) override
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message, buttonText);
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
