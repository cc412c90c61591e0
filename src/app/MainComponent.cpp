/*
 * Lays out the control bar above the workspace and ties both to the shown song, the settings and
 * the command system. The constructor hands the workspace factories for its pages, then creates
 * the command handler and the control bar; parts whose models are missing are left out, so later
 * methods test their pointers. Commands go to the pitch viewer when it claims them as note editor
 * commands, and otherwise to the MainComponentCommands object. setDocument rebinds the workspace
 * when the shown song changes. Callbacks registered here capture this component, which is why the
 * destructor detaches and destroys in a fixed order.
 */
#include "app/MainComponent.h"

#include "app/AudioSettingsDialog.h"
#include "app/CommandIDs.h"
#include "app/ControlBar.h"
#include "app/TheApp.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "audio/AudioStemController.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "settings/AppSettings.h"
#include "ui/controls/AnalyzersPanel.h"
#include "ui/controls/CountInComponent.h"
#include "app/WorkspaceCommands.h"
#include "ui/controls/MixPanel.h"
#include "ui/controls/TimeAndOverviewItem.h"
#include "ui/drummidi/DrumMappingLauncher.h"
#include "ui/pitchviewer/panels/MidiExportGroup.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/pitchviewer/PianoBarHorizontal.h"
#include "ui/pitchviewer/panels/PitchesViewPanel.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "transcription/PitchDataModel.h"
#include "ui/tools/ToolsPanel.h"
#include "ui/workspace/MainPanels.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLane.h"
#include "ui/workspace/WorkAreaLayout.h"
#include "ui/workspace/WorkspaceComponent.h"
#include "ui/library/FileBrowser.h"
#include "ui/library/PlaylistComponent.h"
#include "ui/library/SongInfoComponent.h"
#include "document/SectionsDataModel.h"
#include "library/LyricDataModel.h"
#include "settings/DeploymentConfig.h"
#include "library/PlaylistsDataModel.h"
#include "songsheet/SongSheetViewer.h"

namespace MainComponentDetail
{
/** The panels of the workspace's pages that the application supplies. */
WorkspacePages makeWorkspacePages (DataModelStore& store, AudioStemController* stemController,
                                   ReanalysisFlows::Options* analysisOptions,
                                   juce::ApplicationCommandManager* commandManager, std::function<void()> mixerShown)
{
    // Most factories are filled in only when the models they need exist. They capture raw model
    // pointers and may run later, so the store's models must outlive the returned pages.
    WorkspacePages pages;

    {
        auto* songSheet = store.tryGet<SongSheetDataModel>();
        auto* transport = store.tryGet<TransportModel>();
        auto* viewArea = store.tryGet<ViewAreaDataModel>();
        auto* beats = store.tryGet<BeatsDataModel>();
        // The beats model is not required here: the viewer takes it as a pointer, and the song
        // length service answers 0.0 without it.
        if (songSheet != nullptr && transport != nullptr && viewArea != nullptr)
            pages.songSheetViewer = [=]
            {
                // The context is looked up when the page is built, not when the factory is made,
                // so the viewer gets the job pool of that moment, or null.
                auto* context = AppContext::getInstance();
                auto viewer = std::make_unique<SongSheetViewerLV> (*transport, *songSheet, *viewArea, beats, commandManager,
                                                                   context != nullptr ? context->getJobPool() : nullptr);
                SongSheetViewer::Services services;
                // The sheet's marker edits go to the lanes of the timeline beside it.
                services.markerLane = [sheetViewer = viewer.get()] (int laneKind) -> MarkerTrack*
                {
                    // The parent is searched for at each call because the viewer has no parent yet
                    // while this factory runs. The captured raw pointer stays valid because the
                    // callback is stored with the viewer itself.
                    auto* panels = sheetViewer->findParentComponentOfClass<MainPanels>();
                    return panels != nullptr ? dynamic_cast<MarkerTrack*> (panels->getWorkArea().getLane (laneKind))
                                             : nullptr;
                };
                services.transport = transport;
                services.songLength = [beats] { return beats != nullptr ? beats->audioLength.get() : 0.0; };
                services.reverseMouseWheel = []
                {
                    // Reading the setting at each call lets a change take effect without
                    // rebuilding the sheet. Without a context or settings the wheel is not
                    // reversed.
                    auto* context = AppContext::getInstance();
                    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
                    return settings != nullptr && (bool) settings->appSettings.getProperty (IDs::ReverseMouseWheel, false);
                };
                viewer->setServices (std::move (services));
                viewer->setDataModel (songSheet);
                return viewer;
            };
    }

    if (auto* dsp = store.tryGet<DspDataModel>())
    {
        auto* metronome = store.tryGet<MetronomeDataModel>();
        auto* transport = store.tryGet<TransportModel>();
        auto* phraseTrainer = store.tryGet<PhraseTrainerDataModel>();
        auto* keyTrainer = store.tryGet<KeyTrainerDataModel>();
        auto* chords = store.tryGet<ChordsDataModel>();
        // The panel takes references, so every one of these models must be present before the
        // factory is set; the lambda dereferences them without a further check.
        if (metronome != nullptr && transport != nullptr && phraseTrainer != nullptr && keyTrainer != nullptr
            && chords != nullptr)
            pages.tools = [=]
            { return std::make_unique<ToolsPanel> (*dsp, *metronome, *transport, *phraseTrainer, *keyTrainer, *chords); };
    }

    if (auto* piano = store.tryGet<PianoBarDataModel>())
    {
        // The pitch model may be null here. It is handed on as a pointer and, unlike the piano
        // model, does not decide whether the page exists.
        auto* pitch = store.tryGet<PitchDataModel>();
        pages.pianoBar = [piano, pitch]
        {
            return std::make_unique<PianoBarHorizontal> (
                *piano,
                []
                {
                    if (auto* context = AppContext::getInstance())
                        AudioSettingsDialog::show (*context, juce::translate ("Audio Settings"));
                },
                pitch);
        };
    }

    if (auto* playlists = store.tryGet<PlaylistsDataModel>())
    {
        auto* transport = store.tryGet<TransportModel>();
        pages.playlist = [playlists, transport] { return std::make_unique<PlaylistComponent> (*playlists, transport); };
        pages.browser = [playlists]
        {
            auto browser = std::make_unique<FileBrowser> (*playlists);
            // Songs, audio files, videos and playlists open as File > Open opens them, once the
            // browser's click has been handled: opening a song may ask to save the shown one and
            // changes the rows the click came from.
            browser->onOpenFile = [] (const juce::File& file)
            {
                juce::MessageManager::callAsync (
                    [path = file.getFullPathName()]
                    {
                        // The application is looked up when the message is delivered, since it may
                        // have gone by then. The path is captured by value, so it does not depend
                        // on the browser's file reference.
                        if (auto* app = getTheApp())
                            app->openFile (path);
                    });
            };
            return browser;
        };
    }

    if (auto* songInfo = store.tryGet<SongInfoDataModel>())
    {
        auto* lyrics = store.tryGet<LyricDataModel>();
        auto* sections = store.tryGet<SectionsDataModel>();
        pages.songInfo = [songInfo, lyrics, sections]
        {
            // The deployment settings are loaded when the page is built, so the web search service
            // is the one configured at that time.
            return std::make_unique<SongInfoComponent> (songInfo, lyrics, sections,
                                                        DeploymentConfig::loadForInstalledSettings().webSearchService);
        };
    }

    // The stem controller can be null, because the constructor passes null when there is no
    // application object.
    pages.mixer = [stemController, mixerShown]
    {
        auto panel = std::make_unique<MixPanel> (stemController);
        panel->onShown = mixerShown;
        return panel;
    };
    pages.analyzers = [analysisOptions] { return std::make_unique<AnalyzersPanel> (analysisOptions); };
    // The Pitches page: the MIDI export panel (which opens the drum mapping window) beside the
    // group panels.
    auto* pitchModel = store.tryGet<PitchDataModel>();
    // The full Pitches page needs the pitch, stems and DSP models together. If one is missing, the
    // page holds just the launcher for drum mapping, so this factory is set in either case.
    if (pitchModel != nullptr && store.tryGet<StemsDataModel>() != nullptr && store.tryGet<DspDataModel>() != nullptr)
        pages.pitches = [pitchModel]
        { return std::make_unique<PitchesViewPanel> (std::make_unique<MidiExportGroup> (*pitchModel)); };
    else
        pages.pitches = [] { return std::make_unique<DrumMidi::DrumMappingLauncher>(); };
    // Pages arrive as plain components, so the type is found by casting. A page of another type,
    // such as the playlist or the drum mapping launcher, is left at its own scale.
    pages.setPageScale = [] (juce::Component& page, float scale)
    {
        if (auto* tools = dynamic_cast<ToolsPanel*> (&page))
            tools->setUiScale (scale);
        else if (auto* mixer = dynamic_cast<MixPanel*> (&page))
            mixer->setUiScale (scale);
        else if (auto* analyzers = dynamic_cast<AnalyzersPanel*> (&page))
            analyzers->setUiScale (scale);
        else if (auto* pitches = dynamic_cast<PitchesViewPanel*> (&page))
            pitches->setScaleFactor (scale);
    };
    return pages;
}
} // namespace MainComponentDetail

// The order matters: the workspace comes first because the commands and the control bar's
// callbacks work on it, and the size is set last so that the first layout finds the children in
// place.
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
        // A ValueTree copy shares the same data, but listeners belong to the individual ValueTree
        // object. The copy is therefore kept as a member for as long as this component listens.
        settingsTree = settings->appSettings;
        settingsTree.addListener (this);
        // The listener reports only later changes, so the starting value has to be read here.
        asdKeysControlNotes = settings->getKeysControlNotes();
    }

    if (context != nullptr)
    {
        auto& store = context->getDataModelStore();
        auto* settings = context->getAppSettings();
        // The check comes before the store.get calls below, which return references and so leave
        // no null to test for.
        if (settings != nullptr && WorkspaceComponent::hasRequiredModels (store))
        {
            // While the workspace is being constructed this member is still null, so a mixer page
            // shown that early reaches mixerPageShown and is ignored there.
            workspace = std::make_unique<WorkspaceComponent> (settings->layout, store.get<AudioDataModel>(),
                                                              store.get<DspDataModel>(), &transport,
                                                              MainComponentDetail::makeWorkspacePages (
                                                                  store,
                                                                  getTheApp() != nullptr ? getTheApp()->getStemController() : nullptr,
                                                                  getTheApp() != nullptr ? &getTheApp()->getAnalysisOptions() : nullptr,
                                                                  &commandManager, [this] { mixerPageShown(); }));
            // The work area gets this component as its command target, which links commands raised
            // there to perform.
            workspace->getMainPanels().getWorkArea().setMainCommandTarget (this);
            connectNoteEditorToolbar();
            addAndMakeVisible (*workspace);

            // Opening the Pitches page brings the pitch viewer to the front.
            if (auto* pitches = dynamic_cast<PitchesViewPanel*> (
                    &workspace->getMainPanels().getBottomPanel().getPage (BottomPanelContent::pitchesPage)))
                pitches->onShown = [this]
                {
                    // View mode 2 is the pitch viewer, so nothing is sent when it is already in
                    // front. The command is posted, which lets the page finish being shown before
                    // the viewers switch.
                    if (workspace != nullptr && workspace->isVisible() && workspace->getMainViewerDisplaying() != 2)
                        invokeLater (CommandIDs::showPitches);
                };
        }
    }

    // The application context is installed for the whole run; the commands find their models in it.
    jassert (context != nullptr);
    // The assertion above stops only debug builds. In a release build without a context the
    // component carries on without commands, and the forwarding methods below do nothing.
    if (context != nullptr)
        commands =
            std::make_unique<MainComponentCommands> (static_cast<MainComponentCommands::Owner&> (*this), *context);
    // The handler is installed through a static call and captures this component, so it would
    // dangle if the destructor did not clear it.
    TimelineCommands::setViewScrollingHandler ([this] (juce::CommandID id, double time)
                                               { applyViewScrolling (id, time); });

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

    // The viewer buttons show the work area's main viewer, from the start and at every switch.
    if (workspace != nullptr && controlBar != nullptr)
    {
        auto& workArea = workspace->getMainPanels().getWorkArea();
        workArea.onViewModeChanged = [this] (int mode, bool mixAvailable)
        {
            if (controlBar != nullptr)
                controlBar->setViewerButtons (mode, mixAvailable);
        };
        // The callback above covers later switches; this call gives the buttons their state for
        // the viewer that is already showing.
        controlBar->setViewerButtons (workspace->getMainViewerDisplaying(), true);

        // A click on the readout's time signature opens the editor of the time signature in force.
        controlBar->getReadout().onTimeSignatureClicked = [this] (double time)
        {
            // The lane is looked up at the click, and a missing lane or one that does not hold a
            // marker track makes the click do nothing.
            auto* lane = workspace->getMainPanels().getWorkArea().getLane (WorkAreaLayout::timeSignatureLane);
            if (auto* track = lane != nullptr ? dynamic_cast<MarkerTrack*> (&lane->getComponent()) : nullptr)
                track->selectMarkerAtTime (time);
        };
    }

    setWantsKeyboardFocus (true);
    // Being opaque obliges paint to cover the whole area, which its fillAll does.
    setOpaque (true);
    // setSize calls resized at once when the size changes, so it must follow the creation of the
    // control bar and workspace or they would stay without bounds until the next resize.
    setSize (getInitialSize().getWidth(), getInitialSize().getHeight());
}

MainComponent::~MainComponent()
{
    // Outside callers are cut off first: the scrolling handler and the settings listener could
    // otherwise call into a half-destroyed component.
    TimelineCommands::setViewScrollingHandler (nullptr);
    settingsTree.removeListener (this);
    countIn.reset();
    // The work area outlives the control bar by a few lines, so its view mode callback is dropped
    // before the bar goes. The workspace is destroyed last because the bar's readout callback
    // reaches into it.
    if (workspace != nullptr)
        workspace->getMainPanels().getWorkArea().onViewModeChanged = nullptr;
    controlBar.reset();
    commands.reset();
    workspace.reset();
}

// Ask this before showCountIn, which takes the same metronome model by reference and has no
// fallback for a missing one.
bool MainComponent::canShowCountIn()
{
    auto* context = AppContext::getInstance();
    return context != nullptr && context->getDataModelStore().tryGet<MetronomeDataModel>() != nullptr;
}

// Finds the middle of the visible part of the main viewer or song sheet, in this component's
// coordinates, and falls back to the middle of the area below the control bar.
juce::Point<float> MainComponent::getCountInCentre() const
{
    juce::Component* viewer = nullptr;

    if (workspace != nullptr)
    {
        auto& panels = workspace->getMainPanels();
        viewer = panels.isSongSheetShowing() ? panels.getSongSheetViewer() : panels.getWorkArea().getMainView();
    }

    // A viewer that is hidden or sits outside this component has no useful position here, so it is
    // passed over for the fallback.
    if (viewer != nullptr && viewer->isShowing() && isParentOf (viewer))
    {
        // Clipping keeps the count-in on screen. A viewer spanning x 100 to 1500 in a window 1280
        // wide is cut to 100 to 1280, which puts the centre at x 690 instead of 800.
        const auto shown = getLocalArea (viewer, viewer->getLocalBounds()).getIntersection (getLocalBounds());
        if (!shown.isEmpty())
            return shown.getCentre().toFloat();
    }

    // This also serves when there is no workspace, or when clipping leaves nothing of the viewer.
    auto below = getLocalBounds();
    below.removeFromTop (controlBarHeight);
    return below.getCentre().toFloat();
}

void MainComponent::showCountIn (const CountInRequest& request)
{
    auto& metronome = getDataModelStore().get<MetronomeDataModel>();
    // Assigning the new component destroys a count-in that is still held from an earlier request,
    // so at most one exists at a time.
    countIn = std::make_unique<CountInComponent> (metronome, transport);

    countIn->StartCountIn (*this, getCountInCentre(), request.bars, request.beatsPerBar,
                           (float) request.secondsPerBeat, (float) request.tempo, 0.0f, request.subdivision,
                           (float) request.secondsPerClick, request.clickCount);
}

juce::Rectangle<int> MainComponent::getInitialSize()
{
    juce::Rectangle<int> area { 1280, 720 };
    // Without a primary display the 1280 by 720 default stands. The user area leaves out space
    // taken by the system, such as a task bar.
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        area = display->userArea;
    // Each side is limited on its own: a user area of 1920 by 1040 gives 1280 by 720, while 1024
    // by 700 gives 1024 by 700.
    return { juce::jmin (area.getWidth(), 1280), juce::jmin (area.getHeight(), 720) };
}

// Null means that no song is shown. The undo manager is then detached, while the workspace keeps
// the layout tree it was last given.
void MainComponent::setDocument (SongDocument* song)
{
    JUCE_ASSERT_MESSAGE_THREAD
    document = song;

    // The undo manager belongs to the song, so the work area must be given the new one, or null,
    // at every change and not keep a pointer into the previous song.
    if (workspace != nullptr)
        workspace->getMainPanels().getWorkArea().setSongUndoManager (song != nullptr ? &song->getUndoManager()
                                                                                     : nullptr);

    if (song != nullptr && workspace != nullptr)
    {
        // The layout lives in a child of the song's own tree, so each song brings its own
        // workspace arrangement. The refresh has to come after this binding, because it is what
        // ends the lanes' waiting.
        workspace->setLayoutTree (song->getOrCreateSongChild (IDs::Workspace));

        // Binding the song waits its lanes until the song says which of its analyses are done.
        song->refreshAfterEdit();
    }
}

// The flags do not all point the same way: the first four are named for hiding and the last for
// enabling. By those names, showing everything is false, false, false, false, true.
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
    // The minimum keeps the band inside a window shorter than the bar; the workspace then gets an
    // empty area. The band is set aside even when there is no control bar.
    const auto band = area.removeFromTop (juce::jmin (controlBarHeight, area.getHeight()));

    if (controlBar != nullptr)
        controlBar->setBounds (band);
    if (workspace != nullptr)
        workspace->setBounds (area);
}

bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // The main content keeps the focus after an opening or a viewer switch from the keyboard; the
    // note editor's keys (Delete, Ctrl+A, the tool keys ...) must still reach the viewer on screen.
    if (workspace == nullptr || workspace->getMainPanels().getWorkArea().getViewMode() != 2)
        return false;

    // Returning false leaves the key unhandled, so JUCE can offer it to parent components. The
    // viewer's own answer is passed back for the same reason.
    auto* viewer = getPitchViewer();
    return viewer != nullptr && viewer->keyPressed (key);
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

// The listener hears every property change in the settings tree, including its children, so
// changes to other properties are dropped at once.
void MainComponent::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property != IDs::ASD_KeysControlNotes)
        return;

    // The value is read through the same getter as in the constructor, not from the changed tree,
    // so both places interpret the setting alike.
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            asdKeysControlNotes = settings->getKeysControlNotes();
}

//==============================================================================
juce::ApplicationCommandTarget* MainComponent::getNextCommandTarget()
{
    // Commands that this component does not handle move on to the nearest enclosing component that
    // is a command target.
    return findFirstTargetParentComponent();
}

// Callers must expect null: there may be no workspace. The pointer is fetched anew at each use and
// not stored.
SpectrogramViewer* MainComponent::getPitchViewer() const
{
    return workspace != nullptr ? workspace->getMainPanels().getWorkArea().getPitchViewer() : nullptr;
}

// Needs an existing workspace, which it uses without a test; the constructor calls it right after
// creating one.
void MainComponent::connectNoteEditorToolbar()
{
    auto& toolbar = workspace->getMainPanels().getBottomPanel().getNoteEditorToolbar();
    // The toolbar pulls its state through this callback when it refreshes. Without a viewer it
    // receives the default state, in which nothing has been filled in.
    toolbar.editorStateProvider = [this]
    {
        NoteEditorToolbar::EditorState state;
        auto* viewer = getPitchViewer();
        if (viewer == nullptr || workspace == nullptr)
            return state;
        auto* pitch = AppContext::getInstance() != nullptr
                          ? AppContext::getInstance()->getDataModelStore().tryGet<PitchDataModel>()
                          : nullptr;
        state.pitchViewerExists = true;
        state.pitchMode = workspace->getMainPanels().getWorkArea().getViewMode() == 2;
        state.editMode = viewer->isNoteEditing();
        // One group with data is enough: after the first hit the || no longer queries the
        // remaining groups. A null pitch model ends the loop before it starts and the flag keeps
        // its default.
        for (int group = 0; pitch != nullptr && group < pitch->getNumGroups(); ++group)
            state.anyGroupShowsMidi = state.anyGroupShowsMidi || pitch->hasGroupData (group, 2);
        const auto layer = viewer->getActiveNoteLayer();
        // Splitting needs an active note layer, and a drum layer does not qualify.
        state.canSplit = layer != nullptr && !layer->isDrumLayer();
        state.mouseTool = viewer->getEditTool();
        return state;
    };
    // The first refresh must come after the provider is set, since that is where the toolbar gets
    // its state.
    toolbar.refreshState();

    // The note editor's commands, with the viewer's names, for the menus and the key mappings.
    if (auto* viewer = getPitchViewer())
        for (juce::CommandID id = 0x302200; id <= 0x302225; ++id)
        {
            // The range 0x302200 to 0x302225 covers 38 ids, and this test drops those that are not
            // note editor commands. getAllCommands walks the same range, so a new id outside it
            // has to be added in both loops.
            if (!SpectrogramViewer::isNoteEditorId (id))
                continue;
            juce::ApplicationCommandInfo info (id);
            viewer->getNoteCommandInfo (id, info);
            // A command without a name is not registered, and one that the manager already knows
            // keeps its existing registration.
            if (info.shortName.isNotEmpty() && commandManager.getCommandForID (id) == nullptr)
                commandManager.registerCommand (info);
        }
}

// Note editor ids are added after the general commands and only while a pitch viewer exists. The
// contains test prevents an id from being listed twice when the commands object has already
// supplied it.
void MainComponent::getAllCommands (juce::Array<juce::CommandID>& commandIDs)
{
    if (commands != nullptr)
        commands->getAllCommands (commandIDs);
    // The note editor's commands go to the pitch viewer.
    if (getPitchViewer() != nullptr)
        for (juce::CommandID id = 0x302200; id <= 0x302225; ++id)
            if (SpectrogramViewer::isNoteEditorId (id) && !commandIDs.contains (id))
                commandIDs.add (id);
}

void MainComponent::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    // The viewer is asked first, in the same order as in perform, so a command's description and
    // its action come from the same place.
    if (auto* viewer = getPitchViewer(); viewer != nullptr && viewer->isNoteEditorCommand (commandID))
    {
        viewer->getNoteCommandInfo (commandID, result);
        return;
    }
    if (commands != nullptr)
        commands->getCommandInfo (commandID, result);
}

// False tells the caller that the command was not carried out here, which is also the answer when
// there is no commands object.
bool MainComponent::perform (const InvocationInfo& info)
{
    if (auto* viewer = getPitchViewer(); viewer != nullptr && viewer->isNoteEditorCommand (info.commandID))
        return viewer->performNoteCommand (info.commandID);
    return commands != nullptr && commands->perform (info);
}

void MainComponent::startPlaying()
{
    if (commands != nullptr)
        commands->startPlaying();
}

// Reached through the handler that the constructor registers with TimelineCommands, so scrolling
// requests from the timeline end up in the commands object.
void MainComponent::applyViewScrolling (juce::CommandID commandID, double time)
{
    if (commands != nullptr)
        commands->applyViewScrolling (commandID, time);
}

// Called by the mixer panel when it is shown. The follow-up is decided in WorkspaceCommands, which
// gets invokeLater as its way to send commands.
void MainComponent::mixerPageShown()
{
    auto* context = AppContext::getInstance();
    if (workspace == nullptr || context == nullptr)
        return;

    WorkspaceCommands::mixerPageShown (*workspace, *context, [this] (juce::CommandID id) { invokeLater (id); });
}

void MainComponent::invokeLater (juce::CommandID commandID)
{
    // The second argument makes the call asynchronous: the command runs from the message loop
    // after the current callback has returned, so it can change pages or viewers without
    // disturbing the code that asked for it.
    invoke (InvocationInfo (commandID), true);
}
