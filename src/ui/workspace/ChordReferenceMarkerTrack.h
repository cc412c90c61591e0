#pragma once

#include "document/Identifiers.h"
#include "models/ChordsDataModel.h"
#include "ui/workspace/ExtraMarkerTrack.h"
#include "ui/workspace/ReferenceTrackComponent.h"

/** A reference lane of chords: its own chord model (its "Chords" child is the marker list), beside
    the song's, for a chord analysis sent to a new lane or an imported chord label file. Never saved.
    Message thread only.
*/
class ChordReferenceMarkerTrack : public ExtraMarkerTrack
{
public:
    ChordReferenceMarkerTrack();
    ~ChordReferenceMarkerTrack() override;

    juce::Component* getComponent() override { return component.get(); }
    void setComponent (std::unique_ptr<juce::Component> newComponent) { component.set (std::move (newComponent)); }

    ChordsDataModel& getChordsModel() noexcept { return chords; }
    juce::ValueTree getChordsTree() const { return chords.chords; }

    const std::string& getJobName() const noexcept { return component.getJobName(); }
    ProgressGaugeGuiAttachment* getGauge() const { return component.getGauge(); }

private:
    ReferenceTrackComponent component;
    juce::ValueTree tonalTree { IDs::Tonal };
    ChordsDataModel chords { tonalTree };

    JUCE_DECLARE_NON_COPYABLE (ChordReferenceMarkerTrack)
};
