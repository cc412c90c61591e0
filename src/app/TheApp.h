#pragma once

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "jobs/ProgressMonitoredThreadPool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AppSettings;
class MainWindow;

/** The single application object. It owns the models, managers, windows and the audio engine
    for the whole run; every subsystem reaches it through getTheApp().
*/
class TheApp : public juce::JUCEApplication
             , public AppContext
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

    // AppContext
    DataModelStore& getDataModelStore() override { return dataModelStore; }
    AppSettings* getAppSettings() override { return appSettings.get(); }
    juce::ApplicationCommandManager* getCommandManager() override { return &commandManager; }
    ProgressMonitoredThreadPool* getJobPool() override { return &jobPool; }
    bool isShuttingDown() const override { return shuttingDown; }

    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }

    static const juce::String applicationName;
    static const juce::String applicationVersion;

private:
    std::unique_ptr<MainWindow> mainWindow;
    DataModelStore dataModelStore;
    ProgressMonitoredThreadPool jobPool { ProgressMonitoredThreadPool::defaultNumberOfWorkers };
    bool shuttingDown = false;
    juce::ApplicationCommandManager commandManager;
    std::unique_ptr<AppSettings> appSettings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TheApp)
};

/** The running application object, or nullptr outside the application (in tests, for instance). */
TheApp* getTheApp();
