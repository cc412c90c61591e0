/*
 * Exercises the song sheet viewer against real marker lanes, checking that input on the sheet ends
 * up as edits in the lanes and the models behind them. A shared rig builds the models, the lanes
 * and the sheet, and the viewer reaches a lane through a lookup service. The tests pass in
 * hand-made hits in place of pixel positions, then read the lanes, highlights, gauges or a
 * snapshot back. A menu result acts on the hit remembered from the last menu built, so a menu must
 * be created before its result is handled. Work that arrives through the message loop has to be
 * pumped before it can be checked.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "jobs/ProgressMonitorTask.h"
#include "library/LyricDataModel.h"
#include "songsheet/SongSheetCommandIds.h"
#include "songsheet/SongSheetFixture.h"
#include "songsheet/SongSheetViewer.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerLanes.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/markers/MarkerTrack.h"
#include "ui/workspace/WaveformWorkArea.h"
#include "ui/workspace/WorkAreaLayout.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;
using Hit = SongSheetComponent::HitTestResult;

namespace
{
// Builds markers that touch: each one ends where the next starts, and the last ends at songEnd.
// Starts of 0, 4 and 8 with a songEnd of 60 give 0 to 4, 4 to 8 and 8 to 60. The starts must
// therefore be given in ascending order. An empty list gives a tree without children.
juce::ValueTree markerList (const juce::Identifier& type, std::initializer_list<std::pair<double, juce::String>> starts,
                            double songEnd)
{
    juce::ValueTree list (type);
    std::vector<std::pair<double, juce::String>> items (starts);
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto end = i + 1 < items.size() ? items[i + 1].first : songEnd;
        list.appendChild (SongSheetFixture::marker (items[i].first, end, items[i].second), nullptr);
    }
    return list;
}

/** The sheet viewer of the main window beside the timeline's marker lanes, over a 60 s song of
    2-second bars: sections "Verse" (0 to 16 s) and "Chorus" (16 to 60 s) on the sheet and the lane.
*/
struct SheetOverLanes : TimelineRig
{
    // The order matters here: the lanes are installed before the viewer is given its lane lookup,
    // and the sheet's song is bound before the viewer shows it. The command manager is optional,
    // and the rig only passes the pointer on, so the caller must keep the manager alive for as
    // long as the rig.
    explicit SheetOverLanes (juce::ApplicationCommandManager* commands = nullptr)
    {
        // 30 bars of 4 beats at 0.5 s make 60 s, the same bars that the sheet's song gets below
        // with setBars (30, 2.0). The two must agree, or a time on the sheet would fall in another
        // bar on the timeline.
        loadExactGrid (makeRegularGrid (0.0, 0.5, 4, 30), 60.0);
        models.audio.audioLength = 60.0;
        models.sections.setBeatsModel (&models.beats);
        // The section menu takes its replacement labels from these sets; the renaming test needs
        // at least one label besides "Chorus".
        labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults());
        context.markerLabelSets = &labelSets;
        context.store.add (lyrics);
        lyrics.initialise();
        lyrics.setSongData (songLyrics, &undo);

        area = std::make_unique<WaveformWorkArea> (context.getAppSettings()->layout, models.viewArea, models.dsp,
                                                   models.transport, models.audioThumbnails, models.beats,
                                                   models.audio, models.stems);
        MarkerLanes::install (*area);
        container.addAndMakeVisible (*area);
        container.setBounds (0, 0, 1100, 400);
        area->setBounds (0, 0, 1100, 400);
        show (0.0, 60.0);
        // The lane's sections start and end where the sheet's do, so that a section index clicked
        // on the sheet finds its counterpart in the lane by time.
        models.sections.setSections (markerList (IDs::SectionTimings, { { 0.0, "Verse" }, { 16.0, "Chorus" } }, 60.0),
                                     nullptr);

        SongSheetDataModel::Connections connections;
        connections.settings = sheetSettings;
        sheetModel.initialise (connections);
        song.setBars (30, 2.0);
        song.addSection (0.0, 16.0, "Verse");
        song.addSection (16.0, 60.0, "Chorus");
        // These chords belong to the sheet's own data. The chord lane reads models.chords, which a
        // test fills itself, and the highlight ranges expected below follow the lane: a hit at 5.0
        // is expected to give the lane's 4 to 8, not this 0 to 8.
        song.addChord (0.0, 8.0, "C");
        song.addChord (8.0, 60.0, "G");
        song.bind (sheetModel);

        viewer = std::make_unique<SongSheetViewerLV> (models.transport, sheetModel, models.viewArea, &models.beats,
                                                      commands);
        SongSheetViewer::Services services;
        services.transport = &models.transport;
        // The lane is looked up on each call, through the rig's area, so the viewer must not use
        // this service once the area is gone. A lane of another type comes back as null from the
        // pointer cast.
        services.markerLane = [this] (int kind) { return dynamic_cast<MarkerTrack*> (area->getLane (kind)); };
        viewer->setServices (services);
        viewer->setDataModel (&sheetModel);
        viewer->setSize (800, 500);
        // The section blocks appear only after messages have run. Without this wait a test could
        // start on a sheet that has no layout yet.
        pumpMessagesUntil ([this] { return !viewer->getSheet().getSectionBlocks().empty(); }, 5000);
    }

    ~SheetOverLanes()
    {
        // The viewer goes first because its lane lookup reads area. The area follows while the
        // container that shows it and the base's models still exist.
        viewer.reset();
        area.reset();
    }

    // The kind must be one of the installed lanes. A lane that is not a MarkerTrack makes the
    // reference cast throw std::bad_cast instead of returning null.
    MarkerTrack& lane (int kind) const { return dynamic_cast<MarkerTrack&> (*area->getLane (kind)); }

    /** The text of the lane's marker that starts at a time, or "-" when none does. */
    juce::String textAt (int kind, double seconds) const
    {
        // Compares starts within a millisecond, as the times are doubles, and returns the first
        // match. Only the start counts: a marker from 4 to 8 is found at 4.0 but not at 5.0.
        for (const auto& marker : lane (kind).getListTree())
            if (std::abs ((double) marker[IDs::startTime] - seconds) < 0.001)
                return marker[IDs::markerText].toString();
        return "-";
    }

    // Makes the hit that a mouse position would give. In these tests area 0 is a section's title,
    // 1 the chord line, 2 the staff, 3 the lyric line and 4 the note line. A negative time stands
    // for a place without one.
    static Hit hit (int area, double time, int section = -1)
    {
        Hit result;
        result.area = area;
        result.time = time;
        result.sectionIndex = section;
        // Bars last 2 s, so 5.0 gives 5 / 2 = 2.5, cut to bar index 2. The check for a negative
        // time comes first because a cast of -0.5 would give bar 0 rather than -1.
        result.barIndex = time >= 0.0 ? (int) (time / 2.0) : -1;
        return result;
    }

    MarkerLabelSets labelSets;
    LyricDataModel lyrics;
    juce::ValueTree songLyrics { IDs::Lyric };
    juce::Component container;
    std::unique_ptr<WaveformWorkArea> area;
    juce::ValueTree sheetSettings { "SongSheet" };
    SongSheetDataModel sheetModel;
    SongSheetFixture song;
    std::unique_ptr<SongSheetViewerLV> viewer;
};

/** The menu's own items as text: "!" before a disabled one, "---" for separators, "> " for sub-menus. */
juce::StringArray describe (const juce::PopupMenu& menu)
{
    juce::StringArray lines;
    // The iterator does not enter sub-menus here, so a sub-menu is one line whatever it holds. Its
    // "> " takes precedence over the "!" for a disabled item.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.add ("---");
        else
            lines.add ((item.subMenu != nullptr ? "> " : item.isEnabled ? "" : "!") + item.text);
    }
    return lines;
}
} // namespace

TEST (SongSheetViewerLV, ClicksMoveThePlayheadAndAltClicksAddMarkersOnTheClickedLinesLane)
{
    SheetOverLanes rig;
    // One "N" marker covers the whole song, so the chord added at 7.0 lands inside an existing
    // marker.
    rig.models.chords.setChords (markerList (IDs::Chords, { { 0.0, "N" } }, 60.0), nullptr);
    rig.lyrics.parseLrc ("[00:00.00]la la", 60.0);
    constexpr int left = juce::ModifierKeys::leftButtonModifier, alt = juce::ModifierKeys::altModifier,
                  ctrl = juce::ModifierKeys::ctrlModifier, shift = juce::ModifierKeys::shiftModifier;
    // A lane of -1 means that no marker may be added. A null text means that the new marker must
    // exist but its text is left unchecked, as for the chord.
    struct Case
    {
        int mods, area;
        double time;
        bool movesPlayhead;
        int lane;
        const char* text;
    };
    // Alt alone adds a marker and leaves the playhead where it is. With ctrl or shift held as
    // well, the click counts as a plain one and moves the playhead. An alt-click on the staff does
    // neither. Each case has its own time, so a marker left by an earlier case cannot satisfy a
    // later one.
    const Case cases[] {
        { left, 1, 5.0, true, -1, "" },
        { left | alt, 1, 7.0, false, WorkAreaLayout::chordLane, nullptr },
        { left | alt, 3, 9.0, false, WorkAreaLayout::lyricLane, "<lyric>" },
        { left | alt, 4, 11.0, false, WorkAreaLayout::noteLane, "<note>" },
        { left | alt | ctrl, 4, 13.0, true, -1, "" },
        { left | alt | shift, 1, 15.0, true, -1, "" },
        { left | alt, 2, 17.0, false, -1, "" },
    };

    for (const auto& c : cases)
    {
        // Back to 0 before each case, so that a move made by the previous click is not taken for
        // this one's. The marker counts are read again for the same reason, since earlier cases
        // add markers.
        rig.models.transport.setPlayheadTime (0.0, nullptr, true);
        const auto chords = rig.lane (WorkAreaLayout::chordLane).getNumMarkers();
        const auto notes = rig.lane (WorkAreaLayout::noteLane).getNumMarkers();
        // The mouse stays at (10, 10) in every case while the time changes, so the results can
        // only come from the hit passed beside the event.
        rig.viewer->getSheet().onSheetClicked (
            mouseEvent (rig.viewer->getSheet(), { 10.0f, 10.0f }, c.mods, { 10.0f, 10.0f }, false),
            SheetOverLanes::hit (c.area, c.time));

        EXPECT_NEAR (rig.models.transport.playheadTime.get(), c.movesPlayhead ? c.time : 0.0, 1.0e-6) << c.time;
        if (c.lane < 0)
        {
            EXPECT_EQ (rig.lane (WorkAreaLayout::chordLane).getNumMarkers(), chords) << c.time;
            EXPECT_EQ (rig.lane (WorkAreaLayout::noteLane).getNumMarkers(), notes) << c.time;
        }
        else
        {
            EXPECT_NE (rig.textAt (c.lane, c.time), "-") << c.time;
            if (c.text != nullptr)
            {
                EXPECT_EQ (rig.textAt (c.lane, c.time), c.text);
            }
        }
    }

    // The new chord is the song's: it is in the chord model's list.
    auto inModel = false;
    // Looks for the alt-click at 7.0 in the model itself, since a marker that reached only the
    // lane's view would pass the checks above.
    for (const auto& chord : rig.models.chords.chords)
        inModel = inModel || std::abs ((double) chord[IDs::startTime] - 7.0) < 0.001;
    EXPECT_TRUE (inModel);
}

TEST (SongSheetViewerLV, TheContextMenuOffersTheClickedLinesMarkerItems)
{
    SheetOverLanes rig;
    // With no chord in the lane, deleting is disabled while editing stays enabled.
    EXPECT_EQ (describe (rig.viewer->createContextMenu (SheetOverLanes::hit (1, 1.0))),
               juce::StringArray ({ "Edit Chord...", "Add a Chord...", "!Delete Chord", "---" }));
    rig.models.chords.setChords (markerList (IDs::Chords, { { 0.0, "N" }, { 4.0, "C" }, { 8.0, "G" } }, 60.0),
                                 nullptr);
    rig.models.notes.setSongData (markerList (IDs::Markers, { { 2.0, "intro" } }, 60.0), &rig.undo);

    struct Case
    {
        Hit hit;
        juce::StringArray items;
    };
    // The only note starts at 2.0, so a hit at 1.0 lies before it and disables editing and
    // deleting, while a hit at 3.0 lies on it. No lyrics are loaded, so the lyric line offers only
    // adding. Hits on the staff and on area 8 add no items at all.
    const Case cases[] {
        { SheetOverLanes::hit (1, 5.0), { "Edit Chord...", "Add a Chord...", "Delete Chord", "---" } },
        { SheetOverLanes::hit (3, 5.0), { "!Edit Lyric...", "Add a Lyric...", "!Delete Lyric", "---" } },
        { SheetOverLanes::hit (4, 1.0), { "!Edit Note...", "Add a Note...", "!Delete Note", "---" } },
        { SheetOverLanes::hit (4, 3.0), { "Edit Note...", "Add a Note...", "Delete Note", "---" } },
        { SheetOverLanes::hit (0, -1.0, 0),
          { "> Replace text with", "Edit Section...", "---", "Copy Chords in Section", "!Paste Chords to Section",
            "Copy Chords to All Named Sections", "---" } },
        { SheetOverLanes::hit (2, 5.0), {} },
        { SheetOverLanes::hit (8, -1.0), {} },
    };
    for (const auto& c : cases)
    {
        const auto items = describe (rig.viewer->createContextMenu (c.hit));
        EXPECT_EQ (items, c.items) << c.hit.area << " at " << c.hit.time << ": " << items.joinIntoString (" | ");
        // The viewer must keep the hit, because a menu result carries only an item number and no
        // place.
        EXPECT_EQ (rig.viewer->getLastHit().area, c.hit.area);
    }

    // "Paste Chords to Section" waits for chords copied from a section.
    rig.viewer->createContextMenu (SheetOverLanes::hit (0, -1.0, 0));
    // The copy acts on section 0, the hit of the menu just built. The menu is then asked for
    // section 1, and contains() compares whole strings, so a disabled "!Paste Chords to Section"
    // would not match.
    SongSheetViewerLV::HandleMenuItemSelected (MarkerMenuIds::copyChordsInSection, rig.viewer.get());
    EXPECT_TRUE (describe (rig.viewer->createContextMenu (SheetOverLanes::hit (0, -1.0, 1)))
                     .contains ("Paste Chords to Section"));
}

TEST (SongSheetViewerLV, MenuResultsEditTheLanesAndKeepOrClearTheHighlight)
{
    SheetOverLanes rig;
    rig.models.chords.setChords (markerList (IDs::Chords, { { 0.0, "C" }, { 4.0, "F" }, { 8.0, "G" } }, 60.0),
                                 nullptr);
    rig.models.notes.setSongData (markerList (IDs::Markers, { { 2.0, "intro" }, { 10.0, "riff" } }, 60.0), &rig.undo);
    rig.lyrics.parseLrc ("[00:00.00]la la", 60.0);
    auto& sheet = rig.viewer->getSheet();
    // Pairs a menu with its result, as a user's choice would, so that the result acts on this hit
    // and not on the one from an earlier step.
    const auto handle = [&rig] (Hit hit, int result)
    {
        rig.viewer->createContextMenu (hit);
        SongSheetViewerLV::HandleMenuItemSelected (result, rig.viewer.get());
    };

    // Highlights: a chord its own range, a note up to the next note, the last note to the song's end.
    rig.viewer->highlightHit (SheetOverLanes::hit (1, 5.0));
    // 5.0 falls in the lane's "F", which runs from 4 to 8.
    EXPECT_EQ (sheet.getHighlightedChord(), juce::Range<float> (4.0f, 8.0f));
    rig.viewer->highlightHit (SheetOverLanes::hit (4, 3.0));
    // 3.0 lies after "intro" at 2.0 and before "riff" at 10.0, hence 2 to 10. Highlighting a note
    // also drops the chord's highlight, which the next check confirms.
    EXPECT_EQ (sheet.getHighlightedNote(), juce::Range<float> (2.0f, 10.0f));
    EXPECT_TRUE (sheet.getHighlightedChord().isEmpty());
    rig.viewer->highlightHit (SheetOverLanes::hit (4, 30.0));
    EXPECT_EQ (sheet.getHighlightedNote(), juce::Range<float> (10.0f, 60.0f));
    // JUCE reports a menu closed without a choice as result 0.
    SongSheetViewerLV::HandleMenuItemSelected (0, rig.viewer.get()); // dismissed
    EXPECT_TRUE (sheet.getHighlightedNote().isEmpty());

    handle (SheetOverLanes::hit (1, 5.0), SongSheetViewerLV::deleteChord);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::chordLane, 4.0), "-");
    handle (SheetOverLanes::hit (4, 20.0), SongSheetViewerLV::addNote);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::noteLane, 20.0), "<note>");
    handle (SheetOverLanes::hit (3, 24.0), SongSheetViewerLV::addLyric);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::lyricLane, 24.0), "<lyric>");
    // 21.0 lies in the note added at 20.0, so the delete finds a marker by the time it covers and
    // not only by its exact start.
    handle (SheetOverLanes::hit (4, 21.0), SongSheetViewerLV::deleteNote);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::noteLane, 20.0), "-");

    // A label of the section lane's scheme renames the clicked section.
    const auto labels = rig.viewer->createContextMenu (SheetOverLanes::hit (0, -1.0, 1));
    const juce::PopupMenu::Item* label = nullptr;
    // Searches sub-menus too, since the labels sit below "Replace text with". The first usable
    // label is taken; "Chorus" is passed over because the section already has that name and a
    // rename to it would show nothing. The pointer refers to an item inside labels, so that menu
    // must outlive it.
    for (juce::PopupMenu::MenuItemIterator it (labels, true); it.next();)
        if (label == nullptr && it.getItem().itemID >= SongSheetViewerLV::firstSectionLabel
            && it.getItem().itemID <= SongSheetViewerLV::lastSectionLabel && !it.getItem().text.startsWith ("<")
            && it.getItem().text != "Chorus")
            label = &it.getItem();
    ASSERT_NE (label, nullptr);
    // Acts on section 1, the hit of the menu built above. That section starts at 16.0, and the
    // first one must keep its text.
    SongSheetViewerLV::HandleMenuItemSelected (label->itemID, rig.viewer.get());
    EXPECT_EQ (rig.textAt (WorkAreaLayout::sectionLane, 16.0), label->text);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::sectionLane, 0.0), "Verse");

    // "Edit Chord..." opens the lane's popup and keeps the highlight; when the popup closes, the
    // edited chord is highlighted and brought into view.
    rig.viewer->highlightHit (SheetOverLanes::hit (1, 9.0));
    handle (SheetOverLanes::hit (1, 9.0), SongSheetViewerLV::editChord);
    auto* popup = rig.lane (WorkAreaLayout::chordLane).getMarkerEditor();
    ASSERT_NE (popup, nullptr);
    EXPECT_EQ (sheet.getHighlightedChord(), juce::Range<float> (8.0f, 60.0f));
    // Cleared on purpose: the highlight checked after closing can then only have been set by the
    // close itself.
    sheet.clearHighlights();
    popup->closeEditor (false);
    EXPECT_EQ (sheet.getHighlightedChord(), juce::Range<float> (8.0f, 60.0f));
    // The popup is expected to be gone only once the posted messages have run, so the pointer to
    // it must not be used past this point.
    drainPostedMessages();
    EXPECT_EQ (rig.lane (WorkAreaLayout::chordLane).getMarkerEditor(), nullptr);

    // A delete where the line holds no marker does nothing.
    rig.viewer->createContextMenu (SheetOverLanes::hit (4, 1.0));
    SongSheetViewerLV::HandleMenuItemSelected (SongSheetViewerLV::deleteNote, rig.viewer.get());
    EXPECT_EQ (rig.textAt (WorkAreaLayout::noteLane, 2.0), "intro");
}

TEST (SongSheetViewerLV, DoubleClicksEditTheMarkerUnderTheMouseOrOpenTheSongsInformation)
{
    // A minimal target that knows one command and counts how often it is performed. Returning true
    // tells JUCE that the command was handled.
    struct SongInfoTarget : juce::ApplicationCommandTarget
    {
        juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
        void getAllCommands (juce::Array<juce::CommandID>& ids) override { ids.add (SongSheetCommandIds::songInfo); }
        void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
        {
            info.setInfo ("Song Info...", {}, "Editing", 0);
            info.commandID = id;
        }
        bool perform (const InvocationInfo&) override { return ++performed > 0; }
        int performed = 0;
    } target;
    juce::ApplicationCommandManager commands;
    commands.registerAllCommandsForTarget (&target);
    commands.setFirstCommandTarget (&target);

    {
        // The rig lives in an inner scope so that the viewer, which was given the manager's
        // address, is destroyed before the manager lets go of its target.
        SheetOverLanes rig (&commands);
        rig.models.chords.setChords (markerList (IDs::Chords, { { 0.0, "N" }, { 4.0, "C" } }, 60.0), nullptr);

        rig.viewer->onDoubleClick (SheetOverLanes::hit (1, 5.0));
        EXPECT_EQ (rig.viewer->getSheet().getHighlightedChord(), juce::Range<float> (4.0f, 60.0f));
        auto* popup = rig.lane (WorkAreaLayout::chordLane).getMarkerEditor();
        ASSERT_NE (popup, nullptr);
        EXPECT_EQ (popup->getMarkers().size(), 1u);
        // Close the popup and run its messages before the next double-click, so that the editor of
        // the first one is out of the way.
        popup->closeEditor (true);
        drainPostedMessages();

        rig.viewer->onDoubleClick (SheetOverLanes::hit (8, -1.0));
        // The command arrives through the message loop, so the count is awaited instead of read at
        // once.
        EXPECT_TRUE (pumpMessagesUntil ([&target] { return target.performed == 1; }, 5000));
        rig.viewer->onDoubleClick (SheetOverLanes::hit (2, 5.0)); // the staff: nothing
        // Gives a command wrongly sent by the staff 50 ms to arrive. Without the wait the count
        // would still be 1 simply because nothing had been delivered.
        pumpMessages (50);
        EXPECT_EQ (target.performed, 1);
    }
    commands.setFirstCommandTarget (nullptr);
}

TEST (SongSheetViewerLV, WatchedJobsShowTheirGaugeWhileTheyRun)
{
    struct Case
    {
        const char* task;
        bool shown;
        const char* text;
        bool abort, busy;
    };
    // The gauge's text can differ from the job's name: "Loading Stem: bass" is shown as "Loading
    // Stems". Only the separation has an abort button, and a job that is not watched gets no gauge
    // and an empty text.
    const Case cases[] {
        { "Chord 1", true, "Analyzing Chords", false, false },
        { "Separate Tracks", true, "Separating Tracks", true, false },
        { "Loading Stem: bass", true, "Loading Stems", false, true },
        { "Computing Spectrogram", true, "Computing Spectrogram", false, true },
        { "Load Audio", true, "Load Audio", false, true },
        { "Saving Stems", true, "Saving Stems", false, true },
        { "Beat analysis", false, "", false, false },
    };
    for (const auto& c : cases)
    {
        const auto style = SongSheetViewerLV::gaugeStyleFor (c.task);
        EXPECT_EQ (style.shown, c.shown) << c.task;
        EXPECT_EQ (style.text, juce::String (c.text)) << c.task;
        EXPECT_EQ (style.abortButton, c.abort) << c.task;
        EXPECT_EQ (style.indeterminate, c.busy) << c.task;
    }

    SheetOverLanes rig;
    auto& viewer = *rig.viewer;
    // Counted before any job starts, so that the later checks measure only what the gauges add.
    const auto children = viewer.getNumChildComponents();
    const auto chords = std::make_shared<ProgressMonitorTask> ("Chord 1");
    // Same name as the job above but a separate object. The checks below tell jobs apart by
    // object, not by name.
    const auto again = std::make_shared<ProgressMonitorTask> ("Chord 1");
    const auto other = std::make_shared<ProgressMonitorTask> ("Beat analysis");

    viewer.taskAdded (other);
    EXPECT_EQ (viewer.getNumChildComponents(), children);

    viewer.taskAdded (chords);
    ASSERT_EQ (viewer.getGauges().size(), 1u);
    // Held in a local of its own because it is still read after the viewer has taken it out of
    // getGauges().
    const auto gauge = viewer.getGauges().begin()->second;
    EXPECT_EQ (gauge->getParentComponent(), &viewer);
    EXPECT_EQ (gauge->getBounds(), juce::Rectangle<int> (1, 2, 250, 25));
    EXPECT_EQ (gauge->getTitleLabel().getText(), "Analyzing Chords");
    EXPECT_FALSE (gauge->getAbortButton().isVisible());

    // A second job of the same name leaves the first one's gauge until the first one ends.
    viewer.taskAdded (again);
    EXPECT_EQ (viewer.getNumChildComponents(), children + 1);
    // The gauge belongs to the first job, so the end of the second one must leave it in place.
    viewer.taskRemoved (again);
    EXPECT_EQ (gauge->getParentComponent(), &viewer);
    viewer.taskRemoved (chords);
    EXPECT_EQ (gauge->getParentComponent(), nullptr);
    EXPECT_TRUE (viewer.getGauges().empty());

    // The load of the song left ends after the next song's started: the next one takes the gauge
    // over and keeps it until it ends itself.
    const auto left = std::make_shared<ProgressMonitorTask> ("Load Audio");
    const auto next = std::make_shared<ProgressMonitorTask> ("Load Audio");
    viewer.taskAdded (left);
    viewer.taskAdded (next);
    // The gauge has passed to next by now, so the end of left must not remove it. Otherwise the
    // display would vanish while audio is still loading.
    viewer.taskRemoved (left);
    ASSERT_EQ (viewer.getGauges().size(), 1u) << "the next song's audio still loads";
    const auto taken = viewer.getGauges().begin()->second;
    EXPECT_EQ (taken->getTask(), next);
    EXPECT_EQ (taken->getParentComponent(), &viewer);
    EXPECT_EQ (taken->getTitleLabel().getText(), "Load Audio");
    EXPECT_EQ (viewer.getNumChildComponents(), children + 1);
    viewer.taskRemoved (next);
    EXPECT_TRUE (viewer.getGauges().empty());
    EXPECT_EQ (viewer.getNumChildComponents(), children);

    const auto separation = std::make_shared<ProgressMonitorTask> ("Separate Tracks");
    // This job is not removed, so the rig is also taken down with a gauge still showing.
    viewer.taskAdded (separation);
    ASSERT_EQ (viewer.getGauges().size(), 1u);
    EXPECT_TRUE (viewer.getGauges().begin()->second->getAbortButton().isVisible());
}

TEST (SongSheetViewerLV, TheGaugeIsDrawnOverTheSheetInPrismAndLights)
{
    SheetOverLanes rig;
    auto& viewer = *rig.viewer;
    // The rig owns this look-and-feel, so the default is put back at the end of the test, before
    // the rig goes out of scope.
    juce::LookAndFeel::setDefaultLookAndFeel (&rig.lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            // Makes the viewer take up the colours of the theme just loaded, as it was built
            // before that theme.
            viewer.sendLookAndFeelChange();
            const auto task = std::make_shared<ProgressMonitorTask> ("Chord 1");
            task->setProgress (0.5);
            viewer.taskAdded (task);
            auto gauge = viewer.getGauges().begin()->second;
            gauge->refresh();
            // The bar eases towards the job's progress on its own timer.
            pumpMessages (400);

            const auto image = viewer.createComponentSnapshot (viewer.getLocalBounds());
            savePng (image, "Song Sheet Gauge - " + juce::String (themeName) + ".png");

            // The gauge covers the sheet's white page at the top left, with its title and bar drawn;
            // once its job ends the page shows there again.
            const auto white = rig.viewer->getSheet().getStyle().backgroundColour;
            const auto textColour = gauge->getTitleLabel().findColour (juce::Label::textColourId);
            // Counts pixels in one of two ways: with ink, those close to the title's colour;
            // without, those that clearly differ from the white page. The area is 248 by 23, which
            // is the gauge's 250 by 25 less one pixel on each side.
            const auto count = [&white, &textColour] (const juce::Image& picture, bool ink)
            {
                int found = 0;
                for (int x = 2; x < 250; ++x)
                    for (int y = 3; y < 26; ++y)
                        found += ink ? (colourDistance (picture.getPixelAt (x, y), textColour) < 0.3f ? 1 : 0)
                                     : (colourDistance (picture.getPixelAt (x, y), white) > 0.15f ? 1 : 0);
                return found;
            };
            // The area has 248 * 23 = 5704 pixels. More than 2852 must differ from the page while
            // the gauge is up, and fewer than 1426 once it is gone, which still allows for what
            // the sheet itself draws there.
            EXPECT_GT (count (image, false), 248 * 23 / 2) << themeName;
            EXPECT_GT (count (image, true), 20) << themeName;
            // The bar's bounds are relative to the gauge, so the gauge's position is added to get
            // the viewer's coordinates, which the snapshot uses.
            const auto bar = gauge->getProgressBar().getBounds() + gauge->getPosition();
            // At a progress of 0.5 the left half is filled, so a quarter of the width lies well
            // within it.
            EXPECT_GT (colourDistance (image.getPixelAt (bar.getX() + bar.getWidth() / 4, bar.getCentreY()),
                                       gauge->findColour (ThemeColours::surface1)),
                       0.4f)
                << themeName << ": the bar's filled half";

            viewer.taskRemoved (task);
            EXPECT_LT (count (viewer.createComponentSnapshot (viewer.getLocalBounds()), false), 248 * 23 / 4)
                << themeName;
            EXPECT_EQ (viewer.getNumChildComponents(), 1) << themeName;
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (SongSheetViewerLV, ASongLoadedAgainWhileTheSheetFollowsScrollsBackToThePlayhead)
{
    SheetOverLanes rig;
    rig.viewer->setVisible (true);
    // 58.0 is in the last of the 30 bars, far enough down that the view has to scroll to show it.
    rig.models.transport.setPlayheadTime (58.0, nullptr, false);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !rig.viewer->isScrollAnimating(); }, 5000));
    const auto followed = rig.viewer->getViewport().getViewPositionY();
    // If the view had stayed at the top, the return checked below would pass without any
    // scrolling.
    ASSERT_GT (followed, 0);

    // The same song again: the view starts at the top and then goes back to the playhead's bar.
    rig.song.bind (rig.sheetModel);
    // Both conditions are needed: the view is also at rest just after the song is bound, before
    // the scroll back begins.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return !rig.viewer->isScrollAnimating()
                                                 && rig.viewer->getViewport().getViewPositionY() == followed; }, 5000))
        << rig.viewer->getViewport().getViewPositionY();
}

TEST (SongSheetViewerLV, AStatusMessageIsReadOverTheSheetItKeepsFromUseInPrismAndLights)
{
    // A song analysed again: its sheet is laid out while the analyses run, and the text saying so
    // stands over it.
    SheetOverLanes rig;
    auto& viewer = *rig.viewer;
    juce::LookAndFeel::setDefaultLookAndFeel (&rig.lookAndFeel);
    {
        AppTheme theme (false);
        for (const auto* themeName : { "Prism", "Lights" })
        {
            ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
            viewer.sendLookAndFeelChange();
            viewer.setStatusMessage ("Analyzing audio...");
            // The sheet must reach below the viewer's middle, or the message would stand over
            // empty space and the last check would not find the page there.
            ASSERT_GT (viewer.getSheet().getHeight(), viewer.getHeight() / 2);

            const auto image = viewer.createComponentSnapshot (viewer.getLocalBounds());
            savePng (image, "Song Sheet Status - " + juce::String (themeName) + ".png");

            // The text's own colour, on the viewer's surface, in a line across the middle.
            const auto textColour = viewer.findColour (ThemeColours::onSurface);
            const auto surface = viewer.findColour (ThemeColours::surface1);
            int text = 0, ground = 0;
            // A box of 200 by 20 pixels around the centre. For the 800 by 500 viewer that is x 300
            // to 499 and y 240 to 259, or 4000 pixels, of which more than 1333 must show the
            // surface and more than 100 the text.
            for (int y = viewer.getHeight() / 2 - 10; y < viewer.getHeight() / 2 + 10; ++y)
                for (int x = viewer.getWidth() / 2 - 100; x < viewer.getWidth() / 2 + 100; ++x)
                {
                    const auto pixel = image.getPixelAt (x, y);
                    text += colourDistance (pixel, textColour) < 0.2f ? 1 : 0;
                    ground += colourDistance (pixel, surface) < 0.05f ? 1 : 0;
                }
            EXPECT_GT (text, 100) << themeName;
            EXPECT_GT (ground, 200 * 20 / 3) << themeName;

            viewer.clearStatusMessage();
            const auto cleared = viewer.createComponentSnapshot (viewer.getLocalBounds());
            EXPECT_EQ (cleared.getPixelAt (viewer.getWidth() / 2, viewer.getHeight() / 2),
                       viewer.getSheet().getStyle().backgroundColour)
                << themeName << ": the sheet's page again";
        }
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

TEST (SongSheetViewerLV, AContextMenuLeftOpenWhileAnotherSongOpensChangesNothingInThatSong)
{
    SheetOverLanes rig;
    rig.viewer->setVisible (true);
    // The menu is opened for real in this test, so the viewer needs a parent that is on the
    // desktop and showing.
    rig.container.addAndMakeVisible (*rig.viewer);
    rig.container.addToDesktop (0);
    rig.container.setVisible (true);
    rig.models.chords.setChords (markerList (IDs::Chords, { { 0.0, "C" }, { 4.0, "F" }, { 8.0, "G" } }, 60.0),
                                 nullptr);

    // JUCE names its popup windows "menu", which is the only handle on the open menu here. Null
    // means that none is showing.
    const auto menuWindow = []() -> juce::Component*
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == "menu" && c->isShowing())
                return c;
        return nullptr;
    };
    // A failed ASSERT inside this lambda leaves only the lambda, so the test's own checks after
    // the call still run.
    const auto chooseDeleteChord = [&rig, &menuWindow] (bool anotherSong)
    {
        rig.viewer->showContextMenu (SheetOverLanes::hit (1, 5.0));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return menuWindow() != nullptr; }, 5000));
        if (anotherSong)
        {
            // The next song of a playlist, with a chord of its own where the menu was opened.
            rig.song.bind (rig.sheetModel);
            // The new song has a chord from 4.0 on, just where the menu's hit at 5.0 falls. If the
            // old menu still acted, "D" would be the chord deleted.
            rig.models.chords.setChords (markerList (IDs::Chords, { { 0.0, "A" }, { 4.0, "D" } }, 60.0), nullptr);
        }
        auto* menu = menuWindow();
        // The down key skips disabled items, so three presses reach "Delete Chord" only because a
        // chord lies at 5.0 and all three items are enabled.
        for (int i = 0; i < 3; ++i) // "Edit Chord...", "Add a Chord...", "Delete Chord"
            menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
        menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
        ASSERT_TRUE (pumpMessagesUntil ([&] { return menuWindow() == nullptr; }, 5000));
        // The choice is delivered through messages after the window closes. Checking earlier would
        // find "D" in place whatever the viewer did.
        ASSERT_TRUE (drainPostedMessages());
    };

    chooseDeleteChord (true);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::chordLane, 4.0), "D") << "the new song's chord stays";
    EXPECT_TRUE (rig.viewer->getSheet().getHighlightedChord().isEmpty());

    // The counterpart to the first run: the same keys without a change of song do delete "D",
    // which shows that the first run really chose the delete item.
    chooseDeleteChord (false);
    EXPECT_EQ (rig.textAt (WorkAreaLayout::chordLane, 4.0), "-") << "in the same song the chord goes";
    rig.container.removeFromDesktop();
}

TEST (SongSheetViewerLV, ALyricOrNoteAddedOnTheSheetIsOneUndoStepWithItsText)
{
    SheetOverLanes rig;
    rig.lyrics.parseLrc ("[00:00.00]la la", 60.0);
    rig.models.notes.setSongData (markerList (IDs::Markers, { { 2.0, "intro" } }, 60.0), &rig.undo);
    const juce::ModifierKeys altClick (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // Each kind of marker is added in both ways, by alt-click and by menu, since both must leave a
    // single undo step.
    struct Case
    {
        int area, lane;
        double time;
        bool byMenu;
        const char* text;
    };
    const Case cases[] {
        { 3, WorkAreaLayout::lyricLane, 9.0, false, "<lyric>" },
        { 4, WorkAreaLayout::noteLane, 11.0, false, "<note>" },
        { 3, WorkAreaLayout::lyricLane, 13.0, true, "<lyric>" },
        { 4, WorkAreaLayout::noteLane, 15.0, true, "<note>" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.time);
        // Drops the steps of the setup and of earlier cases, so that the undo below can only
        // concern this addition.
        rig.undo.clearUndoHistory();
        if (c.byMenu)
        {
            rig.viewer->createContextMenu (SheetOverLanes::hit (c.area, c.time));
            SongSheetViewerLV::HandleMenuItemSelected (c.area == 3 ? SongSheetViewerLV::addLyric
                                                                   : SongSheetViewerLV::addNote,
                                                       rig.viewer.get());
        }
        else
        {
            rig.viewer->sheetClicked (altClick, SheetOverLanes::hit (c.area, c.time));
        }
        // Stops here if nothing was added, because the undo check would then pass without having
        // undone anything.
        ASSERT_EQ (rig.textAt (c.lane, c.time), c.text);

        // One undo takes the whole addition back, one redo brings it back with its text.
        rig.undo.undo();
        // If the marker and its text were two steps, one undo would take back only the text and a
        // marker would still be found at this time.
        EXPECT_EQ (rig.textAt (c.lane, c.time), "-");
        rig.undo.redo();
        EXPECT_EQ (rig.textAt (c.lane, c.time), c.text);
    }
}
