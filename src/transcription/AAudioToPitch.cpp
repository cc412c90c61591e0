#include "transcription/AAudioToPitch.h"

bool applyAmplitudeThreshold (AAudioToPitch::OutputResults& results, float threshold)
{
    if (results.notes == nullptr || threshold == results.amplitudeThreshold)
        return false;

    if (results.hiddenNotes == nullptr)
        results.hiddenNotes = std::make_shared<NoteEventList>();

    auto& visible = *results.notes;
    auto& hidden = *results.hiddenNotes;

    const juce::SpinLock::ScopedLockType scopedLock (visible.lock);
    const auto countBefore = visible.events.size();

    // Moves every event of `from` that `shouldMove` picks to the end of `to`, keeping the order of
    // both the moved and the remaining events.
    const auto moveEvents = [] (NoteEventList& from, NoteEventList& to, auto shouldMove) {
        auto kept = from.events.begin();
        for (auto& event : from.events)
        {
            if (shouldMove (*event))
                to.events.push_back (std::move (event));
            else
                *kept++ = std::move (event);
        }
        from.events.erase (kept, from.events.end());
    };

    if (threshold > results.amplitudeThreshold)
    {
        moveEvents (visible, hidden, [threshold] (const NoteEvent& e) { return e.onsetProbability < threshold; });
        visible.rebuildEndOrder();
    }
    else
    {
        moveEvents (hidden, visible, [threshold] (const NoteEvent& e) { return !(e.onsetProbability < threshold); });
        visible.sortWithoutLocking();
    }

    // The hidden list's end order is left as it was; resize it so that it never points at events
    // that moved away (it is rebuilt at its next refresh).
    if (hidden.eventsByEnd.size() != hidden.events.size())
        hidden.eventsByEnd.clear();

    results.amplitudeThreshold = threshold;
    return visible.events.size() != countBefore;
}
