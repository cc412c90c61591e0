/*
 * Turns the state of a watched task into what a small gauge displays. A timer calls refresh(),
 * which reads the task, works out one progress value and one text, and hands them to the bar. The
 * bar holds a reference to displayedProgress, so writing that member is what moves it, and a
 * negative value gives the busy animation. The gauge shares ownership of the task, so the task
 * lives at least as long as the gauge watches it.
 */
#include "ui/widgets/ProgressGaugeGuiAttachment.h"

#include "ui/lookandfeel/ThemeColours.h"

#include <cmath>

ProgressGaugeGuiAttachment::ProgressGaugeGuiAttachment (const juce::String& title,
                                                        std::shared_ptr<ProgressMonitorTask> taskToWatch,
                                                        bool showAbortButton, bool flag)
    : task (std::move (taskToWatch)), hostFlag (flag)
{
    isSeparateTracks = task != nullptr && juce::String (task->getName()).startsWith ("Separate Tracks");

    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    abortButton.setTooltip (TRANS ("Abort"));

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (bar);
    addAndMakeVisible (abortButton);
    // This must follow addAndMakeVisible(), which shows the button, and precede setSize(), whose
    // resized() leaves room only for a visible button.
    abortButton.setVisible (showAbortButton);
    abortButton.setWantsKeyboardFocus (false);

    abortButton.onClick = [this]
    {
        titleLabel.setText (TRANS ("Canceling..."), juce::dontSendNotification);

        if (task != nullptr)
            task->requestAbort();
    };

    setAlpha (0.95f);
    setSize (250, 25);
    refresh();
    startTimerHz (25);
}

ProgressGaugeGuiAttachment::~ProgressGaugeGuiAttachment() { stopTimer(); }

void ProgressGaugeGuiAttachment::setIndeterminate (bool indeterminate)
{
    forceIndeterminate = indeterminate;
    refresh();
}

juce::String ProgressGaugeGuiAttachment::formatRemainingTime (juce::int64 milliseconds)
{
    if (milliseconds < 0)
        return {};

    // Rounding up comes before the split, so no field can reach 60: 3599001 ms becomes 3600000,
    // giving 1 hour and 0 seconds, "1:00:00". Likewise 61500 ms gives 62 seconds, "1:02".
    const auto hours = (milliseconds + 999) / 3600000;
    const auto seconds = (milliseconds + 999) / 1000 - 3600 * hours;
    const auto minutes = seconds / 60;
    const auto secondsText = juce::String (seconds % 60).paddedLeft ('0', 2);

    if (hours == 0)
        return juce::String (minutes) + ":" + secondsText;

    return juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":" + secondsText;
}

void ProgressGaugeGuiAttachment::refresh()
{
    if (task == nullptr)
    {
        displayedProgress = forceIndeterminate ? -1.0 : 0.0;
        showingPercentage = false;
        barText.clear();
    }
    else
    {
        const auto state = task->getState();
        const auto progress = task->getProgress();
        auto timed = state == ProgressMonitorTask::showRemainingTime;
        const auto remaining = timed ? task->getRemainingTimeMs() : -1;
        // For these tasks the bar stays busy until there is something to show: progress above zero
        // and, in timed mode, a known remaining time. Writing !(progress >= 1.0) keeps NaN in the
        // test, while finished progress is never hidden.
        const auto hide = isSeparateTracks && !(progress >= 1.0)
                          && (progress <= 0.0 || std::isnan (progress) || (timed && remaining < 0));

        if (forceIndeterminate || hide || state == ProgressMonitorTask::showBusy)
        {
            displayedProgress = -1.0;
            timed = false;
        }
        else
        {
            displayedProgress = progress;
        }

        const auto shown = displayedProgress >= 0.0;
        showingPercentage = shown && !timed;
        // A timed bar whose remaining time is still negative gets an empty text, and no percentage
        // either.
        barText = showingPercentage || !timed ? juce::String() : formatRemainingTime (remaining);
    }

    // A text given to the bar switches its percentage off: the text goes first, the percentage after.
    bar.setTextToDisplay (barText);
    bar.setPercentageDisplay (showingPercentage);
    bar.repaint();
}

void ProgressGaugeGuiAttachment::resized()
{
    const auto bounds = getLocalBounds();
    const auto innerHeight = std::max (bounds.getHeight() - 6, 0);
    const auto innerWidth = std::max (bounds.getWidth() - 6, 0);
    // At 250 x 25 with a button, the inner area is 244 x 19: the label takes 100, the button 25 at
    // x = 222, and the bar the remaining 119 less 5 on each side, so 109 at x = 108.
    const auto labelWidth = std::min (innerWidth, 100);
    titleLabel.setBounds (bounds.getX() + 3, bounds.getY() + 3, labelWidth, innerHeight);

    const auto restX = bounds.getX() + 3 + labelWidth;
    auto restWidth = innerWidth - labelWidth;

    if (abortButton.isVisible())
    {
        const auto buttonWidth = std::min (restWidth, 25);
        abortButton.setBounds (restX + restWidth - buttonWidth, bounds.getY() + 3, buttonWidth, innerHeight);
        restWidth -= buttonWidth;
    }

    bar.setBounds (restX + 5, bounds.getY() + 3, std::max (restWidth - 10, 0), innerHeight);
}

void ProgressGaugeGuiAttachment::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour (findColour (ThemeColours::surface1));
    g.fillRoundedRectangle (bounds, 4.0f);
    g.setColour (findColour (ThemeColours::controlPrimary));
    g.drawRoundedRectangle (bounds, 4.0f, 1.0f);
}
