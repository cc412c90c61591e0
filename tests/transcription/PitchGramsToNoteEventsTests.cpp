/*
 * Checks the decoding of activation grids into notes, using grids drawn by hand so that each
 * expected frame can be worked out. play draws the notes, decode runs a decoder over them and
 * found reduces the list to values that can be compared. Times are frames of 256 samples at 22050
 * Hz, and an end frame is the first one after the note. Note and onset rows start at pitch 21; the
 * contour has three rows per semitone and stays empty except in the bend tests.
 */
#include "TranscriptionTestActivations.h"
#include "transcription/PitchGramsToNoteEvents.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
constexpr int frames = 120;

// A sound to draw. Without an onset it has only its note activation, which by default does not
// start a note but can prolong one.
struct Played
{
    int pitch, start, length;
    float level = 0.9f;
    bool withOnset = true;
};

struct Found
{
    int pitch, start, end;
    bool operator== (const Found& o) const { return pitch == o.pitch && start == o.start && end == o.end; }
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Found;
// failures then show frames instead of raw bytes.
void PrintTo (const Found& n, std::ostream* out)
{
    *out << "{" << n.pitch << ", " << n.start << ", " << n.end << "}";
}

TestActivations play (const std::vector<Played>& notes)
{
    TestActivations a (88, frames, { "onset", "note" });
    // 264 rows are three for each of the 88 pitches.
    a.results.activations["contour"] = std::make_shared<Block2d<float>> (264, frames);
    for (const auto& n : notes)
    {
        // Pitch 60 lands on row 39. A pitch outside 21..108 would miss the grid.
        const auto row = n.pitch - 21;
        // The onset covers three frames centred on the start, 9 to 11 for a start at 10, so a note
        // should not start at frame 0.
        if (n.withOnset)
            a.fill ("onset", row, n.start - 1, n.start + 2, 1.0f); // peaks at the start once smoothed
        a.fill ("note", row, n.start, n.start + n.length, n.level);
    }
    return a;
}

// Each call makes its own decoder, so the same activations can be decoded again with other
// parameters.
NoteEventList::Ptr decode (TestActivations& a, const PitchGramsToNoteEvents::Parameters& params = {})
{
    PitchGramsToNoteEvents decoder (256, 22050.0f, params);
    decoder.setActivations (a.results);
    return decoder.decode();
}

std::vector<Found> found (const NoteEventList& list)
{
    std::vector<Found> result;
    for (const auto& e : list.events)
        result.push_back ({ e->pitch, e->startFrame, e->endFrame });
    return result;
}
} // namespace

TEST (PitchGramsToNoteEvents, FindsNotesLongerThanTheMinimumUntilTheirSoundEnds)
{
    using Params = PitchGramsToNoteEvents::Parameters;
    struct Case
    {
        const char* what;
        std::vector<Played> notes;
        std::function<void (Params&)> change;
        std::vector<Found> expected;
    };
    // In the gap cases the first sound fills frames 10 to 19. Resuming at 30 leaves ten quiet
    // frames, which are bridged, so the note runs to 40. Resuming at 31 leaves eleven: the note
    // ends at 20, where its sound stopped, and the later sound has no onset to become a note.
    const Case cases[] = {
        { "a 5-frame note is dropped", { { 60, 10, 5 } }, {}, {} },
        { "a 6-frame note stays", { { 60, 10, 6 } }, {}, { { 60, 10, 16 } } },
        { "a note sounding to the last frame ends there", { { 60, 100, 20 } }, {}, { { 60, 100, frames } } },
        { "a quiet run shorter than the tolerance does not end a note", { { 60, 10, 10 }, { 60, 30, 10, 0.9f, false } },
          {}, { { 60, 10, 40 } } },
        { "eleven quiet frames end it", { { 60, 10, 10 }, { 60, 31, 10, 0.9f, false } }, {}, { { 60, 10, 20 } } },
        { "simultaneous notes a fifth apart", { { 60, 10, 20 }, { 67, 10, 20 } }, {},
          { { 60, 10, 30 }, { 67, 10, 30 } } },
        { "exclusive notes keep only the lower", { { 60, 10, 20 }, { 67, 10, 20 } },
          [] (Params& p) { p.exclusiveNotes = true; }, { { 60, 10, 30 } } },
        { "the pitch range leaves out the rest", { { 50, 10, 20 }, { 60, 40, 20 }, { 70, 70, 20 } },
          [] (Params& p) {
              p.lowestPitch = 55;
              p.highestPitch = 65;
          },
          { { 60, 40, 60 } } },
        { "a note without an onset is not found", { { 60, 10, 20, 0.9f, false } }, {}, {} },
        { "a rise of the note activation can stand for its onset", { { 60, 10, 20 }, { 64, 50, 20, 0.9f, false } },
          [] (Params& p) { p.inferOnsets = true; }, { { 60, 10, 30 }, { 64, 50, 70 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto a = play (c.notes);
        Params params;
        // Cases without a change hold an empty std::function, which would throw if called.
        if (c.change)
            c.change (params);
        EXPECT_EQ (found (*decode (a, params)), c.expected);
    }
}

TEST (PitchGramsToNoteEvents, GivesTimesVelocitiesAndCutsNotesFarQuieterThanTheRest)
{
    auto single = play ({ { 60, 10, 20, 0.5f } });
    const auto one = decode (single);
    ASSERT_EQ (one->size(), 1) << "one note: no spread, no cut";
    const auto& note = *one->events[0];
    // Frame 10 is sample 2560 and frame 30 is sample 7680.
    EXPECT_FLOAT_EQ (note.startTime, 2560.0f * (1.0f / 22050.0f));
    EXPECT_FLOAT_EQ (note.endTime, 7680.0f * (1.0f / 22050.0f));
    EXPECT_FLOAT_EQ (note.velocity, 0.5f);
    EXPECT_EQ (note.onsetProbability, 1.0f);

    // Ten notes at 0.95 and one at 0.35 have a mean near 0.895 and a standard deviation near 0.17,
    // which puts the quiet one about three deviations below the mean.
    std::vector<Played> notes;
    for (int i = 0; i < 10; ++i)
        notes.push_back ({ 40 + i, 10, 20, 0.95f });
    notes.push_back ({ 60, 10, 20, 0.35f });
    auto many = play (notes);
    const auto list = decode (many);
    EXPECT_EQ (list->size(), 10);
    for (const auto& e : list->events)
        EXPECT_NE (e->pitch, 60);
}

TEST (PitchGramsToNoteEvents, DerivesPitchBendsFromTheContour)
{
    // A4 (contour centre row 145): frames at the centre, 2 and 3 thirds of a semitone up, then back.
    auto a = play ({ { 69, 10, 8 }, { 21, 30, 8 } });
    auto& contour = a["contour"];
    // Frame 3 holds two rows a weight apart that weigh the same: the lower row wins the tie.
    const int rows[] = { 145, 147, 148, 143, 145, 145, 145, 145 };
    for (int i = 0; i < 8; ++i)
        contour.at (rows[i], 10 + i) = 0.9f;
    contour.at (147, 13) = 0.9f;
    // A0's centre is row 1: the search is cut at row 0, a third of a semitone down.
    for (int i = 0; i < 8; ++i)
        contour.at (i < 4 ? 0 : 1, 30 + i) = 0.9f;

    PitchGramsToNoteEvents::Parameters params;
    params.withPitchBends = true;
    const auto list = decode (a, params);
    ASSERT_EQ (list->size(), 2);
    // The four closing zeros are trimmed to one, so eight frames give five values.
    EXPECT_EQ (list->events[0]->pitchBends, (std::vector<int8_t> { 0, 2, 3, -2, 0 }));
    EXPECT_EQ (list->events[1]->pitchBends, (std::vector<int8_t> { -1, -1, -1, -1, 0 }));

    params.withPitchBends = false;
    EXPECT_TRUE (decode (a, params)->events[0]->pitchBends.empty());
}

// The notes share frames 15 to 19. By default both lose their bends there, since a single bend
// cannot serve two notes; multiplePitchBends lets each keep its own.
TEST (PitchGramsToNoteEvents, OverlappingNotesLoseTheBendsTheyShare)
{
    auto a = play ({ { 69, 10, 10 }, { 72, 15, 10 } });
    auto& contour = a["contour"];
    for (int t = 10; t < 25; ++t)
    {
        contour.at (146, t) = 0.9f; // A4 a third up
        contour.at (155, t) = 0.9f; // C5 a third up
    }

    PitchGramsToNoteEvents::Parameters params;
    params.withPitchBends = true;
    auto list = decode (a, params);
    ASSERT_EQ (list->size(), 2);
    // A4 keeps its bends for frames 10 to 14, and the zeros of the shared frames shrink to one.
    EXPECT_EQ (list->events[0]->pitchBends, (std::vector<int8_t> { 1, 1, 1, 1, 1, 0 }));
    // C5 starts with the five shared frames at zero, and a closing 0 follows its last bent frame:
    // eleven values for ten frames.
    EXPECT_EQ (list->events[1]->pitchBends, (std::vector<int8_t> { 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 0 }));

    params.multiplePitchBends = true;
    list = decode (a, params);
    std::vector<int8_t> whole (10, 1);
    whole.push_back (0);
    EXPECT_EQ (list->events[0]->pitchBends, whole);
    EXPECT_EQ (list->events[1]->pitchBends, whole);
}

// Values after the last change are dropped, a list ending off centre gets a closing 0, and one
// with no bend at all becomes empty.
TEST (PitchGramsToNoteEvents, TrimsBendsAfterTheirLastChange)
{
    struct Case
    {
        std::vector<int8_t> bends, trimmed;
    };
    for (const auto& c : { Case { { 0, 2, 3, 0, 0 }, { 0, 2, 3, 0 } }, Case { { 0, 0, 0 }, {} },
                           Case { { 1, 1 }, { 1, 1, 0 } }, Case { {}, {} } })
    {
        auto bends = c.bends;
        PitchGramsToNoteEvents::trimPitchBends (bends);
        EXPECT_EQ (bends, c.trimmed);
    }
}
