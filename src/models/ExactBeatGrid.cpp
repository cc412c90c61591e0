/*
 * Holds beat times and bar lines as two linked lists, where a bar line is an index into the beat
 * times, and answers time queries or builds changed copies from them. Construction goes through
 * create, which checks the index and metre rules that the queries then rely on without checking
 * again. Most lookups start at barIndexAt, which finds the bar, and then read or interpolate beat
 * times inside it. The edits assemble new times, line indices and bar infos and hand them back to
 * create, so a broken rule, or missing beat times, gives an empty pointer while the source grid
 * stays as it was.
 */
#include "models/ExactBeatGrid.h"
#include "models/GridTolerance.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ExactBeatGridDetail
{
constexpr uint64_t maxBarLines = uint64_t (1) << 31;
// Bounds the beat count as well as the index in relayout and fitBarsToTime, which keeps the casts
// to uint32_t there lossless.
constexpr uint64_t maxBeatIndex = (uint64_t (1) << 31) - 1;
} // namespace ExactBeatGridDetail

ExactBeatGrid::Ptr ExactBeatGrid::create (ExactBeatTimes::Ptr times, std::vector<uint32_t> firstBeats,
                                          std::vector<BarInfo> infos)
{
    if (times == nullptr)
        return {};

    const auto numBarLines = (uint64_t) firstBeats.size();

    if (numBarLines < 2 || numBarLines >= ExactBeatGridDetail::maxBarLines ||
        numBarLines != (uint64_t) infos.size() + 1)
        return {};

    for (size_t i = 0; i < firstBeats.size(); ++i)
    {
        if (firstBeats[i] >= times->size())
            return {};

        if (i + 1 < firstBeats.size())
        {
            if (firstBeats[i] >= firstBeats[i + 1])
                return {};

            const auto& info = infos[i];

            if (info.numerator == 0 || info.beatUnit == 0 || info.firstBeatOffset >= info.numerator)
                return {};

            // A bar may hold fewer beats than its metre allows but not more: numerator 4 with
            // offset 1 leaves room for 3. Neither subtraction can wrap, because the checks above
            // ensured rising indices and an offset below the numerator.
            if (firstBeats[i + 1] - firstBeats[i] > info.numerator - info.firstBeatOffset)
                return {};
        }
    }

    // make_shared needs a public constructor; the private CreateKey keeps outside code from
    // calling it and skipping the checks above.
    return std::make_shared<const ExactBeatGrid> (CreateKey {}, std::move (times), std::move (firstBeats),
                                                  std::move (infos));
}

ExactBeatGrid::ExactBeatGrid (CreateKey, ExactBeatTimes::Ptr&& times, std::vector<uint32_t>&& firstBeats,
                              std::vector<BarInfo>&& infos)
    : beatTimes (std::move (times))
    , barFirstBeat (std::move (firstBeats))
    , barInfos (std::move (infos))
{
}

// The position is turned into an offset from the first stored beat, then split into a whole beat
// and a fraction. With firstBeatOffset 2, position 3.5 becomes 1.5, halfway between the bar's
// second and third stored beats. NaN counts as the bar's start.
double ExactBeatGrid::timeAt (size_t bar, double beatPosition) const noexcept
{
    const auto& times = getTimes();
    bar = std::min (bar, getNumBars());

    if (bar == getNumBars())
        return times[barFirstBeat[bar]];

    const auto first = barFirstBeat[bar];
    const auto length = (double) getBeatsInBar (bar);
    auto y = beatPosition - (double) barInfos[bar].firstBeatOffset;
    y = std::isnan (y) ? 0.0 : std::clamp (y, 0.0, length);

    const auto whole = std::floor (y);
    const auto index = first + (size_t) whole;
    const auto fraction = y - whole;

    // Besides being exact, this return avoids reading times[index + 1], which does not exist when
    // the position is clamped to a closing line that is the last beat.
    if (fraction == 0.0)
        return times[index];

    return times[index] + fraction * (times[index + 1] - times[index]);
}

size_t ExactBeatGrid::barIndexAt (double time) const noexcept
{
    const auto& times = getTimes();
    // The search runs over bar lines but compares their beat times, so it finds the first line
    // later than the time plus the tolerance; the line before that is the answer.
    const auto after = std::upper_bound (barFirstBeat.begin(), barFirstBeat.end(), time + GridTolerance::onLine,
                                         [&times] (double t, uint32_t beat) { return t < times[beat]; });

    return after == barFirstBeat.begin() ? 0 : (size_t) (after - barFirstBeat.begin()) - 1;
}

size_t ExactBeatGrid::nearestBarLine (double time) const noexcept
{
    const auto i = barIndexAt (time);

    if (i == getNumBars())
        return i;

    return getBarLineTime (i + 1) - time <= time - getBarLineTime (i) ? i + 1 : i;
}

double ExactBeatGrid::getBeatPeriod (size_t bar) const noexcept
{
    if (bar >= getNumBars())
        return 0.0;

    return (getBarLineTime (bar + 1) - getBarLineTime (bar)) / (double) getBeatsInBar (bar);
}

double ExactBeatGrid::exactBarTime (double time) const noexcept
{
    const auto line = barIndexAt (time);

    // Rounding to float can move a line's time either way. If it moved down by more than the
    // tolerance, barIndexAt reports the previous line, so the next one has to be tried too.
    for (auto i = line; i <= std::min (line + 1, getNumBars()); ++i)
    {
        const auto exact = getBarLineTime (i);

        if ((double) (float) exact == time)
            return exact;
    }

    return time;
}

// Works in beat positions: the time becomes position g, the step becomes h beats, and floor(g / h)
// numbers the step containing it. In a full 4/4 bar with step 0.5, h is 0.5, so g = 1.3 gives
// steps 2 and 3, at positions 1.0 and 1.5. Steps are numbered from the nominal bar start, so a
// pickup bar can begin at a step above 0.
SnapWindow ExactBeatGrid::getSnapWindow (double time, double step) const noexcept
{
    const auto n = barIndexAt (time);

    if (n == getNumBars())
    {
        const auto closing = getBarLineTime (n);
        return { closing, closing, n, 0, 0 };
    }

    const auto& times = getTimes();
    const auto& info = barInfos[n];
    const auto f = (double) info.firstBeatOffset;
    const auto barStart = getBarLineTime (n);
    const auto nextStart = getBarLineTime (n + 1);
    const auto beatsInBar = (double) getBeatsInBar (n);

    double g;

    // Covers times before the first bar and times just short of a line that the tolerance assigned
    // to this bar; interpolating from the beat before would give a position outside the bar.
    if (time <= barStart)
        g = f;
    else if (time >= nextStart)
        g = beatsInBar + f;
    else
    {
        const auto j = beatTimes->beatIndexAt (time);
        g = (double) j + (time - times[j]) / (times[j + 1] - times[j]) - (double) barFirstBeat[n] + f;
    }

    // Converts quarter notes to beats of this bar: with beatUnit 8, a step of 1 quarter note is 2
    // beats.
    const auto h = (double) info.beatUnit * 0.25 * step;

    // Written as a negation so that a NaN step is caught along with zero and negative ones before
    // the division.
    if (!(h > 0.0))
        return { time, time, n, 0, 0 };

    const auto o = std::floor (g / h);
    const auto m = beatsInBar + f;

    const auto t = timeAt (n, std::max (o * h, f));
    const auto w = timeAt (n, std::min (m, (o + 1.0) * h));

    // Rounding in g / h can put the floor one step low, leaving the time on or past the later
    // edge. The window then moves on one step, unless that edge is already the end of the bar.
    if (time >= w && w < nextStart)
        return { timeAt (n, std::max ((o + 1.0) * h, f)), timeAt (n, std::min ((o + 2.0) * h, m)), n, (int64_t) o + 1,
                 (int64_t) o + 2 };

    // The opposite rounding case moves the window back one step. Times before barStart are
    // excluded, since they were deliberately placed at the bar's first beat.
    if (time < t && time >= barStart && o > 0.0)
        return { timeAt (n, std::max ((o - 1.0) * h, f)), timeAt (n, std::min (o * h, m)), n, (int64_t) o - 1,
                 (int64_t) o };

    return { t, w, n, (int64_t) o, (int64_t) o + 1 };
}

ExactBeatGrid::Ptr ExactBeatGrid::doubleOrHalve (bool doubling) const
{
    // Positions count half-beats of this grid, so old beat k sits at position 2k and a new beat
    // of either the doubled or the halved grid lands on a whole position.
    const auto& times = getTimes();
    const auto numBeats = (int64_t) times.size();
    const auto numLines = barFirstBeat.size();
    const auto a = (int64_t) barInfos.front().numerator;
    const auto unit = barInfos.front().beatUnit;
    // Neighbouring new beats are 1 position apart when doubling and 4 when halving, as every
    // second old beat is two beats, or four half-beats, away.
    const int64_t step = doubling ? 1 : 4;

    // An upper estimate of the new beat count, tested before memory is reserved so that the
    // indices fit uint32_t.
    const auto estimate =
        doubling ? (uint64_t) numBeats * 2 + (uint64_t) a : (uint64_t) numBeats / 2 + numLines + (uint64_t) a;

    if (estimate > std::numeric_limits<uint32_t>::max())
        return {};

    std::vector<int64_t> lines;
    // The first new line is counted back one full new bar from the second old line. With a = 4 and
    // that line at beat 4, it lands at 8 - 4 = 4 when doubling and 8 - 16 = -8 when halving, which
    // is ahead of the first old beat.
    lines.push_back (2 * (int64_t) barFirstBeat[1] - (doubling ? a : 4 * a));

    if (doubling)
    {
        for (size_t i = 1; i + 1 < numLines; ++i)
        {
            const auto p = 2 * (int64_t) barFirstBeat[i];
            lines.push_back (p);

            // Splits an old bar in two if it has more than half a bar's beats. With a = 4, a bar
            // from position 8 to 16 gains a line at 12, while a two-beat bar from 8 to 12 gains
            // none.
            if (p + a < 2 * (int64_t) barFirstBeat[i + 1])
                lines.push_back (p + a);
        }
    }
    else
    {
        for (size_t i = 1; i < numLines; i += 2)
            lines.push_back (2 * (int64_t) barFirstBeat[i]);
    }

    const auto closing = 2 * (int64_t) barFirstBeat.back();

    if (lines.back() != closing)
        lines.push_back (closing);

    std::vector<int64_t> positions;
    positions.reserve ((size_t) estimate);
    std::vector<uint32_t> lineIndices;
    lineIndices.reserve (lines.size());

    // Beats ahead of the first line must share its phase: a first line at 10 gives a start of 2,
    // then 6. The second modulo keeps the remainder non-negative for a negative line, and the min
    // then starts at that line itself.
    auto start = doubling ? int64_t (0) : ((lines.front() % step) + step) % step;
    start = std::min (start, lines.front());

    for (auto p = start; p < lines.front(); p += step)
        positions.push_back (p);

    for (size_t k = 0; k + 1 < lines.size(); ++k)
    {
        lineIndices.push_back ((uint32_t) positions.size());

        // Restarting at lines[k] guarantees that a bar line falls on a beat even if the previous
        // bar's length is no multiple of the step. Two paired 3-beat bars give positions 0, 4 and
        // 8, and the next line still starts at 12.
        for (auto p = lines[k]; p < lines[k + 1]; p += step)
            positions.push_back (p);
    }

    lineIndices.push_back ((uint32_t) positions.size());

    for (auto p = closing; p <= 2 * (numBeats - 1); p += step)
        positions.push_back (p);

    std::vector<double> newTimes;
    newTimes.reserve (positions.size());

    for (auto p : positions)
    {
        // Positions before the first old beat are extrapolated with the first beat interval; odd
        // ones further on are midpoints between two old beats.
        if (p < 0)
            newTimes.push_back (times[0] + (times[1] - times[0]) * (double) p * 0.5);
        else if (p % 2 == 0)
            newTimes.push_back (times[(size_t) (p / 2)]);
        else
            newTimes.push_back ((times[(size_t) (p / 2)] + times[(size_t) (p / 2) + 1]) * 0.5);
    }

    // Maps an old beat index to the number of new beats before it, which carries the analysed
    // range over. An end index equal to the old beat count works too, as its limit lies beyond the
    // last position.
    const auto countBelow = [&positions] (int64_t limit)
    { return (size_t) (std::lower_bound (positions.begin(), positions.end(), limit) - positions.begin()); };

    auto newBeats =
        ExactBeatTimes::create (std::move (newTimes), countBelow (2 * (int64_t) beatTimes->firstAnalysedIndex),
                                countBelow (2 * (int64_t) beatTimes->endAnalysedIndex));

    std::vector<BarInfo> infos (lineIndices.size() - 1, BarInfo { (uint32_t) a, unit, 0 });
    return create (std::move (newBeats), std::move (lineIndices), std::move (infos));
}

ExactBeatGrid::Ptr ExactBeatGrid::relayout (const std::vector<double>& newBarTimes,
                                            const std::vector<BarInfo>& newBarInfos, double rangeStart, double rangeEnd,
                                            double tempoBpm) const
{
    if (newBarTimes.size() < 2 || newBarTimes.size() != newBarInfos.size() + 1)
        return {};

    const auto& times = getTimes();

    // With an empty range and identical lines and numerators, at most the beat units differ, so
    // the beats are shared and the stored pickup offsets are kept instead of the caller's.
    if (rangeStart == rangeEnd && newBarTimes.size() == getNumBarLines())
    {
        bool same = true;

        for (size_t i = 0; i < newBarTimes.size() && same; ++i)
            same = newBarTimes[i] == getBarLineTime (i) &&
                   (i == newBarInfos.size() || newBarInfos[i].numerator == barInfos[i].numerator);

        if (same)
        {
            auto infos = newBarInfos;

            for (size_t i = 0; i < infos.size(); ++i)
                infos[i].firstBeatOffset = barInfos[i].firstBeatOffset;

            return create (beatTimes, barFirstBeat, std::move (infos));
        }
    }

    std::vector<double> newTimes;
    newTimes.reserve (times.size() + newBarTimes.size());
    std::vector<uint32_t> lines;
    lines.reserve (newBarTimes.size());
    std::vector<BarInfo> infos;
    infos.reserve (newBarInfos.size());

    for (size_t i = 0; i < times.size() && times[i] < newBarTimes.front(); ++i)
        newTimes.push_back (times[i]);

    size_t oldBar = 0;

    for (size_t j = 0; j < newBarInfos.size(); ++j)
    {
        const auto t = newBarTimes[j];
        const auto o = newBarTimes[j + 1];
        auto info = newBarInfos[j];

        if (info.numerator == 0 || newTimes.size() >= ExactBeatGridDetail::maxBeatIndex)
            return {};

        // oldBar moves forward only, so the new bar times are expected in ascending order.
        while (oldBar < getNumBars() && getBarLineTime (oldBar + 1) <= t)
            ++oldBar;

        const bool containsStart = oldBar < getNumBars() && getBarLineTime (oldBar) <= t;
        // beatUnit is left out of the comparison, so a bar can change its unit and keep its beats.
        // A range that begins exactly at the bar's end does not touch it: for a bar from 4 to 6
        // and a range from 6 to 8, rangeStart < o is false.
        const bool unchanged = containsStart && getBarLineTime (oldBar) == t && getBarLineTime (oldBar + 1) == o &&
                               barInfos[oldBar].numerator == info.numerator && !(t < rangeEnd && rangeStart < o);

        lines.push_back ((uint32_t) newTimes.size());

        if (unchanged)
        {
            info.firstBeatOffset = barInfos[oldBar].firstBeatOffset;

            for (auto k = barFirstBeat[oldBar]; k < barFirstBeat[oldBar + 1]; ++k)
                newTimes.push_back (times[k]);
        }
        else
        {
            info.firstBeatOffset = 0;
            const bool atTempo = tempoBpm > 0.0 && rangeStart <= t && t < rangeEnd;
            // A quarter note lasts 60 / tempoBpm seconds, so beat unit 4 at 120 gives 0.5 and unit
            // 8 gives 0.25.
            const auto spacing =
                atTempo ? 240.0 / ((double) info.beatUnit * tempoBpm) : (o - t) / (double) info.numerator;

            for (uint32_t k = 0; k < info.numerator; ++k)
            {
                const auto beat = t + spacing * (double) k;

                // At a slow tempo the bar may end before all its beats fit; it then stores fewer,
                // and no beat reaches the next line.
                if (beat >= o)
                    break;

                newTimes.push_back (beat);
            }
        }

        infos.push_back (info);
    }

    const auto closing = newBarTimes.back();
    lines.push_back ((uint32_t) newTimes.size());
    newTimes.push_back (closing);

    // The closing line was just added as a beat, so only old beats strictly after it follow;
    // including an equal one would duplicate that time.
    for (auto i = (size_t) (std::upper_bound (times.begin(), times.end(), closing) - times.begin()); i < times.size();
         ++i)
        newTimes.push_back (times[i]);

    if (newTimes.size() > ExactBeatGridDetail::maxBeatIndex)
        return {};

    // Carries an analysed index over by time: it becomes the first new beat at or after the old
    // beat. An index past the end maps to just after the last old beat's time. Both lookups must
    // run before newTimes is moved away.
    const auto mapIndex = [&] (size_t oldIndex)
    {
        if (oldIndex >= times.size())
            return (size_t) (std::upper_bound (newTimes.begin(), newTimes.end(), times.back()) - newTimes.begin());

        return (size_t) (std::lower_bound (newTimes.begin(), newTimes.end(), times[oldIndex]) - newTimes.begin());
    };

    const auto first = mapIndex (beatTimes->firstAnalysedIndex);
    const auto end = mapIndex (beatTimes->endAnalysedIndex);
    auto newBeats = ExactBeatTimes::create (std::move (newTimes), first, end);
    return create (std::move (newBeats), std::move (lines), std::move (infos));
}

ExactBeatGrid::Ptr ExactBeatGrid::shiftBarLines (int64_t beats) const
{
    // Testing the two outer lines is enough because the indices increase. Equal shifts also leave
    // the beat count of each bar intact, so barInfos can be reused.
    if ((int64_t) barFirstBeat.front() + beats < 0 ||
        (int64_t) barFirstBeat.back() + beats >= (int64_t) beatTimes->size())
        return {};

    auto lines = barFirstBeat;

    for (auto& line : lines)
        line = (uint32_t) ((int64_t) line + beats);

    return create (beatTimes, std::move (lines), barInfos);
}

ExactBeatGrid::Ptr ExactBeatGrid::moveBarLines (size_t i, size_t j, double delta) const
{
    const auto numLines = getNumBarLines();

    if (i > j || j >= numLines || !std::isfinite (delta))
        return {};

    if (i > 0 && !(getBarLineTime (i - 1) < getBarLineTime (i) + delta))
        return {};

    if (j + 1 < numLines && !(getBarLineTime (j + 1) > getBarLineTime (j) + delta))
        return {};

    const auto& oldTimes = getTimes();
    auto newTimes = oldTimes;

    // Moving the first line takes the beats ahead of it along, and moving the closing line takes
    // those after it, since there is no neighbouring bar to absorb the change.
    const size_t from = i == 0 ? 0 : barFirstBeat[i];
    const size_t through = j + 1 == numLines ? oldTimes.size() - 1 : barFirstBeat[j];

    for (auto k = from; k <= through; ++k)
        newTimes[k] = oldTimes[k] + delta;

    if (i > 0)
    {
        const auto c = getBarLineTime (i - 1);
        const auto d = getBarLineTime (i);

        // Stretches the beats between the fixed line c and the moved line d in proportion. With c
        // = 0, d = 2 and delta = 1, a beat at 1 goes to 1.5. The line times come from this grid,
        // not from newTimes, so they are still the old ones.
        for (auto k = barFirstBeat[i - 1] + 1; k < barFirstBeat[i]; ++k)
            newTimes[k] = (d + delta - c) / (d - c) * (oldTimes[k] - c) + c;
    }

    if (j + 1 < numLines)
    {
        const auto d = getBarLineTime (j);
        const auto e = d + delta;
        const auto c = getBarLineTime (j + 1);

        for (auto k = barFirstBeat[j] + 1; k < barFirstBeat[j + 1]; ++k)
            newTimes[k] = e + (c - e) / (c - d) * (oldTimes[k] - d);
    }

    auto newBeats =
        ExactBeatTimes::create (std::move (newTimes), beatTimes->firstAnalysedIndex, beatTimes->endAnalysedIndex);
    return create (std::move (newBeats), barFirstBeat, barInfos);
}

ExactBeatGrid::Ptr ExactBeatGrid::fitBarsToTime (double x, size_t minBars) const
{
    if (std::isnan (x))
        return {};

    minBars = std::max<size_t> (minBars, 1);
    auto lines = barFirstBeat;
    auto infos = barInfos;
    const auto& times = getTimes();
    const auto lineTime = [&times, &lines] (size_t k) { return times[lines[k]]; };

    // Removes closing lines while the last bar starts after x. With lines at 0, 2, 4, 6 and x = 3,
    // the line at 6 goes and 4 becomes the closing line. The beats themselves remain.
    while (lines.size() > minBars + 1 && x < lineTime (lines.size() - 2))
    {
        lines.pop_back();
        infos.pop_back();
    }

    if (x < lineTime (lines.size() - 1))
        return create (beatTimes, std::move (lines), std::move (infos));

    const auto lastBar = infos.size() - 1;
    // Divides by the beats actually stored, so a short last bar still yields its true beat length.
    const auto period = (lineTime (lastBar + 1) - lineTime (lastBar)) / (double) (lines[lastBar + 1] - lines[lastBar]);
    const auto numerator = (uint64_t) infos.back().numerator;
    const auto unit = infos.back().beatUnit;
    const auto count = (uint64_t) times.size();
    const auto lastTime = times.back();

    // Refuse before allocating anything when the bars needed would pass the index limit.
    const auto beatsPastEnd = std::max (0.0, (x - lastTime) / period) + 1.0;

    if (!std::isfinite (beatsPastEnd) ||
        (double) count + beatsPastEnd + (double) numerator >= (double) ExactBeatGridDetail::maxBeatIndex)
        return {};

    auto newTimes = times;
    // Existing beats keep their times; later ones continue from the last beat, so k = count falls
    // one period after it.
    const auto timeOf = [&] (uint64_t k)
    { return k < count ? times[k] : lastTime + (double) (k - count + 1) * period; };

    for (;;)
    {
        // Appended bars first use up beats already stored after the closing line, and new beats
        // are added once those run out.
        const auto next = (uint64_t) lines.back() + numerator;

        if (next >= ExactBeatGridDetail::maxBeatIndex)
            return {};

        while (newTimes.size() <= next)
            newTimes.push_back (timeOf (newTimes.size()));

        lines.push_back ((uint32_t) next);
        infos.push_back (BarInfo { (uint32_t) numerator, unit, 0 });

        if (timeOf (next) > x)
            break;
    }

    auto newBeats =
        ExactBeatTimes::create (std::move (newTimes), beatTimes->firstAnalysedIndex, beatTimes->endAnalysedIndex);
    return create (std::move (newBeats), std::move (lines), std::move (infos));
}
