#pragma once

#include "songsheet/musicxml/MusicXmlWriter.h"

/** Drum tracks as unpitched percussion: hands in voice 1 (stems up), feet in voice 2 (stems down),
    note heads and staff places by General MIDI key, beams within beats and triplets. */
namespace MusicXmlDrums
{
struct DrumEvent
{
    int position = 0; ///< divisions from the measure start
    int key = 0;
    float velocity = 0.0f;
};

struct DrumMeasure
{
    int length = 0;
    int windowStart = 0, windowEnd = 0;
    std::vector<DrumEvent> events;
    std::vector<bool> triplet; ///< per quarter-note window
};

struct DrumKeyInfo
{
    const char* step;
    int octave;
    const char* notehead;
    int voice;
};

/** The staff place, head and voice of keys 35..81; nullptr for other keys. */
const DrumKeyInfo* drumKeyInfo (int key);

struct DrumWarnings
{
    std::set<int> unsupportedKeys;
    int invalidOnsets = 0;
    std::set<int> invalidMeasures;
};

/** One measure per bar (all but the closing entry) with its hits snapped to the grids. */
std::vector<DrumMeasure> collectDrumMeasures (const NoteEventList* list, const std::vector<SongSheetBar>& bars,
                                              double loopStart, double loopEnd, int straightGrid, int tripletGrid,
                                              DrumWarnings& warnings);

struct DrumNoteGroup
{
    int position = 0;
    MusicXmlDurationPiece piece;
    std::vector<DrumEvent> events; ///< empty: a rest
};

/** The notes and rests of voice 1 or 2 of a measure; empty when the voice has no hits. */
std::vector<DrumNoteGroup> buildDrumVoice (const DrumMeasure& measure, const SongSheetBar& bar, int voice,
                                           int tripletGrid);

/** The beat length of a time signature: a dotted quarter in 6/8, 9/8 and 12/8. */
int beatLength (int numerator, int denominator);

/** The dynamics value of a hit's velocity, as written. */
juce::String dynamicsText (float velocity);

/** The beam lines of group i. */
void writeBeams (const std::vector<DrumNoteGroup>& groups, size_t i, int beat, MusicXmlLines& out);
} // namespace MusicXmlDrums
