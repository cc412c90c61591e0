/*
 * Turns the markers of the chord track into a time-sorted list and answers look-ups by time or
 * index from it. Replacing the track, editing a marker's times or text and changing the child
 * markers all end in rebuild(), while key and transposition callbacks refresh just the stored
 * semitone total. Each look-up loads the list once and works on that snapshot.
 */
#include "models/ChordTrackPianoSource.h"

#include "analysis/chords/vocabulary/ChordSimplification.h"

#include <algorithm>

ChordTrackPianoSource::ChordTrackPianoSource (ChordsDataModel& chordsModel)
    : model (chordsModel)
{
    chords.store (std::make_shared<const std::vector<Chord>>());
    transposition.store (model.getTotalTranspose());
    followTrack (model.chords);
    model.addListener (this);
}

ChordTrackPianoSource::~ChordTrackPianoSource()
{
    model.removeListener (this);
    track.removeListener (this);
}

void ChordTrackPianoSource::followTrack (juce::ValueTree newTrack)
{
    track.removeListener (this);
    track = newTrack;
    // JUCE registers listeners on this ValueTree handle, not on the shared data, so the member
    // itself must be the one that listens.
    track.addListener (this);
    rebuild();
}

void ChordTrackPianoSource::rebuild()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto list = std::make_shared<std::vector<Chord>>();

    for (const auto& marker : track)
    {
        if (!marker.hasType (IDs::Marker))
            continue;

        const auto start = (double) marker.getProperty (IDs::startTime);
        // A marker ending before it starts gets zero length: 4 to 3 becomes 4 to 4, which no time
        // matches.
        const auto end = std::max (start, (double) marker.getProperty (IDs::endTime));
        list->push_back ({ start, end, marker.getProperty (IDs::markerText).toString() });
    }

    // A drag can pass one chord over another before the lane puts the tree back in order.
    std::stable_sort (list->begin(), list->end(), [] (const Chord& a, const Chord& b) { return a.start < b.start; });
    // A look-up still holding the old list keeps it alive through its shared_ptr.
    chords.store (std::move (list));
}

int ChordTrackPianoSource::indexOfMarkerAtTime (double time, int hintIndex)
{
    const auto list = chords.load();
    const auto contains = [&] (int i) {
        const auto& chord = (*list)[(size_t) i];
        return time >= chord.start && time < chord.end;
    };

    // During playback the chord is mostly the one played last or the next one.
    for (auto i : { hintIndex, hintIndex + 1 })
        if (juce::isPositiveAndBelow (i, (int) list->size()) && contains (i))
            return i;

    // With starts 0, 2, 4 and time 2.5, this finds index 2, so chord 1 is the candidate; if it
    // ended at 2.2, the result is -1.
    const auto after = std::upper_bound (list->begin(), list->end(), time,
                                         [] (double t, const Chord& chord) { return t < chord.start; });

    if (after == list->begin())
        return -1;

    const auto index = (int) std::distance (list->begin(), after) - 1;
    return contains (index) ? index : -1;
}

bool ChordTrackPianoSource::getChordMarker (int index, juce::String& label, double& startTime)
{
    const auto list = chords.load();

    // The list may have shrunk since the index was found; the outputs then stay untouched.
    if (!juce::isPositiveAndBelow (index, (int) list->size()))
        return false;

    label = (*list)[(size_t) index].label;
    startTime = (*list)[(size_t) index].start;
    return true;
}

void ChordTrackPianoSource::getChordNotes (const juce::String& label, std::vector<int>& notes)
{
    chordMidiNotes (label.toStdString(), notes);
}

void ChordTrackPianoSource::chordsChanged (juce::ValueTree& newTrack, juce::UndoManager*)
{
    followTrack (newTrack);
}

void ChordTrackPianoSource::keyChanged (const juce::String&, int, const juce::String&)
{
    transposition.store (model.getTotalTranspose());
}

void ChordTrackPianoSource::transposeChanged (int, int, int, bool)
{
    // The model applies the pitch switch: pitch 2 and user -3 give -1 with it on, -3 with it off.
    transposition.store (model.getTotalTranspose());
}

void ChordTrackPianoSource::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // Changes anywhere below the track arrive here; only those of its direct children count.
    if (tree.getParent() == track
        && (property == IDs::startTime || property == IDs::endTime || property == IDs::markerText))
        rebuild();
}
