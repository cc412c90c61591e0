/*
 * Checks the bar list and the functions that read it: building it from an exact grid, finding
 * bars, turning bar and beat into seconds, dividing bars into beats, and rounding to samples. Bar
 * lists hold single-precision times while grids hold doubles, and many expected values depend on
 * that difference. Where a function accepts both sources, a test runs it on a plain list first and
 * then on timings made from a grid.
 */
#include "document/Identifiers.h"
#include "models/BeatSamplePositions.h"
#include "models/BeatTimings.h"
#include "support/BeatGridFixtures.h"

using lyrevale::test::makeBarList;
using lyrevale::test::makeGrid;
using lyrevale::test::makeRegularGrid;
using lyrevale::test::makeTimeSigsTree;

TEST (BeatTimings, CopyingKeepsTheBarListAndDropsTheGrid)
{
    auto timings = makeBeatTimingsFromGrid (makeRegularGrid (0.0, 0.5, 4, 3));
    ASSERT_NE (timings, nullptr);
    ASSERT_TRUE (timings->hasExactGrid());

    BeatTimings copy (*timings);
    EXPECT_FALSE (copy.hasExactGrid());
    // Three bars give four entries, because the closing line at 6 s is listed too.
    ASSERT_EQ (copy.bars.size(), 4u);
    EXPECT_EQ (copy.bars[3].time, 6.0f);
    EXPECT_EQ (copy.bars[3].bar, 3);
    EXPECT_EQ (copy.bars[3].beat, 1);

    BeatTimings assigned;
    // Gives the target a grid first, so the check fails if assignment merely leaves the old one in
    // place.
    assigned.exactGrid = timings->exactGrid;
    assigned = *timings;
    EXPECT_FALSE (assigned.hasExactGrid()) << "assignment drops the grid as copying does";
}

TEST (BeatTimings, BarListFromAGridNeedsDistinctFiniteFloatTimes)
{
    EXPECT_EQ (makeBeatTimingsFromGrid (nullptr), nullptr);

    // Two bar lines a nanosecond apart at 1000 s are one float apart from nothing.
    const auto collapsing = makeGrid ({ 999.0, 1000.0, 1000.000000001, 1001.0 }, { 0, 1, 2 }, { 1, 4, 0 });
    // The grid accepts these times because it holds doubles. Near 1000 s neighbouring floats lie
    // about 0.00006 s apart, so both bar lines would become the same float and the list is
    // refused.
    ASSERT_NE (collapsing, nullptr);
    EXPECT_EQ (makeBeatTimingsFromGrid (collapsing), nullptr);

    const auto huge = makeGrid ({ 0.0, 1.0e39, 2.0e39 }, { 0, 1, 2 }, { 1, 4, 0 });
    ASSERT_NE (huge, nullptr);
    EXPECT_EQ (makeBeatTimingsFromGrid (huge), nullptr) << "outside the float range";
}

TEST (BeatTimings, FindBarAtTimeCountsAnEntryJustAfterTheTimeAsReached)
{
    // An importer's list with one entry per beat: bar 0 at 0 s (beats at 0, 0.5, 1, 1.5), bar 1 at 2 s.
    BeatTimings list;
    list.bars = { { 0.0f, 0, 1, 0 }, { 0.5f, 0, 2, 0 }, { 1.0f, 0, 3, 0 },
                  { 1.5f, 0, 4, 0 }, { 2.0f, 1, 1, 0 }, { 2.5f, 1, 2, 0 } };

    struct Case
    {
        double time;
        float barStart;
    };

    // The answer is the entry that starts the bar, not the last beat reached: 1.2 s lies after the
    // beat at 1 s but gives 0 s. Times before the list give its first bar, and 9 s gives the start
    // of the last bar, not the entry at 2.5 s.
    const Case cases[] = {
        { -1.0, 0.0f },    { 0.0, 0.0f },      { 1.2, 0.0f },
        { 1.998, 0.0f },   { 1.9995, 2.0f }, // within a millisecond of the downbeat
        { 2.0, 2.0f },     { 9.0, 2.0f },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findBarAtTime (list, c.time)->time, c.barStart) << c.time;

    EXPECT_EQ (findNextBarStart (list.bars, list.bars.begin())->time, 2.0f);
    EXPECT_EQ (findNextBarStart (list.bars, list.bars.begin() + 4), list.bars.end());
    EXPECT_EQ (findBarAtTime (BeatTimings {}, 1.0), BeatTimings {}.bars.end());

    // With a grid the entry comes from the grid's bar lines, with the same tolerance.
    const auto exact = makeBeatTimingsFromGrid (makeGrid ({ 0.0, 1.0, 2.0, 3.0, 4.0 }, { 0, 2, 4 }, { 2, 4, 0 }));
    ASSERT_NE (exact, nullptr);
    EXPECT_EQ (findBarAtTime (*exact, 1.998)->bar, 0);
    EXPECT_EQ (findBarAtTime (*exact, 1.9995)->bar, 1);
    EXPECT_EQ (findBarAtTime (*exact, 4.5)->bar, 2) << "the closing line's entry";
}

TEST (BeatTimings, BarBeatToTimeSpreadsBeatsOverTheNumeratorInForce)
{
    TimeSignatureDataModel signatures;
    signatures.setTree (makeTimeSigsTree ({ { 0.0, 4, 4, 0, false }, { 4.0, 3, 4, 2, false } }), nullptr, false);

    BeatTimings list;
    list.bars = makeBarList ({ 0.0, 2.0, 4.0, 5.5 });

    EXPECT_EQ (barBeatToTime (list, &signatures, 1, 1), 2.0) << "beat 1 is the bar line exactly";
    // Beat 3 lies two quarters into the 2 s bar, at 1 s, plus 0.0001 s that beat 1 does not get.
    // The sum is written in floats because a double sum would differ in its last digits.
    EXPECT_DOUBLE_EQ (barBeatToTime (list, &signatures, 1, 3), (double) (2.0f + (1.0f + 0.0001f)));
    EXPECT_DOUBLE_EQ (barBeatToTime (list, &signatures, 1, 9), (double) (2.0f + (1.5f + 0.0001f)))
        << "beat clamped to 4";
    EXPECT_DOUBLE_EQ (barBeatToTime (list, &signatures, 2, 3), (double) (4.0f + (1.0f + 0.0001f))) << "3/4 from bar 2";
    EXPECT_EQ (barBeatToTime (list, &signatures, -5, 1), 0.0) << "bar below 0 reads bar 0";
    EXPECT_EQ (barBeatToTime (list, &signatures, 99, 1), 5.5) << "bar past the end reads the last entry";
    EXPECT_EQ (barBeatToTime (list, nullptr, 1, 3), 2.0) << "without time signatures: the bar line";
    EXPECT_EQ (barBeatToTime (BeatTimings {}, &signatures, 1, 1), 0.0);

    list.bars[1].bar = 7;
    EXPECT_EQ (barBeatToTime (list, &signatures, 1, 1), -1.0) << "an entry that does not carry its index";

    // Bar lines lie at 1, 3 and 5 s here. The grid's own beats answer, so no time signatures are
    // needed and no 0.0001 s is added.
    const auto exact = makeBeatTimingsFromGrid (makeRegularGrid (1.0, 0.5, 4, 2));
    ASSERT_NE (exact, nullptr);
    EXPECT_EQ (barBeatToTime (*exact, nullptr, 1, 2), 3.5);
    EXPECT_EQ (barBeatToTime (*exact, nullptr, 1, 9), 4.5) << "beyond the bar: its last beat";
    EXPECT_EQ (barBeatToTime (*exact, nullptr, 2, 1), 5.0) << "the closing line";
}

TEST (BeatTimings, ExpandingBarsToBeatsFollowsTheTimeSignatures)
{
    const auto bars = makeBarList ({ -1.0, 1.0, 3.0, 4.5, 6.0 });
    const std::vector<TimeSignature> signatures { { 0.0, 4, 4, 0, false }, { 3.0, 3, 4, 2, false } };

    std::vector<double> beats;
    // The 42 must be gone afterwards: the list of changes is replaced, not appended to.
    std::vector<int> numbers, changes { 42 };
    expandBarsToBeats (bars, signatures, beats, changes, &numbers);

    // Bar 0 has beats at -1, -0.5, 0 and 0.5 s, so the first one kept carries number 4. The last
    // bar line adds a beat of its own, 6 s with number 1.
    EXPECT_EQ (beats, (std::vector<double> { 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5, 6.0 }))
        << "beats at or below 0 left out, 3/4 from the bar line at 3 s";
    EXPECT_EQ (numbers, (std::vector<int> { 4, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 1 }));
    EXPECT_EQ (changes, (std::vector<int> { 0, 2 }));

    std::vector<double> none;
    // One bar line encloses no bar, and without signatures there is no beat count to divide by, so
    // neither call adds a beat.
    expandBarsToBeats (makeBarList ({ 1.0 }), signatures, none, changes, nullptr);
    expandBarsToBeats (bars, {}, none, changes, nullptr);
    EXPECT_TRUE (none.empty());
}

TEST (BeatTimings, ATimeSignatureAtItsExactBarTimeTakesOverAtThatSinglePrecisionBarLine)
{
    // The bar list of an exact grid holds its bar lines in single precision, while the time
    // signatures laid on the grid start at the exact times: 3.3 s as a float lies just below 3.3.
    // The bar from 3.3 s is in 3/4 all the same.
    const auto bars = makeBarList ({ -0.7, 1.3, 3.3, 4.8, 6.3 });
    // Confirms the premise of the test. Comparing the two times strictly would place the change
    // after this bar line and divide the 1.5 s bar into four beats of 0.375 s.
    ASSERT_LT ((double) bars[2].time, 3.3);
    const std::vector<TimeSignature> signatures { { -0.7, 4, 4, 0, false }, { 3.3, 3, 4, 2, false } };

    std::vector<double> beats;
    std::vector<int> numbers, changes;
    expandBarsToBeats (bars, signatures, beats, changes, &numbers);

    const std::vector<double> expected { 0.3, 0.8, 1.3, 1.8, 2.3, 2.8, 3.3, 3.8, 4.3, 4.8, 5.3, 5.8, 6.3 };
    ASSERT_EQ (beats.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (beats[k], expected[k], 1.0e-5) << "beat " << k;
    EXPECT_EQ (numbers, (std::vector<int> { 3, 4, 1, 2, 3, 4, 1, 2, 3, 1, 2, 3, 1 }));
    EXPECT_EQ (changes, (std::vector<int> { 0, 2 }));
}

TEST (BeatTimings, SamplePositionsRoundHalvesToEvenButExactBeatsAwayFromZero)
{
    BeatTimings list;
    list.bars = makeBarList ({ 0.25, 0.75, 1.25 });
    // At 2 samples a second the products are 0.5, 1.5 and 2.5, which become 0, 2 and 2.
    updateSamplePositions (list, 2.0f);
    EXPECT_EQ (list.bars[0].samplePosition, 0);
    EXPECT_EQ (list.bars[1].samplePosition, 2);
    EXPECT_EQ (list.bars[2].samplePosition, 2);

    // Here the products are -0.5, 0.5 and 1.5, which become -1, 1 and 2.
    const auto positions = makeBeatSamplePositions (ExactBeatTimes::create ({ -0.25, 0.25, 0.75 }, 0, 3), 2.0);
    ASSERT_NE (positions, nullptr);
    EXPECT_EQ (positions->positions, (std::vector<int64_t> { -1, 1, 2 }));

    // 3.0e14 s times 44100 is about 1.3e19, above the 64-bit limit of about 9.2e18.
    EXPECT_EQ (makeBeatSamplePositions (ExactBeatTimes::create ({ 0.0, 3.0e14 }, 0, 2), 44100.0), nullptr)
        << "a position past 64 bits is refused, not wrapped";
}

TEST (BeatTimings, ReadingTheTreeAndSubdividingBars)
{
    juce::ValueTree tree (IDs::BeatTimings);
    tree.appendChild (juce::ValueTree (IDs::BarBeat, { { IDs::time, 1.5 }, { IDs::bar, 3 }, { IDs::beat, 2 } }),
                      nullptr);
    tree.appendChild (juce::ValueTree (IDs::BarBeat, { { IDs::time, "2.5" } }), nullptr);

    BeatTimings read;
    // These three entries must give way to the two read from the tree.
    read.bars = makeBarList ({ 9.0, 10.0, 11.0 });
    readBeatTimingsTree (tree, read);
    ASSERT_EQ (read.bars.size(), 2u);
    EXPECT_EQ (read.bars[0].time, 1.5f);
    EXPECT_EQ (read.bars[0].bar, 3);
    EXPECT_EQ (read.bars[0].beat, 2);
    EXPECT_EQ (read.bars[1].time, 2.5f) << "text numbers read as the file holds them";
    EXPECT_EQ (read.bars[1].bar, 0) << "a missing property reads as 0";
    EXPECT_EQ (read.bars[1].beat, 0);

    const auto bars = makeBarList ({ -1.0, 1.0, 2.0 });
    std::vector<double> beats;
    // The range stops before the last bar line, which starts no bar but still marks where bar 1
    // ends. That line at 2 s is not written, and beats at or below 0 s are left out.
    subdivideBars (bars.begin(), bars.end() - 1, 4, beats);
    EXPECT_EQ (beats, (std::vector<double> { 0.5, 1.0, 1.25, 1.5, 1.75 }));
}
