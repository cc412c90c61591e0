/*
 * Builds bar snapshots from a list, a grid or a tree, and answers questions about them: which bar
 * holds a time, when a beat falls, which beats lie between the bar lines. Where a snapshot carries
 * an exact grid, the lookups ask the grid; otherwise they search and interpolate in the
 * single-precision list. The search by time relies on ascending entries, which
 * hasStrictlyIncreasingTimes tests and makeBeatTimingsFromGrid insists on, while makeBeatTimings
 * takes its list unchecked.
 */
#include "models/BeatTimings.h"

#include "document/Identifiers.h"
#include "models/GridTolerance.h"
#include "models/TimeSignatureDataModel.h"

#include <algorithm>
#include <cmath>
#include <limits>

void updateSamplePositions (BeatTimings& timings, float sampleRate)
{
    for (auto& entry : timings.bars)
    {
        const float position = std::nearbyint (sampleRate * entry.time);
        // Clamped in double because the largest 32-bit integer has no exact float: as a float
        // limit it would round up to 2^31, and the cast below would overflow.
        const auto limited = std::clamp ((double) position, (double) std::numeric_limits<int32_t>::min(),
                                         (double) std::numeric_limits<int32_t>::max());
        // NaN passes through the clamp unchanged and has no integer value, so it is replaced
        // before the cast can see it.
        entry.samplePosition = std::isnan (position) ? 0 : (int32_t) limited;
    }
}

bool hasStrictlyIncreasingTimes (const std::vector<BarBeat>& bars)
{
    for (size_t i = 0; i < bars.size(); ++i)
        if (!std::isfinite (bars[i].time) || (i > 0 && !(bars[i].time > bars[i - 1].time)))
            return false;

    return true;
}

BeatTimings::Ptr makeBeatTimings (std::vector<BarBeat>&& bars)
{
    auto timings = std::make_shared<BeatTimings>();
    timings->bars = std::move (bars);
    return timings;
}

BeatTimings::Ptr makeBeatTimingsFromGrid (ExactBeatGrid::Ptr grid)
{
    if (grid == nullptr)
        return {};

    auto timings = std::make_shared<BeatTimings>();
    timings->bars.reserve (grid->getNumBarLines());

    for (size_t i = 0; i < grid->getNumBarLines(); ++i)
    {
        timings->bars.push_back (BarBeat { (float) grid->getBarLineTime (i), (int32_t) i, 1, 0 });
    }

    // Bar lines that differ as doubles can become equal as floats: around 200 s neighbouring
    // floats are about 0.000015 s apart. Such a grid gives no snapshot.
    if (!hasStrictlyIncreasingTimes (timings->bars))
        return {};

    // Moved last, since the loop above still reads the grid through this pointer.
    timings->exactGrid = std::move (grid);
    return timings;
}

void readBeatTimingsTree (const juce::ValueTree& tree, BeatTimings& result)
{
    result.bars.clear();
    result.bars.reserve ((size_t) tree.getNumChildren());

    for (const auto& child : tree)
        result.bars.push_back (
            BarBeat { (float) child[IDs::time], (int32_t) (int) child[IDs::bar], (int32_t) (int) child[IDs::beat], 0 });
}

// `last` must itself be an entry, not the list end, because the bar before it is measured up to
// it. With entries at 2 and 4 and four beats per bar, the entry at 2 gives 2, 2.5, 3 and 3.5; the
// 4 is left to the next range.
void subdivideBars (BeatTimings::BarIterator first, BeatTimings::BarIterator last, int beatsPerBar,
                    std::vector<double>& out)
{
    beatsPerBar = std::max (beatsPerBar, 1);

    for (auto it = first; it != last; ++it)
    {
        const float t = it->time;
        const float u = std::next (it)->time;

        if (t >= 0.0f)
            out.push_back (t);

        for (int k = 1; k < beatsPerBar; ++k)
        {
            const float beat = t + (u - t) / (float) beatsPerBar * (float) k;

            if (beat > 0.0f)
                out.push_back (beat);
        }
    }
}

BeatTimings::BarIterator findBarAtTime (const BeatTimings& timings, double time)
{
    const auto& bars = timings.bars;

    if (bars.empty())
        return bars.end();

    // The index is held to the last entry, so the iterator can be dereferenced even for a time
    // past the closing line.
    if (timings.exactGrid != nullptr)
        return bars.begin() + (std::ptrdiff_t) std::min (timings.exactGrid->barIndexAt (time), bars.size() - 1);

    // Finds the first entry at least the tolerance after the time; the entry before it is the one
    // wanted. For time 2.0 and entries 0, 2.000005 and 4 this stops at 4, and the step back gives
    // 2.000005.
    auto p = std::partition_point (bars.begin(), bars.end(),
                                   [time] (const BarBeat& entry) {
                                       return !((double) entry.time >= time &&
                                                (double) entry.time - time >= GridTolerance::onLine);
                                   });

    if (p != bars.begin())
        --p;

    // In a list with one entry per beat this walks back to the downbeat. It stops at the first
    // entry even when that one is not a downbeat.
    while (p != bars.begin() && p->beat != 1)
        --p;

    return p;
}

BeatTimings::BarIterator findNextBarStart (const std::vector<BarBeat>& bars, BeatTimings::BarIterator bar)
{
    if (bar == bars.end())
        return bar;

    return std::find_if (std::next (bar), bars.end(),
                         [number = bar->bar] (const BarBeat& entry) { return entry.bar != number; });
}

double barBeatToTime (const BeatTimings& timings, const TimeSignatureDataModel* timeSignatures, int bar, int beat)
{
    const auto& bars = timings.bars;

    if (bars.empty())
        return 0.0;

    const auto index = (size_t) std::clamp (bar, 0, (int) bars.size() - 1);

    if (const auto& grid = timings.exactGrid)
    {
        if (index >= grid->getNumBars())
            return grid->getBarLineTime (grid->getNumBars());

        // Zero-based like `beat - 1`: four beats without offset give 3, so beat 9 reads as the
        // fourth beat. The sum is taken in 64 bits, so it may be negative without wrapping.
        const auto lastBeat =
            (int64_t) grid->getBeatsInBar (index) + (int64_t) grid->barInfos[index].firstBeatOffset - 1;
        return grid->timeAt (index, (double) std::min ((int64_t) beat - 1, lastBeat));
    }

    const auto& entry = bars[index];

    // The index serves as the bar number only when the two agree. In a list numbered 0, 0, 0, 0,
    // 1, index 1 carries bar 0 and is refused.
    if (entry.bar != (int32_t) index)
        return -1.0;

    if (beat < 2 || timeSignatures == nullptr)
        return entry.time;

    const auto numerator = std::max (1, timeSignatures->getNumeratorAt (entry.time));
    const auto beatInBar = std::min (numerator, beat);
    // For the last entry `next` stays on the entry itself, so the bar has length 0 and its beats
    // fall on the line.
    auto next = bars.begin() + (std::ptrdiff_t) index;

    if (index + 1 < bars.size())
    {
        next = findNextBarStart (bars, next);

        if (next == bars.end())
            next = std::prev (bars.end());
    }

    const float t = entry.time;
    // The small constant puts the result just after the computed beat. A bar from 2 to 4 in four
    // gives 3.0001 for beat 3.
    const float offset = (next->time - t) / (float) numerator * (float) (beatInBar - 1) + 0.0001f;
    return (double) (t + offset);
}

void expandBarsToBeats (const std::vector<BarBeat>& bars, const std::vector<TimeSignature>& timeSignatures,
                        std::vector<double>& beatTimes, std::vector<int>& signatureBarIndices,
                        std::vector<int>* beatNumbers)
{
    if (bars.size() < 2 || timeSignatures.empty())
        return;

    signatureBarIndices.clear();
    signatureBarIndices.push_back (0);

    // Larger than any bar time, so the comparison below stays false once no signature is left.
    constexpr auto never = std::numeric_limits<double>::max();
    size_t signature = 0;
    auto beatsPerBar = std::max (1, timeSignatures[0].numerator);
    auto nextChange = timeSignatures.size() > 1 ? timeSignatures[1].startTime : never;

    for (size_t i = 1; i < bars.size(); ++i)
    {
        const auto p = (double) bars[i - 1].time;
        const auto t = (double) bars[i].time;

        if (!(t > 0.0))
            continue;

        // The inner beats come first and the closing line last: a bar from 0 to 2 in four gives
        // 0.5, 1, 1.5 and 2, numbered 2, 3, 4 and 1.
        for (int k = 1; k < beatsPerBar; ++k)
        {
            const auto b = p + (double) k * (t - p) / (double) beatsPerBar;

            if (b > 0.0)
            {
                beatTimes.push_back (b);

                if (beatNumbers != nullptr)
                    beatNumbers->push_back (k + 1);
            }
        }

        beatTimes.push_back (t);

        if (beatNumbers != nullptr)
            beatNumbers->push_back (1);

        // Bar lines are single precision and a time signature laid on an exact grid starts at the
        // line's exact time, which the float may lie just below.
        if (t + GridTolerance::onLine >= nextChange)
        {
            // Done after the beats of the bar that ends here, so the new numerator counts from the
            // next bar on.
            signatureBarIndices.push_back ((int) i);
            ++signature;
            beatsPerBar = std::max (1, timeSignatures[signature].numerator);
            nextChange = signature + 1 < timeSignatures.size() ? timeSignatures[signature + 1].startTime : never;
        }
    }
}
