/*
 * Builds the timeline work area and keeps it in order: a bar ruler, marker lanes with headers,
 * reference lanes, and a main view that is either the waveform or the pitch viewer. A lane kind is
 * an index shared by the arrays of lanes, headers, visibility and enabled flags; resized() turns
 * that state into bounds through WorkAreaLayout::compute. Model notices bind marker trees to their
 * lanes, and new audio drops the reference lanes and fetches the shown song's undo manager again.
 * The focused lane may be the first command target, so it is forgotten before it is hidden,
 * removed or destroyed.
 */
#include "ui/workspace/WaveformWorkArea.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "settings/AppSettings.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/markers/MarkerTrack.h"
#include "models/PianoBarDataModel.h"
#include "transcription/PitchDataModel.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "ui/pitchviewer/keyboards/PianoVertical.h"
#include "ui/workspace/AudioTrackHeader.h"
#include "ui/workspace/PitchViewerHeader.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/TrackBaseComponent.h"
#include "ui/workspace/TrackHeader.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/waveOverlay.h"

namespace detail
{
/** The settings key and default of each lane kind's visibility. */
struct LaneVisibilityKey
{
    // Only the address is stored, so filling the table does not read an Identifier that may not
    // have been constructed yet during static initialisation.
    const juce::Identifier* key;
    bool shownByDefault;
};

// The row number is the lane kind: the constructor ties visibility[kind] to row kind. Reordering
// the rows would tie a lane to another lane's setting.
const LaneVisibilityKey laneVisibilityKeys[WorkAreaLayout::numLaneKinds] = {
    { &IDs::IsTimeSignatureTrackVisible, false }, { &IDs::IsSectionTrackVisible, true },
    { &IDs::IsChordTrackVisible, true },          { &IDs::IsNoteTrackVisible, false },
    { &IDs::IsControllerTrackVisible, false },    { &IDs::IsSubSectionTrackVisible, false },
    { &IDs::IsLyricTrackVisible, false },
};

// The fallback is returned in three cases: there is no application context, it has no settings, or
// the settings tree lacks the key.
bool readAppSetting (const juce::Identifier& key, bool fallback)
{
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            return settings->appSettings.getProperty (key, fallback);

    return fallback;
}
} // namespace detail

/** Hands every mouse event inside the work area (itself included) to its handlers. */
class WaveformWorkArea::DescendantMouseRouter : public juce::MouseListener
{
public:
    explicit DescendantMouseRouter (WaveformWorkArea& area) : owner (area) {}

    void mouseMove (const juce::MouseEvent& event) override { owner.handleMouseMove (event); }
    void mouseDown (const juce::MouseEvent& event) override { owner.handleMouseDown (event); }
    void mouseDrag (const juce::MouseEvent& event) override { owner.handleMouseDrag (event); }
    void mouseUp (const juce::MouseEvent& event) override { owner.handleMouseUp (event); }

private:
    WaveformWorkArea& owner;
};

//==============================================================================
WaveformWorkArea::WaveformWorkArea (juce::ValueTree layoutSettings, ViewAreaDataModel& view, DspDataModel& dsp,
                                    TransportModel& transportModel, AudioThumbnailDataModel& thumbnails,
                                    BeatsDataModel& beatModel, AudioDataModel& audioModel, StemsDataModel& stemsModel)
    : layoutTree (layoutSettings), viewArea (view), transport (transportModel), beats (beatModel), audio (audioModel),
      stems (stemsModel), sections (getDataModelStore().get<SectionsDataModel>()),
      chords (getDataModelStore().get<ChordsDataModel>()), notes (getDataModelStore().get<NotesDataModel>()),
      scrollbar (view)
{
    juce::ignoreUnused (dsp);
    setName ("WaveformWorkArea");

    // Lane visibility is an application setting: it stays with the settings tree of construction.
    for (int kind = 0; kind < WorkAreaLayout::numLaneKinds; ++kind)
        visibility[(size_t) kind].referTo (layoutTree, *detail::laneVisibilityKeys[kind].key, nullptr,
                                           detail::laneVisibilityKeys[kind].shownByDefault);

    setOpaque (true);

    waveformView = std::make_unique<WaveformView> (viewArea, transport, thumbnails, beats, audio, stems);
    waveformView->setStemsAsMono (detail::readAppSetting (IDs::StemsAsMono, true));
    mainView = waveformView.get();
    addAndMakeVisible (*waveformView);

    // The ruler is made before the line drawer and the overlay because both are handed it; the
    // destructor releases it after them for the same reason.
    barTrack = std::make_unique<BarTrack> (viewArea, transport, beats);
    addAndMakeVisible (*barTrack);
    barTrack->toBack();
    waveformView->attachBarLineDrawer (*waveformView, barTrack.get());

    addAndMakeVisible (scrollbar);
    scrollbar.setRangeLimits (viewArea.totalRange.get(), juce::dontSendNotification);
    scrollbar.registerWithViewArea();
    waveformView->setScrollbar (&scrollbar);

    overlay = std::make_unique<waveOverlay> (*barTrack, viewArea, transport);
    addAndMakeVisible (*overlay);
    // Children added later without this flag are placed beneath it, so new lanes and headers do
    // not cover the overlay.
    overlay->setAlwaysOnTop (true);

    setupTrackHeaders();
    setupPitchViewer();

    // Has to stay below the two setup calls, because setStemsColorBackground also lays out the
    // stem rows of audioHeader.
    const auto colouredStems = detail::readAppSetting (IDs::StemsColorBg, true);
    if (colouredStems != waveformView->getStemsColorBg())
        setStemsColorBackground (colouredStems);

    waveformView->setStemHeaders (audioHeader.get());

    sections.addListener (this);
    chords.addListener (this);
    notes.addListener (this);
    audio.addListener (this);
    // Unlike the other models this one may be absent, so it is held as a pointer and tested
    // wherever it is used.
    if ((controllers = getDataModelStore().tryGet<ControllersDataModel>()) != nullptr)
        controllers->addListener (this);

    // Visits each of the seven kinds once, with sub-sections (5) straight after sections (1) and
    // lyrics (6) before controllers (4). Each value is handed back as it was read, so the pass
    // brings components in line with the settings without changing what is shown.
    for (const auto kind : { 0, 1, 5, 2, 3, 6, 4 })
    {
        applyTrackVisibility (kind, visibility[(size_t) kind].get());
        resized();
    }

    setViewMode (layoutTree.getProperty (IDs::MainViewerDisplaying, 0));

    mouseRouter = std::make_unique<DescendantMouseRouter> (*this);
    addMouseListener (mouseRouter.get(), true);
}

WaveformWorkArea::~WaveformWorkArea()
{
    // Goes first, so no mouse event reaches the handlers while the children they work with are
    // being destroyed.
    removeMouseListener (mouseRouter.get());

    // The command manager must get its main target back while the focused lane still exists.
    if (focusedLane != nullptr)
        forgetFocusedTrack (focusedLane);

    // The view keeps a plain pointer to audioHeader, which is destroyed before the view further
    // down.
    waveformView->setStemHeaders (nullptr);
    // The scrollbar is a member and outlives this body. Its own destructor unregisters again,
    // which its registered flag turns into a no-op.
    scrollbar.unregisterFromViewArea();

    sections.removeListener (this);
    chords.removeListener (this);
    notes.removeListener (this);
    audio.removeListener (this);
    if (controllers != nullptr)
        controllers->removeListener (this);

    // A reference header was given a plain pointer to its lane's component, so the headers go
    // before the lanes. Clearing referenceTracks gives up only this object's share of each track.
    referenceHeaders.clear();
    referenceTracks.clear();
    pitchHeader.reset();
    pitchViewer.reset();
    audioHeader.reset();

    for (auto& header : laneHeaders)
        header.reset();

    for (auto& lane : lanes)
        lane.reset();

    // The ruler is the last to go: the lanes, the overlay and the waveform view's line drawer were
    // all given it.
    barsHeader.reset();
    overlay.reset();
    waveformView.reset();
    barTrack.reset();
}

//==============================================================================
bool WaveformWorkArea::isTrackVisible (int kind) const
{
    return juce::isPositiveAndBelow (kind, WorkAreaLayout::numLaneKinds) && visibility[(size_t) kind].get();
}

// A kind out of range changes no lane, but the layout is still run.
void WaveformWorkArea::setTrackVisible (int kind, bool visible)
{
    if (juce::isPositiveAndBelow (kind, WorkAreaLayout::numLaneKinds))
        applyTrackVisibility (kind, visible);

    resized();
}

// Expects a valid kind and does no layout, so the caller has to run resized() afterwards for the
// rows to close up or make room.
void WaveformWorkArea::applyTrackVisibility (int kind, bool visible)
{
    if (auto& header = laneHeaders[(size_t) kind])
        header->setVisible (visible);

    if (auto& lane = lanes[(size_t) kind])
    {
        lane->getComponent().setVisible (visible);

        // A hidden lane takes no edit commands: they would change markers the user cannot see.
        if (!visible)
            forgetFocusedTrack (&lane->getComponent());
    }

    // Stored even when the slot is empty, so that installLane can apply it to a lane that arrives
    // later. The assignment writes through to the settings tree the value was bound to in the
    // constructor.
    visibility[(size_t) kind] = visible;
}

WorkAreaLane* WaveformWorkArea::getLane (int kind) const
{
    return juce::isPositiveAndBelow (kind, WorkAreaLayout::numLaneKinds) ? lanes[(size_t) kind].get() : nullptr;
}

TrackHeader* WaveformWorkArea::getLaneHeader (int kind) const
{
    return juce::isPositiveAndBelow (kind, WorkAreaLayout::numLaneKinds) ? laneHeaders[(size_t) kind].get() : nullptr;
}

// Puts a lane into the slot of its kind, replacing the one there; a null lane just empties the
// slot. The new lane takes over the visibility and enabled state remembered for the kind, whatever
// happened while the slot was empty.
void WaveformWorkArea::installLane (int kind, std::unique_ptr<WorkAreaLane> lane)
{
    if (!juce::isPositiveAndBelow (kind, WorkAreaLayout::numLaneKinds))
        return;

    auto& slot = lanes[(size_t) kind];

    // The old component has to leave the command target and the child list now, because the move
    // assignment below destroys its lane.
    if (slot != nullptr)
    {
        forgetFocusedTrack (&slot->getComponent());
        removeChildComponent (&slot->getComponent());
    }

    // The old header goes before the lane it belongs to.
    laneHeaders[(size_t) kind].reset();
    slot = std::move (lane);

    if (slot == nullptr)
    {
        resized();
        return;
    }

    auto& component = slot->getComponent();
    slot->attachBarTrack (*barTrack);
    // Added without being shown; applyTrackVisibility below decides whether it appears.
    addChildComponent (component);
    component.setEnabled (laneEnabled[(size_t) kind]);
    // Passing false raises the overlay without taking the keyboard focus.
    overlay->toFront (false);

    installLaneMenu (kind);
    applyTrackVisibility (kind, visibility[(size_t) kind].get());
    resized();
}

//==============================================================================
void WaveformWorkArea::setViewMode (int mode)
{
    // A number that names no viewer (a hand-edited or damaged song file) shows the waveform.
    if (mode < waveformMode || mode > songSheetMode)
        mode = waveformMode;

    auto mixAvailable = true;

    // A song tree without the externalStem property counts as having a mix. With no context, one
    // that is shutting down, or no shown song, only the memorySource test below decides.
    if (auto* context = AppContext::getInstance(); context != nullptr && !context->isShuttingDown())
        if (auto* song = context->getShownSongDocument())
            mixAvailable = !(bool) song->getSongTree().getProperty (IDs::externalStem, false);

    if (audio.memorySource == nullptr)
        mixAvailable = false;

    // The request is compared before any fallback is applied. With the stems shown and no mix
    // available, asking for the waveform enters this block again and ends at the stems once more.
    if (mode != viewMode)
    {
        viewMode = mode;

        // The song sheet skips this part, so mainView and the visibility of both viewers and their
        // headers stay as the last viewer left them.
        if (mode != songSheetMode)
        {
            // Without a mix a request for the waveform becomes the stems view, and the steps below
            // see only the replaced mode.
            if (!mixAvailable && viewMode == waveformMode)
                viewMode = stemsMode;

            // The pitch viewer takes the waveform's place; without one the waveform stays.
            const auto pitches = viewMode == pitchesMode && pitchViewer != nullptr;
            mainView = pitches ? static_cast<juce::Component*> (pitchViewer.get()) : waveformView.get();
            waveformView->setVisible (!pitches);
            audioHeader->setVisible (!pitches);
            // Relies on pitchHeader existing whenever pitchViewer does, as resized() also does.
            if (pitchViewer != nullptr)
            {
                pitchViewer->setVisible (pitches);
                pitchHeader->setVisible (pitches);
            }
            waveformView->setViewMode (viewMode);
            resized();

            // The viewer's note keys work at once, without a click into it first.
            if (pitches && pitchViewer->isShowing())
                pitchViewer->grabKeyboardFocus();
        }

        if (auto* manager = TimelineCommands::getCommandManager())
            manager->commandStatusChanged();
    }

    // Saves viewMode rather than the request, so a fallback to the stems is what the song
    // remembers, and passes no undo manager, so Undo does not revert it. This and the callback run
    // even when the mode is unchanged: after setLayoutTree the new tree and the listener still
    // need the mode and the new song's mixAvailable.
    layoutTree.setProperty (IDs::MainViewerDisplaying, mode == songSheetMode ? songSheetMode : viewMode, nullptr);

    if (onViewModeChanged)
        onViewModeChanged (mode == songSheetMode ? songSheetMode : viewMode, mixAvailable);
}

// Moves to another song's layout tree and blocks editing until enableLaneGroups reports what may
// be edited. The flags are cleared for empty slots too, so a lane installed in the meantime starts
// disabled. Lane visibility is not bound again and stays with the tree of construction.
void WaveformWorkArea::setLayoutTree (juce::ValueTree tree)
{
    layoutTree = tree;

    barTrack->waitForSongsGrid();
    barsHeader->setEnabled (false);

    for (int kind = 0; kind < WorkAreaLayout::numLaneKinds; ++kind)
    {
        // The lyric lane itself waits for nothing: only its header does.
        if (kind != WorkAreaLayout::lyricLane)
        {
            laneEnabled[(size_t) kind] = false;

            if (auto& lane = lanes[(size_t) kind])
                lane->getComponent().setEnabled (false);
        }

        headerEnabled[(size_t) kind] = false;

        if (auto& header = laneHeaders[(size_t) kind])
            header->setEnabled (false);
    }

    if (pitchViewer != nullptr)
        pitchViewer->resetForSong();

    setViewMode (layoutTree.getProperty (IDs::MainViewerDisplaying, 0));
}

// The first four arguments say "hidden" and are inverted, while lyricsEnabled is used as it is.
// For example (false, true, false, false, true) disables the time signature and chord lanes and
// enables the ruler and all other lanes. Only the enabled state changes, not the visibility.
void WaveformWorkArea::enableLaneGroups (bool barsHidden, bool timeSigsAndChordsHidden, bool sectionsHidden,
                                         bool notesAndControllersHidden, bool lyricsEnabled)
{
    barTrack->setTakesEditsForSong (!barsHidden);
    barsHeader->setEnabled (!barsHidden);

    using L = WorkAreaLayout;
    const std::pair<int, bool> groups[] = {
        { L::timeSignatureLane, !timeSigsAndChordsHidden }, { L::chordLane, !timeSigsAndChordsHidden },
        { L::sectionLane, !sectionsHidden },                { L::subSectionLane, !sectionsHidden },
        { L::noteLane, !notesAndControllersHidden },        { L::controllerLane, !notesAndControllersHidden },
        { L::lyricLane, lyricsEnabled },
    };

    for (const auto& [kind, enabled] : groups)
    {
        // Both flags are kept apart from the components, so the state is known even where the slot
        // is empty.
        laneEnabled[(size_t) kind] = enabled;
        headerEnabled[(size_t) kind] = enabled;

        if (auto& lane = lanes[(size_t) kind])
            lane->getComponent().setEnabled (enabled);

        if (auto& header = laneHeaders[(size_t) kind])
            header->setEnabled (enabled);
    }
}

//==============================================================================
void WaveformWorkArea::addReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track, const juce::String& title)
{
    if (track == nullptr || track->getComponent() == nullptr)
        return;

    auto* component = track->getComponent();
    // referenceTracks and referenceHeaders run in parallel: the same index is the same lane.
    // resized() and removeReferenceTrack depend on it, so entries are added and erased in pairs.
    referenceTracks.push_back (track);
    auto header = std::make_shared<TrackHeader> (title, component, true, false, juce::String());
    referenceHeaders.push_back (header);

    // A reference marker lane draws the song's bar lines and shows the ruler's drag guide, as the
    // song's own lanes do.
    if (auto* markerLane = dynamic_cast<MarkerTrack*> (component))
        markerLane->attachBarTrack (barTrack.get());

    addAndMakeVisible (component);
    addAndMakeVisible (*header);
    overlay->toFront (false);
    resized();
}

// The track is taken by value on purpose of lifetime: dropReferenceTracks passes the vector's own
// front element, and this copy keeps the track alive after its entry is erased.
void WaveformWorkArea::removeReferenceTrack (std::shared_ptr<ExtraMarkerTrack> track)
{
    const auto found = std::find (referenceTracks.begin(), referenceTracks.end(), track);

    // A null or unknown track is ignored.
    if (track == nullptr || found == referenceTracks.end())
        return;

    // Taken before anything is erased, because the header is found only by this position.
    const auto index = (size_t) std::distance (referenceTracks.begin(), found);

    if (auto* component = track->getComponent())
    {
        if (focusedLane != nullptr && component == focusedLane)
            forgetFocusedTrack (focusedLane);

        removeChildComponent (component);
    }

    removeChildComponent (referenceHeaders[index].get());
    referenceHeaders.erase (referenceHeaders.begin() + (std::ptrdiff_t) index);
    // The iterator is still valid here, since only the header vector has been changed so far.
    referenceTracks.erase (found);
    resized();
}

void WaveformWorkArea::dropReferenceTracks()
{
    // Ends because each call erases the front entry: addReferenceTrack stores no null track, so
    // the front one is always found.
    while (!referenceTracks.empty())
        removeReferenceTrack (referenceTracks.front());
}

//==============================================================================
void WaveformWorkArea::zoomTo (double factor)
{
    // The pitch viewer zooms around its own pointer; the hidden waveform view's is stale. Without
    // the pitch viewer every mode zooms the waveform view.
    if (viewMode == pitchesMode && pitchViewer != nullptr)
        pitchViewer->setZoomLevels (factor, pitchViewer->getVerticalZoom());
    else
        waveformView->zoomTo (factor);
}

void WaveformWorkArea::zoomIn()
{
    // The factor is the visible share of the song: 30 s shown out of 120 s is 0.25. Zooming in
    // means a smaller factor, and resetZoom's 1.0 shows the whole song.
    zoomTo (WorkAreaLayout::getZoomInFactor (viewArea.visibleRange.get().getLength(),
                                             viewArea.totalRange.get().getLength()));
}

void WaveformWorkArea::zoomOut()
{
    zoomTo (WorkAreaLayout::getZoomOutFactor (viewArea.visibleRange.get().getLength(),
                                              viewArea.totalRange.get().getLength()));
}

void WaveformWorkArea::resetZoom()
{
    zoomTo (1.0);
}

void WaveformWorkArea::setStemsColorBackground (bool coloured)
{
    if (coloured == waveformView->getStemsColorBg())
        return;

    waveformView->setStemsColorBg (coloured);
    // Follows the view's change; the early return above spares both steps when the value is
    // already set.
    audioHeader->relayoutStemRows (coloured);
}

void WaveformWorkArea::refreshAllTrackColors()
{
    using L = WorkAreaLayout;

    // Every lane is recoloured in one step: one Undo brings all their colours back.
    juce::Array<juce::UndoManager*> undoManagers;
    // Empty slots and lanes of another type fail the cast and are skipped. Lanes sharing an undo
    // manager add it once, so it opens a single transaction.
    for (auto& lane : lanes)
        if (auto* marked = dynamic_cast<MarkerLabelSet::Lane*> (lane.get()))
            if (auto* undo = marked->getUndoManager())
                undoManagers.addIfNotAlreadyThere (undo);

    for (auto* undo : undoManagers)
        undo->beginNewTransaction (TRANS ("Refresh All track colors"));

    for (const auto kind : { L::timeSignatureLane, L::sectionLane, L::subSectionLane, L::chordLane, L::noteLane,
                             L::lyricLane })
        if (auto& lane = lanes[(size_t) kind])
            lane->refreshColors (false);

    audioHeader->refreshColors();

    if (auto& lane = lanes[(size_t) L::controllerLane])
        lane->refreshColors (false);

    // Closes the step, so that the next edit starts its own instead of being undone together with
    // the colours.
    for (auto* undo : undoManagers)
        undo->beginNewTransaction();
}

// Lanes are compared by component address; nullptr matches none, so it clears the selection
// everywhere, as Escape does.
void WaveformWorkArea::deselectMarkersExcept (juce::Component* except)
{
    for (auto& lane : lanes)
        if (lane != nullptr && &lane->getComponent() != except)
            lane->deselectAllMarkers();

    // Reference lanes that are marker lanes clear theirs too.
    for (auto& track : referenceTracks)
        if (auto* lane = dynamic_cast<MarkerTrack*> (track->getComponent()); lane != nullptr && lane != except)
            lane->deselectAllMarkers();
}

// Does nothing unless the given lane is the focused one, so callers may pass any lane, or null.
// The command manager keeps a plain pointer to its first target, so this has to run before a
// focused lane is destroyed.
void WaveformWorkArea::forgetFocusedTrack (TrackBaseComponent* lane)
{
    if (lane == nullptr || lane != focusedLane)
        return;

    focusedLane = nullptr;

    if (auto* manager = TimelineCommands::getCommandManager())
        manager->setFirstCommandTarget (mainCommandTarget);
}

// Without a note lane its height counts as 0, and reference lanes enter by their number alone.
void WaveformWorkArea::getPaneLimits (int& minimum, int& maximum, int& preferred) const
{
    const auto& noteLane = lanes[(size_t) WorkAreaLayout::noteLane];
    const auto limits = WorkAreaLayout::getPaneLimits (barTrack != nullptr,
                                                       lanes[(size_t) WorkAreaLayout::timeSignatureLane] != nullptr,
                                                       noteLane != nullptr ? noteLane->getLaneHeight() : 0,
                                                       (int) referenceTracks.size());
    minimum = limits.minimum;
    maximum = limits.maximum;
    preferred = limits.preferred;
}

//==============================================================================
void WaveformWorkArea::resized()
{
    WorkAreaLayout::Input input;
    input.bounds = getLocalBounds();
    input.scale = AppLookAndFeel::getMarkerTracksScale();

    // A lane asks for room only when it is both installed and set visible; an empty slot with a
    // true setting takes none.
    for (int kind = 0; kind < WorkAreaLayout::numLaneKinds; ++kind)
        input.laneShown[(size_t) kind] = lanes[(size_t) kind] != nullptr && visibility[(size_t) kind].get();

    if (auto& noteLane = lanes[(size_t) WorkAreaLayout::noteLane])
        input.noteLaneHeight = noteLane->getLaneHeight();

    input.numReferenceLanes = (int) referenceTracks.size();

    layout = WorkAreaLayout::compute (input);
    // Kept for paint(), which fills this column behind the headers.
    headerColumn = layout.headerColumn;

    if (overlay != nullptr)
        overlay->setBounds (layout.overlay);

    if (barTrack != nullptr)
        barTrack->setBounds (layout.barRuler.lane);

    if (barsHeader != nullptr)
        barsHeader->setBounds (layout.barRuler.header);

    for (int kind = 0; kind < WorkAreaLayout::numLaneKinds; ++kind)
    {
        const auto& row = layout.lanes[(size_t) kind];

        if (auto& lane = lanes[(size_t) kind])
            lane->getComponent().setBounds (row.lane);

        if (auto& header = laneHeaders[(size_t) kind])
            header->setBounds (row.header);
    }

    // The computed rows are indexed by the same count that was passed in as numReferenceLanes, and
    // each header by its track's position.
    for (size_t i = 0; i < referenceTracks.size(); ++i)
    {
        if (auto* component = referenceTracks[i]->getComponent())
            component->setBounds (layout.referenceLanes[i].lane);

        referenceHeaders[i]->setBounds (layout.referenceLanes[i].header);
    }

    scrollbar.setBounds (layout.scrollbar);

    if (audioHeader != nullptr)
        audioHeader->setBounds (layout.mainView.header);

    if (waveformView != nullptr)
        waveformView->setBounds (layout.mainView.lane);

    // Both main views get the same rectangle. Only one of them is visible at a time, so switching
    // modes needs no different geometry.
    if (pitchViewer != nullptr)
    {
        pitchHeader->setBounds (layout.mainView.header);
        pitchViewer->setBounds (layout.mainView.lane);
    }
}

void WaveformWorkArea::visibilityChanged()
{
    // With the song sheet in its place no lane is shown: none takes the edit commands.
    if (!isVisible() && focusedLane != nullptr)
        forgetFocusedTrack (focusedLane);
}

void WaveformWorkArea::paint (juce::Graphics& g)
{
    // Frames the area with strips 3 px high at the top and bottom and 1 px wide at the sides. At a
    // width of 800, trimming 799 from the left leaves the last column. The scrollbar gets a 2 px
    // border all round.
    const auto bounds = getLocalBounds();
    g.setColour (ThemeColours::find (*this, ThemeColours::surface1));
    g.fillRect (headerColumn);
    g.fillRect (bounds.withHeight (3));
    g.fillRect (bounds.withTrimmedTop (bounds.getHeight() - 3));
    g.fillRect (bounds.withWidth (1));
    g.fillRect (bounds.withTrimmedLeft (bounds.getWidth() - 1));
    g.fillRect (scrollbar.getBounds().expanded (2));
}

bool WaveformWorkArea::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        deselectMarkersExcept (nullptr);
        // Escape counts as handled even when nothing was selected; other keys return false and
        // pass on to the parent components.
        return true;
    }

    return false;
}

//==============================================================================
juce::UndoManager* WaveformWorkArea::findSongUndoManager() const
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getShownSongUndoManager() : nullptr;
}

// A notice without an undo manager falls back to the song's, and a notice for an empty slot is
// dropped. The five list handlers below differ only in the lane they name.
void WaveformWorkArea::bindLaneTree (int kind, juce::ValueTree& list, juce::UndoManager* undo)
{
    if (auto& lane = lanes[(size_t) kind])
        lane->setMarkersTree (list, undo != nullptr ? undo : songUndoManager);
}

void WaveformWorkArea::sectionsChanged (juce::ValueTree& list, juce::UndoManager* undo)
{
    bindLaneTree (WorkAreaLayout::sectionLane, list, undo);
}

void WaveformWorkArea::subSectionsChanged (juce::ValueTree& list, juce::UndoManager* undo)
{
    bindLaneTree (WorkAreaLayout::subSectionLane, list, undo);
}

void WaveformWorkArea::chordsChanged (juce::ValueTree& list, juce::UndoManager* undo)
{
    bindLaneTree (WorkAreaLayout::chordLane, list, undo);
}

void WaveformWorkArea::notesTreeChanged (juce::ValueTree& list, juce::UndoManager* undo)
{
    bindLaneTree (WorkAreaLayout::noteLane, list, undo);
}

void WaveformWorkArea::controllerDataChanged (juce::ValueTree& list, juce::UndoManager* undo)
{
    bindLaneTree (WorkAreaLayout::controllerLane, list, undo);
    // The new data may come with a different sending state, so the header's button is set again.
    syncSendingButton();
}

// Sets the button without a notification, so its own handlers do not take the update for a click.
// With sending enabled the toggle ends up off.
void WaveformWorkArea::syncSendingButton()
{
    // The toggle is on while sending is switched off.
    if (auto& header = laneHeaders[(size_t) WorkAreaLayout::controllerLane]; header != nullptr && controllers != nullptr)
        if (auto* button = header->getSendingButton())
            button->setToggleState (!controllers->isSendingEnabled(), juce::dontSendNotification);
}

void WaveformWorkArea::onPrimaryAudioSourceChanged (std::shared_ptr<juce::PositionableAudioSource>, double, bool,
                                                    AudioLoadStatus)
{
    onNewAudioSource();
}

void WaveformWorkArea::onStemMixerChanged (std::shared_ptr<MultiMixer>, double)
{
    // New stems are a new audio source as much as a new song is.
    onNewAudioSource();
}

// Leaves both bar editing modes and takes the shown song's undo manager before the reference lanes
// go. The closing resized() also covers the case of no reference lanes, where dropReferenceTracks
// runs no layout.
void WaveformWorkArea::onNewAudioSource()
{
    barTrack->setEditBarTimes (false);
    barTrack->setEditAsFixedBpm (false);
    setSongUndoManager (findSongUndoManager());
    dropReferenceTracks();
    resized();
}

// The ruler gets the manager at once. Marker lanes see it only at their next bindLaneTree, and
// only when that notice brings none of its own.
void WaveformWorkArea::setSongUndoManager (juce::UndoManager* undo)
{
    songUndoManager = undo;
    barTrack->setUndoManager (undo);
}
