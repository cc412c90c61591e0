#include "analysis/beats/ExactBeatGridConstruction.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>

namespace ExactBeatGridConstructionDetail
{
constexpr double maxPaddedBeats = 2147483647.0;
constexpr int maxBeatsPerBar = 16;

bool isAllowedBeatsPerBar (int value) noexcept
{
    return value >= 1 && value <= maxBeatsPerBar;
}

bool isAllowedBeatUnit (int value) noexcept
{
    return value == 2 || value == 4 || value == 8 || value == 16;
}

/** Index of the beat nearest to a hint time; ties go to the earlier beat, and a time beyond every
    beat maps to the last one.
*/
int nearestBeatForHint (const double* beats, int numBeats, double time)
{
    const auto* end = beats + numBeats;
    auto index = (int) (std::lower_bound (beats, end, time) - beats);

    if (index == numBeats)
        index = numBeats - 1;

    if (index == 0)
        return 0;

    return time - beats[index - 1] > beats[index] - time ? index : index - 1;
}

/** How strongly the changes gather on one beat of the bar, from 0 (spread evenly) to 1 (all on
    one beat): the largest bin's share of the weight above the even share 1 / m, scaled to 0 .. 1.
    Unlike a plain spread of the bins it does not favour bars of fewer beats, whose bins hold more
    weight each by chance. A bar of one beat, or no weight at all, scores 0.
*/
double scoreHistogram (const std::vector<float>& bins)
{
    if (bins.size() < 2)
        return 0.0;

    double total = 0.0;
    for (auto b : bins)
        total += (double) b;

    if (!(total > 0.0))
        return 0.0;

    const auto even = 1.0 / (double) bins.size();
    const auto largest = (double) *std::max_element (bins.begin(), bins.end()) / total;
    return (largest - even) / (1.0 - even);
}

/** The network's downbeat for bars of m beats: the place in the bar (index modulo m) with the
    highest mean strength and its lead over the mean of the other places. Nothing when m is not
    usable or fewer than two bars of beats were heard.
*/
std::optional<DownbeatMetre> downbeatContrastFor (const float* strengths, int numBeats, int m)
{
    // A bar needs two of its beats heard at least twice over to compare places in it.
    if (strengths == nullptr || !isAllowedBeatsPerBar (m) || m < 2 || numBeats < 2 * m)
        return std::nullopt;

    std::vector<double> means ((size_t) m, 0.0);
    std::vector<int> counts ((size_t) m, 0);

    for (int i = 0; i < numBeats; ++i)
    {
        means[(size_t) (i % m)] += (double) strengths[i];
        ++counts[(size_t) (i % m)];
    }

    for (size_t p = 0; p < means.size(); ++p)
        means[p] /= (double) counts[p];

    const auto top = (size_t) (std::max_element (means.begin(), means.end()) - means.begin());
    double others = 0.0;

    for (size_t p = 0; p < means.size(); ++p)
        if (p != top)
            others += means[p];

    return DownbeatMetre { m, (int) top, means[top] - others / (double) (m - 1) };
}

/** A stretch of bars of one metre, from its first beat index on. */
struct MetreSegment
{
    size_t startBeat = 0;
    BarInfo metre;
};
} // namespace ExactBeatGridConstructionDetail

std::vector<double> beatsWithinSong (const std::vector<double>& beats, size_t sampleCount, int sampleRate)
{
    std::vector<double> within;
    if (sampleRate <= 0)
        return within;

    const double songSeconds = (double) sampleCount / sampleRate;
    std::copy_if (beats.begin(), beats.end(), std::back_inserter (within),
                  [songSeconds] (double t) { return t >= 0.0 && t < songSeconds; });
    return within;
}

ExactBeatTimes::Ptr extendBeatTimes (const std::vector<double>& t, double songLength)
{
    using namespace ExactBeatGridConstructionDetail;

    const auto n = t.size();

    if (n <= 1 || ExactBeatTimes::create (t, 0, n) == nullptr)
        return {};

    const auto headPeriod = std::max (t[1] - t[0], minimumExtrapolationPeriod);
    const auto tailPeriod = std::max (t[n - 1] - t[n - 2], minimumExtrapolationPeriod);

    const auto before = std::ceil (std::max (t[0], 0.0) / headPeriod) + extrapolatedBeatsBeyondSong;
    const auto after = std::ceil (std::max (songLength - t[n - 1], 0.0) / tailPeriod) + extrapolatedBeatsBeyondSong;

    // Written so that a song length that is not a number also refuses, instead of sizing the list from it.
    if (!((double) n + before + after <= maxPaddedBeats))
        return {};

    const auto numBefore = (size_t) before;
    const auto numAfter = (size_t) after;

    std::vector<double> times;
    times.reserve (numBefore + n + numAfter);

    for (auto k = numBefore; k > 0; --k)
        times.push_back (t[0] - (double) k * headPeriod);

    times.insert (times.end(), t.begin(), t.end());

    for (size_t k = 1; k <= numAfter; ++k)
        times.push_back (t[n - 1] + (double) k * tailPeriod);

    return ExactBeatTimes::create (std::move (times), numBefore, numBefore + n);
}

DownbeatMetre chooseMetreFromDownbeats (const float* strengths, int numBeats, const std::vector<int>& allowed)
{
    using namespace ExactBeatGridConstructionDetail;

    DownbeatMetre best;

    for (const auto m : allowed)
        if (const auto heard = downbeatContrastFor (strengths, numBeats, m))
            if (best.beatsPerBar == 0 || heard->contrast > best.contrast)
                best = *heard;

    return best;
}

int estimateBarPhase (const double* beats, int numBeats, const std::vector<double>& firstHints,
                      const std::vector<double>& secondHints, const std::vector<int>& allowed,
                      std::vector<int>* barStarts, int* phaseOut, const float* downbeatStrengths)
{
    using namespace ExactBeatGridConstructionDetail;

    // Section starts are part of the callers' interface but say nothing about the bar phase here.
    juce::ignoreUnused (secondHints);

    std::vector<int> hintBeats;

    if (beats != nullptr && numBeats > 0)
    {
        hintBeats.reserve (firstHints.size());

        for (auto x : firstHints)
            hintBeats.push_back (nearestBeatForHint (beats, numBeats, x));
    }

    const auto hintHistogram = [&hintBeats] (int m)
    {
        std::vector<float> bins ((size_t) m, 0.0f);

        for (size_t k = 0; k + 1 < hintBeats.size(); ++k)
            if (const auto i = hintBeats[k]; i != 0)
                bins[(size_t) (i % m)] += (float) std::min (2 * m, hintBeats[k + 1] - i);

        return bins;
    };

    // The network takes part only where it hears the bar at all; then each candidate's contrast
    // weighs against how clearly the chord changes gather on one beat of its bar.
    const auto heard = chooseMetreFromDownbeats (downbeatStrengths, numBeats, allowed);
    const auto networkTakesPart = heard.beatsPerBar != 0 && heard.contrast >= minimumDownbeatContrast;

    int chosen = 0;
    int chosenPhase = 0;
    double bestScore = 0.0;

    for (const auto m : allowed)
    {
        if (!isAllowedBeatsPerBar (m))
            continue;

        const auto bins = hintHistogram (m);
        const auto network = networkTakesPart ? downbeatContrastFor (downbeatStrengths, numBeats, m)
                                              : std::optional<DownbeatMetre>();
        const auto score = scoreHistogram (bins) + (network ? downbeatContrastWeight * network->contrast : 0.0);

        if (chosen == 0 || score > bestScore)
        {
            chosen = m;
            bestScore = score;

            // The chord changes place the downbeat where they single out one beat, which they do
            // better than the network; otherwise the network does, where it judged this bar.
            const auto top = std::max_element (bins.begin(), bins.end());
            const auto single = *top > 0.0f && std::count (bins.begin(), bins.end(), *top) == 1;
            chosenPhase = single || !network ? (int) (top - bins.begin()) : network->phase;
        }
    }

    if (chosen == 0)
        return 0;

    if (barStarts != nullptr)
    {
        barStarts->clear();

        for (auto b = (int64_t) chosenPhase; b < (int64_t) numBeats; b += chosen)
            barStarts->push_back ((int) b);
    }

    if (phaseOut != nullptr)
        *phaseOut = chosenPhase;

    return chosen;
}

int estimateBarPhaseForBeats (const std::vector<double>& beatTimes, const std::vector<double>& firstHints,
                              const std::vector<double>& secondHints, const std::vector<int>& allowed,
                              std::vector<int>& barStarts, const std::vector<float>* downbeatStrengths)
{
    const auto* strengths =
        downbeatStrengths != nullptr && downbeatStrengths->size() == beatTimes.size() ? downbeatStrengths->data() : nullptr;
    return estimateBarPhase (beatTimes.data(), (int) beatTimes.size(), firstHints, secondHints, allowed, &barStarts,
                             nullptr, strengths);
}

ExactBeatGrid::Ptr buildExactBeatGrid (ExactBeatTimes::Ptr beatTimes, const std::vector<double>& firstHints,
                                       const std::vector<double>& secondHints, const std::vector<int>& allowed,
                                       const std::vector<TimeSignature>& signatures, double songLength,
                                       const std::vector<float>* downbeatStrengths)
{
    using namespace ExactBeatGridConstructionDetail;

    if (beatTimes == nullptr || allowed.empty() || signatures.empty())
        return {};

    const auto& times = beatTimes->times;
    const auto numTimes = times.size();
    const auto first = beatTimes->firstAnalysedIndex;
    const auto end = beatTimes->endAnalysedIndex;

    if (end - first < 2 || (double) numTimes > maxPaddedBeats)
        return {};

    if (!std::all_of (allowed.begin(), allowed.end(), isAllowedBeatsPerBar))
        return {};

    for (const auto& ts : signatures)
        if (!isAllowedBeatsPerBar (ts.numerator) || !isAllowedBeatUnit (ts.denominator))
            return {};

    int phase = 0;
    // The strengths belong to the analysed beats, not to the padding.
    const auto* strengths = downbeatStrengths != nullptr && downbeatStrengths->size() == end - first
                                ? downbeatStrengths->data()
                                : nullptr;
    const auto m = (size_t) estimateBarPhase (times.data() + first, (int) (end - first), firstHints, secondHints,
                                              allowed, nullptr, &phase, strengths);

    if (m == 0 || (size_t) phase >= end - first)
        return {};

    // Step back bar by bar from the first analysed downbeat to the last bar line before 0 s.
    auto c = first + (size_t) phase;

    while (c >= m && !(times[c] < 0.0))
        c -= m;

    size_t missing = 0;

    if (times[c] > 0.0 && c < m)
    {
        missing = (m - c) % m;
        c = 0;
    }

    std::vector<MetreSegment> segments;
    segments.push_back ({ c, BarInfo { (uint32_t) m, (uint32_t) signatures.front().denominator, (uint32_t) missing } });

    for (size_t i = 1; i < signatures.size(); ++i)
    {
        const auto k = beatTimes->nearestBeatIndex (signatures[i].startTime);

        if (k <= segments.back().startBeat)
            return {};

        segments.push_back (
            { k, BarInfo { (uint32_t) signatures[i].numerator, (uint32_t) signatures[i].denominator, 0 } });
    }

    const auto firstAfterSong = (size_t) (std::upper_bound (times.begin(), times.end(), songLength) - times.begin());
    const auto v = std::min (std::max (end - 1, firstAfterSong), numTimes - 1);

    if (v <= c || v <= segments.back().startBeat)
        return {};

    std::vector<uint32_t> barStarts { (uint32_t) c };
    std::vector<BarInfo> metres;
    auto metre = segments.front().metre;
    size_t nextSegment = 1;

    while (c < v)
    {
        const auto limit = nextSegment < segments.size() ? segments[nextSegment].startBeat : v;
        const auto next = std::min (c + metre.numerator - metre.firstBeatOffset, limit);

        metres.push_back (metre);
        barStarts.push_back ((uint32_t) next);
        metre.firstBeatOffset = 0;

        if (nextSegment < segments.size() && next == segments[nextSegment].startBeat)
            metre = segments[nextSegment++].metre;

        c = next;
    }

    return ExactBeatGrid::create (std::move (beatTimes), std::move (barStarts), std::move (metres));
}
