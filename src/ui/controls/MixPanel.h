#pragma once

#include "audio/MixPanelInterface.h"
#include "ui/widgets/ProgressMonitorSite.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class AudioStemController;
class MixerComponent;

/** The stems tab of the bottom panel: the stem mixer in a horizontally scrolling row beside the
    "Stem Tracks" group with the stems status and the "Generate Stems", "Save stems" and "Show in
    Explorer" buttons. The stem controller drives it through MixPanelInterface; the user's requests
    go to one MixPanel::Listener. Message thread.
*/
class MixPanel : public juce::Component,
                 public MixPanelInterface,
                 public ProgressMonitorSite
{
public:
    /** What the user asks of the stems. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Separate the current song into the named stems with the 4- or 6-stem model. */
        virtual void generateStems (const std::vector<std::string>& stemNames, int stemCount) = 0;

        /** Save the generated stems into the song's stems folder. */
        virtual void saveStems() = 0;
    };

    /** The translucent cover shown over the panel while a separation runs. */
    class BlankingWindow : public juce::Component
    {
    public:
        void paint (juce::Graphics& g) override;
    };

    /** The application command that the "Generate Stems" button triggers. */
    static constexpr juce::CommandID generateStemsCommand = 0x301006;

    /** Attaches itself to the stem controller (may be nullptr: a panel that nothing drives). */
    explicit MixPanel (AudioStemController* controller = nullptr);
    ~MixPanel() override;

    /** The listener of the user's requests (not owned; nullptr for none). */
    void setPanelListener (Listener* listener) noexcept { panelListener = listener; }

    void setTrackCount (int count) override;
    void setVisibleTracks (const std::vector<int>& stemIndices);
    void setTrackInfo (int stemIndex, const juce::String& name, float gain, float pan, bool muted);

    /** Status 0: no stems; 1 or 2: the song's stems are loaded (2: playing from them); 3: external
        stem files are loaded. `canSave` while loaded stems are not saved; `hasStemFiles` when the
        song's stem files exist on disk.
    */
    void updateStemsStatus (int status, bool canSave, bool hasStemFiles);

    void setStemLists (std::vector<std::string> names4, std::vector<std::string> names6);

    /** The bottom panel's scale factor: the whole panel is drawn scaled by it. */
    void setUiScale (float scale);

    /** Called each time the page becomes visible (the main window uses it to show the stems). */
    std::function<void()> onShown;

    /** Lays out again and repaints (a separation started or ended). */
    void refreshLayout();

    // MixPanelInterface
    MixerStripsInterface* getMixerStrips() override;
    void updateStemsStatus (StemsStatus status, bool canSave, bool stemFilesExist) override;
    void setStemNames (const std::vector<int>& tracks) override;
    void setTrackInfo (int track, const juce::String& name, float volume, float pan, bool muted,
                       bool soloed) override;
    void setPanelEnabled (bool enabled) override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void lookAndFeelChanged() override;

    MixerComponent& getMixer() noexcept { return *mixer; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getGenerateButton() noexcept { return generateButton; }
    juce::TextButton& getSaveButton() noexcept { return saveButton; }
    juce::TextButton& getShowButton() noexcept { return showButton; }
    juce::GroupComponent& getGroup() noexcept { return group; }

    /** Opens the "Generate Stems" dialog; its choice starts the separation (nothing when cancelled
        or when no stem is ticked) and is remembered in the settings.
    */
    void ShowGenerateStemsDialog();

    /** What the dialog's choice does: nothing for an empty list; otherwise the names, quality (0..1)
        and model are stored in the settings and the listener (else the stems model) generates them.
    */
    void generateChosenStems (const std::vector<std::string>& names, int quality, int stemCount);

    // ProgressMonitorSite: the separation covers the panel with its gauge; a save shows a busy gauge.
    void taskAdded (std::shared_ptr<ProgressMonitorTask> task) override;
    void taskRemoved (std::shared_ptr<ProgressMonitorTask> task) override;
    void attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;
    void detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> gauge) override;

    BlankingWindow& getBlankingWindow() noexcept { return blankingWindow; }

private:
    void generateClicked();
    void showStemsFolder();

    void colourStatus();

    float uiScale = 1.0f;
    Listener* panelListener = nullptr;
    AudioStemController* stemController = nullptr;
    std::vector<std::string> stemNames4, stemNames6;
    juce::Viewport viewport;
    juce::Component content;
    std::unique_ptr<MixerComponent> mixer;
    juce::GroupComponent group { "grp", "Stem Tracks" };
    juce::Label statusTitle { "l", "Status:" };
    juce::Label statusLabel;
    juce::TextButton saveButton { "Save stems" }, generateButton { "Generate Stems" }, showButton { "Show in Explorer" };
    BlankingWindow blankingWindow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MixPanel)
};
