#pragma once

#include "document/Identifiers.h"
#include "models/BeatsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "ui/workspace/ExtraMarkerTrack.h"
#include "ui/workspace/ReferenceTrackComponent.h"

/** A reference lane of bars: its own beat grid and time signatures, beside the song's, for a beat
    analysis sent to a new lane or an imported beats file. Its models start from one 4/4 signature
    at 0 s and belong to no song: they are never saved. Its lane is a bar ruler over its own grid.
    Message thread only.
*/
class BarReferenceMarkerTrack : public ExtraMarkerTrack
{
public:
    BarReferenceMarkerTrack();
    ~BarReferenceMarkerTrack() override;

    juce::Component* getComponent() override { return component.get(); }

    /** Takes the lane component (deleting the one held before). */
    void setComponent (std::unique_ptr<juce::Component> newComponent) { component.set (std::move (newComponent)); }

    BeatsDataModel& getBeatsModel() noexcept { return beats; }
    TimeSignatureDataModel& getTimeSignatureModel() noexcept { return timeSignatures; }

    /** The name of the job whose gauge the lane shows. */
    const std::string& getJobName() const noexcept { return component.getJobName(); }
    ProgressGaugeGuiAttachment* getGauge() const { return component.getGauge(); }

private:
    ReferenceTrackComponent component;
    juce::ValueTree beatsTree { IDs::Beats };
    BeatsDataModel beats { beatsTree };
    TimeSignatureDataModel timeSignatures;

    JUCE_DECLARE_NON_COPYABLE (BarReferenceMarkerTrack)
};
