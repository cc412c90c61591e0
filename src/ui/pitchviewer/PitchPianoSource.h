#pragma once

#include "models/ChordsDataModel.h"
#include "models/PianoBarDataModel.h"
#include "transcription/PitchDataModel.h"

/** Lets the piano bar model read the pitch model: the groups, their colours, the edited group and
    the notes that sound at a time, and passes on the pitch model's announcements that the piano bar
    follows. Installs itself as the piano model's pitch source for its lifetime. Message thread only.

    With the chord model, a pitched group's notes light the keys they are shown at in the pitch
    viewer: moved by the song's transposition, a pitch change of the playback among it while that
    moves the notes. Drum notes stay on their drum keys.
*/
class PitchPianoSource : public PianoBarPitchSource,
                         private PitchDataModel::Listener,
                         private ChordsDataModel::Listener
{
public:
    /** chords: not owned, must outlive this object; nullptr: the notes light their own keys. */
    PitchPianoSource (PitchDataModel& pitch, PianoBarDataModel& piano, ChordsDataModel* chords = nullptr);
    ~PitchPianoSource() override;

    juce::String getEditingInstrument() const override { return pitch.getEditingInstrument(); }
    int getNumGroups() const override { return pitch.getNumGroups(); }
    juce::String getGroupName (int groupIndex) const override { return pitch.getGroupName (groupIndex); }
    int findGroupIndex (const juce::String& groupName) const override { return pitch.findGroupIndex (groupName); }
    juce::Colour getGroupColour (int groupIndex) const override { return pitch.getGroupColour (groupIndex); }

    /** The group's MIDI layer is shown and it has notes. */
    bool hasGroupMidiNotes (int groupIndex) const override;
    bool isDrumGroupByName (const juce::String& groupName) const override { return pitch.isDrumGroupByName (groupName); }

    /** The pitches of the group's notes that start at or before the time and end after it, moved by
        the note transposition unless the group is a drum group.
    */
    void collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes) override;

    /** The semitones by which pitched notes are moved (the pitch viewer's transposition). */
    int getNoteTransposition() const noexcept { return noteTransposition; }

private:
    void pitchGroupsCleared() override { piano.pitchGroupsCleared(); }
    void pitchGroupsRebuilt() override { piano.rebuildShownGroups(); }
    void editingInstrumentChanged (juce::String groupName) override { piano.editingInstrumentChanged (groupName); }
    void groupResultsReady (juce::String groupName, bool showMidi, bool showNotes) override;
    void layerVisibilityChanged (juce::String groupName, int kind, bool visible) override;
    void groupColoursChanged() override { piano.groupColoursChanged(); }
    void groupNotesChanged (juce::String) override { piano.groupColoursChanged(); }

    // ChordsDataModel::Listener
    void transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                           bool pitchChangesTranspose) override;

    NoteEventList::Ptr notesOf (const juce::String& groupName) const;

    PitchDataModel& pitch;
    PianoBarDataModel& piano;
    ChordsDataModel* chords;
    int noteTransposition = 0;
};
