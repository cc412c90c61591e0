#pragma once

#include "remote/OscRemoteAccess.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include <map>
#include <optional>
#include <vector>

namespace lyrevale::test
{
/** A message as text: the address, then each argument as i<int>, f<float>, s<string> or b<size>. */
inline juce::String describeOsc (const juce::OSCMessage& message)
{
    juce::String text = message.getAddressPattern().toString();
    for (const auto& argument : message)
    {
        if (argument.isInt32())
            text << " i" << argument.getInt32();
        else if (argument.isFloat32())
            text << " f" << argument.getFloat32();
        else if (argument.isString())
            text << " s" << argument.getString();
        else if (argument.isBlob())
            text << " b" << (int) argument.getBlob().getSize();
        else
            text << " ?";
    }
    return text;
}

/** Builds a message from an address and arguments (int -> int32, float -> float32, text -> string). */
template<typename... Args>
juce::OSCMessage oscMessage (const juce::String& address, Args... arguments)
{
    juce::OSCMessage message { juce::OSCAddressPattern (address) };
    (message.addArgument (juce::OSCArgument (arguments)), ...);
    return message;
}

/** Records the state messages sent: the form for this machine and the form for other hosts. */
struct RecordingStateOutput : OscStateOutput
{
    using OscStateOutput::sendStateMessage;
    void sendStateMessage (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm) override
    {
        local.push_back (describeOsc (localForm));
        remote.push_back (describeOsc (remoteForm));
    }

    std::vector<juce::String> take()
    {
        auto sent = std::move (local);
        local.clear();
        remote.clear();
        return sent;
    }

    std::vector<juce::String> local, remote;
};

/** A stem mixer of a few tracks, recording what the receiver sets. */
struct FakeStems : OscStemAccess
{
    int getNumTracks() const override { return (int) tracks.size(); }
    std::optional<TrackInfo> getTrackInfo (int track) const override
    {
        if (track < 0 || track >= (int) tracks.size())
            return std::nullopt;
        auto info = tracks[(size_t) track];
        info.solo = track == solo;
        return info;
    }
    void setTrackVolume (int track, float volume) override { tracks[(size_t) track].volume = volume; }
    void setTrackPan (int track, float pan) override { tracks[(size_t) track].pan = pan; }
    void setTrackMute (int track, bool mute) override { tracks[(size_t) track].mute = mute; }
    void setSoloTrack (int track) override
    {
        solo = track;
        ++soloChanges;
    }

    std::vector<TrackInfo> tracks { { "Vocals", 1.0f, 0.0f, false, false },
                                    { "Drums", 0.5f, -0.25f, true, false },
                                    { "Bass", 0.12345f, 0.5f, false, false } };
    int solo = -1;
    int soloChanges = 0;
};

/** A playlist model: an optional active playlist of songs, recording the play and open requests. */
struct FakePlaylists : OscPlaylistAccess
{
    juce::File getPlaylistFolder() const override { return folder; }
    std::optional<PlaylistInfo> getActivePlaylist() const override { return active; }
    int getActiveSongIndex() const override { return activeSong; }
    std::optional<SongInfo> getSongInfo (int index) const override
    {
        if (!active.has_value() || index < 0 || index >= (int) songs.size())
            return std::nullopt;
        return songs[(size_t) index];
    }
    void playPrevSong (bool autoplay) override { requests.add ("prev " + juce::String ((int) autoplay)); }
    void playNextSong (bool autoplay) override { requests.add ("next " + juce::String ((int) autoplay)); }
    void playSongAt (int index, bool autoplay) override
    {
        requests.add ("at " + juce::String (index) + " " + juce::String ((int) autoplay));
    }
    void openPlaylist (const juce::File& playlist) override { requests.add ("open " + playlist.getFullPathName()); }

    juce::File folder;
    std::optional<PlaylistInfo> active;
    std::vector<SongInfo> songs;
    int activeSong = -1;
    juce::StringArray requests;
};

/** A command target that answers a few commands and records each invocation as "<id hex>" for a plain
    one and "<id hex>=on|off" for one with an explicit state. Registered with its own command manager.
*/
struct RecordingCommands : juce::ApplicationCommandTarget
{
    explicit RecordingCommands (juce::Array<juce::CommandID> ids, juce::Array<juce::CommandID> disabledIds = {})
        : commands (std::move (ids))
        , disabled (std::move (disabledIds))
    {
        manager.registerAllCommandsForTarget (this);
        manager.setFirstCommandTarget (this);
    }

    ~RecordingCommands() override { manager.setFirstCommandTarget (nullptr); }

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.addArray (commands); }
    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Command " + juce::String::toHexString (id), {}, "Test", 0);
        info.setActive (!disabled.contains (id));
    }
    bool perform (const InvocationInfo& info) override
    {
        auto text = juce::String::toHexString (info.commandID);
        if ((int) info.invocationMethod == 99)
            text << (info.isKeyDown ? "=on" : "=off");
        invoked.add (text);
        return true;
    }

    /** Runs the message loop until `count` invocations arrived or five seconds passed. */
    bool waitForInvocations (int count)
    {
        const auto end = juce::Time::getMillisecondCounter() + 5000;
        while (invoked.size() < count && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        return invoked.size() >= count;
    }

    juce::Array<juce::CommandID> commands, disabled;
    juce::ApplicationCommandManager manager;
    juce::StringArray invoked;
};
} // namespace lyrevale::test
