#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The user's text notes on the open song: time-stamped "Marker" children of the song's "Markers"
    tree, shown on the notes lane and used as navigation points.

    The model holds the song's own "Markers" tree (edits by any holder change the song), tells its
    listeners when it is bound to another song, and answers the time queries of navigation, looping
    and zooming. It never changes the tree itself: the notes lane edits it with the song's undo manager.

    The queries read times as single-precision values and expect the notes in ascending "startTime";
    two times count as equal when they differ by less than `timeTolerance`. Message thread only.
*/
class NotesDataModel : private juce::ValueTree::Listener
{
public:
    static constexpr const char* storeName = "Markers";

    /** Two note times closer than this (seconds) are the same time. */
    static constexpr double timeTolerance = 0.00001;

    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** The model now holds another notes tree; edits of it are to go through `undoManager`. */
        virtual void notesTreeChanged (juce::ValueTree& notesTree, juce::UndoManager* undoManager)
        {
            juce::ignoreUnused (notesTree, undoManager);
        }
    };

    /** A model over a new, empty "Markers" tree. */
    NotesDataModel();
    ~NotesDataModel() override;

    /** Binds the model to a song's "Markers" tree (the same tree object, not a copy) and tells every
        listener, with the undo manager that edits of the song use.
    */
    void setSongData (const juce::ValueTree& notesTree, juce::UndoManager* undoManager);

    /** The notes tree currently bound; the last song's until another is bound. */
    const juce::ValueTree& getState() const noexcept { return state; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** The index of the last note that starts at or before `time` (a note starting within the tolerance
        after it counts as at it); -1 before the first note or without notes.
    */
    int getMarkerIndexAt (double time) const;

    /** The start of the note before `time`: of the note `time` lies in, or of the one before when `time`
        is that note's start. Before the first note, and on the first note's start, it is 0 with
        `zeroWhenNone`, else the first note's start. Seconds.
    */
    float getPreviousMarkerTime (double time, bool zeroWhenNone) const;

    /** The start of the first note after the one `time` lies in; the last note's start from the last
        note on; 0 without notes. Seconds.
    */
    float getNextMarkerTime (double time) const;

    /** The time span of note `index`: its start to the later of its end and start; 0 to 0 for an index
        out of range. Seconds.
    */
    juce::Range<float> getMarkerRange (int index) const;

private:
    float getStartTime (int index) const;
    static bool isSameTime (double a, double b) noexcept { return std::abs (a - b) < timeTolerance; }

    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override {}

    juce::ValueTree state;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesDataModel)
};
