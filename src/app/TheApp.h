#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MainWindow;

/** The single application object. It owns the models, managers, windows and the audio engine
    for the whole run; every subsystem reaches it through getTheApp().
*/
class TheApp : public juce::JUCEApplication
{
public:
    TheApp();
    ~TheApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    static const juce::String applicationName;
    static const juce::String applicationVersion;

private:
    std::unique_ptr<MainWindow> mainWindow;
    juce::ApplicationCommandManager commandManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheApp)
};

/** The running application object, or nullptr outside the application (in tests, for instance). */
TheApp* getTheApp();
