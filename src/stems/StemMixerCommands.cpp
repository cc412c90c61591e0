/*
 * Lists, describes and performs the stem mixer's commands: switching it on, off or over, and
 * soloing or muting one track. Solo and mute ids form two unbroken ranges, so an id minus the
 * first of its range is the zero-based track. Description and execution share one test for their
 * ids and return false for others, leaving those to the caller.
 */
#include "stems/StemsDataModel.h"

namespace stem_mixer_commands_detail
{
using StemIDs = StemsDataModel::CommandIDs;

bool isSolo (juce::CommandID id)
{
    return id >= StemIDs::firstSolo && id <= StemIDs::lastSolo;
}

bool isMute (juce::CommandID id)
{
    return id >= StemIDs::firstMute && id <= StemIDs::lastMute;
}

bool isStemMixerCommand (juce::CommandID id)
{
    return id == StemIDs::toggleStemMixer || id == StemIDs::enableStemMixer || id == StemIDs::disableStemMixer || isSolo (id) ||
           isMute (id);
}
} // namespace stem_mixer_commands_detail

void StemsDataModel::addStemMixerCommands (juce::Array<juce::CommandID>& commands)
{
    using StemIDs = CommandIDs;
    commands.add (StemIDs::toggleStemMixer, StemIDs::enableStemMixer, StemIDs::disableStemMixer);
    for (auto id = StemIDs::firstSolo; id <= StemIDs::lastSolo; ++id)
        commands.add (id);
    for (auto id = StemIDs::firstMute; id <= StemIDs::lastMute; ++id)
        commands.add (id);
}

bool StemsDataModel::getStemMixerCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info,
                                              bool countInRunning)
{
    using namespace stem_mixer_commands_detail;

    if (!isStemMixerCommand (id))
        return false;

    // Names count tracks from 1: subtracting first - 1 turns firstSolo into Track 1.
    juce::String name;
    if (id == StemIDs::toggleStemMixer)
        name = "Toggle the Stem Mixer On/Off";
    else if (id == StemIDs::enableStemMixer)
        name = "Enable the Stem Mixer";
    else if (id == StemIDs::disableStemMixer)
        name = "Disable the Stem Mixer";
    else if (isSolo (id))
        name = "Change Track " + juce::String (id - (StemIDs::firstSolo - 1)) + " Solo";
    else
        name = "Change Track " + juce::String (id - (StemIDs::firstMute - 1)) + " Mute";

    info.setInfo (name, {}, "StemMixer", 0);
    info.setActive (!countInRunning);
    return true;
}

bool StemsDataModel::performStemMixerCommand (juce::CommandID id, std::optional<bool> remoteValue)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace stem_mixer_commands_detail;

    if (!isStemMixerCommand (id))
        return false;

    if (id == StemIDs::toggleStemMixer)
    {
        setStemsEnabled (!areStemsEnabled(), false, true);
    }
    else if (id == StemIDs::enableStemMixer)
    {
        setStemsEnabled (remoteValue.value_or (true), false, true);
    }
    else if (id == StemIDs::disableStemMixer)
    {
        // A remote value says whether the disabling applies, so false switches the mixer on, while
        // true or no value switches it off.
        setStemsEnabled (remoteValue.has_value() && !*remoteValue ? true : false, false, true);
    }
    else if (isSolo (id))
    {
        // A remote false clears the solo whichever track holds it. Without a value the command
        // toggles: with track 2 soloed, track 2 clears it and track 3 takes it over.
        const auto track = id - StemIDs::firstSolo;
        if (remoteValue.has_value())
            setSoloTrack (*remoteValue ? track : -1);
        else
            setSoloTrack (track == soloTrack ? -1 : track);
    }
    else
    {
        // A mute id past the last track changes nothing, yet still counts as handled.
        const auto track = id - StemIDs::firstMute;
        if (track < numTracks)
            setTrackMute (track, remoteValue.value_or (!getTrackMute (track)), nullptr, true);
    }
    return true;
}
