#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class BeatsDataModel;
class DspDataModel;
class NotesDataModel;
class SectionsDataModel;
class TransportModel;

/** The count-in that precedes playback: what the count-in overlay needs to click the song in. */
struct CountInRequest
{
    int bars = 1;                ///< count-in bars ("CountInNumBars")
    int beatsPerBar = 4;         ///< the numerator of the time signature in force
    int beatInBar = 1;           ///< the beat (1 = downbeat) on which playback starts
    double tempo = 120.0;        ///< beats of the bar's note value per minute at the playhead
    double secondsPerBeat = 0.5; ///< 60 / (speed x tempo)
    int subdivision = 1;         ///< clicks per beat ("MetroSubdivisions")
    double secondsPerClick = 0.5;
    int clickCount = 0; ///< subdivision x (beatInBar + bars x beatsPerBar - 1)
};

/** What the count-in needs of the metronome settings. */
struct CountInSettings
{
    int bars = 1;
    int subdivision = 1;
};

/** The transport and loop commands of the main content component: playback start with the device
    check and the count-in, playhead navigation by beat, bar and note, loop building and loop
    editing, and speed changes. Times are seconds.

    The commands act on the transport, beat, note and DSP models; what they need of the window
    around them (the audio device, the player, the count-in overlay, the waveform view's scale, the
    A,S,D navigation choice and later invocations) comes through the Host. Message thread only.
*/
class TransportCommands
{
public:
    /** What the commands need of the application around the models. */
    class Host
    {
    public:
        virtual ~Host() = default;

        /** The audio engine's device manager has a current device. */
        virtual bool hasAudioDevice() = 0;

        /** The player has played its source to its end (or has none): playback cannot start. */
        virtual bool isPlayerAtEnd() = 0;

        /** Reopens the saved audio device; true when a device is open afterwards. */
        virtual bool restoreAudioDevice() = 0;

        /** Opens the audio device settings with the given title. */
        virtual void showAudioSettings (const juce::String& title) = 0;

        /** The count-in settings when a count-in is switched on and can be shown; none otherwise. */
        virtual std::optional<CountInSettings> getCountInSettings() = 0;

        /** Switches the metronome off and shows the count-in, which starts playback at its end. */
        virtual void startCountIn (const CountInRequest& request) = 0;

        /** The song still waits for one of its analyses. */
        virtual bool doesSongNeedAnalysis() = 0;

        /** Seconds shown by one pixel of the waveform view; 0 without a view. */
        virtual double getPixelDuration() = 0;

        /** True when the A, S and D keys (and the combined commands) work on note markers, false
            when on sub-sections.
        */
        virtual bool doAsdKeysControlNotes() = 0;

        /** Runs a command later, from the message queue, so that its enabled state is checked again. */
        virtual void invokeLater (juce::CommandID commandID) = 0;
    };

    /** The models the commands act on. The notes, sections and DSP models may be absent; the
        commands that need them then do nothing.
    */
    struct Models
    {
        TransportModel& transport;
        BeatsDataModel& beats;
        NotesDataModel* notes = nullptr;
        SectionsDataModel* sections = nullptr;
        DspDataModel* dsp = nullptr;
    };

    TransportCommands (const Models& models, Host& host);

    /** True for the commands that perform carries out. */
    static bool handles (juce::CommandID commandID);

    /** Carries out a command; explicitState is the state a remote-control invocation asks a toggle
        to take. False for commands not handled here.
    */
    bool perform (juce::CommandID commandID, std::optional<bool> explicitState = std::nullopt);

    /** Starts playback from the paused state: checks the device, then plays with the count-in.
        With no usable device it logs, tries to restore the device and else opens its settings.
    */
    void startPlaying();

    /** Plays, preceded by a count-in when that is switched on and the grid allows it. */
    void startPlayingWithCountIn();

    /** Where a navigation command moves the playhead; none when it does not move it. */
    std::optional<double> getJumpTarget (juce::CommandID commandID) const;

    /** The bar that holds the playhead: from its first beat to the first beat of the next bar;
        the empty range at the playhead when no bar holds it.
    */
    juce::Range<float> getCurrentBarRange() const;

    /** From the note marker at or before the playhead (0 before the first) to the next one, or to
        the song's end after the last; [0, 0] without note markers.
    */
    juce::Range<float> getCurrentNoteRange() const;

    /** The main section (or sub-section) that holds the playhead; [0, 0] without one. */
    juce::Range<float> getCurrentSectionRange (bool subSection) const;

    /** Loops [a, max (a, b)]: loop region, inner loop region, looping on and the last play start at a. */
    void setLoop (float a, float b);

    /** Changes the speed so that the song's tempo changes by `bpm` beats per minute. Needs a
        positive tempo; the speed stays within the DSP model's limits.
    */
    void stepSpeedByBpm (int bpm);

    /** While playing, "previous" commands look from this much before the playhead. */
    static constexpr double playingLookBack = 0.4;

    /** Count-in playback starts this much before the beat. */
    static constexpr double countInLead = 0.005;

    /** Bar edits of the loop that leave no more than this (seconds) are refused. */
    static constexpr double shortestBarLoop = 0.1;

private:
    void playResume();
    void playFromLast();
    void toggleLoop (std::optional<bool> explicitState);
    void loopRange (juce::Range<float> range, std::optional<bool> explicitState);
    void buildDefaultLoop();
    /** What an expand or reduce command moves the loop's ends to. */
    enum class LoopUnit
    {
        bars,
        sections,
        subSections,
        notes,
        pixels
    };

    void editLoop (juce::CommandID commandID, LoopUnit unit);

    // Move one end of the loop [start, end] as the command asks; false when there is nothing to move to.
    bool moveLoopEndByBars (juce::CommandID commandID, double& start, double& end) const;
    bool moveLoopEndBySections (juce::CommandID commandID, bool subSections, double& start, double& end) const;
    bool moveLoopEndByNotes (juce::CommandID commandID, double& start, double& end) const;
    bool moveLoopEndByPixels (juce::CommandID commandID, double& start, double& end) const;
    void setSpeed (float speed);
    bool isPlaying() const;
    double getPlayheadTime() const;
    double getSongLength() const;
    juce::Range<float> limitToSong (juce::Range<float> range) const;
    std::optional<CountInRequest> makeCountInRequest (const CountInSettings& settings) const;

    TransportModel& transport;
    BeatsDataModel& beats;
    NotesDataModel* notes;
    SectionsDataModel* sections;
    DspDataModel* dsp;
    Host& host;

    JUCE_DECLARE_NON_COPYABLE (TransportCommands)
};
