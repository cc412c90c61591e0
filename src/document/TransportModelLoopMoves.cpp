// Loop moves of TransportModel: the centre-handle drag, the "move loop" commands and the moves of
// the practice controller after the loop has played its repeats.

#include "document/TransportModel.h"

#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "models/BeatsDataModel.h"

#include <algorithm>
#include <cmath>

namespace TransportLoopMovesDetail
{
// The inner loop never starts less than this before the song end, so it keeps something to play.
constexpr double minimumLoopTail = 0.2;

// A playhead this close to the loop end counts as at the end.
constexpr float endTolerance = 1.0e-5f;

// How far the requested loop regions reach before the inner one and after it.
struct LoopOffsets
{
    float lead = 0.0f;
    float tail = 0.0f;
};

LoopOffsets offsetsBetween (const juce::Range<float>& outer, const juce::Range<float>& inner)
{
    const auto lead = outer.getStart() - inner.getStart();
    return { lead, std::max (outer.getEnd() - inner.getEnd(), lead) };
}

bool isPlayheadInside (const juce::Range<float>& region, float playhead)
{
    return region.getStart() <= playhead && playhead < region.getEnd() &&
           std::abs (region.getEnd() - playhead) >= endTolerance;
}
} // namespace TransportLoopMovesDetail

double TransportModel::getAudioLength() const
{
    if (songLength != nullptr)
        return songLength->get();

    return beatsModel != nullptr ? beatsModel->audioLength.get() : 0.0;
}

float TransportModel::snapToGrid (float time) const
{
    return beatsModel != nullptr ? beatsModel->snapTime (time, SnappingValue::CurrentSetting, 0.0) : time;
}

void TransportModel::moveLoopRegion (float newStart, float newEnd, bool snap, bool undoable)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace TransportLoopMovesDetail;

    const auto songEnd = beatsModel != nullptr ? (float) beatsModel->audioLength.get() : 0.0f;
    auto* undo = undoable ? undoManager : nullptr;
    const juce::ScopedValueSetter<bool> writing (writingLoop, true);
    const auto playhead = (float) playheadTime.get();
    const auto wasInside = isPlayheadInside (requestedLoopRegion, playhead);
    const auto offsets = offsetsBetween (requestedLoopRegion, requestedInnerRegion);

    if (newEnd == -1.0f)
        newEnd = requestedInnerRegion.getEnd() + (newStart - requestedInnerRegion.getStart());

    requestedInnerRegion = { std::min (newStart, newEnd), newEnd };

    // The inner loop: shifted into the song with its length kept, then cut at the song end.
    auto s = requestedInnerRegion.getStart();
    auto e = requestedInnerRegion.getEnd();

    if (s < 0.0f)
    {
        e = std::max (e - s, 0.0f);
        s = 0.0f;
    }
    else if (snap)
    {
        const auto snapped = snapToGrid (s);
        e = std::max (e - s + snapped, snapped);
        s = snapped;
    }

    if ((double) s > (double) songEnd - minimumLoopTail)
    {
        // A song shorter than the tail still keeps its loop at or after its start.
        const auto latest = std::max ((float) ((double) songEnd - minimumLoopTail), 0.0f);
        e = std::max (e - s + latest, latest);
        s = latest;
    }

    if (e > songEnd)
    {
        e = songEnd;
        s = std::min (s, songEnd);
    }
    else if (snap)
    {
        e = snapToGrid (e);
        s = std::min (s, e);
    }

    loopInnerRegion.setValue ({ s, e }, undo);
    const auto inner = loopInnerRegion.get();

    // The outer loop keeps its lead-in and lead-out around the inner one.
    const auto requestedOuterStart = requestedInnerRegion.getStart() + offsets.lead;
    requestedLoopRegion = { requestedOuterStart,
                            std::max (requestedInnerRegion.getEnd() + offsets.tail, requestedOuterStart) };

    auto a = inner.getStart() + (requestedLoopRegion.getStart() - requestedInnerRegion.getStart());
    auto b = inner.getEnd() + (requestedLoopRegion.getEnd() - requestedInnerRegion.getEnd());

    if (a < 0.0f)
        a = 0.0f;
    else if (snap)
        a = snapToGrid (a);

    a = std::min (a, b);

    if (b > songEnd)
    {
        b = songEnd;
        a = std::min (a, songEnd);
    }
    else if (snap)
    {
        b = snapToGrid (b);
        a = std::min (a, b);
    }

    if (a > inner.getStart())
    {
        a = inner.getStart();
        b = std::max (b, inner.getStart());
    }

    loopRegion.setValue ({ a, b }, undo);

    if (!wasInside || requestedLoopRegion.getEnd() < playhead)
        setPlayheadTime (loopRegion.get().getStart(), nullptr, false);

    lastPlayheadStartTime.setValue (loopRegion.get().getStart(), nullptr);
}

bool TransportModel::findBeatStep (float start, int sign, float& newStart)
{
    const auto timings = beatsModel->getBeatTimings();
    const auto beats = (double) (looperBeatsToMove.get() * sign);

    if (const auto& grid = timings->exactGrid)
    {
        const auto& times = grid->getTimes();
        const auto first = (int) grid->barFirstBeat.front();
        const auto last = (int) grid->barFirstBeat.back();

        // The loop start as a beat position: beat i plus the fraction of the way to beat i + 1.
        const auto atOrBefore = (int) (std::upper_bound (times.begin(), times.end(), (double) start) - times.begin());
        const auto i = std::clamp (std::max (atOrBefore - 1, 0), first, std::max (last - 1, first));
        const auto f =
            std::clamp (((double) start - times[(size_t) i]) / (times[(size_t) i + 1] - times[(size_t) i]), 0.0, 1.0);
        const auto q = std::clamp ((double) i + f + beats, (double) first, (double) last);
        const auto k = (size_t) q;
        const auto g = q - (double) k;
        const auto time = g == 0.0 ? times[k] : times[k] + g * (times[k + 1] - times[k]);

        newStart = (float) time;
        return newStart != start;
    }

    const auto duration = beatsModel->getBeatDuration (findBarAtTime (*timings, start));

    if (duration == 0.0f)
        return false;

    newStart = start + (float) beats * duration;
    return true;
}

bool TransportModel::findNoteStep (float start, bool forward, float& newStart, float& newEnd) const
{
    if (notesModel == nullptr || notesModel->getState().getNumChildren() == 0)
        return false;

    // The loop goes to the neighbouring note and spans up to the note after it (or the song end).
    newStart = forward ? notesModel->getNextMarkerTime (start) : notesModel->getPreviousMarkerTime (start, true);
    newEnd = notesModel->getNextMarkerTime (newStart);

    if (newEnd == newStart || newEnd == 0.0f)
        newEnd = (float) getAudioLength();

    newStart = std::min (newStart, newEnd);
    return true;
}

bool TransportModel::findSectionStep (float start, bool forward, float& newStart, float& newEnd) const
{
    if (sectionsModel == nullptr || sectionsModel->getNumSections() == 0)
        return false;

    // From the last section there is nowhere to go: the song end would give an empty loop there,
    // which every further step would "move" again, so the loop never came to its end.
    if (forward && sectionsModel->getSectionIndexAt (start) >= sectionsModel->getNumSections() - 1)
        return false;

    // The loop goes to the start of the next section, or back to the start of the section it is in
    // (of the one before when it starts on a section start), and spans that section.
    newStart = forward ? sectionsModel->getSectionEndAt (start) : sectionsModel->getSectionStartAt (start);
    newEnd = sectionsModel->getSectionEndAt (newStart);

    if (newEnd == newStart)
        newEnd = (float) getAudioLength();

    newStart = std::min (newStart, newEnd);
    return true;
}

bool TransportModel::stepLoopBy (bool forward, int kind)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace TransportLoopMovesDetail;

    if (beatsModel == nullptr)
        return false;

    const auto inner = loopInnerRegion.get();
    const auto s0 = inner.getStart();
    const auto length = inner.getLength();
    const auto sign = forward ? 1 : -1;
    auto newStart = s0;
    auto newEnd = inner.getEnd();
    auto snap = false;
    const auto keepLength = [&] { newEnd = std::max (newStart + length, newStart); };

    switch (kind)
    {
        case (int) LoopMode::stop:
        case (int) LoopMode::moveByPercent:
            newStart = s0 + (float) looperPercentOfLoop.get() * (0.01f * (float) sign) * length;
            snap = true;
            keepLength();
            break;

        case (int) LoopMode::moveByBeats:
            if (!findBeatStep (s0, sign, newStart))
            {
                // A loop that cannot move stops where it is.
                setPlayState ((int) PlayState::stopped);
                return false;
            }
            keepLength();
            break;

        case (int) LoopMode::toNextNoteMarker:
            if (!findNoteStep (s0, forward, newStart, newEnd))
                return false;
            break;

        case (int) LoopMode::toNextSection:
            if (!findSectionStep (s0, forward, newStart, newEnd))
                return false;
            break;

        case barStepKind:
            // Without bars (the beat analysis has not run yet) the bar times read as the song start.
            if (beatsModel->getBeatTimings()->bars.size() < 2)
                return false;

            newStart = (float) (forward ? beatsModel->getNextBarTime (s0) : beatsModel->getPreviousBarTime (s0));
            keepLength();
            break;

        default:
            return false;
    }

    if (newStart == s0 && newEnd == inner.getEnd())
        return false;

    // A loop that already reaches the song end has nothing after it: the move would only squeeze it
    // into the song's last moments, where every further step "moves" it again, so it never ended.
    const auto songEnd = (double) beatsModel->audioLength.get();
    if (forward && songEnd > 0.0 && (double) newStart > songEnd - minimumLoopTail)
        return false;

    moveLoopRegion (newStart, newEnd, snap, false);

    // Held against a song end or snapped back onto its old place, the loop did not move.
    if (loopInnerRegion.get() == inner)
        return false;

    if (!isPlayheadInside (requestedLoopRegion, (float) playheadTime.get()))
        setPlayheadTime (loopRegion.get().getStart(), nullptr, false);

    return true;
}

bool TransportModel::stepLoop (bool forward)
{
    return stepLoopBy (forward, (int) loopMode.get());
}
