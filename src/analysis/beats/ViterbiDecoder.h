#pragma once

#include "analysis/beats/HiddenMarkovModel.h"

#include <xtensor/xtensor.hpp>

#include <cstddef>
#include <cstdint>
#include <functional>

/** The most likely state sequence; an empty path means that decoding failed or was stopped. */
struct ViterbiResult
{
    xt::xtensor<int32_t, 1> path;
    double logProbability = 0.0;
};

/** How a decode may use memory and when it should give up. */
struct ViterbiLimits
{
    /** Enough for a six-minute song in one table at the beat network's frame rate. */
    static constexpr size_t defaultMaxBackPointerBytes = size_t { 256 } << 20;

    /** A segment's back-pointer table that stays in the processor's cache while it is written and
        traced (about 500 frames of the beat tracker's 4189 states).
    */
    static constexpr size_t defaultSegmentBytes = size_t { 4 } << 20;

    /** Upper bound of the back-pointer table (16-bit state numbers, one per frame and
        state). Longer sequences are decoded in segments: the forward pass keeps the score vector at
        every segment start and each segment's back-pointers are recomputed from there while tracing
        back, which costs a second forward pass but gives exactly the same path.
    */
    size_t maxBackPointerBytes = defaultMaxBackPointerBytes;

    /** Asked once per frame, from the decoding thread; true stops the decode with an empty path. */
    std::function<bool()> shouldStop;

    /** The most one segment's table may hold when the sequence needs more than one: longer
        sequences are decoded in segments of this size (within the budget above). 0 makes the
        segments as long as the budget allows.
    */
    size_t segmentBytes = defaultSegmentBytes;
};

/** Log-domain Viterbi decoding of the observations (one activation per frame). Writes
    "ERROR: -inf log probability during Viterbi decoding cannot find a valid path" to the standard
    error stream and returns an empty path when no path has a finite probability.
*/
ViterbiResult viterbiDecode (const HiddenMarkovModel& model, const xt::xtensor<float, 1>& observations,
                             const ViterbiLimits& limits = {});
