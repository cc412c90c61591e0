// Installing analysed beats into the song: the exact-grid path, the bar-list path with its time
// signature, one undo step for either, and the cases that change nothing.
#include "analysis/beats/ExactBeatGridConstruction.h"
#include "document/Identifiers.h"
#include "jobs/InstallAnalysedBeats.h"
#include "support/GridEditSong.h"

#include <gtest/gtest.h>

namespace install_beats_tests
{
using lyrevale::test::GridState;
using lyrevale::test::haveSameGrid;

/** Beats every 0.5 s from 0.3 s, as the beat job would deliver them. */
std::shared_ptr<std::vector<double>> analysedBeats (int count)
{
    auto beats = std::make_shared<std::vector<double>>();
    for (int k = 0; k < count; ++k)
        beats->push_back (0.3 + 0.5 * k);
    return beats;
}

/** A marker tree whose markers start at the given beats of a beat list. */
juce::ValueTree markersAtBeats (const std::vector<double>& beats, int first, int step)
{
    juce::ValueTree tree (IDs::Chords);
    for (auto k = (size_t) first; k < beats.size(); k += (size_t) step)
        tree.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, beats[k] } }), nullptr);
    return tree;
}

std::vector<double> startTimes (const juce::ValueTree& markers)
{
    std::vector<double> times;
    for (const auto& marker : markers)
        times.push_back (marker[IDs::startTime]);
    return times;
}

/** A song with a 4/4 bar list, its models registered in the store and its undo manager shown. */
struct InstallSong : lyrevale::test::GridEditSong
{
    InstallSong()
    {
        context.store.add (beats);
        context.store.add (timeSignatures);
        models.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0, 14.0, 16.0, 18.0, 20.0 }, 19.0,
                            { { 0.0, 4, 4, 0, false } });
        undo.clearUndoHistory();
        undo.beginNewTransaction ("Analyse beats");
    }

    int firstNumerator()
    {
        TimeSignature ts;
        timeSignatures.getTimeSignatureAt (0.0, ts);
        return ts.numerator;
    }

    /** One undo takes the whole change back and one redo brings it again. */
    void expectOneUndoStep (const GridState& before)
    {
        const auto after = GridState::capture (models);
        EXPECT_FALSE (haveSameGrid (before, after)) << "nothing was installed";

        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (models))) << "after undo";
        EXPECT_FALSE (undo.canUndo()) << "the install took more than one step";

        ASSERT_TRUE (undo.redo());
        EXPECT_TRUE (haveSameGrid (after, GridState::capture (models))) << "after redo";
    }
};
} // namespace install_beats_tests

using namespace install_beats_tests;

TEST (InstallAnalysedBeats, FewerThanTwoBeatsOrBarLinesChangeNothing)
{
    InstallSong s;
    const auto before = GridState::capture (s.models);

    struct Case
    {
        const char* name;
        std::shared_ptr<std::vector<double>> beats;
        std::vector<int> allowed;
        bool withExactBeats;
    };
    const Case cases[] = {
        { "no beat list", nullptr, { 4 }, false },
        { "no beats", analysedBeats (0), { 4 }, false },
        { "one beat", analysedBeats (1), { 4 }, false },
        { "one beat with exact beats", analysedBeats (1), { 4 }, true },
        // Three beats hold one bar start of a 4-beat bar: a single bar line is no grid.
        { "one bar line", analysedBeats (3), { 4 }, false },
        { "no usable beats per bar", analysedBeats (12), { 0 }, false },
        { "no grid from the exact beats", analysedBeats (12), { 0 }, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto exact = c.withExactBeats ? ExactBeatTimes::create ({ 0.3, 0.8, 1.3 }, 1, 2) : nullptr;
        EXPECT_FALSE (installAnalysedBeats (c.beats, c.allowed, {}, {}, exact));
        EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
        EXPECT_FALSE (s.undo.canUndo());
    }
}

TEST (InstallAnalysedBeats, ExactBeatsBecomeTheExactGridInOneUndoStep)
{
    InstallSong s;
    const auto before = GridState::capture (s.models);

    // Two beats are enough; the grid is what the builder lays over them by the song's signatures.
    for (const auto count : { 2, 30 })
    {
        SCOPED_TRACE (count);
        const auto beats = analysedBeats (count);
        const auto chords = markersAtBeats (*beats, 1, 3);
        auto exact = extendBeatTimes (*beats, 19.0);
        const auto expected =
            buildExactBeatGrid (exact, startTimes (chords), {}, { 4, 3 }, s.timeSignatures.getTimeSignatures(), 19.0);
        ASSERT_NE (expected, nullptr);

        ASSERT_TRUE (installAnalysedBeats (beats, { 4, 3 }, chords, {}, std::move (exact)));
        EXPECT_EQ (exact, nullptr) << "the exact beats are taken over";

        const auto& grid = s.beats.getBeatTimings()->exactGrid;
        ASSERT_NE (grid, nullptr);
        EXPECT_EQ (grid->getTimes(), expected->getTimes());
        EXPECT_EQ (grid->barFirstBeat, expected->barFirstBeat);
        EXPECT_EQ (grid->barInfos, expected->barInfos);

        s.expectOneUndoStep (before);
        s.undo.undo();
        s.undo.clearUndoHistory();
        s.undo.beginNewTransaction ("Analyse beats");
    }
}

TEST (InstallAnalysedBeats, PlainBeatsBecomeABarListAndTheFirstNumeratorInOneUndoStep)
{
    InstallSong s;
    const auto before = GridState::capture (s.models);
    const auto beats = analysedBeats (30);

    // Chords change every three beats from the second beat: bars of 3 from 0.8 s, and a lead-in bar
    // before the first one.
    ASSERT_TRUE (installAnalysedBeats (beats, { 4, 3 }, markersAtBeats (*beats, 1, 3), {}, nullptr));
    EXPECT_EQ (s.firstNumerator(), 3);
    EXPECT_FALSE (s.beats.getBeatTimings()->hasExactGrid());

    const auto lines = lyrevale::test::getBarLineTimes (s.beats);
    ASSERT_GE (lines.size(), 11u);
    EXPECT_FLOAT_EQ ((float) lines[0], -0.7f);
    for (size_t k = 1; k <= 10; ++k)
        EXPECT_FLOAT_EQ ((float) lines[k], (float) (*beats)[1 + 3 * (k - 1)]) << "bar line " << k;
    EXPECT_GT (lines.back(), 19.0);

    for (const auto& entry : s.beats.getBeatTimings()->bars)
        EXPECT_EQ (entry.samplePosition, (int32_t) std::lrint (entry.time * 44100.0f));

    // The numerator is part of the step: undo brings back 4/4 with the old bars.
    s.expectOneUndoStep (before);
    EXPECT_EQ (s.firstNumerator(), 3);
    s.undo.undo();
    EXPECT_EQ (s.firstNumerator(), 4);
}

TEST (InstallAnalysedBeats, WithoutAShownSongTheBeatsAreInstalledWithoutUndo)
{
    InstallSong s;
    s.context.shownSongUndoManager = nullptr;
    const auto beats = analysedBeats (30);

    ASSERT_TRUE (installAnalysedBeats (beats, { 4, 3 }, markersAtBeats (*beats, 1, 3), {}, nullptr));
    EXPECT_EQ (s.firstNumerator(), 3);
    EXPECT_FALSE (s.undo.canUndo());

    ASSERT_TRUE (installAnalysedBeats (beats, { 4 }, {}, {}, extendBeatTimes (*beats, 19.0)));
    EXPECT_TRUE (s.beats.getBeatTimings()->hasExactGrid());
    EXPECT_FALSE (s.undo.canUndo());
}

TEST (InstallAnalysedBeats, AMissingTimeSignatureModelIsTheStoresErrorAndChangesNothing)
{
    InstallSong s;
    s.context.store.UnregisterDataModel (TimeSignatureDataModel::storeName);
    const auto before = GridState::capture (s.models);

    try
    {
        installAnalysedBeats (analysedBeats (30), { 4 }, {}, {}, nullptr);
        FAIL() << "no error";
    }
    catch (const DataModelNotFound& e)
    {
        EXPECT_STREQ (e.what(), "DataModelStore::Get: data model name was not found.");
    }

    EXPECT_TRUE (haveSameGrid (before, GridState::capture (s.models)));
    EXPECT_FALSE (s.undo.canUndo());
}
