// Tempo and beat edits of the grid: shifting bar lines by beats, halving and doubling the tempo,
// fixed tempos and bar counts over ranges, replacing, inserting and removing bar lines. Each has
// a form for exact grids (a new ExactBeatGrid laid out from bar start times) and one for
// bar-list-only grids (a new bar list).

#include "document/UserDialogs.h"
#include "models/BeatsDataModel.h"

#include <algorithm>
#include <cmath>

namespace BeatsTempoEditDetail
{
constexpr double sameTimeTolerance = 1.0e-5;
constexpr double barListTolerance = 0.2;
constexpr double closeBarEndTolerance = 0.1;

// Bar lines computed to lie within this of a boundary are taken to be on it (far below a sample).
constexpr double sameBarTolerance = 1.0e-6;
constexpr float halveMinimumBpm = 40.0f;
constexpr float doubleMaximumBpm = 200.0f;

// A range of bars at one tempo never needs more bar lines than this; beyond it (a range of
// absurd length in a damaged song) the edit is refused rather than filling memory.
constexpr size_t maxBarsPerEdit = 10000000;

std::vector<double> getBarStarts (const ExactBeatGrid& grid)
{
    std::vector<double> starts;
    starts.reserve (grid.getNumBarLines());

    for (size_t i = 0; i < grid.getNumBarLines(); ++i)
        starts.push_back (grid.getBarLineTime (i));

    return starts;
}

double barLength (const TimeSignature& ts, double bpm)
{
    return (double) ts.numerator * 240.0 / ((double) ts.denominator * bpm);
}
} // namespace BeatsTempoEditDetail

//==============================================================================
std::vector<BarInfo> BeatsDataModel::barInfosForBarTimes (const std::vector<double>& barTimes,
                                                          std::vector<TimeSignature> signatures) const
{
    // The signatures' starts are exact bar times already; without any, bars are 4/4.
    if (signatures.empty())
        signatures.push_back (TimeSignature {});

    std::vector<BarInfo> infos;
    infos.reserve (barTimes.size());
    size_t inForce = 0;

    for (size_t j = 0; j + 1 < barTimes.size(); ++j)
    {
        while (inForce + 1 < signatures.size() && signatures[inForce + 1].startTime <= barTimes[j])
            ++inForce;

        const auto& ts = signatures[inForce];
        infos.push_back (BarInfo { (uint32_t) std::max (1, ts.numerator), (uint32_t) std::max (1, ts.denominator), 0 });
    }

    return infos;
}

void BeatsDataModel::rebuildGridFromBarTimes (std::vector<double> barTimes, juce::UndoManager* undo, bool notify,
                                              double rangeStart, double rangeEnd, double tempoBpm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto grid = current->exactGrid;

    if (grid == nullptr || barTimes.size() < 2)
        return;

    auto signatures = timeSignatures != nullptr ? timeSignatures->getTimeSignatures() : std::vector<TimeSignature> {};

    for (auto& ts : signatures)
        ts.startTime = grid->exactBarTime (ts.startTime);

    const auto infos = barInfosForBarTimes (barTimes, std::move (signatures));
    applyEditedGrid (grid->relayout (barTimes, infos, rangeStart, rangeEnd, tempoBpm), undo, notify);
}

void BeatsDataModel::mergeBarTimesInRange (juce::Range<double> range, std::vector<double> barTimes,
                                           juce::UndoManager* undo, bool notify, bool limitToRange, double tempoBpm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto grid = current->exactGrid;

    if (grid == nullptr)
        return;

    const auto d = exactBarTime (range.getStart());
    const auto e = exactBarTime (range.getEnd());
    const bool endsBeforeSong = e < audioLength.get();

    for (const auto start : BeatsTempoEditDetail::getBarStarts (*grid))
        if (start < d || (endsBeforeSong && start > e))
            barTimes.push_back (start);

    if (timeSignatures != nullptr)
        for (const auto& ts : timeSignatures->getTimeSignatures())
            barTimes.push_back (grid->exactBarTime (ts.startTime));

    std::sort (barTimes.begin(), barTimes.end());
    barTimes.erase (std::unique (barTimes.begin(), barTimes.end()), barTimes.end());

    if (barTimes.size() >= 2)
        rebuildGridFromBarTimes (std::move (barTimes), undo, notify, limitToRange ? d : 0.0, limitToRange ? e : 0.0,
                                 tempoBpm);
}

//==============================================================================
void BeatsDataModel::setTempoSegment (juce::Range<double> range, float newBpm, bool includeEnd, juce::UndoManager* undo,
                                      bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace BeatsTempoEditDetail;

    const auto tempo = std::isnan (newBpm) ? (double) minBpm : (double) std::clamp (newBpm, minBpm, maxBpm);
    const auto songEnd = audioLength.get();

    if (const auto& grid = current->exactGrid)
    {
        const auto s = exactBarTime (range.getStart());
        const auto e = exactBarTime (range.getEnd());

        if (!(s < e))
            return;

        std::vector<double> boundaries { s };

        if (timeSignatures != nullptr)
            for (const auto& ts : timeSignatures->getTimeSignatures())
                if (const auto t = grid->exactBarTime (ts.startTime); t > s && t < e)
                    boundaries.push_back (t);

        boundaries.push_back (e);
        std::vector<double> times;

        for (size_t k = 0; k + 1 < boundaries.size(); ++k)
        {
            const auto p = boundaries[k];
            const auto q = boundaries[k + 1];
            const auto length = barLength (timeSignatureInForceAt (p), tempo);

            if (!(length > 0.0) || (q - p) / length > (double) maxBarsPerEdit)
                return;

            size_t m = 0;
            auto t = p;

            for (; t < q - sameBarTolerance; t = p + length * (double) ++m)
                times.push_back (t);

            // Bars that fill the span exactly end on q itself, not a rounding error before it:
            // a bar line an instant before q would make a bar no float can hold, and the grid
            // could not be installed.
            if (t < q + sameBarTolerance)
                t = q;

            if (k + 2 == boundaries.size() && e >= songEnd)
            {
                times.push_back (t);

                if (t == e)
                    times.push_back (t + length);
            }
        }

        if (e < songEnd)
            times.push_back (e);

        mergeBarTimesInRange ({ s, std::max (s, e) }, std::move (times), undo, notify, true, tempo);
        return;
    }

    const auto start = (float) range.getStart();
    const auto end = (float) range.getEnd();

    // As on an exact grid, every time signature inside the range begins a bar, and its bars take
    // their own length at the tempo: the tempo holds in every metre, and no time signature moves.
    std::vector<float> boundaries { start };

    if (timeSignatures != nullptr)
        for (const auto& ts : timeSignatures->getTimeSignatures())
            if (const auto t = (float) ts.startTime;
                (double) t > (double) start + sameTimeTolerance && (double) t < (double) end - sameTimeTolerance
                && t > boundaries.back())
                boundaries.push_back (t);

    std::vector<float> times;
    auto segmentStart = start;
    auto length = 0.0f;
    int k = 0;

    for (size_t b = 0; b < boundaries.size(); ++b)
    {
        segmentStart = boundaries[b];
        const auto segmentEnd = b + 1 < boundaries.size() ? boundaries[b + 1] : end;
        length = (float) barLength (timeSignatureInForceAt ((double) segmentStart), tempo);

        if (!(length > 0.0f) || ((double) segmentEnd - (double) segmentStart) / (double) length > (double) maxBarsPerEdit)
            return;

        k = 0;

        if (b + 1 < boundaries.size())
        {
            // The next time signature's own bar line follows; a bar line an instant before it is none.
            for (auto t = segmentStart; (double) t < (double) segmentEnd - sameTimeTolerance;
                 t = segmentStart + (float) ++k * length)
                times.push_back (t);
        }
        else
        {
            for (auto t = segmentStart; t <= end; t = segmentStart + (float) ++k * length)
                times.push_back (t);
        }
    }

    // A range that reaches the song end closes with the first bar line past it. Its own end is
    // then no bar line to keep: added after that line it would put the list out of order.
    if (std::abs ((double) end - songEnd) < sameTimeTolerance)
        times.push_back (segmentStart + (float) k * length);
    else if (includeEnd && (times.empty() || std::abs (times.back() - end) >= (float) closeBarEndTolerance))
        times.push_back (end);

    replaceBarsInRange (range, times, includeEnd, undo, notify);
}

void BeatsDataModel::replaceBarsInRange (juce::Range<double> range, const std::vector<float>& barTimes, bool includeEnd,
                                         juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace BeatsTempoEditDetail;

    if (current->hasExactGrid())
    {
        std::vector<double> exact;
        exact.reserve (barTimes.size());

        for (const auto t : barTimes)
            exact.push_back (exactBarTime ((double) t));

        if (!includeEnd && !exact.empty() && exact.back() == exactBarTime (range.getEnd()))
            exact.pop_back();

        mergeBarTimesInRange (range, std::move (exact), undo, notify, false, 0.0);
        return;
    }

    const auto timings = current;
    const auto& bars = timings->bars;

    if (bars.empty())
        return;

    const auto rangeStart = range.getStart();
    const auto rangeEnd = range.getEnd();

    auto a = rangeStart <= 0.0 ? bars.begin() : findNearestBeat (rangeStart);

    if (a->time > 0.0f && a != bars.begin() && rangeStart - (double) a->time >= barListTolerance &&
        std::next (a) != bars.end())
        ++a;

    auto b = findNearestBeat (rangeEnd);

    if (includeEnd && (double) b->time - rangeEnd <= barListTolerance)
        b = std::next (b) != bars.end() ? std::next (b) : b;

    // A range too short to hold a bar line of its own can resolve to a first kept line after the
    // end line; joining the lists then would put bar lines out of order.
    if (a >= b)
        return;

    std::vector<BarBeat> list (bars.begin(), a);
    const auto firstNew = list.size();
    auto bar = a->bar;

    for (const auto t : barTimes)
        list.push_back (BarBeat { t, bar++, 1, 0 });

    if (!includeEnd && list.size() > firstNew && !((double) b->time - (double) list.back().time > barListTolerance))
        list.pop_back();

    if (rangeEnd < audioLength.get() - sameTimeTolerance)
        list.insert (list.end(), b, bars.end());

    BeatTimings edited;
    edited.bars = std::move (list);
    updateSamplePositions (edited, sampleRate);
    setBarList (std::move (edited), false, undo, notify);
}

void BeatsDataModel::setBarCountInRange (juce::Range<double> range, int count, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (count < 1 || range.isEmpty() || (size_t) count > BeatsTempoEditDetail::maxBarsPerEdit)
        return;

    if (current->hasExactGrid())
    {
        const auto s = exactBarTime (range.getStart());
        const auto e = exactBarTime (range.getEnd());

        if (!(s < e))
            return;

        std::vector<double> times;

        for (int i = 0; i < count; ++i)
            times.push_back (s + (e - s) * (double) i / (double) count);

        times.push_back (e);
        mergeBarTimesInRange ({ s, std::max (s, e) }, std::move (times), undo, notify, true, 0.0);
        return;
    }

    const auto start = (float) range.getStart();
    const auto end = (float) range.getEnd();
    const auto step = (end - start) / (float) count;
    std::vector<float> times;

    for (int k = 0; start + (float) k * step <= end && k <= count; ++k)
        times.push_back (start + (float) k * step);

    replaceBarsInRange (range, times, true, undo, notify);
}

//==============================================================================
void BeatsDataModel::changeBpm (float newBpm, juce::UndoManager* undo, bool confirm)
{
    changeBpmWithConfirmation (newBpm, undo, 0, (int) current->bars.size() - 1, confirm);
}

void BeatsDataModel::changeBpmWithConfirmation (float newBpm, juce::UndoManager* undo, int firstBar, int lastBar,
                                                bool confirm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto& bars = current->bars;
    const auto n = (int) bars.size();

    if (n == 0)
        return;

    const auto first = std::min (std::max (firstBar, 0), n - 1);
    const auto last = lastBar < 0 ? 0 : std::min (lastBar, n - 1);
    const bool wholeSong = first == 0 && last >= n - 1;

    const auto timeOfLine = [this, &bars] (int index)
    {
        if (const auto& grid = current->exactGrid)
            return grid->getBarLineTime ((size_t) index);

        return (double) bars[(size_t) index].time;
    };

    const auto start = timeOfLine (first);
    const auto end = std::max (start, last < n - 1 ? timeOfLine (last) : audioLength.get());
    const auto tempo = std::isnan (newBpm) ? minBpm : std::clamp (newBpm, minBpm, maxBpm);

    if (wholeSong && confirm &&
        !getUserDialogs().askOkCancel (TRANS ("Change BPM"),
                                       TRANS ("Changing the BPM will change the position of all bar lines to be "
                                              "equally spaced.\n\nAre you sure this is what you want to do?"),
                                       TRANS ("Yes"), TRANS ("Cancel")))
        return;

    if (!current->hasExactGrid())
        bpm.setValue (tempo, undo);

    setTempoSegment ({ start, end }, tempo, true, undo, true);
}

void BeatsDataModel::halveBpm (juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto timings = current;

    if (const auto& grid = timings->exactGrid)
    {
        const bool oneSignature = timeSignatures == nullptr || timeSignatures->getTimeSignatures().size() == 1;

        if (grid->getNumBars() >= 2 && bpm.get() >= BeatsTempoEditDetail::halveMinimumBpm && oneSignature)
            applyEditedGrid (grid->doubleOrHalve (false), undo, true);

        return;
    }

    const auto& bars = timings->bars;

    if (bars.size() < 3 || bpm.get() < BeatsTempoEditDetail::halveMinimumBpm)
        return;

    const auto ts = timeSignatureInForceAt (barBeatToTime (*timings, timeSignatures, 1, 1));
    const auto songEnd = audioLength.get();
    BeatTimings kept;

    for (auto i = (size_t) (ts.barNumber < 2 ? 1 : ts.barNumber); i < bars.size(); i += 2)
    {
        if ((double) bars[i].time >= songEnd - BeatsTempoEditDetail::sameTimeTolerance)
            break;

        kept.bars.push_back (bars[i]);
    }

    // A single bar line can be neither given a lead-in nor extended: no bar would be left.
    if (kept.bars.size() < 2)
        return;

    setBarList (std::move (kept), false, undo, true);
}

bool BeatsDataModel::canDoubleBpm() const
{
    if (bpm.get() > BeatsTempoEditDetail::doubleMaximumBpm)
        return false;

    if (const auto& grid = current->exactGrid)
        return grid->getNumBars() >= 2
               && (timeSignatures == nullptr || timeSignatures->getTimeSignatures().size() == 1);

    // The doubled list starts at bar line 1 and needs a second line after it.
    return current->bars.size() >= 3;
}

void BeatsDataModel::doubleBpm (juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto timings = current;

    if (const auto& grid = timings->exactGrid)
    {
        const bool oneSignature = timeSignatures == nullptr || timeSignatures->getTimeSignatures().size() == 1;

        if (grid->getNumBars() >= 2 && bpm.get() <= BeatsTempoEditDetail::doubleMaximumBpm && oneSignature)
            applyEditedGrid (grid->doubleOrHalve (true), undo, true);

        return;
    }

    const auto& bars = timings->bars;

    if (bars.size() < 2 || bpm.get() > BeatsTempoEditDetail::doubleMaximumBpm)
        return;

    BeatTimings doubled;
    doubled.bars.push_back (bars[1]);

    for (size_t i = 2; i + 2 <= bars.size(); ++i)
    {
        doubled.bars.push_back (BarBeat { (bars[i - 1].time + bars[i].time) * 0.5f, 0, 1, 0 });
        doubled.bars.push_back (bars[i]);
    }

    if (doubled.bars.size() < 2)
        return;

    setBarList (std::move (doubled), false, undo, true);
}

//==============================================================================
void BeatsDataModel::shiftBeatsBy (int beats, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (beats == 0)
        return;

    const auto timings = current;

    if (const auto& grid = timings->exactGrid)
    {
        if (auto moved = makeBeatTimingsFromGrid (grid->shiftBarLines (beats)))
            setBeatTimings (std::move (moved), true, undo, true);

        return;
    }

    const auto& bars = timings->bars;

    if (bars.size() < 2)
        return;

    const auto beatsPerBar = [this] (double time) { return (double) std::max (1, getBeatsPerBarAt (time)); };
    const auto timeOf = [&bars] (size_t k) { return (double) bars[k].time; };
    BeatTimings moved;

    if (beats < 0)
    {
        const auto t0 = timeOf (0);
        const auto beforeFirst = t0 - (double) getBeatDuration (bars.begin()) * beatsPerBar (t0);

        for (size_t k = 0; k < bars.size(); ++k)
        {
            const auto previous = k == 0 ? beforeFirst : timeOf (k - 1);
            const auto divisor = beatsPerBar (k == 0 ? t0 : previous);
            auto entry = bars[k];
            entry.time = (float) (timeOf (k) + (double) beats * (timeOf (k) - previous) / divisor);
            entry.beat = 1;
            moved.bars.push_back (entry);
        }
    }
    else
    {
        const auto songEnd = audioLength.get();

        for (size_t k = 0; k < bars.size() && !(timeOf (k) > songEnd); ++k)
        {
            const auto next = k + 1 < bars.size() ? timeOf (k + 1) : 2.0 * timeOf (k) - timeOf (k - 1);
            auto entry = bars[k];
            entry.time = (float) (timeOf (k) + (double) beats * (next - timeOf (k)) / beatsPerBar (timeOf (k)));
            entry.beat = 1;
            moved.bars.push_back (entry);
        }
    }

    // Only the first bar line lay before the song end: alone it could not be extended into a bar.
    if (moved.bars.size() < 2)
        return;

    updateSamplePositions (moved, sampleRate);
    setBarList (std::move (moved), true, undo, true);
}

bool BeatsDataModel::canShiftBeatsBy (int beats) const
{
    if (const auto& grid = current->exactGrid)
        return (int64_t) grid->barFirstBeat.front() + beats >= 0 &&
               (int64_t) grid->barFirstBeat.back() + beats < (int64_t) grid->beatTimes->size();

    const auto& bars = current->bars;

    // As shiftBeatsBy: a list must keep two bar lines, and a shift to the right keeps only the
    // lines up to the song end.
    const auto songEnd = (double) audioLength.get();
    const auto linesKept = beats > 0 ? std::count_if (bars.begin(), bars.end(),
                                                      [songEnd] (const BarBeat& b) { return !((double) b.time > songEnd); })
                                     : (std::ptrdiff_t) bars.size();

    if (bars.size() < 2 || linesKept < 2)
        return false;

    const auto t0 = barBeatToTime (*current, timeSignatures, 0, 1);
    const auto beatLength = ((double) bars[1].time - t0) / (double) std::max (1, numeratorAt (t0));
    return canMoveFirstBarTo (t0 + (double) beats * beatLength);
}

//==============================================================================
bool BeatsDataModel::installBarList (std::vector<BarBeat>&& bars, juce::UndoManager* undo, bool notify)
{
    if (!hasStrictlyIncreasingTimes (bars))
        return false;

    BeatTimings edited;
    edited.bars = std::move (bars);
    updateSamplePositions (edited, sampleRate);
    auto timings = std::make_shared<const BeatTimings> (std::move (edited));

    if (undo != nullptr)
        setBeatTimings (std::move (timings), false, undo, notify);
    else
        applyBeatTimings (std::move (timings), false, false, notify, false, nullptr, nullptr, false);

    return true;
}

int BeatsDataModel::insertBarLineAt (float time, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto timings = current;

    if (const auto& grid = timings->exactGrid)
    {
        const auto a = exactBarTime ((double) time);
        const auto r = grid->barIndexAt (a);

        if (a == grid->getBarLineTime (r))
            return (int) r;

        if (!(a > grid->getBarLineTime (0)) || r == grid->getNumBars())
            return -1;

        auto starts = BeatsTempoEditDetail::getBarStarts (*grid);
        starts.insert (starts.begin() + (std::ptrdiff_t) r + 1, a);
        rebuildGridFromBarTimes (std::move (starts), undo, notify, 0.0, 0.0, 0.0);
        return (int) r + 1;
    }

    const auto& bars = timings->bars;

    // Only a time strictly inside the list splits a bar; the list always ends past the song end,
    // so nothing a user can reach lies outside it.
    if (bars.size() < 2 || !((double) time > (double) bars.front().time) || !(time < bars.back().time))
        return -1;

    const auto containing = findBarAtTime (*timings, (double) time);

    if (std::abs ((double) containing->time - (double) time) < BeatsTempoEditDetail::sameTimeTolerance)
        return containing->bar;

    auto list = bars;
    const auto position = std::upper_bound (list.begin(), list.end(), time,
                                            [] (float t, const BarBeat& entry) { return t < entry.time; });
    const auto newBar = containing->bar + 1;
    auto inserted = list.insert (position, BarBeat { time, newBar, 1, 0 });

    for (auto bar = newBar + 1; ++inserted != list.end();)
        inserted->bar = bar++;

    installBarList (std::move (list), undo, notify);
    return newBar;
}

bool BeatsDataModel::canInsertBarLineAt (float time) const
{
    if (const auto& grid = current->exactGrid)
    {
        const auto a = exactBarTime ((double) time);
        const auto r = grid->barIndexAt (a);
        return a > grid->getBarLineTime (0) && r < grid->getNumBars() && a != grid->getBarLineTime (r);
    }

    const auto& bars = current->bars;

    if (bars.size() < 2 || !((double) time > (double) bars.front().time) || !(time < bars.back().time))
        return false;

    const auto containing = findBarAtTime (*current, (double) time);
    return std::abs ((double) containing->time - (double) time) >= BeatsTempoEditDetail::sameTimeTolerance;
}

bool BeatsDataModel::canRemoveBarLine (int barIndex) const
{
    if (const auto& grid = current->exactGrid)
    {
        if (barIndex <= 0 || barIndex >= (int) grid->getNumBars())
            return false;

        const auto start = grid->getBarLineTime ((size_t) barIndex);

        if (timeSignatures != nullptr)
            for (const auto& ts : timeSignatures->getTimeSignatures())
                if (grid->exactBarTime (ts.startTime) == start)
                    return false;

        return true;
    }

    // As on an exact grid, the first line and the closing one have no bar on both sides to merge,
    // and a bar line where a time signature starts is not offered: without it the time signature
    // would move to a neighbouring bar line.
    const auto& bars = current->bars;

    if (barIndex <= 0 || barIndex >= (int) bars.size() - 1)
        return false;

    const auto start = (double) bars[(size_t) barIndex].time;

    if (timeSignatures != nullptr)
        for (const auto& ts : timeSignatures->getTimeSignatures())
            if (std::abs (ts.startTime - start) < BeatsTempoEditDetail::sameTimeTolerance)
                return false;

    return true;
}

void BeatsDataModel::removeBarLine (int barIndex, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto timings = current;

    if (const auto& grid = timings->exactGrid)
    {
        if (!canRemoveBarLine (barIndex))
            return;

        auto starts = BeatsTempoEditDetail::getBarStarts (*grid);
        starts.erase (starts.begin() + barIndex);
        rebuildGridFromBarTimes (std::move (starts), undo, notify, 0.0, 0.0, 0.0);
        return;
    }

    // A bar list loses any line but the first and the closing one, a time signature's too: the
    // time-signature lane takes away the bar line that a deleted time signature had made.
    if (barIndex <= 0 || barIndex >= (int) timings->bars.size() - 1)
        return;

    auto list = timings->bars;

    list.erase (list.begin() + barIndex);

    for (auto i = (size_t) barIndex; i < list.size(); ++i)
        list[i].bar = (int32_t) i;

    installBarList (std::move (list), undo, notify);
}
