#include "app/MainComponent.h"

#include "app/ControlBar.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "models/ChordsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "settings/AppSettings.h"
#include "ui/controls/CountInComponent.h"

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

    // The application context is installed for the whole run; the commands find their models in it.
    jassert (context != nullptr);
    if (context != nullptr)
        commands =
            std::make_unique<MainComponentCommands> (static_cast<MainComponentCommands::Owner&> (*this), *context);

    if (context != nullptr)
    {
        auto& store = context->getDataModelStore();
        auto* dsp = store.tryGet<DspDataModel>();
        auto* chords = store.tryGet<ChordsDataModel>();
        if (dsp != nullptr && chords != nullptr)
        {
            controlBar = std::make_unique<ControlBar> (*dsp, transport, beats, *chords, commandManager);
            addAndMakeVisible (*controlBar);
        }
    }

    setWantsKeyboardFocus (true);
    setOpaque (true);
    setSize (getInitialSize().getWidth(), getInitialSize().getHeight());
}

MainComponent::~MainComponent()
{
    settingsTree.removeListener (this);
    countIn.reset();
    controlBar.reset();
    commands.reset();
}

void MainComponent::resized()
{
    if (controlBar != nullptr)
        controlBar->setBounds (getLocalBounds().removeFromTop (controlBarHeight));
}

bool MainComponent::canShowCountIn()
{
    auto* context = AppContext::getInstance();
    return context != nullptr && context->getDataModelStore().tryGet<MetronomeDataModel>() != nullptr;
}

void MainComponent::showCountIn (const CountInRequest& request)
{
    auto& metronome = getDataModelStore().get<MetronomeDataModel>();
    countIn = std::make_unique<CountInComponent> (metronome, transport);

    // The middle of the view below the control bar.
    auto view = getLocalBounds();
    view.removeFromTop (controlBarHeight);
    countIn->StartCountIn (*this, view.getCentre().toFloat(), request.bars, request.beatsPerBar,
                           (float) request.secondsPerBeat, (float) request.tempo, 0.0f, request.subdivision,
                           (float) request.secondsPerClick, request.clickCount);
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
