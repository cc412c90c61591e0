#pragma once

#include "models/PianoBarDataModel.h"
#include "transcription/PitchDataModel.h"

/** Lets the piano bar model read the pitch model: the groups, their colours, the edited group and
    the notes that sound at a time, and passes on the pitch model's announcements that the piano bar
    follows. Installs itself as the piano model's pitch source for its lifetime. Message thread only.
*/
class PitchPianoSource : public PianoBarPitchSource,
                         private PitchDataModel::Listener
{
public:
    PitchPianoSource (PitchDataModel& pitch, PianoBarDataModel& piano);
    ~PitchPianoSource() override;

    juce::String getEditingInstrument() const override { return pitch.getEditingInstrument(); }
    int getNumGroups() const override { return pitch.getNumGroups(); }
    juce::String getGroupName (int groupIndex) const override { return pitch.getGroupName (groupIndex); }
    int findGroupIndex (const juce::String& groupName) const override { return pitch.findGroupIndex (groupName); }
    juce::Colour getGroupColour (int groupIndex) const override { return pitch.getGroupColour (groupIndex); }

    /** The group's MIDI layer is shown and it has notes. */
    bool hasGroupMidiNotes (int groupIndex) const override;
    bool isDrumGroupByName (const juce::String& groupName) const override { return pitch.isDrumGroupByName (groupName); }

    /** The pitches of the group's notes that start at or before the time and end after it. */
    void collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes) override;

private:
    void pitchGroupsCleared() override { piano.pitchGroupsCleared(); }
    void pitchGroupsRebuilt() override { piano.rebuildShownGroups(); }
    void editingInstrumentChanged (juce::String groupName) override { piano.editingInstrumentChanged (groupName); }
    void groupResultsReady (juce::String groupName, bool showMidi, bool showNotes) override;
    void layerVisibilityChanged (juce::String groupName, int kind, bool visible) override;
    void groupColoursChanged() override { piano.groupColoursChanged(); }
    void groupNotesChanged (juce::String) override { piano.groupColoursChanged(); }

    NoteEventList::Ptr notesOf (const juce::String& groupName) const;

    PitchDataModel& pitch;
    PianoBarDataModel& piano;
};
