/*
 * Counts the passes of the practice loop, moves a running phrase or key trainer on and carries out
 * the end action once the passes are used up. loopRepeated is the centre: it asks the phrase
 * trainer, else the key trainer, else the plain repeat count, and hands a finished cycle to
 * runEndAction. Manual steps and lowered key trainer limits go through it too. The listener
 * callbacks restart the cycle when the loop, its region or a trainer changes, and keep at most one
 * trainer switched on. Between calls, pendingStep carries a manual step and suspendedTrainer the
 * trainer to bring back with the loop.
 */
#include "ui/tools/PlayroomController.h"

PlayroomController::PlayroomController (PhraseTrainerDataModel& phrase, KeyTrainerDataModel& key,
                                        TransportModel& transportToUse, Controls controlsToUse)
    : phraseModel (phrase)
    , keyModel (key)
    , transport (transportToUse)
    , controls (std::move (controlsToUse))
{
    transport.addListener (this);
    phraseModel.addListener (this);
    keyModel.addListener (this);

    // Both memories start from the models' present state: a trainer already on is known, and the
    // first region change is compared with the real loop instead of an empty one.
    suspendedTrainer = runningTrainer();
    lastLoopRegion = transport.loopRegion.get();
}

PlayroomController::~PlayroomController()
{
    keyModel.removeListener (this);
    phraseModel.removeListener (this);
    transport.removeListener (this);
}

PlayroomController::Trainer PlayroomController::runningTrainer() const
{
    if (phraseModel.enabled.get())
        return Trainer::phrase;

    if (keyModel.enabled.get())
        return Trainer::key;

    return Trainer::none;
}

void PlayroomController::call (const std::function<void (bool)>& hook, bool value)
{
    if (hook != nullptr)
        hook (value);
}

void PlayroomController::jumpToLoopStart()
{
    transport.setPlayheadTime ((double) transport.loopRegion.get().getStart(), nullptr, false);
}

void PlayroomController::pauseAtLoopEnd()
{
    // Paused first: while playing, a seek to the loop end would count as leaving the loop.
    transport.setPlayState ((int) PlayState::stopped);
    transport.setPlayheadTime ((double) transport.loopRegion.get().getEnd(), nullptr, false);
}

void PlayroomController::setCurrentLoop (int loop)
{
    transport.looperCurrentLoop = loop;
}

//==============================================================================
void PlayroomController::resetPhraseTrainer()
{
    if (isLooping())
        jumpToLoopStart();

    restartPhraseTrainer();
}

void PlayroomController::resetKeyTrainer()
{
    if (isLooping())
        jumpToLoopStart();

    restartKeyTrainer();
}

void PlayroomController::step (int direction)
{
    if (!isLooping())
        return;

    // Set before loopRepeated, which reads it: a value other than 0 gets past the early return for
    // a trainer without repeats. A direction of 0 counts as forward.
    pendingStep = direction < 0 ? -1 : 1;
    jumpToLoopStart();
    loopRepeated();
}

void PlayroomController::restartLoopCycle (bool jumpToLoopStartFirst)
{
    if (jumpToLoopStartFirst && isLooping())
        jumpToLoopStart();

    if (!isLooping())
        return;

    if (phraseModel.enabled.get())
    {
        restartPhraseTrainer();
    }
    else if (keyModel.enabled.get())
    {
        restartKeyTrainer();
    }
    else if (transport.looperNumRepeats.get() > 0)
    {
        // A plain loop without a repeat limit never gets here, so its count is left as it is.
        pendingStep = 0;
        setCurrentLoop (1);
    }
}

void PlayroomController::restartPhraseTrainer()
{
    pendingStep = 0;
    setCurrentLoop (1);
    phraseModel.restart();

    // The trainer counts its tempo steps from 0; once it is off the plain loop counts its passes
    // from 1 again, or "Num times" would play one pass too many.
    if (!phraseModel.enabled.get())
        setCurrentLoop (1);

    phraseModel.notifyStepChanged();
}

void PlayroomController::restartKeyTrainer()
{
    pendingStep = 0;
    setCurrentLoop (1);
    keyModel.restartSequence();
    // The step notice goes out through the phrase model for the key trainer as well, just as at
    // the end of loopRepeated.
    phraseModel.notifyStepChanged();
}

//==============================================================================
void PlayroomController::loopRepeated()
{
    if (isLooping())
    {
        bool finished = false;

        if (phraseModel.enabled.get())
        {
            // With no repeats per tempo only a manual step moves the trainer on.
            if ((int) phraseModel.numRepeats.get() == 0 && pendingStep == 0)
                return;

            finished = phraseModel.advanceOnLoop (pendingStep);
            pendingStep = 0;
        }
        else if (keyModel.enabled.get())
        {
            if (keyModel.repeatKey.get() == 0 && pendingStep == 0)
                return;

            finished = keyModel.advanceOnLoop (pendingStep);
            pendingStep = 0;
            // Position 0 gives loop 1, the number restartKeyTrainer also starts from.
            setCurrentLoop (keyModel.position + 1);
        }
        else
        {
            const auto repeats = transport.looperNumRepeats.get();

            if (repeats > 0)
            {
                // With 3 repeats the count goes 1, 2, 3; the call that finds it at 3 leaves it
                // there and finishes the cycle.
                if (transport.looperCurrentLoop.get() < repeats)
                    setCurrentLoop (transport.looperCurrentLoop.get() + 1);
                else
                    finished = true;
            }
        }

        if (finished)
            runEndAction();
    }

    phraseModel.notifyStepChanged();
}

void PlayroomController::runEndAction()
{
    if (transport.loopMode.get() == LoopMode::stop)
    {
        pauseAtLoopEnd();
        // Makes the next start of playback begin a new cycle from the loop start. The pause for a
        // loop that cannot move leaves this unset, so play is not sent back.
        pausedAtLoopEnd = true;
        return;
    }

    // A loop that cannot move (the song's end) pauses where it is; play then goes on from there.
    const auto before = transport.loopRegion.get();

    if (!transport.stepLoop (true))
    {
        pauseAtLoopEnd();
        return;
    }

    // Held at the song end, a moved loop keeps its end and looks like one resized from its start,
    // which keeps the count: it starts over here all the same.
    if (!isMove (before, transport.loopRegion.get()))
        restartLoopCycle (false);
}

bool PlayroomController::isMove (const juce::Range<float>& before, const juce::Range<float>& after)
{
    // Both edges must differ: 10 to 14 becoming 14 to 18 is a move, 10 to 14 becoming 12 to 14 is
    // a resize.
    return after.getStart() != before.getStart() && after.getEnd() != before.getEnd();
}

//==============================================================================
void PlayroomController::transportRestored (juce::ValueTree)
{
    // Without this, the next loop switched on would enable a trainer remembered from before the
    // restore.
    suspendedTrainer = Trainer::none;
}

void PlayroomController::playStateChanged (int newState)
{
    if (newState == (int) PlayState::playing && pausedAtLoopEnd)
    {
        // Cleared even when the loop has been switched off meanwhile; restartLoopCycle then does
        // nothing and play goes on from the playhead.
        pausedAtLoopEnd = false;
        restartLoopCycle (true);
    }
}

void PlayroomController::loopRegionChanged (const juce::Range<float>& region)
{
    // A loop moved as a whole starts counting again; one resized from an edge keeps its count.
    if (isMove (lastLoopRegion, region))
        restartLoopCycle (false);

    lastLoopRegion = region;
}

void PlayroomController::loopingChanged (bool looping)
{
    if (looping)
    {
        if (suspendedTrainer == Trainer::phrase)
            phraseModel.setEnabled (true);
        else if (suspendedTrainer == Trainer::key)
            keyModel.setEnabled (true);

        // A plain endless loop does not pull the playhead back when looping is switched on; a
        // trainer or a repeat limit does, so that its first pass is a whole one.
        const auto jump = phraseModel.enabled.get() || keyModel.enabled.get() || transport.looperNumRepeats.get() != 0;
        restartLoopCycle (jump);
        return;
    }

    if (phraseModel.enabled.get())
    {
        phraseModel.setEnabled (false);
        // Written after setEnabled, because phraseTrainerEnabledChanged writes suspendedTrainer as
        // well and the value to keep is this one.
        suspendedTrainer = Trainer::phrase;
    }
    else if (keyModel.enabled.get())
    {
        keyModel.setEnabled (false);
        suspendedTrainer = Trainer::key;
    }
    else
    {
        suspendedTrainer = Trainer::none;
    }
}

void PlayroomController::phraseTrainerEnabledChanged (bool on)
{
    if (on)
    {
        suspendedTrainer = Trainer::phrase;
        keyModel.setEnabled (false);

        if (isLooping())
            jumpToLoopStart();
    }
    else if (isLooping())
    {
        // A trainer switched off during the loop stays off when looping is next switched on. One
        // switched off because the loop ended skips this branch and stays remembered.
        suspendedTrainer = Trainer::none;
    }

    restartPhraseTrainer();
    // Comes after the key trainer is switched off: keyTrainerEnabledChanged frees the repeat
    // controls for a trainer going off, and the lock for this one has to be the last word.
    call (controls.setRepeatControlsEnabled, !on);
    call (controls.setSpeedEnabled, !on);
}

void PlayroomController::keyTrainerEnabledChanged (bool on)
{
    if (on)
    {
        suspendedTrainer = Trainer::key;
        phraseModel.setEnabled (false);
    }
    else if (isLooping())
    {
        suspendedTrainer = Trainer::none;
    }

    if (isLooping())
        jumpToLoopStart();

    restartKeyTrainer();
    call (controls.setRepeatControlsEnabled, !on);
    call (controls.setSemitonesEnabled, !on);
}

void PlayroomController::phraseTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (!isLooping() || !phraseModel.enabled.get())
        return;

    // With the trainer at 90 BPM, raising the start to 100 begins again from there, while raising
    // it to 85 lets the run go on.
    if (property == IDs::PhraseStartBpm && (double) phraseModel.startBpm.get() > phraseModel.currentBpm)
    {
        jumpToLoopStart();
        restartPhraseTrainer();
    }
}

void PlayroomController::keyTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (!isLooping() || !keyModel.enabled.get())
        return;

    if (property == IDs::KeyTrainerSequence)
    {
        jumpToLoopStart();
        restartKeyTrainer();
    }
    else if (property == IDs::KeyTrainerRepeatKey)
    {
        // Lowering the limit to 2 during the fourth pass moves on at once instead of waiting for
        // the loop end. A limit of 0 may get here too, but loopRepeated then returns without a
        // step.
        if (keyModel.keyRepeat > keyModel.repeatKey.get())
            loopRepeated();
    }
    else if (property == IDs::KeyTrainerRepeatSequence)
    {
        // 0 repeats the sequence for ever: no pass count exceeds it.
        if (keyModel.repeatSequence.get() != 0 && keyModel.sequenceRepeat > keyModel.repeatSequence.get())
            loopRepeated();
    }
}

void PlayroomController::phraseTrainerRestored (PhraseTrainerDataModel&)
{
    // Taken from the restored switches, so a trainer remembered from the previous state does not
    // come back with the loop.
    suspendedTrainer = runningTrainer();
}
