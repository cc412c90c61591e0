#pragma once

#include "audio/DspDataModel.h"
#include "stems/StemsDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/panels/InstrumentUiGroup.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The row of instrument group panels of the Pitches page, one per note group of the pitch model
    (stems the user ignores get none), kept in step with the pitch, stem and DSP models, and turning
    the panels' requests into model changes. Message thread only.
*/
class PitchViewerGroups : public juce::GroupComponent,
                          private PitchDataModel::Listener,
                          private InstrumentUiGroup::Listener,
                          private StemsDataModel::Listener,
                          private DspDataModel::Listener
{
public:
    static constexpr int slotWidth = 139;

    /** Finds "Pitch", "Stems" and "Dsp" in the application's model store; throws the store's
        DataModelNotFound when one is missing.
    */
    PitchViewerGroups();
    PitchViewerGroups (PitchDataModel& pitch, StemsDataModel& stems, DspDataModel& dsp);
    ~PitchViewerGroups() override;

    /** (number of panels, at least 1) x 139 + 5. */
    int getPreferredWidth() const;

    /** True when the only panel is the one of the group "All". */
    bool isOnlyAllGroup() const;

    int getNumPanels() const noexcept { return (int) panels.size(); }
    InstrumentUiGroup* getPanel (int index) const;
    InstrumentUiGroup* findPanel (const juce::String& groupName) const;

    /** Drops every panel and builds one per pitch group in model order. */
    void rebuildGroups();

    /** Display names, mute, solo, volume and pan of the panels from the stems. */
    void refreshFromStems();

    /** Takes the preferred width and sizes the scrolled content around it. */
    void updateSize();

    /** Writes the diagnostic line for a panel row left empty while the models hold groups or stems. */
    void logIfEmpty (const juce::String& eventName);

    /** Where the diagnostic line goes (the application log by default). */
    std::function<void (const juce::String&)> writeLog;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // InstrumentUiGroup::Listener (public so tests and the page can drive the requests)
    void layerButtonClicked (InstrumentUiGroup* group, juce::Button* button) override;
    void instrumentSelected (juce::String group) override;
    void muteChanged (juce::String group, bool on) override;
    void soloChanged (juce::String group, bool on) override;
    void audioVolumeChanged (juce::String group, float value) override;
    void audioPanChanged (juce::String group, float value) override;
    void profileChanged (juce::String group, juce::String profile) override;
    void playMidiChanged (juce::String group, bool on) override;
    void midiVolumeChanged (juce::String group, float value) override;
    void midiPanChanged (juce::String group, float value) override;
    void algorithmChanged (juce::String group, juce::String algorithm) override;
    void reanalyzeRequested (juce::String group, juce::String algorithm) override;
    void sensitivityChanged (juce::String group, float value) override;

private:
    void addGroupFromModel (int index);
    int findStemIndex (const juce::String& name) const;
    void applyEditingInstrument (const juce::String& name);

    // PitchDataModel::Listener
    void pitchGroupsCleared() override;
    void pitchGroupsRebuilt() override;
    void editingInstrumentChanged (juce::String groupName) override { applyEditingInstrument (groupName); }
    void pitchGroupAdded (juce::String groupName, const juce::String& displayName, juce::Colour colour,
                          bool showSpectrogram, bool showNotes, bool showMidi, juce::String algoName,
                          juce::String profile, bool playMidi, float midiVolume, float midiPan, float audioVolume,
                          float audioPan) override;
    void layerVisibilityChanged (juce::String groupName, int kind, bool visible) override;
    void groupParameterChanged (juce::String groupName, int category, int parameter, float value,
                                juce::String text) override;
    void groupColoursChanged() override;
    void groupDisplayNameChanged (juce::String groupName, juce::String displayName) override;

    // StemsDataModel::Listener
    void stemMixerChanged (std::shared_ptr<MultiMixer>, bool) override { rebuildGroups(); }
    void stemsEnabledChanged (bool available, bool enabled) override;
    void stemTrackNameChanged (int track, juce::String stemName, juce::String displayName) override;
    void stemTrackVolumeChanged (int track, float volume) override;
    void stemTrackPanChanged (int track, float pan) override;
    void stemTrackMuteChanged (int track, bool mute) override;
    void stemTrackSoloChanged (int track, bool solo) override;
    /** A stem hidden from the mix has no panel; shown again it gets its panel back. */
    void stemTrackIgnoredChanged (int, bool) override { rebuildGroups(); }

    // DspDataModel::Listener
    void dspPropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    void showSoloButtons (bool mixerOn);
    InstrumentUiGroup* panelForStem (int track) const;

    PitchDataModel& pitchModel;
    StemsDataModel& stemsModel;
    DspDataModel& dspModel;
    std::vector<std::unique_ptr<InstrumentUiGroup>> panels;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchViewerGroups)
};
