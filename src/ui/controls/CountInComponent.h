#pragma once

#include "ui/controls/SliderWithOnlyTextField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MetronomeDataModel;
class TransportModel;

/** The count-in: a box in the middle of the main view that shows the beat numbers while the
    metronome clicks the bars before playback, then starts playback on the beat. It covers its
    parent while it runs; Space or Escape ends it at once and starts playback. Message thread only.
*/
class CountInComponent : public juce::Component, private juce::Timer
{
public:
    enum State
    {
        idle = 0,
        starting = 1,
        counting = 2,
        lastClickHeard = 4,
        finishing = 5,
        finished = 6
    };

    /** Where the clicks come from: install a tick callback (tick index) for the count-in's number
        of clicks, after which the clicks stop by themselves, or remove it with nullptr.
    */
    using TickSource = std::function<void (std::function<void (int)> callback, int numClicks)>;

    CountInComponent (MetronomeDataModel& metronome, TransportModel& transport);
    ~CountInComponent() override;

    /** Starts counting in over `parent`, the box centred on `centre` (parent coordinates).
        `subdivision` clicks make one beat; `tickPeriod` is the seconds between clicks and
        `totalTicks` the clicks before playback.
    */
    void StartCountIn (juce::Component& parent, juce::Point<float> centre, int numBars, int beatsPerBar,
                       float beatPeriod, float tempo, float unused, int subdivision, float tickPeriod,
                       int totalTicks);

    /** By default the song player's metronome source; tests give their own. */
    void setTickSource (TickSource source) { tickSource = std::move (source); }

    /** One click of the metronome (its tick index), as the metronome source reports it. */
    void tick (int tickIndex);

    int getState() const noexcept { return countInState; }
    int getShownBeat() const noexcept { return juce::jmax (1, shownBeat); }
    int getTicksCounted() const noexcept { return ticksCounted; }
    int getRemainingTicks() const noexcept { return remainingTicks; }
    juce::Rectangle<float> getCountInBox() const noexcept { return countInBox; }

    /** True once the ticks of the bar before the start beat have run out (limegreen outline). */
    bool isInPartialBar() const noexcept { return ticksCounted > subdivision * numBars * beatsPerBar; }

    /** Runs the state machine's next step now, as the timer would. */
    void step() { timerCallback(); }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void timerCallback() override;
    void installTickCallback (std::function<void (int)> callback, int numClicks = 0);

    MetronomeDataModel& metronome;
    TransportModel& transport;
    juce::Font font;
    juce::Rectangle<float> countInBox;
    int countInState = idle;
    bool wasMetronomeOn = false;
    int shownBeat = 1;
    int beatsPerBar = 4;
    int numBars = 1;
    float tempo = 0.0f;
    float tickPeriod = 0.0f;
    int remainingTicks = 0;
    int ticksCounted = 0;
    int subdivision = 0;
    TickSource tickSource;

    JUCE_DECLARE_WEAK_REFERENCEABLE (CountInComponent)
    JUCE_DECLARE_NON_COPYABLE (CountInComponent)
};

/** The count-in menu's item: the number of count-in bars, 1 to 8. */
class CountInOptionsPopup : public juce::PopupMenu::CustomComponent
{
public:
    explicit CountInOptionsPopup (MetronomeDataModel& metronome);

    SliderWithOnlyTextField& getNumBarsBox() noexcept { return numBarsBox; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void getIdealSize (int& idealWidth, int& idealHeight) override;

private:
    juce::Label label { "lbl", "Number of count-in bars:" };
    SliderWithOnlyTextField numBarsBox { "numbars", 1, 8 };
    MetronomeDataModel& metronome;
};
