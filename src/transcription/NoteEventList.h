#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

/** One note of a transcription or of an edited note set. */
struct NoteEvent
{
    int32_t startFrame = 0; ///< analysis frame where the note begins
    int32_t endFrame = 0;   ///< frame where it ends (exclusive)
    int32_t pitch = 0;      ///< MIDI note number (for drum hits the General MIDI drum note)
    float velocity = 0.0f;  ///< loudness 0..1
    std::vector<int8_t> pitchBends;
    float startTime = 0.0f; ///< seconds from the start of the song
    float endTime = 0.0f;   ///< seconds from the start of the song, never before startTime
    std::array<bool, 3> editFlags {};
    float onsetProbability = 1.0f;
};

/** The notes of one transcription, held in two orders: by start (startTime, then pitch, then the
    longer note first, then identity) and by end (endTime, then pitch, then identity).

    Always held by std::shared_ptr. Readers on other threads (the note-track player) use the
    list's spin lock, which every reordering holds; they only ever try it, never wait for it.
*/
class NoteEventList
{
public:
    using Ptr = std::shared_ptr<NoteEventList>;

    NoteEventList() = default;

    /** Every event exactly once, in start order after each refresh. */
    std::vector<std::unique_ptr<NoteEvent>> events;

    /** The same events in end order; rebuilt when its size differs from events. */
    std::vector<NoteEvent*> eventsByEnd;

    /** Guards both vectors while the list reorders itself or events move between lists. */
    juce::SpinLock lock;

    /** Appends an event (before the next refresh). */
    NoteEvent& addEvent (int pitch, float velocity, float startTime, float endTime);

    /** Under the lock: rebuilds the end order when its size differs, sorts both orders, computes
        the longest duration and renews the change stamp.
    */
    void refreshSnapshot();

    /** The end order rebuilt from events, the longest duration and a new change stamp, without
        taking the lock (for callers that hold it).
    */
    void rebuildEndOrder();

    /** What refreshSnapshot() does, without taking the lock (for callers that hold it): the end
        order rebuilt when its size differs, both orders sorted, the longest duration and a new
        change stamp.
    */
    void sortWithoutLocking();

    /** Where playing from time t begins: (index of the first note in start order that starts at or
        after t, index of the first note in end order that ends at or after t), both by bisection.
        The caller holds the lock or owns the list alone.
    */
    std::pair<int, int> findPlayIndices (float t) const;

    /** The millisecond time of the last refresh; a new value at every refresh (it only grows). */
    uint32_t getLastChangeTime() const noexcept { return lastChangeTime.load(); }

    /** The longest endTime − startTime, 0 for an empty list. */
    float getMaxDuration() const noexcept { return maxDuration; }

    int size() const noexcept { return (int) events.size(); }

    /** Under the lock: puts an owned event at its place in both orders, raises the longest
        duration and renews the change stamp; returns its position in start order.
    */
    int insert (std::unique_ptr<NoteEvent> event);

    /** Under the lock: takes the event at a start-order position out of both orders (none for a
        position out of range) and renews the change stamp.
    */
    std::unique_ptr<NoteEvent> removeAt (int index);

    /** Under the lock: takes the given event out of both orders when it is in the list (found by
        bisection), else hands back none.
    */
    std::unique_ptr<NoteEvent> extract (const NoteEvent* event);

    /** Under the lock: takes every given event that is in the list out of both orders in one pass
        and renews the change stamp once (when one was taken). The events come back in the order
        given: none where an event is not in the list or was given before.
    */
    std::vector<std::unique_ptr<NoteEvent>> extractAll (const std::vector<NoteEvent*>& toTake);

    /** Under the lock: puts owned events at their places in both orders in one pass, raises the
        longest duration and renews the change stamp once; empty entries are skipped. The orders
        come out as one insert() of each event would leave them.
    */
    void insertAll (std::vector<std::unique_ptr<NoteEvent>> toInsert);

    /** extractAll and insertAll without taking the lock (for callers that hold it, so that many
        events change places in one hold of it).
    */
    std::vector<std::unique_ptr<NoteEvent>> extractAllWithoutLocking (const std::vector<NoteEvent*>& toTake);
    void insertAllWithoutLocking (std::vector<std::unique_ptr<NoteEvent>> toInsert);

    /** Under the lock: the start-order position of the event, -1 when it is not in the list. */
    int indexOf (const NoteEvent* event);

    /** indexOf without taking the lock (for callers that hold it or own the list alone). */
    int indexOfWithoutLocking (const NoteEvent* event) const;

    static bool isBeforeInStartOrder (const NoteEvent* a, const NoteEvent* b) noexcept;
    static bool isBeforeInEndOrder (const NoteEvent* a, const NoteEvent* b) noexcept;

private:
    std::unique_ptr<NoteEvent> takeOutWithoutLocking (int index);
    void measureAndStamp();
    void renewChangeTime();

    std::atomic<uint32_t> lastChangeTime { 0 };
    float maxDuration = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (NoteEventList)
};
