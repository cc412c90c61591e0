/*
 * Tests how MetronomeController carries the metronome, playback speed, beat and time signature
 * models over to a MetronomeAudioSource. Settings are read back directly from the source, and the
 * conversion of bar lists into beats is checked on the result of the static makeClickGrid. The
 * last two tests go end to end: a model is changed, the bridge's commands are delivered, the
 * source is rendered offline and the clicks are found in the audio. Delivery has to come between
 * the model change and the rendering for the new beats to be heard.
 */
#include "audio/MetronomeController.h"
#include "support/BeatGridFixtures.h"
#include "support/ClickDetection.h"
#include "support/SongPlayerRig.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

using lyrevale::test::clickOffsets;
using lyrevale::test::findClicks;
using lyrevale::test::SongPlayerRig;

namespace
{
constexpr double rate = 44100.0;

// The sample positions are filled in at the test rate before the timings are moved into a shared
// const object, since they can't be changed through that pointer afterwards.
BeatTimings::Ptr makeList (const std::vector<BarBeat>& entries)
{
    BeatTimings timings;
    timings.bars = entries;
    updateSamplePositions (timings, (float) rate);
    return std::make_shared<const BeatTimings> (std::move (timings));
}

/** Bar lines at the given times (each alone in its bar). */
BeatTimings::Ptr makeBarLines (const std::vector<double>& times)
{
    return makeList (lyrevale::test::makeBarList (times));
}

// Gives an empty vector when there is no grid, so a missing grid shows up as a failed comparison
// and not as a null dereference.
std::vector<double> beatTimesOf (const MetronomeController::ClickGrid& grid)
{
    return grid.timings != nullptr && grid.timings->exactGrid != nullptr ? grid.timings->exactGrid->getTimes()
                                                                         : std::vector<double>();
}

// The values are indices into the beat times, not times: 4 means that a bar starts at the fifth
// beat.
std::vector<uint32_t> barLinesOf (const MetronomeController::ClickGrid& grid)
{
    return grid.timings != nullptr && grid.timings->exactGrid != nullptr ? grid.timings->exactGrid->barFirstBeat
                                                                         : std::vector<uint32_t>();
}

/** The rig with a click source under a controller, attached to the player's processor. */
struct ClickRig
{
    ClickRig()
    {
        rig.player->getDspProcessor().setMetronomeSource (&source);
        controller = std::make_unique<MetronomeController> (source);

        // A click that starts at its loudest, so that findClicks sees where each one begins.
        for (int which = 0; which < 3; ++which)
            source.setClickSound (which, 13);
    }

    ~ClickRig()
    {
        // The controller goes first, while the source it was built on is still attached. The
        // processor must then drop its raw pointer, because the source member is destroyed before
        // the rig that owns the player.
        controller.reset();
        rig.player->getDspProcessor().setMetronomeSource (nullptr);
    }

    /** What the audio thread would do with the bridge's commands before its next block. */
    void deliverCommands()
    {
        // The order matters: the bridge is serviced first so that its commands are there for the
        // processor to handle.
        rig.serviceBridge();
        rig.player->getDspProcessor().processCommands();
    }

    /** The clicks of `seconds` of continuous playback from the start, rendered by the source alone. */
    std::vector<int> renderClickOffsets (double seconds)
    {
        // Rendered in blocks of 512 samples, the last one shorter: 7 s is 308700 samples, which
        // makes 602 full blocks and one of 476. The position passed in equals the offset in the
        // buffer, so a click's offset can be compared directly with beat time * rate.
        const auto length = (int) (seconds * rate);
        juce::AudioBuffer<float> output (2, length);
        output.clear();
        for (int done = 0; done < length; done += 512)
            source.render (output, done, juce::jmin (512, length - done), (double) done, 1.0);
        return clickOffsets (findClicks (output, 0));
    }

    // Members are destroyed in reverse order, so the rig is declared first to outlive the source
    // and the controller.
    SongPlayerRig rig;
    MetronomeAudioSource source;
    std::unique_ptr<MetronomeController> controller;
};
} // namespace

TEST (MetronomeController, NeedsItsModelsAndHandsTheirSettingsToTheSource)
{
    {
        // A bare context lacks the models that the controller looks up, so its constructor has to
        // throw.
        lyrevale::test::TestAppContext context;
        MetronomeAudioSource source;
        EXPECT_THROW (MetronomeController controller (source), DataModelNotFound);
    }

    SongPlayerRig rig;
    // These are set before the controller exists, so the source can only get them from the
    // controller's construction.
    rig.metronome.setVolume (0.5f);
    rig.metronome.setSubdivision (3);
    rig.metronome.setBeatSound (1, 7);
    rig.metronome.setBeatSound (2, 9);
    rig.metronome.setBeatSound (3, 4);

    MetronomeAudioSource source;
    MetronomeController controller (source);
    // The model numbers its beat sounds from 1 and the source from 0, so sound 1 arrives as click
    // sound 0.
    EXPECT_EQ (source.getVolume(), 0.5f);
    EXPECT_EQ (source.getSubdivision(), 3);
    EXPECT_EQ (source.getClickSound (0), 7);
    EXPECT_EQ (source.getClickSound (1), 9);
    EXPECT_EQ (source.getClickSound (2), 4);
}

TEST (MetronomeController, FollowsTheMetronomeAndThePlaybackSpeed)
{
    ClickRig clicks;
    auto& metronome = clicks.rig.metronome;
    auto& source = clicks.source;

    // Each change must reach the source at once, with no commands delivered in between. The volume
    // of 1.5 also shows that values above 1 aren't clamped.
    metronome.setVolume (1.5f);
    metronome.setPan (-1.0);
    metronome.setSubdivision (4);
    metronome.setBeatSound (3, 11);
    metronome.setBeatsPerBar (3);
    EXPECT_EQ (source.getVolume(), 1.5f);
    EXPECT_EQ (source.getLeftGain(), 1.0f);
    EXPECT_EQ (source.getRightGain(), 0.0f);
    EXPECT_EQ (source.getSubdivision(), 4);
    EXPECT_EQ (source.getClickSound (2), 11);
    EXPECT_EQ (source.getBeatsPerBar(), 3);

    // Switched on without playback: free tempo at the metronome's tempo times the speed.
    metronome.metronomeBpm = 100.0f;
    metronome.setEnabled (true);
    EXPECT_TRUE (source.isEnabled());
    EXPECT_TRUE (source.isFreeTempo());
    EXPECT_EQ (source.getTempo(), 100.0f);

    // The tempo must follow while the metronome is already running: 100 * 0.5 = 50.
    clicks.rig.dsp.setSpeed (0.5f, nullptr);
    EXPECT_EQ (source.getTempo(), 50.0f);

    metronome.setEnabled (false);
    EXPECT_FALSE (source.isEnabled());
}

TEST (MetronomeController, TurnsBarListsIntoBeatsAsTheGridDrawsThem)
{
    using Grid = MetronomeController::ClickGrid;

    {
        SCOPED_TRACE ("bar lines in 4/4, then 3/4 from the third bar");
        // The first two bars last 2 s with four beats and the third lasts 1.5 s with three, so
        // beats are 0.5 s apart throughout. The last bar line only closes the third bar, but is
        // itself a beat, at index 4 + 4 + 3 = 11.
        const auto grid = MetronomeController::makeClickGrid (makeBarLines ({ 0.0, 2.0, 4.0, 5.5 }), {},
                                                              { { 0.0, 4, 4, 0 }, { 4.0, 3, 4, 2 } });
        EXPECT_EQ (beatTimesOf (grid),
                   (std::vector<double> { 0.0, 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5, 5.0, 5.5 }));
        EXPECT_EQ (barLinesOf (grid), (std::vector<uint32_t> { 0, 4, 8, 11 }));
        ASSERT_NE (grid.positions, nullptr);
        // No positions were passed in, yet the grid has them: 0.5 s * 44100 = 22050.
        EXPECT_EQ (grid.positions->positions[1], 22050);
    }

    {
        SCOPED_TRACE ("without time signatures a bar has four beats");
        const auto grid = MetronomeController::makeClickGrid (makeBarLines ({ 1.0, 3.0 }), {}, {});
        EXPECT_EQ (beatTimesOf (grid), (std::vector<double> { 1.0, 1.5, 2.0, 2.5, 3.0 }));
    }

    {
        SCOPED_TRACE ("one entry per beat: the entries are the beats, a pickup begins after its downbeat");
        // Each entry is a time, a bar counted from 0 and a beat counted from 1. Bar 0 holds only
        // beats 3 and 4, hence the first beat offset of 2 below. A closing beat is added at 4.5,
        // one beat after the last entry, even though the last bar has just two beats.
        const auto list = makeList ({ { 0.5f, 0, 3 },
                                      { 1.0f, 0, 4 },
                                      { 1.5f, 1, 1 },
                                      { 2.0f, 1, 2 },
                                      { 2.5f, 1, 3 },
                                      { 3.0f, 1, 4 },
                                      { 3.5f, 2, 1 },
                                      { 4.0f, 2, 2 } });
        const auto grid = MetronomeController::makeClickGrid (list, {}, { { 0.0, 4, 4, 0 } });
        EXPECT_EQ (beatTimesOf (grid), (std::vector<double> { 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.0, 4.5 }));
        EXPECT_EQ (barLinesOf (grid), (std::vector<uint32_t> { 0, 2, 6, 8 }));
        ASSERT_NE (grid.timings, nullptr);
        EXPECT_EQ (grid.timings->exactGrid->barInfos.front().firstBeatOffset, 2u);
    }

    {
        SCOPED_TRACE ("an exact grid goes as it is; a single bar line makes no grid");
        auto exact = std::make_shared<BeatTimings>();
        exact->exactGrid = lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 4);
        const BeatTimings::Ptr exactTimings = exact;
        const auto positions = makeBeatSamplePositions (exact->exactGrid->beatTimes, rate);
        const auto grid = MetronomeController::makeClickGrid (exactTimings, positions, {});
        // These compare pointers: the same objects must come back, not equal copies.
        EXPECT_EQ (grid.timings, exactTimings);
        EXPECT_EQ (grid.positions, positions);

        // With one bar line there is no second one to give the bar a length to divide.
        const Grid none = MetronomeController::makeClickGrid (makeBarLines ({ 1.0 }), {}, {});
        EXPECT_EQ (none.timings, nullptr);
    }
}

TEST (MetronomeController, ClicksEveryBeatOfABarListOnce)
{
    // A list with one entry per beat, beats 0.5 s apart in bars of four: the clicks fall on the
    // entries and nowhere else, as for the exact grid of the same beats, which also clicks the
    // closing bar line that the list does not have.
    std::vector<BarBeat> entries;
    std::vector<double> times;
    std::vector<uint32_t> barLines;
    for (int k = 0; k < 12; ++k)
    {
        const auto time = 0.25 + 0.5 * k;
        entries.push_back ({ (float) time, k / 4, k % 4 + 1 });
        // The entries store float times, so the exact grid gets the same rounding and both
        // renderings can be compared sample for sample.
        times.push_back ((double) (float) time);
        if (k % 4 == 0)
            barLines.push_back ((uint32_t) k);
    }
    // The closing bar line at 6.25 s has beat index 12; rendering 7 s is long enough to include
    // its click.
    times.push_back ((double) (float) (0.25 + 0.5 * 12));
    barLines.push_back (12);

    ClickRig clicks;
    clicks.source.setSubdivision (1);
    clicks.source.setUseBeatGrid (true);
    clicks.source.setEnabled (true);

    clicks.rig.beats.setBeatTimings (makeList (entries), false, nullptr, true);
    clicks.deliverCommands();
    const auto fromList = clicks.renderClickOffsets (7.0);

    auto exact = std::make_shared<BeatTimings>();
    exact->exactGrid = lyrevale::test::makeGrid (times, barLines);
    clicks.rig.beats.setBeatTimings (exact, false, nullptr, true);
    clicks.deliverCommands();
    const auto fromGrid = clicks.renderClickOffsets (7.0);

    // The sizes are asserted because the lines below index both vectors and step back from the end
    // of the second.
    ASSERT_EQ (fromList.size(), entries.size());
    ASSERT_EQ (fromGrid.size(), entries.size() + 1);
    EXPECT_EQ (fromList, std::vector<int> (fromGrid.begin(), fromGrid.end() - 1));
    for (size_t k = 0; k < entries.size(); ++k)
        EXPECT_NEAR (fromList[k], entries[k].time * rate, 1.0);
}

TEST (MetronomeController, ResendsTheBeatsOfABarListWhenTheTimeSignaturesChange)
{
    ClickRig clicks;
    clicks.source.setSubdivision (1);
    clicks.source.setUseBeatGrid (true);
    clicks.source.setEnabled (true);

    auto& rig = clicks.rig;
    rig.timeSignatures.setTree (lyrevale::test::makeTimeSigsTree ({ { 0.0, 4, 4, 0 } }), nullptr, true);
    rig.beats.setBeatTimings (makeBarLines ({ 0.0, 3.0, 6.0 }), false, nullptr, true);
    clicks.deliverCommands();
    // Two bars of 3 s with four beats each give a click every 0.75 s: eight, plus the closing bar
    // line at 6 s.
    EXPECT_EQ (clicks.renderClickOffsets (6.5).size(), 9u);

    // The beat timings aren't set again, so the change of signature alone must bring new beats:
    // three per bar, 1 s apart, make six clicks plus the closing one.
    rig.timeSignatures.setTree (lyrevale::test::makeTimeSigsTree ({ { 0.0, 3, 4, 0 } }), nullptr, true);
    clicks.deliverCommands();
    EXPECT_EQ (clicks.renderClickOffsets (6.5).size(), 7u);
}
