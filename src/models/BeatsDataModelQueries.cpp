// The questions the beats model answers about bars, beats and snapping. Each has a rule for an
// exact grid and one for a bar list; the bar-list rules find the bar that contains a time with
// findBarAtTime and its end with findNextBarStart.

#include "models/BeatsDataModel.h"
#include "models/GridTolerance.h"

#include <algorithm>
#include <cmath>

namespace BeatsQueriesDetail
{
constexpr double sameTimeTolerance = 1.0e-5;
// Answer of getSnapStepDuration when the list has fewer than two entries and so no bar length.
constexpr float shortestStepWithoutGrid = 0.05f;
} // namespace BeatsQueriesDetail

//==============================================================================
std::vector<TimeSignature> BeatsDataModel::getTimeSignatureList() const
{
    if (timeSignatures != nullptr)
        return timeSignatures->getTimeSignatures();

    // One default signature, so callers get a list with an entry even without a time-signature
    // model.
    return { TimeSignature {} };
}

// The result is at least 1, so callers can divide a bar length by it.
int BeatsDataModel::numeratorAt (double time) const
{
    return timeSignatures != nullptr ? std::max (1, timeSignatures->getNumeratorAt (time)) : 4;
}

TimeSignature BeatsDataModel::timeSignatureInForceAt (double time) const
{
    TimeSignature result;

    if (timeSignatures != nullptr)
        timeSignatures->getTimeSignatureAt (time, result);

    return result;
}

// Without a grid argument the current grid is used; with a bar list the time comes back unchanged.
double BeatsDataModel::exactBarTime (double time, const ExactBeatGrid* grid) const
{
    if (grid == nullptr)
        grid = current->exactGrid.get();

    return grid != nullptr ? grid->exactBarTime (time) : time;
}

//==============================================================================
void BeatsDataModel::getBarBeatAt (double time, int& bar, int& beat, float& tempo) const
{
    const auto& bars = current->bars;
    beat = 1;
    tempo = 0.0f;

    if (const auto& grid = current->exactGrid)
    {
        const auto n = grid->barIndexAt (time);
        bar = (int) n;

        if (n == grid->getNumBars())
            return;

        const auto first = (size_t) grid->barFirstBeat[n];
        // The bar and the beat are looked up separately and may disagree right at a bar line. The
        // clamp keeps the beat inside the bar that was found.
        const auto j = std::clamp (grid->beatTimes->beatIndexAt (time), first, (size_t) grid->barFirstBeat[n + 1] - 1);
        // A bar that starts part-way with an offset of 2 begins its count at beat 3.
        beat = (int) (j - first + grid->barInfos[n].firstBeatOffset + 1);
        // Tempo counts quarter notes: a period of 0.5 s with unit 4 gives 240 / (0.5 * 4) = 120,
        // and so does 0.25 s with unit 8.
        tempo = (float) (240.0 / (grid->getBeatPeriod (n) * (double) grid->barInfos[n].beatUnit));
        return;
    }

    // This number stays, with beat 1 and tempo 0, when no bar with a known end is found.
    bar = (int) bars.size();
    const auto start = findBarAtTime (*current, time);
    const auto next = ::findNextBarStart (bars, start);

    if (start == bars.end() || next == bars.end())
        return;

    const auto s = (double) start->time;
    const auto length = (double) next->time - s;
    const auto signature = timeSignatureInForceAt (s);
    const auto a = std::max (1, signature.numerator);
    const auto d = std::max (1, signature.denominator);

    bar = start->bar;

    // Bars of no length (equal times in a damaged list) have no tempo and no beats but the first.
    if (!(length > 0.0))
        return;

    tempo = (float) ((double) a * 240.0 / (length * (double) d));
    // The added 0.0001 beat lifts a time that rounding left just short of a beat onto it: 0.49999
    // s into a bar of 0.5 s beats gives 1.00008 instead of 0.99998, hence beat 2.
    const auto quotient = (time - s) / (length / (double) a) + 0.0001;

    if (quotient >= 0.0)
        beat = 1 + (int) std::min ((double) a, std::trunc (quotient));
}

// The tempo is 0 where getBarBeatAt finds no bar with a length.
float BeatsDataModel::getBpmAt (double time) const
{
    int bar = 0, beat = 1;
    float tempo = 0.0f;
    getBarBeatAt (time, bar, beat, tempo);
    return tempo;
}

double BeatsDataModel::getPreviousBarTime (double time) const
{
    const auto& bars = current->bars;

    if (const auto& grid = current->exactGrid)
    {
        if (time < grid->getBarLineTime (0))
            return 0.0;

        const auto n = grid->barIndexAt (time);

        // On the line (or a hair short of it, which the look-up counts as on it): the bar before.
        if (time <= grid->getBarLineTime (n))
            return n > 0 ? grid->getBarLineTime (n - 1) : 0.0;

        return grid->getBarLineTime (n);
    }

    if (bars.empty())
        return 0.0;

    auto start = findBarAtTime (*current, time);
    const auto s = (double) start->time;

    // Off the line, the start of the current bar is the answer, or 0 for a time before it. On the
    // line, the search goes on to the bar before.
    if (std::abs (s - time) >= GridTolerance::onLine)
        return time >= s ? s : 0.0;

    if (start == bars.begin())
        return 0.0;

    --start;

    // The list may hold entries inside a bar; beat 1 marks the bar's start.
    while (start != bars.begin() && start->beat != 1)
        --start;

    return start->time;
}

double BeatsDataModel::getNextBarTime (double time) const
{
    const auto& bars = current->bars;

    if (const auto& grid = current->exactGrid)
    {
        if (time < grid->getBarLineTime (0))
            return grid->getBarLineTime (0);

        // From the last bar onwards the answer stays at the closing line. A time that the look-up
        // counts as on a line gets the line after it.
        return grid->getBarLineTime (std::min (grid->barIndexAt (time) + 1, grid->getNumBars()));
    }

    if (bars.empty())
        return 0.0;

    if (time < (double) bars.front().time)
        return bars.front().time;

    const auto next = ::findNextBarStart (bars, findBarAtTime (*current, time));
    return next != bars.end() ? next->time : bars.back().time;
}

double BeatsDataModel::getPreviousBeatTime (double time) const
{
    if (const auto& grid = current->exactGrid)
    {
        const auto first = (size_t) grid->barFirstBeat.front();
        const auto k = std::clamp (grid->beatTimes->nearestBeatIndex (time), first, (size_t) grid->barFirstBeat.back());
        // The step back is taken from the nearest beat: with beats at 0, 1 and 2, a time of 1.4
        // gives 0. Raising k to first + 1 before subtracting stops at the first beat and keeps the
        // unsigned index from wrapping.
        return (*grid->beatTimes)[std::max (k, first + 1) - 1];
    }

    if (current->bars.empty())
        return 0.0;

    // A bar list has no stored beats, so the time goes back by one beat length and is then snapped
    // to whole beats.
    const auto duration = getBeatDuration (findBarAtTime (*current, time));
    return getSnapPositionsAround (time - duration, 1.0).time;
}

double BeatsDataModel::getNextBeatTime (double time) const
{
    if (const auto& grid = current->exactGrid)
    {
        const auto first = (size_t) grid->barFirstBeat.front();
        const auto last = (size_t) grid->barFirstBeat.back();
        const auto k = std::clamp (grid->beatTimes->nearestBeatIndex (time), first, last);
        // The grid's closing beat is the last answer, even if more beats were detected after it.
        return (*grid->beatTimes)[std::min (k + 1, last)];
    }

    if (current->bars.empty())
        return 0.0;

    const auto duration = getBeatDuration (findBarAtTime (*current, time));
    return getSnapPositionsAround (time + duration, 1.0).time;
}

int BeatsDataModel::getBeatsPerBarAt (double time) const
{
    if (const auto& grid = current->exactGrid)
        return (int) grid->barInfos[std::min (grid->barIndexAt (time), grid->getNumBars() - 1)].numerator;

    return timeSignatures != nullptr ? timeSignatures->getNumeratorAt (time) : 4;
}

TimeSignature BeatsDataModel::getTimeSignatureAt (double time) const
{
    const auto& bars = current->bars;

    if (const auto& grid = current->exactGrid)
    {
        const auto bar = (int) std::min (grid->barIndexAt (time), grid->getNumBars() - 1);
        // Searching from the back finds the latest signature that starts at or before the bar, so
        // the cache must be in bar order.
        const auto inForce = std::find_if (timeSignatureCache.rbegin(), timeSignatureCache.rend(),
                                           [bar] (const TimeSignature& ts) { return ts.barNumber <= bar; });

        return inForce != timeSignatureCache.rend() ? *inForce : TimeSignature {};
    }

    if (timeSignatures == nullptr || bars.size() < 2)
        return {};

    // The last entry just closes the bar before it, so later times are answered for the last full
    // bar.
    const auto t = std::max (0.0, std::min (time, (double) bars[bars.size() - 2].time));
    const auto start = findBarAtTime (*current, t);
    const auto next = ::findNextBarStart (bars, start);
    // The middle of the bar is asked, because at its start a rounding error could pick the
    // signature before.
    const auto middle = next != bars.end() ? ((double) start->time + (double) next->time) * 0.5 : (double) start->time;
    return timeSignatureInForceAt (middle);
}

// Nearest bar start, in spite of the name: beats inside a bar are not considered. A tie goes to
// the later one, so between 2 and 4 a time of 3 gives 4. The result is end() for an empty list.
BeatTimings::BarIterator BeatsDataModel::findNearestBeat (double time) const
{
    const auto& bars = current->bars;

    if (bars.empty())
        return bars.end();

    if (const auto& grid = current->exactGrid)
        return bars.begin() + (std::ptrdiff_t) std::min (grid->nearestBarLine (time), bars.size() - 1);

    const auto start = findBarAtTime (*current, time);
    auto next = ::findNextBarStart (bars, start);

    // After the last bar start, the final entry stands in as the later candidate.
    if (next == bars.end())
        next = std::prev (bars.end());

    return (double) next->time - time > time - (double) start->time ? start : next;
}

BeatTimings::BarIterator BeatsDataModel::findNextBarStart (double time) const
{
    return ::findNextBarStart (current->bars, findBarAtTime (*current, exactBarTime (time)));
}

// Start of the bar before the one that holds the time. In the first bar, that bar's own entry
// comes back, so callers must not expect an earlier one.
BeatTimings::BarIterator BeatsDataModel::findPreviousBarStart (double time) const
{
    const auto& bars = current->bars;
    auto entry = findBarAtTime (*current, exactBarTime (time));

    if (entry == bars.end() || entry == bars.begin())
        return entry;

    --entry;

    while (entry != bars.begin() && entry->beat != 1)
        --entry;

    return entry;
}

float BeatsDataModel::getBeatDuration (BeatTimings::BarIterator entry) const
{
    const auto& bars = current->bars;

    if (entry == bars.end())
        return 0.0f;

    if (const auto& grid = current->exactGrid)
        return (float) grid->getBeatPeriod ((size_t) (entry - bars.begin()));

    // An entry inside a bar is answered with the beat length of the bar that follows it.
    if (entry->beat != 1)
        entry = ::findNextBarStart (bars, entry);

    const auto next = ::findNextBarStart (bars, entry);

    if (entry == bars.end() || next == bars.end())
        return 0.0f;

    const auto middle = ((double) entry->time + (double) next->time) * 0.5;
    return (float) (((double) next->time - (double) entry->time) / (double) numeratorAt (middle));
}

// Beat length of the bar at this list index, which is forced into range. The final entry of a bar
// list has no end to measure to and gives 0.
float BeatsDataModel::getBarBeatPeriod (int bar) const
{
    const auto& bars = current->bars;

    if (bars.empty())
        return 0.0f;

    const auto index = (size_t) std::clamp (bar, 0, (int) bars.size() - 1);

    if (const auto& grid = current->exactGrid)
        return (float) grid->getBeatPeriod (index);

    const auto entry = bars.begin() + (std::ptrdiff_t) index;
    const auto next = ::findNextBarStart (bars, entry);

    if (next == bars.end())
        return 0.0f;

    return (float) (((double) next->time - (double) entry->time) / (double) numeratorAt (entry->time));
}

// Nearest snap position to a time, as the step count within the bar, the bar, and the time itself.
// A step of 1.0 is one beat.
BeatsDataModel::SnapPosition BeatsDataModel::getSnapPositionsAround (double time, double step) const
{
    const auto& bars = current->bars;

    if (const auto& grid = current->exactGrid)
    {
        const auto window = grid->getSnapWindow (time, step);
        const bool later = time - window.earlier >= window.later - time;
        return { (int) (later ? window.laterStep : window.earlierStep), (int) window.bar,
                 (float) (later ? window.later : window.earlier) };
    }

    if (bars.empty())
        return {};

    const auto start = findBarAtTime (*current, time);
    const auto next = ::findNextBarStart (bars, start);

    if (next == bars.end())
        return { 0, 0, start->time };

    const auto s = (double) start->time;
    const auto length = (double) next->time - s;
    const auto a = numeratorAt ((s + (double) next->time) * 0.5);

    // A half note is taken as half the bar in whole beats: 4 beats give 2, 7 give 3, and 1 gives
    // 0, which the next test catches.
    if (step == 2.0)
        step = (double) (a / 2);

    // A half note in a bar of one beat, or a bar of no length, has no step to count in.
    if (!(step > 0.0) || !(length > 0.0))
        return { 0, start->bar, start->time };

    const auto stepLength = length / (double) a * step;
    // Adding 0.5 before trunc rounds to the nearest step. With a bar from 10 to 12, a = 4 and step
    // 1, a time of 10.8 gives step 2 at 11.0, while 11.9 gives step 4, the start of the next bar,
    // still reported with this bar's number.
    const auto g = (int) std::trunc ((time - s) / stepLength + 0.5);
    return { g, start->bar, (float) (s + (double) g * stepLength) };
}

// The list is built on the first request and then shared. Callers hold a shared pointer, so their
// copy stays valid if the cache is replaced.
std::shared_ptr<const std::vector<double>> BeatsDataModel::getBeatTimes() const
{
    if (beatTimesCache == nullptr)
    {
        if (const auto& grid = current->exactGrid)
        {
            beatTimesCache = std::make_shared<const std::vector<double>> (grid->getTimes());
        }
        else
        {
            auto times = std::make_shared<std::vector<double>>();
            std::vector<int> signatureBars;
            expandBarsToBeats (current->bars, getTimeSignatureList(), *times, signatureBars, nullptr);
            beatTimesCache = std::move (times);
        }
    }

    return beatTimesCache;
}

// Two lists of equal length: the beat times and each beat's number in its bar. For an exact grid,
// 0 marks beats outside the bars, and the closing line counts as beat 1 of a bar that would
// follow.
BeatsDataModel::BarGridLines BeatsDataModel::getBarGridLines() const
{
    auto numbers = std::make_shared<std::vector<int>>();

    if (const auto& grid = current->exactGrid)
    {
        numbers->assign (grid->beatTimes->size(), 0);

        for (size_t bar = 0; bar < grid->getNumBars(); ++bar)
            for (auto k = grid->barFirstBeat[bar]; k < grid->barFirstBeat[bar + 1]; ++k)
                (*numbers)[k] = (int) (k - grid->barFirstBeat[bar] + grid->barInfos[bar].firstBeatOffset + 1);

        (*numbers)[grid->barFirstBeat.back()] = 1;
        return { getBeatTimes(), std::move (numbers) };
    }

    auto times = std::make_shared<std::vector<double>>();
    std::vector<int> signatureBars;
    expandBarsToBeats (current->bars, getTimeSignatureList(), *times, signatureBars, numbers.get());
    return { std::move (times), std::move (numbers) };
}

bool BeatsDataModel::crossesTimeSignatureChange (juce::Range<double> range) const
{
    if (timeSignatures == nullptr)
        return false;

    const auto a = timeSignatures->indexAt (range.getStart());
    const auto b = timeSignatures->indexAt (range.getEnd());

    // A range that ends right where the next signature starts does not cross it: with a change at
    // 30.0, the range 20 to 30 gives false.
    if (b == a + 1)
        return std::abs (range.getEnd() - timeSignatures->getNextChangeTime (range.getStart())) >=
               BeatsQueriesDetail::sameTimeTolerance;

    return a != b;
}

bool BeatsDataModel::canMoveFirstBarTo (double time) const
{
    const auto& bars = current->bars;

    if (bars.size() < 2)
        return false;

    // With three or more entries, the first bar must still end after zero when it starts at the
    // new time: a 2 s bar may start at -1.5 but not at -2.5. Two entries skip this test.
    return time <= audioLength.get() &&
           (bars.size() < 3 || ((double) bars[1].time - (double) bars[0].time) + time > 0.0);
}

//==============================================================================
SnappingValue BeatsDataModel::resolveSnapping (SnappingValue value) const
{
    // The order matters. DefaultBeat passed in becomes Beat at once, while CurrentSetting may
    // bring in a stored Auto or DefaultBeat, so these are tested after it. A stored DefaultBeat
    // turns into Beat on an exact grid but stays as it is for a bar list.
    if (value == SnappingValue::DefaultBeat)
        value = SnappingValue::Beat;

    if (value == SnappingValue::CurrentSetting)
        value = snapping.get();

    if (value == SnappingValue::Auto)
        value = SnappingValue::HalfNote;

    if (value == SnappingValue::DefaultBeat && current->exactGrid != nullptr)
        value = SnappingValue::Beat;

    return value;
}

float BeatsDataModel::snapTime (double time, SnappingValue value, double tolerance) const
{
    const auto resolved = resolveSnapping (value);
    const auto step = getSnapFraction (resolved);

    // This comes before the grid test because snapToBarIfClose handles both kinds of grid itself.
    if (resolved == SnappingValue::BarIfClose)
        return (float) snapToBarIfClose (time, tolerance);

    if (const auto& grid = current->exactGrid)
    {
        if (resolved == SnappingValue::Bar)
            return (float) grid->getBarLineTime (grid->nearestBarLine (time));

        if (step > 0.0)
        {
            const auto window = grid->getSnapWindow (time, step);
            return (float) (time - window.earlier >= window.later - time ? window.later : window.earlier);
        }

        return (float) time;
    }

    if (resolved == SnappingValue::Bar)
    {
        const auto nearest = findNearestBeat (time);
        return nearest != current->bars.end() ? nearest->time : (float) time;
    }

    // Without bars there is nothing to snap to: the time stays.
    if (step > 0.0 && !current->bars.empty())
        return getSnapPositionsAround (time, step).time;

    return (float) time;
}

void BeatsDataModel::setSnapping (SnappingValue value, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    snapping.setValue (value, undo);
}

// No undo manager is involved, so unlike setSnapping this change cannot be undone.
void BeatsDataModel::setShowGrid (bool show)
{
    JUCE_ASSERT_MESSAGE_THREAD
    showGrid.setValue (show, nullptr);
}

int BeatsDataModel::getSnapStepsPerBar (int beatsPerBar, SnappingValue value) const
{
    // The stored setting wins over the value passed in, which counts only while the setting is
    // Auto.
    const auto setting = snapping.get();
    return getSnapStepsInBar (setting == SnappingValue::Auto ? value : setting, beatsPerBar);
}

float BeatsDataModel::getSnapStepDuration (double time, SnappingValue value) const
{
    const auto resolved = resolveSnapping (value);
    const auto& bars = current->bars;

    if (const auto& grid = current->exactGrid)
    {
        if (const auto step = getSnapFraction (resolved); step > 0.0)
        {
            const auto window = grid->getSnapWindow (time, step);
            return (float) (window.later - window.earlier);
        }

        // Settings without a step length get the whole bar, or 0 after the closing line.
        const auto n = grid->barIndexAt (time);
        return n < grid->getNumBars() ? (float) (grid->getBarLineTime (n + 1) - grid->getBarLineTime (n)) : 0.0f;
    }

    if (bars.size() < 2)
        return BeatsQueriesDetail::shortestStepWithoutGrid;

    // Times past the last full bar are measured in that bar, since the final entry has no length.
    const auto t = std::clamp (time, 0.0, std::max (0.0, (double) bars[bars.size() - 2].time));
    const auto start = findBarAtTime (*current, t);
    const auto next = ::findNextBarStart (bars, start);

    if (next == bars.end())
        return 0.0f;

    const auto length = (double) next->time - (double) start->time;
    const auto steps = getSnapStepsPerBar (numeratorAt (((double) start->time + (double) next->time) * 0.5), resolved);
    // A step count of 0 would divide by zero; treated as 1, it gives the whole bar.
    return (float) (length / (double) std::max (1, steps));
}

double BeatsDataModel::snapToBarIfClose (double time, double tolerance) const
{
    const auto& bars = current->bars;
    double s = 0.0, e = 0.0;

    if (const auto& grid = current->exactGrid)
    {
        const auto n = grid->barIndexAt (time);
        s = grid->getBarLineTime (n);
        // After the last bar, s and e are both the closing line, so just the tolerance decides.
        e = grid->getBarLineTime (std::min (n + 1, grid->getNumBars()));
    }
    else
    {
        if (bars.empty())
            return time;

        const auto start = findBarAtTime (*current, time);
        const auto next = ::findNextBarStart (bars, start);
        s = start->time;
        e = next != bars.end() ? next->time : bars.back().time;
    }

    // Reach is an eighth of the bar or the tolerance, whichever is larger. In a bar from 10 to 12
    // with a small tolerance it is 0.25: 10.2 goes to 10, 11.8 to 12, and 11 stays.
    const auto reach = std::max ((e - s) / 8.0, tolerance);

    // The start is tested first, so it wins when a large tolerance reaches both lines.
    if (std::abs (time - s) <= reach)
        return s;

    if (std::abs (e - time) <= reach)
        return e;

    return time;
}
