/*
 * Tells the piano model which notes of a pitch group sound at a given time, and passes on the
 * pitch model's news about them. From construction to destruction it listens to the pitch model
 * and, when there is one, the chords model, whose settings give a shift in semitones. That shift
 * is kept between changes, so collecting notes only has to add it.
 */
#include "ui/pitchviewer/PitchPianoSource.h"

#include "ui/pitchviewer/SpectrogramViewer.h"

PitchPianoSource::PitchPianoSource (PitchDataModel& pitchModel, PianoBarDataModel& pianoModel,
                                    ChordsDataModel* chordsModel)
    : pitch (pitchModel)
    , piano (pianoModel)
    , chords (chordsModel)
{
    if (chords != nullptr)
    {
        // Listening brings only later changes, so the present transposition is read once here.
        noteTransposition = SpectrogramViewer::noteTranspositionFor (
            chords->pitchTranspose.get(), chords->getUserTranspose(), chords->getOctaveTranspose(),
            chords->pitchChangesTranspose.get());
        chords->addListener (this);
    }

    pitch.addListener (this);
    piano.setPitchSource (this);
}

PitchPianoSource::~PitchPianoSource()
{
    // Another source may have been set since; it must not be cleared along with this one.
    if (piano.getPitchSource() == this)
        piano.setPitchSource (nullptr);

    pitch.removeListener (this);

    if (chords != nullptr)
        chords->removeListener (this);
}

void PitchPianoSource::transposeChanged (int pitchTranspose, int userTranspose, int octaveTranspose,
                                         bool pitchChangesTranspose)
{
    const auto semitones =
        SpectrogramViewer::noteTranspositionFor (pitchTranspose, userTranspose, octaveTranspose, pitchChangesTranspose);

    // New settings that come to the same shift move no key, so the piano model is not notified.
    if (semitones == noteTransposition)
        return;

    // The keys lit now move with the notes.
    noteTransposition = semitones;
    piano.groupColoursChanged();
}

NoteEventList::Ptr PitchPianoSource::notesOf (const juce::String& groupName) const
{
    // Null means either no results or results without a note list; callers check for it before
    // reading.
    auto results = pitch.getAvailableResults (groupName);
    return results != nullptr ? results->notes : nullptr;
}

bool PitchPianoSource::hasGroupMidiNotes (int groupIndex) const
{
    if (!pitch.hasGroupData (groupIndex, 2))
        return false;
    // Having data is not enough, as the note list may be absent or empty.
    const auto notes = notesOf (pitch.getGroupName (groupIndex));
    return notes != nullptr && notes->size() > 0;
}

void PitchPianoSource::collectGroupNotes (const juce::String& groupName, double time, std::set<int>& notes)
{
    // Cleared before any return, so a group without notes leaves no keys from an earlier call.
    notes.clear();
    const auto list = notesOf (groupName);
    if (list == nullptr)
        return;
    // As the note tracks play them: drum hits keep their keys.
    const auto shift = pitch.isDrumGroupByName (groupName) ? 0 : noteTransposition;
    // The end is exclusive: a note from 1.0 to 2.0 sounds at 1.0 but not at 2.0, where the next
    // may begin. With a shift of -2, pitch 60 lights 58; notes that share a key merge in the set.
    for (const auto& note : list->events)
        if (note != nullptr && note->startTime <= time && time < note->endTime)
            notes.insert (note->pitch + shift);
}

void PitchPianoSource::groupResultsReady (juce::String groupName, bool showMidi, bool showNotes)
{
    piano.groupResultsReady (groupName, showMidi, showNotes);
    const auto index = pitch.findGroupIndex (groupName);
    piano.layerVisibilityChanged (groupName, 2, hasGroupMidiNotes (index));
}

void PitchPianoSource::layerVisibilityChanged (juce::String groupName, int kind, bool)
{
    // The reported flag is ignored; whether the group really has notes is worked out again and
    // sent instead.
    if (kind == 2)
        piano.layerVisibilityChanged (groupName, 2, hasGroupMidiNotes (pitch.findGroupIndex (groupName)));
}
