#include "models/TimeSignaturesChangeAction.h"

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/ReplaceBeatTimingsAction.h"

#include <algorithm>
#include <cmath>

namespace TimeSignaturesChangeDetail
{
constexpr double sameTimeTolerance = 1.0e-5;
} // namespace TimeSignaturesChangeDetail

TimeSignaturesChangeAction::TimeSignaturesChangeAction (BeatsDataModel& beats, TimeSignatureDataModel& signatures,
                                                        const TimeSignature& oldOne, const TimeSignature& newOne,
                                                        TimeSignatureEditKind kind, double newTempo, int newBarCount,
                                                        bool isAddition)
    : model (&beats)
    , timeSignatures (&signatures)
    , editKind (kind)
    , oldTimings (beats.getBeatTimings())
    , oldSignature (oldOne)
    , newSignature (newOne)
    , tempo (newTempo)
    , barCount (newBarCount)
    , addsMarker (isAddition)
{
    index = timeSignatures->indexAt (oldSignature.startTime);

    const auto& grid = oldTimings->exactGrid;

    if (grid == nullptr)
        return;

    before = timeSignatures->getSnapshot();

    // The snapshot's copy of the edited marker gets the old time signature back, at its bar and
    // at the exact start of that bar, so that undo restores it exactly even when the marker held
    // the single-precision time of a bar list.
    auto marker = before.state.getChild (index);

    if (!marker.isValid())
        return;

    const auto start = oldSignature.startTime;
    auto bar = grid->barIndexAt (start);

    if (bar + 1 < grid->getNumBarLines() && (double) (float) grid->getBarLineTime (bar + 1) == start)
        ++bar;

    marker.setProperty (IDs::markerText,
                        TimeSignatureDataModel::formatTimeSignature (oldSignature.numerator, oldSignature.denominator),
                        nullptr);
    marker.setProperty (IDs::barNumber, (int) bar, nullptr);

    if (const auto exact = grid->getBarLineTime (bar); (double) (float) exact == start)
        marker.setProperty (IDs::startTime, exact, nullptr);
}

bool TimeSignaturesChangeAction::perform()
{
    if (newTimings != nullptr)
    {
        model->restoreGridSnapshot (newTimings, after, true);
        return true;
    }

    // A redo on a bar list makes the edit again. The lane has meanwhile put a bar line of its own
    // under a marker whose insertion was redone ahead of this step; the bars are re-laid from the
    // grid the edit was first made on, so that redo gives the same bars as the edit itself.
    if (performed)
        model->setBeatTimings (oldTimings, false, nullptr, false);

    if (model->getBeatTimings()->bars.size() < 3)
        return false;

    performed = true;
    timeSignatures->setTimeSignatureAtIndex (newSignature, index, false);
    const auto edited = timeSignatures->getTree().getChild (index);

    const auto start = oldSignature.startTime;
    const auto i = timeSignatures->indexAt (start);
    const auto& markers = timeSignatures->getTree();
    const auto end =
        i + 1 < markers.getNumChildren() ? (double) markers.getChild (i + 1)[IDs::startTime] : model->audioLength.get();
    relayBars ({ start, std::max (start, end) });

    if (!before.isEmpty())
    {
        newTimings = model->getBeatTimings();
        after = timeSignatures->getSnapshot();
    }
    else
    {
        // The new time signature goes into its own marker. Bars that keep their beats start on a
        // beat, which can lie on either side of where the marker was put: the marker stays on
        // the bar line they gave it, which is theirs and not one of its own. Looked up by its old
        // time instead, a marker moved later would overwrite the time signature before it.
        if (edited.isValid() && edited.getParent() == timeSignatures->getTree())
        {
            auto signature = newSignature;
            const auto placed = (double) edited[IDs::startTime];

            if (std::abs (placed - newSignature.startTime) >= TimeSignaturesChangeDetail::sameTimeTolerance)
            {
                signature.startTime = placed;
                signature.addedBar = false;
            }

            timeSignatures->setTimeSignatureAtIndex (signature, timeSignatures->getTree().indexOf (edited), false);
        }

        renumberMarkers();
    }

    timeSignatures->notifyChanged (nullptr);
    return true;
}

void TimeSignaturesChangeAction::renumberMarkers()
{
    // A bar list stores each time signature by its bar number, and a song is opened by those
    // numbers: a bar line made for the change, or bars laid anew, renumber the markers after it.
    const auto timings = model->getBeatTimings();

    if (timings->bars.empty())
        return;

    auto markers = timeSignatures->getTree();

    for (int i = 1; i < markers.getNumChildren(); ++i)
    {
        auto marker = markers.getChild (i);
        const auto entry = findBarAtTime (*timings, (double) marker[IDs::startTime]);

        if (entry != timings->bars.end() && (int) marker[IDs::barNumber] != entry->bar)
            marker.setProperty (IDs::barNumber, entry->bar, nullptr);
    }
}

void TimeSignaturesChangeAction::relayBars (juce::Range<double> range)
{
    switch (editKind)
    {
        case TimeSignatureEditKind::keepExistingBars:
            model->editTimeSignatureGrid (range, nullptr, false);
            break;
        case TimeSignatureEditKind::keepExistingBeats:
            model->insertTimeSignatureGrid (range, oldSignature.numerator, newSignature.numerator, nullptr, false);
            break;
        case TimeSignatureEditKind::useFixedBpm:
            model->setTempoSegment (range, (float) tempo, true, nullptr, false);
            break;
        case TimeSignatureEditKind::useNumberOfBars:
            model->setBarCountInRange (range, barCount, nullptr, false);
            break;
        default:
            break;
    }
}

bool TimeSignaturesChangeAction::undo()
{
    if (!before.isEmpty())
    {
        model->restoreGridSnapshot (oldTimings, before, true);
        return true;
    }

    // An added marker is taken out by the undo of its insertion, which shares the transaction.
    if (!addsMarker)
        timeSignatures->setTimeSignatureAt (oldSignature, false);

    // The bar lines put back below re-time the markers by time. An added marker still stands
    // until the undo of its insertion takes it out: moved onto an old bar line meanwhile, it would
    // take that bar line away with it as the bar line it made. It keeps its place instead.
    auto added = addsMarker && newSignature.addedBar ? timeSignatures->getTree().getChild (index) : juce::ValueTree();
    const auto addedState = added.createCopy();

    // Even a grid without bar lines is put back as it was: reporting failure would make the undo
    // manager throw away the song's whole undo history.
    model->setBeatTimings (oldTimings, false, nullptr, false);

    if (added.isValid() && added.getParent() == timeSignatures->getTree())
        added.copyPropertiesFrom (addedState, nullptr);
    timeSignatures->notifyChanged (nullptr);
    return true;
}

int TimeSignaturesChangeAction::getSizeInUnits()
{
    if (!oldTimings->hasExactGrid())
        return 50 + 40 * (int) std::min<size_t> (oldTimings->bars.size(), 50000000);

    return ReplaceBeatTimingsAction::estimateSize (oldTimings.get(), newTimings.get());
}
