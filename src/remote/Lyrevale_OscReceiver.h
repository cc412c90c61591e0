#pragma once

#include "remote/OscCommandNames.h"
#include "remote/OscDatagramReceiver.h"
#include "remote/OscRemoteAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

class SongDocument;

/** The remote control's receiving side: an OSC client sets and queries the player's parameters,
    reads and sets the stem mixer, lists and plays playlists and triggers commands by name
    (OscCommandNames). Replies and notifications go to the state outputs (`OscStateOutput`), never
    back to the asking client; nothing is sent before an output is set.

    The socket listens on the loopback interface unless the user lets it listen on every interface,
    and then reads datagrams only from the allowed hosts (OscDatagramReceiver). Every message is
    handled on the message thread.
*/
class Lyrevale_OscReceiver
{
public:
    explicit Lyrevale_OscReceiver (juce::ApplicationCommandManager& commandManager);
    ~Lyrevale_OscReceiver();

    /** Where replies go (null: requests are still carried out, nothing is sent); an output given reads
        the setting "LogOscMessages" again.
    */
    void setStateOutput (OscStateOutput* output);
    void setPlaylists (OscPlaylistAccess* access) { playlists = access; }
    void setStems (OscStemAccess* access) { stems = access; }

    /** Whether the socket listens on every interface (else on loopback only) and the hosts whose
        datagrams are then read. A change rebinds a bound socket.
    */
    void setListeningScope (bool everyInterface, const juce::StringArray& allowedHosts);

    /** Binds the UDP port; an invalid port or a port in use is reported to the user and leaves the
        receiver as it was.
    */
    void connect (int port);
    void disconnect();
    int getConnectedPort() const noexcept { return connectedPort; }

    /** The OSC name of the slider the user is dragging (empty when none): messages to that exact name
        are dropped while the drag lasts.
    */
    void setParamBeingDragged (const juce::String& oscName) { draggedParamName = oscName; }

    /** Set while the stem mixer settles a solo change: stem mute and solo requests are ignored. */
    void setStemSoloBusy (bool busy) { stemSoloBusy = busy; }
    bool isStemSoloBusy() const noexcept { return stemSoloBusy; }

    /** Handles one packet (a message, or a bundle element by element), logging it first when asked. */
    void handlePacket (const juce::OSCBundle::Element& packet);

    /** Handles one message as received. */
    void handleMessage (const juce::OSCMessage& message);

    // Notifications ---------------------------------------------------------------------------------

    void activePlaylistChanged();
    void activeSongChanged (int index);
    void playlistContentChanged();
    void stemMixerStateChanged (bool available, bool enabled);
    void stemTrackNameChanged (int track, const juce::String& displayName);
    void stemTrackVolumeChanged (int track, float volume);
    void stemTrackPanChanged (int track, float pan);
    void notifySongLoaded (SongDocument* song, double audioLengthSeconds);

    const OscCommandNames& getCommandNames() const noexcept { return commandTable; }

private:
    enum class Request
    {
        get,
        set
    };

    void logPacket (const juce::OSCBundle::Element& packet, int level) const;
    bool handleParameter (const juce::String& name, Request request, const juce::OSCMessage& message);
    bool handleStem (const juce::String& name, Request request, const juce::OSCMessage& message);
    static void logRefusal (const juce::String& name);
    bool handlePlaylists (const juce::String& name);
    bool handlePlaylist (const juce::String& name, const juce::OSCMessage& message);

    void sendPlaylistInfo (bool emptyAsFiveStrings);
    void sendSongInfo (const juce::String& address, int index);
    void sendSection (int index);
    void openPlaylist (const juce::String& requested);

    void send (const juce::OSCMessage& message);
    void send (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm);

    juce::ApplicationCommandManager& commandManager;
    OscStateOutput* output = nullptr;
    OscPlaylistAccess* playlists = nullptr;
    OscStemAccess* stems = nullptr;
    OscDatagramReceiver socket;
    int connectedPort = -1;
    bool everyInterface = false;
    OscCommandNames commandTable;
    bool logOscMessages = false;
    bool stemSoloBusy = false;
    juce::String draggedParamName;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Lyrevale_OscReceiver)
};
