#pragma once

#include "audio/BlockRingFifo.h"
#include "audio/MetronomeSourceInterface.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

/** The metronome's clicks, rendered on the audio thread.

    The DSP processor calls render once per stretch of output with the source position of its first
    sample and the playback speed. Clicks come from the song's beat grid (with subdivisions, the
    first beat of a bar accented) or, in free tempo, from a tempo and bar length of their own that
    do not follow the song. A bar list without exact beats is turned into a beat grid on the
    message thread (MetronomeController), so both kinds of song grid are clicked by one rule.

    The clicks are short built-in sounds (ids 1 to 14; 0 means no click) played by a one-voice
    sampler in which every click cuts the one before. Free-tempo clicks are also reported to a
    message-thread callback (the count-in display) through a lock-free queue.

    Setters are single atomic stores from the message thread; render reads each once per call. The
    beat grid and time signatures change only by exchange on the audio thread (the processor's
    command intake). render neither allocates nor locks.
*/
class MetronomeAudioSource : public MetronomeSourceInterface, private juce::Timer
{
public:
    /** One built-in click sound: its name, its id (also the MIDI note that plays it) and its WAV data. */
    struct ClickEntry
    {
        const char* name;
        int id;
        const void* data;
        int size;
    };

    /** The 14 built-in sounds, in id order. */
    static const std::vector<ClickEntry>& getClickTable();

    /** The one-voice sampler of the clicks: sound `id` answers note `id` with root note 0, so it
        sounds id semitones above its recording, resampled to the playback rate; at most 1 s of each
        recording is kept. A new click cuts the sounding one.
    */
    class ClickSynthesiser
    {
    public:
        struct Note
        {
            int offset = 0;
            int sound = 0;
        };

        /** Reads every entry through the format manager from memory; an entry that cannot be read is left out. */
        ClickSynthesiser (juce::AudioFormatManager& formats, const std::vector<ClickEntry>& table);

        void setCurrentPlaybackSampleRate (double newRate) noexcept;

        /** Adds the notes (sorted by offset, within 0..count) and the sounding click to channel 0 of
            the buffer from `start` for `count` samples.
        */
        void render (juce::AudioBuffer<float>& buffer, int start, int count, const Note* notes, int numNotes) noexcept;

        bool hasSound (int id) const noexcept;
        bool isSounding() const noexcept { return sounding != nullptr; }
        juce::String getSoundName (int id) const;
        int getNumSounds() const noexcept { return numSounds; }

        /** The kept recording of a sound and its rate (nullptr for an unknown id). */
        const juce::AudioBuffer<float>* getRecording (int id, double& rate) const noexcept;

        static constexpr int maxSoundId = 127;

    private:
        struct Sound
        {
            juce::String name;
            juce::AudioBuffer<float> samples;
            double sampleRate = 0.0;
        };

        void startNote (int id) noexcept;
        void renderVoice (float* out, int count) noexcept;

        std::array<Sound, maxSoundId + 1> sounds;
        int numSounds = 0;
        double playbackRate = 44100.0;
        const Sound* sounding = nullptr;
        double readPosition = 0.0;
        double increment = 1.0;
    };

    /** Loads the built-in sounds (WAV only). */
    MetronomeAudioSource();
    ~MetronomeAudioSource() override;

    //==============================================================================
    // Message thread: each an atomic store.
    void setEnabled (bool shouldBeEnabled) noexcept { enabled.store (shouldBeEnabled); }
    bool isEnabled() const noexcept override { return enabled.load(); }
    void setUseBeatGrid (bool useBeatGrid) noexcept;
    bool isFreeTempo() const noexcept { return freeTempo.load(); }
    void setTempo (float beatsPerMinute) noexcept { tempo.store (beatsPerMinute); }
    float getTempo() const noexcept { return tempo.load(); }
    void setTimeSignature (int numerator, int denominator) noexcept;
    int getBeatsPerBar() const noexcept { return beatsPerBar.load(); }

    /** 0..2; below 0 gives 0. */
    void setVolume (float newVolume) noexcept;
    float getVolume() const noexcept { return volume.load(); }

    /** -1 (left) .. 1 (right), constant power; a gain below 0.0001 becomes 0. */
    void setPan (float pan) noexcept;
    float getLeftGain() const noexcept { return leftGain.load(); }
    float getRightGain() const noexcept { return rightGain.load(); }

    /** Clicks per beat (values below 1 count as 1). */
    void setSubdivision (int clicksPerBeat) noexcept { subdivision.store (clicksPerBeat); }
    int getSubdivision() const noexcept { return subdivision.load(); }

    /** which 0: bar starts, 1: beats, 2: subdivisions; other values do nothing. Sound 0 is silent. */
    void setClickSound (int which, int soundId) noexcept;
    int getClickSound (int which) const noexcept;

    /** Reports every free-tempo click's index in its two-bar cycle to `callback` on the message
        thread (at 120 Hz); reports meant for an earlier callback never reach a later one.

        With `numClicks` above 0 (a count-in), the free-tempo clicks that start next end by
        themselves after that many clicks and stay silent until free tempo starts again, so that
        they stop on the count-in's last click however late the message thread switches them off.
        Clearing the callback withdraws a limit that no start has taken up yet.
    */
    void setBeatCallback (std::function<void (int)> callback, int numClicks = 0);
    void clearBeatCallback();

    //==============================================================================
    // juce::AudioSource: the processor prepares and releases; render replaces getNextAudioBlock.
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override {}

    // MetronomeSourceInterface (audio thread)
    void render (juce::AudioBuffer<float>& buffer, int start, int count, double position, double speed) override;
    void swapBeats (BeatTimings::Ptr& newBeats, BeatSamplePositions::Ptr& newPositions) override;
    void swapTimeSignatures (std::unique_ptr<TimeSignatureList>& list) override;
    void requestResync() override { resyncNeeded = true; }

    const ClickSynthesiser& getSynthesiser() const noexcept { return synth; }
    double getSampleRate() const noexcept { return sampleRate; }

    /** Runs the queued click reports now (the timer does this at 120 Hz). */
    void deliverBeatReports() { timerCallback(); }

private:
    enum Level
    {
        subdivisionLevel = 0,
        beatLevel = 1,
        accentLevel = 2
    };

    void timerCallback() override;
    void emptyBeatQueue();
    void addClick (int offset, int soundId);
    int soundForLevel (int level) const noexcept;

    void placeFreeTempoClicks (int count);
    void placeGridClicks (int count, double speed, bool jumped);
    bool rebuildGridCursor (bool jumped);
    void advanceGridCursor();
    bool isGridBarStart (size_t beat) const noexcept;
    size_t getLastGridClick() const noexcept;

    juce::AudioFormatManager formatManager;
    ClickSynthesiser synth;

    std::atomic<bool> enabled { false };
    std::atomic<bool> freeTempo { false };
    std::atomic<float> volume { 1.0f };
    std::atomic<float> leftGain { 1.0f }, rightGain { 1.0f };
    std::atomic<int> beatsPerBar { 4 };
    std::atomic<int> beatUnit { 4 };
    std::atomic<float> tempo { 110.0f };
    std::atomic<int> subdivision { 2 };
    std::atomic<int> accentSound { 1 }, beatSound { 2 }, subdivisionSound { 0 };

    BlockRingFifo<uint64_t> beatFifo { 64 };
    std::atomic<int> callbackGenerationCounter { 0 };
    std::atomic<bool> callbackActive { false };
    std::function<void (int)> beatCallback;
    int callbackGeneration = 0;

    juce::AudioBuffer<float> clickBuffer;
    std::vector<ClickSynthesiser::Note> notes;
    int numNotes = 0;

    std::unique_ptr<TimeSignatureList> timeSignatures;
    BeatTimings::Ptr beats;
    BeatSamplePositions::Ptr beatPositions;

    // The grid cursor: the current beat, the bar that holds it, the subdivision clicks already
    // placed after it and the source position of the next click. Audio thread only.
    size_t beatIndex = 0;
    size_t barIndex = 0;
    int subClickCount = 0;
    int cursorSubdivision = 0;
    double nextClickPosition = 0.0;
    bool cursorPastEnd = false;
    std::atomic<bool> resyncNeeded { true };
    double blockStartPosition = -1.0;
    double expectedNextPosition = -1.0;
    double previousBlockStart = -1.0;

    double sampleRate = 44100.0;

    // Samples into the current free-tempo bar (audio thread); restarted when free tempo is switched on.
    // The beat length they were counted at: a new tempo scales them, keeping the place in the bar.
    double freeTempoCounter = 0.0;
    double freeTempoBeatLength = 0.0;
    std::atomic<bool> freeTempoRestart { false };

    // The clicks the next free-tempo start may place (0: no limit), and those the current run has
    // left (-1: no limit). The first is written on the message thread, the second on the audio thread.
    std::atomic<int> nextStartClickLimit { 0 };
    int freeTempoClicksLeft = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeAudioSource)
};
