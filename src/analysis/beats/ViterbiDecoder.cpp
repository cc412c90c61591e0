#include "analysis/beats/ViterbiDecoder.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <vector>

namespace detail::viterbi
{
/** One frame of the forward recursion: scores of every state after frame t, and (when asked) the
    best predecessor of each.
*/
struct ForwardStep
{
    const int32_t* pointers;
    const int32_t* prevStates;
    const double* logProbabilities;
    const int32_t* densityColumn;
    const double* densities; // frames x 2
    int32_t numStates;

    void operator() (size_t t, const double* previous, double* current, int16_t* backPointers) const
    {
        const double* frameDensities = densities + 2 * t;
        for (int32_t s = 0; s < numStates; ++s)
        {
            const double density = frameDensities[densityColumn[s]];
            const int32_t begin = pointers[s], end = pointers[s + 1];

            // A state none of whose candidates beats the lowest finite score still points to a real
            // state, so a trace through it stays inside the state space.
            double best = std::numeric_limits<double>::lowest();
            int32_t candidate = prevStates[begin];

            for (int32_t j = begin; j < end; ++j)
            {
                const double v = previous[prevStates[j]] + logProbabilities[j] + density;
                if (v > best)
                {
                    best = v;
                    candidate = prevStates[j];
                }
            }

            current[s] = best;
            if (backPointers != nullptr)
                backPointers[s] = (int16_t) candidate;
        }
    }
};
} // namespace detail::viterbi

ViterbiResult viterbiDecode (const HiddenMarkovModel& model, const xt::xtensor<float, 1>& observations,
                             const ViterbiLimits& limits)
{
    const auto& transitions = *model.transitionModel;
    const auto numStates = (size_t) transitions.stateSpace.numStates;
    const auto numFrames = observations.size();
    jassert (numStates <= (size_t) std::numeric_limits<int16_t>::max());

    ViterbiResult result;
    if (numFrames == 0 || numStates == 0)
        return result;

    const auto densities = model.observationModel->logDensities (observations);
    const detail::viterbi::ForwardStep step { transitions.pointers.data(),
                                              transitions.prevStates.data(),
                                              transitions.logProbabilities.data(),
                                              model.observationModel->pointers.data(),
                                              densities.data(),
                                              (int32_t) numStates };

    const auto stopRequested = [&limits] { return limits.shouldStop && limits.shouldStop(); };

    // A table the size of the whole song is written once and read once, from memory, and its pages
    // are faulted in one by one; a table of a few megabytes stays in the processor's cache while it
    // is written and traced, which more than pays for the second forward pass it costs.
    const auto bytesPerFrame = numStates * sizeof (int16_t);
    auto framesPerSegment = std::max<size_t> (1, limits.maxBackPointerBytes / bytesPerFrame);
    if (limits.segmentBytes > 0)
        framesPerSegment = std::min (framesPerSegment, std::max<size_t> (1, limits.segmentBytes / bytesPerFrame));
    const auto numSegments = (numFrames + framesPerSegment - 1) / framesPerSegment;

    std::vector<double> previous (numStates), current (numStates);
    for (size_t s = 0; s < numStates; ++s)
        previous[s] = std::log (model.initialDistribution (s));

    // Scores just before each segment starts. With one segment that is only the start itself and the
    // forward pass below runs once, during the trace.
    std::vector<std::vector<double>> segmentStarts { previous };
    std::vector<double> finalScores;

    if (numSegments > 1)
    {
        for (size_t t = 0; t < numFrames; ++t)
        {
            if (stopRequested())
                return {};
            if (t > 0 && t % framesPerSegment == 0)
                segmentStarts.push_back (previous);
            step (t, previous.data(), current.data(), nullptr);
            previous.swap (current);
        }
        finalScores = previous;
    }

    result.path = xt::xtensor<int32_t, 1>::from_shape ({ numFrames });
    xt::xtensor<int16_t, 2> backPointers;

    for (auto segment = numSegments; segment-- > 0;)
    {
        const auto begin = segment * framesPerSegment;
        const auto end = std::min (numFrames, begin + framesPerSegment);
        backPointers.resize ({ end - begin, numStates });

        previous = segmentStarts[segment];
        for (size_t t = begin; t < end; ++t)
        {
            if (stopRequested())
                return {};
            step (t, previous.data(), current.data(), &backPointers (t - begin, 0));
            previous.swap (current);
        }

        if (segment == numSegments - 1)
        {
            if (numSegments == 1)
                finalScores = previous;

            const auto best = std::max_element (finalScores.begin(), finalScores.end());
            result.logProbability = *best;
            if (!std::isfinite (result.logProbability))
            {
                std::cerr << "ERROR: -inf log probability during Viterbi decoding cannot find a valid path"
                          << std::endl;
                return {};
            }
            result.path (numFrames - 1) = (int32_t) std::distance (finalScores.begin(), best);
        }

        for (auto t = end - 1; t > begin; --t)
            result.path (t - 1) = backPointers (t - begin, (size_t) result.path (t));
        if (begin > 0)
            result.path (begin - 1) = backPointers (0, (size_t) result.path (begin));
    }

    return result;
}
