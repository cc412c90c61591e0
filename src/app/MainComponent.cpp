#include "app/MainComponent.h"

#include "document/AppContext.h"
#include "document/Identifiers.h"
#include "document/DataModelStore.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "audio/DspDataModel.h"
#include "settings/AppSettings.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkspaceComponent.h"

namespace MainComponentDetail
{
/** The panels of the workspace's pages that the application supplies. */
WorkspacePages makeWorkspacePages()
{
    return {};
}
} // namespace MainComponentDetail

MainComponent::MainComponent (juce::ApplicationCommandManager& manager, TransportModel& transportModel,
                              BeatsDataModel& beatsModel, ViewAreaDataModel& viewAreaModel)
    : commandManager (manager)
    , transport (transportModel)
    , beats (beatsModel)
    , viewArea (viewAreaModel)
{
    auto* context = AppContext::getInstance();
    if (auto* settings = context != nullptr ? context->getAppSettings() : nullptr)
    {
        settingsTree = settings->appSettings;
        settingsTree.addListener (this);
        asdKeysControlNotes = settings->getKeysControlNotes();
    }

    if (context != nullptr)
    {
        auto& store = context->getDataModelStore();
        auto* settings = context->getAppSettings();
        if (settings != nullptr && WorkspaceComponent::hasRequiredModels (store))
        {
            workspace = std::make_unique<WorkspaceComponent> (settings->layout, store.get<AudioDataModel>(),
                                                              store.get<DspDataModel>(), &transport,
                                                              MainComponentDetail::makeWorkspacePages());
            workspace->getMainPanels().getWorkArea().setMainCommandTarget (this);
            addAndMakeVisible (*workspace);
        }
    }

    // The application context is installed for the whole run; the commands find their models in it.
    jassert (context != nullptr);
    if (context != nullptr)
        commands =
            std::make_unique<MainComponentCommands> (static_cast<MainComponentCommands::Owner&> (*this), *context);

    setWantsKeyboardFocus (true);
    setOpaque (true);
    setSize (getInitialSize().getWidth(), getInitialSize().getHeight());
}

MainComponent::~MainComponent()
{
    settingsTree.removeListener (this);
    commands.reset();
    workspace.reset();
}

juce::Rectangle<int> MainComponent::getInitialSize()
{
    juce::Rectangle<int> area { 1280, 720 };
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    return { juce::jmin (area.getWidth(), 1280), juce::jmin (area.getHeight(), 720) };
}

void MainComponent::setDocument (SongDocument* song)
{
    JUCE_ASSERT_MESSAGE_THREAD
    document = song;

    if (song != nullptr && workspace != nullptr)
    {
        workspace->setLayoutTree (song->getOrCreateSongChild (IDs::Workspace));

        // Binding the song waits its lanes until the song says which of its analyses are done.
        song->refreshAfterEdit();
    }
}

void MainComponent::enableLaneGroups (bool barsHidden, bool timeSigsAndChordsHidden, bool sectionsHidden,
                                      bool notesAndControllersHidden, bool lyricsEnabled)
{
    if (workspace != nullptr)
        workspace->getMainPanels().getWorkArea().enableLaneGroups (barsHidden, timeSigsAndChordsHidden, sectionsHidden,
                                                                   notesAndControllersHidden, lyricsEnabled);
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    area.removeFromTop (juce::jmin (controlBarHeight, area.getHeight()));

    if (workspace != nullptr)
        workspace->setBounds (area);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property != IDs::ASD_KeysControlNotes)
        return;

    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            asdKeysControlNotes = settings->getKeysControlNotes();
}

//==============================================================================
juce::ApplicationCommandTarget* MainComponent::getNextCommandTarget()
{
    return findFirstTargetParentComponent();
}

void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commandIDs)
{
    if (commands != nullptr)
        commands->getAllCommands (commandIDs);
}

void MainComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    if (commands != nullptr)
        commands->getCommandInfo (commandID, result);
}

bool MainComponent::perform (const InvocationInfo& info)
{
    return commands != nullptr && commands->perform (info);
}

void MainComponent::startPlaying()
{
    if (commands != nullptr)
        commands->startPlaying();
}

void MainComponent::applyViewScrolling (juce::CommandID commandID, double time)
{
    if (commands != nullptr)
        commands->applyViewScrolling (commandID, time);
}

void MainComponent::invokeLater (juce::CommandID commandID)
{
    invoke (InvocationInfo (commandID), true);
}
