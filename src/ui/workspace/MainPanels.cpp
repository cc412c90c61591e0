/*
 * Stacks the overview, one main viewer and the optional bottom panel, and keeps their sizes in
 * step with the window and the chosen scales. updateLayout rebuilds the list of panes from what is
 * visible, paneGroup.layout then sets their bounds, and placePianoBar last cuts the piano strip
 * out of the viewer. A change of visibility or scale therefore has to come before updateLayout,
 * and a layout pass has to follow it. The chosen bottom scale and the shown one are kept apart, so
 * a panel shrunk for a low window can grow back.
 */
#include "ui/workspace/MainPanels.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "stems/StemsDataModel.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/MarkerLanes.h"
#include "ui/workspace/OverviewWaveformComponent.h"
#include "ui/workspace/WaveformWorkArea.h"

MainPanels::MainPanels (const juce::ValueTree& tree, DspDataModel& dsp, const WorkspacePages& pages)
    : makePianoBar (pages.pianoBar)
    , bottomPanel (&dsp, pages)
    , layoutTree (tree)
{
    auto& store = getDataModelStore();
    // The piano model is optional, unlike the models fetched with get: without it no listener is
    // registered and no piano bar is placed.
    pianoModel = store.tryGet<PianoBarDataModel>();

    paneGroup.orientation = 1;
    paneGroup.gap = 0;
    setName ("MainPanels");

    auto& transport = store.get<TransportModel>();
    auto& viewArea = store.get<ViewAreaDataModel>();
    auto& beats = store.get<BeatsDataModel>();
    auto& thumbnails = store.get<AudioThumbnailDataModel>();
    workArea = std::make_unique<WaveformWorkArea> (layoutTree, viewArea, dsp, transport, thumbnails, beats,
                                                   store.get<AudioDataModel>(), store.get<StemsDataModel>());
    MarkerLanes::install (*workArea);
    addAndMakeVisible (*workArea);

    if (pages.songSheetViewer)
        songSheetViewer = pages.songSheetViewer();
    // Added hidden, so the work area is the viewer shown at first. Both the factory and its result
    // may be empty.
    if (songSheetViewer != nullptr)
        addChildComponent (*songSheetViewer);

    // Built after the work area because it takes a pointer to that area's waveform view.
    overview = std::make_unique<OverviewWaveformComponent> (transport, store.get<SectionsDataModel>(), viewArea, beats,
                                                            thumbnails, &workArea->getWaveformView());
    addAndMakeVisible (*overview);

    if (pianoModel != nullptr)
    {
        pianoModel->addListener (this);
        // The component has no size yet, so the resized call inside returns at once; this only
        // creates the bar and adds it.
        if (pianoModel->shown.get())
            setPianoBarVisible (true);
    }

    addAndMakeVisible (bottomPanel);

    // Set before the stored page is shown, so a corrected page number is written back. The null
    // undo manager keeps tab changes out of the undo history.
    bottomPanel.onTabChanged = [this] (int index, const juce::String&)
    {
        if (layoutTree.isValid())
            layoutTree.setProperty (IDs::BottomPanelActiveTab, index, nullptr);
    };

    // bottomPanelShown is still false here, so the bottom panel is taken out again until
    // setBottomPanelVisible (true).
    updateLayout();
    resized();

    if (layoutTree.isValid())
        showStoredBottomPage();
}

MainPanels::~MainPanels()
{
    if (pianoModel != nullptr)
        pianoModel->removeListener (this);

    // layoutTree is declared after bottomPanel and so destroyed before it; a tab change during the
    // panel's destruction must not reach the tree.
    bottomPanel.onTabChanged = nullptr;
    paneGroup.clear();
}

//==============================================================================
int MainPanels::getOverviewHeight (float markerTracksScale) noexcept
{
    // The strip grows a third as fast as the lanes: a scale of 2.5 gives 1.5, or 60 pixels.
    const auto s = 1.0f + (markerTracksScale - 1.0f) / 3.0f;
    return juce::roundToInt ((float) overviewBaseHeight * s);
}

int MainPanels::getBottomPanelHeight (float scale) noexcept
{
    return juce::roundToInt ((float) bottomPanelBaseHeight * scale);
}

float MainPanels::getFittingBottomPanelScale (float chosen, int panelsHeight, int overviewHeight,
                                              int viewerMinimum) noexcept
{
    const auto room = panelsHeight - overviewHeight - viewerMinimum;
    if (getBottomPanelHeight (chosen) <= room)
        return chosen;
    // Chosen 2 with 700 pixels, an overview of 40 and a viewer minimum of 200 leaves 460, less
    // than the 520 wanted, so the scale becomes 460 / 260, about 1.77. The lower limit is the
    // chosen scale itself when that is below 1, which keeps the limits in order.
    return juce::jlimit (juce::jmin (1.0f, chosen), chosen, (float) room / (float) bottomPanelBaseHeight);
}

std::pair<juce::Rectangle<int>, juce::Rectangle<int>> MainPanels::splitForPianoBar (juce::Rectangle<int> viewer) noexcept
{
    // A viewer 300 high at y 40 keeps 236, with the bar at y 276; one only 50 high gives all of it
    // to the bar.
    const auto p = juce::jmin (viewer.getHeight(), pianoBarMaxHeight);
    return { viewer.withHeight (viewer.getHeight() - p),
             { viewer.getX(), viewer.getBottom() - p, viewer.getWidth(), p } };
}

//==============================================================================
void MainPanels::updateLayout()
{
    // Rebuilds the pane list from scratch but moves nothing: callers run a layout afterwards.
    paneGroup.clear();

    if (bottomPanelShown && bottomPanel.getParentComponent() != this)
        addAndMakeVisible (bottomPanel);
    else if (!bottomPanelShown && bottomPanel.getParentComponent() == this)
        removeChildComponent (&bottomPanel);

    const auto overviewHeight = getOverviewHeight (AppLookAndFeel::getMarkerTracksScale());
    // Equal minimum, maximum and preferred sizes fix the strip's height.
    paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (overview.get(), overviewHeight, overviewHeight,
                                                               overviewHeight));

    if (workArea->isVisible())
    {
        int minimum = 0, maximum = 0, preferred = 0;
        workArea->getPaneLimits (minimum, maximum, preferred);
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (workArea.get(), minimum, maximum, -preferred));
    }
    else if (songSheetViewer != nullptr && songSheetViewer->isVisible())
    {
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (songSheetViewer.get(), songSheetMinimumHeight, 10000,
                                                                   -songSheetProportion));
    }

    if (bottomPanelShown)
    {
        // Uses the shown scale, not the chosen one, so the pane's height matches the scale given
        // to the pages.
        const auto height = getBottomPanelHeight (shownBottomPanelScale);
        paneGroup.addItem (vrdn::PaneResizingGroup::makePaneItem (&bottomPanel, height, height, height));
    }
}

void MainPanels::resized()
{
    // At zero height the room would be negative and a chosen scale above 1 would drop to 1,
    // rescaling the pages for nothing.
    if (getHeight() == 0)
        return;

    // A bigger bottom panel than the window holds is shown smaller, never cut off.
    auto viewerMinimum = 0;
    if (workArea->isVisible())
    {
        int maximum = 0, preferred = 0;
        workArea->getPaneLimits (viewerMinimum, maximum, preferred);
    }
    else if (songSheetViewer != nullptr && songSheetViewer->isVisible())
    {
        viewerMinimum = songSheetMinimumHeight;
    }
    // Worked out from the chosen scale each time, so the panel grows back when the window does.
    const auto fitting = getFittingBottomPanelScale (
        bottomPanelScale, getHeight(), getOverviewHeight (AppLookAndFeel::getMarkerTracksScale()), viewerMinimum);
    if (fitting != shownBottomPanelScale)
    {
        shownBottomPanelScale = fitting;
        bottomPanel.setPagesScale (fitting);
        updateLayout();
    }

    paneGroup.layout (getLocalBounds());
    placePianoBar();
}

// Must follow a pane layout that has given the viewer its full bounds. Each call cuts the strip
// from the current bounds, so a second call without a layout between would shorten the viewer
// again.
void MainPanels::placePianoBar()
{
    juce::Component* viewer = nullptr;

    if (workArea->isVisible())
        viewer = workArea.get();
    else if (songSheetViewer != nullptr && songSheetViewer->isVisible())
        viewer = songSheetViewer.get();

    if (viewer == nullptr)
        return;

    if (pianoModel != nullptr && pianoModel->shown.get() && pianoBar != nullptr)
    {
        const auto [viewerBounds, barBounds] = splitForPianoBar (viewer->getBounds());
        pianoBar->setBounds (barBounds);
        viewer->setBounds (viewerBounds);
    }
}

// The bar is created on first showing and only detached when hidden, so showing it again reuses
// the same component. Its placement follows the model's shown value, not this argument.
void MainPanels::setPianoBarVisible (bool shown)
{
    if (shown)
    {
        if (pianoBar == nullptr && makePianoBar)
            pianoBar = makePianoBar();
        if (pianoBar != nullptr && pianoBar->getParentComponent() == nullptr)
            addAndMakeVisible (*pianoBar);
    }
    else if (pianoBar != nullptr)
    {
        removeChildComponent (pianoBar.get());
    }

    // Lays the panes out afresh, which returns the strip to the viewer when the bar goes.
    resized();
    repaint();
}

void MainPanels::pianoBarShownChanged (bool shown)
{
    setPianoBarVisible (shown);
}

//==============================================================================
void MainPanels::showWorkArea()
{
    if (workArea->isVisible())
        return;

    if (songSheetViewer != nullptr)
        songSheetViewer->setVisible (false);
    // Visibility changes before updateLayout, which picks the viewer's pane by it.
    workArea->setVisible (true);
    updateLayout();
    paneGroup.layout (paneGroup.getLastBounds());
    placePianoBar();

    if (layoutTree.isValid())
        layoutTree.setProperty (IDs::MainViewerDisplaying, getViewMode(), nullptr);
}

void MainPanels::showSongSheet()
{
    if (songSheetViewer == nullptr || songSheetViewer->isVisible())
        return;

    workArea->setVisible (false);
    // getViewMode has no state of its own and asks the work area, so the hidden work area is told
    // the mode too.
    setViewMode (3);
    songSheetViewer->setVisible (true);
    updateLayout();
    paneGroup.layout (paneGroup.getLastBounds());
    placePianoBar();

    if (layoutTree.isValid())
        layoutTree.setProperty (IDs::MainViewerDisplaying, 3, nullptr);
}

bool MainPanels::isSongSheetShowing() const
{
    return songSheetViewer != nullptr && songSheetViewer->isVisible();
}

int MainPanels::getViewMode() const
{
    return workArea->getViewMode();
}

void MainPanels::setViewMode (int mode)
{
    workArea->setViewMode (mode);
}

void MainPanels::setOverviewLensVisible (bool visible)
{
    overview->setRegionMarkerVisible (visible);
}

void MainPanels::setLayoutTree (const juce::ValueTree& tree)
{
    // Replaced before the page is shown, so that onTabChanged writes to the new tree. An invalid
    // tree shows page 0 and stores nothing.
    layoutTree = tree;
    showStoredBottomPage();
    workArea->setLayoutTree (layoutTree);
}

void MainPanels::showStoredBottomPage()
{
    // A page number beyond the pages (a hand-edited song, another version) would select no page
    // at all and store that: it shows the nearest page instead.
    const auto stored = layoutTree.isValid() ? (int) layoutTree.getProperty (IDs::BottomPanelActiveTab, 0) : 0;
    bottomPanel.showTab (juce::jlimit (0, BottomPanelContent::numPages - 1, stored));
}

void MainPanels::setBottomPanelVisible (bool shown)
{
    bottomPanelShown = shown;
    // resized rebuilds the panes only when the fitting scale changes, so the new visibility needs
    // this call of its own.
    updateLayout();
    resized();
}

void MainPanels::setBottomPanelScale (float scale)
{
    bottomPanelScale = scale;
    // Starts from the chosen scale; resized below lowers it if the window is too low. The indent
    // keeps following the chosen scale.
    shownBottomPanelScale = scale;
    bottomPanel.setIndent (scale > 1.0f ? 2 : 5);
    bottomPanel.setPagesScale (scale);
    updateLayout();
    resized();
}

void MainPanels::setPanelsEnabled (bool enabled)
{
    overview->setEnabled (enabled);
    workArea->setEnabled (enabled);
    if (songSheetViewer != nullptr)
        songSheetViewer->setEnabled (enabled);

    // Panels are switched one by one, which leaves the piano bar untouched. A page not named here
    // keeps its state, so a new song-dependent page has to be added.
    for (auto page : { BottomPanelContent::toolsPage, BottomPanelContent::analyzersPage, BottomPanelContent::mixerPage,
                       BottomPanelContent::pitchesPage })
        bottomPanel.getPage (page).setEnabled (enabled);
}
