/*
 * Checks the model that holds a song's beat grid, from loading its tree to answering queries about
 * bars, beats, tempo and snapping. A stored exact grid is used when it agrees with the bar list
 * beside it; otherwise the model works from the list alone. Time signatures live in a second model
 * whose changes reach the beats through a notification, so the tests set or load both together.
 * The recorder listens to the model and turns its callbacks into text, which lets a test compare
 * both which notifications arrived and their order.
 */
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ExactBeatGridRecord.h"
#include "support/BeatGridFixtures.h"
#include "support/TestAppContext.h"

#include <cstring>

using lyrevale::test::BeatGridModels;
using lyrevale::test::makeBeatTimingsTree;
using lyrevale::test::makeRegularGrid;
using lyrevale::test::makeTimeSigsTree;

namespace
{
// Records what the listeners hear, as one short text per call.
struct Recorder : BeatsDataModel::Listener
{
    // Registers at once, so a test creates the recorder after its setup when the notifications of
    // that setup are not wanted.
    explicit Recorder (BeatsDataModel& m)
        : model (m)
    {
        model.addListener (this);
    }
    // Uses the model once more, so the recorder must be destroyed before it. The tests ensure this
    // by declaring the recorder after the models.
    ~Recorder() override { model.removeListener (this); }

    // Adds the flags to the text, so a plain "timings" entry also shows that neither preview nor
    // refresh was set.
    void beatTimingsChanged (BeatTimings::Ptr t, bool preview, bool refresh) override
    {
        calls.add ("timings" + juce::String (preview ? " preview" : "") + (refresh ? " refresh" : ""));
        last = t;
    }

    void bpmChanged (float) override { calls.add ("bpm"); }
    void snappingChanged (SnappingValue) override { calls.add ("snapping"); }
    void avgBpmChanged (float) override { calls.add ("avgBpm"); }
    void showGridChanged (bool) override { calls.add ("showGrid"); }

    BeatsDataModel& model;
    juce::StringArray calls;
    BeatTimings::Ptr last;
};

// A saved song's "Beats" and "TimeSigs" trees holding an exact grid as the program saves it.
struct SavedSong
{
    SavedSong (ExactBeatGrid::Ptr grid, double songLength, std::vector<TimeSignature> signatures)
    {
        // The stored grid text and the child entries come from the same grid, so they agree until
        // a test changes one of them. The bar number of a signature must be an index into this bar
        // list.
        const auto timings = makeBeatTimingsFromGrid (grid);
        beats.setProperty (IDs::audioLength, songLength, nullptr);
        beats.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (*grid), nullptr);
        beats.appendChild (makeBeatTimingsTree (timings->bars), nullptr);

        // A song file keeps marker times as the float bar-list times.
        for (auto& ts : signatures)
            ts.startTime = (double) timings->bars[(size_t) ts.barNumber].time;

        // Built after the loop above, because the tree must hold the rounded times.
        timeSigs = makeTimeSigsTree (signatures);
    }

    juce::ValueTree beats { IDs::Beats };
    juce::ValueTree timeSigs;
};

// 4/4 at 120 BPM: bar lines every 2 s from 0.3 s (an inexact float), 10 bars.
ExactBeatGrid::Ptr songGrid()
{
    // Ten bars give eleven bar lines, from 0.3 to 20.3 s, so the closing line lies beyond the 19 s
    // songs made from this grid.
    return makeRegularGrid (0.3, 0.5, 4, 10);
}
} // namespace

TEST (BeatsDataModel, AFreshModelAnswersWithNeutralValues)
{
    BeatsDataModel model;
    // Starting from -1 shows that the call writes all three results even when there is no grid.
    int bar = -1, beat = -1;
    float tempo = -1.0f;
    model.getBarBeatAt (12.0, bar, beat, tempo);

    EXPECT_EQ (bar, 0);
    EXPECT_EQ (beat, 1);
    EXPECT_EQ (tempo, 0.0f);
    EXPECT_EQ (model.getBeatsPerBarAt (3.0), 4);
    EXPECT_EQ (model.getTimeSignatureAt (3.0), (TimeSignature { 0.0, 4, 4, 0, false }));
    EXPECT_EQ (model.findNearestBeat (1.0), model.getBeatTimings()->bars.end());
    EXPECT_EQ (model.getNextBarTime (5.0), 0.0);
    EXPECT_EQ (model.getPreviousBeatTime (5.0), 0.0);
    EXPECT_EQ (model.getSnapStepDuration (1.0, SnappingValue::Beat), 0.05f);
    // With no beats to snap to, the time comes back unchanged apart from the conversion to float.
    EXPECT_EQ (model.snapTime (1.3, SnappingValue::Bar, 0.0), 1.3f);
    EXPECT_EQ (model.snapTime (1.3, SnappingValue::Beat, 0.0), 1.3f);
    EXPECT_EQ (model.snapTime (1.3, SnappingValue::CurrentSetting, 0.0), 1.3f);
    EXPECT_TRUE (model.getBeatTimes()->empty());
    EXPECT_EQ (model.getSnapping(), SnappingValue::Auto);
    EXPECT_EQ (model.bpm.get(), 120.0f);
    EXPECT_TRUE (model.getState().hasType (IDs::BeatTimings));

    BeatGridModels models;
    models.timeSignatures.setTree (makeTimeSigsTree ({ { 0.0, 7, 8, 0, false } }), nullptr, false);
    EXPECT_EQ (models.beats.getBeatsPerBarAt (3.0), 7) << "the time-signature model's numerator";
}

TEST (BeatsDataModel, LoadingAStoredGridUsesItExactlyAndSavesItAgain)
{
    const auto grid = songGrid();
    SavedSong song (grid, 19.0, { { 0.0, 4, 4, 0, false } });
    // Read before loading, because installing the grid removes the property from this same tree.
    const auto storedText = song.beats[IDs::ExactBeatGrid].toString();

    BeatGridModels models;
    Recorder recorder (models.beats);
    models.load (song.beats, song.timeSigs);

    const auto timings = models.beats.getBeatTimings();
    ASSERT_TRUE (timings->hasExactGrid());
    // Compares the bytes, so even a difference in the last bit of a beat time fails. A near match
    // would not prove that the grid survives saving and loading.
    EXPECT_EQ (std::memcmp (timings->exactGrid->getTimes().data(), grid->getTimes().data(),
                            grid->getTimes().size() * sizeof (double)),
               0);
    EXPECT_EQ ((double) song.timeSigs.getChild (0)[IDs::startTime], 0.3)
        << "the marker gets the exact time of its bar line";
    EXPECT_EQ (models.beats.avgBpm.get(), 120.0f);
    EXPECT_EQ (models.beats.bpm.get(), 120.0f);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "bpm", "avgBpm", "timings", "snapping", "showGrid" }));
    ASSERT_NE (models.beats.getSamplePositions(), nullptr);
    // The first bar line is at index 16, not 0, because the positions also cover the padding beats
    // before it.
    EXPECT_EQ (models.beats.getSamplePositions()->positions[16], 13230) << "0.3 s at 44.1 kHz";

    EXPECT_FALSE (song.beats.hasProperty (IDs::ExactBeatGrid))
        << "installing a grid removes the stored text until the next save";
    EXPECT_EQ (models.beats.getStateForSaving()[IDs::ExactBeatGrid].toString(), storedText);

    int bar = 0, beat = 0;
    float tempo = 0.0f;
    // Bar 2 starts at 4.3 s, and 0.6 s later 1.2 beats have passed, which puts the time in the
    // second beat.
    models.beats.getBarBeatAt (4.9, bar, beat, tempo);
    EXPECT_EQ (bar, 2);
    EXPECT_EQ (beat, 2);
    EXPECT_FLOAT_EQ (tempo, 120.0f);
}

TEST (BeatsDataModel, LoadingARejectedGridFallsBackToTheBarList)
{
    SavedSong song (songGrid(), 19.0, { { 0.0, 4, 4, 0, false } });
    // Moves the bar line at 6.3 s up by a single float step. Even this smallest disagreement with
    // the stored grid makes the model reject the grid.
    auto child = song.beats.getChildWithName (IDs::BeatTimings).getChild (3);
    child.setProperty (IDs::time, (double) std::nextafter ((float) child[IDs::time], 100.0f), nullptr);

    BeatGridModels models;
    models.load (song.beats, song.timeSigs);

    const auto timings = models.beats.getBeatTimings();
    EXPECT_FALSE (timings->hasExactGrid());
    ASSERT_EQ (timings->bars.size(), 11u);
    EXPECT_EQ (timings->bars[3].time, std::nextafter (6.3f, 100.0f)) << "the children are used as they stand";
    EXPECT_EQ (timings->bars[3].samplePosition, (int) std::nearbyint (44100.0f * timings->bars[3].time));
    EXPECT_FALSE (models.beats.getStateForSaving().hasProperty (IDs::ExactBeatGrid))
        << "nothing to store without a grid";
}

TEST (BeatsDataModel, LoadingKeepsTheGridDisplayOfASongWithoutIt)
{
    BeatGridModels models;
    // Sets a value that the first tree does not mention, so it can be seen to survive the load.
    models.beats.setShowGrid (true);

    juce::ValueTree without (IDs::Beats);
    models.load (without, makeTimeSigsTree ({ { 0.0, 4, 4, 0, false } }));
    EXPECT_TRUE (models.beats.getShowGrid());

    juce::ValueTree with (IDs::Beats);
    with.setProperty (IDs::ShowGrid, false, nullptr);
    models.load (with, makeTimeSigsTree ({ { 0.0, 4, 4, 0, false } }));
    EXPECT_FALSE (models.beats.getShowGrid());
}

TEST (BeatsDataModel, TreeChangesReachTheListenersOnceAndOwnWritesNotAtAll)
{
    lyrevale::test::TestAppContext context;
    juce::UndoManager undo;
    context.shownSongUndoManager = &undo;

    BeatGridModels models;
    // Loaded before the recorder exists, so the calls compared below come from the later steps
    // alone.
    models.loadBarList ({ 0.0, 2.0, 4.0 }, 3.0, { { 0.0, 4, 4, 0, false } });
    Recorder recorder (models.beats);

    models.beats.setSnapping (SnappingValue::Beat, &undo);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "snapping" }));
    // Undoing changes the tree without going through the setter, and the listener must hear of it
    // all the same.
    undo.undo();
    EXPECT_EQ (models.beats.getSnapping(), SnappingValue::Auto);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "snapping", "snapping" }));

    recorder.calls.clear();
    // Applies the snapshot already in place. The model writes it to its own tree, and reacting to
    // those writes would rebuild the grid and add further calls to the list.
    models.beats.applyBeatTimings (models.beats.getBeatTimings(), false, true, false, false, nullptr, nullptr, false);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "bpm", "avgBpm" })) << "the model's own tree writes are not echoed";

    // Time signatures re-sent unchanged: one notification, the same snapshot.
    recorder.calls.clear();
    const auto before = models.beats.getBeatTimings();
    models.timeSignatures.notifyChanged (nullptr);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "timings" }));
    // The same pointer shows that no new snapshot was built for signatures that did not change.
    EXPECT_EQ (models.beats.getBeatTimings(), before);

    // An edit of a "BarBeat" child made from outside rebuilds the grid from the tree.
    recorder.calls.clear();
    // Moves the second bar line from 2 to 1.5 s directly in the tree, as an edit from elsewhere in
    // the program would.
    models.beats.getState().getChild (1).setProperty (IDs::time, 1.5, nullptr);
    EXPECT_EQ (models.beats.getBeatTimings()->bars[1].time, 1.5f);
    EXPECT_TRUE (recorder.calls.contains ("timings"));
}

TEST (BeatsDataModel, ABarListFromTheTreeGetsALeadInAndReachesPastTheSongEnd)
{
    // An imported list numbered from bar 1, ending on a repeated bar line.
    auto bars = lyrevale::test::makeBarList ({ 1.0, 3.0, 5.0, 5.0 });

    // Shifts the numbers to 1, 2, 3 and 4, so the loop over the installed list can show that they
    // are counted again from 0.
    for (auto& b : bars)
        ++b.bar;

    juce::ValueTree beatsTree (IDs::Beats);
    beatsTree.setProperty (IDs::audioLength, 8.0, nullptr);
    beatsTree.appendChild (makeBeatTimingsTree (bars), nullptr);

    BeatGridModels models;
    models.load (beatsTree, makeTimeSigsTree ({ { 0.0, 4, 4, 0, false } }));

    const auto& installed = models.beats.getBeatTimings()->bars;
    std::vector<float> times;

    for (const auto& b : installed)
        times.push_back (b.time);

    // The lead-in is 2 * 1 - 3 = -1 s. Further lines follow at the 2 s spacing: 7 s is still
    // inside the 8 s song, so 9 s is added as well.
    EXPECT_EQ (times, (std::vector<float> { -1.0f, 1.0f, 3.0f, 5.0f, 7.0f, 9.0f }))
        << "lead-in at 2 t0 - t1, the repeated line dropped, extended to one line past 8 s";

    for (size_t i = 0; i < installed.size(); ++i)
        EXPECT_EQ (installed[i].bar, (int) i);

    EXPECT_EQ (models.beats.getState().getNumChildren(), 6) << "the tree mirrors the list";

    struct Case
    {
        double songEnd;
        std::vector<float> expected;
        bool extended;
    };

    // The flag tells whether lines were added, not whether the list changed: the first two cases
    // drop lines and still expect false. For a 13 s song, 12 s is not yet past the end, so 14 s
    // follows.
    const Case cases[] = {
        { 5.0, { 0.0f, 2.0f, 4.0f, 6.0f }, false }, // one bar line past the end remains
        { 4.0, { 0.0f, 2.0f, 4.0f, 6.0f }, false }, // a line on the end is not past it
        { 13.0, { 0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 10.0f, 12.0f, 14.0f }, true },
    };

    for (const auto& c : cases)
    {
        // Must come before the call, which takes the song end from the model and not from an
        // argument.
        models.beats.setAudioLength (c.songEnd);
        auto list = lyrevale::test::makeBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0 });
        EXPECT_EQ (models.beats.extendBarsToSongEnd (list), c.extended) << c.songEnd;
        std::vector<float> result;

        for (const auto& b : list)
            result.push_back (b.time);

        EXPECT_EQ (result, c.expected) << c.songEnd;
        EXPECT_EQ (list.back().bar, (int) list.size() - 1) << "numbers count on";
    }
}

TEST (BeatsDataModel, AverageTempoNeverComesFromAZeroPeriod)
{
    BeatGridModels models;
    // One bar line gives no interval to measure, so a fixed tempo stands in and no division by
    // zero takes place.
    models.loadBarList ({ 2.0 }, 10.0, { { 0.0, 4, 4, 0, false } });
    EXPECT_EQ (models.beats.avgBpm.get(), 40.0f) << "a single bar line";
    EXPECT_EQ (models.beats.bpm.get(), 40.0f);

    BeatTimings stacked;
    stacked.bars = lyrevale::test::makeBarList ({ 1.0, 1.0, 1.0, 1.0 });
    EXPECT_EQ (models.beats.computeAverageBpm (stacked), 60.0f) << "bar lines on one instant have no measurable tempo";
    EXPECT_EQ (models.beats.computeAverageBpm (BeatTimings {}), 0.0f);

    BeatTimings list;
    // The bars last 2, 2 and 3 s. In 4/4 the steady beat is 0.5 s, which gives 120 BPM, while a
    // plain mean of the bars would read about 103.
    list.bars = lyrevale::test::makeBarList ({ 0.0, 2.0, 4.0, 7.0 });
    EXPECT_FLOAT_EQ (models.beats.computeAverageBpm (list), 120.0f) << "the steady beat period: the slower last bar stays out of it";

    // The intervals are 1, 2, 3 and 4, an even count, so the median is the mean of 2 and 3. The
    // next list has three intervals and takes the middle one.
    EXPECT_EQ (BeatsDataModel::computeMedianInterval ({ 0.0, 1.0, 3.0, 6.0, 10.0 }), 2.5);
    EXPECT_EQ (BeatsDataModel::computeMedianInterval ({ 0.0, 1.0, 3.0, 6.0 }), 2.0);
}

TEST (BeatsDataModel, TimeSignatureBarNumbersOutsideTheGridAreHeldToIt)
{
    BeatGridModels models;
    models.beats.setAudioLength (19.0);
    // The second marker names bar 99, while the grid installed below has bars 0 to 9.
    models.timeSignatures.setTree (makeTimeSigsTree ({ { 0.0, 4, 4, 0, false }, { 99.0, 4, 4, 99, false } }), nullptr,
                                   false);

    const auto timings = makeBeatTimingsFromGrid (songGrid());
    models.beats.applyBeatTimings (timings, true, true, true, false, nullptr, nullptr, false);

    const auto list = models.timeSignatures.getTimeSignatures();
    ASSERT_EQ (list.size(), 2u);
    // Index 10 is the closing line, which starts no bar, so the marker goes to bar 9 and takes its
    // exact start, 18.3 s.
    EXPECT_EQ (list[1].barNumber, 9) << "the last bar";
    EXPECT_EQ (list[1].startTime, timings->exactGrid->getBarLineTime (9));
}

TEST (BeatsDataModel, ANewTimeSignatureRelaysTheExactGrid)
{
    BeatGridModels models;
    SavedSong song (songGrid(), 19.0, { { 0.0, 4, 4, 0, false } });
    models.load (song.beats, song.timeSigs);
    Recorder recorder (models.beats);

    // Keeps the old grid for the comparisons below, which show that a new one is installed and the
    // old one is not altered in place.
    const auto grid = models.beats.getBeatTimings()->exactGrid;
    // Bar 4 starts at 8.3 s. The marker carries the exact bar-line time, not its float.
    models.timeSignatures.insertMarkerAtBar ({ grid->getBarLineTime (4), 3, 4, 4, false }, nullptr, false);
    models.timeSignatures.notifyChanged (nullptr);

    const auto relaid = models.beats.getBeatTimings()->exactGrid;
    ASSERT_NE (relaid, nullptr);
    ASSERT_NE (relaid, grid);
    EXPECT_EQ (relaid->barInfos[3].numerator, 4u);
    EXPECT_EQ (relaid->barInfos[4].numerator, 3u);
    // The bar still runs from 8.3 to 10.3 s, so its three beats last 2/3 s each. Bar lines stay
    // put when the meter changes; the beats between them are laid anew.
    EXPECT_EQ (relaid->getBeatsInBar (4), 3u) << "the 4/4 bar's span holds three even beats";
    EXPECT_EQ (relaid->getBarLineTime (5), grid->getBarLineTime (5));
    EXPECT_EQ (models.beats.getTimeSignatureAt (grid->getBarLineTime (6)).numerator, 3);
    EXPECT_EQ (models.beats.getBeatsPerBarAt (grid->getBarLineTime (6)), 3);
    // The change at 8.3 s lies inside this range. The next range ends exactly there, and the end
    // does not count as crossed.
    EXPECT_TRUE (models.beats.crossesTimeSignatureChange ({ 7.0, 10.0 }));
    EXPECT_FALSE (models.beats.crossesTimeSignatureChange ({ 7.0, grid->getBarLineTime (4) }))
        << "ending on the change";
    EXPECT_TRUE (recorder.calls.contains ("timings"));
}

TEST (BeatsDataModel, BarListQueriesAtAndAroundBarLines)
{
    BeatGridModels models;
    // Each 3 s bar holds three beats of 1 s. The last bar line, at 9 s, lies past the 8 s song
    // end.
    models.loadBarList ({ 0.0, 3.0, 6.0, 9.0 }, 8.0, { { 0.0, 3, 4, 0, false } });
    auto& beats = models.beats;

    EXPECT_EQ (beats.getPreviousBarTime (6.0), 3.0) << "on a bar line: the bar before";
    EXPECT_EQ (beats.getPreviousBarTime (0.0), 0.0) << "on the first bar line";
    EXPECT_EQ (beats.getPreviousBarTime (4.0), 3.0);
    // The time is 5 microseconds short of the line at 3 s. Without the tolerance a rounded
    // playhead time could yield the line it already stands on.
    EXPECT_EQ (beats.getNextBarTime (2.999995), 6.0) << "just before a bar line it counts as reached";
    EXPECT_EQ (beats.getNextBarTime (2.9), 3.0);
    EXPECT_EQ (beats.getNextBarTime (-1.0), 0.0);

    EXPECT_EQ (beats.findNearestBeat (4.5)->time, 6.0f) << "half-way: the later bar line";
    EXPECT_EQ (beats.findNearestBeat (4.4)->time, 3.0f);
    EXPECT_EQ (beats.getBeatDuration (beats.getBeatTimings()->bars.begin()), 1.0f);
    // An index beyond the list is held to the last bar line, so the result is 0 and not a read
    // outside the list.
    EXPECT_EQ (beats.getBarBeatPeriod (99), 0.0f) << "the last bar line starts no bar";

    int bar = 0, beat = 0;
    float tempo = -1.0f;
    beats.getBarBeatAt (10.0, bar, beat, tempo);
    EXPECT_EQ (bar, 4) << "after the last entry: the number of entries";
    EXPECT_EQ (beat, 1);
    EXPECT_EQ (tempo, 0.0f);

    // Bar 1 starts at 3 s, and 2.2 beats of 1 s have passed at 5.2 s, so the time is in beat 3.
    beats.getBarBeatAt (5.2, bar, beat, tempo);
    EXPECT_EQ (bar, 1);
    EXPECT_EQ (beat, 3);
    EXPECT_FLOAT_EQ (tempo, 60.0f);

    // Half-note steps in 3/4 are one beat; in 6/8 three beats.
    EXPECT_EQ (beats.getSnapPositionsAround (4.4, 2.0).time, 4.0f);
    // Beats now last 0.5 s and a step 1.5 s. Steps from 3 s reach 4.5 s, the one nearest to 4.4 s.
    // The beat queries below also depend on this second load.
    models.loadBarList ({ 0.0, 3.0, 6.0, 9.0 }, 8.0, { { 0.0, 6, 8, 0, false } });
    EXPECT_EQ (beats.getSnapPositionsAround (4.4, 2.0).time, 4.5f);

    // A time exactly on a beat gives its neighbours and not itself.
    EXPECT_EQ (beats.getPreviousBeatTime (4.0), 3.5);
    EXPECT_EQ (beats.getNextBeatTime (4.0), 4.5);
    // The second bar line moves along with the first: a shift of -2.5 s leaves it at 0.5 s, while
    // -3 s would put it on 0 s, which is refused.
    EXPECT_TRUE (beats.canMoveFirstBarTo (-2.5));
    EXPECT_FALSE (beats.canMoveFirstBarTo (-3.0)) << "the second bar line would reach 0 s";
    EXPECT_FALSE (beats.canMoveFirstBarTo (8.5)) << "past the song end";
}

TEST (BeatsDataModel, ExactGridQueriesNumberPickupBeatsAndStayInsideTheGrid)
{
    // A pickup bar of three beats (offset 1) from 1.5 s, then 4/4 bars.
    auto times = ExactBeatTimes::create ({ 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5 }, 0, 10);
    // The bar lines are the beats at index 1, 4 and 8, which are 1.5, 3 and 5 s. The beats at 1
    // and 5.5 s lie outside the bars as padding. There is one meter entry for each bar and none
    // for the closing line.
    const auto grid = ExactBeatGrid::create (times, { 1, 4, 8 }, { { 4, 4, 1 }, { 4, 4, 0 } });
    ASSERT_NE (grid, nullptr);

    BeatGridModels models;
    models.beats.setAudioLength (5.0);
    models.beats.applyBeatTimings (makeBeatTimingsFromGrid (grid), false, true, false, false, nullptr, nullptr, false);
    auto& beats = models.beats;

    int bar = 0, beat = 0;
    float tempo = 0.0f;
    beats.getBarBeatAt (1.5, bar, beat, tempo);
    EXPECT_EQ (beat, 2) << "the pickup's first beat is beat 2";
    beats.getBarBeatAt (3.7, bar, beat, tempo);
    EXPECT_EQ (bar, 1);
    EXPECT_EQ (beat, 2);

    EXPECT_EQ (beats.getPreviousBarTime (3.0), 1.5) << "on a bar line: the bar before";
    // No bar line lies before 1 s, so the answer is 0 even though the grid has a padding beat
    // there.
    EXPECT_EQ (beats.getPreviousBarTime (1.0), 0.0);
    EXPECT_EQ (beats.getNextBarTime (0.2), 1.5);
    EXPECT_EQ (beats.getNextBarTime (9.0), 5.0) << "the closing line at most";
    EXPECT_EQ (beats.getPreviousBeatTime (1.6), 1.5) << "never before the first bar line";
    // The padding beat at 5.5 s must not be reached by stepping from beat to beat.
    EXPECT_EQ (beats.getNextBeatTime (4.9), 5.0) << "never past the closing line";

    const auto lines = beats.getBarGridLines();
    // Padding beats carry number 0, the pickup counts 2, 3, 4, and the closing line is numbered 1
    // like the start of a bar. The list has one number for each beat time, so both can be read by
    // the same index.
    EXPECT_EQ (*lines.beatNumbers, (std::vector<int> { 0, 2, 3, 4, 1, 2, 3, 4, 1, 0 }));
    EXPECT_EQ (lines.times->size(), 10u);
    EXPECT_EQ (beats.getBeatTimes()->front(), 1.0) << "the padded beats too";
    EXPECT_EQ (beats.exactBarTime ((double) 1.5f), 1.5);
}
