#pragma once

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "QuietDialogs.h"

/** The application context of a benchmark: its own model store, no settings, dialogs nobody answers
    and, when they are set, a main window and a job pool. Installed for its lifetime.
*/
struct QuietAppContext final : public AppContext
{
    QuietAppContext() { AppContext::setInstance (this); }
    ~QuietAppContext() override { AppContext::setInstance (nullptr); }

    DataModelStore& getDataModelStore() override { return store; }
    AppSettings* getAppSettings() override { return nullptr; }
    UserDialogs& getUserDialogs() override { return dialogs; }
    juce::Component* getMainWindowComponent() override { return mainWindow; }
    ProgressMonitoredThreadPool* getJobPool() override { return jobPool; }

    DataModelStore store;
    QuietDialogs dialogs;
    juce::Component* mainWindow = nullptr;
    ProgressMonitoredThreadPool* jobPool = nullptr;
};
