// Padding analysed beats, choosing the bar phase from chord changes and laying the exact grid.
#include "analysis/beats/ExactBeatGridConstruction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace grid_construction_tests
{
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/** Beats every `period` seconds from `first`. */
std::vector<double> regularBeats (double first, double period, int count)
{
    std::vector<double> times;
    for (int k = 0; k < count; ++k)
        times.push_back (first + period * k);
    return times;
}

std::vector<int> everyNth (int first, int step, int count)
{
    std::vector<int> result;
    for (int k = first; k < count; k += step)
        result.push_back (k);
    return result;
}

/** Times of the given beat indices of a beat list. */
std::vector<double> timesOfBeats (const std::vector<double>& beats, const std::vector<int>& indices)
{
    std::vector<double> times;
    for (auto i : indices)
        times.push_back (beats[(size_t) i]);
    return times;
}

TimeSignature signature (double start, int numerator, int denominator)
{
    TimeSignature ts;
    ts.startTime = start;
    ts.numerator = numerator;
    ts.denominator = denominator;
    return ts;
}
} // namespace grid_construction_tests

using namespace grid_construction_tests;

TEST (ExactBeatGridConstruction, PaddingReachesBeforeZeroAndPastTheSongEnd)
{
    const auto minimum = minimumExtrapolationPeriod;

    struct Case
    {
        const char* name;
        std::vector<double> beats;
        double songLength;
        size_t before, after;
        double headPeriod, tailPeriod;
    };
    const Case cases[] = {
        { "regular beats", { 0.5, 1.0, 1.5 }, 3.0, 17, 19, 0.5, 0.5 },
        { "two beats are enough", { 1.0, 1.25 }, 2.0, 20, 19, 0.25, 0.25 },
        { "each end at its own period", { 1.0, 1.5, 2.5 }, 4.0, 18, 18, 0.5, 1.0 },
        { "first beat at 0 s", { 0.0, 0.5 }, 1.0, 16, 17, 0.5, 0.5 },
        { "first beat before 0 s", { -0.3, 0.2 }, 0.2, 16, 16, 0.5, 0.5 },
        { "last beat after the song end", { 1.0, 2.0, 3.0 }, 2.0, 17, 16, 1.0, 1.0 },
        { "beats closer than one hop", { 1.0, 1.005, 1.010 }, 1.010, 103, 16, minimum, minimum },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto padded = extendBeatTimes (c.beats, c.songLength);
        ASSERT_NE (padded, nullptr);

        const auto n = c.beats.size();
        ASSERT_EQ (padded->size(), c.before + n + c.after);
        EXPECT_EQ (padded->firstAnalysedIndex, c.before);
        EXPECT_EQ (padded->endAnalysedIndex, c.before + n);

        for (size_t i = 0; i < n; ++i)
            EXPECT_EQ ((*padded)[c.before + i], c.beats[i]);

        for (size_t k = 1; k <= c.before; ++k)
            EXPECT_DOUBLE_EQ ((*padded)[c.before - k], c.beats.front() - (double) k * c.headPeriod);

        for (size_t k = 1; k <= c.after; ++k)
            EXPECT_DOUBLE_EQ ((*padded)[c.before + n - 1 + k], c.beats.back() + (double) k * c.tailPeriod);

        // 16 beats lie wholly before 0 s and 16 wholly after the song end.
        EXPECT_LE ((*padded)[16], 0.0);
        EXPECT_GE ((*padded)[padded->size() - 17], c.songLength);
    }
}

TEST (ExactBeatGridConstruction, PaddingRefusesBeatsItCannotExtend)
{
    struct Case
    {
        const char* name;
        std::vector<double> beats;
        double songLength;
    };
    const Case cases[] = {
        { "no beats", {}, 10.0 },
        { "one beat", { 1.0 }, 10.0 },
        { "repeated beat", { 1.0, 1.0, 2.0 }, 10.0 },
        { "beats out of order", { 1.0, 2.0, 1.5 }, 10.0 },
        { "infinite beat", { 1.0, infinity }, 10.0 },
        { "undefined beat", { notANumber, 1.0 }, 10.0 },
        { "infinite song length", { 1.0, 2.0 }, infinity },
        { "undefined song length", { 1.0, 2.0 }, notANumber },
        { "more padded beats than a grid can index", { 0.0, 1e-9 }, 3.0e7 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (extendBeatTimes (c.beats, c.songLength), nullptr) << c.name;
}

TEST (ExactBeatGridConstruction, BarPhaseFollowsTheChordChanges)
{
    const auto beats = regularBeats (0.0, 0.5, 24);

    struct Case
    {
        const char* name;
        std::vector<double> hints;
        std::vector<int> allowed;
        int beatsPerBar, phase;
    };
    const Case cases[] = {
        { "without hints the first value wins at phase 0", {}, { 4, 3 }, 4, 0 },
        { "without hints, 3 first", {}, { 3, 4 }, 3, 0 },
        { "one hint scores nothing", { 3.0 }, { 3, 4 }, 3, 0 },
        { "changes every four beats from beat 2", timesOfBeats (beats, everyNth (2, 4, 24)), { 3, 4 }, 4, 2 },
        { "changes every three beats from beat 1", timesOfBeats (beats, everyNth (1, 3, 24)), { 4, 3 }, 3, 1 },
        { "changes every eight beats from beat 3", timesOfBeats (beats, everyNth (3, 8, 24)), { 3, 4 }, 4, 3 },
        // Changes on beats 0, 3 and 4: the spacing after beat 0 would put 3 into bin 0, but only
        // the one after beat 3 counts.
        { "a change on the first beat is skipped", { 0.0, 1.5, 2.0 }, { 4 }, 4, 3 },
        { "hints go to the nearest beat", { 1.4, 3.4 }, { 4 }, 4, 3 },
        { "hints halfway between beats go to the earlier one", { 1.25, 3.25 }, { 4 }, 4, 2 },
        { "hints beyond the last beat go to it", { 11.0, 50.0 }, { 4 }, 4, 2 },
        { "a bar of one beat has no phase to prefer", timesOfBeats (beats, everyNth (1, 3, 24)), { 1, 3 }, 3, 1 },
        { "a bar of one beat wins only on a tie at the front", {}, { 1, 4 }, 1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> barStarts { 99 };
        int phase = -1;
        const auto m = estimateBarPhase (beats.data(), (int) beats.size(), c.hints, {}, c.allowed, &barStarts, &phase);
        EXPECT_EQ (m, c.beatsPerBar);
        EXPECT_EQ (phase, c.phase);
        EXPECT_EQ (barStarts, everyNth (c.phase, c.beatsPerBar, 24));

        std::vector<int> forBeats;
        EXPECT_EQ (estimateBarPhaseForBeats (beats, c.hints, { 100.0 }, c.allowed, forBeats), c.beatsPerBar);
        EXPECT_EQ (forBeats, barStarts);
    }
}

TEST (ExactBeatGridConstruction, TheNetworksClearDownbeatsDecideTheBeatsPerBar)
{
    // 24 beats; the network hears downbeats every `period` beats from `from`, `accent` above the rest.
    const auto beats = regularBeats (0.0, 0.5, 24);
    const auto heard = [] (int period, int from, float accent)
    {
        std::vector<float> strengths (24, 0.1f);
        for (int i = from; i < 24; i += period)
            strengths[(size_t) i] += accent;
        return strengths;
    };
    const auto fourFromTwo = timesOfBeats (beats, everyNth (2, 4, 24));

    struct Case
    {
        const char* name;
        std::vector<double> hints;
        std::vector<float> strengths;
        int beatsPerBar, phase;
    };
    const Case cases[] = {
        // These changes gather on beat 2 in bars of four and, less clearly, on beat 2 in bars of three.
        { "three heard clearly overrules chord changes; the changes place the downbeat",
          timesOfBeats (beats, { 2, 6, 10, 14, 17, 22 }), heard (3, 1, 0.6f), 3, 2 },
        { "the network places it where the changes do not single out one beat", fourFromTwo, heard (3, 2, 0.6f), 3,
          2 },
        { "without chord changes the network places the downbeat too", {}, heard (3, 1, 0.6f), 3, 1 },
        { "downbeats heard faintly leave the choice to the chord changes", fourFromTwo, heard (3, 1, 0.05f), 4, 2 },
        { "downbeats agreeing with the chord changes change nothing", fourFromTwo, heard (4, 2, 0.6f), 4, 2 },
        { "no downbeats at all: the chord changes", fourFromTwo, std::vector<float> (24, 0.3f), 4, 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<int> barStarts;
        int phase = -1;
        EXPECT_EQ (estimateBarPhase (beats.data(), 24, c.hints, {}, { 4, 3 }, &barStarts, &phase, c.strengths.data()),
                   c.beatsPerBar);
        EXPECT_EQ (phase, c.phase);

        std::vector<int> forBeats;
        EXPECT_EQ (estimateBarPhaseForBeats (beats, c.hints, {}, { 4, 3 }, forBeats, &c.strengths), c.beatsPerBar);
        EXPECT_EQ (forBeats, barStarts);
    }

    // Strengths that do not match the beats one for one are not used.
    const auto three = heard (3, 1, 0.6f);
    const std::vector<float> tooFew (three.begin(), three.begin() + 20);
    std::vector<int> barStarts;
    EXPECT_EQ (estimateBarPhaseForBeats (beats, fourFromTwo, {}, { 4, 3 }, barStarts, &tooFew), 4);

    // The contrast: the downbeat group's mean over the mean of the other groups.
    const auto metre = chooseMetreFromDownbeats (three.data(), 24, { 4, 3 });
    EXPECT_EQ (metre.beatsPerBar, 3);
    EXPECT_EQ (metre.phase, 1);
    EXPECT_NEAR (metre.contrast, 0.6, 1.0e-6);
    EXPECT_EQ (chooseMetreFromDownbeats (three.data(), 5, { 4, 3 }).beatsPerBar, 0) << "fewer than two bars";
    EXPECT_EQ (chooseMetreFromDownbeats (nullptr, 24, { 4, 3 }).beatsPerBar, 0);
}

TEST (ExactBeatGridConstruction, ChordChangesOnOneBeatOfFourOutweighANetworkHearingThreeAndFourAlike)
{
    // A song in four whose chords change on every first beat, while the network hears faint
    // downbeats both every four beats (0.08 above the rest) and every three (0.11): its best
    // contrast is for three, which alone would make the bar three beats long.
    const auto beats = regularBeats (0.0, 0.5, 24);
    std::vector<float> strengths (24, 0.1f);
    for (int i = 0; i < 24; i += 4)
        strengths[(size_t) i] += 0.08f;
    for (int i = 1; i < 24; i += 3)
        strengths[(size_t) i] += 0.11f;

    const auto heard = chooseMetreFromDownbeats (strengths.data(), 24, { 4, 3 });
    ASSERT_EQ (heard.beatsPerBar, 3);
    ASSERT_GE (heard.contrast, minimumDownbeatContrast);

    std::vector<int> barStarts;
    int phase = -1;
    EXPECT_EQ (estimateBarPhase (beats.data(), 24, timesOfBeats (beats, { 4, 8, 12, 16, 20 }), {}, { 4, 3 },
                                 &barStarts, &phase, strengths.data()),
               4);
    EXPECT_EQ (phase, 0);
    EXPECT_EQ (barStarts, everyNth (0, 4, 24));

    // The same network with a change on every beat, which singles out no beat of the bar: the
    // network's contrasts decide, and it places the downbeat too.
    EXPECT_EQ (estimateBarPhase (beats.data(), 24, timesOfBeats (beats, everyNth (0, 1, 24)), {}, { 4, 3 }, nullptr,
                                 &phase, strengths.data()),
               3);
    EXPECT_EQ (phase, 1);
}

TEST (ExactBeatGridConstruction, BarPhaseCapsLongGapsAndIgnoresSectionStarts)
{
    const auto beats = regularBeats (0.0, 0.5, 64);

    // Changes on beats 1, 41, 42, 46, 50 and 54: the 40-beat gap after beat 1 counts as two bars (8),
    // so the three 4-beat gaps from beat-in-bar 2 (12) outweigh it and beat-in-bar 1 (8 + 1).
    int phase = -1;
    EXPECT_EQ (estimateBarPhase (beats.data(), 64, timesOfBeats (beats, { 1, 41, 42, 46, 50, 54 }), {}, { 4 }, nullptr,
                                 &phase),
               4);
    EXPECT_EQ (phase, 2);

    // The second hint list never changes the choice.
    for (const auto& second : { std::vector<double> {}, regularBeats (0.5, 1.5, 20) })
    {
        int p = -1;
        EXPECT_EQ (estimateBarPhase (beats.data(), 64, timesOfBeats (beats, everyNth (2, 3, 64)), second, { 4, 3 },
                                     nullptr, &p),
                   3);
        EXPECT_EQ (p, 2);
    }

    // Unusable beats-per-bar values are passed over instead of dividing by zero.
    std::vector<int> starts { 7 };
    EXPECT_EQ (estimateBarPhaseForBeats (beats, {}, {}, { 17, 0, 3 }, starts), 3);
    EXPECT_EQ (starts, everyNth (0, 3, 64));

    starts = { 7 };
    EXPECT_EQ (estimateBarPhaseForBeats (beats, {}, {}, { 0 }, starts), 0);
    EXPECT_EQ (starts, std::vector<int> { 7 });

    // No beats: the first value, and no bar starts.
    EXPECT_EQ (estimateBarPhaseForBeats ({}, { 1.0, 2.0 }, {}, { 3, 4 }, starts), 3);
    EXPECT_TRUE (starts.empty());
}

namespace grid_construction_tests
{
/** 20 analysed beats every 0.5 s from 0.25 s in a 10 s song, padded: 17 beats before (from
    -8.25 s) and 17 after (to 18.25 s); analysed range [17, 37). Beat j lies at 0.25 + 0.5 (j - 17),
    exactly.
*/
std::vector<double> analysedTenSeconds()
{
    return regularBeats (0.25, 0.5, 20);
}

ExactBeatTimes::Ptr paddedTenSeconds()
{
    return extendBeatTimes (analysedTenSeconds(), 10.0);
}

struct ExpectedGrid
{
    std::vector<uint32_t> barLines;
    std::vector<BarInfo> metres;
};

BarInfo metre (uint32_t numerator, uint32_t unit, uint32_t missing = 0)
{
    return { numerator, unit, missing };
}
} // namespace grid_construction_tests

TEST (ExactBeatGridConstruction, GridsLaidOverPaddedBeats)
{
    const auto padded = paddedTenSeconds();
    ASSERT_NE (padded, nullptr);
    ASSERT_EQ (padded->size(), 54u);

    const auto analysed = analysedTenSeconds();
    const auto m44 = metre (4, 4);

    struct Case
    {
        const char* name;
        std::vector<double> hints;
        std::vector<int> allowed;
        std::vector<TimeSignature> signatures;
        double songLength;
        ExpectedGrid expected;
    };
    const Case cases[] = {
        // The first analysed beat (index 17, 0.25 s) is a downbeat; the grid starts one bar earlier
        // at -1.75 s and ends at the first beat after 10 s (index 37, 10.25 s).
        { "4/4 from the first analysed beat",
          {},
          { 4 },
          { signature (0.0, 4, 4) },
          10.0,
          { { 13, 17, 21, 25, 29, 33, 37 }, std::vector<BarInfo> (6, m44) } },
        // Downbeat on the third analysed beat (index 19); the last bar is cut short at the grid's end.
        { "downbeats from chord changes",
          timesOfBeats (analysed, everyNth (2, 4, 20)),
          { 3, 4 },
          { signature (0.0, 4, 4) },
          10.0,
          { { 15, 19, 23, 27, 31, 35, 37 }, std::vector<BarInfo> (6, m44) } },
        { "the estimate replaces the first numerator, keeping its unit",
          {},
          { 3 },
          { signature (0.0, 6, 8) },
          10.0,
          { { 14, 17, 20, 23, 26, 29, 32, 35, 37 }, std::vector<BarInfo> (8, metre (3, 8)) } },
        // A change at 5.25 s (beat 27) cuts the bar from beat 25 short and goes on in threes.
        { "a time-signature change cuts the bar before it",
          {},
          { 4 },
          { signature (0.0, 4, 4), signature (5.25, 3, 4) },
          10.0,
          { { 13, 17, 21, 25, 27, 30, 33, 36, 37 },
            { m44, m44, m44, m44, metre (3, 4), metre (3, 4), metre (3, 4), metre (3, 4) } } },
        { "a change halfway between two beats goes to the later one",
          {},
          { 4 },
          { signature (0.0, 4, 4), signature (5.5, 2, 2) },
          10.0,
          { { 13, 17, 21, 25, 28, 30, 32, 34, 36, 37 },
            { m44, m44, m44, metre (4, 4), metre (2, 2), metre (2, 2), metre (2, 2), metre (2, 2), metre (2, 2) } } },
        // The grid ends at the last analysed beat (index 36) when the song ends earlier.
        { "a song shorter than its beats ends at the last analysed beat",
          {},
          { 4 },
          { signature (0.0, 4, 4) },
          4.0,
          { { 13, 17, 21, 25, 29, 33, 36 }, std::vector<BarInfo> (6, m44) } },
        { "a longer song takes the padded beats past its end",
          {},
          { 4 },
          { signature (0.0, 4, 4) },
          15.0,
          { { 13, 17, 21, 25, 29, 33, 37, 41, 45, 47 }, std::vector<BarInfo> (9, m44) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto grid = buildExactBeatGrid (padded, c.hints, {}, c.allowed, c.signatures, c.songLength);
        ASSERT_NE (grid, nullptr);
        EXPECT_EQ (grid->beatTimes, padded);
        EXPECT_EQ (grid->barFirstBeat, c.expected.barLines);
        EXPECT_EQ (grid->barInfos, c.expected.metres);
    }
}

TEST (ExactBeatGridConstruction, TheFirstBarIsIncompleteOnlyWithoutEnoughBeatsBeforeIt)
{
    // Without padding: beats from 0.2 s, downbeat on the third beat (chord changes every four
    // beats from index 2), so two beats precede the first full bar.
    const auto times = regularBeats (0.2, 0.5, 16);
    const auto beats = ExactBeatTimes::create (times, 0, times.size());
    const auto hints = timesOfBeats (times, everyNth (2, 4, 16));

    const auto grid = buildExactBeatGrid (beats, hints, {}, { 4 }, { signature (0.0, 4, 4) }, 7.0);
    ASSERT_NE (grid, nullptr);
    EXPECT_EQ (grid->barFirstBeat, (std::vector<uint32_t> { 0, 2, 6, 10, 14, 15 }));
    EXPECT_EQ (grid->barInfos.front(), metre (4, 4, 2));
    EXPECT_EQ (grid->barInfos[1], metre (4, 4));

    // The lookups count the beats of the incomplete bar from its nominal start.
    EXPECT_DOUBLE_EQ (grid->timeAt (0, 0.0), 0.2);
    EXPECT_DOUBLE_EQ (grid->timeAt (0, 3.0), 0.7);

    // A downbeat on the first beat starts a full bar there.
    const auto onFirst = buildExactBeatGrid (beats, {}, {}, { 4 }, { signature (0.0, 4, 4) }, 7.0);
    ASSERT_NE (onFirst, nullptr);
    EXPECT_EQ (onFirst->barFirstBeat, (std::vector<uint32_t> { 0, 4, 8, 12, 15 }));
    EXPECT_EQ (onFirst->barInfos.front(), metre (4, 4));

    // With the padding of an analysis, the bar around 0 s is always complete.
    const auto padded = extendBeatTimes (times, 7.0);
    const auto paddedGrid = buildExactBeatGrid (padded, hints, {}, { 4 }, { signature (0.0, 4, 4) }, 7.0);
    ASSERT_NE (paddedGrid, nullptr);
    EXPECT_EQ (paddedGrid->barInfos.front(), metre (4, 4));
    EXPECT_DOUBLE_EQ (paddedGrid->getBarLineTime (0), -0.8);
    EXPECT_DOUBLE_EQ (paddedGrid->getBarLineTime (1), 1.2);
}

TEST (ExactBeatGridConstruction, GridsThatCannotBeBuiltGiveNothing)
{
    const auto padded = paddedTenSeconds();
    const auto four = signature (0.0, 4, 4);
    const auto oneAnalysed = ExactBeatTimes::create (regularBeats (-1.0, 0.5, 10), 4, 5);

    struct Case
    {
        const char* name;
        ExactBeatTimes::Ptr beats;
        std::vector<int> allowed;
        std::vector<TimeSignature> signatures;
    };
    const Case cases[] = {
        { "no beats", nullptr, { 4 }, { four } },
        { "fewer than two analysed beats", oneAnalysed, { 4 }, { four } },
        { "no allowed values", padded, {}, { four } },
        { "allowed value 0", padded, { 4, 0 }, { four } },
        { "allowed value 17", padded, { 17 }, { four } },
        { "no time signatures", padded, { 4 }, {} },
        { "numerator 0", padded, { 4 }, { signature (0.0, 0, 4) } },
        { "numerator 17", padded, { 4 }, { four, signature (5.25, 17, 4) } },
        { "beat unit 3", padded, { 4 }, { signature (0.0, 4, 3) } },
        { "beat unit 32", padded, { 4 }, { four, signature (5.25, 4, 32) } },
        { "a change nearest to a beat before the first bar line", padded, { 4 }, { four, signature (-5.0, 3, 4) } },
        { "two changes on one beat", padded, { 4 }, { four, signature (5.25, 3, 4), signature (5.4, 2, 4) } },
        { "changes out of order", padded, { 4 }, { four, signature (6.25, 3, 4), signature (5.25, 2, 4) } },
        { "a change at or after the grid's last beat", padded, { 4 }, { four, signature (10.25, 3, 4) } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (buildExactBeatGrid (c.beats, {}, {}, c.allowed, c.signatures, 10.0), nullptr) << c.name;
}
