#pragma once

#include "models/TimeSignature.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <vector>

class BeatsDataModel;

/** Undo snapshot of the time-signature markers: the live "TimeSigs" tree, a deep copy of it and
    the live "Marker" trees in child order. Restoring puts the copied properties back into the same
    tree and marker objects, so components bound to the markers survive undo and redo.
    A default snapshot has invalid trees and no markers (it is "empty").
*/
struct TimeSignatureEditSnapshot
{
    juce::ValueTree tree;
    juce::ValueTree state;
    std::vector<juce::ValueTree> markers;

    bool isEmpty() const noexcept { return !tree.isValid(); }
};

/** The time signatures of the open song: one "Marker" child of the song's "TimeSigs" tree per
    time signature, in ascending "startTime" order, each at the bar line where it begins.

    It does not watch its tree: code that edits the markers directly calls notifyChanged afterwards.
    Message thread only.
*/
class TimeSignatureDataModel : private juce::ValueTree::Listener
{
public:
    static constexpr const char* storeName = "TimeSignatures";

    /** Observers of the time signatures; every callback has an empty default body. */
    struct Listener
    {
        virtual ~Listener() = default;

        /** The time signatures changed; `undo` is the undo manager the change named (usually none). */
        virtual void timeSignaturesChanged (juce::ValueTree& timeSigsTree, juce::UndoManager* undo) {}
    };

    TimeSignatureDataModel();
    ~TimeSignatureDataModel() override;

    /** Finds the beats model in the store; throws the store's error when "Bars" is not registered. */
    void connectModels();

    /** Connects the beats model directly (a reference lane's private models, tests). */
    void setBeatsModel (BeatsDataModel* model) noexcept { beats = model; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    /** Adopts a "TimeSigs" tree, rewriting every marker text in its canonical form (without undo). */
    void setTree (juce::ValueTree newTree, juce::UndoManager* undo, bool notify);
    juce::ValueTree& getTree() noexcept { return tree; }

    /** Every time signature in marker order (cached until the next change made through the model). */
    std::vector<TimeSignature> getTimeSignatures();

    /** Index of the marker in force at a time; a time within 1e-5 s of a marker's start belongs to
        that marker. 0 for times up to the first marker, -1 for a later time without markers.
    */
    int indexAt (double time) const;

    /** Index of the marker in force and its record; 4/4 at 0 s (bar 1) without markers. */
    int getTimeSignatureAt (double time, TimeSignature& result) const;

    /** The marker in force (invalid when there is none). */
    juce::ValueTree getMarkerAt (float time) const;

    /** Numerator in force, read from the marker's text without clamping (4 for an unreadable text). */
    int getNumeratorAt (double time) const;

    /** Start of the next marker after the one in force, or the song length. */
    double getNextChangeTime (double time) const;

    /** Adds a marker in time order (before a marker that starts within 1e-5 s of it). */
    void insertMarkerAtBar (const TimeSignature& timeSignature, juce::UndoManager* undo, bool notify);

    /** Rewrites the marker in force at the record's time (without undo). */
    void setTimeSignatureAt (const TimeSignature& timeSignature, bool notify);

    /** The same as an undoable step of the undo manager's current transaction (directly without
        one): undo puts the markers back as they were, as the same marker objects.
    */
    void setTimeSignatureAt (const TimeSignature& timeSignature, bool notify, juce::UndoManager* undo);

    /** Rewrites the marker at an index (without undo); an index out of range changes nothing. */
    void setTimeSignatureAtIndex (const TimeSignature& timeSignature, int index, bool notify);

    /** Moves the markers onto the beats model's current bar lines (by bar number or by time) and
        removes markers that fit nowhere. Used after the bar lines of a bar-list-only grid changed.
    */
    void updateMarkerTimesFromBars (bool byBarNumber, juce::UndoManager* undo);

    TimeSignatureEditSnapshot getSnapshot() const;

    /** Puts a snapshot back into the same tree and marker objects (without undo). */
    void restoreSnapshot (const TimeSignatureEditSnapshot& snapshot, bool notify);

    /** Marks the list stale and tells the listeners, naming that undo manager. */
    void notifyChanged (juce::UndoManager* undo);

    /** Records a change confirmed in the time-signature editor as one undoable step ("Add Time
        Signature" or "Change Time Signature"): the marker of oldSignature's start takes the new time
        signature and the bars up to the next change are re-laid by editKind (tempo in quarter-note
        BPM for a fixed tempo, barCount for a number of bars). Nothing without an undo manager.
        For an add, the editor has inserted the marker first (insertMarkerAtBar, same undo manager);
        when the grid is too small for the change (fewer than 3 bar lines) that marker is taken out
        again and false is returned.
    */
    bool addOrChangeTimeSignature (bool isAdd, const TimeSignature& oldSignature, const TimeSignature& newSignature,
                                   TimeSignatureEditKind editKind, double tempo, int barCount, juce::UndoManager* undo);

    /** True while restoreSnapshot runs; the time-signature lane ignores marker additions and removals then. */
    bool isRestoring() const noexcept { return restoring; }

    /** Reads a marker: its text (4/4 when unreadable), start, bar number and added-bar flag. */
    static TimeSignature parseMarker (const juce::ValueTree& marker);

    /** A new "Marker" tree for a record. */
    static juce::ValueTree createMarker (const TimeSignature& timeSignature);

    /** Numerator, "/", denominator: "3/4", "12/8". */
    static juce::String formatTimeSignature (int numerator, int denominator);

    /** Reads a time-signature text: the fields before and after the first "/", each as a decimal
        integer with leading blanks and a sign allowed and anything after the digits ignored; a
        missing second field means 4. Nothing when a field has no digits or leaves the int range.
    */
    static std::optional<std::pair<int, int>> readTimeSignatureText (const juce::String& text);

    /** The text the model keeps for a stored text: numerator clamped to 1..16, a denominator other
        than 2, 4, 8 or 16 read as 4, and an unreadable text read as 4/4.
    */
    static juce::String canonicalTimeSignatureText (const juce::String& text);

private:
    void adoptTree (juce::ValueTree newTree);
    void makeTextsCanonical();
    void callListeners (juce::UndoManager* undo);
    double getMarkerStart (int index) const;

    juce::ValueTree tree;
    juce::ListenerList<Listener> listeners;
    std::vector<TimeSignature> cache;
    BeatsDataModel* beats = nullptr;
    bool restoring = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TimeSignatureDataModel)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimeSignatureDataModel)
};
