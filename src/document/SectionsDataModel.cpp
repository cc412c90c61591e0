/*
 * Keeps a song's main and sub-section marker lists together with the hierarchy of levels they are
 * built from, inside one "Sections" tree. setTree adopts a song and fills in what it lacks;
 * afterwards, choosing a level writes the list shown back into its old level, builds or borrows a
 * list for the new one and installs it. Both sides may show one and the same tree, and swaps that
 * begin or end such sharing go through an undoable action of their own. Tree callbacks adopt lists
 * that undo puts back, and bar counts follow the connected beats model.
 */
#include "document/SectionsDataModel.h"

#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/SectionLevelCodec.h"
#include "document/ViewAreaDataModel.h"

#include <cmath>

namespace detail
{
// In seconds. Start times are stored as floats but looked up with doubles, so an exact comparison
// would miss a start that was rounded when it was stored.
constexpr double sectionTimeTolerance = 0.00001;
constexpr double snappedSectionMinimumGap = 0.05;
} // namespace detail

SectionsDataModel::SectionsDataModel()
    : SectionsDataModel (juce::ValueTree (IDs::Sections))
{
}

SectionsDataModel::SectionsDataModel (juce::ValueTree tree)
{
    bindTree (std::move (tree));
}

SectionsDataModel::~SectionsDataModel()
{
    // The beats model was given this object as a listener and would otherwise go on calling it
    // after its end.
    setBeatsModel (nullptr);
    sectionsTree.removeListener (this);
}

void SectionsDataModel::bindTree (juce::ValueTree newTree)
{
    // The listener comes off before the assignment, because assigning to a ValueTree that has
    // listeners makes it call their valueTreeRedirected. The cached values are bound last, as they
    // would otherwise go on reading the previous song's tree.
    sectionsTree.removeListener (this);
    sectionsTree = std::move (newTree);
    sectionsTree.addListener (this);
    bindCachedValues();
}

void SectionsDataModel::bindCachedValues()
{
    // No undo manager is bound here, so a plain assignment to one of these values cannot be
    // undone; setMainIndex and setSubIndex pass a manager to setValue instead. An index of -1
    // means that no level is chosen.
    mainIndex.referTo (sectionsTree, IDs::MainIndex, nullptr, -1);
    subIndex.referTo (sectionsTree, IDs::SubIndex, nullptr, -1);
    restoreCollapsed.referTo (sectionsTree, IDs::RestoreCollapsed, nullptr, -1);
    autoExpand.referTo (sectionsTree, IDs::AutoExpand, nullptr, 1);
}

void SectionsDataModel::connectToBeats()
{
    setBeatsModel (&getDataModelStore().get<BeatsDataModel>());
}

void SectionsDataModel::setBeatsModel (BeatsDataModel* beats)
{
    // Returning early for the same model keeps the listener from being taken off and added again;
    // null disconnects.
    if (beats == beatsModel)
        return;
    if (beatsModel != nullptr)
        beatsModel->removeListener (this);
    beatsModel = beats;
    if (beatsModel != nullptr)
        beatsModel->addListener (this);
}

// Adopting a song ------------------------------------------------------------------------------

bool SectionsDataModel::isTimingsTree (const juce::ValueTree& tree)
{
    return tree.hasType (IDs::SectionTimings) || tree.hasType (IDs::SubSectionTimings);
}

// Adopts a song's tree in steps that build on one another: find the lists, pair up misnamed ones,
// make levels for a song without them, settle which list is kept when both sides show one level,
// rebuild empty lists from their levels, then fix the outer times, attach the lists and count the
// bars. The undo manager is only handed on to the listeners.
void SectionsDataModel::setTree (juce::ValueTree newTree, juce::UndoManager* undoManager)
{
    // While choosingLevel is set, valueTreePropertyChanged does not report changes of the two
    // indices. The listeners get the finished lists from the calls at the end instead of
    // half-adopted ones.
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> choosing (choosingLevel, true);
    bindTree (std::move (newTree));

    hierarchy = sectionsTree.getChildWithName (IDs::Hierarchy);
    if (!hierarchy.isValid())
    {
        hierarchy = juce::ValueTree (IDs::Hierarchy);
        sectionsTree.appendChild (hierarchy, nullptr);
    }

    sectionTimings = sectionsTree.getChildWithName (IDs::SectionTimings);
    subSectionTimings = sectionsTree.getChildWithName (IDs::SubSectionTimings);

    // Lists saved under the wrong names pair up by position.
    if ((!sectionTimings.isValid() || !subSectionTimings.isValid()) && isTimingsTree (sectionsTree.getChild (0)))
    {
        // Two children that are both named "SubSectionTimings", for example, become the main list
        // and the sub-sections in that order.
        for (int i = 1; i < sectionsTree.getNumChildren(); ++i)
        {
            if (isTimingsTree (sectionsTree.getChild (i)))
            {
                sectionTimings = sectionsTree.getChild (0);
                subSectionTimings = sectionsTree.getChild (i);
                break;
            }
        }
    }

    // Songs from before the hierarchy keep their sections as the first levels.
    if (sectionTimings.getNumChildren() > 0 && hierarchy.getNumChildren() <= 1)
    {
        // Each pass appends one level with the same sections, so an empty hierarchy ends with
        // three. The break keeps a refused store from looping without end.
        while (hierarchy.getNumChildren() < 3)
            if (!storeLevel (hierarchy.getNumChildren(), sectionTimings))
                break;

        mainIndex = 0;
        subIndex = 1;

        juce::ValueTree newSubList (IDs::SubSectionTimings);
        if (buildTimingsFromLevel (1, newSubList, true))
        {
            normaliseTimings (newSubList, false);
            // Removing a tree that is not a child does nothing, so this also works for a song
            // without sub-sections. The member is set before the new list is appended, because
            // valueTreeChildAdded would otherwise take it for a list put back by undo and install
            // it again.
            sectionsTree.removeChild (subSectionTimings, nullptr);
            subSectionTimings = newSubList;
            sectionsTree.appendChild (subSectionTimings, nullptr);
            listeners.call ([this] (Listener& l) { l.subSectionsChanged (subSectionTimings, nullptr); });
        }
    }

    // Equal indices, two values of -1 included, mean that both sides show the same list, so one of
    // them leaves the song. The main list is kept unless it is empty and the sub-sections are not.
    if (mainIndex.get() == subIndex.get())
    {
        if (sectionTimings.getNumChildren() == 0 && subSectionTimings.getNumChildren() > 0)
        {
            sectionsTree.removeChild (sectionTimings, nullptr);
            // The list keeps its type "SubSectionTimings" although it now serves the main side as
            // well; repairTimingsElements gives such a list the main name in the XML.
            sectionTimings = subSectionTimings;
        }
        else if (sectionTimings != subSectionTimings)
        {
            sectionsTree.removeChild (subSectionTimings, nullptr);
        }
    }

    // An empty list with a chosen level is rebuilt from that level. Snapping is off, so opening a
    // song does not move its section times to the bars.
    if (sectionTimings.getNumChildren() == 0 && mainIndex.get() >= 0)
    {
        juce::ValueTree newList (IDs::SectionTimings);
        if (buildTimingsFromLevel (mainIndex.get(), newList, false))
        {
            sectionsTree.removeChild (sectionTimings, nullptr);
            sectionTimings = newList;
            sectionsTree.addChild (sectionTimings, 0, nullptr);
        }
    }

    if (mainIndex.get() == subIndex.get())
    {
        subSectionTimings = sectionTimings;
    }
    else if (subSectionTimings.getNumChildren() == 0 && subIndex.get() >= 0)
    {
        juce::ValueTree newList (IDs::SubSectionTimings);
        if (buildTimingsFromLevel (subIndex.get(), newList, false))
        {
            sectionsTree.removeChild (subSectionTimings, nullptr);
            subSectionTimings = newList;
            sectionsTree.appendChild (subSectionTimings, nullptr);
        }
    }

    // normaliseTimings puts a new tree into a member that holds none. Whether both sides were one
    // list, two missing ones included, has to be noted before, or they would end up with separate
    // trees.
    const auto shared = sectionTimings == subSectionTimings;
    normaliseTimings (sectionTimings, true);
    if (shared)
        subSectionTimings = sectionTimings;
    else
        normaliseTimings (subSectionTimings, false);

    // A song without a list gets an empty one inside "Sections", so that sections the user adds to
    // it belong to the song and are saved with it.
    if (!sectionTimings.getParent().isValid())
        sectionsTree.addChild (sectionTimings, 0, nullptr);
    // A shared list has found its parent in the step above, so it is not added a second time.
    if (!subSectionTimings.getParent().isValid())
        sectionsTree.appendChild (subSectionTimings, nullptr);

    updateNumBars (sectionTimings);

    listeners.call ([this, undoManager] (Listener& l) { l.hierarchyChanged (hierarchy, undoManager); });
    listeners.call ([this, undoManager] (Listener& l) { l.sectionsChanged (sectionTimings, undoManager); });
    listeners.call ([this, undoManager] (Listener& l) { l.subSectionsChanged (subSectionTimings, undoManager); });
}

float SectionsDataModel::getSongLength() const
{
    auto& store = getDataModelStore();
    // An end of exactly zero is replaced by 1, so that a single section starting at 0 does not end
    // at 0 as well.
    const auto end = (float) store.get<ViewAreaDataModel>().totalRange.get().getEnd();
    return end == 0.0f ? 1.0f : end;
}

float SectionsDataModel::getAudioLength() const
{
    return (float) getDataModelStore().get<AudioDataModel>().audioLength.get();
}

// Takes the list by reference because a missing one is replaced by an empty tree of the right
// type. The first section is made to start at 0 and the last to end with the song: in a song of
// 200 seconds, a list running from 0.4 to 198 then runs from 0 to 200. Times in between are left
// alone, and an empty list stays empty.
void SectionsDataModel::normaliseTimings (juce::ValueTree& list, bool isMain)
{
    if (!list.isValid())
        list = juce::ValueTree (isMain ? IDs::SectionTimings : IDs::SubSectionTimings);

    if (list.getNumChildren() == 0)
        return;

    list.getChild (0).setProperty (IDs::startTime, 0.0f, nullptr);
    list.getChild (list.getNumChildren() - 1).setProperty (IDs::endTime, getSongLength(), nullptr);
}

// Bars -----------------------------------------------------------------------------------------

bool SectionsDataModel::hasBars() const
{
    return beatsModel != nullptr && !beatsModel->getBeatTimings()->bars.empty();
}

// Needs a connected beats model, which callers make sure of through hasBars, and that model's
// current timings, since the results are compared with their end. The count is the difference
// between the bar numbers found nearest to both times: bars 5 and 13 give 8. It is written without
// undo, as it can be worked out again from the times.
void SectionsDataModel::updateNumBarsOfMarker (juce::ValueTree& marker, const BeatTimings& timings)
{
    const auto start = beatsModel->findNearestBeat ((float) marker[IDs::startTime]);
    const auto end = beatsModel->findNearestBeat ((float) marker[IDs::endTime]);
    if (start == timings.bars.end() || end == timings.bars.end())
        return;
    marker.setProperty (IDs::numBars, (int) (end->bar - start->bar), nullptr);
}

void SectionsDataModel::updateNumBars (juce::ValueTree& list)
{
    if (!hasBars())
        return;

    const auto timings = beatsModel->getBeatTimings();
    for (int i = 0; i < list.getNumChildren(); ++i)
    {
        auto marker = list.getChild (i);
        updateNumBarsOfMarker (marker, *timings);
    }
}

void SectionsDataModel::beatTimingsChanged (BeatTimings::Ptr, bool isPreview, bool)
{
    // Preview timings leave the stored counts alone, so they change with the timings that are kept
    // and not during a preview.
    if (!isPreview)
        updateNumBars (sectionTimings);
}

// Reactions to tree changes --------------------------------------------------------------------

void SectionsDataModel::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A level choice undone or redone: the observers show which level the list now is.
    if (tree == sectionsTree && !choosingLevel)
    {
        if (property == IDs::MainIndex)
            listeners.call ([this] (Listener& l) { l.sectionsChanged (sectionTimings, nullptr); });
        else if (property == IDs::SubIndex)
            listeners.call ([this] (Listener& l) { l.subSectionsChanged (subSectionTimings, nullptr); });
    }

    if (!hasBars())
        return;

    // The last test matters because two invalid trees compare equal: a tree without a parent would
    // otherwise match a missing main list. Writing the bar count calls this method again, but
    // "numBars" matches none of the properties tested, so the calls do not go round in a circle.
    if ((property == IDs::startTime || property == IDs::endTime) && tree.getParent() == sectionTimings &&
        sectionTimings.isValid())
    {
        const auto timings = beatsModel->getBeatTimings();
        updateNumBarsOfMarker (tree, *timings);
    }

    if (property == IDs::startTime || property == IDs::markerText || property == IDs::markerColor)
        listeners.call ([&tree] (Listener& l) { l.sectionMarkerChanged (tree); });
}

void SectionsDataModel::valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child)
{
    // This class sets its members before it adds a tree, so its own additions do not pass this
    // test. The lists are adopted without an undo manager, because a step that is being undone
    // must not record new ones. By then the swapped-in list has usually left the tree, and
    // removing it once more does nothing.
    if (parent == sectionsTree && child != sectionTimings && child != subSectionTimings)
    {
        // Undo and redo of a list swap put the other list back; adopt it.
        if (child.hasType (IDs::SectionTimings))
            setSections (child, nullptr);
        else if (child.hasType (IDs::SubSectionTimings))
            setSubSections (child, nullptr);
        else if (child.hasType (IDs::Hierarchy) && child != hierarchy)
            adoptHierarchy (child);
    }

    if (parent == sectionTimings)
        updateNumBars (sectionTimings);

    listeners.call ([&child] (Listener& l) { l.sectionMarkerChanged (child); });
}

void SectionsDataModel::valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int)
{
    if (parent == sectionTimings)
        updateNumBars (sectionTimings);

    listeners.call ([&child] (Listener& l) { l.sectionMarkerChanged (child); });
}

void SectionsDataModel::adoptHierarchy (juce::ValueTree newHierarchy)
{
    // Undo and redo of a new hierarchy put the other one back into the song: the levels are chosen,
    // recoloured and written back there, not in the hierarchy that left the song.
    hierarchy = std::move (newHierarchy);
    listeners.call ([this] (Listener& l) { l.hierarchyChanged (hierarchy, nullptr); });
}

// Installing lists -----------------------------------------------------------------------------

/** One side of a list that both sides share gets a list of its own; the shared list stays in the song
    as the other side's. Undo takes the new list out and lets both sides share the old one again.
    Made to join instead, the action does the opposite: the side's own list leaves the song and the
    side shows the other side's list, until undo attaches its own list again.

    A reference lane's model may be gone, or the model may work on another song's tree, by the time the
    song's undo history reaches the action; it then changes nothing.
*/
class SectionsDataModel::SeparateSharedListAction : public juce::UndoableAction
{
public:
    SeparateSharedListAction (SectionsDataModel& modelToChange, bool isMain, juce::ValueTree newList,
                              juce::ValueTree sharedList, juce::UndoManager* undoManagerOfEdits,
                              bool joinInstead = false)
        : model (&modelToChange)
        , sections (modelToChange.sectionsTree)
        , main (isMain)
        , list (std::move (newList))
        , shared (std::move (sharedList))
        , undoManager (undoManagerOfEdits)
        , joins (joinInstead)
    {
    }

    bool perform() override
    {
        if (isModelOnItsTree())
            change (!joins);
        return true;
    }

    bool undo() override
    {
        if (isModelOnItsTree())
            change (joins);
        // True even when nothing was changed: a failed undo makes the undo manager clear its whole
        // history, which would also cost the user the steps that still work.
        return true;
    }

    // A rough weight that grows with the list, by which the undo manager limits its history; ten
    // markers give 300.
    int getSizeInUnits() override { return 100 + 20 * list.getNumChildren(); }

private:
    bool isModelOnItsTree() const { return model != nullptr && model->sectionsTree == sections; }

    // An action made to join passes false from perform and true from undo, so these two branches
    // serve both kinds of action in both directions.
    void change (bool separate)
    {
        if (separate)
            model->attachSeparateList (main, list, undoManager);
        else
            model->rejoinSharedList (main, list, shared);
    }

    const juce::WeakReference<SectionsDataModel> model;
    // A ValueTree is a counted reference to shared data, so the lists stay alive with the action
    // even while they are outside the song. Comparing this tree with the model's current one is a
    // test of identity, not of content.
    const juce::ValueTree sections;
    const bool main;
    const juce::ValueTree list, shared;
    juce::UndoManager* const undoManager;
    const bool joins;
};

// Must be called while both members still hold the same tree: sectionTimings then stands for the
// shared list whichever side is about to leave it.
void SectionsDataModel::separateSharedList (bool main, juce::ValueTree list, juce::UndoManager* undoManager)
{
    if (undoManager != nullptr)
        undoManager->perform (new SeparateSharedListAction (*this, main, list, sectionTimings, undoManager));
    else
        attachSeparateList (main, list, nullptr);
}

// The tree is changed without the undo manager because the action around this call is itself the
// undo step, and an action may not perform another one from inside. The shared list is not touched
// and remains the other side's.
void SectionsDataModel::attachSeparateList (bool main, juce::ValueTree list, juce::UndoManager* undoManager)
{
    if (main)
    {
        sectionTimings = list;
        if (list.getParent() != sectionsTree)
            sectionsTree.addChild (list, 0, nullptr);
        listeners.call ([this, undoManager] (Listener& l) { l.sectionsChanged (sectionTimings, undoManager); });
    }
    else
    {
        subSectionTimings = list;
        if (list.getParent() != sectionsTree)
            sectionsTree.appendChild (list, nullptr);
        listeners.call ([this, undoManager] (Listener& l) { l.subSectionsChanged (subSectionTimings, undoManager); });
    }
}

// The shared list is still in the song for the other side, so it is enough to take the separate
// one out and point the member back.
void SectionsDataModel::rejoinSharedList (bool main, juce::ValueTree list, juce::ValueTree shared)
{
    if (list.getParent() == sectionsTree)
        sectionsTree.removeChild (list, nullptr);

    if (main)
    {
        sectionTimings = shared;
        listeners.call ([this] (Listener& l) { l.sectionsChanged (sectionTimings, nullptr); });
    }
    else
    {
        subSectionTimings = shared;
        listeners.call ([this] (Listener& l) { l.subSectionsChanged (subSectionTimings, nullptr); });
    }
}

// Installs a list as the main one in one of three ways: joining the sub-sections' list, leaving a
// list shared with them, or a plain swap. A ValueTree has one parent and stands in the song once,
// so the first two cannot be recorded as a simple removal and addition.
void SectionsDataModel::setSections (juce::ValueTree list, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    normaliseTimings (list, true);

    // Both sides are to show the sub-sections' list: the main side's own list leaves the song, and
    // undo brings it back.
    if (undoManager != nullptr && list == subSectionTimings && sectionTimings.isValid() && sectionTimings != list)
    {
        // The action carries the main side's own list, with the joined one as the shared list.
        // Performing it calls rejoinSharedList, and undoing it attaches the own list again.
        undoManager->perform (new SeparateSharedListAction (*this, true, sectionTimings, list, undoManager, true));
        return;
    }

    // A list that both sides show stays in the song as the sub-sections.
    if (sectionTimings.isValid() && sectionTimings == subSectionTimings && sectionTimings != list)
    {
        separateSharedList (true, list, undoManager);
        return;
    }

    // Joining without an undo manager also arrives here: the own list is removed, and the other
    // side's, being in the song already, is not added again below. In a plain swap the undo
    // manager records the removal and the addition, and valueTreeChildAdded sets the member when
    // they are undone.
    if (sectionTimings.isValid() && sectionTimings != list)
        sectionsTree.removeChild (sectionTimings, undoManager);

    sectionTimings = list;
    if (sectionTimings.getParent() != sectionsTree)
        sectionsTree.addChild (sectionTimings, 0, undoManager);

    listeners.call ([this, undoManager] (Listener& l) { l.sectionsChanged (sectionTimings, undoManager); });
}

// Mirrors setSections for the other side. The list is appended, whereas the main one goes to the
// front, which is the order that setTree relies on when it has to pair lists by position.
void SectionsDataModel::setSubSections (juce::ValueTree list, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    normaliseTimings (list, false);

    // Both sides are to show the main list: the sub-sections' own list leaves the song, and undo
    // brings it back.
    if (undoManager != nullptr && list == sectionTimings && subSectionTimings.isValid() && subSectionTimings != list)
    {
        undoManager->perform (new SeparateSharedListAction (*this, false, subSectionTimings, list, undoManager, true));
        return;
    }

    // A list that both sides show stays in the song as the main sections.
    if (subSectionTimings.isValid() && subSectionTimings == sectionTimings && subSectionTimings != list)
    {
        separateSharedList (false, list, undoManager);
        return;
    }

    if (subSectionTimings.isValid() && subSectionTimings != list)
        sectionsTree.removeChild (subSectionTimings, undoManager);

    subSectionTimings = list;
    if (subSectionTimings.getParent() != sectionsTree)
        sectionsTree.appendChild (subSectionTimings, undoManager);

    listeners.call ([this, undoManager] (Listener& l) { l.subSectionsChanged (subSectionTimings, undoManager); });
}

// Replaces one side's list by a single section "A" over the whole song. The marker is completed
// before the list is installed, so the installation is what undo takes back, not the single
// properties.
void SectionsDataModel::resetSections (bool main, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::ValueTree list (main ? IDs::SectionTimings : IDs::SubSectionTimings);
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, 0.0f, nullptr);
    marker.setProperty (IDs::endTime, getSongLength(), nullptr);
    marker.setProperty (IDs::markerText, "A", nullptr);
    list.appendChild (marker, nullptr);

    if (main)
        setSections (list, undoManager);
    else
        setSubSections (list, undoManager);
}

// normaliseTimings leaves a list without markers as it is, so the side really ends up empty.
// Choosing its current level again then rebuilds the list, as setMainIndex and setSubIndex skip a
// repeated choice only when there are markers.
void SectionsDataModel::createTimingsTree (bool main, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (main)
        setSections (juce::ValueTree (IDs::SectionTimings), undoManager);
    else
        setSubSections (juce::ValueTree (IDs::SubSectionTimings), undoManager);
}

void SectionsDataModel::setRestoreCollapsed (int row)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A row that is already the one to restore (-1 also when the song holds none) writes nothing:
    // the song would count as changed for a playhead moving between its bars.
    if (restoreCollapsed.get() != row)
        restoreCollapsed = row;
}

void SectionsDataModel::setAutoExpand (bool shouldAutoExpand)
{
    JUCE_ASSERT_MESSAGE_THREAD
    autoExpand = shouldAutoExpand ? 1 : 0;
    // A row remembered for collapsing again has no use once rows no longer expand by themselves.
    if (!shouldAutoExpand)
        setRestoreCollapsed (-1);
}

// Queries --------------------------------------------------------------------------------------

int SectionsDataModel::indexAt (const juce::ValueTree& list, double time)
{
    // Looks for the first start at or past the time, so the starts must ascend. With starts 0, 10
    // and 20, a time of 12 stops at 20 and gives 1, while 10 and 9.999995 both count as on the
    // second start and also give 1. A time of 25 leaves the loop and gives the last index, 2. A
    // time before the first start gives 0, and an empty list gives -1.
    const auto count = list.getNumChildren();
    for (int i = 0; i < count; ++i)
    {
        const auto start = (double) (float) list.getChild (i)[IDs::startTime];
        const auto onStart = std::abs (start - time) < detail::sectionTimeTolerance;
        if (start > time || onStart)
            return i == 0 ? 0 : (onStart ? i : i - 1);
    }
    return count - 1;
}

float SectionsDataModel::startOf (const juce::ValueTree& list, int index)
{
    // Accepting any index lets callers pass on the -1 that indexAt returns for an empty list.
    if (index < 0 || index >= list.getNumChildren())
        return 0.0f;
    return (float) list.getChild (index)[IDs::startTime];
}

juce::String SectionsDataModel::getSectionName (int index) const
{
    if (index < 0 || index >= sectionTimings.getNumChildren())
        return {};
    return sectionTimings.getChild (index)[IDs::markerText].toString();
}

int SectionsDataModel::getSectionIndexAt (double time) const
{
    return indexAt (sectionTimings, time);
}

int SectionsDataModel::getSubSectionIndexAt (double time) const
{
    return indexAt (subSectionTimings, time);
}

namespace detail
{
// A time on the section's own start gives the start of the section before: with starts 0, 10 and
// 20, a time of 12 gives 10, but 10 gives 0. The first section has none before it and gives its
// own start. For an empty list, with index -1, the result is 0.
float sectionStartBefore (const juce::ValueTree& list, int index, float start, double time)
{
    if (std::abs ((double) start - time) >= sectionTimeTolerance)
        return start;
    const auto previous = index == 0 ? 0 : index - 1;
    return previous >= 0 && previous < list.getNumChildren() ? (float) list.getChild (previous)[IDs::startTime] : 0.0f;
}
} // namespace detail

float SectionsDataModel::getSectionStartAt (double time) const
{
    const auto k = indexAt (sectionTimings, time);
    return detail::sectionStartBefore (sectionTimings, k, startOf (sectionTimings, k), time);
}

float SectionsDataModel::getSubSectionStartAt (double time) const
{
    const auto k = indexAt (subSectionTimings, time);
    return detail::sectionStartBefore (subSectionTimings, k, startOf (subSectionTimings, k), time);
}

// The end is taken from the next section's start and not from the marker's own end time. The last
// section, and a list without sections, give the length of the audio.
float SectionsDataModel::getSectionEndAt (double time) const
{
    const auto k = indexAt (sectionTimings, time);
    if (k < sectionTimings.getNumChildren() - 1)
        return startOf (sectionTimings, k + 1);
    return getAudioLength();
}

float SectionsDataModel::getSubSectionEndAt (double time) const
{
    const auto k = indexAt (subSectionTimings, time);
    if (k < subSectionTimings.getNumChildren() - 1)
        return startOf (subSectionTimings, k + 1);
    return startOf (subSectionTimings, k);
}

bool SectionsDataModel::getSection (int index, SectionInfo& info) const
{
    // The caller's info keeps its former content when the index is out of range, so the result has
    // to be checked first.
    if (index < 0 || index >= sectionTimings.getNumChildren())
        return false;

    const auto marker = sectionTimings.getChild (index);
    info.index = index;
    info.start = (float) marker[IDs::startTime];
    info.end = (float) marker[IDs::endTime];
    info.text = marker[IDs::markerText].toString();
    info.colour = marker[IDs::markerColor].toString();
    return true;
}

namespace detail
{
juce::Range<float> sectionMarkerRange (const juce::ValueTree& list, int index)
{
    if (index < 0 || index >= list.getNumChildren())
        return {};
    const auto marker = list.getChild (index);
    const auto start = (float) marker[IDs::startTime];
    // An end before the start gives an empty range at the start instead of one that runs
    // backwards: 12 and 10 give 12 to 12.
    return { start, juce::jmax (start, (float) marker[IDs::endTime]) };
}
} // namespace detail

juce::Range<float> SectionsDataModel::getSectionRange (int index) const
{
    return detail::sectionMarkerRange (sectionTimings, index);
}

juce::Range<float> SectionsDataModel::getSubSection (int index) const
{
    return detail::sectionMarkerRange (subSectionTimings, index);
}

// Hierarchy ------------------------------------------------------------------------------------

BeatsDataModel* SectionsDataModel::getSnappingModel() const
{
    if (beatsModel != nullptr)
        return beatsModel;
    // Without a connected model the store's own serves. Asking whether it is there first lets a
    // store without one give null, which the callers test for.
    auto& store = getDataModelStore();
    return store.contains (BeatsDataModel::storeName) ? &store.get<BeatsDataModel>() : nullptr;
}

// Fills the target with markers made from a level, and leaves it untouched when the level is
// rejected. An index out of range, -1 included, gives an invalid tree, which decode rejects. The
// target is edited without undo, so it should be a new list that is not yet in the song.
bool SectionsDataModel::buildTimingsFromLevel (int levelIndex, juce::ValueTree& target, bool snap)
{
    const auto level = hierarchy.getChild (levelIndex);
    const auto decoded = SectionLevelCodec::decode (level);
    if (!decoded.isValid())
    {
        juce::Logger::writeToLog (SectionLevelCodec::describeRejection (levelIndex, level, decoded));
        return false;
    }

    target.removeAllChildren (nullptr);
    const auto songLength = getSongLength();
    const auto& sections = decoded.sections;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        juce::ValueTree marker (IDs::Marker);
        marker.setProperty (IDs::startTime, sections[i].startTime, nullptr);
        // Sections meet without gaps: starts of 0, 12.5 and 40 in a song of 180 seconds get the
        // ends 12.5, 40 and 180.
        marker.setProperty (IDs::endTime, i + 1 < sections.size() ? sections[i + 1].startTime : songLength, nullptr);
        marker.setProperty (IDs::markerText, sections[i].label, nullptr);
        if (sections[i].colourText.has_value())
            marker.setProperty (IDs::markerColor, *sections[i].colourText, nullptr);
        target.appendChild (marker, nullptr);
    }

    // A level without colours still has the times of the analysis, so it may be snapped and gets
    // its colours from the label scheme. Once a level has been written back with colours, its
    // times and colours are taken as they stand, so edits survive a change of level.
    if (!decoded.hasColours)
    {
        if (snap)
            if (auto* beats = getSnappingModel())
                beats->snapMarkerTimes (target, SnappingValue::Bar, detail::snappedSectionMinimumGap, nullptr);

        if (auto* context = AppContext::getInstance())
            if (auto* labelSets = context->getMarkerLabelSets())
                if (auto scheme = labelSets->getSectionLabelSet())
                    scheme->recolourMarkers (target, nullptr);
    }
    return true;
}

void SectionsDataModel::snapToBars (bool fromLevels, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* beats = getSnappingModel();
    if (beats == nullptr || beats->getBeatTimings() == nullptr || beats->getBeatTimings()->bars.empty())
        return;

    snapListToBars (sectionTimings, mainIndex.get(), fromLevels, *beats, undoManager);
    // A list that both sides show has been snapped by the call above and is not done twice.
    if (subSectionTimings != sectionTimings)
        snapListToBars (subSectionTimings, subIndex.get(), fromLevels, *beats, undoManager);
}

// Works in three steps: optionally goes back to the level's own start times, snaps the starts to
// bars, then works out the ends from the starts. Going back first lets changed beats be applied to
// the times of the analysis and not to times already moved to earlier bars.
void SectionsDataModel::snapListToBars (juce::ValueTree& list, int levelIndex, bool fromLevel, BeatsDataModel& beats,
                                        juce::UndoManager* undoManager)
{
    const auto count = list.getNumChildren();
    if (count == 0)
        return;

    if (fromLevel && levelIndex >= 0)
    {
        // A level without colours has not been written back since the analysis, so its times are
        // the analysis' own and the list still holds them in the same order.
        const auto decoded = SectionLevelCodec::decode (hierarchy.getChild (levelIndex));
        // Sections and markers are paired by index, which makes sense only when their numbers
        // agree. A marker at 0 stays there, as the list has to begin with the song even if the
        // analysis put its first section slightly later.
        if (decoded.isValid() && !decoded.hasColours && (int) decoded.sections.size() == count)
            for (int i = 0; i < count; ++i)
                if (auto marker = list.getChild (i); (float) marker[IDs::startTime] != 0.0f)
                    marker.setProperty (IDs::startTime, decoded.sections[(size_t) i].startTime, undoManager);
    }

    beats.snapMarkerTimes (list, SnappingValue::Bar, detail::snappedSectionMinimumGap, undoManager);

    // The starts may have moved, so each end follows the next start again. If the second section
    // went from 12.1 to 12, the first now ends at 12.
    const auto songLength = getSongLength();
    for (int i = 0; i < count; ++i)
    {
        auto marker = list.getChild (i);
        const auto end = i + 1 < count ? (float) list.getChild (i + 1)[IDs::startTime] : songLength;
        if ((float) marker[IDs::endTime] != end)
            marker.setProperty (IDs::endTime, end, undoManager);
    }
    updateNumBars (list);
}

// Writes a list back into its level. An index equal to the number of levels appends a new one, and
// a larger or negative index is refused. An empty list is refused too, so that a side without
// markers cannot wipe the sections its level holds.
bool SectionsDataModel::storeLevel (int levelIndex, const juce::ValueTree& list, juce::UndoManager* undoManager)
{
    const auto count = hierarchy.getNumChildren();
    if (levelIndex < 0 || levelIndex > count)
        return false;

    if (list.getNumChildren() == 0)
    {
        juce::Logger::writeToLog ("Not overwriting section hierarchy for index=" + juce::String (levelIndex) +
                                  ", levelId=" + SectionLevelCodec::describeLevelId (hierarchy.getChild (levelIndex)) +
                                  ": display markers=0");
        return false;
    }

    if (levelIndex == count)
    {
        juce::ValueTree level (IDs::Level);
        const auto previous = hierarchy.getChild (count - 1);
        // The first level gets the id 3 and a later one repeats the id before it, so the three
        // levels that setTree makes for an empty hierarchy share the id 3.
        if (count == 0)
            level.setProperty (IDs::Id, 3, nullptr);
        else if (previous.hasProperty (IDs::Id))
            level.setProperty (IDs::Id, previous[IDs::Id], nullptr);
        hierarchy.appendChild (level, nullptr);
    }

    auto level = hierarchy.getChild (levelIndex);
    SectionLevelCodec::encode (list, level, undoManager);
    return true;
}

namespace detail
{
int sectionLevelId (const juce::ValueTree& level, int missing)
{
    return level.hasProperty (IDs::Id) ? (int) level[IDs::Id] : missing;
}
} // namespace detail

// Expects ids that rise with the index and prefers 4, then 5. Ids 3, 4, 5 give index 1; ids 4, 5
// also give 1, because a 4 in first place is passed over; ids 3, 6 give 0, the level before the
// one that is too fine. Without a match the last level is taken, which is -1 for an empty
// hierarchy.
int SectionsDataModel::getDefaultMainLevel() const
{
    const auto count = hierarchy.getNumChildren();
    for (int i = 0; i < count; ++i)
    {
        const auto id = detail::sectionLevelId (hierarchy.getChild (i), 1);
        if (id == 4)
            return i == 0 ? juce::jmin (1, count - 1) : i; // a first level this coarse is too coarse to show
        if (id == 5)
            return i;
        if (id > 5)
            return juce::jmax (0, i - 1);
    }
    return count - 1;
}

// Looks after the main level for an id two higher. With the ids 3, 4, 5, 6 and main level 1, the
// target is 6 and index 3 is found. With 3, 4, 5, 7 the search passes the target and steps back to
// index 2. It does not step back onto the main level itself: ids 4, 7 with main level 0 give 1.
int SectionsDataModel::getDefaultSubLevel() const
{
    const auto main = mainIndex.get() == -1 ? getDefaultMainLevel() : mainIndex.get();
    const auto target = detail::sectionLevelId (hierarchy.getChild (main), 0) + 2;
    const auto count = hierarchy.getNumChildren();

    for (int i = juce::jmax (0, main + 1); i < count; ++i)
    {
        const auto id = detail::sectionLevelId (hierarchy.getChild (i), 1);
        if (id == target)
            return i;
        if (id > target)
            return i - 1 == main ? i : i - 1;
    }
    return count - 1;
}

void SectionsDataModel::replaceHierarchy (juce::ValueTree newHierarchy, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> choosing (choosingLevel, true);
    sectionsTree.removeChild (hierarchy, undoManager);
    // Set before the tree is added, so that valueTreeChildAdded does not adopt the hierarchy as
    // one brought back by undo and report it before the trimming below.
    hierarchy = newHierarchy;
    sectionsTree.addChild (hierarchy, 0, undoManager);

    // The levels shown go back with the hierarchy when the step is undone.
    mainIndex.setValue (-1, undoManager);
    // With no level chosen, the next setMainIndex or setSubIndex does not store the lists still
    // shown, which belong to the old hierarchy, into a level of the new one.
    subIndex.setValue (-1, undoManager);

    // The main index is -1 by now, so the default sub-level is worked out from the new hierarchy's
    // own default. With ten levels and a default of 3, keep is 5: the loop removes 9, 7 and 6 and
    // spares 8, the last but one, leaving seven levels. Going downwards keeps the indices still to
    // come valid.
    const auto keep = juce::jmax (4, getDefaultSubLevel()) + 1;
    const auto count = hierarchy.getNumChildren();
    for (int i = count - 1; i > keep; --i)
        if (i != count - 2)
            hierarchy.removeChild (i, nullptr);

    listeners.call ([this, undoManager] (Listener& l) { l.hierarchyChanged (hierarchy, undoManager); });
}

// The order matters. The new list is built first, so a level that cannot be read leaves everything
// as it was; the list shown is then stored into the level it came from, which needs the old index;
// only after that does the index change and the list get installed.
void SectionsDataModel::setMainIndex (int level, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> choosing (choosingLevel, true);
    if (level == mainIndex.get() && sectionTimings.getNumChildren() > 0)
        return;

    // When the sub-sections already show this level, their list is shared instead of built a
    // second time, so an edit made on one side is an edit on the other too.
    const auto takeSubList = level != -1 && level == subIndex.get() && subSectionTimings.getNumChildren() > 0;
    juce::ValueTree newList (IDs::SectionTimings);
    if (!takeSubList && !buildTimingsFromLevel (level, newList, true))
        return;

    if (mainIndex.get() != -1)
        storeLevel (mainIndex.get(), sectionTimings);

    // Undone with the list it shows: a level left chosen over the list shown before would take
    // that list as its own at the next choice, and could not be chosen again.
    mainIndex.setValue (level, undoManager);
    if (takeSubList)
    {
        // Elsewhere the bar counts are kept up to date for the main list, so those of a list that
        // takes over this role are worked out first.
        updateNumBars (subSectionTimings);
        setSections (subSectionTimings, undoManager);
        return;
    }

    updateNumBars (newList);
    setSections (newList, undoManager);
    // A list outside the "Sections" tree would not be saved with the song, so sub-sections left
    // without a parent are put back.
    if (subIndex.get() != -1 && !subSectionTimings.getParent().isValid() && subSectionTimings.getNumChildren() > 0)
        sectionsTree.appendChild (subSectionTimings, undoManager);
}

void SectionsDataModel::setSubIndex (int level, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::ScopedValueSetter<bool> choosing (choosingLevel, true);
    if (level == subIndex.get() && subSectionTimings.getNumChildren() > 0)
        return;

    const auto takeMainList = level != -1 && level == mainIndex.get() && sectionTimings.getNumChildren() > 0;
    juce::ValueTree newList (IDs::SubSectionTimings);
    if (!takeMainList && !buildTimingsFromLevel (level, newList, true))
        return;

    // A list shared with the main side is not stored here: the main side goes on showing that
    // level and writes it back when it moves to another.
    if (subIndex.get() != -1 && subIndex.get() != mainIndex.get())
        storeLevel (subIndex.get(), subSectionTimings);

    subIndex.setValue (level, undoManager);
    if (takeMainList)
    {
        setSubSections (sectionTimings, undoManager);
        return;
    }

    setSubSections (newList, undoManager);
    if (!sectionTimings.getParent().isValid() && sectionTimings.getNumChildren() > 0)
        sectionsTree.addChild (sectionTimings, 0, undoManager);
}

// Saving ---------------------------------------------------------------------------------------

void SectionsDataModel::repairTimingsElements (juce::XmlElement& sectionsElement)
{
    // Makes the tag names in the XML fit the order of the lists. With both names present there is
    // nothing to do; otherwise the first list gets the main name and a second one the other.
    const auto mainName = IDs::SectionTimings.toString();
    const auto subName = IDs::SubSectionTimings.toString();
    if (sectionsElement.getChildByName (mainName) != nullptr && sectionsElement.getChildByName (subName) != nullptr)
        return;

    auto isTimings = [&] (const juce::XmlElement* e) { return e->hasTagName (mainName) || e->hasTagName (subName); };

    juce::XmlElement* first = nullptr;
    juce::XmlElement* second = nullptr;
    for (auto* child : sectionsElement.getChildIterator())
    {
        if (!isTimings (child))
            continue;
        if (first == nullptr)
            first = child;
        else
        {
            second = child;
            break;
        }
    }

    if (first == nullptr)
        return;

    // A lone list is renamed only when both indices agree, a missing one counting as -1, because
    // it then serves both sides. With different indices its name is what tells which side it
    // belongs to, so it stays.
    const auto shared = sectionsElement.getIntAttribute (IDs::MainIndex.toString(), -1) ==
                        sectionsElement.getIntAttribute (IDs::SubIndex.toString(), -1);
    if (second == nullptr && !shared)
        return;

    first->setTagName (mainName);
    if (second != nullptr)
        second->setTagName (subName);
}
