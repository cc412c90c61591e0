#pragma once

#include "app/TheApp.h"
#include "support/ScriptedUserDialogs.h"
#include "app/MainWindow.h"
#include "support/TemporaryFolder.h"
#include "support/TestEnvironment.h"

#include <cstdlib>

#include <functional>
#include <iostream>

namespace lyrevale::test
{
// Points the home folder (and with it the settings, logs and documents) at a temporary folder for
// the test's lifetime, as a fresh user account would have it.
class ScopedHomeFolder
{
public:
    ScopedHomeFolder()
        : previousHome (juce::SystemStats::getEnvironmentVariable ("HOME", {}))
        , previousConfig (juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {}))
    {
        ::setenv ("HOME", home.getFile().getFullPathName().toRawUTF8(), 1);
        ::unsetenv ("XDG_CONFIG_HOME");
    }

    ~ScopedHomeFolder()
    {
        ::setenv ("HOME", previousHome.toRawUTF8(), 1);
        if (previousConfig.isNotEmpty())
            ::setenv ("XDG_CONFIG_HOME", previousConfig.toRawUTF8(), 1);
    }

    juce::File settingsFolder() const { return home / ".config/Verdanta/Lyrevale Pro"; }
    juce::File operator/ (const juce::String& relativePath) const { return home / relativePath; }

private:
    juce::String previousHome, previousConfig;
    TemporaryFolder home;
};

/** One run of the application in the home folder: started, its first loop turn run, stopped at the end. */
struct ApplicationRun
{
    explicit ApplicationRun (const std::function<void (TheApp&)>& beforeFirstTurn = {})
    {
        app.setUserDialogs (&dialogs);
        app.initialise ({});
        if (beforeFirstTurn != nullptr)
            beforeFirstTurn (app);
    }

    ~ApplicationRun()
    {
        shutdown();
        std::cout.rdbuf (standardOutput);
    }

    /** Shuts the application down now (the run does it at its end otherwise); once only. */
    void shutdown()
    {
        if (!shutDown)
            app.shutdown();
        shutDown = true;
    }

    bool waitForShownSong()
    {
        return pumpMessagesUntil (
            [this] { return app.getShownSongDocument() != nullptr && !app.getMainWindow()->hasPendingSong(); }, 10000);
    }

    std::streambuf* const standardOutput = std::cout.rdbuf();
    ScriptedUserDialogs dialogs;
    TheApp app;
    bool shutDown = false;
};
} // namespace lyrevale::test
