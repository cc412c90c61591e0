/*
 * Lets the user choose model, stems and quality, and keeps each model's ticks apart while
 * switching between them. The selection object holds the names and the remembered ticks, while the
 * dialog holds one set of toggles that is relabelled for the model on show. A switch reads the
 * ticks off the toggles, stores them under the model being left, then fills the rows for the model
 * being entered. That order matters, because until they are stored the toggles are the only record
 * of the current ticks.
 */
#include "ui/controls/GenerateStemsDialog.h"

// The fallback copies the member names4, which is declared and so initialised first; the parameter
// fourNames has already been moved from by then. Any count other than 4 becomes 6.
GenerateStemsSelection::GenerateStemsSelection (std::vector<std::string> fourNames, std::vector<std::string> sixNames,
                                                juce::StringArray chosen, int count)
    : names4 (std::move (fourNames))
    , names6 (sixNames.empty() ? names4 : std::move (sixNames))
    , lastChosen (std::move (chosen))
    , stemCount (count == 4 ? 4 : 6)
{
}

// The flags tell a model left with nothing ticked, which returns its empty list, from one not left
// yet, which falls back to the last choice.
const juce::StringArray& GenerateStemsSelection::getTicked() const
{
    if (stemCount == 4 && selection4Set)
        return selection4;
    if (stemCount != 4 && selection6Set)
        return selection6;
    return lastChosen;
}

void GenerateStemsSelection::switchModel (const juce::StringArray& tickedNow, int newStemCount)
{
    // The ticks belong to the model being left, so stemCount may change only after they are
    // stored.
    if (stemCount == 4)
    {
        selection4 = tickedNow;
        selection4Set = true;
    }
    else
    {
        selection6 = tickedNow;
        selection6Set = true;
    }
    stemCount = newStemCount == 4 ? 4 : 6;
}

//==============================================================================
GenerateStemsDialog::GenerateStemsDialog (const std::vector<std::string>& names4,
                                          const std::vector<std::string>& names6, const juce::StringArray& lastChosen,
                                          int quality, int stemCount)
    : selection (names4, names6, lastChosen, stemCount)
{
    setName ("generate stems");
    // Sized for the longer of the two lists, so switching models needs no resize: six rows give d
    // = 150 and a height of 269.
    const auto d = selection.getRowCount() * 25;
    setSize (200, d + 119);

    addAndMakeVisible (group);
    group.setBounds (getLocalBounds());

    addAndMakeVisible (modelLabel);
    modelLabel.setBounds (10, 10, 52, 24);
    modelLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (modelBox);
    modelBox.setBounds (68, 10, 112, 24);
    modelBox.addItem ("4 stems", 4);
    modelBox.addItem ("6 stems", 6);
    modelBox.setSelectedId (selection.getStemCount(), juce::dontSendNotification);
    modelBox.onChange = [this]
    {
        // Runs before the toggles are relabelled, while they still show the old model. It also
        // updates the selection's count, so showStemToggles does not store the ticks a second
        // time.
        selection.switchModel (getTickedVisible(), modelBox.getSelectedId());
        showStemToggles (modelBox.getSelectedId());
        if (onChoiceChanged)
            onChoiceChanged();
    };

    showStemToggles (selection.getStemCount());

    addAndMakeVisible (qualityTitle);
    qualityTitle.setBounds (10, d + 50, 170, 20);
    qualityTitle.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (qualitySlider);
    qualitySlider.setBounds (24, d + 72, 150, 24);
    qualitySlider.setRange (0.0, 1.0, 1.0);
    qualitySlider.setValue (GenerateStemsSelection::clampQuality (quality), juce::dontSendNotification);
    qualitySlider.setTooltip ("Stem generation quality");
    for (auto* label : { &qualityHigh, &qualityHighest })
    {
        addAndMakeVisible (*label);
        label->setJustificationType (juce::Justification::centred);
    }
    qualityHigh.setBounds (24, d + 94, 74, 16);
    qualityHighest.setBounds (120, d + 94, 54, 16);
}

GenerateStemsDialog::~GenerateStemsDialog() = default;

void GenerateStemsDialog::showStemToggles (int stemCount)
{
    // When called directly for the other model, the ticks on show are saved before the rows are
    // overwritten.
    if ((stemCount == 4) != (selection.getStemCount() == 4))
        selection.switchModel (getTickedVisible(), stemCount);

    const auto& names = selection.getNames();
    // Rows are only ever added; those beyond the current model's names are hidden below and reused
    // after the next switch.
    while ((int) stemToggles.size() < selection.getRowCount())
    {
        stemToggles.push_back (std::make_unique<juce::ToggleButton>());
        addAndMakeVisible (*stemToggles.back());
        stemToggles.back()->onClick = [this]
        {
            if (onChoiceChanged)
                onChoiceChanged();
        };
    }

    const auto& ticked = selection.getTicked();
    for (size_t i = 0; i < stemToggles.size(); ++i)
    {
        auto& toggle = *stemToggles[i];
        if (i < names.size())
        {
            const juce::String name (names[i]);
            toggle.setButtonText (name);
            toggle.setBounds (24, 42 + 25 * (int) i, 170, 22);
            toggle.setToggleState (ticked.contains (name), juce::dontSendNotification);
            toggle.setVisible (true);
        }
        else
        {
            toggle.setToggleState (false, juce::dontSendNotification);
            toggle.setVisible (false);
        }
    }

    if (!stemToggles.empty())
        stemToggles.front()->setTooltip ("Generate a track for Vocals");
}

juce::StringArray GenerateStemsDialog::getTickedVisible() const
{
    juce::StringArray ticked;
    // isVisible() is the toggle's own flag, so this also works before the dialog is on screen.
    for (const auto& toggle : stemToggles)
        if (toggle->isVisible() && toggle->getToggleState())
            ticked.add (toggle->getButtonText());
    return ticked;
}

std::vector<std::string> GenerateStemsDialog::getChosenNames() const
{
    std::vector<std::string> names;
    for (const auto& name : getTickedVisible())
        names.push_back (name.toStdString());
    return names;
}
