#pragma once

#include "analysis/beats/DbnBeatTracker.h"

#include <functional>
#include <vector>

/** A second look at the metrical level the DBN tracker chose, with the network's downbeats.

    In a waltz whose second and third beats are soft the tracker can settle on two beats to the bar,
    one on the downbeat and one between the second and the third beat (a beat 3:2 of the true one).
    The downbeat output then gives it away: it alternates strong and weak on the tracked beats, while
    on a grid at one and a half times their tempo it is strong on every third beat. Songs in 6/8 and
    12/8, whose bars hold three quarter notes too, show the latter as well but do not alternate as
    plainly, and songs in 4/4 alternate no more than they do every four beats.

    Thresholds were chosen on the song factory's training songs, with no metre losing.
*/
struct MetricalLevelCheck
{
    /** Tempo of the alternative grid relative to the tracked one, and the span searched around it. */
    static constexpr double alternativeTempoRatio = 1.5;
    static constexpr double alternativeTempoSpan = 1.08;

    /** How much stronger the downbeat output must be on every other tracked beat than on the rest,
        and how much more that is than every fourth beat's contrast. */
    static constexpr float minimumTwoBeatContrast = 0.1f;
    static constexpr float minimumContrastOverFourBeats = 0.1f;

    /** On the alternative grid: every third beat's contrast must reach this and come within
        maximumContrastGain of the tracked beats' two-beat contrast. */
    static constexpr float minimumThreeBeatContrast = 0.1f;
    static constexpr float maximumContrastGain = 0.1f;

    /** The most the alternative grid's best path may cost, in log-probability per frame. */
    static constexpr double maximumCostPerFrame = 0.2;

    /** The fewest beats either grid needs before the check looks at it. */
    static constexpr size_t minimumBeats = 6;

    /** The strongest contrast, over the phases of a period of `period` values, between the mean of the
        values at that phase and the mean of the others; -1 when there are too few values. */
    static float periodicContrast (const std::vector<float>& values, int period);

    /** Beats (seconds, as DbnBeatTracker::process() gives them, no offset) at the level the downbeats
        support: the tracked beats, or the best beats at one and a half times their tempo. The
        activations are the ones the tracker decoded (uncropped, at the tracker's frame rate), and
        trackedScore the log-probability per frame that decode reported. A stop keeps the tracked beats.
    */
    static std::vector<double> choose (const DbnBeatTracker& tracker, const std::vector<float>& beatActivations,
                                       const std::vector<float>& downbeatActivations, const std::vector<double>& beats,
                                       double trackedScore, const std::function<bool()>& shouldStop = {});
};
