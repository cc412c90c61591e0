#pragma once

#include "songsheet/SongSheetDataModel.h"
#include "songsheet/musicxml/MusicXmlDurations.h"
#include "songsheet/musicxml/MusicXmlText.h"
#include "transcription/NoteEventList.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

enum class MusicXmlStaffLayout : int
{
    Treble = 0,
    Bass = 1,
    Grand = 2,
    Drum = 3
};

enum class MusicXmlSnapResolution : int
{
    Eighths = 0,
    Sixteenths = 1,
    ThirtySeconds = 2,
    SixtyFourths = 3,
    Finest = 4
};

/** One note track offered to the MusicXML export: one row of its dialog. */
struct MusicXmlExportTrackInfo
{
    juce::String displayName;
    juce::String instrumentName; ///< trimmed, the part name
    /** The track's notes, shared with the pitch model so that a song closed while the export is
        being set up cannot take the list away; null writes whole-measure rests. */
    NoteEventList::Ptr notes;
    int staffLayout = (int) MusicXmlStaffLayout::Grand;
    int octaveTranspose = 0;
    int sortOrder = 4;
    bool drumTrack = false;
    bool selected = true;
};

/** The two snap grids (straight, triplet) of a snap choice, in 768ths of a quarter. */
std::pair<int, int> musicXmlSnapGrids (MusicXmlSnapResolution snap);

/** One note clipped to one measure, in divisions from the measure start. */
struct MusicXmlNoteSpan
{
    const NoteEvent* note = nullptr;
    int staff = 1;
    int start = 0, end = 0;
    bool tiedIn = false, tiedOut = false;
};

using MusicXmlVoiceMemory = std::map<const NoteEvent*, int>;

/** A bar's place in seconds and how a time inside it maps to a fraction of it. */
struct MusicXmlBarTiming
{
    const SongSheetBar* bar = nullptr;
    int index = 0;       ///< index in the model's bar list
    double duration = 0; ///< seconds
    /** How near (seconds) a note's start or end must lie to the bar's first or last line to be
        taken as lying on it: half the finer grid step of the narrower of the bars beside the line.
        A note that only grazes the neighbouring bar is not carried into it. 0: exact lines. */
    double startTolerance = 0, endTolerance = 0;
    /** The fraction 0..1 of the bar at a time: between the exact beats when the song has them,
        else linear in the bar's duration. */
    double fraction (double time) const;

    /** The measure's opening tag: its number is the bar's number + 1; a bar laid before the beat
        grid is an implicit measure, which score programs neither number nor count. */
    juce::String measureTag() const;
};

namespace MusicXmlNotes
{
/** The measure's notes of a pitched track, snapped and sorted by staff, start, end and pitch. The
    caller holds the list's lock. */
std::vector<MusicXmlNoteSpan> collectMeasureNotes (const NoteEventList& list, const MusicXmlBarTiming& bar, int M,
                                                   int staffLayout, double loopStart, double loopEnd,
                                                   int straightGrid, int tripletGrid, size_t firstIndex = 0);

/** Snaps span edges to a straight or triplet grid chosen per quarter note; removes empty spans. */
void quantiseMeasureNotes (std::vector<MusicXmlNoteSpan>& spans, int M, int straightGrid, int tripletGrid);

/** The bar's chords as (offset in divisions, label) in offset order. */
std::vector<std::pair<int, juce::String>> chordOffsetsInBar (const MusicXmlBarTiming& bar, int M, double loopStart,
                                                             double loopEnd);

/** Voices of one staff in one measure: each a number and its spans. */
std::vector<std::pair<int, std::vector<MusicXmlNoteSpan>>> assignVoices (const std::vector<MusicXmlNoteSpan>& spans,
                                                                       int staff, bool grand,
                                                                       MusicXmlVoiceMemory& memory);
} // namespace MusicXmlNotes

/** Writes the open song as a MusicXML 3.0 "score-partwise" document: a lead sheet in slash notation
    when no track is exported, else one part per track (pitched or drum) with the chord symbols,
    section names and tempo in the first. The document is built in one buffer of lines and written in one piece
    beside the target, replacing it only when complete. One writer per export; message thread. */
class MusicXmlWriter
{
public:
    explicit MusicXmlWriter (SongSheetDataModel& model);

    struct Options
    {
        int tempo = 120;
        int keyIndex = 0;
        int fifths = 0;
        bool minor = false;
        juce::String title, composer;
        bool showBeatSlashes = true;
        std::vector<MusicXmlExportTrackInfo> tracks;
        double loopStart = 0.0, loopEnd = 0.0;
        MusicXmlSnapResolution snap = MusicXmlSnapResolution::ThirtySeconds;
        bool outputChordNames = true;
    };

    /** Builds and writes the document; false (nothing written) on failure. */
    bool writeMusicXmlDocument (const juce::File& file, const Options& options);

    /** The document's lines; throws std::runtime_error when the song cannot be converted (it has
        no bars, or the loop holds none). */
    juce::StringArray buildDocument (const Options& options);

    /** The document's text, its lines joined by line feeds (as written, before the CR LF); throws
        as buildDocument does. */
    juce::String buildDocumentText (const Options& options);

    /** Shown after a failed conversion and after a write that left drum events out (title, text). */
    std::function<void (const juce::String&, const juce::String&)> onNotice;

    /** The text of the skipped-drum message, empty when nothing was left out. */
    juce::String skippedDrumMessage() const;

    // Element writers, each appending whole lines.
    void writeHarmony (const juce::String& label, MusicXmlLines& out, int offset, int staff) const;
    void writeNote (int pitch, const MusicXmlDurationPiece& piece, int voice, int staff, bool chord, bool tieStop,
                    bool tieStart, bool writeTupletMarks, const juce::String& stem, MusicXmlLines& out) const;
    static void writeRestPiece (const MusicXmlDurationPiece& piece, int voice, int staff, MusicXmlLines& out);
    static void writeMetronome (int tempo, int beatType, MusicXmlLines& out);
    void writeStaffNotes (const std::vector<MusicXmlNoteSpan>& spans, int staff, bool grand, int M, int transposition,
                          MusicXmlVoiceMemory& memory, MusicXmlLines& out) const;

    static juce::String escapeXml (const juce::String& text);
    static juce::String harmonyKind (const juce::String& quality);

    void setOutputChordNames (bool b) noexcept { outputChordNames = b; }
    void setKey (int newKeyIndex, int newFifths) noexcept { keyIndex = std::max (0, newKeyIndex); fifths = newFifths; }
    void setSnapGrids (int straight, int triplet) noexcept { straightGrid = straight; tripletGrid = triplet; }

    /** Seconds of bar i of a bar list whose last entry closes the song. */
    static double barDuration (const std::vector<SongSheetBar>& bars, size_t i);

private:
    struct PartEntry
    {
        juce::String id, name;
        bool isLeadSheet = false, carriesDirections = false;
        const MusicXmlExportTrackInfo* track = nullptr;
    };

    void buildParts (const Options& options, MusicXmlLines& head, MusicXmlLines& bodies);
    std::vector<MusicXmlBarTiming> writtenBars (std::vector<juce::String>& rehearsal) const;

    void writeLeadSheetPart (const PartEntry& part, MusicXmlLines& out);
    void writeNotePart (const PartEntry& part, MusicXmlLines& out);
    void writeDrumPart (MusicXmlLines& scoreParts, MusicXmlLines& out, const PartEntry& part);
    void writeKey (MusicXmlLines& out);
    static void writeTime (int beats, int beatType, MusicXmlLines& out);
    static void writeClef (int number, bool bass, bool percussion, MusicXmlLines& out);
    static void writeRehearsal (const juce::String& text, MusicXmlLines& out);
    static void writeBackup (int d, MusicXmlLines& out);
    static void writeForward (int d, int voice, int staff, MusicXmlLines& out);
    static void writeMeasureRest (int d, int voice, int staff, MusicXmlLines& out);
    void writeSlashNotes (int slots, bool rests, MusicXmlLines& out) const;
    void writeDirections (const juce::String& rehearsal, bool firstMeasure, int beatType, MusicXmlLines& out) const;
    std::vector<std::pair<const SongSheetChord*, juce::String>> chordsInWindow (const MusicXmlBarTiming& bar) const;

    SongSheetDataModel& model;
    int divisions = 2;
    int straightGrid = 12, tripletGrid = 32;
    bool attributesWritten = false;
    int lastBeats = 0, lastBeatType = 0;
    int lastFifths = -99;
    bool lastMinor = false;
    int slashStyle = 0;
    int tempo = 120;
    int keyIndex = 0;
    int fifths = 0;
    bool minor = false;
    bool showBeatSlashes = true;
    bool outputChordNames = true;
    juce::String lastChord = "N";
    double loopStart = 0.0, loopEnd = 0.0;

    std::map<juce::String, std::set<int>> unsupportedDrumKeys;
    std::map<juce::String, int> invalidDrumOnsets;
    std::map<juce::String, std::set<int>> invalidDrumMeasures;
};
