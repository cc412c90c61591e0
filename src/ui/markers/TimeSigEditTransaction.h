#pragma once

#include "models/TimeSignature.h"

#include <juce_data_structures/juce_data_structures.h>

#include <optional>
#include <utility>

class BeatsDataModel;
class TimeSignatureDataModel;

/** What the time-signature editor does with the song, kept apart from its controls: it reads the
    edited marker when the editor opens, and on Ok turns the choice into one undoable transaction
    ("Add Time Signature" or "Change Time Signature") that re-lays the bars up to the next time
    signature; on Cancel it takes back what is still open (the marker the lane added).
    Message thread only.
*/
class TimeSigEditTransaction
{
public:
    /** The editor's choice on Ok. */
    struct Choice
    {
        int numerator = 4;
        int denominator = 4;
        TimeSignatureEditKind mode = TimeSignatureEditKind::keepExistingBeats;
        double bpm = 120.0;
        int bars = 8;
    };

    TimeSigEditTransaction (BeatsDataModel& beats, TimeSignatureDataModel& timeSignatures);

    /** Reads the edited marker (a copy of its tree). For a new marker the time signature before it
        is the one in force just before its start (so a marker added inside a 3/4 passage opens on
        3/4); for an existing one, its own. An existing marker's edit starts a fresh transaction of
        the undo manager, so that Cancel can never take back an earlier edit.
    */
    void load (const juce::ValueTree& markerCopy, bool isNewMarker, juce::UndoManager* undo);

    bool isNewMarker() const noexcept { return isNew; }
    const TimeSignature& getSignatureBefore() const noexcept { return signatureBefore; }
    const TimeSignature& getEditedSignature() const noexcept { return editedSignature; }

    /** The beats model's tempo at the edited marker (quarter-note BPM). */
    double getTempoAtMarker() const;

    /** Ok: records the edit through the undo manager. `sourceMarker` is the live marker of an
        existing time signature; `colourText` the colour to give the marker (empty: keep it).
        False when nothing could be recorded (no undo manager, or a grid too small to re-lay).
    */
    bool commit (const Choice& choice, juce::ValueTree sourceMarker, const juce::String& colourText,
                 juce::UndoManager* undo);

    /** True when the song has too few bar lines (fewer than 3) to lay bars out from a time
        signature: Ok then records nothing.
    */
    bool hasTooFewBarLines() const;

    /** Cancel: takes back the marker the lane added for a new time signature (`editedMarker`);
        an existing one's edit has nothing to take back. The lane's addition is undone while its
        transaction is still the open one; after an edit made elsewhere meanwhile, which stays,
        the marker is removed as a step of its own.
    */
    void cancel (juce::ValueTree editedMarker, juce::UndoManager* undo);

    /** Numerator and denominator of a text typed or chosen for the editor: "6/8" is 6/8, a bare
        "5" is 5/4, an empty text 4/4; nothing for a text whose parts are not numbers.
    */
    static std::optional<std::pair<int, int>> readText (const juce::String& text);

private:
    /** The undo manager's open transaction when a new marker's editor opened: the lane's addition. */
    struct OpenStep
    {
        int depth = 0;
        int actions = 0;
        juce::String name;
    };

    bool isAdditionStillOpen (juce::UndoManager& undo) const;
    void takeBackAddition (juce::ValueTree addedMarker, juce::UndoManager& undo) const;

    BeatsDataModel* beats;
    TimeSignatureDataModel* timeSignatures;
    juce::ValueTree workingCopy;
    bool isNew = false;
    OpenStep addition;
    TimeSignature signatureBefore { 0.0, 4, 4, -1, false };
    TimeSignature editedSignature { 0.0, 4, 4, -1, false };
};
