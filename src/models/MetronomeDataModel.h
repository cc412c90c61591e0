#pragma once

#include "document/Identifiers.h"
#include "document/TransportModel.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>

class BeatsDataModel;
class TimeSignatureDataModel;

/** Everything the metronome needs that is not audio: the song's metronome settings (its own
    "Metronome" tree, copied into and out of songs), the application-wide count-in, subdivision and
    click-sound settings, and a little runtime state (the bar for clicks without playback, the
    count-in flags, the playback speed).

    It follows the transport: "MetronomeBPM" tracks the song tempo under the playhead, playback may
    switch the clicks on (auto-on-play) and stopping always switches them off. Every change is
    announced through Listener; the click source's controller, the practice panels and the remote
    control follow the announcements. The application owns one instance, registered as "Metronome".
    Message thread only.
*/
class MetronomeDataModel : public juce::ValueTree::Listener, public TransportModel::Listener
{
public:
    static constexpr const char* storeName = "Metronome";

    /** Click-sound numbers run from 0 to this. */
    static constexpr int maxSoundNumber = 20;

    /** Observers of the metronome; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** freeRunning: the transport is not playing, so the clicks run by themselves at
            "MetronomeBPM" × speed; false: they follow the song's beat grid.
        */
        virtual void metronomeStateChanged (bool on, bool freeRunning) {}
        virtual void metronomeTempoChanged (float bpm, float speed) {}
        virtual void metronomeTimeSignatureChanged (int beatsPerBar, int beatUnit) {}
        virtual void metronomeVolumeChanged (float volume) {}
        virtual void metronomePanChanged (double pan) {}
        virtual void metronomeEnabledChanged (bool enabled) {}
        virtual void metronomeAutoOnPlayChanged (bool autoOnPlay) {}
        virtual void metronomeShowBpmChanged (bool showBpm) {}
        virtual void metronomeCountInChanged (bool countInEnabled) {}
        virtual void metronomeSoundChanged (int index, int sound) {}
        virtual void metronomeSubdivisionsChanged (int subdivisions) {}
    };

    /** Binds the cached values to the tree (a fresh "Metronome" tree in the application). */
    explicit MetronomeDataModel (juce::ValueTree stateTree = juce::ValueTree (IDs::Metronome));
    ~MetronomeDataModel() override;

    /** Reads the count-in, subdivision and click-sound settings, finds "Bars" and "Transport" (the
        store's error when either is missing) and follows the transport. Once, after every model
        is registered.
    */
    void connectModels();

    /** Takes a song's "Metronome" child (an invalid tree reads as all defaults), clears the count-in
        and announces every loaded value. The song's subdivisions become the application default.
    */
    void loadState (const juce::ValueTree& songMetronome);

    /** Switches the clicks; while the transport is not playing the bar length is taken from the
        time signature at the playhead first ("TimeSignatures", the store's error when missing),
        except during a count-in, which keeps the bar it set.
    */
    void setEnabled (bool on);

    /** Stores the flag and, while playing, switches the clicks to match it at once. */
    void setAutoOnPlay (bool on);

    /** The count-in overlay starts clicking: bar length, tempo, then the clicks switched on. */
    void startCountIn (float bpm, int newBeatsPerBar);

    void setCountInActive (bool active) { countInActive = active; }
    void setBeatsPerBar (int newBeatsPerBar);

    /** Stores the clicks per beat in the tree and in the settings, unchanged and always announced. */
    void setSubdivision (int numSubdivisions);

    /** The click sound of a position: 1 first beat of the bar, 2 other beats, 3 subdivisions (0 is
        stored but not offered). 0 for a position outside 0..3.
    */
    int getBeatSound (int index) const;

    /** Stores a click sound as given, writes all four to "MetroSnds" and announces it; a position
        outside 0..3 changes nothing.
    */
    void setBeatSound (int index, int sound);

    void setVolume (float volume);
    void setPan (double pan);
    void setCountInEnabled (bool enabled);
    void setCountInNumBars (int numBars);

    /** The playback speed factor, kept current by the metronome controller. */
    void setSpeed (float newSpeed);

    void setShowBpm (bool shouldShow);
    void setCountInRunning (bool running) { countInRunning = running; }

    /** What happens when playback starts (play state 1). */
    void onPlaybackStarted();

    /** The song's beat grid changed (an analysis, a typed tempo, an undo): takes the tempo under
        the playhead again, as a moved playhead does; a running count-in keeps its own.
    */
    void followBeatGrid();

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Reads a "MetroSnds" text into the sounds: each of its first four tokens (split at "," and line
        breaks) that is a whole number is stored, clamped to 0..20, at its position; other tokens
        and the positions beyond the text keep their sound.
    */
    static void readBeatSounds (const juce::String& text, std::array<int, 4>& sounds);

    // juce::ValueTree::Listener
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playheadJumped (double, bool) override {}
    void playStateChanged (int newState) override;

    //==============================================================================
    juce::ValueTree state;

    juce::CachedValue<bool> metronomeEnabled;
    juce::CachedValue<bool> metronomeAutoOnPlay;
    juce::CachedValue<float> metronomeVolume;
    juce::CachedValue<double> metronomePan;
    juce::CachedValue<float> metronomeBpm;

    /** The time signature of clicks without playback. */
    int beatsPerBar = 4;
    int beatUnit = 4;

    TransportModel* transport = nullptr;
    BeatsDataModel* beats = nullptr;

    /** The transport's play state as last seen (PlayState as int). */
    int playState = 0;

    bool countInEnabled = false;
    int countInNumBars = 1;

    /** The metronome is clicking a count-in. */
    bool countInActive = false;

    /** The count-in overlay's animation runs. */
    bool countInRunning = false;

    float speed = 1.0f;
    bool showBpm = true;

    /** Click sounds of positions 0..3, each 0..20 when read from the settings. */
    std::array<int, 4> beatSounds {};

    /** Clicks per beat: 1 none, 2 eighths, 3 triplets, 4 sixteenths. */
    int subdivisions = 1;

private:
    void updateTempoAt (double time);

    // Announces the stored on/off state; without playback the bar of free-running clicks is first
    // taken from the time signature at the playhead (none given: the bar is kept).
    void announceSwitch (const TimeSignatureDataModel* barSource);
    juce::ValueTree& getSettingsTree() const;

    juce::ListenerList<Listener> listeners;

    // Set while playback starts, before the new play state is stored.
    bool startingPlayback = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeDataModel)
};
