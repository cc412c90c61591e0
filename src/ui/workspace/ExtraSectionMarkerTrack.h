#pragma once

#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "ui/workspace/ExtraMarkerTrack.h"
#include "ui/workspace/ReferenceTrackComponent.h"

class BeatsDataModel;

/** A reference lane of sections: its own section model (its section-timings child is the marker
    list), following the song's beat grid, for a section analysis sent to a new lane or an imported
    section label file. Never saved. Message thread only.
*/
class ExtraSectionMarkerTrack : public ExtraMarkerTrack
{
public:
    /** songBeats: the song's beat model, which the sections follow; it must outlive this object. */
    explicit ExtraSectionMarkerTrack (BeatsDataModel& songBeats);
    ~ExtraSectionMarkerTrack() override;

    juce::Component* getComponent() override { return component.get(); }
    void setComponent (std::unique_ptr<juce::Component> newComponent) { component.set (std::move (newComponent)); }

    SectionsDataModel& getSectionsModel() noexcept { return sections; }
    juce::ValueTree getSectionTimings() const { return sections.getSectionTimings(); }

    const std::string& getJobName() const noexcept { return component.getJobName(); }
    ProgressGaugeGuiAttachment* getGauge() const { return component.getGauge(); }

private:
    ReferenceTrackComponent component;
    juce::ValueTree sectionsTree { IDs::Sections };
    SectionsDataModel sections { sectionsTree };

    JUCE_DECLARE_NON_COPYABLE (ExtraSectionMarkerTrack)
};
