#pragma once

#include "document/TransportModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"

#include <functional>

/** Ties the transport's loop to the practice tools: every finished loop pass advances the phrase
    trainer's tempo, the key trainer's key or the plain repeat counter ("LooperCurrentLoop" against
    "LooperNumRepeats"), and once the repeats are used up playback pauses at the loop end or the
    loop moves on by the transport's loop mode. It keeps the two trainers mutually exclusive,
    suspends the running trainer while looping is off and resumes it when looping comes back.

    It owns no component: what it switches on the Tools tab (the loop's repeat controls, the speed
    slider, the semitone stepper) it reaches through the hooks of Controls, each of which may be
    empty. Message thread only.
*/
class PlayroomController : private TransportModel::Listener,
                           private PhraseTrainerDataModel::Listener,
                           private KeyTrainerDataModel::Listener
{
public:
    /** The controls that a running trainer owns; each hook takes whether the control is enabled. */
    struct Controls
    {
        std::function<void (bool)> setRepeatControlsEnabled;
        std::function<void (bool)> setSpeedEnabled;
        std::function<void (bool)> setSemitonesEnabled;
    };

    /** Which trainer was on when looping last stopped. */
    enum class Trainer
    {
        none = 0,
        phrase = 1,
        key = 2
    };

    PlayroomController (PhraseTrainerDataModel& phraseModel, KeyTrainerDataModel& keyModel, TransportModel& transport,
                        Controls controls = {});
    ~PlayroomController() override;

    /** The phrase trainer's "Reset": back to the loop start and the start tempo. */
    void resetPhraseTrainer();

    /** The key trainer's "Reset": back to the loop start and the first key. */
    void resetKeyTrainer();

    /** A manual step of whichever trainer runs (+1 next tempo or key, -1 previous): jumps to the
        loop start and applies the step at once, in place of counting a pass. Only while looping.
    */
    void step (int direction);

    /** Starts the loop's counting over (and the running trainer), first jumping to the loop start
        when asked to.
    */
    void restartLoopCycle (bool jumpToLoopStart);
    void restartPhraseTrainer();
    void restartKeyTrainer();

    Trainer getSuspendedTrainer() const noexcept { return suspendedTrainer; }
    bool isPausedAtLoopEnd() const noexcept { return pausedAtLoopEnd; }

    // TransportModel::Listener
    void transportRestored (juce::ValueTree songTransport) override;
    void playStateChanged (int newState) override;
    void loopRegionChanged (const juce::Range<float>& region) override;
    void loopingChanged (bool isLooping) override;
    void loopRepeated() override;

private:
    // PhraseTrainerDataModel::Listener
    void phraseTrainerEnabledChanged (bool on) override;
    void phraseTrainerPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void phraseTrainerRestored (PhraseTrainerDataModel& model) override;

    // KeyTrainerDataModel::Listener
    void keyTrainerEnabledChanged (bool on) override;
    void keyTrainerPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    bool isLooping() const { return transport.isLooping.get(); }
    void jumpToLoopStart();
    void pauseAtLoopEnd();
    void runEndAction();

    /** Both ends of the loop moved: the loop went elsewhere rather than being resized. */
    static bool isMove (const juce::Range<float>& before, const juce::Range<float>& after);
    void setCurrentLoop (int loop);
    Trainer runningTrainer() const;
    static void call (const std::function<void (bool)>& hook, bool value);

    PhraseTrainerDataModel& phraseModel;
    KeyTrainerDataModel& keyModel;
    TransportModel& transport;
    Controls controls;

    Trainer suspendedTrainer = Trainer::none;
    juce::Range<float> lastLoopRegion;

    // True at first, so that the first play after the panel is built starts the loop over.
    bool pausedAtLoopEnd = true;
    int pendingStep = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayroomController)
};
