/*
 * Feeds hand-made onset, note and velocity activations to OVF_Decoder and checks the notes it
 * finds. Each test fills a block of rows by frames, and decode() runs a new decoder over it with a
 * hop of 384 samples at 16 kHz, or 0.024 s a frame. Row 0 is pitch 21, so row 40 comes out as
 * pitch 61.
 */
#include "TranscriptionTestActivations.h"
#include "transcription/OVF_Decoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int frames = 60;

// Holds the part of a note event that the table of cases compares, without times, velocity or
// probability.
struct Note
{
    int pitch, startFrame, endFrame;
};

std::vector<Note> notesOf (const NoteEventList& list)
{
    std::vector<Note> notes;
    for (const auto& e : list.events)
        notes.push_back ({ e->pitch, e->startFrame, e->endFrame });
    return notes;
}

// EXPECT_EQ on vectors of Note needs this operator.
bool operator== (const Note& a, const Note& b)
{
    return a.pitch == b.pitch && a.startFrame == b.startFrame && a.endFrame == b.endFrame;
}

// GoogleTest finds this by its argument's type and prints a failed comparison as {61, 10, 20}
// instead of raw bytes.
void PrintTo (const Note& n, std::ostream* out)
{
    *out << "{" << n.pitch << ", " << n.startFrame << ", " << n.endFrame << "}";
}

NoteEventList::Ptr decode (TestActivations& activations, const OVF_Decoder::Parameters& parameters = {})
{
    OVF_Decoder decoder (384, 16000.0f, parameters);
    decoder.setActivations (activations.results);
    return decoder.decode();
}
} // namespace

TEST (OvfDecoder, GivesNotesTheirFramesTimesVelocityAndOnsetProbability)
{
    TestActivations a (88, frames, { "onset", "note", "velocity" });
    a["onset"].at (40, 10) = 0.8f;
    a.fill ("note", 40, 10, 20, 0.9f);
    // Three different velocities around the onset tell which frame the decoder reads: 0.6 is that
    // of frame 10 itself.
    a["velocity"].at (40, 9) = 0.3f;
    a["velocity"].at (40, 10) = 0.6f;
    a["velocity"].at (40, 11) = 0.9f;

    const auto list = decode (a);
    ASSERT_EQ (list->size(), 1);
    const auto& note = *list->events[0];
    EXPECT_EQ (note.pitch, 61);
    EXPECT_EQ (note.startFrame, 10);
    EXPECT_EQ (note.endFrame, 20) << "the two off frames that end the note are not part of it";
    // A note's time is the middle of its frame: 10 * 0.024 + 0.012 = 0.252 s.
    EXPECT_FLOAT_EQ (note.startTime, 10 * 0.024f + 0.012f);
    EXPECT_FLOAT_EQ (note.endTime, 20 * 0.024f + 0.012f);
    EXPECT_FLOAT_EQ (note.velocity, 0.6f);
    EXPECT_FLOAT_EQ (note.onsetProbability, 0.8f);
    EXPECT_TRUE (note.pitchBends.empty());
    EXPECT_EQ (list->eventsByEnd.size(), 1u) << "the list is refreshed";
}

TEST (OvfDecoder, EndsNotesByRowRulesAbsorbsWeakRepeatsAndDropsOneFrameFlickers)
{
    struct Case
    {
        const char* what;
        int row;
        std::vector<std::pair<int, float>> onsets;
        std::vector<std::pair<int, int>> sounding; // [from, to) frames at 0.9
        int minNoteFrames;
        std::vector<Note> expected;
    };
    // A repeated onset is weighed against 90 % of the first: for 0.8 the limit is 0.72, so 0.7 is
    // absorbed, while 0.75 starts a note and ends the one before at frame 19. Sounding frames
    // without an onset, such as 15 to 20 in the first case, start nothing.
    const Case cases[] = {
        { "two off frames end a note on a high row at once", 40, { { 10, 0.8f } }, { { 10, 13 }, { 15, 20 } }, 2,
          { { 61, 10, 13 } } },
        { "a low row always runs 4 frames, so a gap inside them does not end the note", 10, { { 10, 0.8f } },
          { { 10, 11 }, { 13, 17 } }, 2, { { 31, 10, 17 } } },
        { "the same gap on a high row leaves a 1-frame note, which is dropped", 40, { { 10, 0.8f } },
          { { 10, 11 }, { 13, 17 } }, 2, {} },
        { "a 2-frame note stays", 40, { { 10, 0.8f } }, { { 10, 12 } }, 2, { { 61, 10, 12 } } },
        { "a 1-frame note is dropped whatever the minimum length", 40, { { 10, 0.8f } }, { { 10, 11 } }, 4, {} },
        { "a 2-frame note is lengthened to the minimum length", 40, { { 10, 0.8f } }, { { 10, 12 } }, 4,
          { { 61, 10, 14 } } },
        { "a weaker onset while the note sounds is absorbed", 40, { { 10, 0.8f }, { 20, 0.7f } }, { { 10, 30 } }, 2,
          { { 61, 10, 30 } } },
        { "an onset at 90 % of the first one starts a new note", 40, { { 10, 0.8f }, { 20, 0.75f } }, { { 10, 30 } }, 2,
          { { 61, 10, 19 }, { 61, 20, 30 } } },
        { "an onset after a silence starts a new note", 40, { { 10, 0.8f }, { 20, 0.5f } }, { { 10, 15 }, { 20, 25 } },
          2, { { 61, 10, 15 }, { 61, 20, 25 } } },
        { "a note sounding to the end ends at the last frame", 40, { { 50, 0.8f } }, { { 50, frames } }, 2,
          { { 61, 50, frames - 1 } } },
        { "onsets at or below the threshold start nothing", 40, { { 10, 0.1f } }, { { 10, 20 } }, 2, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestActivations a (88, frames, { "onset", "note", "velocity" });
        for (const auto& [frame, value] : c.onsets)
            a["onset"].at (c.row, frame) = value;
        for (const auto& [from, to] : c.sounding)
            a.fill ("note", c.row, from, to, 0.9f);

        OVF_Decoder::Parameters parameters;
        parameters.minNoteFrames = c.minNoteFrames;
        EXPECT_EQ (notesOf (*decode (a, parameters)), c.expected);
    }
}

TEST (OvfDecoder, EarlyLongNotesGetAFixedOnsetProbability)
{
    TestActivations a (88, frames, { "onset", "note", "velocity" });
    // Each entry is row, start frame and length. Of the three, the one that is both early (frame
    // 3) and long (5 frames) gets the fixed 0.7.
    for (const auto& [row, start, length] : { std::tuple { 40, 3, 5 }, std::tuple { 41, 2, 3 }, std::tuple { 42, 4, 5 } })
    {
        a["onset"].at (row, start) = 0.95f;
        a.fill ("note", row, start, start + length, 0.9f);
    }

    const auto list = decode (a);
    ASSERT_EQ (list->size(), 3);
    // Events come sorted by start, so the order here is row 41, 40, 42 and not the order of
    // filling.
    EXPECT_FLOAT_EQ (list->events[0]->onsetProbability, 0.95f) << "3 frames long";
    EXPECT_FLOAT_EQ (list->events[1]->onsetProbability, 0.7f) << "starts at frame 3, 5 frames long";
    EXPECT_FLOAT_EQ (list->events[2]->onsetProbability, 0.95f) << "starts at frame 4";
}

TEST (OvfDecoder, RefusesTooFewFramesAndMissingOrBrokenActivations)
{
    // Four frames are too few, even with a clear onset and note in them.
    TestActivations tooShort (88, 4, { "onset", "note", "velocity" });
    tooShort["onset"].at (40, 1) = 0.9f;
    tooShort.fill ("note", 40, 0, 4, 0.9f);
    EXPECT_EQ (decode (tooShort)->size(), 0);

    TestActivations notANumber (88, frames, { "onset", "note", "velocity" });
    // The bad value sits in row 0, far from the good note in row 40; one such value refuses the
    // whole input.
    notANumber["onset"].at (0, 0) = std::numeric_limits<float>::quiet_NaN();
    notANumber["onset"].at (40, 10) = 0.9f;
    notANumber.fill ("note", 40, 10, 20, 0.9f);
    EXPECT_EQ (decode (notANumber)->size(), 0);

    // Without the velocity block there are no notes, though the onset is clear.
    TestActivations missing (88, frames, { "onset", "note" });
    missing["onset"].at (40, 10) = 0.9f;
    EXPECT_EQ (decode (missing)->size(), 0);

    // Twelve rows where the other tests have 88.
    TestActivations wrongRows (12, frames, { "onset", "note", "velocity" });
    wrongRows["onset"].at (4, 10) = 0.9f;
    wrongRows.fill ("note", 4, 10, 20, 0.9f);
    EXPECT_EQ (decode (wrongRows)->size(), 0);
}
