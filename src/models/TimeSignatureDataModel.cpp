/*
 * Holds the song's time signatures as marker children of a ValueTree and finds the one in force at
 * a given time. Lookups go through indexAt(), which needs the children in order of start time.
 * Edits write to the tree, drop the cache of parsed markers and then call the listeners if asked.
 * Undo works either by property changes recorded in the caller's undo manager or by snapshots that
 * refill the same marker objects. Following the bars and adding or changing a signature with its
 * bars need the beats model that connectModels() fetches.
 */
#include "models/TimeSignatureDataModel.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignaturesChangeAction.h"

#include <charconv>
#include <cmath>

namespace TimeSignatureDetail
{
// In seconds. Start times closer than this count as the same position, so a small rounding error
// does not make a lookup miss its marker.
constexpr double sameTimeTolerance = 1.0e-5;

// One field of a time-signature text, read as the C library's string-to-int reads it: leading
// blanks and one sign allowed, digits required, anything after them ignored.
std::optional<int> readIntField (const juce::String& field)
{
    const auto utf8 = field.toStdString();
    size_t i = 0;

    while (i < utf8.size() && (utf8[i] == ' ' || (utf8[i] >= '\t' && utf8[i] <= '\r')))
        ++i;

    // from_chars reads a minus sign itself but not a plus sign.
    if (i < utf8.size() && utf8[i] == '+')
    {
        ++i;

        // Without this check "+-3" would pass, because from_chars would go on to read "-3".
        if (i < utf8.size() && utf8[i] == '-')
            return std::nullopt;
    }

    int value = 0;
    const auto* begin = utf8.data() + i;
    const auto [end, error] = std::from_chars (begin, utf8.data() + utf8.size(), value);

    // A number too large for int fails here as well as a field without digits. Leftover text does
    // not: "12abc" gives 12.
    if (error != std::errc() || end == begin)
        return std::nullopt;

    return value;
}

bool isStandardBeatUnit (int denominator)
{
    return denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
}

/** The undoable rewrite of the time signature in force at a time: the markers before and after
    the first perform are kept, so undo and redo put back exactly those properties.
*/
class SetTimeSignatureAction : public juce::UndoableAction
{
public:
    SetTimeSignatureAction (TimeSignatureDataModel& modelToChange, const TimeSignature& newTimeSignature,
                            bool shouldNotify)
        : model (modelToChange)
        , timeSignature (newTimeSignature)
        , notify (shouldNotify)
    {
    }

    bool perform() override
    {
        // The first run takes a snapshot on each side of the edit; a redo finds `after` filled and
        // restores it.
        if (after.isEmpty())
        {
            before = model.getSnapshot();
            model.setTimeSignatureAt (timeSignature, notify);
            after = model.getSnapshot();
        }
        else
        {
            model.restoreSnapshot (after, notify);
        }

        return true;
    }

    bool undo() override
    {
        model.restoreSnapshot (before, notify);
        return true;
    }

    // Counts the markers in `before`, which the first perform fills: three markers give 100 + 150
    // = 250.
    int getSizeInUnits() override { return 100 + 50 * (int) before.markers.size(); }

private:
    TimeSignatureDataModel& model;
    const TimeSignature timeSignature;
    const bool notify;
    TimeSignatureEditSnapshot before, after;
};
} // namespace TimeSignatureDetail

TimeSignatureDataModel::TimeSignatureDataModel()
    : tree (IDs::TimeSigs)
{
    tree.addListener (this);
}

TimeSignatureDataModel::~TimeSignatureDataModel()
{
    tree.removeListener (this);
}

void TimeSignatureDataModel::connectModels()
{
    // Until this has run `beats` is null, which the methods using it check for.
    beats = &getDataModelStore().get<BeatsDataModel>();
}

//==============================================================================
std::optional<std::pair<int, int>> TimeSignatureDataModel::readTimeSignatureText (const juce::String& text)
{
    // Only the first two fields count: "3" reads as 3/4 and "6/8/x" as 6/8. Ranges are not checked
    // here, so "20/6" comes back as 20 and 6.
    const auto slash = text.indexOfChar ('/');
    const auto numerator = TimeSignatureDetail::readIntField (slash < 0 ? text : text.substring (0, slash));

    if (!numerator.has_value())
        return std::nullopt;

    if (slash < 0)
        return std::make_pair (*numerator, 4);

    const auto rest = text.substring (slash + 1);
    const auto nextSlash = rest.indexOfChar ('/');
    const auto denominator = TimeSignatureDetail::readIntField (nextSlash < 0 ? rest : rest.substring (0, nextSlash));

    if (!denominator.has_value())
        return std::nullopt;

    return std::make_pair (*numerator, *denominator);
}

juce::String TimeSignatureDataModel::formatTimeSignature (int numerator, int denominator)
{
    return juce::String (numerator) + "/" + juce::String (denominator);
}

juce::String TimeSignatureDataModel::canonicalTimeSignatureText (const juce::String& text)
{
    // Unreadable text becomes 4/4, the numerator is clamped to 1..16 and an unlisted beat unit
    // becomes 4, so "20/6" turns into "16/4".
    const auto parts = readTimeSignatureText (text).value_or (std::make_pair (4, 4));
    const auto numerator = juce::jlimit (1, 16, parts.first);
    const auto denominator = TimeSignatureDetail::isStandardBeatUnit (parts.second) ? parts.second : 4;
    return formatTimeSignature (numerator, denominator);
}

TimeSignature TimeSignatureDataModel::parseMarker (const juce::ValueTree& marker)
{
    // The numbers are taken as the text has them, without clamping; that was done when the tree
    // was adopted. Missing properties read as 0 or false.
    const auto parts = readTimeSignatureText (marker[IDs::markerText].toString()).value_or (std::make_pair (4, 4));

    TimeSignature result;
    result.numerator = parts.first;
    result.denominator = parts.second;
    result.startTime = (double) marker[IDs::startTime];
    result.barNumber = (int) marker[IDs::barNumber];
    result.addedBar = (bool) marker[IDs::addedBar];
    return result;
}

juce::ValueTree TimeSignatureDataModel::createMarker (const TimeSignature& ts)
{
    // The new marker belongs to no tree yet, so its properties need no undo record; inserting it
    // is the undoable step.
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::markerText, formatTimeSignature (ts.numerator, ts.denominator), nullptr);
    marker.setProperty (IDs::startTime, ts.startTime, nullptr);
    marker.setProperty (IDs::barNumber, ts.barNumber, nullptr);
    marker.setProperty (IDs::addedBar, ts.addedBar, nullptr);
    return marker;
}

//==============================================================================
void TimeSignatureDataModel::setTree (juce::ValueTree newTree, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    adoptTree (std::move (newTree));

    if (notify)
        callListeners (undo);
}

void TimeSignatureDataModel::adoptTree (juce::ValueTree newTree)
{
    // The cache describes the old tree. The listener comes off before the swap and goes on after
    // the text corrections, so neither calls back into this model.
    cache.clear();
    tree.removeListener (this);
    tree = std::move (newTree);
    makeTextsCanonical();
    tree.addListener (this);
}

void TimeSignatureDataModel::makeTextsCanonical()
{
    for (auto marker : tree)
    {
        const auto stored = marker[IDs::markerText].toString();

        // A song file edited by hand can hold any text here; the program must keep running.
        if (!readTimeSignatureText (stored).has_value())
            juce::Logger::writeToLog ("TimeSignatureDataModel: unreadable time signature \"" + stored + "\" at " +
                                      juce::String ((double) marker[IDs::startTime], 6) + " s, read as 4/4");

        const auto canonical = canonicalTimeSignatureText (stored);

        // Written without an undo manager, so undo cannot bring a rejected text back, and only
        // where the text differs.
        if (canonical != stored)
            marker.setProperty (IDs::markerText, canonical, nullptr);
    }
}

void TimeSignatureDataModel::notifyChanged (juce::UndoManager* undo)
{
    // For callers that changed markers themselves: the cache goes first, so listeners that ask for
    // the time signatures get fresh ones.
    JUCE_ASSERT_MESSAGE_THREAD
    cache.clear();
    callListeners (undo);
}

void TimeSignatureDataModel::callListeners (juce::UndoManager* undo)
{
    listeners.call ([this, undo] (Listener& l) { l.timeSignaturesChanged (tree, undo); });
}

//==============================================================================
double TimeSignatureDataModel::getMarkerStart (int index) const
{
    // An index without a child yields an invalid tree whose property reads as 0, so no range check
    // is needed.
    return (double) tree.getChild (index)[IDs::startTime];
}

int TimeSignatureDataModel::indexAt (double time) const
{
    // With markers at 0, 10 and 20, time 15 gives 1, 25 gives 2, and 9.999995 gives 1 because it
    // lies within the tolerance of 10. Times before the first marker give 0. In an empty tree a
    // time above 0 gives -1, for which getChild() returns an invalid marker.
    if (time <= getMarkerStart (0))
        return 0;

    const auto count = tree.getNumChildren();

    for (int i = 0; i < count; ++i)
    {
        const auto start = getMarkerStart (i);
        const bool same = std::abs (start - time) < TimeSignatureDetail::sameTimeTolerance;

        // i - 1 cannot go below 0: the early return leaves only times after the first marker, so i
        // = 0 can match here only as `same`.
        if (start > time || same)
            return same ? i : i - 1;
    }

    return count - 1;
}

std::vector<TimeSignature> TimeSignatureDataModel::getTimeSignatures()
{
    if (cache.empty())
    {
        // Each marker is looked up by its start time, so markers sharing one start all yield the
        // first of them, while the number of entries still equals the number of markers.
        for (const auto& marker : tree)
            cache.push_back (parseMarker (tree.getChild (indexAt ((double) marker[IDs::startTime]))));
    }

    return cache;
}

int TimeSignatureDataModel::getTimeSignatureAt (double time, TimeSignature& result) const
{
    if (tree.getNumChildren() == 0)
    {
        // Without markers the song counts as 4/4, and the returned 0 names no child.
        result = TimeSignature { 0.0, 4, 4, 1, false };
        return 0;
    }

    const auto index = indexAt (time);
    result = parseMarker (tree.getChild (index));
    return index;
}

juce::ValueTree TimeSignatureDataModel::getMarkerAt (float time) const
{
    // A widened float can fall just short of the stored start: 10.2f is about 10.1999998. The
    // tolerance in indexAt() still finds the marker at 10.2.
    return tree.getChild (indexAt ((double) time));
}

int TimeSignatureDataModel::getNumeratorAt (double time) const
{
    const auto text = tree.getChild (indexAt (time))[IDs::markerText].toString();
    return readTimeSignatureText (text).value_or (std::make_pair (4, 4)).first;
}

double TimeSignatureDataModel::getNextChangeTime (double time) const
{
    const auto index = indexAt (time);

    if (index + 1 < tree.getNumChildren())
        return getMarkerStart (index + 1);

    // After the last marker its reach ends with the song; without a beats model the answer is 0.
    return beats != nullptr ? beats->audioLength.get() : 0.0;
}

//==============================================================================
void TimeSignatureDataModel::insertMarkerAtBar (const TimeSignature& ts, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto index = indexAt (ts.startTime);
    const auto start = getMarkerStart (index);
    // The new marker goes behind the one in force, or into its place when both start together.
    // With markers at 0 and 10, a start of 5 gives position 1 and a start of 10 also gives 1,
    // ahead of the old marker.
    const auto position = std::abs (ts.startTime - start) >= TimeSignatureDetail::sameTimeTolerance ? index + 1 : index;

    // In an empty tree a start a few microseconds above 0 gives index -1 and still counts as the
    // same time, hence the lower bound of 0.
    tree.addChild (createMarker (ts), std::max (position, 0), undo);
    cache.clear();

    if (notify)
        callListeners (nullptr);
}

void TimeSignatureDataModel::setTimeSignatureAt (const TimeSignature& ts, bool notify)
{
    // The start time both selects the marker and is written to it; nothing is inserted. With
    // markers at 0 and 10, a start of 12 moves the second one to 12.
    setTimeSignatureAtIndex (ts, indexAt (ts.startTime), notify);
}

void TimeSignatureDataModel::setTimeSignatureAt (const TimeSignature& ts, bool notify, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (undo == nullptr)
        setTimeSignatureAt (ts, notify);
    else
        undo->perform (new TimeSignatureDetail::SetTimeSignatureAction (*this, ts, notify));
}

void TimeSignatureDataModel::setTimeSignatureAtIndex (const TimeSignature& ts, int index, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto marker = tree.getChild (index);

    // An index without a marker writes nothing, yet the listeners are still called if asked for.
    // The writes bypass undo; SetTimeSignatureAction covers them with its snapshots.
    if (marker.isValid())
    {
        marker.setProperty (IDs::markerText, formatTimeSignature (ts.numerator, ts.denominator), nullptr);
        marker.setProperty (IDs::startTime, ts.startTime, nullptr);
        marker.setProperty (IDs::barNumber, ts.barNumber, nullptr);
        marker.setProperty (IDs::addedBar, ts.addedBar, nullptr);
    }

    cache.clear();

    if (notify)
        callListeners (nullptr);
}

void TimeSignatureDataModel::updateMarkerTimesFromBars (bool byBarNumber, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    cache.clear();

    if (beats == nullptr)
        return;

    const auto timings = beats->getBeatTimings();
    const auto& bars = timings->bars;

    if (bars.empty())
        return;

    const auto songLength = beats->audioLength.get();

    // Runs backwards because removing child k shifts the ones behind it, which have been handled
    // by then.
    for (int k = tree.getNumChildren() - 1; k >= 0; --k)
    {
        auto marker = tree.getChild (k);
        // -1 stands for a missing bar number. It differs from bar 0, so the number found below
        // gets written.
        const auto bar = marker.hasProperty (IDs::barNumber) ? (int) marker[IDs::barNumber] : -1;
        const auto time = (double) marker[IDs::startTime];
        const BarBeat* target = nullptr;

        // The first marker is tied to the first bar whatever its time. Others go to the bar with
        // their number or to the nearest one. With 40 bars, number 39 is the last that fits; a
        // marker numbered 40 has no target and is removed.
        if (k == 0 && bar <= 0)
            target = &bars.front();
        else if (byBarNumber)
            target = bar < (int) bars.size() ? &bars[(size_t) std::max (bar, 0)] : nullptr;
        else if (time < songLength)
        {
            const auto nearest = beats->findNearestBeat (time);
            target = nearest != bars.end() ? &*nearest : nullptr;
        }

        if (target == nullptr)
        {
            tree.removeChild (k, undo);
            continue;
        }

        if (target->bar != bar)
            marker.setProperty (IDs::barNumber, target->bar, undo);

        // Only real differences are written, so markers already in place add nothing to the undo
        // history.
        if ((double) target->time != time)
        {
            marker.setProperty (IDs::startTime, (double) target->time, undo);
            marker.setProperty (IDs::prevTime, (double) target->time, undo);
        }
    }
}

//==============================================================================
TimeSignatureEditSnapshot TimeSignatureDataModel::getSnapshot() const
{
    TimeSignatureEditSnapshot snapshot;
    snapshot.tree = tree;
    // The copy keeps the property values, while `markers` below refers to the live objects.
    // Restoring needs both: old values, put back into the same markers.
    snapshot.state = tree.createCopy();

    for (const auto& marker : tree)
        snapshot.markers.push_back (marker);

    return snapshot;
}

void TimeSignatureDataModel::restoreSnapshot (const TimeSignatureEditSnapshot& snapshot, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (!snapshot.isEmpty());

    if (snapshot.isEmpty())
        return;

    // Stays set until the method returns, so also while the listeners are called.
    const juce::ScopedValueSetter<bool> restoringNow (restoring, true);
    auto target = snapshot.tree;

    target.copyPropertiesFrom (snapshot.state, nullptr);

    // Each pass restores one marker's properties and then its position. After pass i the children
    // 0 to i are final, which pushes markers unknown to the snapshot to the end.
    for (int i = 0; i < (int) snapshot.markers.size(); ++i)
    {
        auto marker = snapshot.markers[(size_t) i];
        const auto stored = snapshot.state.getChild (i);
        jassert (stored.isValid());

        if (stored.isValid())
            marker.copyPropertiesFrom (stored, nullptr);

        if (target.getChild (i) == marker)
            continue;

        if (marker.getParent() == target)
        {
            target.moveChild (target.indexOf (marker), i, nullptr);
        }
        else
        {
            // A ValueTree can have only one parent, so the marker must leave another tree before
            // it is added here.
            if (auto parent = marker.getParent(); parent.isValid())
                parent.removeChild (marker, nullptr);

            target.addChild (marker, i, nullptr);
        }
    }

    // Whatever still lies past the restored markers was added after the snapshot.
    while (target.getNumChildren() > (int) snapshot.markers.size())
        target.removeChild (target.getNumChildren() - 1, nullptr);

    // The snapshot's tree may not be the current one if setTree() ran in between; adopting it also
    // clears the cache.
    adoptTree (target);

    if (notify)
        callListeners (nullptr);
}

//==============================================================================
bool TimeSignatureDataModel::addOrChangeTimeSignature (bool isAdd, const TimeSignature& oldSignature,
                                                       const TimeSignature& newSignature,
                                                       TimeSignatureEditKind editKind, double tempo, int barCount,
                                                       juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (undo == nullptr || beats == nullptr)
        return false;

    // For an add the caller has already inserted the marker. It is looked up before the action
    // runs, while it still stands at the old signature's start.
    auto inserted = isAdd ? tree.getChild (indexAt (oldSignature.startTime)) : juce::ValueTree();
    auto* action =
        new TimeSignaturesChangeAction (*beats, *this, oldSignature, newSignature, editKind, tempo, barCount, isAdd);

    // The undo manager owns the action from here on and deletes it when it fails, so `action` must
    // not be used afterwards.
    if (undo->perform (action, isAdd ? "Add Time Signature" : "Change Time Signature"))
        return true;

    // The change was refused, so the marker inserted for it would stand without its bars. It is
    // removed through the same undo manager, which keeps the transaction's insertion undoable.
    if (inserted.isValid() && inserted.getParent() == tree)
    {
        tree.removeChild (inserted, undo);
        notifyChanged (nullptr);
    }

    return false;
}
