#include "ui/markers/LyricMarkerTrack.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "document/TransportModel.h"
#include "library/LrcText.h"
#include "models/BeatsDataModel.h"
#include "models/SnappingValue.h"
#include "ui/markers/LyricMarker.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/markers/NoteBarConversion.h"
#include "ui/widgets/ProgressGaugeGuiAttachment.h"

namespace LyricMarkerTrackDetail
{
MarkerLabelSet::Ptr findLyricLabelSet()
{
    auto* context = AppContext::getInstance();
    auto* sets = context != nullptr ? context->getMarkerLabelSets() : nullptr;
    return sets != nullptr ? sets->getLyricLabelSet() : nullptr;
}
} // namespace LyricMarkerTrackDetail

MarkerTrack::MarkerFactory LyricMarkerTrack::makeLyricMarkerFactory()
{
    return [] (const juce::ValueTree& tree, MarkerTrack* lane)
    { return std::make_unique<LyricMarker> (tree, lane, lane != nullptr ? lane->getUndoManager() : nullptr); };
}

LyricMarkerTrack::LyricMarkerTrack (LyricDataModel& lyricModel, ViewAreaDataModel* viewArea, BeatsDataModel* beats,
                                    TransportModel* transportModel, int laneColourId)
    : MarkerTrack (lyricModel.getLyricTree(), "Lyrics", viewArea, beats, makeLyricMarkerFactory(), laneColourId,
                   "Lyrics", true, "Lyric", "Searching..."),
      lyrics (lyricModel), transport (transportModel)
{
    // Drags snap to half beats where the song's snapping is Auto.
    setLaneSnapValue ((int) SnappingValue::Eighth);

    if (auto scheme = LyricMarkerTrackDetail::findLyricLabelSet())
        setLabelSet (scheme);

    lyrics.addListener (this);
}

LyricMarkerTrack::~LyricMarkerTrack()
{
    lyrics.removeListener (this);
}

void LyricMarkerTrack::lyricsReplaced (LyricDataModel&, juce::ValueTree& lyric, juce::UndoManager* undo)
{
    if (lyric != getListTree())
        setMarkersTree (lyric, undo);
}

void LyricMarkerTrack::paint (juce::Graphics& g)
{
    MarkerTrack::paint (g);
    g.setColour (getTrackLookAndFeel().findColour (getColourId()).contrasting (1.0f).withAlpha (0.2f));
    g.drawRect (getLocalBounds(), 1);
}

MarkerEditControl* LyricMarkerTrack::CreateMarkerEditor (MarkerTrack* track)
{
    return new MarkerEditControl (track, 1, true, false, true, labelSet, new LyricMarkerEditor (labelSet), true);
}

void LyricMarkerTrack::setCurrentMarker (GenericMarker* marker)
{
    MarkerTrack::setCurrentMarker (marker);

    // While playing, the playhead decides the current lyric; while stopped, the clicked line does.
    const auto playing = transport != nullptr && transport->playState.get() == PlayState::playing;
    if (marker != nullptr && !playing)
        lyrics.updateCurrentLine (marker->startTime.get());
}

void LyricMarkerTrack::markerAdded (GenericMarker* marker, bool fresh)
{
    if (marker == nullptr || !fresh)
        return;

    // A new line takes its neighbour's properties when it splits it; its words are its own.
    const auto text = getNumMarkers() == 1 ? LrcText::gapText : juce::String ("text");
    if (marker->markerText.get() != text)
        marker->setText (text, getUndoManager());
}

void LyricMarkerTrack::applyLabelToMarker (const juce::String& text, const juce::String& colourText,
                                           GenericMarker* marker)
{
    if (marker == nullptr)
        return;

    // A label names a kind of line, not its words: only the gap label replaces the text.
    if (text == LrcText::gapText)
        marker->state.setProperty (IDs::markerText, text, getUndoManager());
    marker->state.setProperty (IDs::markerColor, colourText, getUndoManager());
}

void LyricMarkerTrack::handleMenuResult (int itemId)
{
    if (itemId != MarkerMenuIds::convertToBars)
    {
        MarkerTrack::handleMenuResult (itemId);
        return;
    }

    std::vector<GenericMarker*> selection;
    getSelectedMarkers (selection);

    std::vector<float> times;
    for (auto* marker : selection)
        times.push_back (marker->startTime.get());

    if (times.empty())
        return;

    auto* context = AppContext::getInstance();
    NoteBarConversion::convert (getDataModelStore().get<BeatsDataModel>(), times,
                                context != nullptr ? context->getShownSongUndoManager() : nullptr);
}

void LyricMarkerTrack::initNewMarkerTree (juce::ValueTree& tree, float)
{
    juce::String name, colourText;
    if (labelSet != nullptr)
        labelSet->getDefaultColour (name, colourText);

    tree.setProperty (IDs::markerText, "text", nullptr);
    tree.setProperty (IDs::markerColor, colourText.isNotEmpty() ? colourText : juce::String ("0xFFFFFFFF"), nullptr);
}

void LyricMarkerTrack::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge)
{
    // The download reports no fraction: the gauge spins while it runs.
    if (gauge != nullptr)
        gauge->setIndeterminate (true);
    MarkerTrack::attachGauge (std::move (gauge));
}

//==============================================================================
LyricMarkerEditor::LyricMarkerEditor (std::shared_ptr<MarkerLabelSet> scheme)
    : LabelTextEditor (std::move (scheme), 1)
{
}

juce::Point<int> LyricMarkerEditor::getPreferredSize()
{
    return { 500, LabelTextEditor::getPreferredSize().y };
}

void LyricMarkerEditor::setEditedMarkers (MarkerEditControl* popup, std::vector<GenericMarker*>& markers,
                                          int editFlags)
{
    LabelTextEditor::setEditedMarkers (popup, markers, editFlags);
    const auto* line = markers.size() == 1 ? markers.front() : nullptr;
    editedLine = line != nullptr ? line->state : juce::ValueTree();
    editedLineUndo = line != nullptr && line->owner != nullptr ? line->owner->getUndoManager() : nullptr;

    // The popup may retype every line that has the same words, as the user chooses there. Lines that
    // had no words before the edit are none of its business.
    sameTextLines.clear();
    if (editedLine.isValid() && editedLine[IDs::markerText].toString().isNotEmpty())
        for (const auto& other : editedLine.getParent())
            if (other != editedLine && other[IDs::markerText] == editedLine[IDs::markerText])
                sameTextLines.push_back (other);
}

void LyricMarkerEditor::finishMarkerEdit (int markerIndex)
{
    LabelTextEditor::finishMarkerEdit (markerIndex);

    // A line without words is a gap. It becomes one in the step that cleared it, so that a redo of
    // that step brings the gap back, not a line without words.
    const auto gapIfCleared = [this] (juce::ValueTree line)
    {
        if (line.isValid() && line.getProperty (IDs::markerText).toString().isEmpty())
            line.setProperty (IDs::markerText, LrcText::gapText, editedLineUndo);
    };

    gapIfCleared (editedLine);
    for (const auto& line : sameTextLines)
        if (line.getParent() == editedLine.getParent())
            gapIfCleared (line);
}
