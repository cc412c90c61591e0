#pragma once

#include <string>

/** Labels chroma frames with chords. For now it holds the segment type in which chords travel
    between the recogniser, the chord lane and the chord vocabulary.
*/
class ChordClassifier
{
public:
    /** One chord of a chord sequence: its time span in seconds and its chord label text. */
    struct LabeledSegment
    {
        double start = 0.0;
        double end = 0.0;
        std::string label;

        bool operator== (const LabeledSegment&) const = default;
    };
};
