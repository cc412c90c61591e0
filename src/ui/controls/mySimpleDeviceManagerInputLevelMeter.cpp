/*
 * Polls the audio input level on a timer and repaints when it has moved noticeably.
 */
#include "ui/controls/mySimpleDeviceManagerInputLevelMeter.h"

#include <cmath>

mySimpleDeviceManagerInputLevelMeter::mySimpleDeviceManagerInputLevelMeter (juce::AudioDeviceManager& manager)
    : deviceManager (manager)
    , inputLevelGetter (manager.getInputLevelGetter())
{
    startTimerHz (20);
}

mySimpleDeviceManagerInputLevelMeter::~mySimpleDeviceManagerInputLevelMeter() = default;

void mySimpleDeviceManagerInputLevelMeter::timerCallback()
{
    if (!isShowing())
    {
        level = 0.0;
        return;
    }

    const auto newLevel = inputLevelGetter->getCurrentLevel();
    // The stored level changes together with the repaint, so small steps add up until they pass
    // 0.005.
    if (std::abs (level - newLevel) > 0.005)
    {
        level = newLevel;
        repaint();
    }
}

// A level of 0.001 draws as 0.1; the 1.0e-9 floor avoids log of zero.
void mySimpleDeviceManagerInputLevelMeter::paint (juce::Graphics& g)
{
    // The cube root lifts quiet inputs into view.
    getLookAndFeel().drawLevelMeter (g, getWidth(), getHeight(),
                                     (float) std::exp (std::log (juce::jmax (level, 1.0e-9)) / 3.0));
}
