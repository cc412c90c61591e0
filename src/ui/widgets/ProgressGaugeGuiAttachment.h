#pragma once

#include "jobs/ProgressMonitorTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** Base of the small components that a background job puts into the window while it runs. */
class GuiAttachment : public juce::Component
{
};

/** A job's gauge, 250 x 25: its title, a progress bar (the busy animation while the job cannot tell
    its progress, the remaining time when the job estimates it) and, where wanted, an "X" that asks
    the job to stop. It polls its task 25 times a second. Message thread only.
*/
class ProgressGaugeGuiAttachment : public GuiAttachment, private juce::Timer
{
public:
    ProgressGaugeGuiAttachment (const juce::String& title, std::shared_ptr<ProgressMonitorTask> task,
                                bool showAbortButton, bool hostFlag);
    ~ProgressGaugeGuiAttachment() override;

    /** Shows the busy animation whatever the task reports. */
    void setIndeterminate (bool indeterminate);

    /** "m:ss" or "h:mm:ss" of a time in milliseconds (rounded up to whole seconds); empty when negative. */
    static juce::String formatRemainingTime (juce::int64 milliseconds);

    /** What the gauge shows now: the bar's value (negative: busy), whether it shows a percentage and its text. */
    double getDisplayedProgress() const noexcept { return displayedProgress; }
    bool isShowingPercentage() const noexcept { return showingPercentage; }
    const juce::String& getBarText() const noexcept { return barText; }

    const std::shared_ptr<ProgressMonitorTask>& getTask() const noexcept { return task; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::TextButton& getAbortButton() noexcept { return abortButton; }
    juce::ProgressBar& getProgressBar() noexcept { return bar; }
    bool getHostFlag() const noexcept { return hostFlag; }

    /** Reads the task again (the timer does this 25 times a second). */
    void refresh();

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override { refresh(); }

    std::shared_ptr<ProgressMonitorTask> task;
    juce::Label titleLabel;
    double displayedProgress = 0.0;
    juce::ProgressBar bar { displayedProgress };
    juce::TextButton abortButton { "X" };
    bool isSeparateTracks = false;
    bool forceIndeterminate = false;
    bool hostFlag = false;
    bool showingPercentage = true;
    juce::String barText;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressGaugeGuiAttachment)
};
