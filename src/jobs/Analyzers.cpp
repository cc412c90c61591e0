/*
 * Keeps one process-wide running flag per kind of analysis and one idle flag, and asks the command
 * manager for a refresh after each write. Both setters store first and refresh second, so command
 * states queried because of the refresh see the new value.
 */
#include "jobs/Analyzers.h"

#include "document/AppContext.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool Analyzers::beatsRunning = false;
bool Analyzers::sectionsRunning = false;
bool Analyzers::chordsRunning = false;
bool Analyzers::keyRunning = false;
bool Analyzers::analysisIdle = false;

bool* Analyzers::findRunningFlag (int kind)
{
    switch (kind)
    {
        case (int) AnalysisKind::beats:
            return &beatsRunning;
        case (int) AnalysisKind::sections:
            return &sectionsRunning;
        case (int) AnalysisKind::chords:
            return &chordsRunning;
        case (int) AnalysisKind::key:
            return &keyRunning;
        default:
            return nullptr;
    }
}

bool Analyzers::isAnalysisRunning (int kind)
{
    auto* flag = findRunningFlag (kind);
    // A kind without a flag reads as not running, so kind 7 gives false.
    return flag != nullptr && *flag;
}

void Analyzers::setAnalysisRunning (AnalysisKind kind, bool running)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (auto* flag = findRunningFlag ((int) kind))
        *flag = running;

    refreshCommands();
}

bool Analyzers::isAnalysisIdle()
{
    return analysisIdle;
}

void Analyzers::setStatusAndRefreshCommands (bool idle)
{
    JUCE_ASSERT_MESSAGE_THREAD

    analysisIdle = idle;
    refreshCommands();
}

void Analyzers::refreshCommands()
{
    // Without an application context or command manager the flag change still stands and just the
    // refresh is left out.
    if (auto* context = AppContext::getInstance())
        if (auto* commands = context->getCommandManager())
            commands->commandStatusChanged();
}
