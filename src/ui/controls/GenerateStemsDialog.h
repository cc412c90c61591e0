#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** Which stems the generation dialog offers and ticks: the names of the 4- and 6-stem models (the
    4-stem names stand in for a missing 6-stem list), the stems ticked for each model while the
    user switches between them, and the stems chosen last time for a model not shown yet.
*/
class GenerateStemsSelection
{
public:
    GenerateStemsSelection (std::vector<std::string> names4, std::vector<std::string> names6,
                            juce::StringArray lastChosen, int stemCount);

    int getStemCount() const noexcept { return stemCount; }
    const std::vector<std::string>& getNames() const noexcept { return stemCount == 4 ? names4 : names6; }
    int getRowCount() const noexcept { return (int) std::max (names4.size(), names6.size()); }

    /** The stems ticked when the current model is shown. */
    const juce::StringArray& getTicked() const;

    /** Remembers the current model's ticks and shows the other model (4 for 4, else 6). */
    void switchModel (const juce::StringArray& tickedNow, int newStemCount);

    /** The quality a stored setting stands for: 0 or 1. */
    static int clampQuality (int stored) noexcept { return juce::jlimit (0, 1, stored); }

private:
    std::vector<std::string> names4, names6;
    juce::StringArray lastChosen, selection4, selection6;
    bool selection4Set = false, selection6Set = false;
    int stemCount = 4;
};

/** The dialog in which the user picks the separation model (4 or 6 stems), the stems to generate
    and the quality ("high (faster)" or "highest"). Message thread only.
*/
class GenerateStemsDialog : public juce::Component
{
public:
    GenerateStemsDialog (const std::vector<std::string>& names4, const std::vector<std::string>& names6,
                         const juce::StringArray& lastChosen, int quality, int stemCount);
    ~GenerateStemsDialog() override;

    /** Shows the model's stems as toggles, ticked from the selection. */
    void showStemToggles (int stemCount);

    /** The texts of the ticked toggles, in row order. */
    std::vector<std::string> getChosenNames() const;

    /** Called when the user ticks or unticks a stem or switches the model. */
    std::function<void()> onChoiceChanged;
    int getQuality() const { return (int) qualitySlider.getValue(); }
    int getStemCount() const { return modelBox.getSelectedId() == 4 ? 4 : 6; }

    juce::ComboBox& getModelBox() noexcept { return modelBox; }
    juce::ToggleButton* getToggle (int row) const
    {
        return row >= 0 && row < (int) stemToggles.size() ? stemToggles[(size_t) row].get() : nullptr;
    }

private:
    juce::StringArray getTickedVisible() const;

    GenerateStemsSelection selection;
    std::vector<std::unique_ptr<juce::ToggleButton>> stemToggles;
    juce::GroupComponent group { "grp", {} };
    juce::Label modelLabel { "lblStemModel", "Model:" };
    juce::ComboBox modelBox;
    juce::Label qualityTitle { "lblStemQualityTitle", "Stem Quality:" };
    juce::Slider qualitySlider { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::Label qualityHigh { "lblStemQualityHigh", "high (faster)" };
    juce::Label qualityHighest { "lblStemQualityHigher", "highest" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GenerateStemsDialog)
};
