/*
 * Runs the chord lane: it keeps the glyphs of its markers in step with the song's key,
 * transposition and notation format, and carries out the edits and clicks that are special to
 * chords. The chord model's callbacks store a new key or transposition in songKeyIndex and
 * transposeSemitones, and refreshAllMarkers() then hands them to the markers through
 * prepareMarker(), which new markers pass through too. Tidying and simplifying copy plain values
 * out of the markers, let the functions of ChordLaneEdits decide, and write the outcome back with
 * the lane's undo manager. What is not special to chords goes on to MarkerTrack.
 */
#include "ui/markers/ChordMarkerTrack.h"

#include "analysis/chords/ChordTimingAlignment.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "models/BeatsDataModel.h"
#include "models/PianoBarDataModel.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ChordLabelEditor.h"
#include "ui/markers/ChordLaneEdits.h"
#include "ui/markers/ChordMarker.h"
#include "ui/markers/ChordNameFilter.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/workspace/WorkAreaLayout.h"

namespace chord_marker_track_detail
{
/** "Chord 1", "Chord 2" ...: the progress site of each chord lane made in this run. */
juce::String nextSiteName()
{
    // Counts up for the whole run and never goes back, so a lane made later does not reuse the
    // name of one already closed.
    static int constructed = 0;
    return "Chord " + juce::String (++constructed);
}

constexpr const char* simplifyTransactionName = "simplify chords";
} // namespace chord_marker_track_detail

ChordMarkerTrack::ChordMarkerTrack (const juce::ValueTree& chordList, const juce::String& listName,
                                    ViewAreaDataModel* viewAreaModel, BeatsDataModel* beatsModel,
                                    MarkerFactory markerFactory, int laneColour, const juce::String& laneKindName,
                                    bool isContiguous)
    : MarkerTrack (chordList, listName, viewAreaModel, beatsModel, std::move (markerFactory), laneColour, laneKindName,
                   isContiguous, chord_marker_track_detail::nextSiteName(), "Analyzing Chords:"),
      chordsModel (getDataModelStore().get<ChordsDataModel>())
{
    // The value that makes tidyUpTimings() choose beat alignment over the base lane's snapping.
    setLaneSnapValue (beatAlignmentSnapValue);

    auto& lookAndFeel = getTrackLookAndFeel();
    defaultMarkerColour = lookAndFeel.isColourSpecified (defaultChordColourId)
                              ? lookAndFeel.findColour (defaultChordColourId)
                              : juce::Colour (0xffe1dfdf);

    // A negative key index is raised to 0, since prepareMarker() passes this on as a key index
    // that has to lie in 0..23.
    songKeyIndex = juce::jmax (0, chordsModel.getKeyRootIndex());
    transposeSemitones = chordsModel.getTotalTranspose();

    if (auto* context = AppContext::getInstance())
        if (auto* sets = context->getMarkerLabelSets())
            setLabelSet (sets->getChordLabelSet());

    // A marker built while the base constructor runs cannot get the lane's display: the cast to
    // ChordMarkerTrack in createChordMarker() fails until that constructor is done. This pass
    // gives such markers their key and transposition.
    refreshAllMarkers();
    // Removing first keeps the lane from being registered twice. It is added last, so a callback
    // finds the fields above already set.
    chordsModel.removeListener (this);
    chordsModel.addListener (this);
}

ChordMarkerTrack::~ChordMarkerTrack()
{
    // Without this the model would call a destroyed lane at the next key or transposition change.
    chordsModel.removeListener (this);
}

std::unique_ptr<ChordMarkerTrack> ChordMarkerTrack::create (const juce::ValueTree& chordList,
                                                            ViewAreaDataModel* viewArea, BeatsDataModel* beats)
{
    return std::make_unique<ChordMarkerTrack> (chordList, "Chords", viewArea, beats, &ChordMarker::createChordMarker,
                                               laneColourId, "Chord", true);
}

void ChordMarkerTrack::prepareMarker (ChordMarker& marker)
{
    marker.notationFormat = chordsModel.notationFormat.get();
    marker.transposeSemitones = transposeSemitones;
    // Has to come last, because it builds the glyphs from the two fields set above. It compares
    // the finished text, so a change of format alone is noticed as well.
    marker.updateDisplayText (songKeyIndex);
}

void ChordMarkerTrack::refreshAllMarkers()
{
    for (auto* object : objects)
        if (auto* marker = dynamic_cast<ChordMarker*> (object))
            prepareMarker (*marker);

    setLayoutDirty (true, true);
    repaint();
}

//==============================================================================
PianoBarDataModel* ChordMarkerTrack::findPianoBar() const
{
    // May be null, so callers test the result before playing.
    return getDataModelStore().tryGet<PianoBarDataModel>();
}

bool ChordMarkerTrack::isAuditionClick (const juce::MouseEvent& event)
{
    const auto& mods = event.mods;
    return getAppSettings().getClickPlaysChords() && mods.isLeftButtonDown() && !mods.isShiftDown()
        && !mods.isCtrlDown() && !mods.isAltDown();
}

void ChordMarkerTrack::mouseDown (const juce::MouseEvent& event)
{
    // The base class handles the press first, so the selection read below is the one this press
    // leaves behind.
    MarkerTrack::mouseDown (event);

    // A lane greyed out while its chords are analysed ignores the mouse, the chord under it too.
    if (!isEnabled() || !isAuditionClick (event))
        return;

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    // A chord sounds when exactly one is selected. The stored label and the transposition are
    // passed separately, as the label itself is never raised.
    if (auto* pianoBar = findPianoBar(); pianoBar != nullptr && selection.size() == 1)
        pianoBar->playChord (selection.front()->markerText.get(), transposeSemitones, true, 0.0);
}

void ChordMarkerTrack::mouseUp (const juce::MouseEvent& event)
{
    MarkerTrack::mouseUp (event);

    // JUCE still reports the released button in the event of a mouse-up, so the same test for a
    // plain left click works here.
    if (auto* pianoBar = findPianoBar(); pianoBar != nullptr && isAuditionClick (event))
        pianoBar->playChord ({}, transposeSemitones, true, 0.0);
}

// Takes three quarters of the height but at least 8: a height of 20 gives 15, while 10 gives 7 and
// is raised to 8. Under a look-and-feel other than AppLookAndFeel a plain font of that size is
// used.
juce::Font ChordMarkerTrack::getMarkerFont (int height)
{
    // The chord face is a condensed bold text face; three quarters of the row's font height
    // leave room above and below a chord's accidentals.
    const auto size = juce::jmax (8, (int) ((float) height * 0.75f));

    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getTrackLookAndFeel()))
        return appLookAndFeel->getChordSymbolFont (size);

    return juce::Font ((float) size);
}

void ChordMarkerTrack::setMarkersTree (juce::ValueTree list, juce::UndoManager* undo)
{
    // Comes first, so that getListTree() below refers to the new list.
    MarkerTrack::setMarkersTree (list, undo);

    // Chords of older songs were all written white: they take the theme's chord colour. The
    // markers may not be built yet, so the trees are read.
    auto chordList = getListTree();
    // A chord without a colour counts as white, so it is treated like one written white.
    const auto colourOf = [] (const juce::ValueTree& marker) {
        return marker.hasProperty (IDs::markerColor)
                 ? juce::Colour::fromString (marker.getProperty (IDs::markerColor).toString())
                 : juce::Colours::white;
    };

    // The first chord stands for the whole list: if it is white, every chord gets the theme
    // colour, otherwise none is touched. The null undo manager keeps the recolouring out of the
    // undo history.
    if (chordList.getNumChildren() > 0 && colourOf (chordList.getChild (0)) == juce::Colours::white)
    {
        for (auto marker : chordList)
            if (!marker.hasProperty (IDs::markerColor) || colourOf (marker) != defaultMarkerColour)
                marker.setProperty (IDs::markerColor, defaultMarkerColour.toString(), nullptr);
    }

    refreshAllMarkers();
}

std::unique_ptr<GenericMarker> ChordMarkerTrack::createMarkerObject (GenericMarker* source)
{
    // A chord is copied with its glyphs and display settings, so the copy needs no preparing. A
    // null source or another kind of marker fails the cast and is left to the base class.
    if (auto* chord = dynamic_cast<ChordMarker*> (source))
        return std::make_unique<ChordMarker> (*chord);

    return MarkerTrack::createMarkerObject (source);
}

bool ChordMarkerTrack::customizeMarkerEditor (MarkerEditControl* editor)
{
    if (editor == nullptr)
        return false;

    auto& labelEditor = editor->getEditor();
    labelEditor.getCaption().setText ("Chord:", juce::dontSendNotification);
    labelEditor.getTextEditor().setFont (getMarkerFont (20));
    // The text editor takes ownership of the filter through the second argument.
    labelEditor.getTextEditor().setInputFilter (new ChordNameFilter ("ABCDEFGN-?", 10), true);
    return true;
}

MarkerEditControl* ChordMarkerTrack::CreateMarkerEditor (MarkerTrack* track)
{
    auto* editor = new ChordLabelEditor (labelSet);
    editor->setAuditionLane (track);
    return new MarkerEditControl (track, 1, true, false, true, labelSet, editor, true);
}

void ChordMarkerTrack::tidyUpTimings (int snapValue, bool ownTransaction)
{
    if (snapValue == beatAlignmentSnapValue)
        alignChordsToBeatGrid (ownTransaction);
    else
        MarkerTrack::tidyUpTimings (snapValue, ownTransaction);
}

// Moves chord starts onto the beat grid in one undo step: choose the chords, leave out those that
// must stay, align the rest, then join the ends.
void ChordMarkerTrack::alignChordsToBeatGrid (bool asTransaction)
{
    // Returns before a transaction is opened, so a lane with nothing to align adds no undo step.
    if (beats == nullptr || objects.isEmpty())
        return;

    if (asTransaction && undoManager != nullptr)
        undoManager->beginNewTransaction (tidyUpTimingsName);

    // Copies taken before anything moves or is selected; the choice of chords and the test for the
    // song's end both work from these original values.
    std::vector<double> starts;
    std::vector<bool> selected;

    for (auto* marker : objects)
    {
        starts.push_back (marker->startTime.get());
        selected.push_back (marker->selected);
    }

    const auto barOfTime = [this] (double time) {
        int bar = 0, beat = 0;
        float tempo = 0.0f;
        beats->getBarBeatAt (time, bar, beat, tempo);
        return bar;
    };

    bool deselectAfterwards = false;
    // With chords in bars 1, 2, 2, 2 and the third one selected, the result is indices 1 and 2:
    // the walk back takes the second chord and stops at bar 1. One selected chord also sets
    // deselectAfterwards.
    const auto indices = chordsToTidy (starts, selected, barOfTime, deselectAfterwards);

    // Looks at the copy, not the markers. With nothing selected, chordsToTidy() has already
    // returned all chords and set deselectAfterwards, so this selection is taken away again below.
    if (std::none_of (selected.begin(), selected.end(), [] (bool b) { return b; }))
        setAllMarkersSelected (true);

    std::vector<ChordTimingEntry> entries;

    // A chord whose start would go onto the song's end would be left there with no length, where it
    // could be neither seen nor reached: it stays where it is, as on the other lanes.
    const auto songEnd = totalRange.getEnd();
    // With a song end of 60.0, a chord at 59.9 whose nearest beat is 60.0 is left out. A chord at
    // 0 is never held back, and without a known song end the test is off.
    const auto wouldEndUpAtSongEnd = [&] (double start)
    { return songEnd > 0.0 && start > 0.0 && beats->snapTime (start, SnappingValue::Beat, 0.0) >= songEnd; };

    // The entry's tree is a handle to the marker's own data, so what is written to it reaches the
    // marker.
    for (auto index : indices)
        if (auto* marker = objects[index]; marker->movable && !wouldEndUpAtSongEnd (starts[(size_t) index]))
            entries.push_back ({ marker->state, starts[(size_t) index], starts[(size_t) index], -1, 0 });

    alignChordsToBeats (entries, getMinimumLength(), undoManager, *beats);

    // Has to follow the alignment, so that the ends are joined to the moved starts and not to the
    // old ones.
    if (contiguous)
        joinMarkerEnds (undoManager);

    setLayoutDirty (true, true);

    if (deselectAfterwards)
        deselectAllMarkers();

    // Opens a fresh transaction, so the next edit does not become part of this undo step.
    if (asTransaction && undoManager != nullptr)
        undoManager->beginNewTransaction();

    repaint();
}

// Simplifies the labels of the chosen chords and removes those that merge into a neighbour. It
// works on the lane it is given, whose undo manager may be null.
void ChordMarkerTrack::simplifyChords (MarkerTrack& lane, bool asTransaction, bool allMarkers)
{
    auto* undo = lane.getUndoManager();

    if (asTransaction && undo != nullptr)
        undo->beginNewTransaction (chord_marker_track_detail::simplifyTransactionName);

    std::vector<GenericMarker*> collected;
    lane.getSelectedMarkers (collected);
    // Decided before the selection is widened below; afterwards an empty selection could no longer
    // be told from a full one.
    const auto deselectAfterwards = collected.empty() || (int) collected.size() == lane.getNumMarkers();

    if (allMarkers || collected.empty())
    {
        lane.setAllMarkersSelected (true);
        lane.getSelectedMarkers (collected);
    }

    std::vector<GenericMarker*> movable;

    // A chord that may not move keeps its label. It also splits a run, because the chords on
    // either side of it no longer have adjacent indices here.
    for (auto* marker : collected)
        if (marker->movable)
            movable.push_back (marker);

    auto& settings = getAppSettings();
    // Merged chords are removed after all runs are done: removing one earlier would shift the lane
    // indices that the search for runs compares, and `movable` would still point to it.
    std::vector<GenericMarker*> merged;

    // Only chords that are neighbours on the lane may merge: a selection with gaps is simplified
    // run by run, so a chord left out of it never grows over a selected one.
    for (size_t first = 0; first < movable.size();)
    {
        auto last = first + 1;
        // Lane indices 2, 3 and 5 give the runs {2, 3} and {5}. A run holds at least one chord, so
        // the outer loop always moves on.
        while (last < movable.size()
               && lane.indexOfMarker (movable[last]) == lane.indexOfMarker (movable[last - 1]) + 1)
            ++last;

        std::vector<ChordClassifier::LabeledSegment> segments;
        for (auto i = first; i < last; ++i)
        {
            const auto range = movable[i]->getTimeRange();
            segments.push_back ({ range.getStart(), range.getEnd(), movable[i]->markerText.get().toStdString() });
        }

        // Returns one entry per segment, in order, which is why labels[i - first] belongs to
        // movable[i].
        const auto labels =
            simplifiedChordLabels (segments, settings.getSimplifyChords(), settings.getSimplifyChordsShowBass());

        for (auto i = first; i < last; ++i)
        {
            // setText() also makes the glyphs again, so the kept chords need no separate refresh.
            if (const auto& label = labels[i - first]; label.has_value())
                movable[i]->setText (juce::String (*label), undo);
            else
                merged.push_back (movable[i]);
        }

        first = last;
    }

    for (auto* marker : merged)
        lane.removeMarker (marker);

    lane.setLayoutDirty (true, true);

    if (deselectAfterwards)
        lane.deselectAllMarkers();

    if (asTransaction && undo != nullptr)
        undo->beginNewTransaction();

    lane.repaint();
}

void ChordMarkerTrack::applyLabelToMarker (const juce::String&, const juce::String& colourText, GenericMarker* marker)
{
    // A label of the scheme gives a chord its colour only; the chord stays what it is.
    if (marker != nullptr)
        marker->state.setProperty (IDs::markerColor, colourText, undoManager);
}

void ChordMarkerTrack::handleMenuResult (int itemId)
{
    switch (itemId)
    {
        case MarkerMenuIds::addChord:
            addMarker ((float) xToTime (mouseDownPosition.x), -1, -1, nullptr);
            break;

        case MarkerMenuIds::simplifySelectedChords:
            // One undo step for the selection; with nothing selected, simplifyChords() takes every
            // chord.
            simplifyChords (*this, true, false);
            break;

        case MarkerMenuIds::simplifyChordsOptions:
            if (auto* context = AppContext::getInstance())
                if (auto* commands = context->getCommandManager())
                    commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (MarkerMenuIds::simplifyChordsOptions), true);
            break;

        // The section is the main section lane's marker under the press.
        case MarkerMenuIds::copyChordsInSection:
        case MarkerMenuIds::copyChordsToNamedSections:
        case MarkerMenuIds::pasteChordsToSection:
        {
            // The press is turned into a time before the other lane is asked, so the section is
            // found by time and not by pixel. A missing lane or no section at that time ends the
            // command without effect.
            auto* sections = findWorkAreaLane (WorkAreaLayout::sectionLane);
            auto* section = sections != nullptr ? sections->getMarkerAtTime (xToTime (mouseDownPosition.x)) : nullptr;

            if (section == nullptr)
                break;

            if (itemId == MarkerMenuIds::copyChordsInSection)
                sections->copySectionChords (section);
            else if (itemId == MarkerMenuIds::copyChordsToNamedSections)
                sections->copyChordsToAllNamedSections (section);
            else
                sections->pasteChordsToSection (section);
            break;
        }

        default:
            MarkerTrack::handleMenuResult (itemId);
            break;
    }
}

void ChordMarkerTrack::initNewMarkerTree (juce::ValueTree& tree, float)
{
    juce::String name, colourText;

    // Without a label set the colour text stays empty, and the theme's chord colour is used below.
    if (labelSet != nullptr)
        labelSet->getDefaultColour (name, colourText);

    // "N" is written while deleteAllMarkers() runs, "C" for a chord added in the usual way.
    tree.setProperty (IDs::markerText, deletingAll ? "N" : "C", nullptr);
    tree.setProperty (IDs::markerColor, colourText.isNotEmpty() ? colourText : defaultMarkerColour.toString(), nullptr);
}

void ChordMarkerTrack::deleteAllMarkers()
{
    // What is left is one stretch of no chord, as the Edit menu's deletion of all chords leaves
    // it: a chord there would sound and be printed in every bar.
    const juce::ScopedValueSetter<bool> leavingNoChord (deletingAll, true);
    // The flag holds just for this call and is restored on every way out, so chords added later
    // start as "C" again.
    MarkerTrack::deleteAllMarkers();
}

//==============================================================================
void ChordMarkerTrack::deleteObject (GenericMarker* marker)
{
    MarkerTrack::deleteObject (marker);
}

void ChordMarkerTrack::newObjectAdded (GenericMarker* marker)
{
    // Done before the base class takes over, so it receives a marker that already has its final
    // glyphs.
    if (auto* chord = dynamic_cast<ChordMarker*> (marker))
        prepareMarker (*chord);

    MarkerTrack::newObjectAdded (marker);
}

void ChordMarkerTrack::objectRemoved (GenericMarker* marker)
{
    MarkerTrack::objectRemoved (marker);
}

//==============================================================================
void ChordMarkerTrack::keyChanged (const juce::String&, int totalTranspose, const juce::String& key)
{
    const auto index = keyIndex (key.toStdString());

    // A key that keyIndex() does not know leaves key and transposition as they were, and a call
    // that changes neither skips the rebuilding of all markers.
    if (index == -1 || (index == songKeyIndex && totalTranspose == transposeSemitones))
        return;

    songKeyIndex = index;
    transposeSemitones = totalTranspose;
    refreshAllMarkers();
}

void ChordMarkerTrack::transposeChanged (int pitchTranspose, int userTranspose, int, bool pitchChangesTranspose)
{
    // A pitch shift of 2 and a user transposition of 3 give 5 when pitch counts towards the
    // transposition, otherwise 3.
    const auto total = pitchChangesTranspose ? pitchTranspose + userTranspose : userTranspose;

    if (total == transposeSemitones)
        return;

    transposeSemitones = total;
    refreshAllMarkers();
}

void ChordMarkerTrack::notationFormatChanged (int)
{
    // The format argument is not used: prepareMarker() reads the format from the model, which must
    // therefore hold the new value before it calls this.
    refreshAllMarkers();
}
