#pragma once

#include "models/BeatsDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

/** One main section as getSection reports it. */
struct SectionInfo
{
    int index = -1;
    float start = 0.0f;
    float end = 0.0f;
    juce::String text;   // the "markerText"
    juce::String colour; // the stored "markerColor" text
};

/** The song's sections: a list of main sections, a list of sub-sections and the section hierarchy
    (several segmentations from coarse to fine) from which both lists are drawn.

    The model works directly on the song's "Sections" tree, so its edits are edits of the song. It
    keeps both marker lists starting at 0 and ending at the song length, keeps each main section's
    "numBars" in step with the beat grid, answers which section lies at a time, and tells its
    listeners when a list or the hierarchy is replaced or a section marker changes. While "MainIndex"
    equals "SubIndex" one tree serves as both lists. Message thread only.

    The application registers one instance as "Sections"; a reference lane may build another over a
    tree of its own and hand it a beats model directly.
*/
class SectionsDataModel : private juce::ValueTree::Listener, private BeatsDataModel::Listener
{
public:
    static constexpr const char* storeName = "Sections";

    /** Observers of the sections. The undo manager is the one the triggering operation was given
        (null for reactions to tree changes).
    */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The main-section list was replaced. */
        virtual void sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager* undoManager) {}

        /** A tree under "Sections" was added or removed, or a marker's start, text or colour changed. */
        virtual void sectionMarkerChanged (juce::ValueTree& tree) {}

        /** The sub-section list was replaced. */
        virtual void subSectionsChanged (juce::ValueTree& subSectionTimings, juce::UndoManager* undoManager) {}

        /** The hierarchy was replaced or read again. */
        virtual void hierarchyChanged (juce::ValueTree& hierarchy, juce::UndoManager* undoManager) {}
    };

    /** A model over a new, empty "Sections" tree. */
    SectionsDataModel();

    /** A model over the given "Sections" tree. */
    explicit SectionsDataModel (juce::ValueTree sectionsTree);

    ~SectionsDataModel() override;

    /** Follows the beats model registered as "Bars" (throws DataModelNotFound when there is none). */
    void connectToBeats();

    /** Follows the given beats model (or none). */
    void setBeatsModel (BeatsDataModel* beats);

    /** Adopts the "Sections" tree of a song: pairs and repairs its two lists, fills missing lists from
        the hierarchy, normalises both and notifies hierarchyChanged, sectionsChanged and
        subSectionsChanged with the given undo manager.
    */
    void setTree (juce::ValueTree sectionsTree, juce::UndoManager* undoManager);

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Queries (times in seconds) -----------------------------------------------------------------

    /** "markerText" of a main section; "" for an index outside the list. */
    juce::String getSectionName (int index) const;

    /** The section at a time: a time before the first start gives 0, a time within 0.00001 s of a
        start gives that section; -1 for an empty list.
    */
    int getSectionIndexAt (double time) const;
    int getSubSectionIndexAt (double time) const;

    /** The start of the section at a time, or, when the time lies on a section start, the start of
        the section before it; repeated use steps backwards through the starts.
    */
    float getSectionStartAt (double time) const;
    float getSubSectionStartAt (double time) const;

    /** The start of the next section, or the song's audio length for the last one. */
    float getSectionEndAt (double time) const;

    /** The start of the next sub-section, or the last sub-section's own start (0 for an empty list). */
    float getSubSectionEndAt (double time) const;

    /** Fills the record from a main section and returns true; false (record untouched) for an index
        outside the list.
    */
    bool getSection (int index, SectionInfo& info) const;

    /** Start and end of a main section or a sub-section; the empty range at 0 for an index outside the list. */
    juce::Range<float> getSectionRange (int index) const;
    juce::Range<float> getSubSection (int index) const;

    int getNumSections() const { return sectionTimings.getNumChildren(); }
    int getNumSubSections() const { return subSectionTimings.getNumChildren(); }

    const juce::ValueTree& getSectionsTree() const noexcept { return sectionsTree; }
    const juce::ValueTree& getHierarchy() const noexcept { return hierarchy; }
    const juce::ValueTree& getSectionTimings() const noexcept { return sectionTimings; }
    const juce::ValueTree& getSubSectionTimings() const noexcept { return subSectionTimings; }

    // Hierarchy ----------------------------------------------------------------------------------

    /** The levels proposed for the main and the sub-section list; -1 without levels. */
    int getDefaultMainLevel() const;
    int getDefaultSubLevel() const;

    /** Fills the target list from a level of the hierarchy (no undo). A level fresh from the analysis
        (without colours) has its starts snapped to bar lines when `snap` is set and is coloured from
        the section label-colour scheme. False, with the target unchanged and the reason logged, when
        the level is missing or malformed.
    */
    bool buildTimingsFromLevel (int levelIndex, juce::ValueTree& target, bool snap);

    /** Lays the section and sub-section starts on the bar lines of the current grid (the first
        section stays at 0; each section ends where the next begins). With `fromLevels`, a list still
        as its level was drawn from the analysis first takes the level's own times again, so starts
        snapped to an earlier grid follow the analysis rather than that grid. Nothing changes without
        bars.
    */
    void snapToBars (bool fromLevels, juce::UndoManager* undoManager);

    /** Writes a list back into its level, appending a new level when the index equals the level
        count. An existing level's texts are written through the undo manager when one is given; a
        new level is appended without undo. False when nothing was written.
    */
    bool storeLevel (int levelIndex, const juce::ValueTree& list, juce::UndoManager* undoManager = nullptr);

    /** Installs a new hierarchy: no level is selected afterwards, and levels far finer than the
        proposed sub-section level are dropped.
    */
    void replaceHierarchy (juce::ValueTree newHierarchy, juce::UndoManager* undoManager);

    /** Shows a level as the main sections or as the sub-sections. The list shown before is written
        back to its level first, so edits survive the switch. Nothing changes for a level that cannot
        be read (-1 among them). The undo manager, when given, records the choice with the list.
    */
    void setMainIndex (int level, juce::UndoManager* undoManager);
    void setSubIndex (int level, juce::UndoManager* undoManager);

    /** The levels shown as the main sections and as the sub-sections ("MainIndex", "SubIndex"); -1 for none. */
    int getMainIndex() const { return mainIndex.get(); }
    int getSubIndex() const { return subIndex.get(); }

    // Edits (the undo manager, when given, records the tree changes) ------------------------------

    /** Installs a list as the main sections or the sub-sections. */
    void setSections (juce::ValueTree list, juce::UndoManager* undoManager);
    void setSubSections (juce::ValueTree list, juce::UndoManager* undoManager);

    /** Replaces the main or the sub-section list with one section "A" over the whole song. */
    void resetSections (bool main, juce::UndoManager* undoManager);

    /** Replaces the main or the sub-section list with an empty one (no section at all). */
    void createTimingsTree (bool main, juce::UndoManager* undoManager);

    void setRestoreCollapsed (int row);

    /** Switching auto-expand off also forgets the row to collapse again. */
    void setAutoExpand (bool shouldAutoExpand);

    /** Prepares the XML of a "Sections" tree for saving, so that a shared list is written once as
        "SectionTimings" and two lists as "SectionTimings" and "SubSectionTimings".
    */
    static void repairTimingsElements (juce::XmlElement& sectionsElement);

    // "MainIndex", "SubIndex", "RestoreCollapsed" and "AutoExpand", bound without undo; the levels
    // shown are recorded with the undo manager that choosing or replacing levels is given.
    juce::CachedValue<int> mainIndex, subIndex, restoreCollapsed, autoExpand;

    /** The model itself is choosing or replacing levels and announces the lists it shows. */
    bool choosingLevel = false;

private:
    class SeparateSharedListAction;

    void separateSharedList (bool main, juce::ValueTree list, juce::UndoManager* undoManager);
    void attachSeparateList (bool main, juce::ValueTree list, juce::UndoManager* undoManager);
    void rejoinSharedList (bool main, juce::ValueTree list, juce::ValueTree shared);

    void bindTree (juce::ValueTree newTree);
    void bindCachedValues();
    void normaliseTimings (juce::ValueTree& list, bool isMain);
    void updateNumBars (juce::ValueTree& list);
    void snapListToBars (juce::ValueTree& list, int levelIndex, bool fromLevel, BeatsDataModel& beats,
                         juce::UndoManager* undoManager);
    void updateNumBarsOfMarker (juce::ValueTree& marker, const BeatTimings& timings);
    bool hasBars() const;
    float getSongLength() const;
    float getAudioLength() const;
    BeatsDataModel* getSnappingModel() const;

    void adoptHierarchy (juce::ValueTree newHierarchy);

    static bool isTimingsTree (const juce::ValueTree& tree);
    static int indexAt (const juce::ValueTree& list, double time);
    static float startOf (const juce::ValueTree& list, int index);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parent, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parent, juce::ValueTree& child, int index) override;
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;

    juce::ValueTree sectionsTree;
    juce::ValueTree hierarchy, sectionTimings, subSectionTimings;
    BeatsDataModel* beatsModel = nullptr;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_WEAK_REFERENCEABLE (SectionsDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionsDataModel)
};
