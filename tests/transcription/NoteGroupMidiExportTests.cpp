#include "transcription/NoteGroupMidiExport.h"
#include "transcription/PitchDataModel.h"

#include "document/Identifiers.h"
#include "models/ExactBeatGrid.h"

#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** The lines a Python script printed about the file (its first argument), read with mido. */
juce::StringArray runMidoScript (const juce::String& script, const juce::File& file)
{
    juce::ChildProcess python;
    if (!python.start (juce::StringArray { "/usr/bin/python3", "-c", script, file.getFullPathName() }))
        return {};
    const auto output = python.readAllProcessOutput();
    python.waitForProcessToFinish (30000);
    EXPECT_EQ (python.getExitCode(), 0u) << output;
    return juce::StringArray::fromLines (output.trim());
}

// Reads a MIDI file with mido and prints its type, resolution and every message, one per line, as
// "track|absolute tick|message".
juce::StringArray readWithMido (const juce::File& file)
{
    const juce::String script = "import mido,sys\n"
                                "m=mido.MidiFile(sys.argv[1])\n"
                                "print('type',m.type,'tpb',m.ticks_per_beat,'tracks',len(m.tracks))\n"
                                "for i,t in enumerate(m.tracks):\n"
                                "  tick=0\n"
                                "  for msg in t:\n"
                                "    tick+=msg.time\n"
                                "    d=msg.dict(); d.pop('time',None)\n"
                                "    print(f'{i}|{tick}|'+' '.join(f'{k}={d[k]}' for k in sorted(d)))\n";
    return runMidoScript (script, file);
}

MidiExportSongData songWithTempoChange()
{
    MidiExportSongData song;
    song.averageBpm = 100.0;
    song.tempos = { { 0.0, 120.0 }, { 4.0, 60.0 } };
    song.timeSignatures = { { 0.0, "6/8" } };
    song.chords = { { 0.0, "C" }, { 2.0, "N" }, { 3.0, "G/3" }, { 5.0, "A:min" } };
    song.keyText = "G";
    song.keyIndex = 7;
    return song;
}

juce::MidiMessageSequence oneNoteAt (double seconds)
{
    NoteEventList notes;
    notes.addEvent (60, 0.5f, (float) seconds, (float) seconds + 0.5f);
    notes.refreshSnapshot();
    return *createMidiTrackFromNotes ("Bass", notes, 0.01, 0.0, false, 0, 0.0, 100.0, 0);
}

bool hasLineContaining (const juce::StringArray& lines, const juce::String& text)
{
    for (const auto& line : lines)
        if (line.contains (text))
            return true;
    return false;
}
} // namespace

TEST (NoteGroupMidiExport, FilesReadBackWithMidoWithMetaChordsAndTempo)
{
    TemporaryFolder folder;
    const auto file = folder / "Bass.midi";
    using namespace MidiExportOption;
    const auto options = tempo | timeSignatures | chords | referenceChords;
    // With the tempo option: 120 BPM for 4 s (7680 ticks), then 60 BPM; the note at 5 s lies at 8640.
    ASSERT_TRUE (
        writeMidiFile (file, buildNoteGroupMidiFile (songWithTempoChange(), oneNoteAt (5.0), 0.0, 10.0, options)));
    const auto lines = readWithMido (file);
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_EQ (lines[0], "type 1 tpb 960 tracks 3");
    for (const auto* expected :
         { "0|0|name=meta type=track_name", "0|0|key=G type=key_signature", "0|0|tempo=500000 type=set_tempo",
           "0|7680|tempo=1000000 type=set_tempo", "0|0|text=C type=marker", "0|3840|text=NC type=marker",
           "0|5760|text=G/B type=marker", "0|8640|text=Amin type=marker", "1|0|name=Ref Chords type=track_name",
           "1|0|channel=2 program=1 type=program_change", "1|0|channel=2 note=48 type=note_on velocity=102",
           "1|5760|channel=2 note=59 type=note_on velocity=102",
           // The song's last chord sounds too.
           "1|8640|channel=2 note=57 type=note_on velocity=102", "2|0|name=Bass type=track_name",
           "2|8640|channel=0 note=60 type=note_on velocity=64" })
        EXPECT_TRUE (lines.contains (expected)) << expected << "\n" << lines.joinIntoString ("\n");
    bool sixEight = false;
    for (const auto& line : lines)
        sixEight = sixEight || (line.startsWith ("0|0|") && line.contains ("denominator=8") &&
                                line.contains ("numerator=6 type=time_signature"));
    EXPECT_TRUE (sixEight) << "6/8 in the meta track";
    EXPECT_FALSE (hasLineContaining (lines, "2|0|tempo")) << "the note track has no tempo of its own";

    // Without it: one constant average tempo; the note keeps its place on the beats (4 s at 120 BPM
    // is 8 beats, one second at 60 is one more: 9 beats = 8640 ticks).
    ASSERT_TRUE (writeMidiFile (
        file, buildNoteGroupMidiFile (songWithTempoChange(), oneNoteAt (5.0), 0.0, 10.0, timeSignatures)));
    const auto constant = readWithMido (file);
    EXPECT_EQ (constant[0], "type 1 tpb 960 tracks 2");
    EXPECT_TRUE (constant.contains ("1|0|tempo=600000 type=set_tempo")) << constant.joinIntoString ("\n");
    EXPECT_TRUE (constant.contains ("1|8640|channel=0 note=60 type=note_on velocity=64"))
        << constant.joinIntoString ("\n");
    int tempoEvents = 0;
    for (const auto& line : constant)
        tempoEvents += line.contains ("set_tempo") ? 1 : 0;
    EXPECT_EQ (tempoEvents, 1);
}

TEST (NoteGroupMidiExport, ASongWithoutBeatsKeepsItsNotesAtTheirTimes)
{
    // No bars in the region give no tempo points; the song's average tempo is all the export has
    // to go by.
    MidiExportSongData withoutBars;
    withoutBars.averageBpm = 100.0;
    auto barsAfterTheRegion = withoutBars;
    barsAfterTheRegion.tempos = { { 5.0, 120.0 }, { 7.0, 90.0 } };
    barsAfterTheRegion.barStarts = { 5.0, 7.0 };

    TemporaryFolder folder;
    const auto file = folder / "NoBeats.midi";
    using namespace MidiExportOption;
    for (const auto& [what, song] : { std::pair { "a song without bars", withoutBars },
                                      std::pair { "a region before the first bar", barsAfterTheRegion } })
        for (const int options : std::vector<int> { tempo, tempo | timeSignatures | keySignature, timeSignatures, 0 })
        {
            SCOPED_TRACE (juce::String (what) + ", options " + juce::String (options));
            ASSERT_TRUE (writeMidiFile (file, buildNoteGroupMidiFile (song, oneNoteAt (3.0), 0.0, 4.5, options)));

            // mido plays the file through its tempo events: the note must sound 3 s in.
            const juce::String script = "import mido,sys\n"
                                        "t=0.0\n"
                                        "for msg in mido.MidiFile(sys.argv[1]):\n"
                                        "  t+=msg.time\n"
                                        "  if msg.type=='note_on': print(round(t,3))\n";
            EXPECT_EQ (runMidoScript (script, file), juce::StringArray ("3.0"));
        }
}

TEST (NoteGroupMidiExport, AGroupWhoseNotesAreStillInTheSongsNoteCacheIsExportedWithThem)
{
    // A reopened song whose group's notes have not been shown yet: they are in its note cache.
    TemporaryFolder song;
    AAudioToPitch::OutputResults saved;
    saved.notes = std::make_shared<NoteEventList>();
    saved.notes->addEvent (45, 0.5f, 1.5f, 2.0f);
    ASSERT_TRUE (writePitchCache (song.getFile(), "Bass", saved));

    PitchDataModel model;
    PitchDataModel::Connections connections;
    connections.songFolder = [&song] { return song.getFile(); };
    model.connectModels (connections);
    juce::ValueTree state ("PitchViewer");
    state.appendChild (juce::ValueTree ("PitchGroup", { { IDs::GroupName, "Bass" } }), nullptr);
    model.restoreFromSong (state);

    MidiExportSongData songData;
    songData.averageBpm = 120.0;
    const auto file = song / "Bass.midi";
    ASSERT_TRUE (model.exportMidiFile (file, false, "Bass", songData, 0.0, 10.0, {}));
    const auto lines = readWithMido (file);
    EXPECT_TRUE (lines.contains ("0|2880|channel=0 note=45 type=note_on velocity=64")) << lines.joinIntoString ("\n");
    model.disconnectModels();
}

TEST (NoteGroupMidiExport, TimeSignatureTextsFallBackToFourFour)
{
    const std::vector<std::tuple<const char*, int, int>> cases {
        { "6/8", 6, 8 },  { "3/4", 3, 4 },           { "7/16", 7, 16 },        { "4", 4, 4 },    { "", 4, 4 },
        { "x/8", 4, 4 },  { "6/y", 4, 4 },           { "6/1073741824", 4, 4 }, { "6/12", 4, 4 }, { "0/4", 4, 4 },
        { "-3/4", 4, 4 }, { "99999999999/4", 4, 4 }, { "6/-8", 4, 4 },
    };
    for (const auto& [text, numerator, denominator] : cases)
        EXPECT_EQ (parseTimeSignatureText (text), std::make_pair (numerator, denominator)) << text;
}

TEST (NoteGroupMidiExport, ChordMarkersAndTones)
{
    const std::vector<std::tuple<const char*, int, const char*>> markerCases {
        { "N", 0, "NC" },    { "", 0, "NC" },      { "C", 0, "C" },        { "C/1", 0, "C" },
        { "G/3", 0, "G/B" }, { "G/3", 7, "D/F#" }, { "A:min", 0, "Amin" }, { "C", 2, "D" },
    };
    for (const auto& [label, transpose, text] : markerCases)
        EXPECT_EQ (chordMarkerText (label, 0, transpose), text) << label << " + " << transpose;

    // A bass is spelled in the key of the chord's root as the song key spells that root: the third
    // of F# is A#, not Bb, and the minor third of D# is F#, not Gb.
    const std::vector<std::tuple<const char*, int, const char*>> spelledCases {
        { "F#/3", 4, "F#/A#" },         { "F#/3", 2, "F#/A#" },   { "Gb/3", 3, "Gb/Bb" },
        { "D#:min/b3", 11, "D#min/F#" }, { "C#:min/5", 9, "C#min/G#" }, { "G:min/b3", 0, "Gmin/Bb" },
    };
    for (const auto& [label, key, text] : spelledCases)
        EXPECT_EQ (chordMarkerText (label, key, 0), juce::String (text)) << label << " in key " << key;

    // The recogniser's minor-major seventh keeps its capital M, which the label carries lower-cased.
    EXPECT_EQ (chordMarkerText ("C:mM7", 0, 0), juce::String ("CmM7"));
    EXPECT_EQ (chordMarkerText ("C:mmaj7", 0, 0), juce::String ("Cmmaj7"));

    EXPECT_EQ (chordSemitones ("C"), (std::vector<int> { 0, 4, 7 }));
    EXPECT_EQ (chordSemitones ("A:min"), (std::vector<int> { 9, 12, 16 }));
    EXPECT_TRUE (chordSemitones ("N").empty());
}

// The chord sounding where the range starts is marked there, also when no other chord starts in the
// range: one chord held through the whole song, or a loop inside one chord.
TEST (NoteGroupMidiExport, TheChordSoundingAtTheRangeStartIsMarkedThere)
{
    struct Case
    {
        std::vector<TimedText> chords;
        double a, b;
        std::vector<const char*> expected;
    };
    const std::vector<Case> cases {
        { { { 0.0, "C" } }, 0.0, 10.0, { "0|0|text=C type=marker" } },
        { { { 0.0, "C" }, { 20.0, "G" } }, 2.0, 6.0, { "0|0|text=C type=marker" } },
        // The G, 2 s after the range start at 120 BPM, lies 4 beats in.
        { { { 0.0, "C" }, { 4.0, "G" } }, 2.0, 6.0, { "0|0|text=C type=marker", "0|3840|text=G type=marker" } },
    };
    TemporaryFolder folder;
    const auto file = folder / "Chords.midi";
    for (const auto& c : cases)
    {
        MidiExportSongData song;
        song.averageBpm = 120.0;
        song.chords = c.chords;
        ASSERT_TRUE (writeMidiFile (
            file, buildNoteGroupMidiFile (song, oneNoteAt (c.a + 1.0), c.a, c.b, MidiExportOption::chords)));
        const auto lines = readWithMido (file);
        juce::StringArray markers;
        for (const auto& line : lines)
            if (line.contains ("type=marker"))
                markers.add (line);
        EXPECT_EQ (markers.joinIntoString ("\n"),
                   juce::StringArray (c.expected.data(), (int) c.expected.size()).joinIntoString ("\n"));
    }
}

// Each chord is held from its start (or the range start, when it is already sounding there) until
// 1 ms before the next chord or the range end. "N" and a chord followed at once write nothing.
TEST (NoteGroupMidiExport, ReferenceChordsCoverTheRegion)
{
    using Note = std::tuple<double, int, bool>;
    const auto held = [] (double from, double to, std::vector<int> tones)
    {
        std::vector<Note> notes;
        for (const int n : tones)
            notes.emplace_back (from, n, true);
        for (const int n : tones)
            notes.emplace_back (to, n, false);
        return notes;
    };
    struct Case
    {
        const char* what;
        std::vector<TimedText> chords;
        double rangeStart, rangeEnd;
        std::vector<std::vector<Note>> expected;
    };
    const std::vector<Case> cases {
        { "chords inside the range, the last one ending where the next starts at the range end",
          { { 9.999995, "C" }, { 11.0, "F" }, { 12.0, "N" }, { 13.0, "G" }, { 13.0, "A" }, { 20.0, "D" } },
          10.0,
          20.0,
          { held (0.0, 0.999, { 48, 52, 55 }), held (1.0, 1.999, { 53, 57, 60 }), held (3.0, 9.999, { 57, 61, 64 }) } },
        { "the chord sounding at the range start, and the song's last chord up to the range end",
          { { 0.0, "E:min" }, { 9.9, "C" }, { 12.0, "G" } },
          10.0,
          20.0,
          { held (0.0, 1.999, { 48, 52, 55 }), held (2.0, 9.999, { 55, 59, 62 }) } },
        { "a loop inside one chord", { { 0.0, "C" }, { 30.0, "G" } }, 2.0, 6.0, { held (0.0, 3.999, { 48, 52, 55 }) } },
        { "a chord that goes on past the range end stops there",
          { { 0.0, "C" }, { 15.0, "G" }, { 30.0, "D" } },
          10.0,
          20.0,
          { held (0.0, 4.999, { 48, 52, 55 }), held (5.0, 9.999, { 55, 59, 62 }) } },
        { "a chord that ends at the range start writes nothing", { { 5.0, "C" }, { 10.0, "N" } }, 10.0, 20.0, {} },
    };
    for (const auto& c : cases)
    {
        juce::MidiMessageSequence sequence;
        addReferenceChordTrack (c.chords, c.rangeStart, c.rangeEnd, 3, 0, sequence);
        std::vector<Note> notes;
        for (const auto* event : sequence)
            if (event->message.isNoteOnOrOff())
                notes.emplace_back (std::round (event->message.getTimeStamp() * 1000.0) / 1000.0,
                                    event->message.getNoteNumber(), event->message.isNoteOn());
        std::vector<Note> expected;
        for (const auto& chord : c.expected)
            expected.insert (expected.end(), chord.begin(), chord.end());
        EXPECT_EQ (notes, expected) << c.what;
    }
}

TEST (NoteGroupMidiExport, AFailedWriteLeavesTheOldFile)
{
    TemporaryFolder folder;
    const auto blocker = folder.write ("not-a-folder", "x");
    juce::MidiFile empty;
    EXPECT_FALSE (writeMidiFile (blocker.getChildFile ("a.midi"), empty));
    EXPECT_EQ (blocker.loadFileAsString(), "x");
}

TEST (NoteGroupMidiExport, PlayerTrackKindNames)
{
    const std::vector<std::pair<int, const char*>> names { { 0, "spec" },  { 1, "pitch" }, { 2, "midi" },
                                                           { 3, "onset" }, { 4, "" },      { -1, "" } };
    for (const auto& [type, name] : names)
        EXPECT_EQ (pitchOutputTypeName (type), name) << type;
    const std::vector<std::pair<const char*, int>> parsed { { "spec", 0 }, { "pitch", 1 }, { "onset", 3 },
                                                            { "midi", 2 }, { "Spec", 2 },  { "", 2 } };
    for (const auto& [name, type] : parsed)
        EXPECT_EQ (parsePitchOutputType (name), type) << name;
}

TEST (NoteGroupMidiExport, TheRegionMayStartAtItsBar)
{
    MidiExportSongData song;
    song.barStarts = { 0.0, 2.0, 4.0 };
    const std::vector<std::tuple<double, int, double>> cases {
        { 3.0, MidiExportOption::startAtBar, 2.0 },   { 3.0, 0, 3.0 },
        { 4.0, MidiExportOption::startAtBar, 4.0 },   { 9.0, MidiExportOption::startAtBar, 4.0 },
        { -1.0, MidiExportOption::startAtBar, -1.0 },
    };
    for (const auto& [a, options, start] : cases)
        EXPECT_DOUBLE_EQ (exportRegionStart (song, a, options), start) << a << " " << options;

    // Every time shifts by the distance: a note at 3.5 s exported from 3 s lies 1.5 s after the bar.
    NoteEventList list;
    list.addEvent (60, 0.5f, 3.5f, 4.0f);
    list.refreshSnapshot();
    const auto fromBar =
        *createMidiTrackFromNotes ({}, list, 0.01, 0.0, false, 0,
                                   exportRegionStart (song, 3.0, MidiExportOption::startAtBar), 10.0, 0);
    ASSERT_GT (fromBar.getNumEvents(), 0);
    EXPECT_DOUBLE_EQ (fromBar.getEventPointer (0)->message.getTimeStamp(), 1.5);
}

// A song whose first bar starts before its audio (a pickup), saved from the start of that bar: the
// sections are marked as in any other range, from the bar's start.
TEST (NoteGroupMidiExport, SectionsAreMarkedInARangeFromABarBeforeTheAudio)
{
    MidiExportSongData song;
    song.averageBpm = 120.0;
    song.barStarts = { -1.0, 1.0, 3.0, 5.0 };
    song.sections = { { -1.0, "Intro" }, { 3.0, "Verse" } };
    using namespace MidiExportOption;
    const auto options = sections | startAtBar;
    const auto a = exportRegionStart (song, 0.0, options);
    ASSERT_DOUBLE_EQ (a, -1.0);

    TemporaryFolder folder;
    const auto file = folder / "Pickup.midi";
    ASSERT_TRUE (writeMidiFile (file, buildNoteGroupMidiFile (song, oneNoteAt (2.0), a, 7.0, options)));
    const auto lines = readWithMido (file);
    // At 120 BPM the verse, 4 s after the range start, lies 8 beats in.
    for (const auto* expected : { "0|0|text=Intro type=marker", "0|7680|text=Verse type=marker" })
        EXPECT_TRUE (lines.contains (expected)) << expected << "\n" << lines.joinIntoString ("\n");
}

TEST (NoteGroupMidiExport, AnExactGridGivesTheTempoOfEveryBeatItChanges)
{
    MidiExportSongData song;
    song.averageBpm = 100.0;
    song.tempos = { { 0.0, 90.0 } }; // not used while the grid is exact
    // Quarter beats of 0.5 s, then 6/8 bars whose eighth beats last 0.25 s (still 120 BPM), then slower eighths.
    song.exactBeatTimes = { 0.0, 0.5, 1.0, 1.5, 1.75, 2.0, 2.3, 2.6, 2.9 };
    song.exactBeatUnits = { 4, 4, 4, 8, 8, 8, 8, 8, 8 };

    juce::MidiMessageSequence events;
    addExactGridTempoEvents (song, 0.7, 2.6, 0.0, events);
    std::vector<std::pair<double, double>> tempos; // time, microseconds per quarter note
    for (const auto* e : events)
        if (e->message.isTempoMetaEvent())
            tempos.emplace_back (e->message.getTimeStamp(), e->message.getTempoSecondsPerQuarterNote() * 1e6);
    ASSERT_EQ (tempos.size(), 2u);
    EXPECT_DOUBLE_EQ (tempos[0].first, 0.0) << "the beat that holds the start, at the start";
    EXPECT_NEAR (tempos[0].second, 500000.0, 0.5);
    EXPECT_NEAR (tempos[1].first, 2.0 - 0.7, 1e-9);
    EXPECT_NEAR (tempos[1].second, 600000.0, 0.5);

    juce::MidiMessageSequence none;
    addExactGridTempoEvents (song, 2.0, 2.0, 0.0, none);
    addExactGridTempoEvents (MidiExportSongData {}, 0.0, 2.0, 0.0, none);
    EXPECT_EQ (none.getNumEvents(), 0);

    // The file follows the beats: 2 s of 120 BPM are 3840 ticks, and 0.3 s at 100 BPM half a quarter more.
    TemporaryFolder folder;
    const auto file = folder / "Grid.midi";
    ASSERT_TRUE (writeMidiFile (file, buildNoteGroupMidiFile (song, oneNoteAt (2.3), 0.0, 2.9, MidiExportOption::tempo)));
    const auto lines = readWithMido (file);
    EXPECT_TRUE (lines.contains ("0|0|tempo=500000 type=set_tempo")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("0|3840|tempo=600000 type=set_tempo")) << lines.joinIntoString ("\n");
    EXPECT_TRUE (lines.contains ("1|4320|channel=0 note=60 type=note_on velocity=64")) << lines.joinIntoString ("\n");
}

TEST (NoteGroupMidiExport, MuseScoreEngravesAnExportedGroup)
{
    const juce::File mscore ("/usr/bin/mscore3");
    if (!mscore.existsAsFile())
        GTEST_SKIP() << "mscore3 is not installed";

    TemporaryFolder folder;
    const auto midi = folder / "Bass.mid";
    NoteEventList notes;
    for (int i = 0; i < 8; ++i)
        notes.addEvent (48 + 2 * i, 0.7f, 0.5f * (float) i, 0.5f * (float) i + 0.45f).pitchBends = { 0, 3, 6, -6, 0 };
    notes.refreshSnapshot();
    using namespace MidiExportOption;
    ASSERT_TRUE (writeMidiFile (midi, buildNoteGroupMidiFile (songWithTempoChange(),
                                                               *createMidiTrackFromNotes ("Bass", notes, 0.05, 0.0, true, 0, 0.0, 10.0, 34), 0.0,
                                                               6.0, tempo | timeSignatures | chords | referenceChords)));

    const auto home = folder / "home";
    home.createDirectory();
    const auto pdf = folder / "Bass.pdf";
    juce::ChildProcess process;
    const juce::StringArray command { "/usr/bin/env", "HOME=" + home.getFullPathName(), "QT_QPA_PLATFORM=offscreen",
                                      "XDG_RUNTIME_DIR=" + home.getFullPathName(), mscore.getFullPathName(), "-o",
                                      pdf.getFullPathName(), midi.getFullPathName() };
    ASSERT_TRUE (process.start (command));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (300000));
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    ASSERT_TRUE (pdf.existsAsFile()) << output;
    EXPECT_GT (pdf.getSize(), 0);
}

// A drum group's Save MIDI: mido reads the hits on the drum channel as General MIDI drums, up to the
// song's end, and MuseScore engraves them as unpitched percussion.
TEST (NoteGroupMidiExport, ADrumGroupIsWrittenOnTheDrumChannelForMidoAndMuseScore)
{
    TemporaryFolder folder;
    PitchDataModel model;
    juce::ValueTree state ("PitchViewer");
    state.appendChild (juce::ValueTree ("PitchGroup", { { IDs::GroupName, "drums" } }), nullptr);
    model.restoreFromSong (state);
    auto hits = std::make_shared<AAudioToPitch::OutputResults>();
    hits->isDrum = true;
    hits->notes = std::make_shared<NoteEventList>();
    for (int beat = 0; beat < 8; ++beat)
    {
        hits->notes->addEvent (beat % 2 == 0 ? 36 : 38, 0.8f, 0.5f * (float) beat, 0.5f * (float) beat + 0.01f);
        hits->notes->addEvent (42, 0.5f, 0.5f * (float) beat + 0.25f, 0.5f * (float) beat + 0.26f);
    }
    hits->notes->addEvent (49, 0.8f, 4.0f, 4.01f); // at the song's end: left out
    hits->notes->refreshSnapshot();
    model.setResults ("drums", hits);

    MidiExportSongData song;
    song.averageBpm = 120.0;
    const auto file = folder / "drums.mid";
    ASSERT_TRUE (model.exportMidiFile (file, false, "drums", song, 0.0, 4.0, {}));

    const auto lines = readWithMido (file);
    int noteOns = 0;
    for (const auto& line : lines)
        if (line.contains ("type=note_on"))
        {
            ++noteOns;
            EXPECT_TRUE (line.contains ("channel=9")) << line;
        }
    EXPECT_EQ (noteOns, 16) << lines.joinIntoString ("\n");
    for (const auto* expected : { "0|0|channel=9 note=36 type=note_on velocity=102",
                                  "0|480|channel=9 note=42 type=note_on velocity=64",
                                  "0|960|channel=9 note=38 type=note_on velocity=102",
                                  "0|7200|channel=9 note=42 type=note_on velocity=64" })
        EXPECT_TRUE (lines.contains (expected)) << expected << "\n" << lines.joinIntoString ("\n");
    EXPECT_FALSE (hasLineContaining (lines, "note=49")) << "no hit at the song's end";

    const juce::File mscore ("/usr/bin/mscore3");
    if (!mscore.existsAsFile())
        GTEST_SKIP() << "mscore3 is not installed";
    const auto home = folder / "home";
    home.createDirectory();
    const auto score = folder / "drums.musicxml";
    juce::ChildProcess process;
    ASSERT_TRUE (process.start (juce::StringArray { "/usr/bin/env", "HOME=" + home.getFullPathName(),
                                                    "QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + home.getFullPathName(),
                                                    mscore.getFullPathName(), "-o", score.getFullPathName(),
                                                    file.getFullPathName() }));
    const auto output = process.readAllProcessOutput();
    ASSERT_TRUE (process.waitForProcessToFinish (300000));
    EXPECT_EQ (process.getExitCode(), 0u) << output;
    const auto xml = score.loadFileAsString();
    EXPECT_TRUE (xml.contains ("<unpitched>")) << "engraved as percussion";
    EXPECT_TRUE (xml.contains ("<midi-channel>10</midi-channel>"));
}

// Each beat of an exact grid goes to the export with the beat unit of its bar; beats before the
// first bar line take the first bar's, beats after the closing line the last bar's.
TEST (NoteGroupMidiExport, AnExactGridsBeatsTakeTheBeatUnitOfTheirBars)
{
    const auto times = ExactBeatTimes::create ({ -0.5, 0.0, 0.5, 1.0, 1.5, 2.0, 2.25, 2.5, 2.75, 3.0, 3.25, 3.5, 3.75 }, 0, 13);
    ASSERT_NE (times, nullptr);
    BarInfo eighths;
    eighths.numerator = 6;
    eighths.beatUnit = 8;
    const auto grid = ExactBeatGrid::create (times, { 1, 5, 11 }, { BarInfo {}, eighths });
    ASSERT_NE (grid, nullptr);

    MidiExportSongData song;
    addExactBeatGrid (song, *grid);
    EXPECT_EQ (song.exactBeatTimes, times->times);
    EXPECT_EQ (song.exactBeatUnits, (std::vector<int> { 4, 4, 4, 4, 4, 8, 8, 8, 8, 8, 8, 8, 8 }));

    // Quarter beats of 0.5 s, then eighth beats of 0.25 s: 120 BPM throughout, a single tempo.
    juce::MidiMessageSequence events;
    addExactGridTempoEvents (song, 0.0, 3.75, 0.0, events);
    ASSERT_EQ (events.getNumEvents(), 1);
    EXPECT_NEAR (events.getEventPointer (0)->message.getTempoSecondsPerQuarterNote(), 0.5, 1e-9);
}
