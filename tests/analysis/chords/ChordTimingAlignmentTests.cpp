/*
 * Checks how chord start times are moved onto beats, on an exact beat grid and on a plain bar
 * list. Most tests go through `tidied`, which builds a track, makes timing entries from it, aligns
 * them and reads the starts back from the same track. Starts snap to the nearest beat, may then be
 * pulled onto a downbeat, and are kept apart so that their order survives. The last test calls
 * `tidyUpChordTimings` instead, to check its undo behaviour.
 */
#include "analysis/chords/ChordTimingAlignment.h"

#include "document/Identifiers.h"
#include "support/BeatGridFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using lyrevale::test::BeatGridModels;

/** A chord track with one marker per start time, each ending where the next begins. */
juce::ValueTree makeChordTrack (const std::vector<double>& starts)
{
    // The last marker has no successor to end at, so it gets a length of one second.
    juce::ValueTree track (IDs::Chords);
    for (size_t i = 0; i < starts.size(); ++i)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, starts[i], nullptr);
        marker.setProperty (IDs::endTime, i + 1 < starts.size() ? starts[i + 1] : starts[i] + 1.0, nullptr);
        track.appendChild (marker, nullptr);
    }
    return track;
}

std::vector<double> startTimes (const juce::ValueTree& track)
{
    std::vector<double> times;
    for (const auto& marker : track)
        times.push_back ((double) marker.getProperty (IDs::startTime));
    return times;
}

/** Bars of four beats 0.5 s apart from 0 s, as an exact grid or as a plain bar list in 4/4. */
void loadFourFourBars (BeatGridModels& models, bool exact)
{
    // Six bars of four beats cover 0 to 12 s, the same span as the seven bar lines below. The bar
    // list holds no beats, so these must follow from the 4/4 time signature.
    if (exact)
        models.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 6), 12.0, { TimeSignature { 0.0, 4, 4, 0, false } });
    else
        models.loadBarList ({ 0.0, 2.0, 4.0, 6.0, 8.0, 10.0, 12.0 }, 12.0, { TimeSignature { 0.0, 4, 4, 0, false } });
}

// Works because a `ValueTree` is a handle to shared data: aligning the entries changes the markers
// that `track` refers to, and no undo manager is involved.
std::vector<double> tidied (BeatGridModels& models, const std::vector<double>& starts, double spacing = 0.01)
{
    const auto track = makeChordTrack (starts);
    auto entries = makeChordTimingEntries (track);
    alignChordsToBeats (entries, spacing, nullptr, models.beats);
    return startTimes (track);
}
} // namespace

TEST (ChordTimingAlignment, SnapsToTheNearestBeatOfAOneBarGrid)
{
    BeatGridModels models;
    // Five beats with downbeats at indices 0 and 4 make a single bar, the smallest grid with a bar
    // length.
    models.loadExactGrid (lyrevale::test::makeGrid ({ 0.0, 0.5, 1.0, 1.5, 2.0 }, { 0, 4 }), 2.0, {});

    EXPECT_EQ (tidied (models, { 0.74 }), std::vector<double> { 0.5 });
    EXPECT_EQ (tidied (models, { 0.75 }), std::vector<double> { 1.0 }); // a tie goes to the later beat
    EXPECT_EQ (tidied (models, { 0.0, 1.3 }), (std::vector<double> { 0.0, 1.5 }));
    EXPECT_EQ (tidied (models, { 0.0 }), std::vector<double> { 0.0 }); // never moved

    // Two chords on one beat: the second is put half a beat later, or the spacing when that is more.
    EXPECT_EQ (tidied (models, { 0.9, 1.1 }, 0.1), (std::vector<double> { 1.0, 1.25 }));
    // Both chords snap to 1.0. Half a beat is 0.25, so a spacing of 0.1 gives 1.25 above, while
    // 0.375 is larger and gives 1.375.
    EXPECT_EQ (tidied (models, { 0.9, 1.1 }, 0.375), (std::vector<double> { 1.0, 1.375 }));
}

TEST (ChordTimingAlignment, ChordsBesideABarLineArePulledOntoTheDownbeat)
{
    struct Case
    {
        const char* what;
        std::vector<double> starts, expected;
    };
    // Bar lines lie at 0, 2, 4 and so on. A pull needs a chord that snapping moved away from the
    // downbeat: 3.6 goes early to 3.5 and then to 4.0, and 4.4 goes late to 4.5 and then back to
    // 4.0. In contrast, 9.4 moves late onto the last beat, 9.5, and stays. If 3.6 and 4.4 compete
    // for 4.0, the second gets it and the first keeps 3.5.
    const Case cases[] = {
        { "snapped early to the last beat", { 0.0, 3.6 }, { 0.0, 4.0 } },
        { "a chord on the downbeat blocks it", { 0.0, 3.6, 4.0 }, { 0.0, 3.5, 4.0 } },
        { "snapped late to the second beat", { 0.0, 4.4 }, { 0.0, 4.0 } },
        { "already on the last beat stays", { 0.0, 3.5 }, { 0.0, 3.5 } },
        { "already on the second beat stays", { 0.0, 4.5 }, { 0.0, 4.5 } },
        { "one pull per bar", { 0.0, 3.6, 6.4, 9.4 }, { 0.0, 4.0, 6.0, 9.5 } },
        { "two chords on the downbeat keep their order", { 0.0, 1.9, 2.2, 2.6 }, { 0.0, 2.0, 2.25, 2.5 } },
        { "a late chord wins over an early one", { 0.0, 3.6, 4.4 }, { 0.0, 3.5, 4.0 } },
    };

    for (const auto exact : { true, false })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.what << (exact ? ", exact grid" : ", bar list"));
            BeatGridModels models;
            loadFourFourBars (models, exact);
            EXPECT_EQ (tidied (models, c.starts), c.expected);
        }
}

TEST (ChordTimingAlignment, TimesComeOutStrictlyIncreasing)
{
    for (const auto exact : { true, false })
    {
        BeatGridModels models;
        loadFourFourBars (models, exact);
        // Four starts from 0.26 to 0.33 all have 0.5 as their nearest beat, three crowd around
        // 6.0, and 30.0 lies far beyond the last bar at 12.0.
        const auto times = tidied (models, { 0.0, 0.26, 0.3, 0.31, 0.33, 5.99, 6.0, 6.01, 11.9, 30.0 });
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GT (times[i], times[i - 1]) << i << (exact ? " exact" : " bar list");
    }
}

TEST (ChordTimingAlignment, TidyUpIsOneUndoStepAndEmptyCasesChangeNothing)
{
    BeatGridModels models;
    loadFourFourBars (models, true);

    const auto track = makeChordTrack ({ 0.0, 1.1, 3.6, 4.4, 7.2 });
    // A deep copy is needed, as a plain copy of the tree would change along with the track.
    const auto before = track.createCopy();
    juce::UndoManager undo;

    // A separate edit goes first, so that a tidy-up joining its transaction would show: one undo
    // would then revert both and miss `afterEdit`.
    undo.beginNewTransaction ("earlier edit");
    track.getChild (4).setProperty (IDs::startTime, 7.3, &undo);
    const auto afterEdit = track.createCopy();

    tidyUpChordTimings (track, 0.01, undo, models.beats);
    // 4.4 takes the downbeat at 4.0, which leaves 3.6 on 3.5; the edited 7.3 goes to 7.5.
    EXPECT_EQ (startTimes (track), (std::vector<double> { 0.0, 1.0, 3.5, 4.0, 7.5 }));
    EXPECT_EQ (undo.getUndoDescription(), tidyUpTimingsName);

    const auto tidiedTrack = track.createCopy();
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (track.isEquivalentTo (afterEdit));
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (track.isEquivalentTo (tidiedTrack));
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (track.isEquivalentTo (before));

    // An empty track records nothing; a song without any bar leaves its chords where they are.
    undo.clearUndoHistory();
    tidyUpChordTimings (juce::ValueTree (IDs::Chords), 0.01, undo, models.beats);
    EXPECT_FALSE (undo.canUndo());

    // Nothing is loaded into these models, so there is no beat to snap to and no undo step may
    // appear.
    BeatGridModels noBars;
    const auto loose = makeChordTrack ({ 0.0, 1.1, 3.6 });
    tidyUpChordTimings (loose, 0.01, undo, noBars.beats);
    EXPECT_EQ (startTimes (loose), (std::vector<double> { 0.0, 1.1, 3.6 }));
    EXPECT_FALSE (undo.canUndo());
}
