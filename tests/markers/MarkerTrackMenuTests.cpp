/*
 * Tests the marker lane's context menu and editing commands: which items each kind of lane offers,
 * when they are enabled, and what choosing them does. Most tests build a MarkerPopupRig, bring the
 * lane into a state by selecting or copying markers, and flatten a newly created menu into a map
 * from id to text and enabled state. Results are then fed back through handleMenuResult() or the
 * command methods, or in one test through a menu really open on the desktop. The final test
 * follows the marker edit dialog as it is opened, re-targeted and closed.
 */
#include "document/SongDocument.h"
#include "markers/MarkerPopupRig.h"
#include "support/ScriptedAudioModel.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "support/TimelineRig.h"
#include "ui/markers/EditMarkerDialogWindow.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/workspace/TimelineCommands.h"

#include <gtest/gtest.h>

#include <map>

using lyrevale::test::MarkerPopupRig;

namespace
{
// What the tests compare of a menu item; its id is the key in the map.
struct Item
{
    juce::String text;
    bool enabled;
};

/** Every item of a menu and its submenus by id; submenus by their titles with id 0 prefixed ("0:title"). */
void collect (const juce::PopupMenu& menu, std::map<juce::String, Item>& items)
{
    // The iterator stays on one level, and the recursion below goes into submenus. All levels
    // share one map, so if two items had the same id, the later one would replace the earlier.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            continue;
        if (item.subMenu != nullptr)
        {
            items["0:" + item.text] = { item.text, item.isEnabled };
            collect (*item.subMenu, items);
        }
        else
        {
            items[juce::String (item.itemID)] = { item.text, item.isEnabled };
        }
    }
}

// The menu is created anew on each call, so the map shows the lane as it was at that moment. Call
// it again after changing the selection, clipboard or labels.
std::map<juce::String, Item> menuOf (MarkerTrack& lane)
{
    std::map<juce::String, Item> items;
    collect (lane.createContextMenu(), items);
    return items;
}

// Three labels, two of them with wildcards. Label ids count from 0 in this order, so
// Ids::replaceWithLabel + 1 in the tests means the "Verse*" entry.
juce::ValueTree makeScheme()
{
    juce::ValueTree scheme ("Sections");
    for (const auto* name : { "<default>", "Verse*", "Chor?s" })
        scheme.appendChild (juce::ValueTree (IDs::Label)
                                .setProperty (IDs::name, name, nullptr)
                                .setProperty (IDs::color, "ff808080", nullptr),
                            nullptr);
    return scheme;
}
} // namespace

TEST (MarkerTrackMenu, OffersTheItemsOfEachLaneKind)
{
    lyrevale::test::TestAppContext context;
    using Ids = MarkerMenuIds;

    // Ids every lane shows; per kind the ids it adds and the ids it must not show.
    struct Case
    {
        int kind;
        std::vector<int> present, absent;
        std::vector<const char*> submenus;
    };
    // Only ids that tell the kinds apart are listed. Kind 0, for example, adds none to the common
    // ones but must lack cut, copy and the label items, while kind 1 has those and must lack the
    // chord items.
    const Case cases[] = {
        { 0, {}, { Ids::cut, Ids::copy, Ids::pasteOver, Ids::tidySelected, Ids::addChord, Ids::replaceWithLabel + 1 },
          { "Insert copy of existing marker", "Add a Time Signature marker" } },
        { 1, { Ids::cut, Ids::copy, Ids::pasteOver, Ids::tidySelected, Ids::zoomToFitSection, Ids::copyChordsInSection,
               Ids::copyNotesInSection, Ids::replaceWithLabel + 1 },
          { Ids::addChord, Ids::simplifySelectedChords, Ids::convertToBars },
          { "Replace text with", "Replace text from existing marker", "Add a Section marker",
            "Copy/Paste Chords by Section", "Copy/Paste Note Markers by Section" } },
        { 2, { Ids::addChord, Ids::simplifySelectedChords, Ids::simplifyChordsOptions, Ids::copyChordsInSection },
          { Ids::replaceWithLabel + 1, Ids::addWithLabel + 1, Ids::zoomToFitSection, Ids::copyNotesInSection },
          { "Replace text from existing marker", "Copy/Paste Chords by Section" } },
        { 3, { Ids::convertToBars, Ids::zoomToFitNotes, Ids::copyNotesInSection },
          { Ids::copyChordsInSection, Ids::zoomToFitSection },
          { "Insert copy of existing marker", "Add a Note marker", "Copy/Paste Note Markers by Section" } },
        { 4, { Ids::addMidiMessage, Ids::addOscMessage }, { Ids::addWithLabel + 1, Ids::zoomToFitNotes },
          { "Insert copy of existing marker" } },
        { 5, { Ids::zoomToFitSection }, { Ids::copyChordsInSection, Ids::copyNotesInSection },
          { "Replace text with", "Add a Sub-section marker" } },
        { 6, {}, { Ids::copyChordsInSection }, { "Replace color with", "Insert copy of existing marker" } },
    };

    for (const auto& c : cases)
    {
        MarkerPopupRig rig ({ "Verse", "Chorus" }, c.kind);
        rig.lane->setLabelSet (std::make_shared<MarkerLabelSet> (makeScheme()));
        // The menu is taken with a marker selected, so items that depend on a current marker get
        // their chance to appear. Whether they are enabled is left to the next test.
        rig.lane->selectOnlyMarker (rig.lane->getMarker (0));
        const auto items = menuOf (*rig.lane);

        for (int id : { Ids::editProperties, Ids::del, Ids::deleteAll })
            EXPECT_TRUE (items.count (juce::String (id))) << "kind " << c.kind << " id " << id;
        for (int id : c.present)
            EXPECT_TRUE (items.count (juce::String (id))) << "kind " << c.kind << " id " << id;
        for (int id : c.absent)
            EXPECT_FALSE (items.count (juce::String (id))) << "kind " << c.kind << " id " << id;
        for (const auto* title : c.submenus)
            EXPECT_TRUE (items.count (juce::String ("0:") + title)) << "kind " << c.kind << " " << title;
        EXPECT_FALSE (items.count (juce::String (Ids::saveToLabFile))) << "developer item without DevMode";
    }
}

TEST (MarkerTrackMenu, EnablesItemsByCurrentMarkerClipboardAndMarkerCount)
{
    lyrevale::test::TestAppContext context;
    using Ids = MarkerMenuIds;

    struct Case
    {
        int kind, markers;
        bool select, copyFirst;
        std::vector<std::pair<int, bool>> enabled;
    };
    // Rows differ in one condition at a time where possible. On a lane of kind 1, "delete all" is
    // enabled with two markers and nothing selected, but disabled with one marker even though it
    // is selected. Kind 4 turns the other way: its two add items are enabled only while no marker
    // is selected.
    const Case cases[] = {
        { 1, 2, false, false,
          { { Ids::editProperties, false }, { Ids::cut, false }, { Ids::copy, false }, { Ids::pasteOver, false },
            { Ids::del, false }, { Ids::deleteAll, true }, { Ids::tidySelected, true } } },
        { 1, 2, true, true,
          { { Ids::editProperties, true }, { Ids::cut, true }, { Ids::copy, true }, { Ids::pasteOver, true },
            { Ids::del, true } } },
        { 1, 1, true, false, { { Ids::deleteAll, false }, { Ids::tidySelected, false } } },
        { 4, 2, true, false, { { Ids::addMidiMessage, false }, { Ids::addOscMessage, false } } },
        { 4, 2, false, false, { { Ids::addMidiMessage, true }, { Ids::addOscMessage, true } } },
        { 3, 2, false, false, { { Ids::convertToBars, false }, { Ids::zoomToFitNotes, true } } },
        { 3, 2, true, false, { { Ids::convertToBars, true } } },
        { 3, 0, false, false, { { Ids::zoomToFitNotes, false } } },
        { 2, 2, true, true, { { Ids::pasteChordsToSection, true } } },
        { 2, 2, true, false, { { Ids::pasteChordsToSection, false } } },
    };

    for (const auto& c : cases)
    {
        // The conditional operator cannot choose between braced lists, so each gets a name. The
        // named lists also keep their arrays alive while the rig is built.
        std::initializer_list<const char*> two { "A", "B" }, one { "A" }, none {};
        MarkerPopupRig rig (c.markers == 2 ? two : c.markers == 1 ? one : none, c.kind, c.kind != 3 && c.kind != 4);
        // A lane without markers has no marker 0 to select, so the count is checked as well.
        if (c.select && c.markers > 0)
            rig.lane->selectOnlyMarker (rig.lane->getMarker (0));
        // Copying takes the selected markers, so it has to come after the selection.
        if (c.copyFirst)
            rig.lane->copySelectedMarkers();

        const auto items = menuOf (*rig.lane);
        for (const auto& [id, expected] : c.enabled)
        {
            // The item must exist before its state is read: at() throws for a missing key, and a
            // disabled item is still expected to be in the menu.
            ASSERT_TRUE (items.count (juce::String (id))) << "kind " << c.kind << " id " << id;
            EXPECT_EQ (items.at (juce::String (id)).enabled, expected)
                << "kind " << c.kind << " markers " << c.markers << " id " << id;
        }
    }
}

TEST (MarkerTrackMenu, LabelAndExistingMarkerItemsKeepTheirIds)
{
    lyrevale::test::TestAppContext context;
    using Ids = MarkerMenuIds;

    // An item's id is the base plus the marker's index, and skipped markers leave gaps. Marker 2
    // repeats marker 0, and marker 4 reads "Cmaj" just as "C:maj" does once shown, so neither is
    // listed. Marker 3 still keeps base + 3, which lets an id lead straight back to its marker.
    MarkerPopupRig chords ({ "C:maj", "N", "C:maj", "G:7", "Cmaj" }, 2);
    auto items = menuOf (*chords.lane);
    EXPECT_EQ (items.at (juce::String (Ids::replaceFromMarker)).text, "Cmaj");
    EXPECT_EQ (items.at (juce::String (Ids::replaceFromMarker + 1)).text, "NC");
    EXPECT_EQ (items.at (juce::String (Ids::replaceFromMarker + 3)).text, "G7");
    EXPECT_FALSE (items.count (juce::String (Ids::replaceFromMarker + 2))); // a repeated text
    EXPECT_FALSE (items.count (juce::String (Ids::replaceFromMarker + 4))); // equal once the colon is gone

    // Labels: wildcards removed, the default entry kept, empty names skipped with their ids; at most 100.
    MarkerPopupRig sections ({ "Verse" }, 1);
    juce::ValueTree scheme ("Sections");
    // 105 entries, more than the menu takes. Entry 0 is the default, entry 1 has spaces and a
    // wildcard to be stripped, entry 2 is empty, and the others are named by their index.
    for (int i = 0; i < 105; ++i)
        scheme.appendChild (juce::ValueTree (IDs::Label)
                                .setProperty (IDs::name, i == 0 ? "<default>" : i == 1 ? " Verse* " : i == 2 ? "" : "L" + juce::String (i), nullptr)
                                .setProperty (IDs::color, "ff808080", nullptr),
                            nullptr);
    sections.lane->setLabelSet (std::make_shared<MarkerLabelSet> (scheme));

    juce::PopupMenu labels;
    // The return value is one past the last id reserved, base + 100. The empty entry uses up an id
    // without being shown, so the last label is entry 99 at base + 99.
    EXPECT_EQ (sections.lane->addLabelItemsToMenu (Ids::addWithLabel, labels), Ids::addWithLabel + 100);
    std::map<juce::String, Item> labelItems;
    collect (labels, labelItems);
    EXPECT_EQ (labelItems.at (juce::String (Ids::addWithLabel)).text, "<default>");
    EXPECT_EQ (labelItems.at (juce::String (Ids::addWithLabel + 1)).text, "Verse");
    EXPECT_FALSE (labelItems.count (juce::String (Ids::addWithLabel + 2)));
    EXPECT_EQ (labelItems.at (juce::String (Ids::addWithLabel + 99)).text, "L99");
    EXPECT_FALSE (labelItems.count (juce::String (Ids::addWithLabel + 100)));
}

TEST (MarkerTrackMenu, DeveloperModeOffersTheLabExport)
{
    lyrevale::test::TestAppContext context;
    // Set before the menu is created. The same item is expected to be missing in the first test,
    // where this property is not set.
    context.settings->appSettings.setProperty (IDs::DevMode, 1, nullptr);
    MarkerPopupRig rig ({ "A", "B" }, 1);
    EXPECT_TRUE (menuOf (*rig.lane).count (juce::String (MarkerMenuIds::saveToLabFile)));
}

TEST (MarkerTrackMenu, ResultsEditTheLaneAsOneUndoStepEach)
{
    lyrevale::test::TestAppContext context;
    using Ids = MarkerMenuIds;
    MarkerPopupRig rig ({ "Intro", "Verse", "Chorus" }, 1);

    // Text and colour of an existing marker for the selection, as one step.
    rig.lane->selectOnlyMarker (rig.lane->getMarker (0));
    // Offset 2 names the third marker as the source, "Chorus", and the selected first marker is
    // the target.
    rig.lane->handleMenuResult (Ids::replaceFromMarker + 2);
    EXPECT_EQ (rig.textOf (0), "Chorus");
    EXPECT_EQ (rig.undo.getUndoDescription(), "Replace text");
    // A single undo must bring the old text back, which shows that the replacement was recorded as
    // one step.
    rig.undo.undo();
    EXPECT_EQ (rig.textOf (0), "Intro");

    // Ids of markers that are gone do nothing.
    rig.lane->handleMenuResult (Ids::replaceFromMarker + 7);
    rig.lane->handleMenuResult (Ids::insertCopyOfMarker + 7);
    EXPECT_EQ (rig.list.getNumChildren(), 3);
    EXPECT_EQ (rig.textOf (0), "Intro");

    // Copy on a time-signature lane is unavailable as a menu result and as a command.
    MarkerPopupRig signatures ({ "4/4", "3/4" }, 0, false);
    signatures.lane->selectOnlyMarker (signatures.lane->getMarker (0));
    signatures.lane->handleMenuResult (Ids::copy);
    EXPECT_TRUE (signatures.lane->isClipboardEmpty());
}

// Playlist playback moves on to the next song when one ends, also while a marker lane's menu is
// open: "Cut" chosen for one song's markers takes none from the next song's.
TEST (MarkerTrackMenu, AnItemChosenAfterTheSongChangedLeavesTheNewSongsMarkersAlone)
{
    lyrevale::test::TestAppContext context;
    lyrevale::test::ScriptedAudioModel audio;
    SongDocument first (audio, juce::File(), SongDocument::startNothing);
    SongDocument second (audio, juce::File(), SongDocument::startNothing);
    MarkerPopupRig rig ({ "Intro", "Verse", "Chorus" }, 1, false);
    auto& desktop = juce::Desktop::getInstance();

    // First another song is shown when the item is chosen, then the same one. Three markers less
    // one cut leaves two. Zero cuts would leave three, and two cuts one, so the final count tells
    // the cases apart.
    for (auto* shownAtChoice : { &second, &first })
    {
        SCOPED_TRACE (shownAtChoice == &second ? "another song shown" : "the same song shown");
        // Counted anew on each pass: the menu is a desktop window, so one component more means it
        // has opened, and a return to this number means it has closed.
        const auto windowsBefore = desktop.getNumComponents();
        context.shownSong = &first;
        rig.lane->mouseDown (lyrevale::test::mouseEvent (*rig.lane, { 40.0f, 20.0f },
                                                         juce::ModifierKeys::rightButtonModifier, { 40.0f, 20.0f },
                                                         false));
        // The menu opens only once messages are pumped, so the test waits for its window, for at
        // most ten seconds.
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() > windowsBefore; },
                                                        10000));
        // The song changes here, after the menu opened and before the item is chosen, which is the
        // moment the test is about.
        context.shownSong = shownAtChoice;
        ASSERT_TRUE (lyrevale::test::chooseFromOpenMenu (rig.lane->createContextMenu(), MarkerMenuIds::cut));
        ASSERT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return desktop.getNumComponents() == windowsBefore; },
                                                        10000));
        // The closed window does not yet mean the choice was handled. Draining lets a pending
        // result arrive before the next pass or the final count.
        ASSERT_TRUE (lyrevale::test::drainPostedMessages());
    }
    // Only the choice made for the song still shown cut its marker.
    EXPECT_EQ (rig.list.getNumChildren(), 2);
    // The songs are destroyed before the context, so it must not go on pointing at one of them.
    context.shownSong = nullptr;
}

TEST (MarkerTrackMenu, ZoomToFitZoomsTheViewAroundTheClickedTime)
{
    lyrevale::test::TestAppContext context;
    using Ids = MarkerMenuIds;
    std::vector<std::pair<juce::CommandID, double>> zooms;
    // The handler is static and captures a local vector by reference, so it has to be removed
    // before the test ends, as the last line does.
    TimelineCommands::setViewScrollingHandler ([&zooms] (juce::CommandID id, double time) { zooms.push_back ({ id, time }); });

    for (const auto& [kind, item] : { std::pair { 1, Ids::zoomToFitSection }, std::pair { 3, Ids::zoomToFitNotes } })
    {
        // Emptied for each lane, so exactly one entry afterwards belongs to this lane's menu item.
        zooms.clear();
        MarkerPopupRig rig ({ "A", "B", "C" }, kind, kind == 1);
        // The pixel is taken from the lane's own mapping, so the click falls on 25 seconds
        // whatever the zoom of the rig.
        const auto at = rig.lane->timeToX (25.0);
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> position ((float) at, 20.0f);
        const juce::MouseEvent press (juce::Desktop::getInstance().getMainMouseSource(), position,
                                      juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                      juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, rig.lane.get(),
                                      rig.lane.get(), now, position, now, 1, false);
        // The same event serves for press and release. With no movement between them the lane sees
        // a click and not a drag, and it remembers the place for the menu item.
        rig.lane->mouseDown (press);
        rig.lane->mouseUp (press);

        ASSERT_TRUE (menuOf (*rig.lane).count (juce::String (item))) << kind;
        rig.lane->handleMenuResult (item);
        ASSERT_EQ (zooms.size(), 1u) << kind;
        EXPECT_EQ (zooms[0].first, item);
        // The time has gone to a pixel position and back, so it is compared with a tolerance of
        // 0.2 seconds.
        EXPECT_NEAR (zooms[0].second, 25.0, 0.2) << "the section or notes under the click";
    }

    TimelineCommands::setViewScrollingHandler (nullptr);
}

TEST (MarkerTrackMenu, EditingCommandsFollowTheLane)
{
    using Ids = MarkerMenuIds;
    struct Case
    {
        int kind;
        bool select, copyFirst;
        std::vector<std::pair<int, bool>> active;
    };
    // With nothing selected or copied, only "select all" is active in the first row. In the
    // second, a selection and a filled clipboard activate the other four. In the third, a lane of
    // kind 0 allows deleting its selected marker but neither cutting, copying nor pasting.
    const Case cases[] = {
        { 1, false, false, { { Ids::del, false }, { Ids::cut, false }, { Ids::copy, false }, { Ids::paste, false }, { juce::StandardApplicationCommandIDs::selectAll, true } } },
        { 1, true, true, { { Ids::del, true }, { Ids::cut, true }, { Ids::copy, true }, { Ids::paste, true } } },
        { 0, true, false, { { Ids::del, true }, { Ids::cut, false }, { Ids::copy, false }, { Ids::paste, false } } },
    };

    for (const auto& c : cases)
    {
        MarkerPopupRig rig ({ "A", "B" }, c.kind, c.kind != 0);
        if (c.select)
            rig.lane->selectOnlyMarker (rig.lane->getMarker (0));
        if (c.copyFirst)
            rig.lane->copySelectedMarkers();

        juce::Array<juce::CommandID> commands;
        rig.lane->getAllCommands (commands);
        // Arrays compare element by element, so the order in which the lane lists its commands is
        // checked as well as their ids.
        EXPECT_EQ (commands, juce::Array<juce::CommandID> ({ 4099, 4100, 4101, 4098, 4102 }));

        for (const auto& [id, active] : c.active)
        {
            // A new info starts with no flags, so a command counts as active unless the lane marks
            // it disabled.
            juce::ApplicationCommandInfo info (id);
            rig.lane->getCommandInfo (id, info);
            EXPECT_EQ ((info.flags & juce::ApplicationCommandInfo::isDisabled) == 0, active)
                << "kind " << c.kind << " id " << id;
            EXPECT_EQ (info.categoryName, "Editing");
            // Checked before the first key is read, since the next line needs exactly that
            // element.
            ASSERT_EQ (info.defaultKeypresses.size(), 1);
            EXPECT_TRUE (info.defaultKeypresses[0].getModifiers().isCommandDown());
        }
    }

    MarkerPopupRig rig ({ "A", "B" }, 1);
    juce::ApplicationCommandInfo info (Ids::del);
    rig.lane->getCommandInfo (Ids::del, info);
    EXPECT_EQ (info.shortName, "Delete");
    // Delete is bound to the command modifier with D, not to the Delete key. commandModifier is
    // Cmd on macOS and Ctrl elsewhere.
    EXPECT_TRUE (info.defaultKeypresses[0] == juce::KeyPress ('d', juce::ModifierKeys::commandModifier, 0));
}

TEST (MarkerTrackMenu, SelectAllLeavesTheSelectionsCommandsAndItemsAtHand)
{
    using Ids = MarkerMenuIds;
    MarkerPopupRig rig ({ "A", "B" }, 1);

    // Performed on the lane directly, without a command manager, so only the lane's own handling
    // is tested.
    rig.lane->perform (juce::ApplicationCommandTarget::InvocationInfo (juce::StandardApplicationCommandIDs::selectAll));

    for (const auto id : { Ids::del, Ids::cut, Ids::copy })
    {
        juce::ApplicationCommandInfo info (id);
        rig.lane->getCommandInfo (id, info);
        EXPECT_EQ (info.flags & juce::ApplicationCommandInfo::isDisabled, 0) << "id " << id;
    }

    // Commands and menu items are enabled by separate calls, getCommandInfo() and
    // createContextMenu(), so both are checked after "select all".
    const auto items = menuOf (*rig.lane);
    for (const auto id : { Ids::editProperties, Ids::cut, Ids::copy, Ids::del })
    {
        EXPECT_TRUE (items.at (juce::String (id)).enabled) << "id " << id;
    }

    // The enabled state alone does not show how many markers are selected. The two children in the
    // clipboard do.
    rig.lane->perform (juce::ApplicationCommandTarget::InvocationInfo (juce::StandardApplicationCommandIDs::copy));
    EXPECT_EQ (rig.lane->getMarkerClipboard().getNumChildren(), 2) << "both markers copied";
}

TEST (MarkerTrackMenu, AGreyedOutLaneTakesNoEditingCommands)
{
    // A lane is greyed out while its analysis runs (or its time-signature editor is open): the
    // commands that change it wait, as its mouse editing does.
    using Ids = MarkerMenuIds;
    MarkerPopupRig rig ({ "A", "B" }, 1);
    // With a marker selected and the clipboard filled, all four commands could be active. What the
    // lane refuses below is then due to its being disabled alone.
    rig.lane->selectOnlyMarker (rig.lane->getMarker (0));
    rig.lane->copySelectedMarkers();

    // Collects ids in the fixed order of the list, so the result can be compared with a literal
    // vector.
    const auto activeIds = [&]
    {
        std::vector<int> ids;
        for (const auto id : { Ids::del, Ids::cut, Ids::copy, Ids::paste })
            if (rig.lane->isCommandActive (id))
                ids.push_back (id);
        return ids;
    };

    rig.lane->setEnabled (false);
    // Copying stays available because it leaves the lane's markers as they are.
    EXPECT_EQ (activeIds(), (std::vector<int> { Ids::copy }));
    // With false as the second argument the command would run at once, so the marker count on the
    // next line already shows whether anything was deleted.
    EXPECT_FALSE (rig.lane->invoke (juce::ApplicationCommandTarget::InvocationInfo (Ids::del), false));
    EXPECT_EQ (rig.lane->getNumMarkers(), 2);

    rig.lane->setEnabled (true);
    // Nothing is selected or copied again, so this also shows that both selection and clipboard
    // survived the disabled state.
    EXPECT_EQ (activeIds(), (std::vector<int> { Ids::del, Ids::cut, Ids::copy, Ids::paste }));
}

TEST (MarkerTrackMenu, TheEditDialogOpensOnceAndIsRetargeted)
{
    lyrevale::test::TestAppContext context;
    MarkerPopupRig rig ({ "Intro", "Verse", "Chorus" }, 1);

    auto* first = rig.lane->editMarkerInDialog (rig.only (0), 0);
    ASSERT_NE (first, nullptr);
    auto* window = first->findParentComponentOfClass<EditMarkerDialogWindow>();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Section");
    EXPECT_EQ (window->getContentComponent(), first);
    // The window's size follows from the control's preferred size, with 4 pixels added in width
    // and 28 in height.
    EXPECT_EQ (window->getWidth(), first->getPreferredSize().x + 4);
    EXPECT_EQ (window->getHeight(), first->getPreferredSize().y + 28);
    EXPECT_EQ (first->getTextValue().toString(), "Intro");

    // A second request while the dialog is open returns the same control, now showing "Chorus".
    // One dialog per lane means getMarkerEditor() can return a single pointer.
    auto* second = rig.lane->editMarkerInDialog (rig.only (2), 0);
    EXPECT_EQ (second, first);
    EXPECT_EQ (second->getTextValue().toString(), "Chorus");
    EXPECT_EQ (rig.lane->getMarkerEditor(), first);

    // Selecting while the dialog is open re-targets it; the close button keeps the edits.
    rig.lane->selectOnlyMarker (rig.lane->getMarker (1));
    EXPECT_EQ (first->getTextValue().toString(), "Verse");
    // Typing has to wait until the text editor has finished loading.
    lyrevale::test::pumpMessagesUntil ([&] { return !first->isLoading(); }, 5000);
    // Selecting all first makes the insertion replace "Verse" instead of adding to it.
    first->getEditor().getTextEditor().selectAll();
    first->getEditor().getTextEditor().insertTextAtCaret ("Solo");
    lyrevale::test::drainPostedMessages();

    // The lane lets go of its editor at once. The text is read only after another drain, and it
    // must be in marker 1, the last target, not in the marker the dialog was opened for.
    window->closeButtonPressed();
    EXPECT_EQ (rig.lane->getMarkerEditor(), nullptr);
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (rig.textOf (1), "Solo");

    // Return in the plain editor closes the dialog too.
    auto* again = rig.lane->editMarkerInDialog (rig.only (0), 0);
    ASSERT_NE (again, nullptr);
    again->getEditor().getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    // Closing by Return may take some messages to finish, so the test waits for it, whereas the
    // close button is expected to work at once.
    EXPECT_TRUE (lyrevale::test::pumpMessagesUntil ([&] { return rig.lane->getMarkerEditor() == nullptr; }, 5000));
}
