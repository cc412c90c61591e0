#pragma once

#include "audio/DspDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PianoBarDataModel.h"
#include "remote/OscConnectionManager.h"
#include "stems/StemsDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class Lyrevale_OscReceiver;
class MidiConnectionManager;
class OscStemAccess;
class PlaylistsDataModel;
class PlaylistsModelOscAccess;
class SongDocument;

/** The song's controller markers: time-stamped "Marker" children of its "ControllerData" tree, each
    carrying "MidiMessage" and "OscMessage" children that go out, in child order, when the playhead
    reaches the marker, while the song's switch "sendingMessagesEnabled" (true when missing) is on.

    The controller lane edits the tree; this model binds it to the song, tells its listeners of a new
    tree and plays the markers as the transport moves.

    It also reports the player's state to the OSC state outputs (section, bar and beat, time
    signature, play and loop state, stems, speed, volumes, pan, pitch, metronome, key and piano) and
    owns the OSC receiver, whose port follows the receive connection and which reaches the stems
    and the playlists found in the store. Message thread only.
*/
class ControllersDataModel : public TransportModel::Listener,
                             private OscConnectionManager::Listener,
                             private StemsDataModel::Listener,
                             private DspDataModel::Listener,
                             private MetronomeDataModel::Listener,
                             private ChordsDataModel::Listener,
                             private PianoBarDataModel::Listener,
                             private BeatsDataModel::Listener,
                             private SectionsDataModel::Listener,
                             private juce::AsyncUpdater
{
public:
    static constexpr const char* storeName = "ControllerData";

    /** Two marker times closer than this (seconds) are the same time. */
    static constexpr double timeTolerance = 0.00001;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The model now holds another song's tree; edits of it go through `undoManager`. */
        virtual void controllerDataChanged (juce::ValueTree& tree, juce::UndoManager* undoManager)
        {
            juce::ignoreUnused (tree, undoManager);
        }
    };

    ControllersDataModel();
    ~ControllersDataModel() override;

    /** Follows the models found in the store (those there are): the transport to play markers and
        report the position, the others to report their state.
    */
    void initialise();

    /** Stops following the models and the OSC connections and forgets the connection managers. */
    void shutdown();

    /** The managers that markers send through (not owned; null for none: then nothing is sent); the
        OSC manager also takes the state messages.
    */
    void setConnectionManagers (MidiConnectionManager* midi, OscConnectionManager* osc);

    /** Makes the OSC receiver with the application's commands, hands it the OSC manager and opens its
        port as the receive connection says; from then on follows the receive connection.
    */
    void initOscReceiver (MidiConnectionManager* midi, OscConnectionManager* osc, juce::ApplicationCommandManager& commands);

    /** The receiver, once made (null before initOscReceiver). */
    Lyrevale_OscReceiver* getOscReceiver() noexcept { return oscReceiver.get(); }

    /** Where the state messages go in place of the OSC manager; null: nowhere. */
    void setStateOutput (OscStateOutput* output) { stateOutput = output; }

    /** Tells the state outputs that a song has been loaded ("/songLoaded"). */
    void notifySongLoaded (SongDocument* song, double audioLengthSeconds);
    MidiConnectionManager* getMidiConnectionManager() const noexcept { return midiConnections; }
    OscConnectionManager* getOscConnectionManager() const noexcept { return oscConnections; }

    /** Binds the model to a song's "ControllerData" tree (the same object) and tells the listeners.
        The song's first position is reported afresh: the last reported section, bar, beat and time
        signature are forgotten.
    */
    void setSongData (const juce::ValueTree& songTree, juce::UndoManager* undoManager);

    juce::ValueTree& getTree() noexcept { return tree; }

    bool isSendingEnabled() const { return sendingMessagesEnabled.get(); }

    /** Writes "sendingMessagesEnabled" into the song tree (without undo). */
    void setSendingEnabled (bool enabled);

    /** The marker in force at the time: the one starting at it (within the tolerance), else the last
        one starting before it; -1 before the first marker or without markers. Markers are taken to be
        in time order.
    */
    int getMarkerIndexAt (double time) const;

    /** The start of the marker, seconds; -1 for an index out of range. */
    double getMarkerStartTime (int index) const;

    /** Sends every message of the marker in child order (nothing while sending is off or without
        connection managers).
    */
    void sendMarkerMessages (int index);

    /** Sends the message children of a tree in order, through the managers. */
    void sendMessages (const juce::ValueTree& messages);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // TransportModel::Listener
    void playheadTimeChanged (double time) override;
    void playheadJumped (double time, bool) override { playheadTimeChanged (time); }
    void playStateChanged (int newState) override;
    void loopingChanged (bool isLooping) override;

    // The callbacks of the models and connections it follows.
    // OscConnectionManager::Listener
    void oscReceiveConnectionChanged (const OscConnectionDef& receive) override;

    // StemsDataModel::Listener
    void stemMixerChanged (std::shared_ptr<MultiMixer> mixer, bool ownAudio) override;
    void stemsEnabledChanged (bool available, bool enabled) override;
    void stemTrackNameChanged (int track, juce::String stemName, juce::String displayName) override;
    void stemTrackVolumeChanged (int track, float volume) override;
    void stemTrackPanChanged (int track, float pan) override;
    void stemTrackMuteChanged (int track, bool mute) override;
    void stemTrackSoloChanged (int track, bool solo) override;

    // DspDataModel::Listener
    void dspPropertyChanged (juce::ValueTree& dspTree, const juce::Identifier& property) override;

    // MetronomeDataModel::Listener
    void metronomeVolumeChanged (float volume) override;
    void metronomePanChanged (double pan) override;
    void metronomeEnabledChanged (bool enabled) override;

    // ChordsDataModel::Listener
    void keyChanged (const juce::String& realKey, int totalTranspose, const juce::String& key) override;

    // PianoBarDataModel::Listener
    void pianoBarVolumeChanged (float volume) override;
    void pianoBarPanChanged (float pan) override;
    void pianoBarMuteChanged (bool muted) override;

    // BeatsDataModel::Listener and SectionsDataModel::Listener: the grid and the sections of the
    // position last reported.
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;
    void sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager* undoManager) override;
    void sectionMarkerChanged (juce::ValueTree& tree) override;

private:
    void sendState (const juce::OSCMessage& message);
    void reportTempoHeard();
    void reportPosition (double time);
    void forgetReportedPosition();
    void handleAsyncUpdate() override;
    void connectPlaylists();

    juce::ValueTree tree;
    juce::CachedValue<bool> sendingMessagesEnabled;
    double lastPlayheadTime = -1.0;
    float playbackSpeed = 1.0f;
    int lastBar = -1, lastBeat = 0;
    int lastTimeSigNumerator = -1, lastTimeSigDenominator = -1;
    int lastSectionIndex = -1;
    TransportModel* transport = nullptr;
    BeatsDataModel* beats = nullptr;
    SectionsDataModel* sections = nullptr;
    StemsDataModel* stems = nullptr;
    DspDataModel* dsp = nullptr;
    MetronomeDataModel* metronome = nullptr;
    ChordsDataModel* chords = nullptr;
    PianoBarDataModel* pianoBar = nullptr;
    PlaylistsDataModel* playlists = nullptr;
    OscStateOutput* stateOutput = nullptr;
    std::unique_ptr<OscStemAccess> stemAccess;
    std::unique_ptr<Lyrevale_OscReceiver> oscReceiver;
    std::unique_ptr<PlaylistsModelOscAccess> playlistAccess; ///< goes before the receiver it tells
    MidiConnectionManager* midiConnections = nullptr;
    OscConnectionManager* oscConnections = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllersDataModel)
};
