#include "ui/workspace/WaveformWorkArea.h"

#include "TimelineRig.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "document/MarkerLabelSets.h"
#include "document/WaveformDisplay.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/pitchviewer/NoteLayerRig.h"
#include "ui/pitchviewer/SpectrogramViewer.h"
#include "ui/workspace/PitchViewerHeader.h"
#include "support/ComponentSearch.h"
#include "support/RepaintRecorder.h"
#include "support/TestEnvironment.h"
#include "transcription/PitchDataModel.h"
#include "ui/workspace/AudioTrackHeader.h"
#include "ui/workspace/BarTrack.h"
#include "ui/workspace/TrackBaseComponent.h"
#include "ui/workspace/TimelineCommands.h"
#include "ui/workspace/TrackHeader.h"
#include "ui/workspace/WaveformView.h"
#include "ui/workspace/waveOverlay.h"

#include <gtest/gtest.h>

#include <tuple>

namespace
{
using L = WorkAreaLayout;
using lyrevale::test::colourDistance;
using lyrevale::test::mouseEvent;
using Mods = juce::ModifierKeys;
constexpr int left = Mods::leftButtonModifier;

/** A marker lane that records what the work area asks of it. */
struct RecordingLane : WorkAreaLane
{
    struct Component : TrackBaseComponent
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>&) override {}
        void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo&) override {}
        bool perform (const InvocationInfo&) override { return false; }
    };

    explicit RecordingLane (int laneHeight = 0) : height (laneHeight) {}

    TrackBaseComponent& getComponent() override { return component; }
    void setMarkersTree (juce::ValueTree list, juce::UndoManager* undo) override
    {
        boundList = list;
        boundUndo = undo;
    }
    void attachBarTrack (BarTrack& barRuler) override { ruler = &barRuler; }
    void deselectAllMarkers() override { ++deselections; }
    void deleteAllMarkers() override { ++deletions; }
    void setAllMarkersSelected (bool selected) override { allSelected = selected; }
    int getSnapResolution() const override { return snapResolution; }
    void tidyUpTimings (int resolution, bool) override { tidiedTo = resolution; }
    int getLaneHeight() const override { return height; }
    void refreshColors (bool) override { ++refreshes; }

    Component component;
    int height = 0;
    juce::ValueTree boundList;
    juce::UndoManager* boundUndo = nullptr;
    BarTrack* ruler = nullptr;
    int deselections = 0, deletions = 0, refreshes = 0;
    bool allSelected = false;
    int snapResolution = (int) SnappingValue::CurrentSetting;
    int tidiedTo = -1;
};

/** A reference lane of chord markers, as a chord analysis sent to a lane of its own makes. */
struct MarkerReference : ExtraMarkerTrack
{
    MarkerReference (lyrevale::test::TimelineRig& rig, juce::ValueTree list)
        : lane (list, "Chords", &rig.models.viewArea, &rig.models.beats, MarkerTrack::makeGenericMarkerFactory(),
                AppLookAndFeel::ColourIds::chordLaneColourIds, "Chord", true)
    {
        lane.setMarkersTree (list, nullptr);
        lane.rebuildFromTree();
    }
    juce::Component* getComponent() override { return &lane; }
    MarkerTrack lane;
};

/** A work area 1000 x 600 over a 60 s song, 20 s in view, inside a container. */
struct WorkAreaTest : ::testing::Test
{
    WorkAreaTest()
    {
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 30), 60.0);
        rig.models.audio.audioLength = 60.0; // the waveform view takes the song's length from its audio
        makeWorkArea();
        rig.show (0.0, 20.0);
    }

    void makeWorkArea()
    {
        area.reset();
        auto& m = rig.models;
        area = std::make_unique<WaveformWorkArea> (rig.context.getAppSettings()->layout, m.viewArea, m.dsp, m.transport,
                                                   m.audioThumbnails, m.beats, m.audio, m.stems);
        container.addAndMakeVisible (*area);
        container.setBounds (0, 0, 1000, 600);
        area->setBounds (0, 0, 1000, 600);
    }

    RecordingLane& install (int kind, int height = 0)
    {
        auto lane = std::make_unique<RecordingLane> (height);
        auto& recording = *lane;
        area->installLane (kind, std::move (lane));
        return recording;
    }

    lyrevale::test::TimelineRig rig;
    juce::Component container;
    std::unique_ptr<WaveformWorkArea> area;
};
} // namespace

TEST_F (WorkAreaTest, RowsStackUnderTheRulerAndTheMainViewTakesTheRest)
{
    // Sections and chords are shown by default, the time-signature lane is not.
    auto& sections = install (L::sectionLane);
    auto& chords = install (L::chordLane);
    auto& timeSigs = install (L::timeSignatureLane);

    EXPECT_EQ (area->getBarTrack().getBounds(), juce::Rectangle<int> (101, 1, 898, 35));
    EXPECT_EQ (sections.component.getBounds(), juce::Rectangle<int> (101, 36, 898, 30));
    EXPECT_EQ (chords.component.getBounds(), juce::Rectangle<int> (101, 66, 898, 40));
    EXPECT_FALSE (timeSigs.component.isVisible());
    EXPECT_EQ (area->getWaveformView().getBounds(), juce::Rectangle<int> (101, 106, 898, 600 - 1 - 14 - 106));
    EXPECT_EQ (area->getBarsHeader().getBounds(), juce::Rectangle<int> (1, 1, 100, 35));
    EXPECT_EQ (area->getLaneHeader (L::chordLane)->getBounds(), juce::Rectangle<int> (1, 66, 100, 40));
    EXPECT_EQ (area->getAudioHeader().getBounds(), juce::Rectangle<int> (1, 106, 100, 600 - 1 - 106));
    EXPECT_EQ (area->getOverlay().getBounds(), juce::Rectangle<int> (101, 1, 898, 598 - 14));
    EXPECT_EQ (area->getScrollbar().getBounds(), juce::Rectangle<int> (103, 600 - 1 - 14 + 2, 894, 10));
    EXPECT_EQ (sections.ruler, &area->getBarTrack()) << "every lane draws the ruler's bar lines";

    // Showing the time signatures puts their row under the ruler; the rest moves down.
    area->setTrackVisible (L::timeSignatureLane, true);
    EXPECT_TRUE (timeSigs.component.isVisible());
    EXPECT_TRUE (area->getLaneHeader (L::timeSignatureLane)->isVisible());
    EXPECT_EQ (timeSigs.component.getBounds(), juce::Rectangle<int> (101, 36, 898, 25));
    EXPECT_EQ (sections.component.getY(), 61);

    // Kinds without a lane take no row; numbers outside 0..6 are never visible.
    area->setTrackVisible (L::lyricLane, true);
    EXPECT_EQ (area->getWaveformView().getY(), 131);
    EXPECT_FALSE (area->isTrackVisible (7));
    EXPECT_FALSE (area->isTrackVisible (-1));
}

TEST_F (WorkAreaTest, PaneLimitsFollowTheLanesThatExist)
{
    int minimum = 0, maximum = 0, preferred = 0;
    area->getPaneLimits (minimum, maximum, preferred);
    EXPECT_EQ (preferred, 62 - 25 + 120 + 40 + 150 + 14) << "no time-signature or note lane yet";

    install (L::timeSignatureLane);
    install (L::noteLane, 24);
    area->getPaneLimits (minimum, maximum, preferred);
    EXPECT_EQ (preferred, 410);
    EXPECT_EQ (minimum, 270);
    EXPECT_EQ (maximum, 10410);
}

TEST_F (WorkAreaTest, LaneVisibilityIsAnApplicationSettingThatSurvivesARestart)
{
    auto& settings = *rig.context.getAppSettings();
    EXPECT_TRUE (area->isTrackVisible (L::sectionLane));
    EXPECT_FALSE (area->isTrackVisible (L::timeSignatureLane));

    area->setTrackVisible (L::timeSignatureLane, true);
    area->setTrackVisible (L::sectionLane, false);
    EXPECT_TRUE ((bool) settings.layout[IDs::IsTimeSignatureTrackVisible]);

    // A song's layout tree takes the view mode, not the visibility.
    juce::ValueTree songWorkspace (IDs::Workspace);
    area->setLayoutTree (songWorkspace);
    area->setTrackVisible (L::chordLane, false);
    EXPECT_FALSE (songWorkspace.hasProperty (IDs::IsChordTrackVisible));
    EXPECT_TRUE (songWorkspace.hasProperty (IDs::MainViewerDisplaying));

    ASSERT_TRUE (settings.saveIfNeeded());
    area.reset();
    rig.context.reopenSettings();
    makeWorkArea();

    EXPECT_TRUE (area->isTrackVisible (L::timeSignatureLane));
    EXPECT_FALSE (area->isTrackVisible (L::sectionLane));
    EXPECT_FALSE (area->isTrackVisible (L::chordLane));
    EXPECT_FALSE (area->isTrackVisible (L::lyricLane));
}

TEST_F (WorkAreaTest, EscapeAndPressesClearMarkerSelections)
{
    auto& sections = install (L::sectionLane);
    auto& chords = install (L::chordLane);

    EXPECT_TRUE (area->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (sections.deselections, 1);
    EXPECT_EQ (chords.deselections, 1);
    EXPECT_FALSE (area->keyPressed (juce::KeyPress ('a')));

    // A press on a lane gives it the focus and clears the others' selections, not its own.
    const juce::Point<float> at (50.0f, 10.0f);
    area->handleMouseDown (mouseEvent (chords.component, at, left, at, false));
    area->handleMouseUp (mouseEvent (chords.component, at, left, at, false));
    EXPECT_EQ (area->getFocusedTrack(), &chords.component);
    EXPECT_EQ (sections.deselections, 2);
    EXPECT_EQ (chords.deselections, 1);

    // Pressing it again changes nothing; a lane that goes away gives the focus back.
    area->handleMouseDown (mouseEvent (chords.component, at, left, at, false));
    area->handleMouseUp (mouseEvent (chords.component, at, left, at, false));
    EXPECT_EQ (sections.deselections, 2);
    area->installLane (L::chordLane, nullptr);
    EXPECT_EQ (area->getFocusedTrack(), nullptr);
}

// A lane hidden while it holds the command focus gives the focus back: Delete, Cut, Paste and
// Select All no longer reach markers the user cannot see.
TEST_F (WorkAreaTest, AHiddenLaneGivesTheCommandFocusBack)
{
    install (L::sectionLane);
    auto& chords = install (L::chordLane);
    area->setTrackVisible (L::sectionLane, true);
    area->setTrackVisible (L::chordLane, true);
    RecordingLane::Component mainTarget;
    area->setMainCommandTarget (&mainTarget);
    auto* manager = TimelineCommands::getCommandManager();

    const juce::Point<float> at (50.0f, 10.0f);
    area->handleMouseDown (mouseEvent (chords.component, at, left, at, false));
    area->handleMouseUp (mouseEvent (chords.component, at, left, at, false));
    ASSERT_EQ (area->getFocusedTrack(), &chords.component);

    area->setTrackVisible (L::sectionLane, false);
    EXPECT_EQ (area->getFocusedTrack(), &chords.component) << "another lane hidden leaves the focus alone";

    area->setTrackVisible (L::chordLane, false);
    EXPECT_EQ (area->getFocusedTrack(), nullptr);
    if (manager != nullptr)
    {
        EXPECT_EQ (manager->getFirstCommandTarget (0), &mainTarget);
    }

    area->setTrackVisible (L::chordLane, true);
    EXPECT_EQ (area->getFocusedTrack(), nullptr) << "shown again, it waits for a press";

    // The song sheet in the work area's place hides every lane at once.
    area->handleMouseDown (mouseEvent (chords.component, at, left, at, false));
    area->handleMouseUp (mouseEvent (chords.component, at, left, at, false));
    ASSERT_EQ (area->getFocusedTrack(), &chords.component);
    area->setVisible (false);
    EXPECT_EQ (area->getFocusedTrack(), nullptr);
    if (manager != nullptr)
    {
        EXPECT_EQ (manager->getFirstCommandTarget (0), &mainTarget);
    }
    area->setVisible (true);
    area->setMainCommandTarget (nullptr);
}

TEST_F (WorkAreaTest, LaneMenusOfferTheirItemsAndActOnTheLane)
{
    auto& chords = install (L::chordLane);
    auto& sections = install (L::sectionLane);
    auto* header = area->getLaneHeader (L::chordLane);
    ASSERT_NE (header, nullptr);

    rig.models.chords.setNotationFormat (2);
    juce::PopupMenu menu;
    header->menuBuilder (menu);
    juce::StringArray texts;
    for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
        texts.add (items.getItem().isSeparator ? "-" : items.getItem().text + (items.getItem().isTicked ? " [x]" : ""));

    EXPECT_EQ (texts.joinIntoString ("|"),
               "Normal Notation|Roman Notation [x]|Nashville Notation|-|Tidy up chords to Snap setting|"
               "Simplify Chords...|-|Edit Label-Color Scheme...|Refresh Colors for track|"
               "Refresh Colors for ALL tracks|-|Delete all markers|Hide track");

    header->menuResultHandler (11);
    EXPECT_EQ (rig.models.chords.notationFormat.get(), 1);
    header->menuResultHandler (3);
    EXPECT_EQ (chords.deletions, 1);

    // Tidy-up: "current setting" is the song's snapping; a lane's own resolution is kept.
    rig.models.beats.setSnapping (SnappingValue::Beat, nullptr);
    header->menuResultHandler (6);
    EXPECT_TRUE (chords.allSelected);
    EXPECT_EQ (chords.tidiedTo, (int) SnappingValue::Beat);
    sections.snapResolution = (int) SnappingValue::Bar;
    area->getLaneHeader (L::sectionLane)->menuResultHandler (6);
    EXPECT_EQ (sections.tidiedTo, (int) SnappingValue::Bar);

    // Refreshing all lanes reaches every lane; the ids a lane does not know and 0 do nothing.
    area->getLaneHeader (L::sectionLane)->menuResultHandler (22);
    EXPECT_EQ (chords.refreshes, 1);
    EXPECT_EQ (sections.refreshes, 1);
    area->getLaneHeader (L::sectionLane)->menuResultHandler (10);
    area->getLaneHeader (L::sectionLane)->menuResultHandler (0);
    EXPECT_EQ (rig.models.chords.notationFormat.get(), 1);

    // "Hide track" hides the lane and stores the setting.
    header->menuResultHandler (4);
    EXPECT_FALSE (area->isTrackVisible (L::chordLane));
    EXPECT_FALSE (chords.component.isVisible());
    EXPECT_FALSE ((bool) rig.context.getAppSettings()->layout[IDs::IsChordTrackVisible]);
}

// The chord lane shows a notation number it does not know (a hand-edited song) in the normal
// notation: the menu ticks that one, so exactly one notation is ticked whatever the song holds.
TEST_F (WorkAreaTest, TheChordMenuTicksTheNotationTheLaneShows)
{
    install (L::chordLane);
    auto* header = area->getLaneHeader (L::chordLane);
    ASSERT_NE (header, nullptr);

    struct Case
    {
        int stored;
        const char* ticked;
    };

    const Case cases[] = { { 0, "Normal Notation" }, { 1, "Nashville Notation" }, { 2, "Roman Notation" },
                           { 7, "Normal Notation" },  { -1, "Normal Notation" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        rig.models.chords.tree.setProperty (IDs::ChordNotationFormat, c.stored, nullptr);
        juce::PopupMenu menu;
        header->menuBuilder (menu);
        juce::StringArray ticked;
        for (juce::PopupMenu::MenuItemIterator items (menu); items.next();)
            if (items.getItem().isTicked)
                ticked.add (items.getItem().text);
        EXPECT_EQ (ticked, juce::StringArray (c.ticked));
    }
}

TEST_F (WorkAreaTest, TheAudioHeadersSchemeItemOpensTheStemsColourSchemeEditor)
{
    constexpr const char* title = "Audio Label-Color Scheme Editor";
    MarkerLabelSets labelSets;
    ASSERT_TRUE (labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()));
    rig.context.markerLabelSets = &labelSets;
    makeWorkArea();
    auto& header = area->getAudioHeader();
    juce::PopupMenu menu;
    header.menuBuilder (menu);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Edit Label-Color Scheme...");
    const auto id = items.getItem().itemID;

    header.menuResultHandler (id);
    auto* dialog = lyrevale::test::findVisibleDialog (title);
    ASSERT_NE (dialog, nullptr) << "the stems' scheme editor opens";
    auto* cancel = lyrevale::test::findTextButton (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return lyrevale::test::findVisibleDialog (title) == nullptr; },
                                                    10000));
    area.reset();
    rig.context.markerLabelSets = nullptr;
}

TEST_F (WorkAreaTest, NewMarkerListsReachTheirLanesAndANewSourceDropsReferenceLanes)
{
    auto& sections = install (L::sectionLane);
    juce::ValueTree sectionsTree (IDs::Sections);
    rig.models.sections.setTree (sectionsTree, nullptr);
    EXPECT_EQ (sections.boundList, rig.models.sections.getSectionTimings());
    EXPECT_EQ (sections.boundUndo, nullptr) << "no song yet: no undo manager";

    struct Reference : ExtraMarkerTrack
    {
        juce::Component* getComponent() override { return &lane; }
        juce::Component lane;
    };

    auto reference = std::make_shared<Reference>();
    area->addReferenceTrack (reference, "bars");
    EXPECT_EQ (area->getNumReferenceTracks(), 1);
    EXPECT_EQ (reference->lane.getBounds(), juce::Rectangle<int> (101, 66, 898, 30));
    EXPECT_EQ (reference->lane.getParentComponent(), area.get());

    rig.models.audio.clearAudio();
    EXPECT_EQ (area->getNumReferenceTracks(), 0);
    EXPECT_EQ (reference->lane.getParentComponent(), nullptr);
    EXPECT_EQ (area->getBarTrack().getUndoManager(), &rig.undo) << "the ruler edits the song through its undo manager";

    area->removeReferenceTrack (reference); // no longer there: nothing happens
    area->removeReferenceTrack (nullptr);
}

// A reference lane of markers (a chord or section analysis sent to a lane of its own) draws the
// song's bar lines across it and shows the ruler's drag guide, as the song's own lanes do.
TEST_F (WorkAreaTest, AReferenceMarkerLaneDrawsTheSongsBarLines)
{
    auto reference = std::make_shared<MarkerReference> (rig, juce::ValueTree (IDs::Chords));
    area->addReferenceTrack (reference, "chords");
    auto& lane = reference->lane;
    EXPECT_EQ (lane.getBarTrack(), &area->getBarTrack());

    // Bars every 2 s; 3 s lies on a beat between bars and 2.25 s on nothing.
    const auto column = [&lane] (double seconds) { return lane.getX() + juce::roundToInt (lane.timeToX (seconds)); };
    const auto y = lane.getBounds().getCentreY();

    AppTheme theme (true);
    for (const auto* name : { "Prism", "Lights" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        container.sendLookAndFeelChange();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        const auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("workspace").createDirectory();
        lyrevale::test::savePng (image, juce::String ("workspace/Reference Lane - ") + name + ".png");

        const auto empty = image.getPixelAt (column (2.25), y);
        EXPECT_GT (colourDistance (image.getPixelAt (column (2.0), y), empty), 0.05f) << "bar line";
        EXPECT_GT (colourDistance (image.getPixelAt (column (4.0), y), empty), 0.05f) << "bar line";
    }
}

// A loop boundary moves only with a drag whose press took it. A press beside a boundary that did not
// take it (in a lane, or with Ctrl held) and is then dragged over the waveform leaves the loop as it
// was, also after an earlier drag of a boundary.
// Escape and a press on another lane clear the selected markers of a reference lane too, as of the
// song's own lanes.
TEST_F (WorkAreaTest, EscapeAndPressesClearAReferenceLanesSelection)
{
    juce::ValueTree list (IDs::Chords);
    for (const auto& [start, end, text] : { std::tuple (0.0, 4.0, "C"), std::tuple (4.0, 8.0, "G") })
        list.appendChild (juce::ValueTree (IDs::Marker)
                              .setProperty (IDs::startTime, start, nullptr)
                              .setProperty (IDs::endTime, end, nullptr)
                              .setProperty (IDs::markerText, text, nullptr),
                          nullptr);
    auto reference = std::make_shared<MarkerReference> (rig, list);
    area->addReferenceTrack (reference, "chords");
    auto& chords = install (L::chordLane);
    const auto numSelected = [&reference]
    {
        std::vector<GenericMarker*> selected;
        reference->lane.getSelectedMarkers (selected);
        return selected.size();
    };

    reference->lane.setAllMarkersSelected (true);
    ASSERT_EQ (numSelected(), 2u);
    EXPECT_TRUE (area->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (numSelected(), 0u) << "Escape";

    reference->lane.setAllMarkersSelected (true);
    const juce::Point<float> at (50.0f, 10.0f);
    area->handleMouseDown (mouseEvent (chords.component, at, left, at, false));
    area->handleMouseUp (mouseEvent (chords.component, at, left, at, false));
    EXPECT_EQ (numSelected(), 0u) << "a press on the chord lane";
}

TEST_F (WorkAreaTest, OnlyThePressThatTookALoopBoundaryDragsIt)
{
    auto& transport = rig.models.transport;
    transport.setLoopRegion ({ 6.0f, 14.0f }, nullptr);
    transport.setLoopInnerRegion ({ 8.0f, 12.0f }, nullptr);
    transport.setLooping (true, nullptr);
    auto& lane = install (L::sectionLane).getComponent();
    auto& view = area->getWaveformView();
    const auto x = [] (double seconds) { return (float) juce::roundToInt (seconds * 898.0 / 20.0); };
    const auto noSnap = left | Mods::shiftModifier;

    // The inner loop's start dragged in the waveform from 8 s to 7 s.
    const juce::Point<float> onStart (x (8.0), 100.0f), to (x (7.0), 100.0f);
    area->handleMouseMove (mouseEvent (view, onStart, 0, onStart, false));
    ASSERT_NE (area->getHoveredLoopBoundary(), nullptr);
    area->handleMouseDown (mouseEvent (view, onStart, noSnap, onStart, false));
    area->handleMouseDrag (mouseEvent (view, to, noSnap, onStart, true));
    area->handleMouseUp (mouseEvent (view, to, noSnap, onStart, true));
    ASSERT_NEAR (transport.loopInnerRegion.get().getStart(), 7.0f, 0.05f);
    const auto inner = transport.loopInnerRegion.get(), outer = transport.loopRegion.get();

    struct Case
    {
        const char* what;
        juce::Component* pressed;
        juce::Point<float> at; // beside the loop's end (14 s)
        int pressMods;
    };
    // The section lane's row lies 30 px above the waveform's.
    const Case cases[] = {
        { "a press in a lane", &lane, { x (14.0), 10.0f }, noSnap },
        { "a press with Ctrl", &view, { x (14.0), 100.0f }, noSnap | Mods::ctrlModifier },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        area->handleMouseMove (mouseEvent (*c.pressed, c.at, 0, c.at, false));
        ASSERT_NE (area->getHoveredLoopBoundary(), nullptr);
        area->handleMouseDown (mouseEvent (*c.pressed, c.at, c.pressMods, c.at, false));

        // Dragged on over the waveform (30 px below the lane's row), Ctrl let go.
        const juce::Point<float> over (x (3.0), c.pressed == &lane ? 80.0f : 100.0f);
        area->handleMouseDrag (mouseEvent (*c.pressed, over, noSnap, c.at, true));
        area->handleMouseUp (mouseEvent (*c.pressed, over, noSnap, c.at, true));
        EXPECT_EQ (transport.loopInnerRegion.get(), inner);
        EXPECT_EQ (transport.loopRegion.get(), outer);
    }
}

TEST_F (WorkAreaTest, ViewModesFollowTheSongsAudio)
{
    std::vector<std::pair<int, bool>> told;
    area->onViewModeChanged = [&told] (int mode, bool mix) { told.emplace_back (mode, mix); };
    juce::ValueTree songWorkspace (IDs::Workspace);
    area->setLayoutTree (songWorkspace);

    // Without mixed audio the waveform mode becomes the stems mode.
    area->setViewMode (WaveformWorkArea::stemsMode);
    area->setViewMode (WaveformWorkArea::waveformMode);
    EXPECT_EQ (area->getViewMode(), WaveformWorkArea::stemsMode);
    EXPECT_EQ ((int) songWorkspace[IDs::MainViewerDisplaying], WaveformWorkArea::stemsMode);
    ASSERT_FALSE (told.empty());
    EXPECT_EQ (told.back(), std::make_pair ((int) WaveformWorkArea::stemsMode, false));

    area->setViewMode (WaveformWorkArea::songSheetMode);
    EXPECT_EQ ((int) songWorkspace[IDs::MainViewerDisplaying], WaveformWorkArea::songSheetMode);

    // A song's tree disables the lanes until the analyses let them go.
    EXPECT_FALSE (area->getBarTrack().isEnabled());
    area->enableLaneGroups (false, true, true, true, true);
    EXPECT_TRUE (area->getBarTrack().isEnabled());
    EXPECT_TRUE (area->getBarsHeader().isEnabled());
}

TEST_F (WorkAreaTest, TheLaneGroupsLeaveTheRulerWithoutEditsWhileTheBeatAnalysisRuns)
{
    auto& ruler = area->getBarTrack();
    area->enableLaneGroups (false, true, true, true, true);
    ASSERT_TRUE (ruler.isEnabled());

    const auto name = ("Bars " + juce::String (BarTrack::getNumRulersMade())).toStdString();
    const struct
    {
        bool barsHidden;
        bool enabledAfterwards;
    } cases[] = { { false, true }, { true, false } };

    for (const auto& c : cases)
    {
        // A chord or section analysis that ends while the beats are being made lets the lanes go.
        area->enableLaneGroups (false, true, true, true, true);
        const auto task = std::make_shared<ProgressMonitorTask> (name);
        ruler.taskAdded (task);
        ASSERT_NE (ruler.getGauge(), nullptr);
        area->enableLaneGroups (c.barsHidden, false, false, true, true);
        EXPECT_FALSE (ruler.isEnabled()) << "no edits while the grid is being made";

        ruler.taskRemoved (task);
        EXPECT_EQ (ruler.isEnabled(), c.enabledAfterwards) << "bars hidden: " << c.barsHidden;
    }
}

// A song file names its viewer by number; one that names none of the four (a hand-edited or
// damaged file) opens in the waveform view, or the stems view where the song has no mix of its own.
TEST_F (WorkAreaTest, ASongsUnknownViewerNumberOpensTheWaveform)
{
    std::vector<std::pair<int, bool>> told;
    area->onViewModeChanged = [&told] (int mode, bool mix) { told.emplace_back (mode, mix); };

    constexpr int rate = 8000;
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", rate, 1, rate, rate);
    auto& audio = rig.models.audio;

    const struct
    {
        int stored;
        bool withMix;
        int shown;
    } cases[] = { { 7, true, 0 }, { -1, true, 0 }, { 4, true, 0 }, { 7, false, 1 }, { 2, true, 2 }, { 3, true, 3 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.stored) + (c.withMix ? " with a mix" : " without a mix"));
        audio.memorySource = c.withMix ? std::make_shared<ProgressableMemoryAudioSource> (buffer, (double) rate)
                                       : nullptr;

        // From another viewer, so that the song's own number is a change.
        area->setViewMode (c.shown == WaveformWorkArea::pitchesMode ? WaveformWorkArea::stemsMode
                                                                    : WaveformWorkArea::pitchesMode);
        juce::ValueTree songWorkspace (IDs::Workspace);
        songWorkspace.setProperty (IDs::MainViewerDisplaying, c.stored, nullptr);
        area->setLayoutTree (songWorkspace);

        EXPECT_EQ (area->getViewMode(), c.shown);
        EXPECT_EQ ((int) songWorkspace[IDs::MainViewerDisplaying], c.shown);
        ASSERT_FALSE (told.empty());
        EXPECT_EQ (told.back().first, c.shown);

        if (c.shown == WaveformWorkArea::waveformMode || c.shown == WaveformWorkArea::stemsMode)
        {
            EXPECT_EQ (area->getMainView(), &area->getWaveformView());
            EXPECT_EQ (area->getWaveformView().getViewMode(), c.shown);
            EXPECT_TRUE (area->getWaveformView().isVisible());
        }
    }

    audio.memorySource = nullptr;
}

TEST_F (WorkAreaTest, GrabPanningScrollsByTheWorkAreasPixels)
{
    rig.show (10.0, 20.0); // 1000 px for 20 s: 50 px a second of the work area's width
    auto& view = area->getWaveformView();
    const juce::Point<float> from (400.0f, 200.0f);
    const auto chord = left | Mods::ctrlModifier | Mods::shiftModifier;

    area->handleMouseDown (mouseEvent (view, from, chord, from, false));
    EXPECT_TRUE (area->isPanning());
    EXPECT_EQ (rig.models.viewArea.interactionCount, 1) << "no view follows the playhead meanwhile";
    area->handleMouseDrag (mouseEvent (view, { 300.0f, 250.0f }, chord, from, true));
    EXPECT_NEAR (rig.models.viewArea.visibleRange.get().getStart(), 12.0, 1.0e-9);

    // It keeps working outside the main view and ends on any release.
    area->handleMouseDrag (mouseEvent (view, { 500.0f, -150.0f }, chord, from, true));
    EXPECT_NEAR (rig.models.viewArea.visibleRange.get().getStart(), 8.0, 1.0e-9);
    area->handleMouseUp (mouseEvent (view, { 500.0f, -150.0f }, chord, from, true));
    EXPECT_FALSE (area->isPanning());
    EXPECT_EQ (rig.models.viewArea.interactionCount, 0);
}

// The marker-lane scale of the settings makes the ruler higher or lower: the playhead line and the
// ruler's drag guide start just under it at every scale, whether or not the work area's size changes.
TEST_F (WorkAreaTest, ThePlayheadLineStartsUnderTheRulerAtEveryLaneScale)
{
    const auto& overlay = area->getOverlay();
    const auto& ruler = area->getBarTrack();
    const auto lineTopUnderRuler = [&]
    { return overlay.getY() + (int) overlay.getPlayheadLine().rect.getY() == ruler.getBottom() + 1; };

    struct Case
    {
        float scale;
        int height;
    };

    for (const auto& c : { Case { 2.0f, 600 }, Case { 1.0f, 600 }, Case { 1.5f, 560 }, Case { 1.0f, 600 } })
    {
        SCOPED_TRACE (juce::String (c.scale) + ", " + juce::String (c.height) + " px");
        AppLookAndFeel::setMarkerTracksScale (c.scale);
        area->setBounds (0, 0, 1000, c.height);
        area->resized();
        EXPECT_TRUE (lineTopUnderRuler()) << overlay.getPlayheadLine().rect.getY() << " under " << ruler.getBottom();
        EXPECT_EQ (overlay.getDragGuide().rect.getY(), overlay.getPlayheadLine().rect.getY());
    }

    // Back from a high ruler at the same size: the line is drawn right under the ruler again.
    rig.models.transport.setPlayheadTime (4.2, nullptr, false);
    AppTheme theme (true);
    for (const auto* name : { "Prism", "Lights" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        container.sendLookAndFeelChange();
        AppLookAndFeel::setMarkerTracksScale (2.0f);
        area->resized();
        AppLookAndFeel::setMarkerTracksScale (1.0f);
        area->resized();

        const auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::savePng (image, juce::String ("workspace/WorkArea - ruler scaled back - ") + name + ".png");
        // Just under the ruler the row of pixels is the one further down, the playhead line in it
        // (the dashed start line at the left edge aside).
        auto differing = 0;
        for (int x = area->getHeaderColumn().getRight() + 6; x < 998; ++x)
            differing += colourDistance (image.getPixelAt (x, ruler.getBottom() + 4), image.getPixelAt (x, 200)) > 0.1f;
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (WorkAreaTest, DuringPlaybackThePlayheadRepaintsOnlyNarrowStrips)
{
    auto& recorder = lyrevale::test::RepaintRecorder::attachTo (container);
    container.setVisible (true);
    auto& transport = rig.models.transport;
    transport.setPlayheadTime (2.0, nullptr, false);
    recorder.clear();

    for (int frame = 1; frame <= 60; ++frame)
        transport.setPlayheadFromAudio (2.0 + frame / 60.0, nullptr);

    ASSERT_FALSE (recorder.areas.empty());
    for (const auto& area : recorder.areas)
        EXPECT_LE (area.getWidth(), 20) << area.toString();

    // The strips stay around the second of playback (x 101 + 100 .. 150).
    EXPECT_GE (recorder.getBounds().getX(), 101 + 100 - 20);
    EXPECT_LE (recorder.getBounds().getRight(), 101 + 150 + 20);
}

TEST_F (WorkAreaTest, SnapshotShowsRulerWaveformHeadersLoopAndPlayhead)
{
    // A 60 s mono sine behind the view, shown from its display as the player would choose it.
    constexpr int rate = 8000, numSamples = 60 * rate;
    ReferenceCountedBuffer::Ptr buffer = new ReferenceCountedBuffer ("song", rate, 1, numSamples, numSamples);
    for (int i = 0; i < numSamples; ++i)
        buffer->audio.setSample (0, i, 0.7f * std::sin ((float) i * 0.02f) * (0.6f + 0.4f * std::sin ((float) i * 1.0e-4f)));

    auto& m = rig.models;
    m.audio.memorySource = std::make_shared<ProgressableMemoryAudioSource> (buffer, (double) rate);
    auto display = std::make_shared<WaveformDisplay> (64, numSamples, (double) rate, 1, false);
    display->addAudioBlock (buffer->audio, 0, numSamples);
    m.audioThumbnails.setLargeThumbnail (display);
    area->getWaveformView().playerSourceSwitched (nullptr, false);

    m.transport.setLoopRegion ({ 6.0f, 14.0f }, nullptr);
    m.transport.setLoopInnerRegion ({ 8.0f, 12.0f }, nullptr);
    m.transport.setLooping (true, nullptr);
    m.transport.setPlayheadTime (4.2, nullptr, false);

    // 900 px of lanes for 20 s: t lies at x = 101 + 45 t.
    container.setBounds (0, 0, 1002, 600);
    area->setBounds (container.getLocalBounds());

    AppTheme theme (true);
    for (const auto* name : { "Prism", "Lights" })
    {
        SCOPED_TRACE (name);
        ASSERT_TRUE (theme.loadThemeFile (name)) << theme.getLastError();
        container.sendLookAndFeelChange();
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());

        const auto image = container.createComponentSnapshot (container.getLocalBounds(), true, 1.0f);
        lyrevale::test::getOutputDir().getChildFile ("workspace").createDirectory();
        lyrevale::test::savePng (image, juce::String ("workspace/WorkArea - ") + name + ".png");

        const auto x = [] (double t) { return 101 + juce::roundToInt (45.0 * t); };

        // Above the waveform: the playhead line (4.2 s) with its shadow over the shaded lane, and the
        // inner loop's start line (8 s) over the clear inner loop.
        const auto shaded = image.getPixelAt (x (4.2) + 10, 40);
        const auto playhead = shaded.overlaidWith (juce::Colours::black.withAlpha (0.7f))
                                  .overlaidWith (ThemeColours::find (*area, ThemeColours::playhead));
        EXPECT_LT (colourDistance (image.getPixelAt (x (4.2), 40), playhead), 0.03f);
        const auto innerLine = image.getPixelAt (x (10.0), 40)
                                   .overlaidWith (area->findColour (AppLookAndFeel::innerLoopColourId));
        EXPECT_LT (colourDistance (image.getPixelAt (x (8.0), 40), innerLine), 0.03f);

        // The waveform fills a band around the view's middle, not its edges.
        const auto background = ThemeColours::find (*area, ThemeColours::audioWaveformBg);
        const auto waveTop = 36, waveBottom = 600 - 15;
        auto drawn = 0;
        for (int y = waveTop + 5; y < waveBottom - 5; ++y)
            drawn += colourDistance (image.getPixelAt (x (2.0), y), background) > 0.15f ? 1 : 0;
        EXPECT_GT (drawn, 100) << "waveform";

        // The lead-in before the inner loop is shaded in the loop's colour; the inner loop is clear.
        EXPECT_GT (colourDistance (image.getPixelAt (x (7.0), 40), image.getPixelAt (x (10.0), 40)), 0.05f);

        // The header column: the ruler's and the audio lane's headers, in the theme's surface.
        EXPECT_LT (colourDistance (image.getPixelAt (30, 3), ThemeColours::find (*area, ThemeColours::surface2)), 0.35f);
        EXPECT_GT (colourDistance (image.getPixelAt (30, 3), image.getPixelAt (300, 300)), 0.0f);
    }
}

namespace
{
/** A work area with the pitch viewer in the main view's place, over a 60 s song with 20 s in view;
    presses reach the viewer first and then the work area, as the framework passes them on. */
struct PitchesWorkAreaTest : ::testing::Test
{
    PitchesWorkAreaTest()
    {
        rig.loadExactGrid (lyrevale::test::makeRegularGrid (0.0, 0.5, 4, 30), 60.0);
        rig.models.audio.audioLength = 60.0;
        rig.context.store.add (pitch);
        pitch.restoreFromSong ({});
        area = std::make_unique<WaveformWorkArea> (rig.context.getAppSettings()->layout, rig.models.viewArea,
                                                   rig.models.dsp, rig.models.transport, rig.models.audioThumbnails,
                                                   rig.models.beats, rig.models.audio, rig.models.stems);
        container.addAndMakeVisible (*area);
        container.setBounds (0, 0, 1000, 600);
        area->setBounds (0, 0, 1000, 600);
        rig.show (0.0, 20.0);
        area->setViewMode (WaveformWorkArea::pitchesMode);
        viewer = area->getPitchViewer();
        if (viewer != nullptr)
            viewer->setVisibleArea ({ 0.0, 0.0, 1000.0, 792.0 }); // every key's rows
        rig.models.beats.setSnapping (SnappingValue::None, nullptr);
        rig.models.transport.setPlayheadTime (5.0, nullptr, false);
    }

    ~PitchesWorkAreaTest() override { area.reset(); }

    /** Presses at `from`, drags through the points and releases at the last (viewer coordinates).
        A press the viewer does not get (one on a child of it) reaches the work area alone. */
    void gesture (juce::Point<float> from, std::vector<juce::Point<float>> through = {}, bool viewerGetsIt = true)
    {
        using lyrevale::test::mouseEvent;
        const auto down = mouseEvent (*viewer, from, left, from, false);
        if (viewerGetsIt)
            viewer->mouseDown (down);
        area->handleMouseDown (down);
        for (auto point : through)
        {
            const auto drag = mouseEvent (*viewer, point, left, from, true);
            if (viewerGetsIt)
                viewer->mouseDrag (drag);
            area->handleMouseDrag (drag);
        }
        const auto up = mouseEvent (*viewer, through.empty() ? from : through.back(), left, from, !through.empty());
        if (viewerGetsIt)
            viewer->mouseUp (up);
        area->handleMouseUp (up);
    }

    juce::Point<float> noteAt (double seconds, const NoteLayer& notes) const
    {
        return { (float) notes.xOfTime (seconds), (float) viewer->yOfRow ((108 - 60) * 9.0 + 4.5) };
    }

    double playhead() const { return rig.models.transport.playheadTime.get(); }

    lyrevale::test::TimelineRig rig;
    PitchDataModel pitch;
    juce::Component container;
    std::unique_ptr<WaveformWorkArea> area;
    SpectrogramViewer* viewer = nullptr;
};
} // namespace

TEST_F (PitchesWorkAreaTest, OnlyTheViewerMovesThePlayheadOverShownNotes)
{
    ASSERT_NE (viewer, nullptr);
    ASSERT_TRUE (viewer->isVisible());
    const auto middle = juce::Point<float> (viewer->getWidth() * 0.5f, viewer->getHeight() * 0.5f);

    // Without notes a click in the viewer places the playhead; one on its scrollbar at the right
    // edge does not.
    gesture ({ (float) viewer->getWidth() - 4.0f, middle.y }, {}, false);
    EXPECT_DOUBLE_EQ (playhead(), 5.0);
    gesture (middle);
    EXPECT_NEAR (playhead(), 10.0, 0.5);

    auto layer = viewer->showNotes ("All", note_layer_rig::makeNotes ({ { 60, 12.0f, 14.0f } }));
    ASSERT_NE (layer, nullptr);
    viewer->setNoteUndoManager (&rig.undo);
    viewer->setNoteEditing (true);
    auto* note = layer->getNoteEvents()->events.front().get();
    rig.models.transport.setPlayheadTime (5.0, nullptr, false);

    // Editing notes: a click on a note selects it and a drag moves it; the playhead stays.
    const auto onNote = noteAt (13.0, *layer);
    gesture (onNote);
    EXPECT_EQ (layer->getSelectedNotes(), std::vector<NoteEvent*> { note });
    EXPECT_DOUBLE_EQ (playhead(), 5.0) << "the click on the note moved the playhead";
    gesture (onNote, { onNote.translated (10.0f, 0.0f), onNote.translated (50.0f, 0.0f) });
    EXPECT_GT (note->startTime, 12.5f) << "the note did not move";
    EXPECT_DOUBLE_EQ (playhead(), 5.0) << "the playhead followed the dragged note";

    // A click beside the notes still places the playhead, and outside editing too.
    gesture (noteAt (3.0, *layer));
    EXPECT_NEAR (playhead(), 3.0, 0.1);
    viewer->setNoteEditing (false);
    gesture (noteAt (7.0, *layer));
    EXPECT_NEAR (playhead(), 7.0, 0.1);
}

TEST_F (PitchesWorkAreaTest, ThePitchHeadersSchemeItemOpensTheGroupsColourSchemeEditor)
{
    constexpr const char* title = "Pitch Viewer: Label-Color Scheme Editor";
    MarkerLabelSets labelSets;
    ASSERT_TRUE (labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults()));
    rig.context.markerLabelSets = &labelSets;
    PitchDataModel::Connections connections;
    connections.labels = StemsDataModel::getStemsLabelSet();
    ASSERT_NE (connections.labels, nullptr);
    pitch.connectModels (connections);

    auto* header = area->getPitchHeader();
    ASSERT_NE (header, nullptr);
    ASSERT_TRUE (header->menuBuilder != nullptr) << "the header's menu button has a menu";
    juce::PopupMenu menu;
    header->menuBuilder (menu);
    juce::PopupMenu::MenuItemIterator items (menu);
    ASSERT_TRUE (items.next());
    EXPECT_EQ (items.getItem().text, "Edit Label-Color Scheme...");
    EXPECT_EQ (items.getItem().itemID, 21);
    EXPECT_FALSE (items.next());

    header->menuResultHandler (0);
    EXPECT_EQ (lyrevale::test::findVisibleDialog (title), nullptr) << "a dismissed menu opens nothing";
    header->menuResultHandler (21);
    auto* dialog = lyrevale::test::findVisibleDialog (title);
    ASSERT_NE (dialog, nullptr) << "the groups' scheme editor opens";
    auto* cancel = lyrevale::test::findTextButton (*dialog, "Cancel");
    ASSERT_NE (cancel, nullptr);
    cancel->triggerClick();
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return lyrevale::test::findVisibleDialog (title) == nullptr; },
                                                    10000));
    pitch.disconnectModels();
    rig.context.markerLabelSets = nullptr;
}

TEST_F (WorkAreaTest, TheWheelOverTheBarRulerAndItsLoopHandlesMovesTheViewAsOverTheWaveform)
{
    container.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    container.setVisible (true);
    rig.models.viewArea.mouseWheelAction = MouseWheelAction::scroll;
    rig.models.transport.setLooping (true, nullptr);
    auto& ruler = area->getBarTrack();

    juce::Component& loopHandles = ruler.getLoopHandles();

    for (auto* target : { static_cast<juce::Component*> (&ruler), &loopHandles })
    {
        rig.show (20.0, 20.0);
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = -1.0f;
        target->mouseWheelMove (mouseEvent (*target, { 100.0f, 5.0f }, 0, { 100.0f, 5.0f }, false), wheel);
        EXPECT_NEAR (rig.models.viewArea.visibleRange.get().getStart(), 22.5, 1.0e-9)
            << target->getName() << ": an eighth of the view, as the waveform view scrolls";
    }

    container.removeFromDesktop();
}

TEST_F (WorkAreaTest, NewStemsDropTheReferenceLanesAndEndTheRulersEditModes)
{
    struct Reference : ExtraMarkerTrack
    {
        juce::Component* getComponent() override { return &lane; }
        juce::Component lane;
    };

    auto reference = std::make_shared<Reference>();
    area->addReferenceTrack (reference, "bars");
    area->getBarTrack().setEditBarTimes (true);
    ASSERT_EQ (area->getNumReferenceTracks(), 1);

    rig.models.audio.setStemMixer (std::make_shared<MultiMixer> (44100.0), false);
    EXPECT_EQ (area->getNumReferenceTracks(), 0);
    EXPECT_EQ (reference->lane.getParentComponent(), nullptr);
    EXPECT_FALSE (area->getBarTrack().isEditingBarTimes());
}

TEST_F (PitchesWorkAreaTest, APressInThePitchViewerTakesTheFocusFromTheLaneThatHadIt)
{
    ASSERT_NE (viewer, nullptr);
    auto installed = std::make_unique<RecordingLane>();
    auto& chords = *installed;
    area->installLane (L::chordLane, std::move (installed));
    area->setTrackVisible (L::chordLane, true);

    RecordingLane::Component mainTarget;
    area->setMainCommandTarget (&mainTarget);
    auto* manager = TimelineCommands::getCommandManager();

    const juce::Point<float> onLane (50.0f, 10.0f);
    area->handleMouseDown (mouseEvent (chords.component, onLane, left, onLane, false));
    area->handleMouseUp (mouseEvent (chords.component, onLane, left, onLane, false));
    ASSERT_EQ (area->getFocusedTrack(), &chords.component);

    // The notes edited there are the commands' business now, not the chords'.
    const juce::Point<float> inViewer (400.0f, 200.0f);
    area->handleMouseDown (mouseEvent (*viewer, inViewer, left, inViewer, false));
    area->handleMouseUp (mouseEvent (*viewer, inViewer, left, inViewer, false));
    EXPECT_EQ (area->getFocusedTrack(), nullptr);
    if (manager != nullptr)
    {
        EXPECT_EQ (manager->getFirstCommandTarget (0), &mainTarget);
    }

    // Without a lane in focus a press there changes nothing.
    area->handleMouseDown (mouseEvent (*viewer, inViewer, left, inViewer, false));
    area->handleMouseUp (mouseEvent (*viewer, inViewer, left, inViewer, false));
    EXPECT_EQ (area->getFocusedTrack(), nullptr);
    area->setMainCommandTarget (nullptr);
}

// Over the pitch viewer the zoom commands zoom around the point the viewer's pointer marks, as
// its own zoom does; the hidden waveform view's last pointer position is long gone.
TEST_F (PitchesWorkAreaTest, TheZoomCommandsZoomAroundThePointerOverThePitchViewer)
{
    ASSERT_NE (viewer, nullptr);
    ASSERT_TRUE (viewer->isVisible());
    rig.models.viewArea.zoomRefPoint = ZoomRefPoint::mouse;

    // The waveform view last saw the pointer at its left edge, before the pitch viewer took its place.
    auto& waveform = area->getWaveformView();
    waveform.mouseMove (mouseEvent (waveform, { 0.0f, 10.0f }, 0, { 0.0f, 10.0f }, false));

    const auto x = (float) (viewer->getWidth() * 3 / 4);
    viewer->mouseMove (mouseEvent (*viewer, { x, 100.0f }, 0, { x, 100.0f }, false));
    const auto pointed = (double) x * 20.0 / viewer->getWidth();

    area->zoomIn();
    auto visible = rig.models.viewArea.visibleRange.get();
    EXPECT_NEAR (visible.getLength(), 16.0, 1e-6);
    EXPECT_NEAR (visible.getStart() + (pointed / 20.0) * visible.getLength(), pointed, 1e-6)
        << "zoomed around " << visible.getStart() << " to " << visible.getEnd();

    area->zoomOut();
    visible = rig.models.viewArea.visibleRange.get();
    EXPECT_NEAR (visible.getLength(), 16.0 * 1.2, 1e-6);
    EXPECT_NEAR (visible.getStart() + (pointed / 20.0) * visible.getLength(), pointed, 1e-6);

    area->resetZoom();
    EXPECT_EQ (rig.models.viewArea.visibleRange.get(), juce::Range<double> (0.0, 60.0));
}

// Showing the pitch viewer hands it the keyboard, so that its note keys work without a click first.
TEST_F (PitchesWorkAreaTest, ShowingThePitchViewerGivesItTheKeyboardFocus)
{
    ASSERT_NE (viewer, nullptr);
    container.addToDesktop (0);
    container.setVisible (true);
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return container.isShowing(); }, 5000));

    area->setViewMode (WaveformWorkArea::waveformMode);
    area->getWaveformView().grabKeyboardFocus();
    ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return area->getWaveformView().hasKeyboardFocus (false); },
                                                    5000));

    area->setViewMode (WaveformWorkArea::pitchesMode);
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return viewer->hasKeyboardFocus (true); }, 5000));
    container.removeFromDesktop();
}
