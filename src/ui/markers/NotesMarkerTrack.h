#pragma once

#include "ui/markers/MarkerTrack.h"

#include <vector>

/** The lane of the user's text notes (the "Markers" tree of the notes model): flags of one or more
    lines of text at their times. The lane grows with the longest note ("NotesNumTextLines" on the
    list tree), numbers new notes after the nearest earlier numbered one, turns selected notes into
    bar lines and copies or pastes the notes of the main section at the pressed time. Message
    thread only.
*/
class NotesMarkerTrack : public MarkerTrack
{
public:
    /** Lines a note's text may have in the edit popup (further line breaks become spaces). */
    static constexpr int maxEditedLines = 4;

    NotesMarkerTrack (const juce::ValueTree& listTree, const juce::String& undoKindName, ViewAreaDataModel* viewArea,
                      BeatsDataModel* beats, MarkerFactory markerFactory, int colourId, const juce::String& kindName,
                      bool contiguous);
    ~NotesMarkerTrack() override;

    /** Makes a NoteMarker for a note tree. */
    static MarkerFactory makeNoteMarkerFactory();

    /** "NotesNumTextLines" of the list tree (1 when missing). */
    int getNumTextLines() const;

    /** The line count x the note font height + 8 pixels. */
    int getPreferredHeight() const;

    /** Stores the longest note's line count (without undo) when it changed, and lets the parent lay
        the lane out at its new height.
    */
    void updateNumTextLines();

    /** The text of a new note at a time (-1: no time): see NotesLaneText::nextNoteText. */
    juce::String nextNoteText (double seconds) const;

    /** The selected notes' times become the bar lines of their span, through the song's undo manager. */
    void convertSelectedMarkersToBars();

    void paint (juce::Graphics& g) override;
    /** A popup over the lane's line count, switched at once to 4 lines by customizeMarkerEditor. */
    MarkerEditControl* CreateMarkerEditor (MarkerTrack* track) override;
    bool customizeMarkerEditor (MarkerEditControl* editor) override;
    void handleMenuResult (int itemId) override;
    void initNewMarkerTree (juce::ValueTree& tree, float seconds) override;

    // WorkAreaLane
    int getLaneHeight() const override { return getPreferredHeight(); }

    /** Binds another notes list and lets the parent lay the lane out at that list's height. */
    void setMarkersTree (juce::ValueTree list, juce::UndoManager* undo) override;

    // The list's tree callbacks keep the line count up to date, undo and redo included.
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeChildAdded (juce::ValueTree& parentTree, juce::ValueTree& child) override;
    void valueTreeChildRemoved (juce::ValueTree& parentTree, juce::ValueTree& child, int index) override;

private:
    void layOutParent();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NotesMarkerTrack)
};
