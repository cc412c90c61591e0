#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** A timer that calls a stored function on each tick. Idle until started with startTimer();
    stopped with stopTimer() or by destruction. A function that stops its own timer makes a
    one-shot timer. Message thread.
*/
class LambdaTimer : public juce::Timer
{
public:
    explicit LambdaTimer (std::function<void()> onTick);
    ~LambdaTimer() override;

    void timerCallback() override;

private:
    std::function<void()> function;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LambdaTimer)
};
