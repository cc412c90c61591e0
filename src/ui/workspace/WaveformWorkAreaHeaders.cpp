/*
 * Builds the headers beside the work area's rows, the menus that open from them, and the pitch
 * viewer with its own header. The bar ruler's menu holds commands only, which the command manager
 * carries out. A marker lane's header gets two callbacks bound to its lane kind: fillLaneMenu adds
 * the items and handleLaneMenuResult acts on the chosen id, so both must agree on LaneMenuItem.
 * The kind also indexes the lane, header and text arrays. setupPitchViewer and installLaneMenu end
 * by raising the overlay, which newly added children would otherwise cover.
 */
#include "ui/workspace/WaveformWorkArea.h"

#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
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
/** Item ids of the lane headers' menus. */
enum LaneMenuItem
{
    // The ids stay above 0 because a JUCE popup menu returns 0 when it is dismissed without a
    // choice.
    deleteAllMarkersItem = 3,
    hideTrackItem = 4,
    tidyUpItem = 6,
    simplifyChordsItem = 8,
    normalNotationItem = 10,
    nashvilleNotationItem = 11,
    romanNotationItem = 12,
    refreshColoursItem = 20,
    editLabelSetItem = 21,
    refreshAllColoursItem = 22
};

/** The header name of each lane kind. */
const char* const laneHeaderNames[WorkAreaLayout::numLaneKinds] = {
    "Time Sig.", "Structure", "Chords", "Notes", "Ext Control", "Sub-structure", "Lyric",
};

/** The tidy-up item of each lane kind (none for the time-signature lane). */
const char* const tidyUpTexts[WorkAreaLayout::numLaneKinds] = {
    nullptr,
    "Tidy up Sections to bars",
    "Tidy up chords to Snap setting",
    "Tidy up Notes to Snap setting",
    "Tidy up markers to Snap setting",
    "Tidy up Sub-sections to bars",
    "Tidy up Lyrics to Snap setting",
};

// The items get their names and ticks from the command manager. Without a manager nothing is
// added, so the menu still opens but lacks its commands.
void addCommandItems (juce::PopupMenu& menu, std::initializer_list<juce::CommandID> commands)
{
    if (auto* manager = TimelineCommands::getCommandManager())
        for (auto id : commands)
            menu.addCommandItem (manager, id);
}
} // namespace detail

// Needs both the pitch model and the piano bar model. If either is absent it returns before
// creating anything, so code that uses pitchViewer has to allow for null. The bar ruler and the
// overlay must exist before the call.
void WaveformWorkArea::setupPitchViewer()
{
    auto& store = getDataModelStore();
    auto* pitch = store.tryGet<PitchDataModel>();
    auto* pianoBar = store.tryGet<PianoBarDataModel>();
    if (pitch == nullptr || pianoBar == nullptr)
        return;

    // The viewer is created first because the header and the keyboard are both constructed with a
    // pointer to it. The viewer and the keyboard also receive the same keyboardState, so they work
    // on one set of held keys.
    pitchViewer = std::make_unique<SpectrogramViewer> (transport, *pitch, viewArea, pianoBar->keyboardState);
    pitchViewer->createBarLineDrawer (barTrack.get());
    pitchHeader = std::make_unique<SpectrogramHeader> (pitchViewer.get(), true, false);
    pitchHeader->installKeyboard (std::make_unique<PianoVertical> (pitchViewer.get(), *pitch, pianoBar->keyboardState));
    pitchViewer->SetHeader (pitchHeader.get());
    // Both are added hidden; showing them is left to the code that switches the view mode.
    addChildComponent (*pitchViewer);
    addChildComponent (*pitchHeader);
    overlay->toFront (false);
}

// The waveform view must exist already, since it is dereferenced for the audio header. Both
// headers are visible from the start, unlike the lane headers, which are added hidden.
void WaveformWorkArea::setupTrackHeaders()
{
    barsHeader = std::make_unique<TrackHeader> ("Bars", barTrack.get(), true, false, juce::String());
    audioHeader = std::make_unique<AudioTrackHeader> (*waveformView, stems);

    addAndMakeVisible (*barsHeader);
    addAndMakeVisible (*audioHeader);

    // The ruler's items are commands: the command manager runs them itself.
    barsHeader->menuBuilder = [] (juce::PopupMenu& menu) {
        using C = TimelineCommands;
        detail::addCommandItems (menu, { C::halveBpm, C::doubleBpm, C::shiftBeatsLeft, C::shiftBeatsRight });
        menu.addSeparator();
        detail::addCommandItems (menu, { C::modifyBarsInLoop });
        menu.addSeparator();
        detail::addCommandItems (menu, { C::editBarTimes, C::editAsFixedBpm });
    };

    audioHeader->menuBuilder = [] (juce::PopupMenu& menu) {
        using C = TimelineCommands;
        menu.addItem (detail::editLabelSetItem, juce::translate ("Edit Label-Color Scheme..."));
        menu.addSeparator();
        detail::addCommandItems (menu, { C::showStereoAsMono, C::showColourBackground });
        menu.addSeparator();
        detail::addCommandItems (menu, { C::resetTrackHeights, C::resetTrackOrdering });
    };

    // Only the label set item is handled here, because the other entries of this menu are
    // commands.
    audioHeader->menuResultHandler = [this] (int itemId) {
        if (itemId == detail::editLabelSetItem)
            audioHeader->editLabelSet();
    };
}

// The lane of this kind must already be in lanes, as its component is dereferenced for the header.
// Installing a kind a second time replaces the earlier header, which its unique_ptr then deletes.
void WaveformWorkArea::installLaneMenu (int kind)
{
    auto& lane = lanes[(size_t) kind];
    auto header = std::make_unique<TrackHeader> (detail::laneHeaderNames[kind], &lane->getComponent(), true,
                                                 kind == WorkAreaLayout::controllerLane,
                                                 kind == WorkAreaLayout::chordLane ? "Chords" : "");
    // The callbacks capture the kind and not the lane, so the lane is looked up afresh whenever an
    // item is chosen.
    header->menuBuilder = [this, kind] (juce::PopupMenu& menu) { fillLaneMenu (kind, menu); };
    header->menuResultHandler = [this, kind] (int itemId) { handleLaneMenuResult (kind, itemId); };
    header->setEnabled (headerEnabled[(size_t) kind]);
    if (kind == WorkAreaLayout::controllerLane)
        header->onSendingToggled = [this]
        {
            // The state is kept by controllers and the button is only synchronised from it, so a
            // click with no controllers changes nothing.
            if (controllers != nullptr)
                controllers->setSendingEnabled (!controllers->isSendingEnabled());
            syncSendingButton();
        };
    addChildComponent (*header);
    laneHeaders[(size_t) kind] = std::move (header);
    syncSendingButton();
    overlay->toFront (false);
}

// Builds the menu from a part that depends on the kind and a tail that all kinds share. The chord
// lane gets notation, tidy-up, simplify and playback items; another kind gets its tidy-up item if
// tidyUpTexts has one; the time-signature lane goes straight to the tail.
void WaveformWorkArea::fillLaneMenu (int kind, juce::PopupMenu& menu)
{
    using namespace detail;

    if (kind == WorkAreaLayout::chordLane)
    {
        // A number the lane does not know (a hand-edited song) shows the normal notation.
        const auto stored = chords.notationFormat.get();
        // Stored 1 means Nashville and 2 means Roman, though the menu lists Roman first. A stored
        // 7, for instance, becomes 0 and ticks Normal Notation.
        const auto format = stored == 1 || stored == 2 ? stored : 0;
        menu.addItem (normalNotationItem, juce::translate ("Normal Notation"), true, format == 0);
        menu.addItem (romanNotationItem, juce::translate ("Roman Notation"), true, format == 2);
        menu.addItem (nashvilleNotationItem, juce::translate ("Nashville Notation"), true, format == 1);
        menu.addSeparator();
        menu.addItem (tidyUpItem, juce::translate (tidyUpTexts[kind]));
        menu.addItem (simplifyChordsItem, juce::translate ("Simplify Chords..."));
        menu.addSeparator();
        addCommandItems (menu, { TimelineCommands::playChordWhenClicked, TimelineCommands::autoPlayChords });
        menu.addSeparator();
    }
    else if (tidyUpTexts[kind] != nullptr)
    {
        menu.addItem (tidyUpItem, juce::translate (tidyUpTexts[kind]));
        menu.addSeparator();
    }

    menu.addItem (editLabelSetItem, juce::translate ("Edit Label-Color Scheme..."));
    menu.addItem (refreshColoursItem, juce::translate ("Refresh Colors for track"));
    menu.addItem (refreshAllColoursItem, juce::translate ("Refresh Colors for ALL tracks"));
    menu.addSeparator();
    menu.addItem (deleteAllMarkersItem, juce::translate ("Delete all markers"));
    menu.addItem (hideTrackItem, juce::translate ("Hide track"));
}

// Carries out an item from fillLaneMenu. Items that only some kinds offer are checked against the
// kind again, so an id that does not belong to this lane has no effect.
void WaveformWorkArea::handleLaneMenuResult (int kind, int itemId)
{
    using namespace detail;
    auto* lane = lanes[(size_t) kind].get();

    if (lane == nullptr)
        return;

    const auto isChords = kind == WorkAreaLayout::chordLane;
    const auto hasTidyUp = tidyUpTexts[kind] != nullptr;

    switch (itemId)
    {
        case deleteAllMarkersItem:
            lane->deleteAllMarkers();
            break;

        case hideTrackItem:
            // The View command toggles the lane; without the application's commands it is hidden here.
            if (TimelineCommands::getCommandManager() != nullptr)
                TimelineCommands::invokeLater (TimelineCommands::getLaneViewCommand (kind));
            else
                setTrackVisible (kind, !isTrackVisible (kind));
            break;

        case tidyUpItem:
            if (hasTidyUp)
            {
                // tidyUpTimings is called for selected markers only, so all of them are selected
                // first to make it cover the whole lane. They remain selected as far as this
                // method is concerned.
                lane->setAllMarkersSelected (true);
                auto resolution = lane->getSnapResolution();

                // CurrentSetting is a placeholder and no resolution in itself, so it is replaced
                // by the song's snapping before the lane sees it. A lane with a resolution of its
                // own keeps that.
                if (resolution == (int) SnappingValue::CurrentSetting)
                    resolution = (int) beats.getSnapping();

                lane->tidyUpTimings (resolution, true);
            }
            break;

        case simplifyChordsItem:
            if (isChords)
                TimelineCommands::invokeLater (TimelineCommands::simplifyChords);
            break;

        case normalNotationItem:
        case nashvilleNotationItem:
        case romanNotationItem:
            // Writes the same numbers that fillLaneMenu reads back for its tick: 0 normal, 1
            // Nashville, 2 Roman.
            if (isChords)
                chords.setNotationFormat (itemId == normalNotationItem ? 0 : itemId == nashvilleNotationItem ? 1 : 2);
            break;

        case refreshColoursItem:
            // Called without an argument, so this refresh is an undo step of its own.
            lane->refreshColors();
            break;

        case editLabelSetItem:
            lane->editLabelSet();
            break;

        case refreshAllColoursItem:
            refreshAllTrackColors();
            break;

        default:
            break;
    }
}
