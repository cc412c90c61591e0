#pragma once

#include "audio/AudioEngine.h"
#include "audio/DspProcessor.h"
#include "audio/PlaybackClock.h"
#include "audio/SpeexResamplingSource.h"
#include "document/AudioDataModel.h"
#include "document/TransportModel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

class ExportAudioBackgroundThread;
class MultiMidiTrackPlayer;

/** The application's single audio device callback.

    It owns the DSP processor that renders the current song source (the song in memory or the stem
    mixer) with speed, pitch, gains, loops and metronome; converts that output from the song's
    working rate to the device rate when they differ; mixes the note-track player into the device
    output under the processor's gain envelope; and after every block publishes the play clock,
    which any thread reads without locks.

    It also keeps the device running: a stop or an error records where playback stood and what it
    was doing, and a back-off timer reopens the device (the last device, then the saved one, then
    the system default), after which playback resumes there. After 26 failed attempts the transport
    is told that there is no usable device.

    The playback source itself changes and moves only by command to the processor, which reads it
    on the audio thread and on its render-ahead worker; this class keeps its own copy for the
    end-of-song check and never moves it. Everything but the device callback and
    readPlaybackClock runs on the message thread.
*/
class SongAudioPlayer : public juce::AudioIODeviceCallback,
                        public AudioDataModel::Listener,
                        public TransportModel::Listener
{
public:
    /** Observers of the player; every callback has an empty default body. Message thread. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The audio model offers another playback source (null when the song's audio is gone). */
        virtual void audioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, bool isStemMix)
        {
            juce::ignoreUnused (source, isStemMix);
        }

        /** The player installed this source. */
        virtual void playerSourceSwitched (std::shared_ptr<juce::PositionableAudioSource> source, bool usingStems)
        {
            juce::ignoreUnused (source, usingStems);
        }

        /** Playback ran into the end of the source (it was paused and sent back to the start). */
        virtual void songEndReached() {}
    };

    /** Retries reopening a lost device on a back-off schedule. */
    class DeviceRecoveryTimer : public juce::Timer
    {
    public:
        explicit DeviceRecoveryTimer (SongAudioPlayer& ownerToUse)
            : owner (ownerToUse)
        {
        }

        void timerCallback() override { owner.recoverAudioDevice (*this); }

        bool isActive() const noexcept { return active; }
        int getAttempts() const noexcept { return attempts; }

    private:
        friend class SongAudioPlayer;

        void reset()
        {
            stopTimer();
            active = false;
            attempts = 0;
        }

        SongAudioPlayer& owner;
        bool active = false;
        int attempts = 0;
    };

    /** Working rate of every song source. */
    static constexpr int songSampleRate = 44100;

    /** Delay of the first recovery attempt after a device was lost. */
    static constexpr int firstRecoveryDelayMs = 300;

    /** Attempts after which recovery gives up. */
    static constexpr int maxRecoveryAttempts = 26;

    /** The commands run at the end of a song ("Pause playing", "Goto the beginning of track or loop"). */
    static constexpr int pausePlayingCommandId = 0x300034;
    static constexpr int gotoStartCommandId = 0x300035;

    /** Registers with the transport and the audio model, then with the engine's device manager as its
        audio callback (which prepares the player at once when a device is open).
    */
    SongAudioPlayer (AudioEngine& engine, AudioDataModel& audioModel, TransportModel& transport);
    ~SongAudioPlayer() override;

    //==============================================================================
    // The playback source
    void usePrimaryAudio() { switchAudioSource (false); }
    void useStemAudio() { switchAudioSource (true); }

    /** Installs the audio model's stem mixer or its song source; without one the player stops being
        ready and the transport reports no audio.
    */
    void switchAudioSource (bool useStems);

    /** Swaps the source pointer with the argument; the previous one is released by the caller. */
    void exchangeSource (std::shared_ptr<juce::PositionableAudioSource>& source);

    std::shared_ptr<juce::PositionableAudioSource> getCurrentSource() const;

    /** True when there is no source or the song stands at its end (where the transport sent it,
        while the processor has not yet taken the seek).
    */
    bool isAtEnd() const;

    bool isReady() const noexcept { return ready.load(); }
    bool isUsingStems() const noexcept { return usingStems; }

    /** Installs the note-track source (nullptr detaches it) under the device's callback lock; a
        replaced source is released afterwards. The source is not owned.
    */
    void setMidiPlayerSource (juce::AudioSource* newSource);
    juce::AudioSource* getMidiPlayerSource() const noexcept { return noteSource; }

    //==============================================================================
    /** Builds the output chain for a device: the song source at the working rate, the note-track
        player at the device rate, a resampler when the rates or the channel count call for one.
    */
    void prepareForDevice (double deviceRate, int blockSize, int numChannels);

    /** True once the player was prepared for a running device (it has an output chain). */
    bool isPrepared() const noexcept { return outputSource != nullptr; }

    /** What the device callback pulls: the resampler, or the processor itself. */
    juce::AudioSource* getOutputSource() const noexcept { return outputSource; }
    SpeexResamplingSource* getResampler() const noexcept { return resampler.get(); }

    /** Copies the audio position into the transport while playing and stops at the song end; the
        main window calls it at every display refresh.
    */
    void updateTransportPlayhead();

    /** The song position the processing chain has reached, in seconds (without output latency). */
    double getProcessedPosition() const noexcept;

    //==============================================================================
    // Sleep and wake of the computer
    void suspend();
    void resume();

    //==============================================================================
    // The play clock
    bool readPlaybackClock (PlaybackClockSnapshot& snapshot) const noexcept { return clock.read (snapshot); }
    void invalidatePlaybackClock() noexcept { clock.invalidate(); }
    void publishPlaybackClock (uint64_t expectedEpoch, double position, double speed, juce::int64 ticks, bool playing,
                               bool scrubbing) noexcept
    {
        clock.publish (expectedEpoch, position, speed, ticks, playing, scrubbing);
    }
    const PlaybackClock& getPlaybackClock() const noexcept { return clock; }

    //==============================================================================
    // Device supervision
    /** Arms the restore of playhead and play state and starts the recovery timer unless it runs. */
    void requestDeviceRecovery();

    /** One recovery attempt (the recovery timer's tick). */
    void recoverAudioDevice (DeviceRecoveryTimer& timer);

    /** While set (the audio settings page is open) device stops and errors start no recovery. */
    void setRecoverySuppressed (bool shouldSuppress) noexcept { recoverySuppressed.exchange (shouldSuppress); }
    bool isRecoverySuppressed() const noexcept { return recoverySuppressed.load(); }

    DeviceRecoveryTimer& getRecoveryTimer() noexcept { return *recoveryTimer; }
    bool isDeviceRunning() const noexcept { return deviceRunning.load(); }
    bool isRestorePending() const noexcept { return restorePending.load(); }

    /** Where and how playback resumes after a suspend or a lost device. */
    double getResumePosition() const noexcept { return resumePosition; }
    bool getResumeWasPlaying() const noexcept { return resumeWasPlaying; }

    /** While set (an audio export drives the processor) the device callback outputs silence. */
    void setExporting (bool isExporting);
    bool isExporting() const noexcept { return exporting.load(); }

    //==============================================================================
    // Audio export (SongAudioPlayerExport.cpp). Message thread.

    /** Shows the export dialog with the stored format and quality, the last export folder and the
        song's name (another name where that is a file of the open song), and exports on
        confirmation. A file of the open song is refused with an "Export Error" box; another existing
        file is replaced only when the user agrees. Nothing happens while the player has no source.
    */
    void ExportAudioShowDialog();

    /** Starts an export of the current source as the user hears it (speed, pitch, gains, metronome,
        auto-played chords) to a full path, the whole song or the loop region only. The format comes
        from the extension; ".mp3" without the encoder program writes a ".wav" file instead (under
        another name when that file exists). A file of the open song (its audio, song file, video or
        stems) is never written: that is refused with an "Export Error" box. The file
        is rendered beside the destination and replaces it only once it is complete, so a failed
        export leaves an existing file as it was. The file is finished (an MP3 encoded) on the
        render thread too, behind the progress window, and the result is reported once that is done;
        an export stopped on the way (the program quits) replaces nothing. Failures are logged and
        shown in an "Export Error" box. Returns once the render thread has been started.
    */
    void ExportAudioToFile (juce::String path, bool currentLoopOnly, int qualityIndex);

    /** The diagnostic lines of the running (or last failed) export. */
    const juce::StringArray& getExportLog() const noexcept { return exportLog; }

    //==============================================================================
    DspProcessor& getDspProcessor() noexcept { return *dsp; }
    AudioEngine& getEngine() noexcept { return engine; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    //==============================================================================
    // juce::AudioIODeviceCallback
    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs,
                                           int numOutputs, int numSamples,
                                           const juce::AudioIODeviceCallbackContext& context) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override;
    void audioDeviceError (const juce::String& message) override;

    // AudioDataModel::Listener
    void onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double lengthSeconds,
                                      bool isStemMixer, AudioLoadStatus status) override;

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void scrubbingChanged (bool scrubbing) override;
    void playStateChanged (int newState) override;
    void loopInnerRegionChanged (const juce::Range<float>& region) override;
    void loopRegionChanged (const juce::Range<float>& region) override;
    void loopingChanged (bool isLooping) override;

private:
    void renderBlock (float* const* outputs, int numOutputs, int numSamples);
    void publishAfterBlock (uint64_t epochAtStart, juce::int64 ratioChanges, juce::int64 wraps, juce::int64 moves,
                            int numSamples);
    void recordResumePoint();
    void deviceLost();
    void restorePlayback();
    void restartLastDevice();
    void syncTransportToAudio();
    void postToProcessor (DspCommand::Ptr command);

    struct ExportRestore;
    void completeExport (const ExportRestore& restore, bool cancelled, const juce::String& errorMessage);

    AudioEngine& engine;
    LvAudioDeviceManager* deviceManager = nullptr;
    AudioDataModel& audioModel;
    TransportModel& transport;

    juce::AudioSource* noteSource = nullptr;
    MultiMidiTrackPlayer* notePlayer = nullptr; // noteSource when it is the note-track player
    juce::AudioBuffer<float> noteMixBuffer;
    std::unique_ptr<DspProcessor> dsp;

    mutable juce::CriticalSection sourceLock;
    std::shared_ptr<juce::PositionableAudioSource> currentSource;

    std::atomic<bool> ready { false };
    bool usingStems = false;
    std::unique_ptr<SpeexResamplingSource> resampler;
    juce::AudioSource* outputSource = nullptr;
    int lastPlayState = 0;
    bool syncingTransport = false;
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;
    int preparedChannels = 0;
    std::atomic<bool> exporting { false };

    // The running export: its thread (which owns the writer, and the writer the stream to the
    // temporary file) and that file. The stream notes here any write that failed, up to the last
    // ones it makes when the writer is deleted on the thread; a player that goes first stops the
    // thread and waits for it.
    bool exportWriteFailed = false;
    ExportAudioBackgroundThread* runningExport = nullptr;
    std::unique_ptr<juce::TemporaryFile> exportTemporary;
    juce::StringArray exportLog;

    juce::ListenerList<Listener> listeners;

    bool resumeWasPlaying = false;
    double resumePosition = 0.0;
    std::atomic<bool> restorePending { false };
    std::atomic<bool> deviceRunning { false };
    std::atomic<bool> deviceStartedOnce { false };
    std::atomic<bool> recoverySuppressed { false };

    // Set while the destructor takes the player off the device, whose stop then is no lost device.
    bool detaching = false;

    PlaybackClock clock;
    double deviceSampleRate = 0.0;
    juce::int64 outputLatencySamples = 0;

    // What the audio thread published last, to tell when the latency compensation switches.
    juce::int64 lastPublishedPlayState = 0;
    bool lastPublishedScrubbing = false;

    // The setup of the last device that ran, which recovery reopens.
    juce::AudioDeviceManager::AudioDeviceSetup lastRunningSetup;

    // Device notifications from a driver's own thread reach the message thread through this.
    juce::WeakReference<SongAudioPlayer> selfReference;

    std::unique_ptr<DeviceRecoveryTimer> recoveryTimer;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SongAudioPlayer)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongAudioPlayer)
};
