#include "audio/LoadNoteEventListFromMidiFile.h"

#include "support/PipeFiles.h"
#include "support/TemporaryFolder.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
constexpr int ticksPerQuarter = 960;

struct TimedMessage
{
    double beats;
    juce::MidiMessage message;
};

/** Writes a standard MIDI file of tracks of (beat, message) events, with an optional tempo. */
juce::File writeMidiFile (const juce::File& file, const std::vector<std::vector<TimedMessage>>& tracks,
                          double beatsPerMinute = 0.0)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (ticksPerQuarter);

    for (size_t t = 0; t < tracks.size(); ++t)
    {
        juce::MidiMessageSequence sequence;
        if (t == 0 && beatsPerMinute > 0.0)
            sequence.addEvent (juce::MidiMessage::tempoMetaEvent ((int) (60.0e6 / beatsPerMinute)), 0.0);
        for (const auto& event : tracks[t])
            sequence.addEvent (event.message, event.beats * ticksPerQuarter);
        sequence.updateMatchedPairs();
        midi.addTrack (sequence);
    }

    juce::FileOutputStream out (file);
    out.setPosition (0);
    out.truncate();
    EXPECT_TRUE (midi.writeTo (out));
    return file;
}

TimedMessage on (double beats, int note, int velocity, int channel = 1)
{
    return { beats, juce::MidiMessage::noteOn (channel, note, (juce::uint8) velocity) };
}

TimedMessage off (double beats, int note, int channel = 1)
{
    return { beats, juce::MidiMessage::noteOff (channel, note) };
}
} // namespace

TEST (LoadNoteEventListFromMidiFile, ReadsTheNotesOfEveryTrackInSeconds)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = writeMidiFile (folder / "song.mid",
                                     { { on (0.0, 60, 127), off (1.0, 60), on (2.0, 64, 64), off (3.0, 64) },
                                       { on (0.5, 48, 100, 2), off (4.0, 48, 2) } },
                                     60.0);

    const auto list = loadNoteEventListFromMidiFile (file, true);
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 3);

    // In start order, one beat per second at 60 BPM.
    const auto& first = *list->events[0];
    EXPECT_EQ (first.pitch, 60);
    EXPECT_FLOAT_EQ (first.startTime, 0.0f);
    EXPECT_FLOAT_EQ (first.endTime, 1.0f);
    EXPECT_FLOAT_EQ (first.velocity, 1.0f);

    EXPECT_EQ (list->events[1]->pitch, 48);
    EXPECT_FLOAT_EQ (list->events[1]->startTime, 0.5f);
    EXPECT_FLOAT_EQ (list->events[1]->endTime, 4.0f);

    EXPECT_EQ (list->events[2]->pitch, 64);
    EXPECT_FLOAT_EQ (list->events[2]->velocity, 64.0f / 127.0f);
    EXPECT_EQ (list->eventsByEnd.size(), 3u) << "the list is refreshed";
    EXPECT_GT (list->getLastChangeTime(), 0u);
}

TEST (LoadNoteEventListFromMidiFile, DrumHitsLastAtLeastASixteenthAtTheirTempo)
{
    lyrevale::test::TemporaryFolder folder;
    const std::vector<std::vector<TimedMessage>> hits { { on (0.0, 36, 100, 10), off (0.01, 36, 10),
                                                          on (1.0, 38, 100, 10), off (1.5, 38, 10) } };

    struct Case
    {
        const char* name;
        double bpm;
        bool detect;
        float shortestHit;
    };
    for (const auto& c : { Case { "default tempo", 0.0, true, 0.125f }, Case { "60 BPM", 60.0, true, 0.25f },
                           Case { "not detected", 0.0, false, 0.005f } })
    {
        SCOPED_TRACE (c.name);
        const auto file = writeMidiFile (folder / (juce::String (c.name) + ".mid"), hits, c.bpm);
        const auto list = loadNoteEventListFromMidiFile (file, c.detect);
        ASSERT_NE (list, nullptr);
        ASSERT_EQ (list->size(), 2);
        EXPECT_NEAR (list->events[0]->endTime - list->events[0]->startTime, c.shortestHit, 0.001f);

        // A hit that is long enough keeps its length.
        const auto beat = c.bpm > 0.0 ? 60.0f / (float) c.bpm : 0.5f;
        EXPECT_NEAR (list->events[1]->endTime - list->events[1]->startTime, 0.5f * beat, 0.001f);
    }

    // One note off channel 10 makes the file tonal: its hits keep their own lengths.
    const auto mixed =
        writeMidiFile (folder / "mixed.mid",
                       { { on (0.0, 36, 100, 10), off (0.01, 36, 10), on (1.0, 60, 100, 1), off (2.0, 60, 1) } });
    const auto list = loadNoteEventListFromMidiFile (mixed, true);
    ASSERT_NE (list, nullptr);
    EXPECT_NEAR (list->events[0]->endTime, 0.005f, 0.001f);
}

TEST (LoadNoteEventListFromMidiFile, ANoteThatIsNeverReleasedLastsToTheEndOfItsTrack)
{
    lyrevale::test::TemporaryFolder folder;
    const auto file = writeMidiFile (folder / "held.mid", { { on (0.0, 60, 100), on (1.0, 62, 100), off (2.0, 62) } });
    const auto list = loadNoteEventListFromMidiFile (file, false);
    ASSERT_NE (list, nullptr);
    ASSERT_EQ (list->size(), 2);
    EXPECT_FLOAT_EQ (list->events[0]->startTime, 0.0f);
    EXPECT_GE (list->events[0]->endTime, 1.0f) << "it must not end before it starts and hang";
}

// A note that is never released, when its own track ends with it, lasts to the end of the file;
// when the whole file ends with it, a beat at its tempo. It never ends where it starts, which
// would leave it unseen in the note view.
TEST (LoadNoteEventListFromMidiFile, ANoteHeldAtTheFilesEndLastsToTheEndOfTheFile)
{
    lyrevale::test::TemporaryFolder folder;
    struct Case
    {
        const char* name;
        std::vector<std::vector<TimedMessage>> tracks;
        float expectedEnd;
    };
    const Case cases[] = {
        { "another track plays on", { { on (1.0, 60, 100) }, { on (0.0, 48, 100, 2), off (4.0, 48, 2) } }, 4.0f },
        { "the file ends with it", { { on (0.0, 62, 100), off (1.0, 62), on (1.0, 60, 100) } }, 2.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto list = loadNoteEventListFromMidiFile (
            writeMidiFile (folder / (juce::String (c.name) + ".mid"), c.tracks, 60.0), false);
        ASSERT_NE (list, nullptr);
        const auto held = std::find_if (list->events.begin(), list->events.end(),
                                        [] (const auto& note) { return note->pitch == 60; });
        ASSERT_NE (held, list->events.end());
        EXPECT_FLOAT_EQ ((*held)->startTime, 1.0f);
        EXPECT_FLOAT_EQ ((*held)->endTime, c.expectedEnd);
    }
}

// The time division of the header: ticks per quarter note, or SMPTE frames per second with ticks
// per frame. One that counts no ticks gives the notes no times at all; such a file is refused.
TEST (LoadNoteEventListFromMidiFile, AFileWhoseTimeDivisionCountsNoTicksGivesNoList)
{
    lyrevale::test::TemporaryFolder folder;
    const auto good =
        writeMidiFile (folder / "good.mid", { { on (0.0, 60, 100), off (1.0, 60), on (2.0, 62, 100), off (3.0, 62) } });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (good.loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 14u);

    struct Case
    {
        const char* name;
        juce::uint8 high, low;
        bool readable;
    };
    for (const auto& c : { Case { "no ticks per quarter note", 0x00, 0x00, false },
                           Case { "SMPTE without ticks per frame", 0xe7, 0x00, false },
                           Case { "SMPTE 25 frames of 40 ticks", 0xe7, 0x28, true } })
    {
        SCOPED_TRACE (c.name);
        auto patched = bytes;
        static_cast<juce::uint8*> (patched.getData())[12] = c.high;
        static_cast<juce::uint8*> (patched.getData())[13] = c.low;
        const auto file = folder / (juce::String (c.name) + ".mid");
        ASSERT_TRUE (file.replaceWithData (patched.getData(), patched.getSize()));

        const auto list = loadNoteEventListFromMidiFile (file, false);
        if (!c.readable)
        {
            EXPECT_EQ (list, nullptr);
            continue;
        }
        ASSERT_NE (list, nullptr);
        ASSERT_EQ (list->size(), 2);
        // 960 ticks a beat at 1000 ticks a second.
        EXPECT_NEAR (list->events[1]->startTime, 1.92f, 1.0e-4f);
        for (const auto& note : list->events)
            EXPECT_TRUE (std::isfinite (note->startTime) && std::isfinite (note->endTime));
    }
}

TEST (LoadNoteEventListFromMidiFile, FilesThatCannotBeReadGiveNoList)
{
    lyrevale::test::TemporaryFolder folder;
    EXPECT_EQ (loadNoteEventListFromMidiFile (folder / "missing.mid", true), nullptr);
    EXPECT_EQ (loadNoteEventListFromMidiFile (folder.write ("text.mid", "this is no MIDI file"), true), nullptr);
}

// A MIDI file opened or dropped on the program is read on the message thread: a pipe named like one
// must not hold the program until something writes to it.
TEST (LoadNoteEventListFromMidiFile, APipeNamedLikeAMidiFileGivesNoListWithoutWaitingOnIt)
{
    lyrevale::test::TemporaryFolder folder;
    const auto pipe = folder / "melody.mid";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    const auto list = lyrevale::test::readWithoutWaitingOn (
        pipe, [&pipe] { return loadNoteEventListFromMidiFile (pipe, true); }, "the MIDI import");
    EXPECT_EQ (list, nullptr);
}
