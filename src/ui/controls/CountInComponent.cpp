/*
 * Runs a count-in as a small state machine with two inputs: metronome clicks, which arrive through
 * tick(), and a timer, which carries it from state to state. StartCountIn installs the click
 * callback and starts the timer, and the first timer step starts the clicks. The last click leads
 * through a timed wait to the finishing step, which starts the transport and restores the
 * metronome. The popup item at the end edits the number of count-in bars in the metronome model.
 */
#include "ui/controls/CountInComponent.h"

#include "audio/DspProcessor.h"
#include "audio/MetronomeAudioSource.h"
#include "audio/SongAudioPlayer.h"
#include "document/AppContext.h"
#include "document/TransportModel.h"
#include "models/MetronomeDataModel.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace detail
{
static MetronomeAudioSource* getPlayerMetronome()
{
    // Each link of this chain can be null, and the cast gives null for a source of another type,
    // so the caller has a single check to make.
    auto* context = AppContext::getInstance();
    auto* player = context != nullptr ? context->getSongAudioPlayer() : nullptr;
    return player != nullptr ? dynamic_cast<MetronomeAudioSource*> (player->getDspProcessor().getMetronomeSource())
                             : nullptr;
}
} // namespace detail

CountInComponent::CountInComponent (MetronomeDataModel& metronomeModel, TransportModel& transportModel)
    : metronome (metronomeModel),
      transport (transportModel),
      font (juce::Font (72.0f, juce::Font::bold))
{
    tickSource = [] (std::function<void (int)> callback, int numClicks)
    {
        if (auto* source = detail::getPlayerMetronome())
        {
            if (callback != nullptr)
                source->setBeatCallback (std::move (callback), numClicks);
            else
                source->clearBeatCallback();
        }
    };
    setWantsKeyboardFocus (true);
}

CountInComponent::~CountInComponent()
{
    // Deletion can come in the middle of a count-in: the timer and the click callback are stopped
    // before the model is told that it no longer runs.
    stopTimer();
    installTickCallback (nullptr);
    metronome.setCountInRunning (false);
}

void CountInComponent::installTickCallback (std::function<void (int)> callback, int numClicks)
{
    if (tickSource != nullptr)
        tickSource (std::move (callback), numClicks);
}

void CountInComponent::StartCountIn (juce::Component& parent, juce::Point<float> centre, int bars, int beats,
                                     float, float bpm, float, int clicksPerBeat, float secondsPerTick, int totalTicks)
{
    // Read before the count-in changes the metronome: timerCallback switches it off after the last
    // click and restores it from this value.
    wasMetronomeOn = metronome.metronomeEnabled.get() || metronome.metronomeAutoOnPlay.get();
    metronome.setCountInRunning (true);

    numBars = bars;
    beatsPerBar = beats;
    tempo = bpm;
    subdivision = juce::jmax (1, clicksPerBeat);
    tickPeriod = secondsPerTick;
    remainingTicks = totalTicks;
    ticksCounted = 0;
    // Zero lets the first click on a beat show 1; until then getShownBeat() gives 1 as well.
    shownBeat = 0;

    setBounds (parent.getLocalBounds());
    parent.addAndMakeVisible (this);
    countInBox = { centre.x - 100.0f, centre.y - 60.0f, 200.0f, 120.0f };

    // The tick source holds the callback and may outlive this component, so it gets a weak
    // reference instead of a plain pointer.
    juce::WeakReference<CountInComponent> weakThis (this);
    installTickCallback (
        [weakThis] (int tickIndex)
        {
            if (weakThis != nullptr)
                weakThis->tick (tickIndex);
        },
        totalTicks);

    // The callback is in place before the first timer step starts the clicks, so the first click
    // is counted too.
    countInState = starting;
    startTimer (100);
}

void CountInComponent::tick (int tickIndex)
{
    // A click that arrives after the last one or after a key press must not change the counters or
    // restart the timer.
    if (countInState != starting && countInState != counting)
        return;

    ++ticksCounted;
    --remainingTicks;

    // Only clicks that fall on a beat advance the number. With 2 clicks per beat and 4 beats, tick
    // indices 0, 2, 4 and 6 show 1 to 4, and index 8 wraps to 1.
    if (tickIndex % subdivision == 0 && ++shownBeat > beatsPerBar)
        shownBeat = 1;

    if (remainingTicks <= 0)
    {
        installTickCallback (nullptr);
        countInState = lastClickHeard;
        startTimer (40);
    }
}

void CountInComponent::timerCallback()
{
    switch (countInState)
    {
        case starting:
            grabKeyboardFocus();
            metronome.startCountIn (tempo, beatsPerBar);
            countInState = counting;
            startTimerHz (30);
            break;

        case lastClickHeard:
            metronome.setEnabled (false);
            // Waits out the rest of the last click's period, less a few milliseconds. At 0.5 s per
            // tick this is 455 ms after the 40 ms already waited, so playback starts 495 ms after
            // the click. A period of 45 ms or less gives 1 ms.
            startTimer (juce::jmax (1, juce::roundToInt ((tickPeriod - 0.045f) * 1000.0f)));
            countInState = finishing;
            break;

        case finishing:
        {
            stopTimer();
            countInState = finished;
            if (wasMetronomeOn)
                metronome.setCountInActive (false);

            // Playback starts before the metronome comes back on, so that its clicks follow the
            // song's beats from the start beat rather than starting once more on a tempo of their own.
            transport.setPlayState ((int) PlayState::playing);
            metronome.setEnabled (wasMetronomeOn);
            metronome.setCountInRunning (false);
            if (auto* parent = getParentComponent())
                parent->removeChildComponent (this);
            // The box has left its parent, so the repaint below is skipped.
            return;
        }

        default: break;
    }

    // tick() does not repaint; these timer steps, 30 a second while counting, bring a new beat
    // number to the screen.
    if (countInState != finished)
        repaint (countInBox.toNearestInt());
}

bool CountInComponent::keyPressed (const juce::KeyPress& key)
{
    if ((key == juce::KeyPress::spaceKey || key == juce::KeyPress::escapeKey)
        && countInState >= starting && countInState < finished)
    {
        // Ends the count-in through the normal finishing step 1 ms later, so the metronome is
        // restored in the same way as after the last click.
        installTickCallback (nullptr);
        countInState = finishing;
        startTimer (1);
    }
    // Other keys are consumed too and do not reach the parent during the count-in.
    return true;
}

void CountInComponent::paint (juce::Graphics& g)
{
    if (countInState < starting || countInState > finishing)
        return;

    // A 200 x 120 box gives 196 x 116 here. The 4 pixel outline straddles that edge, so it stays
    // inside countInBox, the area that timerCallback repaints.
    const auto box = countInBox.reduced (2.0f).withWidth (juce::jmax (0.0f, countInBox.getWidth() - 4.0f))
                         .withHeight (juce::jmax (0.0f, countInBox.getHeight() - 4.0f));
    g.setColour (ThemeColours::find (*this, ThemeColours::onPrimary));
    g.fillRoundedRectangle (box, 8.0f);

    g.setColour (isInPartialBar() ? juce::Colours::limegreen : ThemeColours::find (*this, ThemeColours::controlPrimary));
    g.drawRoundedRectangle (box, 8.0f, 4.0f);

    g.setFont (font);
    g.setColour (ThemeColours::find (*this, ThemeColours::controlPrimary));
    g.drawText (juce::String (getShownBeat()), countInBox, juce::Justification::centred, false);
}

//==============================================================================
CountInOptionsPopup::CountInOptionsPopup (MetronomeDataModel& metronomeModel)
    : juce::PopupMenu::CustomComponent (false), metronome (metronomeModel)
{
    numBarsBox.setTooltip ("The number of bars to count-in before playing");
    numBarsBox.setValue (metronome.countInNumBars, juce::sendNotificationAsync);
    // Changes go straight to the model. The item is built with automatic triggering off, so a
    // click on it does not close the menu.
    numBarsBox.onValueChange = [this] { metronome.setCountInNumBars ((int) numBarsBox.getValue()); };

    addAndMakeVisible (label);
    addAndMakeVisible (numBarsBox);
}

void CountInOptionsPopup::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::onPrimary));
}

void CountInOptionsPopup::resized()
{
    // At the ideal 225 x 60 the row starts at y 18 and is 24 high; the label spans x 10 to 160 and
    // the box takes the remaining 65 pixels.
    const auto r = getLocalBounds();
    const int a = juce::jmin (r.getHeight() - 20, 8);
    const int top = r.getY() + 10 + a;
    const int height = juce::jmin (r.getHeight() - 20 - a, 24);
    const int labelWidth = juce::jmin (r.getWidth() - 20, 150);
    label.setBounds (r.getX() + 10, top, labelWidth, height);
    const int boxX = label.getRight();
    numBarsBox.setBounds (boxX, top, juce::jmin (r.getRight() - boxX, 80), height);
}

void CountInOptionsPopup::getIdealSize (int& idealWidth, int& idealHeight)
{
    idealWidth = 225;
    idealHeight = 60;
}
