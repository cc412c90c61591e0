#pragma once

#include "audio/AudioEngineListener.h"
#include "document/EnumVariantConverter.h"
#include "document/Identifiers.h"
#include "document/TimeRangeConverters.h"

#include <juce_data_structures/juce_data_structures.h>

class BeatsDataModel;
class NotesDataModel;
class SectionsDataModel;

/** Where playback stands. */
enum class PlayState
{
    noAudio = 0, ///< nothing to play: no song audio, or the player is not yet running on a device
    playing = 1,
    stopped = 2, ///< paused with audio ready; the playhead stays where it is
    noDevice = 3 ///< no audio device is available
};

/** What happens once the loop has played its repeats. */
enum class LoopMode
{
    stop = 0,             ///< playback stops at the loop end
    moveByBeats = 1,      ///< the loop moves on by "LooperBeatsToMove" beats
    toNextNoteMarker = 2, ///< the loop moves to the next text-note marker
    toNextSection = 3,    ///< the loop moves to the next section
    moveByPercent = 4     ///< the loop moves on by "LooperPercentOfLoop" percent of its length
};

template<>
struct juce::VariantConverter<PlayState> : EnumVariantConverter<PlayState>
{
};

template<>
struct juce::VariantConverter<LoopMode> : EnumVariantConverter<LoopMode>
{
};

/** Where and how the open song is being played: play state, playhead, where the last playback
    started, the selection, the loop (the inner region the user chose and the outer region that
    playback repeats, with lead-in and lead-out), looping, and the looper's counters.

    Every value is a cached property of the model's own "Transport" tree and every change, however
    it is made (setters, direct assignment of the cached values, undo and redo), is announced
    through the tree to the model's listeners. The application owns one instance, registered as
    "Transport"; a song's "Transport" child is copied in by restoreFromSong and back at every save.

    The model also watches the audio device: while none is available every play request becomes
    PlayState::noDevice, and when a device returns playback resumes if it was running when the
    device went away. Message thread only.
*/
class TransportModel : public juce::ValueTree::Listener, public AudioEngineListener
{
public:
    static constexpr const char* storeName = "Transport";

    /** Observers of the transport; every callback has an empty default body except loopWrapped,
        which by default treats the wrap as a jump.
    */
    struct Listener
    {
        virtual ~Listener() = default;

        /** restoreFromSong finished; the tree is the song's "Transport" tree. */
        virtual void transportRestored (juce::ValueTree songTransport) {}
        virtual void playheadTimeChanged (double time) {}

        /** Every seek, also one to the same time; `scrubbing` tells whether the user is scrubbing. */
        virtual void playheadJumped (double time, bool scrubbing) {}

        /** The audio position went back to the loop start while looping. */
        virtual void loopWrapped (double time) { playheadJumped (time, false); }

        virtual void scrubbingChanged (bool scrubbing) {}
        virtual void lastPlayheadStartTimeChanged (double time) {}
        virtual void playStateChanged (int newState) {}
        virtual void loopInnerRegionChanged (const juce::Range<float>& region) {}
        virtual void loopRegionChanged (const juce::Range<float>& region) {}
        virtual void loopingChanged (bool isLooping) {}
        virtual void selectedRangeChanged (const juce::Range<float>& range) {}
        virtual void looperNumRepeatsChanged (int numRepeats) {}
        virtual void loopModeChanged (int newMode) {}
        virtual void looperCurrentLoopChanged (int currentLoop) {}

        /** Announced right after loopWrapped; the practice controller counts repeats on it. */
        virtual void loopRepeated() {}
    };

    explicit TransportModel (juce::ValueTree stateTree = juce::ValueTree (IDs::Transport));
    ~TransportModel() override;

    /** Finds the beats model ("Bars") in the data-model store; throws the store's error when it is
        not registered. Its song length bounds the loop regions. The song audio ("Audio"), whose
        length bounds the playhead, and the text notes ("Markers") and sections ("Sections"), which
        loops can step along, are taken when they are registered.
    */
    void connectModels();

    /** Where the song length that bounds the playhead comes from: the audio model's length in
        seconds. Without a source (or with a length of 0) times are not limited at the song end.
    */
    void setSongLengthSource (const juce::CachedValue<double>* audioLength) noexcept { songLength = audioLength; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Takes a song's transport state and its undo manager, then announces every value once. The
        first restore also registers the model with the audio engine and reads its device.
    */
    void restoreFromSong (const juce::ValueTree& songTransport, juce::UndoManager* songUndo);

    /** Requests a play state (a PlayState as int); without an audio device it becomes noDevice.
        Ends scrubbing. A request to play while looping over a loop that holds no audio is refused:
        the state stays as it is, since there is nothing to repeat.
    */
    void setPlayState (int newState);

    /** Looping is on and the loop (the region that repeats, or the one the user chose) has no
        length or lies wholly after the song's end, so playback cannot start.
    */
    bool isLoopingOverEmptyLoop() const;

    /** Moves the playhead as a seek. Negative times count as 0 and the stored playhead is limited
        to the song; the jump target keeps the unlimited time. Ignored while looping and playing when
        the time lies beyond the loop end.
    */
    void setPlayheadTime (double time, juce::UndoManager* undo, bool alsoSetLastStart);

    /** The running position reported by the player while playing; returns at once when it has not
        changed or is not a finite number. Announces loopWrapped and loopRepeated when the position went back to the loop
        start while looping.
    */
    void setPlayheadFromAudio (double time, juce::UndoManager* undo);

    void setScrubbing (bool isScrubbing);

    /** Switches looping; switching it on while playing over a loop that holds no audio (see
        isLoopingOverEmptyLoop) stops playback.
    */
    void setLooping (bool shouldLoop, juce::UndoManager* undo);

    /** Sets the outer (repeated) loop region, kept inside the beat grid's song length; a loop left
        without audio while looping and playing stops playback.
    */
    void setLoopRegion (const juce::Range<float>& region, juce::UndoManager* undo);

    /** Sets the inner loop region the user chose, kept inside the beat grid's song length; a loop
        left without audio (an empty region, or one after the song end) while looping and playing
        stops playback.
    */
    void setLoopInnerRegion (const juce::Range<float>& region, juce::UndoManager* undo);

    /** Brings both loop regions inside the beat grid's song length after the song's audio changed
        (replaced by shorter audio): a region that ends after the song end is cut there, and a loop
        that starts at or after it is dropped (both regions to 0 to 0, looping off). Without undo,
        like the audio it follows. Nothing while the song length is 0.
    */
    void fitLoopsToSongLength();

    /** Moves the inner loop to start at newStart and end at newEnd (exactly -1: keeping its
        requested length) and carries the outer loop along with the same lead-in and lead-out. Both
        stay inside the song (the inner loop starts at least 0.2 s before its end) and, with snap,
        on the beat grid; requests are remembered as asked, so a loop pushed against a song end
        gets its length back when it moves away again. A playhead left outside the loop moves to
        the outer loop's start, which becomes the last playback start. With undoable the region
        changes go through the song's undo manager.
    */
    void moveLoopRegion (float newStart, float newEnd, bool snap, bool undoable);

    /** Moves the loop forward or back by one step of a kind: 0 and 4 (LoopMode::stop and
        LoopMode::moveByPercent) by "LooperPercentOfLoop" percent of the inner loop (snapped),
        1 by "LooperBeatsToMove" beats, 2 to the neighbouring text-note marker, 3 to the
        neighbouring main section, 5 by one bar. Returns true when the loop moved. Moving by beats
        stops playback when the loop cannot move; other kinds do nothing.
    */
    bool stepLoopBy (bool forward, int kind);

    /** The step kind of stepLoopBy that moves the loop by one bar (after the LoopMode values). */
    static constexpr int barStepKind = 5;

    /** Moves the loop by one step of the current loopMode. */
    bool stepLoop (bool forward);

    /** Sets the user's time selection; writes only a changed or missing value. */
    void setSelectedRange (const juce::Range<float>& range, juce::UndoManager* undo);

    /** The time limited to 0 … the song length; unchanged while the song length is 0. */
    double clampToSongLength (double time) const;

    /** Sets the "play from the last start" option and stores it in the application settings. */
    void setSpacebarPlaysFromLast (bool shouldPlayFromLast);

    /** Reads the "play from the last start" option from the application settings (start-up). */
    void loadSpacebarPlaysFromLast();

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** The audio engine's report: the new device, or nullptr when there is none. */
    void OnAudioDeviceChanged (juce::AudioIODevice* device) override;

    //==============================================================================
    juce::ValueTree state;

    juce::CachedValue<double> playheadTime;

    /** Target of the last seek (not the running position); not limited to the song. */
    juce::CachedValue<double> playheadJumpedToTime;

    juce::CachedValue<double> lastPlayheadStartTime;
    juce::CachedValue<juce::Range<float>> selectedRange;
    juce::CachedValue<PlayState> playState;

    /** The outer loop region: what playback repeats (the inner region plus lead-in and lead-out). */
    juce::CachedValue<juce::Range<float>> loopRegion;

    /** The loop the user chose. */
    juce::CachedValue<juce::Range<float>> loopInnerRegion;

    juce::CachedValue<bool> isLooping;

    /** The current repeat (also the phrase trainer's step counter). */
    juce::CachedValue<int> looperCurrentLoop;

    /** How often the loop plays before it moves on; 0 loops without end. */
    juce::CachedValue<int> looperNumRepeats;

    juce::CachedValue<LoopMode> loopMode;
    juce::CachedValue<int> looperBeatsToMove;
    juce::CachedValue<int> looperPercentOfLoop;

    /** The loop regions as last set or requested, before a move clamps or snaps them, so that the
        offsets between the outer and the inner region survive moves against the song's ends.
    */
    juce::Range<float> requestedLoopRegion;
    juce::Range<float> requestedInnerRegion;

    /** Mirror of the setting "SpacebarPlaysFromLast": play starts from lastPlayheadStartTime. */
    bool spacebarPlaysFromLast = false;

    /** The beat grid (not owned); its song length bounds the loop regions. */
    BeatsDataModel* beatsModel = nullptr;

    /** The text notes (not owned) that loops step along; none when the store has none. */
    NotesDataModel* notesModel = nullptr;

    /** The song's sections (not owned) that loops step along; none when the store has none. */
    SectionsDataModel* sectionsModel = nullptr;

    /** The open song's undo manager, taken at every restore. */
    juce::UndoManager* undoManager = nullptr;

    bool audioDeviceAvailable = false;
    bool registeredWithAudioEngine = false;
    bool wasPlayingWhenDeviceLost = false;

    /** The user is dragging the position (video window); not stored in the tree. */
    bool scrubbing = false;

private:
    void endScrubbing();
    float snapToGrid (float time) const;
    double getAudioLength() const;
    bool findBeatStep (float start, int sign, float& newStart);
    bool findNoteStep (float start, bool forward, float& newStart, float& newEnd) const;
    bool findSectionStep (float start, bool forward, float& newStart, float& newEnd) const;
    void registerWithAudioEngine();
    void setLoopRange (juce::CachedValue<juce::Range<float>>& region, juce::Range<float>& requested,
                       const juce::Range<float>& range, juce::UndoManager* undo);

    /** Cuts a region that undo or redo brought back past the song end as the setters would have,
        without undo; true when it was cut (and announced by that write).
    */
    bool keepLoopInsideSong (juce::CachedValue<juce::Range<float>>& region, juce::Range<float>& requested);

    juce::ListenerList<Listener> listeners;
    const juce::CachedValue<double>* songLength = nullptr;
    bool restoring = false;

    /** The values of a restored song are being announced. */
    bool announcingRestore = false;

    /** The setters or a move are writing a loop region and set the requested regions themselves. */
    bool writingLoop = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TransportModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransportModel)
};
