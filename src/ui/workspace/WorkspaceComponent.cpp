/*
 * Arranges the main panels, a splitter and the side panel, and keeps their state in step with the
 * stored layout. The side panel's content is a single component that lives either in the pane
 * group, when docked, or in the sliding panel; setSidePanelDocked moves it between them. Two trees
 * are in play: setLayoutTree swaps layoutTree with the song, while settingsLayoutTree stays on the
 * tree given to the constructor and holds the panel choices. Callbacks from the pane group, the
 * waveform view, the audio model and the scale settings lead back into this class, and the
 * destructor detaches them.
 */
#include "ui/workspace/WorkspaceComponent.h"

#include "ui/workspace/OverviewWaveformComponent.h"
#include "ui/workspace/WaveformWorkArea.h"

#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/DataModelStore.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "stems/StemsDataModel.h"
#include "document/Identifiers.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/workspace/WaveformView.h"

// Binds the stored choices first, then adds the children, then applies the choices to them. The
// side panel's width has to be repaired before setupSidePanel, which uses it for the first layout.
WorkspaceComponent::WorkspaceComponent (juce::ValueTree& tree, AudioDataModel& audio, DspDataModel& dsp,
                                        TransportModel*, const WorkspacePages& pages)
    : layoutTree (tree)
    , audioModel (audio)
    , panels (tree, dsp, pages)
    , sidePanelContent (pages)
    , settingsLayoutTree (tree)
{
    paneGroup.orientation = 0;
    paneGroup.gap = 0;

    bottomPanelVisible.referTo (settingsLayoutTree, IDs::IsBottomPanelVisible, nullptr, true);
    sidePanelDocked.referTo (settingsLayoutTree, IDs::IsSidePanelDocked, nullptr, true);
    sidePanelWidth.referTo (settingsLayoutTree, IDs::SidePanelWidth, nullptr, defaultSidePanelWidth);

    // The raw property is read because the cached value would hide whether anything was stored. A
    // missing or out-of-range width is written back in repaired form.
    const auto stored = settingsLayoutTree.getProperty (IDs::SidePanelWidth);
    const auto repaired = repairSidePanelWidth (stored);
    if (stored.isVoid() || (int) stored != repaired)
        sidePanelWidth = repaired;

    audioModel.addListener (this);

    addAndMakeVisible (panels);
    addAndMakeVisible (splitterBar);
    addAndMakeVisible (sidePanelContent);

    paneGroup.onLayout = [this] { storeSidePanelWidthIfChanged(); };

    // The viewer follows what the player plays: the waveform view for the song's audio, the stems
    // view for the stem mixer; the pitch viewer and the song sheet stay where they are.
    panels.getWorkArea().getWaveformView().onMainViewerRequested = [this] (int viewer)
    {
        const auto& workArea = panels.getWorkArea();
        const auto mode = workArea.getViewMode();

        if (workArea.isVisible() && (mode == 0 || mode == 1))
            showMainViewer (viewer);
    };

    // The default is also written to the tree, so that the property exists from here on even if
    // nobody ever toggles the panel.
    panels.setBottomPanelVisible (bottomPanelVisible.get());
    bottomPanelVisible = bottomPanelVisible.get();
    if (!settingsLayoutTree.hasProperty (IDs::IsBottomPanelVisible))
        settingsLayoutTree.setProperty (IDs::IsBottomPanelVisible, bottomPanelVisible.get(), nullptr);

    setupSidePanel();

    // Before any song the viewer is kept in the settings; the work area cannot stand for the song sheet.
    if (getMainViewerDisplaying() == 3 && canShowSongSheet())
        showMainViewer (3);

    // The listener reports only later changes, so audio that is already loaded has to be checked
    // for here. Either a memory source or a stem mixer counts.
    setPanelsEnabled (audioModel.memorySource != nullptr || audioModel.stemMixer != nullptr);

    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    setBottomPanelScale (settings != nullptr ? settings->getBottomPanelScaleFactor() : 1.0f);

    // Remembered so that the destructor unregisters from the same object without asking the
    // context again, which may have changed by then.
    scaleSettings = settings;
    if (scaleSettings != nullptr)
        scaleSettings->addScaleListener (this);
}

// Undoes the connections while all members still exist. The layout callback goes before the pane
// group is cleared, so that no width is stored during teardown, and the sliding panel lets go of
// sidePanelContent, which is a member of this class.
WorkspaceComponent::~WorkspaceComponent()
{
    if (scaleSettings != nullptr)
        scaleSettings->removeScaleListener (this);
    audioModel.removeListener (this);
    paneGroup.onLayout = nullptr;
    panels.getWorkArea().getWaveformView().onMainViewerRequested = nullptr;
    paneGroup.clear();
    slidingPanel.setContentComponent (nullptr);
}

// The result is false as soon as one model is missing. The constructor takes the audio and DSP
// models by reference, so their presence has to be settled before it is called.
bool WorkspaceComponent::hasRequiredModels (const DataModelStore& store)
{
    return store.tryGet<AudioDataModel>() != nullptr && store.tryGet<DspDataModel>() != nullptr
           && store.tryGet<TransportModel>() != nullptr && store.tryGet<ViewAreaDataModel>() != nullptr
           && store.tryGet<AudioThumbnailDataModel>() != nullptr && store.tryGet<BeatsDataModel>() != nullptr
           && store.tryGet<StemsDataModel>() != nullptr && store.tryGet<SectionsDataModel>() != nullptr
           && store.tryGet<ChordsDataModel>() != nullptr && store.tryGet<NotesDataModel>() != nullptr
           && store.tryGet<KeyTrainerDataModel>() != nullptr && store.tryGet<PhraseTrainerDataModel>() != nullptr;
}

// Strings are accepted because a tree read from XML holds its properties as text. Text without a
// number converts to 0 and is then raised to the limit; a missing value or another type, such as a
// boolean, gives the default instead.
int WorkspaceComponent::repairSidePanelWidth (const juce::var& stored)
{
    if (stored.isVoid() || !(stored.isInt() || stored.isInt64() || stored.isDouble() || stored.isString()))
        return defaultSidePanelWidth;

    return juce::jlimit (minimumSidePanelWidth, maximumSidePanelWidth, (int) stored);
}

//==============================================================================
void WorkspaceComponent::setupSidePanel()
{
    // The parent check keeps a repeated call from adding the sliding panel again.
    if (slidingPanel.getParentComponent() != this)
        addAndMakeVisible (slidingPanel);

    setSidePanelDocked (sidePanelDocked.get());
    slidingPanel.onPinClicked = [this] { setSidePanelDocked (true); };
    // Dismissing only hides the sliding panel; the stored docked choice stays as it is.
    slidingPanel.onDismissClicked = [this] { slidingPanel.setPanelShowing (false); };
}

bool WorkspaceComponent::hasSidePanelPages() const
{
    return sidePanelContent.getNumTabs() > 0;
}

// Rebuilds the pane group for one of three cases: no pages, undocked or docked. The group is
// cleared and refilled each time, as its items differ: the main panels alone, or the panels, the
// splitter and the side panel. The choice is stored last, and not at all when there are no pages.
void WorkspaceComponent::setSidePanelDocked (bool docked)
{
    if (!hasSidePanelPages())
    {
        // A side panel without pages would only be an empty column: it stays closed, and the
        // stored choice is kept for when there are pages to show.
        removeChildComponent (&sidePanelContent);
        removeChildComponent (&splitterBar);
        slidingPanel.setContentComponent (nullptr);
        slidingPanel.setVisible (false);
        paneGroup.clear();
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (&panels, 200, 10000, -100));
        resized();
        return;
    }

    if (!docked)
    {
        removeChildComponent (&sidePanelContent);
        removeChildComponent (&splitterBar);
        slidingPanel.setContentComponent (&sidePanelContent, false);
        // The sliding panel is made wider than the stored width by a fixed extra, so the width
        // that the user set for the docked panel is carried over.
        slidingPanel.setPanelWidth (sidePanelWidth.get() + slidingPanelExtraWidth);
        paneGroup.clear();
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (&panels, 200, 10000, -100));
        // This lays the group out in its previous bounds, so the main panels take over the space
        // that the splitter and the side panel had.
        paneGroup.layout (paneGroup.getLastBounds());
        slidingPanel.setBounds (slidingPanel.calculateBoundsInParent (getLocalBounds()));
    }
    else
    {
        // The sliding panel has to release the content before this component adopts it below. On
        // the first call the content was never in there, and the block is skipped.
        if (slidingPanel.getContentComponent() == &sidePanelContent)
        {
            slidingPanel.setVisible (false);
            slidingPanel.setContentComponent (nullptr);
            slidingPanel.setPanelShowing (false);
        }

        addAndMakeVisible (sidePanelContent);
        addAndMakeVisible (splitterBar);

        // The group keeps a fixed item at its current width: the content comes back at the stored
        // width, not at the sliding panel's inner width (which would widen it by 5 with every dock).
        sidePanelContent.setSize (sidePanelWidth.get(), sidePanelContent.getHeight());
        paneGroup.clear();
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (&panels, 200, 10000, -100));
        paneGroup.addItem (
            vrdn::PaneResizingGroup::makePaneItem (&splitterBar, splitterWidth, splitterWidth, splitterWidth));
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (&sidePanelContent, minimumSidePanelWidth,
                                                                   maximumSidePanelWidth, sidePanelWidth.get()));
        resized();
    }

    // Also writes when the property is missing, so a default becomes an explicit entry.
    if (sidePanelDocked.get() != docked || !settingsLayoutTree.hasProperty (IDs::IsSidePanelDocked))
        settingsLayoutTree.setProperty (IDs::IsSidePanelDocked, docked, nullptr);
}

// Runs after each layout of the pane group, which is how dragging the splitter reaches the stored
// width.
void WorkspaceComponent::storeSidePanelWidthIfChanged()
{
    // Only the docked panel's width is stored: undocked, the content has the sliding panel's inner width.
    if (sidePanelContent.getParentComponent() != this)
        return;

    const auto width = sidePanelContent.getWidth();
    if (width != sidePanelWidth.get() || !settingsLayoutTree.hasProperty (IDs::SidePanelWidth))
        settingsLayoutTree.setProperty (IDs::SidePanelWidth, width, nullptr);
}

// Updates the panel and then the tree, so the choice is restored by the constructor next time.
void WorkspaceComponent::setBottomPanelVisible (bool visible)
{
    panels.setBottomPanelVisible (visible);
    if (bottomPanelVisible.get() != visible || !settingsLayoutTree.hasProperty (IDs::IsBottomPanelVisible))
        settingsLayoutTree.setProperty (IDs::IsBottomPanelVisible, visible, nullptr);
}

//==============================================================================
void WorkspaceComponent::showMainViewer (int viewer)
{
    if (viewer == 3)
    {
        panels.showSongSheet();
        panels.setOverviewLensVisible (false);
        return;
    }

    panels.showWorkArea();
    panels.setOverviewLensVisible (true);
    panels.setViewMode (viewer);
    panels.getBottomPanel().showTab (viewer);
}

// An invalid tree or a missing property counts as viewer 0.
int WorkspaceComponent::getMainViewerDisplaying() const
{
    return layoutTree.isValid() ? (int) layoutTree.getProperty (IDs::MainViewerDisplaying, 0) : 0;
}

bool WorkspaceComponent::canShowSongSheet()
{
    return panels.getSongSheetViewer() != nullptr && !panels.isSongSheetShowing();
}

// Switches to another song's layout. The tree is handed to the panels before a viewer is chosen,
// so that they already work on the new one. Panel visibility and side panel width are not
// affected, as they are bound to settingsLayoutTree.
void WorkspaceComponent::setLayoutTree (const juce::ValueTree& tree)
{
    layoutTree = tree;
    panels.setLayoutTree (tree);

    if (getMainViewerDisplaying() == 3)
    {
        auto* context = AppContext::getInstance();
        // The song sheet is opened by its command and not by showMainViewer. The second argument
        // makes the call asynchronous, so it runs after this method has returned; without a
        // command manager nothing is opened.
        if (auto* manager = context != nullptr ? context->getCommandManager() : nullptr)
            manager->invokeDirectly (showSongSheetCommand, true);
    }
    else
    {
        // The previous song may have left the song sheet showing, and the lens hidden with it.
        panels.showWorkArea();
        panels.setOverviewLensVisible (true);
    }

    // Makes sure that a valid tree has a Layout child. The null undo manager keeps this from
    // becoming an undo step.
    if (layoutTree.isValid() && !layoutTree.getChildWithName (IDs::Layout).isValid())
        layoutTree.appendChild (juce::ValueTree (IDs::Layout), nullptr);
}

void WorkspaceComponent::setBottomPanelScale (float scale)
{
    panels.setBottomPanelScale (scale);
}

// JUCE does not call resized() on a component whose size is unchanged, so the panels and the work
// area are told directly to work out their rows again.
void WorkspaceComponent::relayoutForTrackScale()
{
    panels.updateLayout();
    panels.resized();
    panels.getWorkArea().resized();
}

void WorkspaceComponent::bottomPanelScaleChanged (float scale)
{
    setBottomPanelScale (scale);
}

void WorkspaceComponent::markerTracksScaleChanged (float scale)
{
    if (scale == AppLookAndFeel::getMarkerTracksScale())
        return;

    // The scale is set before the layout, so that code reading it during the layout gets the new
    // value. The check above saves a full layout when nothing changed.
    AppLookAndFeel::setMarkerTracksScale (scale);
    relayoutForTrackScale();
}

void WorkspaceComponent::setPanelsEnabled (bool enabled)
{
    panels.setPanelsEnabled (enabled);
    // The page is looked up by its title and may be absent, in which case only the main panels
    // change.
    if (auto* songInfo = sidePanelContent.findPage ("Song Info"))
        songInfo->setEnabled (enabled);
}

//==============================================================================
void WorkspaceComponent::performSidePanelCommand (std::optional<bool> explicitState)
{
    if (!hasSidePanelPages())
        return;

    if (isSidePanelDocked())
    {
        setSidePanelDocked (explicitState.value_or (false));
        return;
    }

    slidingPanel.setPanelShowing (explicitState.value_or (!slidingPanel.isPanelShowing()));
}

void WorkspaceComponent::performDockSidePanelCommand (std::optional<bool> explicitState)
{
    // No state means dock here, not toggle. The case without pages is dealt with inside
    // setSidePanelDocked.
    setSidePanelDocked (explicitState.value_or (true));
}

void WorkspaceComponent::performBottomPanelCommand (std::optional<bool> explicitState)
{
    setBottomPanelVisible (explicitState.value_or (!isBottomPanelVisible()));
}

//==============================================================================
void WorkspaceComponent::resized()
{
    // The sliding panel is not part of the group, so this call does not place it.
    paneGroup.layout (getLocalBounds());
}

void WorkspaceComponent::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource> source, double,
                                                      bool, AudioLoadStatus)
{
    // Losing the source disables the panels, and gaining one enables them; the other arguments are
    // not used.
    setPanelsEnabled (source != nullptr);
}
