/*
 * Decides whether tracked beats give way to a grid about one and a half times as fast. The cheap
 * tests on the tracked beats come first; only if they pass are the same activations decoded again,
 * by a second tracker confined to the faster tempo. The downbeat output is then read at the new
 * beats and its contrast compared with the old one. A test that fails returns the tracked beats
 * unchanged.
 */
#include "analysis/beats/MetricalLevelCheck.h"

#include "analysis/beats/BeatActivationModel.h"

#include <algorithm>
#include <cmath>

namespace detail::metricallevel
{
// Needs at least two beats, which choose() ensures with its minimumBeats test before calling.
double medianInterval (const std::vector<double>& beats)
{
    std::vector<double> intervals;
    for (size_t i = 1; i < beats.size(); ++i)
        intervals.push_back (beats[i] - beats[i - 1]);
    std::sort (intervals.begin(), intervals.end());
    const auto n = intervals.size();
    return n % 2 == 1 ? intervals[n / 2] : 0.5 * (intervals[n / 2 - 1] + intervals[n / 2]);
}

double decode (const DbnBeatTracker& tracker, const std::vector<float>& activations, std::vector<double>& beats,
               const std::function<bool()>& shouldStop)
{
    auto frames = xt::xtensor<float, 1>::from_shape ({ activations.size() });
    std::copy (activations.begin(), activations.end(), frames.begin());
    double logProbabilityPerFrame = 0.0;
    tracker.process (frames, beats, shouldStop, &logProbabilityPerFrame);
    return logProbabilityPerFrame;
}
} // namespace detail::metricallevel

float MetricalLevelCheck::periodicContrast (const std::vector<float>& values, int period)
{
    double best = -1.0;
    // Each phase is tried because the first beat need not be a strong one: 0.1, 0.9, 0.1, 0.9 with
    // period 2 gives -0.8 at phase 0 and 0.8 at phase 1, so 0.8 is returned.
    for (int phase = 0; phase < period; ++phase)
    {
        double inside = 0.0, outside = 0.0;
        size_t numInside = 0, numOutside = 0;
        for (size_t i = 0; i < values.size(); ++i)
        {
            if ((int) (i % (size_t) period) == phase)
            {
                inside += values[i];
                ++numInside;
            }
            else
            {
                outside += values[i];
                ++numOutside;
            }
        }
        if (numInside > 0 && numOutside > 0)
            best = std::max (best, inside / (double) numInside - outside / (double) numOutside);
    }
    return (float) best;
}

std::vector<double> MetricalLevelCheck::choose (const DbnBeatTracker& tracker, const std::vector<float>& activations,
                                                const std::vector<float>& downbeats, const std::vector<double>& beats,
                                                double trackedScore, const std::function<bool()>& shouldStop)
{
    using namespace detail::metricallevel;

    if (beats.size() < minimumBeats || downbeats.empty())
        return beats;

    const auto fps = tracker.getFramesPerSecond();
    const auto tracked = BeatActivationModel::downbeatStrengthsAtBeats (downbeats, beats, fps);
    const auto twoBeatContrast = periodicContrast (tracked, 2);
    // The second condition rules out a four-beat pattern, which also shows up at period 2: values
    // repeating 1, 0, 0, 0 have contrast 0.5 over two beats but 1 over four, so the tracked beats
    // stay.
    if (twoBeatContrast <= minimumTwoBeatContrast
        || twoBeatContrast <= periodicContrast (tracked, 4) + minimumContrastOverFourBeats)
        return beats;

    // Beats 0.6 s apart are 100 BPM, so the second search centres on 150 BPM and runs from about
    // 138.9 to 162, cut below to the tracker's own limits.
    const auto bpm = 60.0 / medianInterval (beats) * alternativeTempoRatio;
    const auto lowest = bpm / alternativeTempoSpan, highest = bpm * alternativeTempoSpan;
    if (highest < tracker.getMinBpm() || lowest > tracker.getMaxBpm())
        return beats;

    const DbnBeatTracker alternativeTracker (std::max (tracker.getMinBpm(), lowest), std::min (tracker.getMaxBpm(), highest),
                                             0, tracker.getTransitionModel().transitionLambda,
                                             tracker.getObservationModel().observationLambda, true,
                                             tracker.getThreshold(), fps);
    // A narrow tempo range can round to no whole beat length in frames, which leaves no states to
    // decode.
    if (alternativeTracker.getStateSpace().numIntervals <= 0)
        return beats;

    std::vector<double> alternative;
    const auto alternativeScore = decode (alternativeTracker, activations, alternative, shouldStop);
    if ((shouldStop && shouldStop()) || alternative.size() < minimumBeats
        || trackedScore - alternativeScore >= maximumCostPerFrame)
        return beats;

    const auto threeBeatContrast =
        periodicContrast (BeatActivationModel::downbeatStrengthsAtBeats (downbeats, alternative, fps), 3);
    // The gain is bounded on one side only: with a two-beat contrast of 0.3, three-beat contrasts
    // of 0.2 and 0.35 are accepted, while 0.45 keeps the tracked beats.
    if (threeBeatContrast <= minimumThreeBeatContrast || threeBeatContrast - twoBeatContrast >= maximumContrastGain)
        return beats;

    return alternative;
}
