#include "app/TheApp.h"

#include "app/MainWindow.h"
#include "settings/AppSettings.h"
#include "stems/SharedOrtEnvironment.h"

const juce::String TheApp::applicationName{ "Lyrevale Pro 5" };
const juce::String TheApp::applicationVersion{ "5.2.00" };

TheApp::TheApp()
{
    AppContext::setInstance (this);
}

TheApp::~TheApp()
{
    appSettings.reset();
    AppContext::setInstance (nullptr);
}

const juce::String TheApp::getApplicationName()
{
    return applicationName;
}

const juce::String TheApp::getApplicationVersion()
{
    return applicationVersion;
}

bool TheApp::moreThanOneInstanceAllowed()
{
    // Every start is an independent process; nothing is forwarded between instances.
    return true;
}

void TheApp::initialise (const juce::String&)
{
    appSettings = std::make_unique<AppSettings> (AppSettings::getDefaultOptions());
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), commandManager);
}

void TheApp::shutdown()
{
    shuttingDown = true;
    mainWindow.reset();

    if (jobPool.getThreadPool().getNumJobs() > 0)
        jobPool.StopAllJobs ({});

    appSettings.reset();
    releaseSharedOrtEnv();
}

void TheApp::anotherInstanceStarted (const juce::String&) {}

void TheApp::systemRequestedQuit()
{
    quit();
}

TheApp* getTheApp()
{
    return dynamic_cast<TheApp*> (juce::JUCEApplication::getInstance());
}
