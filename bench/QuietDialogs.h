#pragma once

#include "document/UserDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The dialogs of a benchmark, where nobody answers: every question is answered "no", choosers
    choose nothing, notices are only kept, and progress work and progress threads run at once
    without a window.
*/
class QuietDialogs final : public UserDialogs
{
public:
    bool askOkCancel (const juce::String&, const juce::String&, const juce::String&, const juce::String&) override
    {
        return false;
    }
    int askYesNoCancel (const juce::String&, const juce::String&, const juce::String&, const juce::String&,
                        const juce::String&) override
    {
        return 0;
    }
    void showNotice (const juce::String&, const juce::String& message, const juce::String&) override
    {
        lastNotice = message;
    }
    std::optional<juce::File> chooseFileToSave (const juce::String&, const juce::File&, const juce::String&,
                                                bool) override
    {
        return std::nullopt;
    }
    std::optional<juce::File> chooseFileToOpen (const juce::String&, const juce::File&, const juce::String&) override
    {
        return std::nullopt;
    }
    void runWithProgressWindow (const juce::String&, ProgressWork work) override
    {
        work ([] (double) {});
    }
    void launchThreadWithProgressWindow (juce::ThreadWithProgressWindow& thread) override
    {
        thread.startThread();
        while (thread.isThreadRunning())
            juce::Thread::sleep (1);
        thread.threadComplete (false);
    }

    juce::String lastNotice;
};
