#include "ui/markers/SectionMarkerTrack.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "models/SnappingValue.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerMenuIds.h"
#include "settings/AppSettings.h"
#include "ui/markers/SectionMarker.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "ui/workspace/WaveformWorkArea.h"

namespace detail
{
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

void SectionMarkerTrack::tidyUpTimings (int, bool ownTransaction)
{
    MarkerTrack::tidyUpTimings ((int) SnappingValue::Bar, ownTransaction);
}

void SectionMarkerTrack::editLabelSet()
{
    // Both section lanes share one scheme: one editor title for them, with the section presets
    // in its Quick Import list.
    if (auto scheme = getLabelSet())
        MarkerLabelSetEditor::showLabelSetEditor ("Section " + TRANS ("Label-Color Scheme Editor"), scheme, this, this,
                                                  {}, {}, "Sections");
}

std::unique_ptr<GenericMarker> SectionMarkerTrack::createMarkerObject (GenericMarker* source)
{
    if (auto* section = dynamic_cast<SectionMarker*> (source))
        return std::make_unique<SectionMarker> (*section);

    return MarkerTrack::createMarkerObject (source);
}

void SectionMarkerTrack::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge)
{
    MarkerTrack::attachGauge (std::move (gauge));

    if (getLaneKind() != WorkAreaLayout::sectionLane)
        return;

    if (auto* area = findParentComponentOfClass<WaveformWorkArea>())
        if (auto* subSections = area->getLane (WorkAreaLayout::subSectionLane))
            subSections->getComponent().setEnabled (false);
}

void SectionMarkerTrack::handleMenuResult (int itemId)
{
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
    if (layer == nullptr || section == nullptr)
        return;

    using Ids = MarkerMenuIds;
    const auto range = section->getTimeRange();
    const NoteSections::TimeRange times { range.getStart(), range.getEnd() };
    const auto label = section->markerText.get();
    switch (itemId)
    {
        case Ids::copyMidiInSection: layer->copyNotesInRange (times, true); break;
        case Ids::copyMidiToNamedSections: layer->copyNotesToAllNamedSections (times, label); break;
        case Ids::pasteMidiToSection: layer->pasteNotesToSection (times); break;
        case Ids::copyMidiInSubSection: layer->copyNotesInRange (times, false); break;
        case Ids::copyMidiToNamedSubSections: layer->copyNotesToAllNamedSubSections (times, label); break;
        case Ids::pasteMidiToSubSection: layer->pasteNotesToSubSection (times); break;
        default: break;
    }
}
