/*
 * Hosts the mixer strips beside a group of stem buttons and leads the user from the button through
 * the dialog to a running separation. Generating goes from the button to the application command,
 * then to the dialog, whose result is saved in the settings before the job is started. Saving and
 * generating go to the panel listener if there is one, otherwise straight to the stems model.
 * Progress comes back through taskAdded and taskRemoved, which attach and detach a gauge over the
 * panel. The stem controller and the stems model both hold links to the panel, which the
 * destructor must clear.
 */
#include "ui/controls/MixPanel.h"

#include "audio/AudioStemController.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/UserDialogs.h"
#include "stems/StemsDataModel.h"
#include "settings/AppSettings.h"
#include "ui/controls/GenerateStemsDialog.h"
#include "ui/controls/MixerComponent.h"
#include "ui/widgets/DialogPanelWithOkClose.h"
#include "ui/workspace/BottomPanelContent.h"
#include "ui/controls/PanelRowLayout.h"
#include "ui/lookandfeel/ThemeColours.h"

void MixPanel::BlankingWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.4f));
}

namespace mix_panel_detail
{
constexpr const char* separationTask = "Separate Tracks";
constexpr const char* savingTask = "Saving Stems";

// Returns nullptr when there is no context or no stems model, so each caller has to check.
StemsDataModel* findStems()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<StemsDataModel>() : nullptr;
}

AppSettings* findSettings()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getAppSettings() : nullptr;
}

ProgressMonitoredThreadPool* findPool()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getJobPool() : nullptr;
}
} // namespace mix_panel_detail

MixPanel::MixPanel (AudioStemController* controller)
    : ProgressMonitorSite (mix_panel_detail::separationTask, "Separating Tracks", this, mix_panel_detail::findPool())
    , stemController (controller)
    , mixer (std::make_unique<MixerComponent> (4, 20))
{
    viewport.setScrollBarsShown (false, true, false, true);
    viewport.setScrollBarThickness (7);
    // The false means the viewport does not own the content, which is a member of this panel and
    // must not be deleted twice.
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
    generateButton.setEnabled (true);
    generateButton.onClick = [this] { generateClicked(); };
    saveButton.setEnabled (false);
    showButton.setEnabled (false);
    saveButton.onClick = [this]
    {
        if (panelListener != nullptr)
            panelListener->saveStems();
        else if (auto* stems = mix_panel_detail::findStems())
            stems->saveStemsWithSongInfo();
    };
    showButton.onClick = [this] { showStemsFolder(); };

    // Starts in the state for a song without stems; updateStemsStatus takes over from here.
    mixer->resetTrackControls();
    generateButton.setButtonText ("Generate Stems");
    statusLabel.setText ("No stems", juce::dontSendNotification);
    statusLabel.removeColour (juce::Label::textColourId);

    if (auto* stems = mix_panel_detail::findStems())
    {
        setStemLists (stems->getModelStemNames (4), stems->getModelStemNames (6));
        // The stems model keeps this callback, so it holds the panel through a SafePointer and
        // does nothing once the panel is gone. It brings the mixer tab forward first, so that the
        // dialog opens over the page it belongs to.
        stems->setGenerateStemsDialogLauncher (
            [panel = juce::Component::SafePointer<MixPanel> (this)]
            {
                if (panel == nullptr)
                    return;
                if (auto* bottom = panel->findParentComponentOfClass<BottomPanelContent>())
                    bottom->showTab (BottomPanelContent::mixerPage);
                panel->ShowGenerateStemsDialog();
            });
    }

    // The stem strips wear the stems' colours, as their lanes do.
    mixer->setLabelColourScheme (StemsDataModel::getStemsLabelSet());

    if (stemController != nullptr)
        stemController->setMixPanel (this);
}

// Undoes the links made in the constructor. stemController is a plain pointer used here, so the
// controller must outlive the panel.
MixPanel::~MixPanel()
{
    if (auto* stems = mix_panel_detail::findStems())
        stems->setGenerateStemsDialogLauncher (nullptr);

    viewport.setViewedComponent (nullptr, false);
    if (stemController != nullptr)
        stemController->setMixPanel (nullptr);
}

void MixPanel::setTrackCount (int count)
{
    mixer->setNumVisibleTracks (count);
    // The mixer's required width can change with the visible strips, and resized() is what reads
    // it and fits the scrollable content to it.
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

// Status 3 means external stems: generating and saving are both off. Saving needs status 1 or 2 as
// well as canSave. With status 0 and files on disk the strips are reset, the label says "Stems
// saved" and the button offers to generate again.
void MixPanel::updateStemsStatus (int status, bool canSave, bool hasStemFiles)
{
    const auto songStems = status == 1 || status == 2;
    generateButton.setEnabled (status != 3);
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

    // Must follow setText(), because the colour is chosen from the label's text.
    colourStatus();
}

void MixPanel::colourStatus()
{
    // Compares with the exact text set in the constructor and in updateStemsStatus, so the wording
    // has to change in all these places together. Removing the colour lets the label use the look
    // and feel's own again.
    if (statusLabel.getText() == "No stems")
    {
        statusLabel.removeColour (juce::Label::textColourId);
        return;
    }

    // Green on the group's own surface (which the look and feel lights a little at the top), made
    // legible where a light theme would leave it pale.
    const auto box = ThemeColours::find (group, ThemeColours::surface2).brighter (0.1f);
    statusLabel.setColour (juce::Label::textColourId, ThemeColours::readableOn (juce::Colours::lightgreen, box));
}

// The green is computed from the theme and then stored in the label, so it would stay as it was
// unless worked out again for the new theme.
void MixPanel::lookAndFeelChanged()
{
    colourStatus();
}

// Affects the next dialog only, since an open one works on its own copies. An empty 6-stem list
// makes the dialog start with 4 stems.
void MixPanel::setStemLists (std::vector<std::string> names4, std::vector<std::string> names6)
{
    stemNames4 = std::move (names4);
    stemNames6 = std::move (names6);
}

// The scale must be above zero because resized() divides by it, and it has to be stored before
// that call.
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
    // The cast relies on the enum's values matching the numbers 0 to 3 tested in the other
    // overload.
    updateStemsStatus ((int) status, canSave, stemFilesExist);
}

// The numbers are the indices of the strips to show; the strips' texts are set through
// setTrackInfo.
void MixPanel::setStemNames (const std::vector<int>& tracks)
{
    setVisibleTracks (tracks);
}

void MixPanel::setTrackInfo (int track, const juce::String& name, float volume, float pan, bool muted, bool soloed)
{
    setTrackInfo (track, name, volume, pan, muted);
    // Set without notification, so that showing a solo state is not reported back as a click by
    // the user.
    mixer->setStripSolo (track, soloed, juce::dontSendNotification);
}

// Affects the strips only; the buttons follow updateStemsStatus.
void MixPanel::setPanelEnabled (bool enabled)
{
    mixer->setStripsEnabled (enabled);
}

void MixPanel::paint (juce::Graphics& g)
{
    g.fillAll (ThemeColours::find (*this, ThemeColours::surface0));
}

void MixPanel::generateClicked()
{
    // Through the command, so the button does nothing while generating is unavailable (no song
    // audio, a separation or a save of the stems running); the command opens the dialog.
    auto* context = AppContext::getInstance();
    // The command is invoked asynchronously, so this handler returns before the dialog opens. Only
    // without a command manager is the dialog opened directly.
    if (auto* commands = context != nullptr ? context->getCommandManager() : nullptr)
        commands->invoke (juce::ApplicationCommandTarget::InvocationInfo (generateStemsCommand), true);
    else
        ShowGenerateStemsDialog();
}

void MixPanel::ShowGenerateStemsDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* settings = mix_panel_detail::findSettings();
    const auto lastChosen = settings != nullptr ? settings->getLastGeneratedStems()
                                                : juce::StringArray { "Vocals", "Bass", "Drums", "the rest" };
    // A missing 6-stem list outweighs the stored setting. Otherwise only a stored 4 gives 4; an
    // absent setting or any other value gives 6.
    const auto stemCount =
        stemNames6.empty() || (settings != nullptr && (int) settings->appSettings.getProperty (IDs::StemModelId, 6) == 4)
            ? 4
            : 6;
    const auto quality = settings != nullptr ? (int) settings->appSettings.getProperty (IDs::StemQuality, 0) : 0;

    auto dialog = std::make_unique<GenerateStemsDialog> (stemNames4, stemNames6.empty() ? stemNames4 : stemNames6,
                                                         lastChosen, quality, stemCount);
    // Taken before the dialog is moved into the body, as this is the only way left to reach it
    // afterwards. It turns null when the dialog is deleted.
    juce::Component::SafePointer<GenerateStemsDialog> content (dialog.get());
    auto body = std::make_unique<DialogPanelWithOkClose> (std::move (dialog), 10, ThemeColours::surface1,
                                                          TRANS ("Generate"), TRANS ("Cancel"), true);
    body->getFirstButton().addShortcut (juce::KeyPress (juce::KeyPress::returnKey));
    body->getSecondButton().addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));

    // Without a stem ticked there is nothing to generate: "Generate" waits for one.
    content->onChoiceChanged = [content, generate = juce::Component::SafePointer<juce::TextButton> (&body->getFirstButton())]
    {
        if (content != nullptr && generate != nullptr)
            generate->setEnabled (!content->getChosenNames().empty());
    };
    // Sets the button's first state: if none of the last chosen stems is in the current model,
    // "Generate" starts disabled.
    content->onChoiceChanged();

    auto* context = AppContext::getInstance();
    // The callback runs after this method has returned, so panel and dialog are both checked. A
    // result of 0 or less passes an empty list, on which generateChosenStems returns without
    // touching the settings.
    DialogPanelWithOkClose::showModal (std::move (body), TRANS ("Generate Stems"),
                                       context != nullptr ? context->getMainWindowComponent() : nullptr,
                                       [panel = juce::Component::SafePointer<MixPanel> (this), content] (int result)
                                       {
                                           if (panel == nullptr || content == nullptr)
                                               return;
                                           panel->generateChosenStems (result > 0 ? content->getChosenNames()
                                                                                  : std::vector<std::string>(),
                                                                       content->getQuality(), content->getStemCount());
                                       });
}

// An empty list means cancelled. The quality is not passed to either call that starts the job; it
// leaves this method only through the settings, which are therefore written first. The stored
// names also become the ticks of the next dialog.
void MixPanel::generateChosenStems (const std::vector<std::string>& names, int quality, int stemCount)
{
    if (names.empty())
        return;

    if (auto* settings = mix_panel_detail::findSettings())
    {
        juce::StringArray chosen;
        for (const auto& name : names)
            chosen.add (juce::String (name));
        settings->setLastGeneratedStems (chosen);
        settings->appSettings.setProperty (IDs::StemQuality, GenerateStemsSelection::clampQuality (quality), nullptr);
        settings->appSettings.setProperty (IDs::StemModelId, stemCount == 4 ? 4 : 6, nullptr);
    }

    if (panelListener != nullptr)
        panelListener->generateStems (names, stemCount);
    else if (auto* stems = mix_panel_detail::findStems())
        stems->GenerateStems (names, stemCount);
}

void MixPanel::taskAdded (std::shared_ptr<ProgressMonitorTask> task)
{
    if (task == nullptr)
        return;

    // Tested before isSiteEnabled(), so saving shows its gauge even while the site is disabled.
    if (task->getName() == mix_panel_detail::savingTask)
    {
        auto saving = std::make_shared<ProgressGaugeGuiAttachment> (TRANS ("Saving Stems"), task, false, false);
        saving->setIndeterminate (true);
        attachGauge (std::move (saving));
        return;
    }

    // Any task whose name contains the separation name is accepted, not just an exact match.
    if (!isSiteEnabled() || task->getName().find (mix_panel_detail::separationTask) == std::string::npos)
        return;

    attachGauge (std::make_shared<ProgressGaugeGuiAttachment> (TRANS ("Separating Tracks"), task, true, false));
}

void MixPanel::taskRemoved (std::shared_ptr<ProgressMonitorTask> task)
{
    // The removal of some other task must leave the current gauge alone. The pointer is passed by
    // value, which keeps the gauge alive while the base class lets go of it.
    if (task != nullptr && gauge != nullptr && gauge->getTask() == task)
        detachGauge (gauge);
}

void MixPanel::attachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> newGauge)
{
    if (newGauge == nullptr)
        return;

    // Read before newGauge is moved into the base class call. Only an exact separation name dims
    // the panel, so a save leaves it undimmed.
    const auto separating = newGauge->getTask() != nullptr && newGauge->getTask()->getName() == mix_panel_detail::separationTask;
    if (separating)
    {
        // Added before the base class attaches the gauge, so that the dimming does not end up
        // covering it.
        addAndMakeVisible (blankingWindow);
        blankingWindow.setBounds (getLocalBounds());
    }

    ProgressMonitorSite::attachGauge (std::move (newGauge));
    resized();
}

void MixPanel::detachGauge (std::shared_ptr<ProgressGaugeGuiAttachment> oldGauge)
{
    ProgressMonitorSite::detachGauge (std::move (oldGauge));
    // Does nothing if the blanking window was not shown, as after a save.
    removeChildComponent (&blankingWindow);
}

void MixPanel::visibilityChanged()
{
    // Called for hiding too, so the flag is checked first.
    if (isVisible() && onShown != nullptr)
        onShown();
}

void MixPanel::resized()
{
    // The panel is drawn through a scaling transform, so the layout works in unscaled units: a
    // width of 900 at scale 1.5 leaves 600. The height is fixed at 220, and the position is
    // dropped in the lines below.
    const juce::Rectangle<int> area (getX(), getY(), (int) ((float) getWidth() / uiScale), 220);
    viewport.setBounds (area.withPosition (0, 0));
    layoutPanelRow (area.withPosition (0, 0), { mixer.get(), &group }, { mixer->getRequiredWidth() + 4, 160 }, uiScale,
                    30);
    // Reaches just past the group, so the viewport can scroll sideways when strips and group do
    // not fit.
    content.setSize (group.getRight() + 2, getHeight());

    // The gauge is placed only once it is a child of this panel, which is why attachGauge calls
    // resized() after the base class.
    if (gauge != nullptr && gauge->getParentComponent() == this)
    {
        blankingWindow.setBounds (getLocalBounds());

        // Drawn scaled, the page shows only its first 1 / uiScale: the gauge is centred in that part.
        const juce::Rectangle<int> shown (0, 0, (int) ((float) getWidth() / uiScale), (int) ((float) getHeight() / uiScale));
        // A panel of 900 by 330 at scale 1.5 shows 600 by 220, which puts a gauge of 400 by 30 at
        // (100, 95). Smaller panels shrink the gauge to fit.
        const auto width = std::min (shown.getWidth(), 400), height = std::min (shown.getHeight(), 30);
        gauge->setBounds (shown.withSizeKeepingCentre (width, height));
    }
}

void MixPanel::showStemsFolder()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        return;

    if (auto* stems = context->getDataModelStore().tryGet<StemsDataModel>())
    {
        const auto folder = stems->getStemsFolder (true);
        // An empty File means there is no folder to show, and the click then has no effect.
        if (folder != juce::File())
            context->getUserDialogs().revealInFileManager (folder);
    }
}
