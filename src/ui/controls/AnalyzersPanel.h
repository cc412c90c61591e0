#pragma once

#include "document/SectionsDataModel.h"
#include "ui/workspace/ReanalysisFlows.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class AppSettings;
class ChordsDataModel;
class SliderWithOnlyTextField;

/** The "Analyzers" tab of the bottom panel: "Re-run All Algorithms" and the groups "Beats",
    "Sections", "Chords" and "Key", whose buttons invoke the analysis commands and the clean-up
    edits of their results through the application's command manager (which also enables them),
    the "Auto Tidy When Computed" choice and the two boxes that pick the section hierarchy's levels
    shown as sections and sub-sections. In developer mode (the setting "DevMode", read once) it also
    offers the section and key algorithms, results sent to a new reference lane, the chord
    analysis' options and its six tuning knobs. Message thread.
*/
class AnalyzersPanel : public juce::Component,
                       private juce::ApplicationCommandManagerListener,
                       private juce::Button::Listener,
                       private juce::ComboBox::Listener,
                       private juce::Slider::Listener,
                       private SectionsDataModel::Listener
{
public:
    /** The application commands the buttons stand for. */
    struct Commands
    {
        static constexpr juce::CommandID reanalyseSections = 0x301000;
        static constexpr juce::CommandID reanalyseBeats = 0x301001;
        static constexpr juce::CommandID reanalyseChords = 0x301002;
        static constexpr juce::CommandID reanalyseKey = 0x301003;
        static constexpr juce::CommandID rerunAllAlgorithms = 0x301004;
        static constexpr juce::CommandID halveBpm = 0x301020;
        static constexpr juce::CommandID doubleBpm = 0x301021;
        static constexpr juce::CommandID shiftBeatsLeft = 0x301022;
        static constexpr juce::CommandID shiftBeatsRight = 0x301023;
        static constexpr juce::CommandID tidySectionMarkers = 0x301300;
        static constexpr juce::CommandID deleteAllSections = 0x301301;
        static constexpr juce::CommandID tidyChordMarkers = 0x301400;
        static constexpr juce::CommandID deleteAllChords = 0x301401;
        static constexpr juce::CommandID simplifyChords = 0x301406;
        static constexpr juce::CommandID sectionTrack = 0x200008;
        static constexpr juce::CommandID subSectionTrack = 0x200012;
    };

    /** "Analyze Sections", which takes the level boxes' enablement with it. */
    class SectionButton : public juce::TextButton
    {
    public:
        explicit SectionButton (AnalyzersPanel& owner);
        void enablementChanged() override;

    private:
        AnalyzersPanel& panel;
    };

    /** Finds the settings, the command manager and the "Sections" model (and in developer mode the
        "Chords" model) through the application context; throws the store's error when one is
        missing. `analysisOptions` (the analysis commands' choices, may be null) receives the
        developer mode's choices and the beats' reference-lane flag.
    */
    explicit AnalyzersPanel (ReanalysisFlows::Options* analysisOptions = nullptr);
    ~AnalyzersPanel() override;

    /** The bottom panel's scale factor: the whole panel is drawn scaled by it. */
    void setUiScale (float scale);

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::Component& getContent() noexcept { return content; }
    juce::TextButton& getRerunAllButton() noexcept { return rerunAllButton; }
    juce::TextButton& getAnalyzeBeatsButton() noexcept { return analyzeBeatsButton; }
    SectionButton& getAnalyzeSectionsButton() noexcept { return analyzeSectionsButton; }
    juce::TextButton& getAnalyzeChordsButton() noexcept { return analyzeChordsButton; }
    juce::TextButton& getAnalyzeKeyButton() noexcept { return analyzeKeyButton; }
    juce::ToggleButton& getAutoTidyToggle() noexcept { return autoTidyToggle; }
    juce::Slider& getMainLevelBox() noexcept;
    juce::Slider& getSubLevelBox() noexcept;
    juce::GroupComponent& getBeatsGroup() noexcept { return beatsGroup; }
    juce::GroupComponent& getSectionsGroup() noexcept { return sectionsGroup; }
    juce::GroupComponent& getChordsGroup() noexcept { return chordsGroup; }
    juce::GroupComponent& getKeyGroup() noexcept { return keyGroup; }

    bool isDevMode() const noexcept { return devMode; }

    /** Developer-mode controls; null outside developer mode. */
    juce::ComboBox* getSectionAlgorithmBox() noexcept { return sectionAlgorithmBox.get(); }
    juce::ComboBox* getKeyAlgorithmBox() noexcept { return keyAlgorithmBox.get(); }
    juce::ToggleButton* getSectionsNewTrackToggle() noexcept { return sectionsNewTrackToggle.get(); }
    juce::ToggleButton* getChordsNewTrackToggle() noexcept { return chordsNewTrackToggle.get(); }
    juce::ToggleButton* getAnalyzeBassToggle() noexcept { return analyzeBassToggle.get(); }
    juce::ToggleButton* getRestrictToBeatsToggle() noexcept { return restrictToBeatsToggle.get(); }
    /** The chord analysis' tuning knobs: the five small ones (tuning values 1 to 5), then the wide one (6). */
    juce::Slider* getTuningKnob (int index) noexcept;

    /** Every button bound to a command, with its command. */
    std::vector<std::pair<juce::Button*, juce::CommandID>> getCommandButtons();

private:
    // The command states are asked for again after every command, also after "Auto Tidy Chords
    // when Analyzed" of the Chords menu: the toggle shows the setting in force.
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo&) override {}
    void applicationCommandListChanged() override;

    void buttonClicked (juce::Button* button) override;
    // The boxes' choices are read when their "Analyze" button is clicked.
    void comboBoxChanged (juce::ComboBox*) override {}
    void sliderValueChanged (juce::Slider* slider) override;

    void sectionsChanged (juce::ValueTree&, juce::UndoManager*) override;
    void sectionMarkerChanged (juce::ValueTree&) override {}
    void subSectionsChanged (juce::ValueTree&, juce::UndoManager*) override;
    void hierarchyChanged (juce::ValueTree& hierarchy, juce::UndoManager*) override;

    void levelChanged (bool main);
    void setLevelRanges (int numLevels);
    void buildDeveloperControls();

    float uiScale = 1.0f;
    bool devMode = false;
    AppSettings* settings = nullptr;
    juce::ApplicationCommandManager* commandManager = nullptr;
    SectionsDataModel& sections;
    ChordsDataModel* chords = nullptr;
    ReanalysisFlows::Options* options = nullptr;

    juce::Viewport viewport;
    juce::Component content;
    juce::TextButton rerunAllButton;
    juce::GroupComponent chordsGroup, sectionsGroup, beatsGroup, keyGroup;

    juce::TextButton analyzeBeatsButton, shiftLeftButton, shiftRightButton, halveBpmButton, doubleBpmButton;

    SectionButton analyzeSectionsButton;
    juce::TextButton tidySectionsButton, deleteSectionsButton;
    juce::Label mainLevelLabel, subLevelLabel;
    std::unique_ptr<SliderWithOnlyTextField> mainLevelBox, subLevelBox;

    juce::TextButton analyzeChordsButton, simplifyChordsButton, tidyChordsButton, deleteChordsButton;
    juce::ToggleButton autoTidyToggle;

    juce::TextButton analyzeKeyButton;

    // Developer mode only
    std::unique_ptr<juce::ComboBox> sectionAlgorithmBox, keyAlgorithmBox;
    std::unique_ptr<juce::Label> sectionAlgorithmLabel, keyAlgorithmLabel;
    std::unique_ptr<juce::ToggleButton> sectionsNewTrackToggle, chordsNewTrackToggle, analyzeBassToggle,
        restrictToBeatsToggle;
    std::array<std::unique_ptr<juce::Slider>, 6> tuningKnobs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnalyzersPanel)
};
