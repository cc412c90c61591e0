/*
 * Turns changes in the models and the transport into commands for the audio thread and lets go of
 * them when they come back. Listener callbacks build a command and pass it to postCommand(), which
 * queues it or, when the queue is full, keeps it in backlog. timerCallback() empties the return
 * queue, retries the backlog and sends the beat update that was held back. The posting methods
 * belong to the message thread, where the timer also fires, so backlog and the two beat pointers
 * need no lock.
 */
#include "audio/DspCommunicator.h"

#include "audio/DspProcessor.h"

DspCommunicator::DspCommunicator (DspProcessor& processorToUse, AudioDataModelInterface& audioModelToUse,
                                  DspDataModel& dspModelToUse, TransportModel& transportToUse)
    : processor (processorToUse)
    , audioModel (audioModelToUse)
    , dspModel (dspModelToUse)
    , transport (transportToUse)
{
    dspModel.addListener (this);
    audioModel.addListener (this);
    transport.addListener (this);

    // The application sets the master volume from its settings before the bridge exists, and a song
    // restores the same value, so no change would ever carry it to the processor's default of 1.
    if (dspModel.masterVolume.get() != 1.0f)
        postParameter (DspCommand::Parameter::MasterVolume, dspModel.masterVolume.get());
}

DspCommunicator::~DspCommunicator()
{
    stopTimer();
    dspModel.removeListener (this);
    audioModel.removeListener (this);
    transport.removeListener (this);
    // Commands still waiting here are dropped without being sent.
    backlog.clear();
    pendingBeatCommand = nullptr;
}

//==============================================================================
bool DspCommunicator::postCommand (DspCommand::Ptr command)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (command != nullptr);

    // A new source or a repositioning makes a waiting beat update stale: the audio side resyncs anyway.
    if (command->kind == DspCommand::Kind::SwapSource || command->kind == DspCommand::Kind::Reposition)
        pendingBeatCommand = nullptr;

    // A running timer is left alone, because starting it again would put off its next tick.
    if (!isTimerRunning())
        startTimer (idleIntervalMs);

    // Older commands go first. If the backlog cannot be emptied, the new command is not tried,
    // since it would overtake those still waiting.
    if (flushPendingCommands() && processor.queueCommand (command))
        return true;

    juce::Logger::writeToLog ("DspProcessor command queue is full.");
    // The false result means delayed, not lost: the next post or timer tick tries again.
    backlog.push_back (std::move (command));
    return false;
}

bool DspCommunicator::flushPendingCommands()
{
    JUCE_ASSERT_MESSAGE_THREAD
    while (!backlog.empty())
    {
        if (!processor.queueCommand (backlog.front()))
            return false;
        // Removed only once the queue has accepted it, so a refused command keeps its place at the
        // front.
        backlog.pop_front();
    }
    return true;
}

void DspCommunicator::postMetronomeBeats (BeatTimings::Ptr beats, BeatSamplePositions::Ptr beatPositions, bool coalesce)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool hasExactGrid = beats != nullptr && beats->hasExactGrid();
    auto command = DspCommand::makeMetronomeBeats (std::move (beats), std::move (beatPositions));

    if (hasExactGrid && coalesce)
    {
        // Replaces an update that is still waiting: with A in flight, posting B and then C sends
        // only C once A has returned.
        pendingBeatCommand = std::move (command);
        if (inFlightBeatCommand == nullptr)
            sendPendingBeatCommand();

        // Restarted only when the interval differs; a fast run of updates would otherwise keep
        // pushing the tick back, and the return of the command in flight would go unnoticed.
        if (getTimerInterval() != coalescingIntervalMs)
            startTimer (coalescingIntervalMs);
        return;
    }

    // The waiting update is older than this one and would overwrite it if it went out later.
    pendingBeatCommand = nullptr;
    postCommand (std::move (command));
}

void DspCommunicator::sendPendingBeatCommand()
{
    // Keeps a reference so that timerCallback() can recognise the command by its pointer. A
    // command that lands in the backlog counts as in flight too, so later updates go on replacing
    // each other behind it.
    inFlightBeatCommand = std::move (pendingBeatCommand);
    pendingBeatCommand = nullptr;
    postCommand (inFlightBeatCommand);
}

void DspCommunicator::timerCallback()
{
    auto& returned = processor.getReturnQueue();
    DspCommand::Ptr command;
    while (returned.tryDequeue (command))
    {
        if (command == inFlightBeatCommand)
            inFlightBeatCommand = nullptr;

        // Usually the last reference: the command and what it carried back are freed here.
        command = nullptr;
    }

    flushPendingCommands();

    if (inFlightBeatCommand == nullptr && pendingBeatCommand != nullptr)
        sendPendingBeatCommand();

    // The coalescing interval stays until no beat update is waiting or in flight.
    const auto interval =
        pendingBeatCommand != nullptr || inFlightBeatCommand != nullptr ? coalescingIntervalMs : idleIntervalMs;
    startTimer (interval);
}

//==============================================================================
void DspCommunicator::postParameter (DspCommand::Parameter parameter, float value, float value2)
{
    postCommand (DspCommand::makeParameter (parameter, value, value2));
}

void DspCommunicator::dspPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    using Parameter = DspCommand::Parameter;

    // The cached values read the tree's value, or the model's default when the property was removed.
    if (property == IDs::speed)
        postParameter (Parameter::TimeRatio, dspModel.speed.get());
    else if (property == IDs::pitch_scale)
        postParameter (Parameter::PitchScale, dspModel.pitchScale.get());
    else if (property == IDs::masterVolume)
        postParameter (Parameter::MasterVolume, dspModel.masterVolume.get());
    else if (property == IDs::songVolume)
        postParameter (Parameter::SongVolume, dspModel.songVolume.get());
    else if (property == IDs::songMuted)
        postParameter (Parameter::SongMuted, dspModel.songMuted.get() ? 1.0f : 0.0f);
    else if (property == IDs::isoPan)
        postParameter (Parameter::Pan, dspModel.isoPan.get());
}

void DspCommunicator::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource>, double, bool,
                                                   AudioLoadStatus)
{
    // None of the arguments is used. Going through postCommand() also discards a waiting beat
    // update.
    postCommand (DspCommand::makeReposition());
}

void DspCommunicator::playheadJumped (double time, bool scrubbing)
{
    auto command = DspCommand::makeParameter (DspCommand::Parameter::Position, (float) time, scrubbing ? 1.0f : 0.0f);
    // The increment comes first, so a counter that starts at 0 gives the first jump 1 and leaves 0
    // to mean no request.
    command->serial = ++processor.positionsAsked;
    postCommand (std::move (command));
}

void DspCommunicator::scrubbingChanged (bool scrubbing)
{
    postParameter (DspCommand::Parameter::Scrubbing, scrubbing ? 1.0f : 0.0f);
}

void DspCommunicator::playStateChanged (int newState)
{
    postParameter (DspCommand::Parameter::PlayState, (float) newState);
}

void DspCommunicator::loopInnerRegionChanged (const juce::Range<float>& region)
{
    // Both ends share one command and so arrive together: a region from 2.5 to 7 seconds travels
    // as value 2.5 and value2 7.
    postParameter (DspCommand::Parameter::InnerLoopRange, region.getStart(), region.getEnd());
}

void DspCommunicator::loopRegionChanged (const juce::Range<float>& region)
{
    postParameter (DspCommand::Parameter::LoopRange, region.getStart(), region.getEnd());
}

void DspCommunicator::loopingChanged (bool isLooping)
{
    postParameter (DspCommand::Parameter::Looping, isLooping ? 1.0f : 0.0f);
}
