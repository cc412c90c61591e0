/*
 * Copies the markers into plain segments, has SimplifyChords shorten a second copy, then carries
 * the differences back to the tree. Markers are only removed or edited in place, and a property is
 * written only when its value differs.
 */
#include "analysis/chords/ChordTrackSimplification.h"

#include "analysis/chords/vocabulary/ChordSimplification.h"
#include "document/Identifiers.h"

#include <cmath>
#include <vector>

int simplifyChordsInTrack (juce::ValueTree chordTrack, int level, bool showBass, juce::UndoManager* undoManager)
{
    std::vector<ChordClassifier::LabeledSegment> segments;
    for (const auto& marker : chordTrack)
        segments.push_back ({ (double) marker[IDs::startTime], (double) marker[IDs::endTime],
                              marker[IDs::markerText].toString().toStdString() });

    auto simplified = segments;
    SimplifyChords (simplified, level, showBass);

    // A merged run keeps the start of its first marker, so each simplified chord is found by its start;
    // the markers between two of them are the ones merged away.
    std::vector<int> keptAs (segments.size(), -1);
    size_t next = 0;
    // Both lists run in time order, so one forward pass pairs them: starts 0, 2 and 4 with the
    // second marker merged leave 0 and 4, and keptAs becomes 0, -1, 1.
    for (size_t i = 0; i < segments.size(); ++i)
        if (next < simplified.size() && std::abs (simplified[next].start - segments[i].start) < 1.0e-9)
            keptAs[i] = (int) next++;

    int removed = 0;
    // Going from the last child down keeps keptAs aligned, since a removal shifts only children
    // already visited.
    for (int i = chordTrack.getNumChildren(); --i >= 0;)
    {
        const auto k = keptAs[(size_t) i];
        if (k < 0)
        {
            chordTrack.removeChild (i, undoManager);
            ++removed;
            continue;
        }

        auto marker = chordTrack.getChild (i);
        const auto& chord = simplified[(size_t) k];
        if (marker[IDs::markerText].toString().toStdString() != chord.label)
            marker.setProperty (IDs::markerText, juce::String (chord.label), undoManager);
        if ((double) marker[IDs::endTime] != chord.end)
            marker.setProperty (IDs::endTime, chord.end, undoManager);
    }
    return removed;
}
