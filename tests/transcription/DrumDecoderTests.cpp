/*
 * Tests how onset and velocity activations, nine class rows by frames, become drum hits and then
 * MIDI. The peak threshold, peak picking and the hi-hat rule can be called directly as static
 * functions; the other rules are seen through decode, which builds a fresh DrumDecoder, hands it
 * the activations and returns its notes. The decoding tests set single onsets, so a missing or
 * extra note points at one rule. The MIDI test starts from a note list instead and follows it
 * through a range and a mapping.
 */
#include "TranscriptionTestActivations.h"
#include "transcription/DrumDecoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
constexpr int frames = 100;
// These numbers are rows in the activations and also indices into classPriors and the mapping's
// notes.
constexpr int kick = 0, snare = 1, closedHiHat = 2, openHiHat = 3;

DrumDecodingParams standardParams()
{
    DrumDecodingParams params;
    // At 0.5 the onset threshold has even odds, so the peak threshold of a class is simply its
    // prior: 0.9 gives 0.9.
    params.thresholds.onsetThreshold = 0.5f;
    for (int c = 0; c < numDrumClasses; ++c)
        params.classPriors[(size_t) c] = drumClasses[(size_t) c].defaultPrior;
    return params;
}

NoteEventList::Ptr decode (TestActivations& activations, const DrumDecodingParams& params = standardParams())
{
    DrumDecoder decoder (params);
    decoder.setActivations (activations.results);
    return decoder.decode();
}

std::vector<int> framesOfPeaks (std::vector<float> values, float threshold, int halfWidth)
{
    return DrumDecoder::pickPeaks (values.data(), (int) values.size(), threshold, halfWidth);
}
} // namespace

TEST (DrumDecoder, PeakThresholdWeighsTheOnsetThresholdByThePrior)
{
    struct Case
    {
        float prior, onsetThreshold, expected;
    };
    // The expected values fit a product of odds: 0.9 is 9 to 1 and 0.1 is 1 to 9, together 1 to 1,
    // hence 0.5. At the edges an onset threshold of 0 still gives 0.06, and 2.0 is held at 1.0.
    for (const auto& c : { Case { 0.9f, 0.5f, 0.9f }, Case { 0.9f, 0.1f, 0.5f }, Case { 0.9f, 0.0f, 0.06f },
                           Case { 0.5f, 0.3f, 0.3f }, Case { 0.9f, 1.0f, 1.0f }, Case { 0.5f, 2.0f, 1.0f } })
    {
        SCOPED_TRACE (::testing::Message() << c.prior << " " << c.onsetThreshold);
        EXPECT_NEAR (DrumDecoder::peakThreshold (c.prior, c.onsetThreshold), c.expected, 1e-6);
    }
}

TEST (DrumDecoder, PicksOnePeakPerPlateauAndOnlyTheLargestWithinItsHalfWidth)
{
    struct Case
    {
        const char* what;
        std::vector<float> values;
        int halfWidth;
        std::vector<int> expected;
    };
    // With a half-width of 0 each frame is its own maximum, so 0.7 joins the plateau of frames 1
    // to 5. Among the four equal 0.8 values at frames 2 to 5 the later of the two middle ones,
    // frame 4, is taken.
    const Case cases[] = {
        { "three equal frames give the middle one", { 0, 0.9f, 0.9f, 0.9f, 0 }, 1, { 2 } },
        { "two equal frames give the second", { 0, 0.9f, 0.9f, 0 }, 1, { 2 } },
        { "a plateau whose frames differ keeps its largest", { 0, 0.7f, 0.8f, 0.8f, 0.8f, 0.8f, 0 }, 0, { 4 } },
        { "below the threshold nothing counts", { 0, 0.4f, 0 }, 1, {} },
        { "a larger value within the half-width wins", { 0.6f, 0, 0.9f, 0, 0 }, 2, { 2 } },
        { "beyond the half-width both count", { 0.6f, 0, 0, 0.9f, 0 }, 2, { 0, 3 } },
        { "the last frame can be a peak", { 0, 0, 0.6f }, 1, { 2 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (framesOfPeaks (c.values, 0.5f, c.halfWidth), c.expected);
    }
}

TEST (DrumDecoder, SuppressesWeakerHitsOfAClassWithinItsWindow)
{
    struct Case
    {
        const char* what;
        int drumClass, distance;
        int expectedHits;
    };
    // The two snare cases sit on either side of its window of 3 frames.
    const Case cases[] = {
        { "snare peaks 3 frames apart: the weaker goes", snare, 3, 1 },
        { "snare peaks 4 frames apart: both stay", snare, 4, 2 },
        { "kick peaks 3 frames apart: no window, both stay", kick, 3, 2 },
        { "open hi-hat peaks 5 frames apart: its window of 6 reaches them", openHiHat, 5, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestActivations a (9, frames, { "onset", "velocity" });
        // A loud velocity along the whole row keeps the ghost-note filter out of the snare cases.
        a.fill ("velocity", c.drumClass, 0, frames, 0.8f);
        a["onset"].at (c.drumClass, 40) = 0.99f;
        a["onset"].at (c.drumClass, 40 + c.distance) = 0.95f;

        const auto list = decode (a);
        ASSERT_EQ (list->size(), c.expectedHits);
        EXPECT_EQ (list->events[0]->startFrame, 40) << "the stronger hit always stays";
    }
}

TEST (DrumDecoder, KeepsOnlyTheStrongerOfAClosedAndAnOpenHiHatTogether)
{
    struct Case
    {
        const char* what;
        int closedFrame, openFrame;
        float closedOnset, openOnset;
        std::vector<int> expectedClasses;
    };
    const Case cases[] = {
        { "same frame, open stronger", 30, 30, 0.95f, 0.99f, { openHiHat } },
        { "adjacent frames, closed stronger", 30, 31, 0.99f, 0.95f, { closedHiHat } },
        { "two frames apart both stay", 30, 32, 0.99f, 0.95f, { closedHiHat, openHiHat } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TestActivations a (9, frames, { "onset", "velocity" });
        a.fill ("velocity", closedHiHat, 0, frames, 0.8f);
        a.fill ("velocity", openHiHat, 0, frames, 0.8f);
        a["onset"].at (closedHiHat, c.closedFrame) = c.closedOnset;
        a["onset"].at (openHiHat, c.openFrame) = c.openOnset;

        std::vector<int> classes;
        const auto list = decode (a);
        // Pitch 42 is the closed hi-hat's note; whatever else comes out is taken as the open one.
        for (const auto& e : list->events)
            classes.push_back (e->pitch == 42 ? closedHiHat : openHiHat);
        EXPECT_EQ (classes, c.expectedClasses);

        // The same activations decoded without the rule must give both hits, which shows that the
        // rule removed one, and not a peak threshold or a class window.
        auto without = standardParams();
        without.hiHatExclusive = 0;
        EXPECT_EQ (decode (a, without)->size(), 2) << "the rule can be turned off";
    }

    // Hi-hats of one kind never block each other.
    const std::vector<DrumHitCandidate> closedPair { { closedHiHat, 10, 0.1, 0.9f }, { closedHiHat, 11, 0.11, 0.95f } };
    // Called directly, so that peak picking and the class windows play no part in these adjacent
    // hits.
    EXPECT_EQ (DrumDecoder::applyHiHatRule (closedPair, standardParams().classPriors).size(), 2u);
}

TEST (DrumDecoder, MakesHitsWithTimesVelocitiesAndTheGhostSnareFilter)
{
    TestActivations a (9, frames, { "onset", "velocity" });
    a["onset"].at (kick, 20) = 0.97f;
    a["velocity"].at (kick, 20) = 0.75f;
    a["onset"].at (snare, 0) = 0.99f; // its corrected time is negative: kept at 0
    a["velocity"].at (snare, 0) = 0.5f;
    a["onset"].at (snare, 40) = 0.92f; // MIDI velocity 20, not sure enough: a ghost note
    a["velocity"].at (snare, 40) = 0.16f;
    a["onset"].at (snare, 60) = 0.96f; // as quiet, but sure enough
    a["velocity"].at (snare, 60) = 0.16f;
    a["onset"].at (kick, 99) = 0.97f; // beyond the audio
    a["velocity"].at (kick, 99) = 0.75f;

    auto params = standardParams();
    // The kick's time correction is positive, so its hit on frame 99 falls just after an end at 99
    // frame periods and is dropped.
    params.audioDuration = 99 * DrumDecoder::framePeriod;
    // Zero asks for no length at all, which brings out the minimum of 0.001 s checked below.
    params.noteDuration = 0.0f;
    const auto list = decode (a, params);

    ASSERT_EQ (list->size(), 3);
    const auto& first = *list->events[0];
    EXPECT_EQ (first.pitch, 38);
    EXPECT_EQ (first.startTime, 0.0f);
    EXPECT_FLOAT_EQ (first.endTime, 0.001f) << "every hit lasts at least a millisecond";

    const auto& kickHit = *list->events[1];
    EXPECT_EQ (kickHit.pitch, 36);
    EXPECT_EQ (kickHit.startFrame, 20);
    EXPECT_EQ (kickHit.endFrame, 21);
    EXPECT_FLOAT_EQ (kickHit.startTime, (float) (20 * 512 / 44100.0 + 0.00001567604875241102));
    EXPECT_FLOAT_EQ (kickHit.velocity, 0.75f);
    EXPECT_FLOAT_EQ (kickHit.onsetProbability, 0.97f);

    EXPECT_EQ (list->events[2]->startFrame, 60);

    // Without the filter the quiet snare at frame 40 returns; the kick on frame 99 stays out.
    params.snareGhostFilter = false;
    EXPECT_EQ (decode (a, params)->size(), 4);
}

TEST (DrumDecoder, GivesAnEmptyListForBrokenActivationsOrPriors)
{
    // Makes one clear kick at frame 10. The velocity block is built apart from the onset block so
    // that their lengths can differ.
    const auto withHit = [] (int rows, int onsetFrames, int velocityFrames) {
        TestActivations a (rows, onsetFrames, { "onset" });
        a.results.activations["velocity"] = std::make_shared<Block2d<float>> (rows, velocityFrames);
        a["onset"].at (0, 10) = 0.99f;
        return a;
    };

    auto good = withHit (9, frames, frames);
    // The baseline has to give its hit, or the empty lists below would prove nothing.
    ASSERT_EQ (decode (good)->size(), 1);

    auto eightRows = withHit (8, frames, frames);
    EXPECT_EQ (decode (eightRows)->size(), 0);
    auto differentLengths = withHit (9, frames, frames - 1);
    EXPECT_EQ (decode (differentLengths)->size(), 0);
    auto noVelocity = withHit (9, frames, frames);
    noVelocity.results.activations.erase ("velocity");
    EXPECT_EQ (decode (noVelocity)->size(), 0);

    for (const auto badPrior : { 0.0005f, 0.9995f, std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::infinity() })
    {
        auto params = standardParams();
        // Class 4 has no onset here, yet its bad prior empties the whole list, the kick included.
        // 0.0005 and 0.9995 lie between 0 and 1 but too near the ends.
        params.classPriors[4] = badPrior;
        EXPECT_EQ (decode (good, params)->size(), 0) << badPrior;
    }
}

TEST (DrumDecoder, WritesHitsInARangeToChannelTenThroughTheMapping)
{
    NoteEventList list;
    // Each note lasts 0.5 s, so the one at 0.1 ends at 0.6, before the range's start of 0.8.
    const auto add = [&list] (int pitch, float start, float velocity) {
        list.addEvent (pitch, velocity, start, start + 0.5f);
    };
    add (36, 0.5f, 1.0f);  // starts before the range, ends inside it
    add (38, 2.0f, 0.5f);  // inside
    add (42, 3.0f, 0.0f);  // inside, velocity raised to 1
    add (60, 4.0f, 0.5f);  // not a drum class note: passes unmapped
    add (200, 5.0f, 0.5f); // no MIDI note at all (as a damaged note cache may hold): left out
    add (38, 10.0f, 0.5f); // at the range's end: left out
    add (46, 0.1f, 0.5f);  // ends before the range: left out
    list.refreshSnapshot();

    DrumMidi::Mapping mapping;
    mapping.notes[1] = 40; // snare

    int64_t unmapped = 0;
    // Times move by the offset minus the range's start: the snare at 2.0 comes out at 1.0 + 2.0 -
    // 0.8 = 2.2. Of the two pitches outside the mapping only 60 is counted, as 200 is not written
    // at all.
    const auto sequence = NoteEventsToMidiSequence ("Drums", list, 1.0, 0.8, 10.0, mapping, &unmapped);
    EXPECT_EQ (unmapped, 1);

    ASSERT_GE (sequence->getNumEvents(), 1);
    EXPECT_TRUE (sequence->getEventPointer (0)->message.isTrackNameEvent());
    EXPECT_EQ (sequence->getEventPointer (0)->message.getTextFromTextMetaEvent(), "Drums");

    struct Expected
    {
        int note;
        double on, off;
        int velocity;
    };
    std::vector<Expected> notes;
    for (int i = 0; i < sequence->getNumEvents(); ++i)
    {
        const auto* event = sequence->getEventPointer (i);
        if (!event->message.isNoteOn())
            continue;
        EXPECT_EQ (event->message.getChannel(), 10);
        // Note-offs are read through the link from their note-on, so a missing link fails here
        // instead of being read through a null pointer.
        ASSERT_NE (event->noteOffObject, nullptr);
        notes.push_back ({ event->message.getNoteNumber(), event->message.getTimeStamp(),
                           event->noteOffObject->message.getTimeStamp(), event->message.getVelocity() });
    }

    // Velocity 0.5 gives 63.5, rounded up to 64. The first note keeps only the 0.2 s that lie
    // after 0.8.
    const std::vector<Expected> expected { { 36, 1.0, 1.0 + 0.2, 127 },
                                           { 40, 1.0 + 1.2, 1.0 + 1.7, 64 },
                                           { 42, 1.0 + 2.2, 1.0 + 2.7, 1 },
                                           { 60, 1.0 + 3.2, 1.0 + 3.7, 64 } };
    ASSERT_EQ (notes.size(), expected.size());
    for (size_t i = 0; i < notes.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (notes[i].note, expected[i].note);
        EXPECT_NEAR (notes[i].on, expected[i].on, 1e-6);
        EXPECT_NEAR (notes[i].off, expected[i].off, 1e-6);
        EXPECT_EQ (notes[i].velocity, expected[i].velocity);
    }

    // Without a name there is no track name event and the counter is optional.
    const auto unnamed = NoteEventsToMidiSequence ({}, list, 0.0, 0.0, 100.0, mapping);
    EXPECT_FALSE (unnamed->getEventPointer (0)->message.isTrackNameEvent());
}
