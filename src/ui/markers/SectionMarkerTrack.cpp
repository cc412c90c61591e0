/*
 * Runs a section or sub-section lane: bar snapping, colour refreshes across the section hierarchy,
 * and the menu commands that copy or paste chords, notes and MIDI between sections. The two kinds
 * of lane share this code, and getLaneKind picks out the work that belongs to the main one. Such
 * work reaches the sub-section lane through the enclosing WaveformWorkArea, and levels that are
 * not on a lane through SectionsDataModel. The bar count setting is observed here only to repaint,
 * since the markers read it themselves while drawing.
 */
#include "ui/markers/SectionMarkerTrack.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SectionLevelCodec.h"
#include "document/SectionsDataModel.h"
#include "models/SnappingValue.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerMenuIds.h"
#include "settings/AppSettings.h"
#include "ui/markers/SectionMarker.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
// Counts up for the life of the process and is never lowered when a lane goes away, so each lane
// gets a new task name: "Section 1", then "Section 2". It is a plain int without locking, so lanes
// must be made on one thread.
int numSectionLanesMade = 0;

juce::String nextSectionLaneTaskName()
{
    return "Section " + juce::String (++numSectionLanesMade);
}
} // namespace detail

SectionMarkerTrack::SectionMarkerTrack (const juce::ValueTree& listTree, const juce::String& undoKind,
                                        ViewAreaDataModel* view, BeatsDataModel* beatModel, TransportModel* transportModel,
                                        MarkerFactory factory, int laneColourId, const juce::String& kind,
                                        bool isContiguous)
    : MarkerTrack (listTree, undoKind, view, beatModel, std::move (factory), laneColourId, kind, isContiguous,
                   detail::nextSectionLaneTaskName(), "Analyzing Sections:"),
      transport (transportModel)
{
    setLaneSnapValue ((int) SnappingValue::Bar);

    // Without a context or settings the value stays unconnected, so no setting change reaches this
    // lane.
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            showNumBars.referTo (settings->appSettings.getPropertyAsValue (IDs::ShowNumBarsInSection, nullptr));

    showNumBars.addListener (this);
}

SectionMarkerTrack::~SectionMarkerTrack()
{
    showNumBars.removeListener (this);
}

void SectionMarkerTrack::valueChanged (juce::Value&)
{
    // SectionMarker asks for the setting on each draw, so a repaint is enough and no state needs
    // updating.
    repaint();
}

MarkerTrack::MarkerFactory SectionMarkerTrack::makeSectionMarkerFactory()
{
    return [] (const juce::ValueTree& tree, MarkerTrack* lane) { return std::make_unique<SectionMarker> (tree, lane); };
}

int SectionMarkerTrack::getNumLanesMade() noexcept
{
    return detail::numSectionLanesMade;
}

// The requested snap value is ignored: section edges are tidied to whole bars whatever the caller
// passes.
void SectionMarkerTrack::tidyUpTimings (int, bool ownTransaction)
{
    MarkerTrack::tidyUpTimings ((int) SnappingValue::Bar, ownTransaction);
}

void SectionMarkerTrack::editLabelSet()
{
    // Both section lanes share one scheme: one editor title for them, with the section presets
    // in its Quick Import list. Its refresh option refreshes as the header's menu item does.
    if (auto scheme = getLabelSet())
        MarkerLabelSetEditor::showLabelSetEditor (
            "Section " + TRANS ("Label-Color Scheme Editor"), scheme, this, this, {},
            [lane = juce::Component::SafePointer<SectionMarkerTrack> (this)] (int, bool refresh, MarkerLabelSet*)
            {
                // The editor may outlive the lane, so the callback holds a safe pointer that turns
                // null when the lane is deleted.
                if (refresh && lane != nullptr)
                    lane->refreshColors();
            },
            "Sections");
}

// Recolours the whole hierarchy when called on the main section lane, and just this lane
// otherwise. With ownUndoStep false no transaction is opened or closed, so the changes join the
// caller's undo step.
void SectionMarkerTrack::refreshColors (bool ownUndoStep)
{
    auto scheme = getLabelSet();
    auto* context = AppContext::getInstance();
    auto* sections = context != nullptr ? context->getDataModelStore().tryGet<SectionsDataModel>() : nullptr;
    // Comparing value trees tests whether they are the same tree, not whether their contents
    // match. A lane bound to some other list must not recolour the levels of this model, so it
    // takes the base path.
    if (getLaneKind() != WorkAreaLayout::sectionLane || scheme == nullptr || sections == nullptr ||
        getListTree() != sections->getSectionTimings())
    {
        MarkerTrack::refreshColors (ownUndoStep);
        return;
    }

    // Every level of the hierarchy is recoloured in one step: one Undo brings all their colours back.
    auto* undo = getUndoManager();
    if (undo != nullptr && ownUndoStep)
        undo->beginNewTransaction ("Apply color scheme to track");

    // The lanes in view are recoloured through their own markers; the loop below therefore leaves
    // out the main and the sub level. When both lanes show the same list, the sub-section lane is
    // skipped as already done.
    scheme->applyToTrack (*this, false);
    repaint();

    // The sub-sections are a level of the same hierarchy.
    if (sections->getSubSectionTimings() != sections->getSectionTimings())
        if (auto* area = findParentComponentOfClass<WaveformWorkArea>())
            if (auto* subSections = dynamic_cast<MarkerTrack*> (area->getLane (WorkAreaLayout::subSectionLane)))
                scheme->applyToTrack (*subSections, false);

    // Levels out of view keep their colours in the hierarchy. A level fresh from the analysis has
    // none: it takes the scheme's colours when it is first shown.
    const auto& hierarchy = sections->getHierarchy();
    for (int level = 0; level < hierarchy.getNumChildren(); ++level)
    {
        // With five levels, main 1 and sub 3, levels 0, 2 and 4 are considered, and of those only
        // the ones that already hold colours are changed.
        if (level == sections->getMainIndex() || level == sections->getSubIndex() ||
            !SectionLevelCodec::decode (hierarchy.getChild (level)).hasColours)
            continue;

        // A stored level is not a marker list, so it is expanded into a temporary one, recoloured
        // there and written back. Only the write back goes through the undo manager, as the
        // temporary list is dropped afterwards. A level that cannot be expanded is left as it was.
        juce::ValueTree list (IDs::SectionTimings);
        if (sections->buildTimingsFromLevel (level, list, false))
        {
            scheme->recolourMarkers (list, nullptr);
            sections->storeLevel (level, list, undo);
        }
    }

    // Closes the step, so that the next edit is not undone together with the colours.
    if (undo != nullptr && ownUndoStep)
        undo->beginNewTransaction();
}

std::unique_ptr<GenericMarker> SectionMarkerTrack::createMarkerObject (GenericMarker* source)
{
    // Copying through SectionMarker's own copy constructor carries the bar count along. Other
    // sources, null included, go to the base lane.
    if (auto* section = dynamic_cast<SectionMarker*> (source))
        return std::make_unique<SectionMarker> (*section);

    return MarkerTrack::createMarkerObject (source);
}

void SectionMarkerTrack::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge)
{
    MarkerTrack::attachGauge (std::move (gauge));

    // A sub-section lane stops here, so only a gauge on the main lane disables the sub-section
    // lane.
    if (getLaneKind() != WorkAreaLayout::sectionLane)
        return;

    if (auto* area = findParentComponentOfClass<WaveformWorkArea>())
        if (auto* subSections = area->getLane (WorkAreaLayout::subSectionLane))
            subSections->getComponent().setEnabled (false);
}

void SectionMarkerTrack::handleMenuResult (int itemId)
{
    // The section is taken from where the mouse was pressed, not from where the pointer is when
    // the menu closes. It is null if no section lies at that time.
    auto* section = getMarkerAtTime (xToTime (mouseDownPosition.x));

    using Ids = MarkerMenuIds;

    switch (itemId)
    {
        case Ids::copyChordsInSection: copySectionChords (section); break;
        case Ids::copyChordsToNamedSections: copyChordsToAllNamedSections (section); break;
        case Ids::pasteChordsToSection: pasteChordsToSection (section); break;
        case Ids::copyNotesInSection: copySectionNotes (section); break;
        case Ids::copyNotesToNamedSections: copyNotesToAllNamedSections (section); break;
        case Ids::pasteNotesToSection: pasteNotesToSection (section); break;
        // The six MIDI commands share one method because they need the same note layer, time range
        // and label.
        case Ids::copyMidiInSection:
        case Ids::copyMidiToNamedSections:
        case Ids::pasteMidiToSection:
        case Ids::copyMidiInSubSection:
        case Ids::copyMidiToNamedSubSections:
        case Ids::pasteMidiToSubSection: copyOrPasteMidiNotes (itemId, section); break;
        default: MarkerTrack::handleMenuResult (itemId); break;
    }
}

void SectionMarkerTrack::copyOrPasteMidiNotes (int itemId, GenericMarker* section)
{
    // The notes are those of the pitch viewer's active note layer.
    auto* workArea = findParentComponentOfClass<WaveformWorkArea>();
    auto* viewer = workArea != nullptr ? workArea->getPitchViewer() : nullptr;
    auto layer = viewer != nullptr ? viewer->getActiveNoteLayer() : nullptr;
    // With no work area, pitch viewer, active layer or section, the command does nothing.
    if (layer == nullptr || section == nullptr)
        return;

    using Ids = MarkerMenuIds;
    const auto range = section->getTimeRange();
    const NoteSections::TimeRange times { range.getStart(), range.getEnd() };
    // Only the two copies to named sections or sub-sections use the label; the others need just
    // the time range.
    const auto label = section->markerText.get();
    switch (itemId)
    {
        // The flag separates the two kinds of copy: true for a section, false for a sub-section.
        case Ids::copyMidiInSection: layer->copyNotesInRange (times, true); break;
        case Ids::copyMidiToNamedSections: layer->copyNotesToAllNamedSections (times, label); break;
        case Ids::pasteMidiToSection: layer->pasteNotesToSection (times); break;
        case Ids::copyMidiInSubSection: layer->copyNotesInRange (times, false); break;
        case Ids::copyMidiToNamedSubSections: layer->copyNotesToAllNamedSubSections (times, label); break;
        case Ids::pasteMidiToSubSection: layer->pasteNotesToSubSection (times); break;
        default: break;
    }
}
