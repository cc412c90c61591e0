#pragma once

#include "document/TransportModel.h"
#include "models/BeatsDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ChordsDataModel;
class ControlBarItemFactory;
class DspDataModel;
class TimeAndOverviewItem;

/** The strip across the top of the main window: a left tool bar (save, transport, count-in,
    navigation, loop and spacebar buttons), the time and tempo readout, and a right tool bar (viewer
    buttons, video, snapping, master volume with meters, panel toggles). The buttons invoke the
    application's commands; the snapping choice is kept in step with the beat model both ways; the
    play button and the readout follow the transport's play state. Message thread only.
*/
class ControlBar : public juce::Component,
                   private juce::ApplicationCommandManagerListener,
                   private TransportModel::Listener,
                   private BeatsDataModel::Listener,
                   private juce::ComboBox::Listener
{
public:
    ControlBar (DspDataModel& dsp, TransportModel& transport, BeatsDataModel& beats, ChordsDataModel& chords,
                juce::ApplicationCommandManager& commandManager);
    ~ControlBar() override;

    /** Turns on the viewer button of viewer 0..3 (waveform, stems, pitches, song sheet; other values
        leave the group alone) and enables or disables the waveform button.
    */
    void setViewerButtons (int viewer, bool waveformEnabled);

    /** Greys the stems, pitches and song sheet buttons while their "Show ..." command cannot act. */
    void updateViewerButtonsEnablement();

    /** The item with that id in the left tool bar, else in the right one; nullptr when neither holds it. */
    juce::ToolbarItemComponent* getItem (int itemId) const;

    TimeAndOverviewItem& getReadout() noexcept { return *timeAndOverview; }
    juce::Toolbar& getLeftToolbar() noexcept { return leftToolbar; }
    juce::Toolbar& getRightToolbar() noexcept { return rightToolbar; }
    juce::ComboBox* getSnapCombo() const noexcept { return snapCombo; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The models' callbacks (public so that tests can drive them as the models do).
    void playStateChanged (int newState) override;
    void loopingChanged (bool isLooping) override;
    void snappingChanged (SnappingValue snapping) override;

private:
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override;
    void showPlayState();
    void comboBoxChanged (juce::ComboBox* box) override;
    void showCountInOptions (juce::Component& target);

    juce::ApplicationCommandManager& commandManager;
    TransportModel& transport;
    BeatsDataModel& beats;
    DspDataModel& dsp;
    juce::Toolbar leftToolbar;
    std::unique_ptr<TimeAndOverviewItem> timeAndOverview;
    juce::Toolbar rightToolbar;
    juce::ComboBox* snapCombo = nullptr;
    juce::ToolbarItemComponent* tempoItem = nullptr;
    std::unique_ptr<ControlBarItemFactory> itemFactory;
    int playState = 0; ///< the last play state heard from the transport

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlBar)
};
