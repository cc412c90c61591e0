#include "ui/controls/MixPanel.h"

#include "audio/AudioStemController.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/UserDialogs.h"
#include "stems/StemsDataModel.h"
#include "ui/controls/MixerComponent.h"
#include "ui/controls/PanelRowLayout.h"
#include "ui/lookandfeel/ThemeColours.h"

void MixPanel::BlankingWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.4f));
}

MixPanel::MixPanel (AudioStemController* controller)
    : stemController (controller)
    , mixer (std::make_unique<MixerComponent> (4, 20))
{
    viewport.setScrollBarsShown (false, true, false, true);
    viewport.setScrollBarThickness (7);
    viewport.setViewedComponent (&content, false);
    addAndMakeVisible (viewport);

    content.addAndMakeVisible (*mixer);
    mixer->setBounds (0, 8, mixer->getRequiredWidth() + 10, 220);
    content.addAndMakeVisible (group);
    group.setBounds (0, 8, 160, 220);

    for (auto* child : std::initializer_list<juce::Component*> { &statusTitle, &statusLabel, &generateButton,
                                                                 &saveButton, &showButton })
        group.addAndMakeVisible (child);
    statusTitle.setBounds (10, 32, 50, 24);
    statusLabel.setBounds (55, 32, 105, 24);
    generateButton.setBounds (10, 70, 140, 24);
    saveButton.setBounds (10, 100, 140, 24);
    showButton.setBounds (10, 191, 140, 24);

    generateButton.setButtonText ("Generate Stems...");
    // Stem separation arrives with its own subsystem; until then the button says why it is grey.
    generateButton.setEnabled (canGenerateStems);
    generateButton.setTooltip ("Generating stems needs stem separation, which this version does not include yet");
    saveButton.setEnabled (false);
    showButton.setEnabled (false);
    saveButton.onClick = [this]
    {
        if (panelListener != nullptr)
            panelListener->saveStems();
    };
    showButton.onClick = [this] { showStemsFolder(); };

    mixer->resetTrackControls();
    generateButton.setButtonText ("Generate Stems");
    statusLabel.setText ("No stems", juce::dontSendNotification);
    statusLabel.removeColour (juce::Label::textColourId);

    if (stemController != nullptr)
        stemController->setMixPanel (this);
}

MixPanel::~MixPanel()
{
    viewport.setViewedComponent (nullptr, false);
    if (stemController != nullptr)
        stemController->setMixPanel (nullptr);
}

void MixPanel::setTrackCount (int count)
{
    mixer->setNumVisibleTracks (count);
    resized();
}

void MixPanel::setVisibleTracks (const std::vector<int>& stemIndices)
{
    mixer->setVisibleTracks (stemIndices);
    resized();
}

void MixPanel::setTrackInfo (int stemIndex, const juce::String& name, float gain, float pan, bool muted)
{
    mixer->setTrackInfo (stemIndex, name, gain, pan, muted);
}

void MixPanel::updateStemsStatus (int status, bool canSave, bool hasStemFiles)
{
    const auto songStems = status == 1 || status == 2;
    generateButton.setEnabled (canGenerateStems && status != 3);
    saveButton.setEnabled (canSave && songStems);
    showButton.setEnabled (hasStemFiles);

    if (status == 0)
        mixer->resetTrackControls();

    generateButton.setButtonText (hasStemFiles || status == 2 ? "Re-Generate Stems" : "Generate Stems");

    juce::String text;
    if (status == 3)
        text = "External Stems Loaded";
    else if (songStems)
        text = "Stems loaded";
    else
        text = hasStemFiles ? "Stems saved" : "No stems";
    statusLabel.setText (text, juce::dontSendNotification);

    if (text == "No stems")
        statusLabel.removeColour (juce::Label::textColourId);
    else
        statusLabel.setColour (juce::Label::textColourId, juce::Colours::lightgreen);
}

void MixPanel::setStemLists (std::vector<std::string> names4, std::vector<std::string> names6)
{
    stemNames4 = std::move (names4);
    stemNames6 = std::move (names6);
}

void MixPanel::setUiScale (float scale)
{
    uiScale = scale;
    setTransform (juce::AffineTransform::scale (scale));
    resized();
}

void MixPanel::refreshLayout()
{
    resized();
    repaint();
}

MixerStripsInterface* MixPanel::getMixerStrips()
{
    return mixer.get();
}

void MixPanel::updateStemsStatus (StemsStatus status, bool canSave, bool stemFilesExist)
{
    updateStemsStatus ((int) status, canSave, stemFilesExist);
}

void MixPanel::setStemNames (const std::vector<int>& tracks)
{
    setVisibleTracks (tracks);
}

void MixPanel::setTrackInfo (int track, const juce::String& name, float volume, float pan, bool muted, bool soloed)
{
    setTrackInfo (track, name, volume, pan, muted);
    mixer->setStripSolo (track, soloed, juce::dontSendNotification);
}

void MixPanel::setPanelEnabled (bool enabled)
{
    mixer->setStripsEnabled (enabled);
}

void MixPanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface0));
}

void MixPanel::resized()
{
    const juce::Rectangle<int> area (getX(), getY(), (int) ((float) getWidth() / uiScale), 220);
    viewport.setBounds (area.withPosition (0, 0));
    layoutPanelRow (area.withPosition (0, 0), { mixer.get(), &group }, { mixer->getRequiredWidth() + 4, 160 }, uiScale,
                    30);
    content.setSize (group.getRight() + 2, getHeight());
}

void MixPanel::showStemsFolder()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    if (auto* stems = context->getDataModelStore().tryGet<StemsDataModel>())
    {
        const auto folder = stems->getStemsFolder (true);
        if (folder != juce::File())
            context->getUserDialogs().revealInFileManager (folder);
    }
}
