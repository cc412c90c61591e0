#pragma once

#include "ui/workspace/ReferenceTrackHost.h"

#include <juce_core/juce_core.h>

/** Opens annotation files beside the open song: a chord or section label file becomes a chord or
    section reference lane, a beats file a reference bar ruler. The song's own chords, sections and
    grid are not touched, and nothing imported is saved with the song.

    A file that cannot be read, or holds a line that cannot be read, adds no lane: the result names
    the file and the line. Message thread only.
*/
class AnnotationImport
{
public:
    /** A chord or section label file (a section file by its extension or folder) into a new lane. */
    static juce::Result importChordLabFile (const juce::File& file, ReferenceTrackHost& host);

    /** A beats file into a new bar lane: numbered beats bring their own time signatures, beats
        without numbers follow the song's; the first beat of a file without numbers is a downbeat.
    */
    static juce::Result importBeatsFile (const juce::File& file, ReferenceTrackHost& host);
};
