/*
 * Keeps the song's current bar snapshot, its tree form, the tempo and the time signature markers
 * in step. A snapshot goes through applyBeatTimings, which installs it, adjusts the markers,
 * rewrites the tree and then tells the listeners. Edits made directly in the tree arrive through
 * the value tree callbacks and are turned into a new snapshot by setBeatTimingsFromTree. Two flags
 * prevent loops: `updating` mutes the callbacks while the model writes, and
 * `notifyingTimeSignatures` marks a time signature notification that the model sent itself. Tree
 * text and derived values are cached, and installBeatTimings decides which of them survive.
 */
#include "models/BeatsDataModel.h"

#include "document/AppContext.h"
#include "models/BeatPeriod.h"
#include "models/ExactBeatGridRecord.h"

#include <algorithm>
#include <cmath>

namespace BeatsDataModelDetail
{
constexpr float defaultBpm = 120.0f;
// The tempo written for a snapshot with fewer than two bar lines, where no bar has a length.
constexpr float singleBarBpm = 40.0f;
// The tempo given when there are bar lines but their beats yield no usable period.
constexpr float unmeasurableBpm = 60.0f;

// Lists that end before the song are extended at their last bar length. A bar length of
// microseconds (possible only in a damaged file) would ask for billions of bar lines; such a list
// is left as it is.
constexpr double maxAddedBarLines = 1000000.0;

bool isShownSongUndoingOrRedoing()
{
    if (auto* context = AppContext::getInstance())
        if (auto* undo = context->getShownSongUndoManager())
            return undo->isPerformingUndoRedo();

    return false;
}

bool haveSameLayout (const std::vector<TimeSignature>& a, const std::vector<TimeSignature>& b)
{
    // With both ends given, std::equal also compares the lengths, so an added or removed signature
    // counts as a different layout.
    return std::equal (a.begin(), a.end(), b.begin(), b.end(),
                       [] (const TimeSignature& x, const TimeSignature& y) { return x.hasSameLayout (y); });
}

juce::ValueTree makeBarBeatTree (double time, int bar, int beat)
{
    juce::ValueTree child (IDs::BarBeat);
    child.setProperty (IDs::time, time, nullptr);
    child.setProperty (IDs::bar, bar, nullptr);
    child.setProperty (IDs::beat, beat, nullptr);
    return child;
}
} // namespace BeatsDataModelDetail

// `current` starts as an empty snapshot, not as null. Bars already present in the tree are not
// read here; that happens in loadState.
BeatsDataModel::BeatsDataModel (juce::ValueTree beatsTree)
    : state (std::move (beatsTree))
    , current (std::make_shared<const BeatTimings>())
{
    jassert (state.hasType (IDs::Beats));
    bindCachedValues (false);
    state.addListener (this);

    // The model is already listening, so without the flag the child appended below would come back
    // as an edit and start a rebuild.
    const juce::ScopedValueSetter<bool> writing (updating, true);
    beatTimingsTree = state.getChildWithName (IDs::BeatTimings);

    if (!beatTimingsTree.isValid())
    {
        beatTimingsTree = juce::ValueTree (IDs::BeatTimings);
        state.appendChild (beatTimingsTree, nullptr);
    }
}

// Detaching calls into the time signature model, so that model must still exist here or have been
// unset before.
BeatsDataModel::~BeatsDataModel()
{
    setTimeSignatureModel (nullptr);
    state.removeListener (this);
}

// Bound without an undo manager, so writes through these values are not undoable.
void BeatsDataModel::bindCachedValues (bool showGridDefault)
{
    bpm.referTo (state, IDs::Bpm, nullptr, BeatsDataModelDetail::defaultBpm);
    avgBpm.referTo (state, IDs::AvgBpm, nullptr, BeatsDataModelDetail::defaultBpm);
    audioLength.referTo (state, IDs::audioLength, nullptr, 0.0);
    snapping.referTo (state, IDs::Snapping, nullptr, SnappingValue::Auto);
    showGrid.referTo (state, IDs::ShowGrid, nullptr, showGridDefault);
}

// The pointer is not owned. Only the listener registration moves from the old model to the new
// one; the cached signature list is left as it was.
void BeatsDataModel::setTimeSignatureModel (TimeSignatureDataModel* model)
{
    if (model == timeSignatures)
        return;

    if (timeSignatures != nullptr)
        timeSignatures->removeListener (this);

    timeSignatures = model;

    if (timeSignatures != nullptr)
        timeSignatures->addListener (this);
}

// Stores the length without touching the bars. The property callback has no branch for it either,
// so the new length counts from the next time the bars are extended or the grid is edited.
void BeatsDataModel::setAudioLength (double seconds)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (seconds != audioLength.get())
        audioLength = seconds;
}

// Sample positions already in the current list keep the old rate; setBeatTimingsFromTree uses the
// new one for the next list it builds.
void BeatsDataModel::setSampleRate (float rate)
{
    if (rate != sampleRate)
        sampleRate = rate;
}

void BeatsDataModel::addListener (Listener* listener)
{
    listeners.add (listener);
}

void BeatsDataModel::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void BeatsDataModel::notifyGridChanged()
{
    listeners.call ([this] (Listener& l) { l.beatTimingsChanged (current, false, true); });
}

//==============================================================================
juce::ValueTree BeatsDataModel::getState()
{
    // The tree is written on demand. Writing replaces the child by a new one, so a handle obtained
    // earlier no longer follows the model.
    if (beatTreeDirty)
        writeBeatTimingsTree();

    return beatTimingsTree;
}

juce::ValueTree BeatsDataModel::getStateForSaving()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (beatTreeDirty)
        writeBeatTimingsTree();

    // Turning the grid into text is put off until a save asks for it, so a series of edits pays
    // for it once. installBeatTimings sets the flag again for each snapshot with a grid.
    if (gridTextPending)
    {
        if (current->exactGrid != nullptr)
        {
            const juce::ScopedValueSetter<bool> writing (updating, true);
            state.setProperty (IDs::ExactBeatGrid, serializeExactBeatGrid (*current->exactGrid), nullptr);
        }

        gridTextPending = false;
    }

    return state;
}

// Makes a snapshot current and brings the caches in line with it, but leaves tree, tempo, markers
// and listeners to the caller.
void BeatsDataModel::installBeatTimings (BeatTimings::Ptr timings)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (timings != nullptr);

    if (const auto& grid = timings->exactGrid)
    {
        // The beat times are compared by pointer, not by content. An edit that only regroups bars
        // and shares the same beats therefore keeps both the sample positions and the median
        // period.
        const bool samePositions = samplePositions != nullptr && samplePositions->beatTimes == grid->beatTimes &&
                                   samplePositions->sampleRate == BeatSamplePositions::standardSampleRate;

        if (!samePositions)
        {
            samplePositions = makeBeatSamplePositions (grid->beatTimes, BeatSamplePositions::standardSampleRate);
            medianPeriodCache = 0.0;
        }
    }
    else
    {
        // The median period need not be cleared here: without positions the next snapshot with a
        // grid counts as new beats, and the branch above clears it.
        samplePositions.reset();
    }

    current = std::move (timings);
    beatTimesCache.reset();
    beatTreeDirty = true;
    gridTextPending = current->exactGrid != nullptr;

    const juce::ScopedValueSetter<bool> writing (updating, true);
    // The stored text describes the previous grid. Left in place, it would be paired with the new
    // bars at the next load; a snapshot without grid leaves none behind.
    state.removeProperty (IDs::ExactBeatGrid, nullptr);
}

void BeatsDataModel::writeBeatTimingsTree()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> writing (updating, true);

    // Filled before it is attached, so listeners on the state see one removal and one addition
    // instead of a callback for each entry.
    juce::ValueTree fresh (IDs::BeatTimings);

    for (const auto& entry : current->bars)
        fresh.appendChild (BeatsDataModelDetail::makeBarBeatTree ((double) entry.time, entry.bar, entry.beat), nullptr);

    state.removeChild (beatTimingsTree, nullptr);
    state.addChild (fresh, 0, nullptr);
    beatTimingsTree = fresh;
    beatTreeDirty = false;
}

//==============================================================================
void BeatsDataModel::loadState (juce::ValueTree beatsTree, juce::ValueTree timeSigsTree, juce::UndoManager* undo)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (beatsTree.hasType (IDs::Beats));

    // The signatures come first, because reading the stored grid and computing the tempo both need
    // them.
    if (timeSignatures != nullptr)
        timeSignatures->setTree (timeSigsTree, undo, false);

    clearGridEdit();
    // The model stops listening while the member is pointed at another tree, so the swap itself
    // triggers no callback here.
    state.removeListener (this);
    state = std::move (beatsTree);
    state.addListener (this);

    // The argument is read before the values are rebound: a state that does not store the setting
    // keeps the one shown until now.
    bindCachedValues (showGrid.get());

    beatTimingsTree = state.getChildWithName (IDs::BeatTimings);

    if (!beatTimingsTree.isValid())
    {
        const juce::ScopedValueSetter<bool> writing (updating, true);
        beatTimingsTree = juce::ValueTree (IDs::BeatTimings);
        state.addChild (beatTimingsTree, 0, nullptr);
    }

    beatTimesCache.reset();

    // Stays null when the state has no grid text or none can be made from it; the plain bar list
    // is loaded then.
    BeatTimings::Ptr stored;

    if (state.hasProperty (IDs::ExactBeatGrid))
        stored = parseExactBeatGrid (state[IDs::ExactBeatGrid].toString(), beatTimingsTree, getTimeSignatureList());

    if (stored != nullptr)
    {
        const auto& grid = *stored->exactGrid;

        if (timeSignatures != nullptr)
        {
            const juce::ScopedValueSetter<bool> writing (updating, true);

            for (auto marker : timeSigsTree)
            {
                // The bar number decides and the stored start time gives way to it. A number
                // outside the grid is held to the first or last bar.
                const auto bar = (size_t) std::clamp ((int) marker[IDs::barNumber], 0, (int) grid.getNumBars() - 1);
                const auto exact = grid.getBarLineTime (bar);

                if ((double) marker[IDs::startTime] != exact)
                {
                    // Removed first so that the exact time is written as a new property and not
                    // compared with the old value.
                    marker.removeProperty (IDs::startTime, nullptr);
                    marker.setProperty (IDs::startTime, exact, nullptr);
                }
            }
        }

        // The corrected markers are handed over as they are, and nothing is announced yet: the
        // listeners are told once, after either branch.
        applyBeatTimings (stored, false, true, false, false, &timeSigsTree, nullptr, false);
    }
    else
    {
        setBeatTimingsFromTree (beatTimingsTree, true, nullptr, false);
    }

    if (timeSignatures != nullptr)
    {
        // The notification returns to this model through timeSignaturesChanged. Under the flag
        // that method skips its layout check and only passes beatTimingsChanged on, so listeners
        // hear the same as in the other branch.
        const juce::ScopedValueSetter<bool> notifying (notifyingTimeSignatures, true);
        timeSignatures->notifyChanged (undo);
    }
    else
    {
        listeners.call ([this] (Listener& l) { l.beatTimingsChanged (current, false, false); });
    }

    // Binding the values to another tree does not run the property callback, so both settings are
    // announced by hand.
    listeners.call ([this] (Listener& l) { l.snappingChanged (snapping.get()); });
    listeners.call ([this] (Listener& l) { l.showGridChanged (showGrid.get()); });
}

//==============================================================================
void BeatsDataModel::applyBeatTimings (BeatTimings::Ptr timings, bool retime, bool updateTrees, bool notify,
                                       bool previewing, juce::ValueTree* timeSignatureTree,
                                       juce::UndoManager* markerUndo, bool snap)
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (timings != nullptr);

    if (timings == nullptr)
        return;

    {
        // Covers all writes and ends with the block, before any listener is called, so that a tree
        // edit made by a listener is noticed again.
        const juce::ScopedValueSetter<bool> writing (updating, true);
        installBeatTimings (std::move (timings));
        // Taken from `current`, because `timings` has been moved from. The copy also keeps the
        // grid alive while the markers are adjusted.
        const auto grid = current->exactGrid;

        if ((retime || snap) && grid != nullptr && timeSignatures != nullptr)
            retimeTimeSignaturesToGrid (*grid, snap);

        if (updateTrees)
        {
            if (timeSignatures != nullptr)
            {
                // A tree that was passed in wins. Otherwise markers follow the bar list when there
                // is no grid, or are rebuilt from the grid; if they were retimed to the grid
                // above, they are already right and stay.
                if (timeSignatureTree != nullptr)
                    timeSignatures->setTree (*timeSignatureTree, nullptr, false);
                else if (grid == nullptr)
                    timeSignatures->updateMarkerTimesFromBars (retime, markerUndo);
                else if (!retime && !snap)
                    rebuildTimeSignatureMarkersFromGrid (*grid);

                // Refreshed now so that timeSignaturesChanged later finds no difference and does
                // not treat the model's own change as a user's edit.
                timeSignatureCache = timeSignatures->getTimeSignatures();
            }

            writeBeatTimingsTree();

            avgBpm = current->bars.size() < 2 ? BeatsDataModelDetail::singleBarBpm : computeAverageBpm (*current);
            bpm = avgBpm.get();
        }
    }

    if (updateTrees)
    {
        // The property callback was muted while the tempo was written, so these calls take its
        // place.
        listeners.call ([this] (Listener& l) { l.bpmChanged (bpm.get()); });
        listeners.call ([this] (Listener& l) { l.avgBpmChanged (avgBpm.get()); });

        if (notify)
        {
            if (timeSignatures != nullptr)
            {
                const juce::ScopedValueSetter<bool> notifying (notifyingTimeSignatures, true);
                timeSignatures->notifyChanged (nullptr);
            }
            else
            {
                listeners.call ([this] (Listener& l) { l.beatTimingsChanged (current, false, false); });
            }
        }
    }
    else if (notify)
    {
        // Here the tree is not rewritten: it stays marked dirty until getState, a save or a later
        // full update writes it.
        listeners.call ([this, previewing] (Listener& l) { l.beatTimingsChanged (current, previewing, false); });
    }
}

// Moves every signature onto a bar line of the grid. Without snapping, the bar number is kept and
// the time follows it. With snapping, the time picks the nearest line and the meter is taken from
// that bar. The grid needs at least one bar.
void BeatsDataModel::retimeTimeSignaturesToGrid (const ExactBeatGrid& grid, bool snapToBars)
{
    auto list = timeSignatures->getTimeSignatures();
    const auto lastBar = grid.getNumBars() - 1;

    for (size_t i = 0; i < list.size(); ++i)
    {
        auto ts = list[i];
        size_t bar = 0;

        if (snapToBars)
        {
            // The first signature stays at bar 0, whatever its time.
            if (i > 0)
            {
                bar = grid.barIndexAt (ts.startTime);

                // Goes on to the next line only when that is strictly nearer. Between lines at 4
                // and 6, a start of 5.2 moves to 6, while 5.0 stays at 4. The first test keeps
                // `bar + 1` within the lines when the time is past the last bar.
                if (bar < grid.getNumBars() && std::abs (grid.getBarLineTime (bar + 1) - ts.startTime) <
                                                   std::abs (ts.startTime - grid.getBarLineTime (bar)))
                    ++bar;

                bar = std::min (bar, lastBar);
            }

            ts.numerator = (int) grid.barInfos[bar].numerator;
            ts.denominator = (int) grid.barInfos[bar].beatUnit;
        }
        else
        {
            // Callers keep bar numbers inside the grid; one that is not (a damaged file, a stale
            // marker) is held to the grid instead of indexing past it.
            bar = (size_t) std::clamp (ts.barNumber, 0, (int) lastBar);
        }

        ts.barNumber = (int) bar;
        ts.startTime = grid.getBarLineTime (bar);
        timeSignatures->setTimeSignatureAtIndex (ts, (int) i, false);
    }

    timeSignatureCache = timeSignatures->getTimeSignatures();
}

void BeatsDataModel::rebuildTimeSignatureMarkersFromGrid (const ExactBeatGrid& grid)
{
    auto tree = timeSignatures->getTree();
    tree.removeAllChildren (nullptr);

    // A marker is made for bar 0 and for each bar whose meter differs from the bar before: 4/4,
    // 4/4, 3/4, 3/4 gives markers at bars 0 and 2.
    for (size_t i = 0; i < grid.getNumBars(); ++i)
    {
        const auto& info = grid.barInfos[i];

        if (i > 0 && info.numerator == grid.barInfos[i - 1].numerator && info.beatUnit == grid.barInfos[i - 1].beatUnit)
            continue;

        const TimeSignature ts { grid.getBarLineTime (i), (int) info.numerator, (int) info.beatUnit, (int) i, false };
        tree.appendChild (TimeSignatureDataModel::createMarker (ts), nullptr);
    }

    timeSignatures->setTree (tree, nullptr, false);
}

//==============================================================================
void BeatsDataModel::setBeatTimingsFromTree (const juce::ValueTree& source, bool retime, juce::UndoManager* undo,
                                             bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD
    BeatTimings timings;

    {
        const juce::ScopedValueSetter<bool> writing (updating, true);
        // The two methods below work on the member, so it stands for a deep copy until the block
        // ends and the real tree stays untouched. `source` may be the member itself; it is copied
        // before the swap and not read afterwards.
        const juce::ScopedValueSetter<juce::ValueTree> working (beatTimingsTree, source.createCopy());

        prependBarTreeBars (false, nullptr);
        extendBarTreeToSongEnd (nullptr);

        // Each entry becomes a bar of its own, numbered from 0. This also settles the numbers of
        // prepended bars, which are 0, and lets barBeatToTime use the number as an index.
        for (int i = 0; i < beatTimingsTree.getNumChildren(); ++i)
            beatTimingsTree.getChild (i).setProperty (IDs::bar, i, nullptr);

        readBeatTimingsTree (beatTimingsTree, timings);
    }

    // Must come before the list is wrapped, since a snapshot is immutable. The new snapshot has no
    // grid, even when the current one does.
    updateSamplePositions (timings, sampleRate);
    setBeatTimings (makeBeatTimings (std::move (timings.bars)), retime, undo, notify);
}

float BeatsDataModel::computeAverageBpm (const BeatTimings& timings) const
{
    if (timings.bars.empty())
        return 0.0f;

    double period = 0.0;
    double beatUnit = 4.0;

    if (const auto& grid = timings.exactGrid)
    {
        // The cached period belongs to the installed beats, so a grid with other beats neither
        // uses nor overwrites it.
        const bool installed = current->exactGrid != nullptr && current->exactGrid->beatTimes == grid->beatTimes;

        if (installed && medianPeriodCache > 0.0)
        {
            period = medianPeriodCache;
        }
        else
        {
            period = computeGridBeatPeriod (*grid->beatTimes);

            if (installed)
                medianPeriodCache = period;
        }

        beatUnit = (double) grid->barInfos.front().beatUnit;
    }
    else
    {
        std::vector<double> beats;
        std::vector<int> signatureBars;
        // Without a grid the beats are first spread over the bars by their signatures, so the
        // result depends on the numerators too.
        expandBarsToBeats (timings.bars, getTimeSignatureList(), beats, signatureBars, nullptr);

        if (beats.size() < 2)
            return BeatsDataModelDetail::unmeasurableBpm;

        period = steadyBeatPeriod (beats.data(), beats.size());
        beatUnit = (double) getTimeSignatureAt (beats.front()).denominator;
    }

    // A list whose beats all fall on one instant has no period; dividing by it would give an
    // infinite tempo that every reader of "AvgBpm" would then divide by again.
    const auto average = 240.0 / (beatUnit * period);

    // Written so that NaN fails as well. The result counts quarter notes: beats of 0.5 s over 4
    // give 240 / (4 * 0.5) = 120, and so do beats of 0.25 s over 8.
    if (!(period > 0.0) || !std::isfinite (average) || !(average > 0.0))
        return BeatsDataModelDetail::unmeasurableBpm;

    return (float) average;
}

double BeatsDataModel::computeGridBeatPeriod (const ExactBeatTimes& beats)
{
    // The beats padded around the analysed ones only repeat its first and last period, so they
    // would weigh those two readings dozens of times over; they count only when the analysis gave
    // fewer than two beats of its own.
    if (beats.endAnalysedIndex >= beats.firstAnalysedIndex + 2 && beats.endAnalysedIndex <= beats.size())
        return steadyBeatPeriod (beats.times.data() + beats.firstAnalysedIndex,
                                 beats.endAnalysedIndex - beats.firstAnalysedIndex);

    return steadyBeatPeriod (beats.times.data(), beats.size());
}

double BeatsDataModel::computeMedianInterval (const std::vector<double>& times)
{
    return medianBeatInterval (times.data(), times.size());
}

//==============================================================================
bool BeatsDataModel::extendBarsToSongEnd (std::vector<BarBeat>& bars) const
{
    if (bars.size() < 2)
        return false;

    const auto songEnd = audioLength.get();

    // A list that outlasts the song is cut after the first line beyond the end: lines at 0, 2, 4,
    // 6 and 8 with the end at 5 keep those up to 6. The result is false, as no line was added.
    if (songEnd < (double) bars.back().time)
    {
        // A bar line exactly at the song end is not beyond it: the one after it is kept.
        const auto beyond =
            std::find_if (bars.begin(), bars.end(), [songEnd] (const BarBeat& e) { return (double) e.time > songEnd; });
        bars.erase (std::next (beyond), bars.end());
        return false;
    }

    const auto last = (double) bars.back().time;
    const auto interval = last - (double) bars[bars.size() - 2].time;

    if (!(interval > 0.0) || (songEnd - last) / interval > BeatsDataModelDetail::maxAddedBarLines)
        return false;

    const auto lastBar = bars.back().bar;

    for (int k = 1;; ++k)
    {
        // Computed from the last line each time, so rounding does not add up. With the last line
        // at 8, bars of 2 s and the end at 11, this adds 10 and 12; with the end at 8 it still
        // adds 10.
        const auto time = last + interval * k;
        bars.push_back (BarBeat { (float) time, lastBar + k, 1, 0 });

        if (time > songEnd)
            break;
    }

    return true;
}

void BeatsDataModel::extendBarTreeToSongEnd (juce::UndoManager* undo)
{
    auto& tree = beatTimingsTree;
    // Read through float, so that the comparisons see the times exactly as the bar list will hold
    // them.
    const auto timeOf = [&tree] (int index) { return (double) (float) tree.getChild (index)[IDs::time]; };

    // Drops trailing entries that are not later than the one before: 0, 2, 4, 4 becomes 0, 2, 4.
    // After this the last interval is above 0, which the division and the loop below rely on.
    while (tree.getNumChildren() >= 2 && !(timeOf (tree.getNumChildren() - 1) > timeOf (tree.getNumChildren() - 2)))
        tree.removeChild (tree.getNumChildren() - 1, undo);

    const auto count = tree.getNumChildren();
    const auto songEnd = audioLength.get();

    // Unlike extendBarsToSongEnd, this adds nothing when the last line is exactly at the song end,
    // and cuts nothing beyond it.
    if (count < 2 || !(songEnd > timeOf (count - 1)))
        return;

    const auto last = timeOf (count - 1);
    const auto interval = last - timeOf (count - 2);

    if ((songEnd - last) / interval > BeatsDataModelDetail::maxAddedBarLines)
        return;

    const auto lastBar = (int) tree.getChild (count - 1)[IDs::bar];

    for (int k = 1;; ++k)
    {
        const auto time = (double) (float) (last + interval * k);
        tree.appendChild (BeatsDataModelDetail::makeBarBeatTree (time, lastBar + k, 1), undo);

        if (time > songEnd)
            break;
    }
}

void BeatsDataModel::prependBarTreeBars (bool repeat, juce::UndoManager* undo)
{
    auto& tree = beatTimingsTree;

    if (tree.getNumChildren() < 2)
        return;

    const auto first = (double) (float) tree.getChild (0)[IDs::time];
    const auto length = (double) (float) tree.getChild (1)[IDs::time] - first;

    // Nothing goes in front of a list that starts at or before 0. One that starts later gets a bar
    // if its first number is not 0 or if repetition is asked for.
    if (!(((int) tree.getChild (0)[IDs::bar] != 0 || repeat) && first > 0.0))
        return;

    auto time = first - length;
    tree.addChild (BeatsDataModelDetail::makeBarBeatTree ((double) (float) time, 0, 1), 0, undo);

    // The loop needs a length above 0, or it would never reach a negative time.
    if (!repeat || !(length > 0.0) || first / length > BeatsDataModelDetail::maxAddedBarLines)
        return;

    // Runs until one line lies before 0: a first line at 5 with bars of 2 s gets 3, 1 and -1. A
    // line exactly at 0 still gets one before it.
    while (time >= 0.0)
    {
        time -= length;
        tree.addChild (BeatsDataModelDetail::makeBarBeatTree ((double) (float) time, 0, 1), 0, undo);
    }
}

//==============================================================================
void BeatsDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (updating)
        return;

    // A change to a single entry rebuilds the whole list, since bars before and after may depend
    // on it.
    if (beatTimingsTree.isValid() && tree.getParent() == beatTimingsTree)
    {
        setBeatTimingsFromTree (beatTimingsTree, false, nullptr, true);
        return;
    }

    if (tree != state)
        return;

    if (property == IDs::Bpm)
    {
        // The cached value listens to the same tree and may be told later than this model, so it
        // is refreshed before it is read.
        bpm.forceUpdateOfCachedValue();
        listeners.call ([this] (Listener& l) { l.bpmChanged (bpm.get()); });
    }
    else if (property == IDs::AvgBpm)
    {
        avgBpm.forceUpdateOfCachedValue();
        listeners.call ([this] (Listener& l) { l.avgBpmChanged (avgBpm.get()); });
    }
    else if (property == IDs::Snapping)
    {
        snapping.forceUpdateOfCachedValue();
        listeners.call ([this] (Listener& l) { l.snappingChanged (snapping.get()); });
    }
    else if (property == IDs::ShowGrid)
    {
        showGrid.forceUpdateOfCachedValue();
        listeners.call ([this] (Listener& l) { l.showGridChanged (showGrid.get()); });
    }
}

void BeatsDataModel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    if (updating)
        return;

    if (parent == beatTimingsTree)
    {
        setBeatTimingsFromTree (beatTimingsTree, false, nullptr, true);
    }
    else if (parent == state && child.hasType (IDs::BeatTimings))
    {
        // The model's own tree coming back is read as new bars. Another tree of this type is not
        // read: during undo or redo the listeners are just told again about the current snapshot.
        if (child == beatTimingsTree)
            setBeatTimingsFromTree (beatTimingsTree, false, nullptr, true);
        else if (BeatsDataModelDetail::isShownSongUndoingOrRedoing())
            listeners.call ([this] (Listener& l) { l.beatTimingsChanged (current, false, false); });
    }
}

void BeatsDataModel::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree&, int)
{
    if (!updating && parent == beatTimingsTree)
        setBeatTimingsFromTree (beatTimingsTree, false, nullptr, true);
}

void BeatsDataModel::valueTreeChildOrderChanged (juce::ValueTree& parent, int, int)
{
    if (!updating && parent == beatTimingsTree)
        setBeatTimingsFromTree (beatTimingsTree, false, nullptr, true);
}

void BeatsDataModel::timeSignaturesChanged (juce::ValueTree&, juce::UndoManager*)
{
    if (updating)
        return;

    // The layout is compared only for changes that come from outside; for the model's own
    // notifications the snapshot already fits the signatures.
    if (!notifyingTimeSignatures && timeSignatures != nullptr)
    {
        const auto list = timeSignatures->getTimeSignatures();

        if (!BeatsDataModelDetail::haveSameLayout (list, timeSignatureCache))
        {
            if (current->exactGrid != nullptr)
            {
                const auto start = list.empty() ? 0.0 : list.front().startTime;
                // The upper end is at least the start, so a signature beyond the song end cannot
                // turn the range around.
                editTimeSignatureGrid ({ start, std::max (audioLength.get(), start) }, nullptr, false);
            }
            else
            {
                auto ownTree = timeSignatures->getTree();
                // The bars stay as they are, but tempo and cached signatures are brought up to
                // date. The model's own tree is passed so that its markers are kept, and the
                // announcement is left to the call below.
                applyBeatTimings (current, false, true, false, false, &ownTree, nullptr, false);
            }
        }
    }

    listeners.call ([this] (Listener& l) { l.beatTimingsChanged (current, false, false); });
}
