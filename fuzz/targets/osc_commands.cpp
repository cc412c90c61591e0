// A UDP datagram that reaches the remote control's port, handled as the receiver handles it: the packet
// read, then each message's address taken apart into a parameter, stem, playlist or command name with
// its GetValue/SetValue suffix, its arguments read, replies sent and commands fired. The receiver runs
// without the application's data models (as before a song's models are registered), over a stem mixer,
// a playlist folder and a command target of this file that check what the receiver asks of them.
// The sender's host is checked against an allow-list of lines of the same bytes.
#include "FuzzInput.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "remote/OscPacketParser.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <set>
#include <type_traits>

namespace
{
constexpr int numStemTracks = 3;

struct CheckingStems : OscStemAccess
{
    int getNumTracks() const override { return numStemTracks; }
    std::optional<TrackInfo> getTrackInfo (int track) const override
    {
        if (track < 0 || track >= numStemTracks)
            return std::nullopt;
        return TrackInfo { "Track " + juce::String (track + 1), 0.5f, 0.0f, false, track == solo };
    }
    static void checkTrack (int track)
    {
        if (track < 0 || track >= numStemTracks)
            std::abort();
    }
    void setTrackVolume (int track, float volume) override
    {
        checkTrack (track);
        if (!(volume >= 0.0f && volume <= 2.0f))
            std::abort();
    }
    void setTrackPan (int track, float pan) override
    {
        checkTrack (track);
        if (!(pan >= -1.0f && pan <= 1.0f))
            std::abort();
    }
    void setTrackMute (int track, bool) override { checkTrack (track); }
    void setSoloTrack (int track) override
    {
        if (track != -1)
            checkTrack (track);
        solo = track;
    }
    int solo = -1;
};

/** A playlist folder with two playlists beside a file that is none, and an active playlist of two songs. */
struct CheckingPlaylists : OscPlaylistAccess
{
    CheckingPlaylists()
    {
        folder.getChildFile ("Nested").createDirectory();
        for (const auto* name : { "a.lvpl", "b.lvpl", "notes.txt", "Nested/deep.lvpl" })
            folder.getChildFile (name).replaceWithText ("# Lyrevale Playlist v1.00\r\n");
        folder.getSiblingFile ("outside.lvpl").replaceWithText ("x");
    }

    juce::File getPlaylistFolder() const override { return folder; }
    std::optional<PlaylistInfo> getActivePlaylist() const override
    {
        return PlaylistInfo { folder.getChildFile ("a.lvpl"), "Gig", "Friday", "7:30", 2 };
    }
    int getActiveSongIndex() const override { return 1; }
    std::optional<SongInfo> getSongInfo (int index) const override
    {
        if (index < 0 || index >= 2)
            return std::nullopt;
        return SongInfo { "Song", "Artist", "Band", "Album", folder.getChildFile ("song" + juce::String (index) + ".song") };
    }
    void playPrevSong (bool) override {}
    void playNextSong (bool) override {}
    void playSongAt (int, bool) override {}
    void openPlaylist (const juce::File& playlist) override
    {
        // Only a playlist directly inside the folder opens.
        if (playlist.getParentDirectory() != folder || playlist.getFileExtension() != ".lvpl" ||
            !playlist.existsAsFile())
            std::abort();
    }

    const juce::File folder = lyrevale::fuzz::scratchFolder().getChildFile ("Playlists");
};

/** Replies for other hosts name files without the folders they lie in. */
struct CheckingOutput : OscStateOutput
{
    explicit CheckingOutput (const juce::String& folderToHide)
        : hidden (folderToHide)
    {
    }
    using OscStateOutput::sendStateMessage;
    void sendStateMessage (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm) override
    {
        if (!localForm.getAddressPattern().toString().startsWithChar ('/') ||
            localForm.getAddressPattern() != remoteForm.getAddressPattern() || localForm.size() != remoteForm.size())
            std::abort();
        for (const auto& argument : remoteForm)
            if (argument.isString() && argument.getString().contains (hidden))
                std::abort();
        for (const auto& argument : localForm)
            if (argument.isFloat32() && !std::isfinite (argument.getFloat32()))
                std::abort();
    }
    const juce::String hidden;
};

/** Answers every command of the receiver's table, and only those. */
struct CheckingCommands : juce::ApplicationCommandTarget
{
    explicit CheckingCommands (const OscCommandNames& names)
    {
        for (const auto& [name, id] : names.getTable())
            known.insert (id);
        known.insert (OscCommandNames::startPlaying);
        known.insert (OscCommandNames::pausePlaying);
        manager.registerAllCommandsForTarget (this);
        manager.setFirstCommandTarget (this);
    }
    ~CheckingCommands() override { manager.setFirstCommandTarget (nullptr); }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override
    {
        for (const auto id : known)
            ids.add (id);
    }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Command", {}, "Remote", 0);
        // Some commands are disabled, as while no song is open.
        info.setActive (id % 3 != 0);
    }
    bool perform (const InvocationInfo& info) override
    {
        if (known.count (info.commandID) == 0 || info.commandID % 3 == 0)
            std::abort();
        // The explicit-state method lies outside the framework's enumeration, so it is read as the
        // number stored (reading it as the enumeration is what the sanitizer reports).
        std::underlying_type_t<InvocationInfo::InvocationMethod> method {};
        std::memcpy (&method, &info.invocationMethod, sizeof (method));
        if ((int) method == OscCommandNames::explicitStateInvocation && !OscCommandNames::isToggleCommand (info.commandID))
            std::abort();
        return true;
    }

    std::set<juce::CommandID> known;
    juce::ApplicationCommandManager manager;
};

/** Marks the point in the message queue after the commands that the receiver posted. */
struct QueueEnd : juce::MessageListener
{
    void handleMessage (const juce::Message&) override { reached = true; }

    void runUntilReached()
    {
        reached = false;
        postMessage (new juce::Message());
        // Each call dispatches one message of the queue.
        while (!reached)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
    }
    bool reached = false;
};

struct Rig
{
    Rig()
    {
        lyrevale::fuzz::silenceLogs();
        juce::MessageManager::getInstance();
        receiver.setStateOutput (&output);
        receiver.setStems (&stems);
        receiver.setPlaylists (&playlists);
    }

    OscCommandNames names;
    CheckingCommands commands { names };
    CheckingStems stems;
    CheckingPlaylists playlists;
    CheckingOutput output { playlists.folder.getFullPathName() };
    QueueEnd queueEnd;
    Lyrevale_OscReceiver receiver { commands.manager };
};

void checkHosts (const uint8_t* data, size_t size)
{
    const auto lines = juce::StringArray::fromLines (lyrevale::fuzz::asText (data, juce::jmin (size, (size_t) 512)));
    if (lines.isEmpty())
        return;
    const auto& host = lines[0];
    if (OscDatagramReceiver::isAllowedHost (host, {}) || OscDatagramReceiver::isAllowedHost (host, { "", " " }))
        std::abort();
    juce::ignoreUnused (OscDatagramReceiver::isAllowedHost (host, lines));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    // The socket reads at most this much of one datagram.
    if (size > 65535)
        return 0;

    static Rig rig;
    checkHosts (data, size);

    if (const auto packet = OscPacketParser::parse (data, size))
    {
        // Now and then the user drags the speed slider, or the mixer settles a solo change (chosen by
        // the sum of the bytes: every address starts alike).
        const auto sum = std::accumulate (data, data + size, 0u);
        rig.receiver.setParamBeingDragged (sum % 7 == 0 ? "speed" : "");
        rig.receiver.setStemSoloBusy (sum % 5 == 0);
        rig.receiver.handlePacket (*packet);
        rig.queueEnd.runUntilReached();
    }
    return 0;
}
