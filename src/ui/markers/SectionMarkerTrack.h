#pragma once

#include "ui/markers/MarkerTrack.h"

class TransportModel;

/** A lane of song sections: the main sections ("Structure") or the sub-sections ("Sub-structure")
    of the sections model, or a reference lane of a section analysis. Its markers tile the song and
    show their length in bars; new and tidied starts snap to bars. Its menu copies and pastes the
    chords and text notes of a section, also into every section of the same name.

    While a section analysis runs ("Analyzing Sections:") the lane shows the job's gauge and is
    disabled; the main lane then disables the sub-section lane too. Message thread only.
*/
class SectionMarkerTrack : public MarkerTrack, private juce::Value::Listener
{
public:
    /** The lane shows the markers of `listTree` ("SectionTimings", "SubSectionTimings" or a
        reference lane's list) under the given names; `markerFactory` makes its SectionMarkers.
    */
    SectionMarkerTrack (const juce::ValueTree& listTree, const juce::String& undoKindName, ViewAreaDataModel* viewArea,
                        BeatsDataModel* beats, TransportModel* transport, MarkerFactory markerFactory, int colourId,
                        const juce::String& kindName, bool contiguous);
    ~SectionMarkerTrack() override;

    /** Makes a SectionMarker for a section tree. */
    static MarkerFactory makeSectionMarkerFactory();

    /** The section lanes made in this process so far (their gauges are numbered by it). */
    static int getNumLanesMade() noexcept;

    /** Tidies to bars, whatever resolution is asked. */
    void tidyUpTimings (int snapValue, bool ownTransaction) override;

    /** Opens the section scheme's editor ("Section Label-Color Scheme Editor"), whose Quick Import
        lists the section presets.
    */
    void editLabelSet() override;

    /** Re-applies the scheme to the lane's sections. The main lane's refresh reaches every level of
        the section hierarchy: the one the sub-section lane shows and those out of view, which show
        the new colours when they are chosen.
    */
    void refreshColors (bool ownUndoStep = true) override;

    void handleMenuResult (int itemId) override;
    std::unique_ptr<GenericMarker> createMarkerObject (GenericMarker* source) override;

    /** The main lane also disables the work area's sub-section lane while its analysis runs. */
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

    TransportModel* getTransport() const noexcept { return transport; }

private:
    void valueChanged (juce::Value& value) override;

    /** The MIDI-note items of the menu: copies or pastes the active note layer's notes of a section. */
    void copyOrPasteMidiNotes (int itemId, GenericMarker* section);

    TransportModel* transport = nullptr;

    // The "ShowNumBarsInSection" setting: the bar counts come and go with it.
    juce::Value showNumBars;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SectionMarkerTrack)
};
