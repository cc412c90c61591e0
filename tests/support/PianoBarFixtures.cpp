/*
 * Supplies the piano bar model with a chord lane and pitch groups that answer from plain vectors a
 * test fills. The fixture's constructor puts the models in the store, connects the piano bar and
 * then hands it the fakes, so a test starts from a stopped transport with everything bound. Note
 * numbers sent to the chord synthesiser are read back by draining its queue.
 */
#include "support/PianoBarFixtures.h"

namespace lyrevale::test
{
juce::String takeChordNotesOn (PianoBarDataModel& pianoBar)
{
    juce::StringArray notes;
    MidiNoteQueue::Entry entry;

    // Draining takes out note-offs and other messages too, though only note-ons are kept, so
    // nothing from before this call shows up in the next one.
    while (pianoBar.getChordSynth()->getCollector().getPlayedNotesSynthQueue().tryDequeue (entry))
        if (const auto message = entry.toMidiMessage(); message.isNoteOn())
            notes.add (juce::String (message.getNoteNumber()));

    return notes.joinIntoString (" ");
}

int FakeChordLane::indexOfMarkerAtTime (double time, int)
{
    ++lookups;

    // The end of a marker is exclusive: with markers 0 to 2 and 2 to 4, time 2.0 gives index 1.
    // Where markers overlap the first in the list wins, and a gap gives -1. The hint is ignored.
    for (size_t i = 0; i < markers.size(); ++i)
        if (time >= markers[i].start && time < markers[i].end)
            return (int) i;

    return -1;
}

bool FakeChordLane::getChordMarker (int index, juce::String& label, double& startTime)
{
    if (!juce::isPositiveAndBelow (index, (int) markers.size()))
        return false;

    label = markers[(size_t) index].label;
    startTime = markers[(size_t) index].start;
    return true;
}

void FakeChordLane::getChordNotes (const juce::String& label, std::vector<int>& notes)
{
    notes = voicing (label);
}

std::vector<int> FakeChordLane::voicing (const juce::String& label)
{
    static const std::map<juce::String, std::vector<int>> table {
        { "C:maj", { 48, 60, 64, 67 } },
        { "F:maj", { 41, 53, 57, 60 } },
        { "A:min", { 45, 57, 60, 64 } },
        { "G:7", { 43, 55, 59, 62, 65 } },
    };

    // Labels must match a key exactly, so "C" alone gets an empty voicing.
    const auto found = table.find (label);
    return found != table.end() ? found->second : std::vector<int>();
}

juce::String FakePitchGroups::getGroupName (int groupIndex) const
{
    return juce::isPositiveAndBelow (groupIndex, getNumGroups()) ? groups[(size_t) groupIndex].name : juce::String();
}

int FakePitchGroups::findGroupIndex (const juce::String& groupName) const
{
    for (size_t i = 0; i < groups.size(); ++i)
        if (groups[i].name == groupName)
            return (int) i;

    return -1;
}

juce::Colour FakePitchGroups::getGroupColour (int groupIndex) const
{
    return juce::isPositiveAndBelow (groupIndex, getNumGroups()) ? groups[(size_t) groupIndex].colour
                                                                 : juce::Colours::grey;
}

bool FakePitchGroups::hasGroupMidiNotes (int groupIndex) const
{
    return juce::isPositiveAndBelow (groupIndex, getNumGroups()) && groups[(size_t) groupIndex].hasMidiNotes;
}

bool FakePitchGroups::isDrumGroupByName (const juce::String& groupName) const
{
    const auto index = findGroupIndex (groupName);
    return index >= 0 && groups[(size_t) index].isDrums;
}

void FakePitchGroups::collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes)
{
    // Clearing first means that an unknown group, or one without a notesAt function, leaves an
    // empty set and not the caller's earlier notes.
    notes.clear();
    const auto index = findGroupIndex (groupName);

    if (index >= 0 && groups[(size_t) index].notesAt != nullptr)
        notes = groups[(size_t) index].notesAt (time);
}

ConnectedPianoBar::ConnectedPianoBar()
{
    context.songPlayerPrepared = true;
    transport.OnAudioDeviceChanged (&device);

    formats.registerBasicFormats();
    synthFactory.setFormatManager (&formats);
    context.store.add (synthFactory);
    context.store.add (dsp);
    context.store.add (transport);
    context.store.add (pianoBar);
    pianoBar.connectModels();
    pianoBar.setChordSource (&lane);
    pianoBar.setPitchSource (&groups);
    pianoBar.setDeviceManager (withoutDevice);
    transport.setPlayState ((int) PlayState::stopped);
}

ConnectedPianoBar::~ConnectedPianoBar()
{
    // Members are destroyed after this body has run, so the lane, groups and models still exist
    // during the shutdown.
    pianoBar.shutdownAudio();
}
} // namespace lyrevale::test
