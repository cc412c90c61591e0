#pragma once

#include "stems/StemsDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/panels/PitchViewerGroups.h"
#include "ui/widgets/ProgressMonitorSite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

/** The bottom panel's Pitches page: the MIDI export panel's slot and the instrument group panels
    side by side in a horizontally scrolling strip. While stems are separated, loaded or saved, notes
    extracted or a spectrogram computed it is darkened by a translucent cover, and the separation and
    stem loading show a gauge over it. Message thread only.
*/
class PitchesViewPanel : public juce::Component,
                         public ProgressMonitorSite,
                         private StemsDataModel::Listener,
                         private PitchDataModel::Listener
{
public:
    /** The black, 30 % opaque cover, shown while its request count is above 0. */
    class BlankingWindow : public juce::Component
    {
    public:
        BlankingWindow();
        void paint (juce::Graphics& g) override;
        int requests = 0;
    };

    static constexpr int exportPanelWidth = 200;

    /** `exportPanel` fills the export slot (200 px wide) left of the groups. The models come from the
        application's store and the jobs from its pool.
    */
    explicit PitchesViewPanel (std::unique_ptr<juce::Component> exportPanel);
    PitchesViewPanel (PitchDataModel& pitch, StemsDataModel& stems, DspDataModel& dsp, ProgressMonitoredThreadPool* pool,
                      std::unique_ptr<juce::Component> exportPanel);
    ~PitchesViewPanel() override;

    void setScaleFactor (float factor);
    float getScaleFactor() const noexcept { return scaleFactor; }

    void showBlanking();
    void releaseBlanking();
    const BlankingWindow& getBlanking() const noexcept { return blanking; }
    bool isBlanked() const noexcept { return blanking.requests > 0; }

    PitchViewerGroups& getGroups() noexcept { return groups; }
    juce::Component* getExportPanel() const noexcept { return exportPanel.get(); }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    /** The gauges made for running tasks, by task name. */
    const std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>>& getTaskGauges() const noexcept
    {
        return taskGauges;
    }
    const std::shared_ptr<ProgressGaugeGuiAttachment>& getStemLoadingGauge() const noexcept { return stemLoadingGauge; }

    /** Called when the page becomes visible (the workspace brings the pitch viewer to the front). */
    std::function<void()> onShown;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // ProgressMonitorSite
    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override;
    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override;
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;
    void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

    /** The stem model's loading state: 0 started, 1 loaded, 2 failed or cancelled. */
    void stemLoadStateChanged (int state) override;

private:
    void pitchGroupsRebuilt() override;
    void pitchGroupsCleared() override { updateContentVisibility(); }
    void pitchGroupAdded (juce::String, const juce::String&, juce::Colour, bool, bool, bool, juce::String, juce::String,
                          bool, float, float, float, float) override
    {
        updateContentVisibility();
    }
    void updateContentVisibility();

    PitchDataModel& pitchModel;
    StemsDataModel& stemsModel;
    std::unique_ptr<juce::Component> exportPanel;
    PitchViewerGroups groups;
    juce::Component content;
    juce::Viewport viewport;
    BlankingWindow blanking;
    std::map<std::string, std::shared_ptr<ProgressGaugeGuiAttachment>> taskGauges;
    std::shared_ptr<ProgressGaugeGuiAttachment> stemLoadingGauge;
    float scaleFactor = 1.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PitchesViewPanel)
};
