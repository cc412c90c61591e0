#pragma once

#include "audio/DspCommand.h"
#include "audio/DspDataModel.h"
#include "document/AudioDataModelInterface.h"
#include "document/TransportModel.h"

#include <juce_events/juce_events.h>

#include <deque>

class DspProcessor;

/** The bridge from the models to the audio thread: turns changes of the DSP model, the song's audio
    and the transport into DspCommands for the DSP processor, and is the only producer of the
    processor's inbound queue (everyone else posts through postCommand).

    Commands that do not fit into the queue wait in a backlog, in posting order, and are retried
    before every later post and by a timer. The same timer drains the processor's return queue, so
    that every command and what it carries back is freed here, on the message thread. Beat-grid
    updates for the metronome are coalesced: at most one is on its way to the audio thread, and only
    the newest of those posted meanwhile follows it. Message thread only.
*/
class DspCommunicator : public DspDataModel::Listener,
                        public AudioDataModelInterface::Listener,
                        public TransportModel::Listener,
                        private juce::Timer
{
public:
    /** Timer periods: idle, and while a beat update is waiting or on its way. */
    static constexpr int idleIntervalMs = 500;
    static constexpr int coalescingIntervalMs = 16;

    /** Registers with the three models; sends nothing until they change, except a master volume
        other than 1, which the processor would otherwise never hear.
    */
    DspCommunicator (DspProcessor& processor, AudioDataModelInterface& audioModel, DspDataModel& dspModel,
                     TransportModel& transport);
    ~DspCommunicator() override;

    /** Queues a command for the audio thread: true when it went straight into the queue, false when
        it waits in the backlog (logged as "DspProcessor command queue is full.").
    */
    bool postCommand (DspCommand::Ptr command);

    /** Moves waiting commands into the queue while there is room; true when none waits any more. */
    bool flushPendingCommands();

    /** Sends the metronome a new beat list with its sample positions. With an exact grid and
        `coalesce` set, the update waits behind the one already on its way and replaces any that
        waits already; otherwise it goes at once and a waiting one is dropped.
    */
    void postMetronomeBeats (BeatTimings::Ptr beats, BeatSamplePositions::Ptr beatPositions, bool coalesce);

    /** Drains the return queue, retries the backlog and sends a waiting beat update. */
    void timerCallback() override;

    /** The processor the commands go to. */
    DspProcessor& getProcessor() const noexcept { return processor; }

    size_t getBacklogSize() const noexcept { return backlog.size(); }
    bool hasPendingBeatCommand() const noexcept { return pendingBeatCommand != nullptr; }
    bool hasBeatCommandInFlight() const noexcept { return inFlightBeatCommand != nullptr; }
    bool isTimerRunning() const noexcept { return juce::Timer::isTimerRunning(); }
    int getTimerInterval() const noexcept { return juce::Timer::getTimerInterval(); }

    // DspDataModel::Listener
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // AudioDataModelInterface::Listener
    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;

    // TransportModel::Listener
    void playheadJumped (double time, bool scrubbing) override;
    void loopWrapped (double) override {}
    void scrubbingChanged (bool scrubbing) override;
    void playStateChanged (int newState) override;
    void loopInnerRegionChanged (const juce::Range<float>& region) override;
    void loopRegionChanged (const juce::Range<float>& region) override;
    void loopingChanged (bool isLooping) override;

private:
    void postParameter (DspCommand::Parameter parameter, float value, float value2 = 0.0f);
    void sendPendingBeatCommand();

    DspProcessor& processor;
    AudioDataModelInterface& audioModel;
    DspDataModel& dspModel;
    TransportModel& transport;

    std::deque<DspCommand::Ptr> backlog;
    DspCommand::Ptr pendingBeatCommand;
    DspCommand::Ptr inFlightBeatCommand;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DspCommunicator)
};
