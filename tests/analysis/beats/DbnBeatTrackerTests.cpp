/*
 * Checks a beat tracker from its model tables up to whole decodes of synthetic activations. The
 * first tests read the state space, observation model and transition model of a tracker; the later
 * ones place peaks on known frames and expect beat times equal to frame / networkFps. beatFrames
 * yields the peak frames, makeActivations turns them into a curve, and the tracker or
 * viterbiDecode decodes it. process both fills the beat list and crops the activations it is
 * given, so a curve needed again has to be copied first.
 */
#include "analysis/beats/DbnBeatTracker.h"

#include <gtest/gtest.h>
#include <xtensor/xmath.hpp>
#include <xtensor/xview.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

namespace
{
constexpr double networkFps = 44100.0 / 512.0; // 86.1328125

// The tempo limits fix the beat lengths in frames: 60 / 215 * 86.13 = 24.04 and 60 / 55 * 86.13 =
// 93.96, which round to the 24 and 94 that the state-space test expects. Only the back-pointer
// budget can vary, so trackers made here differ in nothing that should alter a result.
DbnBeatTracker makeTracker (size_t maxBackPointerBytes = DbnBeatTracker::defaultMaxBackPointerBytes)
{
    return DbnBeatTracker (55.0, 215.0, 0, 100.0, 16.0, true, 0.05f, networkFps, maxBackPointerBytes);
}

/** A low floor with one sharp peak on each of the given frames, like a network's beat output. */
xt::xtensor<float, 1> makeActivations (size_t numFrames, const std::vector<size_t>& peakFrames, float floor = 0.06f)
{
    // peakFrames must not be empty, since front() and back() are read below. The default floor of
    // 0.06 lies above the 0.05f given to makeTracker and the 0.01 edges lie below it, so cropping
    // removes the edges but not the floor between beats.
    xt::xtensor<float, 1> a = xt::xtensor<float, 1>::from_shape ({ numFrames });
    a.fill (floor);
    // Quiet before the first beat and after the last, as music with a lead-in and a fade.
    for (size_t t = 0; t + 1 < peakFrames.front(); ++t)
        a (t) = 0.01f;
    // Starting two frames after the last peak leaves room for its 0.3 shoulder at p + 1. The
    // lead-in loop likewise stops before the shoulder at p - 1, and its t + 1 form avoids wrapping
    // below zero when the first peak is frame 0.
    for (size_t t = peakFrames.back() + 2; t < numFrames; ++t)
        a (t) = 0.01f;
    for (const auto p : peakFrames)
    {
        a (p) = 0.9f;
        // The guards keep peaks on the first or last frame inside the array, and std::max keeps a
        // shoulder from lowering a neighbouring peak.
        if (p > 0)
            a (p - 1) = std::max (a (p - 1), 0.3f);
        if (p + 1 < numFrames)
            a (p + 1) = std::max (a (p + 1), 0.3f);
    }
    return a;
}

/** Beat frames from a list of (from time, bpm) tempo sections, up to the given length in seconds. */
std::vector<size_t> beatFrames (double startSeconds, const std::vector<std::pair<double, double>>& sections,
                                double endSeconds)
{
    std::vector<size_t> frames;
    double t = startSeconds;
    while (t < endSeconds)
    {
        // The tempo is looked up afresh for each beat, and the last section whose start is not
        // after t wins, so sections must be in time order. The first one also serves times before
        // its own start.
        double bpm = sections.front().second;
        for (const auto& [from, sectionBpm] : sections)
            if (t >= from)
                bpm = sectionBpm;
        // Only the stored frame is rounded, not t, so rounding errors do not add up. At 120 BPM
        // from 0.5 s a beat lasts 43.07 frames, giving frames 43, 86, 129 and so on.
        frames.push_back ((size_t) std::lround (t * networkFps));
        t += 60.0 / bpm;
    }
    return frames;
}

// Takes the activations by value because process crops them in place. The list starts with a stale
// -1.0, so a test expecting no beats also proves that process clears what was there.
std::vector<double> track (const DbnBeatTracker& tracker, xt::xtensor<float, 1> activations)
{
    std::vector<double> beats { -1.0 };
    tracker.process (activations, beats);
    return beats;
}
} // namespace

TEST (DbnBeatTracker, StateSpaceHasOneBlockPerBeatLengthFrom24To94Frames)
{
    const auto tracker = makeTracker();
    const auto& space = tracker.getStateSpace();

    EXPECT_EQ (space.numIntervals, 71);
    // One state per frame of each beat length: 24 + 25 + ... + 94 = 71 * (24 + 94) / 2 = 4189.
    // Block 0 takes states 0 to 23, so block 1 starts at 24.
    EXPECT_EQ (space.numStates, 4189);
    ASSERT_EQ (space.intervals.size(), 71u);
    EXPECT_EQ (space.intervals (0), 24);
    EXPECT_EQ (space.intervals (70), 94);
    EXPECT_EQ (space.firstStates (1), 24);
    EXPECT_EQ (space.lastStates (70), 4188);

    for (int32_t b = 0; b < space.numIntervals; ++b)
    {
        EXPECT_EQ (space.lastStates (b) - space.firstStates (b) + 1, space.intervals (b));
        EXPECT_EQ (space.statePositions (space.firstStates (b)), 0.0);
        EXPECT_LT (space.statePositions (space.lastStates (b)), 1.0);
    }

    const auto& beatStates = tracker.getObservationModel().pointers;
    // A beat of n frames has n / 16 beat states, rounded up: 9 lengths with 2, 16 with 3, 16 with
    // 4, 16 with 5 and 14 with 6, which makes 18 + 48 + 64 + 80 + 84 = 294.
    EXPECT_EQ (std::accumulate (beatStates.begin(), beatStates.end(), 0), 294);
}

TEST (DbnBeatTracker, BeatStatesAreThoseBelowOneSixteenthOfTheBeat)
{
    const auto tracker = makeTracker();
    const auto& space = tracker.getStateSpace();
    const auto& beatStates = tracker.getObservationModel().pointers;

    struct Case
    {
        int interval, position, expectedBeatState;
    };
    // Position exactly 1/16 (2/32, 3/48) lies outside the beat.
    for (const auto& c : { Case { 32, 1, 1 }, Case { 32, 2, 0 }, Case { 48, 2, 1 }, Case { 48, 3, 0 },
                           Case { 24, 1, 1 }, Case { 24, 2, 0 }, Case { 94, 5, 1 }, Case { 94, 6, 0 } })
    {
        // Beat lengths rise by one frame per block, so length 32 is block 32 - 24 = 8. For length
        // 94 the limit is 94 / 16 = 5.875, which puts position 5 inside the beat and position 6
        // outside.
        const auto block = c.interval - space.intervals (0);
        EXPECT_EQ (beatStates (space.firstStates (block) + c.position), c.expectedBeatState)
            << "interval " << c.interval << ", position " << c.position;
    }
}

TEST (DbnBeatTracker, TransitionsMoveThroughTheBeatAndChangeTempoOnlyAtItsEnd)
{
    const auto tracker = makeTracker();
    const auto& space = tracker.getStateSpace();
    const auto& tm = tracker.getTransitionModel();

    // Transitions are grouped by the state they lead to: those into s occupy pointers(s) up to,
    // but not including, pointers(s + 1). The one extra entry closes the range of the last state.
    ASSERT_EQ (tm.pointers.size(), (size_t) space.numStates + 1);
    EXPECT_EQ (tm.pointers (space.numStates), tm.getNumTransitions());

    std::vector<bool> isFirst ((size_t) space.numStates, false);
    std::vector<bool> isLast ((size_t) space.numStates, false);
    for (int32_t b = 0; b < space.numIntervals; ++b)
    {
        isFirst[(size_t) space.firstStates (b)] = true;
        isLast[(size_t) space.lastStates (b)] = true;
    }

    std::map<int32_t, double> outgoingFromLastStates;
    for (int32_t s = 0; s < space.numStates; ++s)
    {
        const auto begin = tm.pointers (s), end = tm.pointers (s + 1);
        ASSERT_LT (begin, end) << "state " << s << " cannot be reached";

        // Inside a beat the only way in is from the frame before, with certainty. A first state is
        // entered from last states only, which is where the tempo may change.
        if (!isFirst[(size_t) s])
        {
            ASSERT_EQ (end - begin, 1);
            EXPECT_EQ (tm.prevStates (begin), s - 1);
            EXPECT_EQ (tm.probabilities (begin), 1.0);
            continue;
        }

        for (auto j = begin; j < end; ++j)
        {
            ASSERT_TRUE (isLast[(size_t) tm.prevStates (j)]);
            EXPECT_GT (tm.probabilities (j), 0.0);
            EXPECT_DOUBLE_EQ (tm.logProbabilities (j), std::log (tm.probabilities (j)));
            // The table is ordered by destination, so the probabilities leaving one state are
            // scattered over it. Summing them by source shows that each last state passes on its
            // whole probability.
            outgoingFromLastStates[tm.prevStates (j)] += tm.probabilities (j);
        }
    }

    ASSERT_EQ (outgoingFromLastStates.size(), (size_t) space.numIntervals);
    for (const auto& [state, total] : outgoingFromLastStates)
        EXPECT_NEAR (total, 1.0, 1e-12) << "from state " << state;

    const auto matrix = BeatTransitionModel::makeTempoChangeMatrix (space, 100.0);
    const auto lastBlock = (size_t) space.numIntervals - 1;
    for (size_t i = 0; i <= lastBlock; ++i)
    {
        EXPECT_GT (matrix (i, i), 0.0) << "block " << i << " cannot hold its tempo";
        EXPECT_NEAR (xt::sum (xt::row (matrix, (long) i))(), 1.0, 1e-12);
    }
    // Big tempo jumps are impossible, not merely unlikely.
    EXPECT_EQ (matrix (0, lastBlock), 0.0);
    EXPECT_EQ (matrix (lastBlock, 0), 0.0);
}

TEST (DbnBeatTracker, ObservationDensitiesScoreBeatAndOtherStates)
{
    const auto tracker = makeTracker();
    xt::xtensor<float, 1> observations = { 0.5f, 0.1f };
    const auto d = tracker.getObservationModel().logDensities (observations);

    // Column 0 holds the other states and column 1 the beat states. What the beat leaves over is
    // shared among the remaining 15 of 16 parts, here (1 - 0.5) / 15.
    EXPECT_DOUBLE_EQ (d (0, 0), std::log (0.5 / 15.0));
    EXPECT_DOUBLE_EQ (d (0, 1), (double) std::log (0.5f));
    // 0.1f is widened before the subtraction, while the beat column takes its logarithm in float.
    // EXPECT_DOUBLE_EQ allows only a few units in the last place of a double, so the precision of
    // each step matters.
    EXPECT_DOUBLE_EQ (d (1, 0), std::log ((1.0 - (double) 0.1f) / 15.0));
    EXPECT_DOUBLE_EQ (d (1, 1), (double) std::log (0.1f));
}

TEST (DbnBeatTracker, DecodesSteadyAndChangingTempoOntoThePeakFrames)
{
    const auto tracker = makeTracker();

    struct Case
    {
        const char* name;
        std::vector<std::pair<double, double>> sections;
    };
    // These tempos do not give whole frames per beat: 100 BPM is 51.68 frames and 140 BPM is
    // 36.91. Even a steady tempo therefore makes the path switch between neighbouring beat
    // lengths.
    for (const auto& c : { Case { "120 BPM", { { 0.0, 120.0 } } }, Case { "97 BPM", { { 0.0, 97.0 } } },
                           Case { "100 then 140 BPM", { { 0.0, 100.0 }, { 15.0, 140.0 } } },
                           Case { "180 then 150 BPM", { { 0.0, 180.0 }, { 12.0, 150.0 } } } })
    {
        SCOPED_TRACE (c.name);
        const double seconds = 30.0;
        const auto peaks = beatFrames (0.5, c.sections, seconds - 0.5);
        const auto beats = track (tracker, makeActivations ((size_t) (seconds * networkFps), peaks));

        ASSERT_EQ (beats.size(), peaks.size());
        for (size_t i = 0; i < peaks.size(); ++i)
            EXPECT_DOUBLE_EQ (beats[i], (double) peaks[i] / networkFps) << "beat " << i;
    }
}

TEST (DbnBeatTracker, QuietEdgesAreCroppedAndTheOffsetKept)
{
    const auto tracker = makeTracker();
    const size_t numFrames = 2000;
    auto peaks = beatFrames (5.0, { { 0.0, 120.0 } }, 15.0);
    auto activations = makeActivations (numFrames, peaks);

    // Below the threshold before the music starts (the helper's lead-in) and after it ends.
    for (size_t t = peaks.back() + 2; t < numFrames; ++t)
        activations (t) = 0.0f;

    std::vector<double> beats;
    tracker.process (activations, beats);

    // The kept range runs from the shoulder before the first peak to the one after the last. With
    // peaks from frame 431 to 1249 that is frames 430 to 1250, or 821 frames.
    EXPECT_EQ (activations.size(), peaks.back() + 2 - (peaks.front() - 1)) << "activations are cropped in place";
    ASSERT_EQ (beats.size(), peaks.size());
    // Beat times count from the start of the uncropped input. Without adding back the 430 dropped
    // frames, the first beat would come out at frame 1.
    EXPECT_DOUBLE_EQ (beats.front(), (double) peaks.front() / networkFps);
    EXPECT_DOUBLE_EQ (beats.back(), (double) peaks.back() / networkFps);
}

TEST (DbnBeatTracker, NothingAboveTheThresholdGivesNoBeats)
{
    const auto tracker = makeTracker();
    for (const auto level : { 0.0f, 0.049f })
    {
        xt::xtensor<float, 1> activations = xt::xtensor<float, 1>::from_shape ({ 500 });
        activations.fill (level);
        EXPECT_TRUE (track (tracker, activations).empty()) << level;
    }
    EXPECT_TRUE (track (tracker, xt::xtensor<float, 1>::from_shape ({ 0 })).empty());
}

TEST (DbnBeatTracker, BeatRunsAtTheVeryEdgesAndTiesKeepTheEarlierFrame)
{
    const auto tracker = makeTracker();

    // The first and last frames are beats: the decoded path starts and ends in beat states.
    const size_t period = 43;
    std::vector<size_t> peaks;
    for (size_t p = 0; p <= 20 * period; p += period)
        peaks.push_back (p);
    auto activations = makeActivations (peaks.back() + 1, peaks);

    // A run holding two equal maxima: the earlier frame is the beat.
    activations (10 * period + 1) = 0.9f;

    const auto beats = track (tracker, activations);
    ASSERT_EQ (beats.size(), peaks.size());
    EXPECT_DOUBLE_EQ (beats.front(), 0.0);
    EXPECT_DOUBLE_EQ (beats.back(), (double) peaks.back() / networkFps);
    EXPECT_DOUBLE_EQ (beats[10], (double) (10 * period) / networkFps);
}

TEST (DbnBeatTracker, SegmentedDecodingGivesExactlyTheSinglePassPath)
{
    // Long songs are decoded in segments to bound the back-pointer memory; the result must not
    // change with the segment length, including segments of one frame and uneven last segments.
    const auto reference = makeTracker();
    const auto& hmm = reference.getHiddenMarkovModel();
    const auto numStates = (size_t) reference.getStateSpace().numStates;

    auto activations = makeActivations (700, beatFrames (0.2, { { 0.0, 128.0 }, { 4.0, 90.0 } }, 8.0));
    for (size_t t = 0; t < activations.size(); t += 7)
        activations (t) = std::min (0.95f, activations (t) + 0.2f); // some off-beat clutter

    // The budget of 1 GiB far exceeds the 700 * 4189 * 2 = 5,864,600 bytes of back pointers, so
    // this decode serves as the single-pass reference.
    const auto whole = viterbiDecode (hmm, activations, { size_t { 1 } << 30, {}, 0 });
    ASSERT_EQ (whole.path.size(), activations.size());

    // 699 leaves a last segment of one frame, 1 makes every segment a single frame, and 700 fits
    // the song exactly.
    for (const size_t framesPerSegment : { 1, 7, 100, 699, 700 })
    {
        const auto segmented =
            viterbiDecode (hmm, activations, { framesPerSegment * numStates * sizeof (int16_t), {}, 0 });
        EXPECT_EQ (segmented.path, whole.path) << framesPerSegment << " frames per segment";
        // The comparison is exact on purpose: splitting the song may change where back pointers
        // are kept, but not the arithmetic of the scores.
        EXPECT_EQ (segmented.logProbability, whole.logProbability);
    }

    std::vector<double> segmentedBeats, wholeBeats;
    // Each tracker needs its own copy, because the first process call would hand cropped
    // activations to the second.
    auto a1 = activations, a2 = activations;
    makeTracker (100 * numStates * sizeof (int16_t)).process (a1, segmentedBeats);
    reference.process (a2, wholeBeats);
    EXPECT_EQ (segmentedBeats, wholeBeats);
}

TEST (DbnBeatTracker, CacheSizedSegmentsGiveExactlyTheSinglePassPath)
{
    // By default a song is decoded in segments small enough for the processor's cache, whatever the
    // budget; neither that size, the budget nor a short last segment may change the path.
    const auto reference = makeTracker();
    const auto& hmm = reference.getHiddenMarkovModel();
    const auto frameBytes = (size_t) reference.getStateSpace().numStates * sizeof (int16_t);

    auto activations =
        makeActivations (4321, beatFrames (0.3, { { 0.0, 100.0 }, { 15.0, 140.0 }, { 35.0, 75.0 } }, 49.0));
    for (size_t t = 0; t < activations.size(); t += 5)
        activations (t) = std::min (0.95f, activations (t) + 0.25f);

    const auto whole = viterbiDecode (hmm, activations, { size_t { 1 } << 30, {}, 0 });
    ASSERT_EQ (whole.path.size(), activations.size());

    struct Case
    {
        size_t budgetFrames, segmentFrames;
    };
    // The cases vary which limit is the smaller. 500 leaves a last segment of 321 frames and 4320
    // one of a single frame; in { 400, 500 } and { 100, 5000 } the budget is below the segment
    // size.
    for (const auto& c : { Case { 1u << 20, 500 }, // the defaults' shape
                           Case { 1u << 20, 333 }, Case { 400, 500 }, Case { 4321, 4320 }, Case { 100, 5000 } })
    {
        const auto segmented =
            viterbiDecode (hmm, activations, { c.budgetFrames * frameBytes, {}, c.segmentFrames * frameBytes });
        EXPECT_EQ (segmented.path, whole.path) << c.budgetFrames << " / " << c.segmentFrames;
        EXPECT_EQ (segmented.logProbability, whole.logProbability);
    }

    const auto byDefault = viterbiDecode (hmm, activations);
    EXPECT_EQ (byDefault.path, whole.path);
}

TEST (DbnBeatTracker, ExactZerosAndOnesDoNotSpoilTheDecode)
{
    // A silent gap of exact zeros longer than the slowest beat: no beat state may be entered there,
    // so without care no path stays finite and every beat of the song is lost.
    const auto tracker = makeTracker();
    const auto peaks = beatFrames (0.5, { { 0.0, 120.0 } }, 29.5);
    auto activations = makeActivations ((size_t) (30 * networkFps), peaks);
    // An activation of 0 gives a beat state log(0), minus infinity, if taken literally. The gap of
    // 200 frames exceeds the longest beat of 94, so no path can cross it without meeting a beat
    // state. The exact ones set below do the same to the other states, whose share becomes 1 - 1 =
    // 0.
    for (size_t t = 900; t < 1100; ++t)
        activations (t) = 0.0f;
    for (const auto p : peaks)
        if (p > 1200)
            activations (p) = 1.0f;

    const auto beats = track (tracker, activations);
    for (const auto p : peaks)
    {
        if (p > 850 && p < 1150) // the beat on either side of the gap may lean towards it
            continue;
        // Written as the same division the other tests expect, so that the exact == below can
        // match. The number of beats is left unchecked, since the decoder may place beats of its
        // own inside the gap.
        const auto time = (double) p / networkFps;
        EXPECT_TRUE (std::any_of (beats.begin(), beats.end(), [time] (double b) { return b == time; }))
            << "no beat at frame " << p;
    }

    // The undefined value must also give finite densities, as one NaN would spread through the
    // path scores that build on it.
    const auto d = tracker.getObservationModel().logDensities (xt::xtensor<float, 1> { 0.0f, 1.0f, NAN });
    EXPECT_TRUE (xt::all (xt::isfinite (d)));
}

TEST (DbnBeatTracker, AStopRequestEndsTheDecodeWithoutBeats)
{
    const auto tracker = makeTracker();
    int asked = 0;
    auto activations = makeActivations (3000, beatFrames (0.5, { { 0.0, 120.0 } }, 34.0));
    std::vector<double> beats;
    // The request answers no 100 times and yes on the 101st call. A count of exactly 101 shows
    // that decoding asked often enough to notice and did not ask again after the yes.
    tracker.process (activations, beats, [&asked] { return ++asked > 100; });
    EXPECT_TRUE (beats.empty());
    EXPECT_EQ (asked, 101);
}
