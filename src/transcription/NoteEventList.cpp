/*
 * Keeps a set of notes in two sorted vectors: events owns them in start order, and eventsByEnd
 * points at the same objects in end order. Both orders break ties by address, so bisection can
 * find one exact note among equals. Notes appended by addEvent are in neither order until a
 * refresh sorts them; insertions and removals keep existing orders sorted instead of sorting
 * again. The public changing methods other than addEvent take the spin lock and hand over to forms
 * that expect it held, and changes end by renewing the stamp that readers compare.
 */
#include "transcription/NoteEventList.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <unordered_map>

bool NoteEventList::isBeforeInStartOrder (const NoteEvent* a, const NoteEvent* b) noexcept
{
    if (a->startTime != b->startTime)
        return a->startTime < b->startTime;
    if (a->pitch != b->pitch)
        return a->pitch < b->pitch;
    // Of two notes with equal start and pitch the longer comes first: one ending at 3.0 precedes
    // one ending at 2.0.
    if (a->endTime != b->endTime)
        return a->endTime > b->endTime;
    // The address settles full ties, so two different notes never compare as equal;
    // indexOfWithoutLocking depends on this.
    return std::less<const NoteEvent*>() (a, b);
}

bool NoteEventList::isBeforeInEndOrder (const NoteEvent* a, const NoteEvent* b) noexcept
{
    if (a->endTime != b->endTime)
        return a->endTime < b->endTime;
    if (a->pitch != b->pitch)
        return a->pitch < b->pitch;
    return std::less<const NoteEvent*>() (a, b);
}

NoteEvent& NoteEventList::addEvent (int pitch, float velocity, float startTime, float endTime)
{
    auto event = std::make_unique<NoteEvent>();
    event->pitch = pitch;
    event->velocity = velocity;
    event->startTime = startTime;
    // An end before the start is raised to it: 2.0 to 1.5 becomes 2.0 to 2.0, so the duration is
    // not negative.
    event->endTime = juce::jmax (startTime, endTime);
    // Only events grows here. The differing sizes make the next refresh rebuild the end order.
    events.push_back (std::move (event));
    return *events.back();
}

void NoteEventList::renewChangeTime()
{
    // Two refreshes within one millisecond must still give readers a new stamp to notice.
    const auto now = juce::Time::getMillisecondCounter();
    // If the clock still reads 500 and the last stamp is 500, the new one is 501. Load and store
    // are separate steps, so callers must not run this at the same time on one list.
    const auto previous = lastChangeTime.load();
    lastChangeTime.store (now > previous ? now : previous + 1);
}

void NoteEventList::measureAndStamp()
{
    // Starting from zero lets the value shrink. Removing a note leaves it as it was, so until the
    // next full measurement it is an upper bound.
    maxDuration = 0.0f;
    for (const auto& event : events)
        maxDuration = juce::jmax (maxDuration, event->endTime - event->startTime);

    renewChangeTime();
}

void NoteEventList::rebuildEndOrder()
{
    eventsByEnd.clear();
    eventsByEnd.reserve (events.size());
    for (const auto& event : events)
        eventsByEnd.push_back (event.get());
    std::sort (eventsByEnd.begin(), eventsByEnd.end(), isBeforeInEndOrder);
    measureAndStamp();
}

void NoteEventList::sortWithoutLocking()
{
    // Only the sizes are compared. Code that swaps notes in events while keeping their number must
    // call rebuildEndOrder itself, or the end order keeps pointers to the old ones.
    if (eventsByEnd.size() != events.size())
        rebuildEndOrder();

    std::sort (events.begin(), events.end(),
               [] (const auto& a, const auto& b) { return isBeforeInStartOrder (a.get(), b.get()); });
    // Sorted even when the sizes match, because times or pitches may have been edited in place
    // since the last sort.
    std::sort (eventsByEnd.begin(), eventsByEnd.end(), isBeforeInEndOrder);
    measureAndStamp();
}

void NoteEventList::refreshSnapshot()
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    sortWithoutLocking();
}

std::pair<int, int> NoteEventList::findPlayIndices (float t) const
{
    // For notes 0 to 4, 1 to 2 and 3 to 5 with t = 2.5 the result is (2, 1): the third note is the
    // next to start, and the ends 2, 4, 5 continue at 4.
    const auto firstStart = std::lower_bound (events.begin(), events.end(), t,
                                              [] (const auto& event, float time) { return event->startTime < time; });
    const auto firstEnd = std::lower_bound (eventsByEnd.begin(), eventsByEnd.end(), t,
                                            [] (const NoteEvent* event, float time) { return event->endTime < time; });
    return { (int) (firstStart - events.begin()), (int) (firstEnd - eventsByEnd.begin()) };
}

int NoteEventList::indexOfWithoutLocking (const NoteEvent* event) const
{
    if (event == nullptr)
        return -1;
    // The comparison reads the note's times and pitch, so the pointer must still be valid, and
    // events must be sorted by the current values.
    const auto found = std::lower_bound (events.begin(), events.end(), event, [] (const auto& a, const NoteEvent* b)
                                         { return isBeforeInStartOrder (a.get(), b); });
    // Bisection gives the place where the note would stand, so the address has to confirm that it
    // is there.
    if (found == events.end() || found->get() != event)
        return -1;
    return (int) (found - events.begin());
}

int NoteEventList::indexOf (const NoteEvent* event)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return indexOfWithoutLocking (event);
}

int NoteEventList::insert (std::unique_ptr<NoteEvent> event)
{
    if (event == nullptr)
        return -1;

    const juce::SpinLock::ScopedLockType scopedLock (lock);
    if (eventsByEnd.size() != events.size())
        rebuildEndOrder();

    // Taken before the move below empties the owning pointer; the end order and the duration still
    // need it.
    auto* raw = event.get();
    const auto place = std::upper_bound (events.begin(), events.end(), raw, [] (const NoteEvent* a, const auto& b)
                                         { return isBeforeInStartOrder (a, b.get()); });
    const auto index = (int) (place - events.begin());
    events.insert (place, std::move (event));
    eventsByEnd.insert (std::upper_bound (eventsByEnd.begin(), eventsByEnd.end(), raw, isBeforeInEndOrder), raw);
    maxDuration = juce::jmax (maxDuration, raw->endTime - raw->startTime);
    renewChangeTime();
    return index;
}

std::unique_ptr<NoteEvent> NoteEventList::takeOutWithoutLocking (int index)
{
    if (index < 0 || index >= (int) events.size())
        return {};
    if (eventsByEnd.size() != events.size())
        rebuildEndOrder();

    auto event = std::move (events[(size_t) index]);
    events.erase (events.begin() + index);
    // Bisection finds the note while the end order is sorted. If its end or pitch was edited
    // since, the full search below still removes the pointer, so none is left behind to a note the
    // caller may delete.
    const auto byEnd = std::lower_bound (eventsByEnd.begin(), eventsByEnd.end(), event.get(), isBeforeInEndOrder);
    if (byEnd != eventsByEnd.end() && *byEnd == event.get())
        eventsByEnd.erase (byEnd);
    else
        eventsByEnd.erase (std::remove (eventsByEnd.begin(), eventsByEnd.end(), event.get()), eventsByEnd.end());
    renewChangeTime();
    return event;
}

std::unique_ptr<NoteEvent> NoteEventList::removeAt (int index)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return takeOutWithoutLocking (index);
}

std::unique_ptr<NoteEvent> NoteEventList::extract (const NoteEvent* event)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    // A note that is not in the list gives index -1, which takeOutWithoutLocking answers with
    // none. One hold of the lock covers both steps, so the index cannot shift between them.
    return takeOutWithoutLocking (indexOfWithoutLocking (event));
}

std::vector<std::unique_ptr<NoteEvent>> NoteEventList::extractAllWithoutLocking (const std::vector<NoteEvent*>& toTake)
{
    std::vector<std::unique_ptr<NoteEvent>> taken (toTake.size());
    if (toTake.empty() || events.empty())
        return taken;
    if (eventsByEnd.size() != events.size())
        rebuildEndOrder();

    // Where each event goes in the result: its first place in the given order.
    std::unordered_map<const NoteEvent*, size_t> places;
    places.reserve (toTake.size());
    for (size_t i = 0; i < toTake.size(); ++i)
        if (toTake[i] != nullptr)
            places.emplace (toTake[i], i);

    size_t kept = 0;
    for (size_t i = 0; i < events.size(); ++i)
    {
        // Closes the gaps while walking: taking b from a, b, c, d moves c to slot 1 and d to slot
        // 2, and start order is preserved. Slots before the first taken note are not moved.
        if (const auto found = places.find (events[i].get()); found != places.end())
            taken[found->second] = std::move (events[i]);
        else if (kept++ != i)
            events[kept - 1] = std::move (events[i]);
    }
    const auto count = events.size() - kept;
    // The slots cut off have all been moved from, so no note is destroyed here.
    events.resize (kept);
    if (count == 0)
        return taken;

    const auto wasTaken = [&] (const NoteEvent* event)
    {
        // Being asked for is not enough; the note must also have been moved into the result. This
        // pass does not need the end order to be sorted.
        const auto found = places.find (event);
        return found != places.end() && taken[found->second].get() == event;
    };
    eventsByEnd.erase (std::remove_if (eventsByEnd.begin(), eventsByEnd.end(), wasTaken), eventsByEnd.end());
    renewChangeTime();
    return taken;
}

std::vector<std::unique_ptr<NoteEvent>> NoteEventList::extractAll (const std::vector<NoteEvent*>& toTake)
{
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    return extractAllWithoutLocking (toTake);
}

void NoteEventList::insertAllWithoutLocking (std::vector<std::unique_ptr<NoteEvent>> toInsert)
{
    // Has to come first, since the sort below follows every pointer.
    toInsert.erase (std::remove (toInsert.begin(), toInsert.end(), nullptr), toInsert.end());
    if (toInsert.empty())
        return;
    if (eventsByEnd.size() != events.size())
        rebuildEndOrder();

    const auto byStart = [] (const auto& a, const auto& b) { return isBeforeInStartOrder (a.get(), b.get()); };
    std::sort (toInsert.begin(), toInsert.end(), byStart);

    std::vector<NoteEvent*> newByEnd;
    newByEnd.reserve (toInsert.size());
    for (const auto& event : toInsert)
    {
        // Plain pointers are collected while toInsert still owns the notes; it is moved from
        // further down.
        newByEnd.push_back (event.get());
        maxDuration = juce::jmax (maxDuration, event->endTime - event->startTime);
    }
    std::sort (newByEnd.begin(), newByEnd.end(), isBeforeInEndOrder);

    // Both orders are strict, so merging the sorted newcomers in gives the places one insertion
    // after another would.
    const auto oldCount = (std::ptrdiff_t) events.size();
    // Starts 1, 4, 6 with newcomers 2, 5 become 1, 4, 6, 2, 5, and the merge gives 1, 2, 4, 5, 6.
    // The old size is kept as a count because the insertion may reallocate and invalidate
    // iterators.
    events.insert (events.end(), std::make_move_iterator (toInsert.begin()), std::make_move_iterator (toInsert.end()));
    std::inplace_merge (events.begin(), events.begin() + oldCount, events.end(), byStart);

    const auto oldEnds = (std::ptrdiff_t) eventsByEnd.size();
    eventsByEnd.insert (eventsByEnd.end(), newByEnd.begin(), newByEnd.end());
    std::inplace_merge (eventsByEnd.begin(), eventsByEnd.begin() + oldEnds, eventsByEnd.end(), isBeforeInEndOrder);
    renewChangeTime();
}

void NoteEventList::insertAll (std::vector<std::unique_ptr<NoteEvent>> toInsert)
{
    // The spin lock is not re-entrant, so a caller already holding it must use
    // insertAllWithoutLocking.
    const juce::SpinLock::ScopedLockType scopedLock (lock);
    insertAllWithoutLocking (std::move (toInsert));
}
