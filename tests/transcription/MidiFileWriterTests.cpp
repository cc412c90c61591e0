/*
 * Tests the path from a note list to a MIDI file: key names to signatures, notes to a track, bends
 * to wheel positions, and the track to disk. eventsOf turns a track into short timed strings, so
 * that whole tracks are compared at once, order included. Tracks made from notes count seconds
 * from the range's start plus an offset, while the file writer works in ticks, 960 per quarter
 * note. The last test has the mido library read the file, as a check independent of JUCE.
 */
#include "transcription/MidiFileWriter.h"

#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
struct Event
{
    double time;
    juce::String what;
    // Times are computed in floating point, so they match within a millionth; the text must be
    // equal.
    bool operator== (const Event& o) const { return std::abs (time - o.time) < 1e-6 && what == o.what; }
};

// Lets GoogleTest print an event as text when a comparison fails.
std::ostream& operator<< (std::ostream& out, const Event& e)
{
    return out << e.time << " " << e.what;
}

// Each event as "on 60 127", "off 60", "wheel 9557", "program 34" or "name Bass".
std::vector<Event> eventsOf (const juce::MidiMessageSequence& track)
{
    std::vector<Event> events;
    for (const auto* holder : track)
    {
        const auto& m = holder->message;
        juce::String what;
        if (m.isNoteOn())
            what << "on " << m.getNoteNumber() << " " << (int) m.getVelocity();
        else if (m.isNoteOff())
            what << "off " << m.getNoteNumber();
        else if (m.isPitchWheel())
            what << "wheel " << m.getPitchWheelValue();
        else if (m.isProgramChange())
            what << "program " << m.getProgramChangeNumber();
        else if (m.isTrackNameEvent())
            what << "name " << m.getTextFromTextMetaEvent();
        // JUCE gives meta events channel 0 and the expected notes are on channel 1, so a suffix
        // shows up only for a wrong channel.
        if (m.getChannel() > 1)
            what << " ch" << m.getChannel();
        events.push_back ({ m.getTimeStamp(), what });
    }
    return events;
}

NoteEventList& addNote (NoteEventList& list, int pitch, float amplitude, float start, float end,
                        std::vector<int8_t> bends = {})
{
    list.addEvent (pitch, amplitude, start, end).pitchBends = std::move (bends);
    return list;
}
} // namespace

TEST (MidiFileWriter, KeyNamesGiveTheirSignatures)
{
    // A minor key lies three fifths below its major: F# is 6, F#m is 3. Gbm would be -9, past the
    // seven flats a signature can hold, so like an unknown name it falls back to 0 and major.
    const std::vector<std::tuple<std::string, int, bool>> cases {
        { "F#m", 3, true },  { "Gb", -6, false }, { "Cm", -3, true },  { "H", 0, false },  { "", 0, false },
        { "Cb", -7, false }, { "C#", 7, false },  { "Abm", -7, true }, { "A#m", 7, true }, { "C", 0, false },
        { "Eb", -3, false }, { "Xm", 0, false },  { "m", 0, false },   { "F#", 6, false }, { "Gbm", 0, false },
    };
    for (const auto& [name, fifths, minor] : cases)
        EXPECT_EQ (keyNameToFifths (name), (KeySignature { fifths, minor })) << name;
}

TEST (MidiFileWriter, NotesAreCutToTheRangeAndKeepTheirVelocity)
{
    NoteEventList list;
    addNote (list, 60, 1.0f, 1.0f, 3.0f);  // starts before the range
    addNote (list, 62, 0.5f, 4.0f, 12.0f); // ends after it
    addNote (list, 64, 0.5f, 0.5f, 2.0f);  // ends exactly at its start: kept, zero length
    addNote (list, 65, 0.5f, 10.0f, 11.0f); // starts exactly at its end: left out
    addNote (list, 67, 0.0f, 5.0f, 6.0f);   // silent: still a note
    list.refreshSnapshot();

    const auto track = createMidiTrackFromNotes ("Bass", list, 0.01, 0.0, false, 0, 2.0, 10.0, 0);
    // The range's start of 2.0 is taken off: note 60 from 1 to 3 becomes 0 to 1, and note 62 from
    // 4 to 12 is cut at 10 and becomes 2 to 8. Note 64 comes before 60, though both are now at 0,
    // because it started earlier. Program 0 writes no program change.
    const std::vector<Event> expected {
        { 0.0, "name Bass" }, { 0.0, "on 64 64" }, { 0.0, "off 64" }, { 0.0, "on 60 127" }, { 1.0, "off 60" },
        { 2.0, "on 62 64" },  { 3.0, "on 67 1" },   { 4.0, "off 67" },   { 8.0, "off 62" },
    };
    EXPECT_EQ (eventsOf (*track), expected);
    EXPECT_EQ (track->getNumEvents(), 9);
    EXPECT_EQ (track->getIndexOfMatchingKeyUp (3), 4) << "note-ons are linked to their note-offs";
}

TEST (MidiFileWriter, ProgramOffsetAndTransposition)
{
    NoteEventList list;
    addNote (list, 40, 0.5f, 1.0f, 2.0f);
    addNote (list, 120, 0.5f, 1.0f, 2.0f); // moved above 127: left out
    list.refreshSnapshot();

    // The offset of 0.5 s moves the program change as well as the notes. 120 + 12 = 132 is no MIDI
    // note, while 120 - 12 = 108 stays.
    EXPECT_EQ (eventsOf (*createMidiTrackFromNotes ({}, list, 0.01, 0.5, false, 12, 0.0, 10.0, 34)),
               (std::vector<Event> { { 0.5, "program 34" }, { 1.5, "on 52 64" }, { 2.5, "off 52" } }));
    EXPECT_EQ (eventsOf (*createMidiTrackFromNotes ({}, list, 0.01, 0.0, false, -12, 0.0, 10.0, 0)),
               (std::vector<Event> { { 1.0, "on 28 64" }, { 1.0, "on 108 64" }, { 2.0, "off 28" }, { 2.0, "off 108" } }));
    EXPECT_EQ (createMidiTrackFromNotes ("x", list, 0.01, 0.0, false, 0, 5.0, 10.0, 0)->getNumEvents(), 1)
        << "no notes in the range: only the name";
}

TEST (MidiFileWriter, BendsAreThirdsOfASemitoneAroundTheCentre)
{
    NoteEventList list;
    // Samples 0.1 s apart; the first lies before the range and the last after the note's cut end.
    addNote (list, 60, 0.5f, 0.9f, 1.25f, { 3, 1, -3, 9, 6 });
    addNote (list, 62, 0.5f, 2.0f, 3.0f);
    addNote (list, 64, 0.5f, 4.0f, 5.0f);
    list.refreshSnapshot();

    const auto track = createMidiTrackFromNotes ({}, list, 0.1, 0.0, true, 0, 0.95, 10.0, 0);
    // A third of a semitone is a sixth of the wheel's two-semitone reach: 8192 + 8191 / 6 gives
    // 9557. The value -3 is one semitone down, 8192 - 4096 = 4096. Bend times count from the
    // note's own start, not the cut one: the second sample lies at 0.9 + 0.1 - 0.95 = 0.05.
    const std::vector<Event> expected {
        { 0.0, "on 60 64" },      { 0.05, "wheel 9557" }, { 0.15, "wheel 4096" }, { 0.25, "wheel 16383" },
        { 0.3, "off 60" },        { 1.05, "on 62 64" },   { 1.05, "wheel 8192" }, { 2.05, "off 62" },
        { 3.05, "on 64 64" },     { 4.05, "off 64" },
    };
    EXPECT_EQ (eventsOf (*track), expected) << "a bend of three semitones stops at the wheel's end; the centre "
                                               "comes back once after a bent note";

    // The wheel reaches two semitones each way; larger bends are held at its ends, 0 and 16383.
    EXPECT_EQ (pitchWheelPositionForSemitones (0.0f), 8192);
    EXPECT_EQ (pitchWheelPositionForSemitones (2.0f), 16383);
    EXPECT_EQ (pitchWheelPositionForSemitones (-2.0f), 0);
    EXPECT_EQ (pitchWheelPositionForSemitones (-42.0f), 0);
    EXPECT_EQ (pitchWheelPositionForSemitones (42.0f), 16383);
}

TEST (MidiFileWriter, WritesOverAFileAndNotIntoAMissingFolder)
{
    TemporaryFolder folder;
    const auto file = folder.write ("song.mid", "old");
    juce::MidiMessageSequence track;
    // Times are ticks here, and the writer stores them as they are: 960 reads back as 960.
    track.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
    track.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
    ASSERT_TRUE (writeMidiTrackFile (file, track));

    juce::FileInputStream stream (file);
    juce::MidiFile read;
    ASSERT_TRUE (read.readFrom (stream));
    EXPECT_EQ (read.getTimeFormat(), 960);
    ASSERT_EQ (read.getNumTracks(), 1);
    EXPECT_EQ (read.getTrack (0)->getEventPointer (1)->message.getTimeStamp(), 960.0);

    EXPECT_FALSE (writeMidiTrackFile (folder / "missing/song.mid", track));
    EXPECT_FALSE ((folder / "missing").exists());
}

TEST (MidiFileWriter, AFileCutShortByAFullDiskKeepsTheOlderOne)
{
    TemporaryFolder folder;
    const auto file = folder.write ("song.mid", "old");
    juce::MidiMessageSequence track;
    // Forty notes make a file far longer than the limit below.
    for (int i = 0; i < 40; ++i)
    {
        track.addEvent (juce::MidiMessage::noteOn (1, 40 + i, (juce::uint8) 100), 480.0 * i);
        track.addEvent (juce::MidiMessage::noteOff (1, 40 + i), 480.0 * i + 240.0);
    }

    // Starts as true so that only the writer's own result can satisfy the check for failure.
    bool written = true;
    {
        // A file-size limit cuts the file short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (64);
        ASSERT_TRUE (limit.isActive());
        written = writeMidiTrackFile (file, track);
    }

    // The limit has ended with its block, before these checks use the folder again.
    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), "old");
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left";
}

TEST (MidiFileWriter, MidoReadsATrackWithBendsAndProgram)
{
    NoteEventList list;
    addNote (list, 45, 0.8f, 0.0f, 0.5f, { 0, 3, 6 });
    addNote (list, 47, 0.4f, 0.5f, 1.0f);
    list.refreshSnapshot();
    // A copy of the track, since its times are changed from seconds to ticks, the unit the writer
    // expects.
    auto track = *createMidiTrackFromNotes ("Bass", list, 0.125, 0.0, true, 0, 0.0, 10.0, 34);
    // At 120 BPM a second is 1920 ticks.
    for (auto* holder : track)
        holder->message.setTimeStamp (holder->message.getTimeStamp() * 1920.0);
    // 500,000 microseconds per quarter note is 120 BPM. Added last, the tempo comes after the
    // other events at time 0, and the expected output relies on that order.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    track.sort();

    TemporaryFolder folder;
    const auto file = folder / "bass.mid";
    ASSERT_TRUE (writeMidiTrackFile (file, track));

    const juce::String script = "import mido,sys\n"
                                "m=mido.MidiFile(sys.argv[1])\n"
                                "print(m.type,m.ticks_per_beat,len(m.tracks))\n"
                                "t=0\n"
                                "for msg in m.tracks[0]:\n"
                                "  t+=msg.time\n"
                                "  if msg.type=='note_on': print(t,'on',msg.channel,msg.note,msg.velocity)\n"
                                "  if msg.type=='note_off' or (msg.type=='note_on' and msg.velocity==0): pass\n"
                                "  if msg.type=='pitchwheel': print(t,'wheel',msg.pitch)\n"
                                "  if msg.type=='program_change': print(t,'program',msg.program)\n"
                                "  if msg.type=='set_tempo': print(t,'tempo',msg.tempo)\n"
                                "  if msg.type=='track_name': print(t,'name',msg.name)\n";
    juce::ChildProcess python;
    // Needs Python 3 at this path with mido installed.
    ASSERT_TRUE (python.start (juce::StringArray { "/usr/bin/python3", "-c", script, file.getFullPathName() }));
    // Reading to the end first keeps the child from blocking on a full pipe; the exit code is
    // asked for after that.
    const auto output = python.readAllProcessOutput();
    python.waitForProcessToFinish (30000);
    ASSERT_EQ (python.getExitCode(), 0u) << output;
    // Bend samples 0.125 s apart land 240 ticks apart. mido counts channels from 0 and the wheel
    // from -8192 to 8191, with the centre at 0. Velocity 0.8 × 127 = 101.6 becomes 102.
    EXPECT_EQ (juce::StringArray::fromLines (output.trim()),
               juce::StringArray ({ "1 960 1", "0 name Bass", "0 program 34", "0 on 0 45 102", "0 wheel 0",
                                    "0 tempo 500000", "240 wheel 4095", "480 wheel 8191", "960 on 0 47 51",
                                    "960 wheel 0" }));
}
