#include "ui/pitchviewer/PitchPianoSource.h"

PitchPianoSource::PitchPianoSource (PitchDataModel& pitchModel, PianoBarDataModel& pianoModel)
    : pitch (pitchModel)
    , piano (pianoModel)
{
    pitch.addListener (this);
    piano.setPitchSource (this);
}

PitchPianoSource::~PitchPianoSource()
{
    if (piano.getPitchSource() == this)
        piano.setPitchSource (nullptr);

    pitch.removeListener (this);
}

NoteEventList::Ptr PitchPianoSource::notesOf (const juce::String& groupName) const
{
    auto results = pitch.getAvailableResults (groupName);
    return results != nullptr ? results->notes : nullptr;
}

bool PitchPianoSource::hasGroupMidiNotes (int groupIndex) const
{
    if (!pitch.hasGroupData (groupIndex, 2))
        return false;
    const auto notes = notesOf (pitch.getGroupName (groupIndex));
    return notes != nullptr && notes->size() > 0;
}

void PitchPianoSource::collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes)
{
    notes.clear();
    const auto list = notesOf (groupName);
    if (list == nullptr)
        return;
    for (const auto& note : list->events)
        if (note != nullptr && note->startTime <= time && time < note->endTime)
            notes.insert (note->pitch);
}

void PitchPianoSource::groupResultsReady (juce::String groupName, bool showMidi, bool showNotes)
{
    piano.groupResultsReady (groupName, showMidi, showNotes);
    const auto index = pitch.findGroupIndex (groupName);
    piano.layerVisibilityChanged (groupName, 2, hasGroupMidiNotes (index));
}

void PitchPianoSource::layerVisibilityChanged (juce::String groupName, int kind, bool)
{
    if (kind == 2)
        piano.layerVisibilityChanged (groupName, 2, hasGroupMidiNotes (pitch.findGroupIndex (groupName)));
}
