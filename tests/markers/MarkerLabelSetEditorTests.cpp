/*
 * Tests the colour-scheme editor against a real MarkerLabelSet, mostly through what ends up in the
 * scheme's tree. The SchemeEditor fixture owns the look-and-feel, app context, theme and a
 * three-entry scheme. Its open() shows the modal-style dialog and digs out the editor, and its
 * close() presses a button and waits for the window to go. Tests that need only the editor build
 * it directly on the fixture's scheme instead. The last tests put a single colour cell on the
 * desktop to follow its swatch box, or swap in the schemes of a MarkerLabelSets so that changes
 * reaching beyond the edited scheme can be undone.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"
#include "ui/markers/ColorEditorComponentInListBox.h"
#include "ui/markers/MarkerLabelSetEditor.h"
#include "ui/markers/MarkerSetListboxItem.h"
#include "ui/widgets/DialogPanelWithOkClose.h"

#include <gtest/gtest.h>

namespace
{
using T = ThemeColours;
constexpr const char* dialogTitle = "Section Label-Color Scheme Editor";

// Builds a scheme tree with one Label child per pair, in the order given, so an entry's position
// here is its row in the editor and its index in getLabels(). Colours stay strings, as the scheme
// stores them.
juce::ValueTree makeScheme (std::initializer_list<std::pair<const char*, const char*>> entries)
{
    juce::ValueTree tree ("SectionLabelSet");
    for (const auto& [name, colour] : entries)
        tree.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, name }, { IDs::color, colour } }), nullptr);
    return tree;
}

/** A lane of markers with texts, recording the colours the scheme gives them. */
struct RecordingLane : MarkerLabelSet::Lane
{
    int getNumMarkers() const override { return texts.size(); }
    juce::String getMarkerText (int index) const override { return texts[index]; }
    // Array::set() appends when the index is past the end, so a lane coloured from marker 0
    // upwards leaves the colours in marker order, and an empty array means that no marker was
    // coloured.
    void setMarkerColour (int index, juce::Colour colour, juce::UndoManager*) override { colours.set (index, colour); }
    juce::UndoManager* getUndoManager() const override { return nullptr; }
    void repaintMarkers() override {}

    juce::StringArray texts { "Verse", "Chorus" };
    juce::Array<juce::Colour> colours;
};

// Flattens one menu level to (id, text) pairs for comparison. Separators are dropped, so an index
// into the result counts only real items. A submenu gets the id -1 and is not entered, and a
// disabled item is marked in its text so that one comparison covers both.
std::vector<std::pair<int, juce::String>> describeItems (const juce::PopupMenu& menu)
{
    std::vector<std::pair<int, juce::String>> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            items.emplace_back (-1, item.text);
        else if (!item.isSeparator)
            items.emplace_back (item.itemID, item.text + (item.isEnabled ? "" : " (disabled)"));
    }
    return items;
}

// The result points into the menu passed in, so that menu must outlive it. Callers therefore keep
// the menu in a local variable instead of passing a temporary. Returns null when no submenu has
// exactly this title.
juce::PopupMenu::Item* findSubMenu (juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        if (it.getItem().subMenu != nullptr && it.getItem().text == text)
            return &it.getItem();
    return nullptr;
}

// Members are built before the constructor body and destroyed after the destructor body, so both
// bodies can rely on the look-and-feel, context, theme and scheme being there.
struct SchemeEditor : ::testing::Test
{
    SchemeEditor() { juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel); }

    ~SchemeEditor() override
    {
        // A test that stops at a failed assertion leaves its dialog open. Deleting the window
        // takes it off the desktop, so the search finds the next one until none is left. This
        // comes first because the windows still use the theme and the look-and-feel.
        for (auto* window = lyrevale::test::findVisibleDialog (dialogTitle); window != nullptr;
             window = lyrevale::test::findVisibleDialog (dialogTitle))
            delete window;
        theme.reset();
        // The look-and-feel is a member and dies after this body, so it must stop being the
        // default before then.
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    /** Opens the dialog as the section header does and returns its editor. */
    MarkerLabelSetEditor* open (MarkerLabelSet::Lane* lane = nullptr,
                                MarkerLabelSetEditor::CompletionCallback callback = {})
    {
        MarkerLabelSetEditor::showLabelSetEditor (dialogTitle, scheme, lane, nullptr, {}, std::move (callback),
                                                  "Sections");
        dialog = lyrevale::test::findVisibleDialog (dialogTitle);
        // Null covers every way of failing here: no dialog shown, content of another type, or a
        // panel holding something other than the editor. Tests assert on the result before using
        // it.
        if (dialog == nullptr)
            return nullptr;
        auto* body = dynamic_cast<DialogPanelWithOkClose*> (dialog->getContentComponent());
        return body != nullptr ? dynamic_cast<MarkerLabelSetEditor*> (body->getContent()) : nullptr;
    }

    // Presses the dialog button with this text and checks that the dialog has gone. The assertions
    // leave only this helper when they fail, not the calling test.
    void close (const juce::String& button)
    {
        ASSERT_NE (dialog, nullptr);
        auto* found = lyrevale::test::findTextButton (*dialog, button);
        ASSERT_NE (found, nullptr) << button;
        // triggerClick() only posts the click, so the button's action runs while the messages are
        // drained. Looking for the dialog before that would still find it.
        found->triggerClick();
        EXPECT_TRUE (lyrevale::test::drainPostedMessages());
        EXPECT_EQ (lyrevale::test::findVisibleDialog (dialogTitle), nullptr);
        // The window is gone, so the pointer is dropped to keep a second close() from using it:
        // the assertion at the top then fails cleanly.
        dialog = nullptr;
    }

    AppLookAndFeel lookAndFeel;
    lyrevale::test::TestAppContext context;
    std::unique_ptr<AppTheme> theme = std::make_unique<AppTheme> (false);
    // The tests count on this order: Verse is row 0, Chorus row 1 and the default entry row 2.
    MarkerLabelSet::Ptr scheme = std::make_shared<MarkerLabelSet> (
        makeScheme ({ { "Verse", "0xFF3366CC" }, { "Chorus", "0xFFCC3333" }, { "<default>", "0xFF808080" } }));
    juce::DialogWindow* dialog = nullptr;
};
} // namespace

TEST_F (SchemeEditor, CancelPutsTheSchemeBackExactlyAndOkKeepsTheEdits)
{
    // A ValueTree is a handle to shared data, so only a deep copy keeps the state before the
    // edits. A plain assignment would follow every change and make the comparison after Cancel
    // meaningless.
    const auto original = scheme->getTree().createCopy();

    auto* editor = open();
    ASSERT_NE (editor, nullptr);
    auto& list = editor->getList();

    editor->performMenuItem (MarkerLabelSetEditor::generateColoursItem);
    // A ListBox has components only for rows it currently shows, which is why this goes through
    // the opened, laid-out dialog and checks for null.
    auto* row = dynamic_cast<MarkerSetListboxItem*> (list.getComponentForRowNumber (1));
    ASSERT_NE (row, nullptr);
    // The synchronous notification makes the label's listeners run inside this call, so the scheme
    // can be checked on the next line without draining messages.
    row->getNameLabel().setText ("Bridge", juce::sendNotificationSync);
    EXPECT_EQ (scheme->getLabels (true)[1], "Bridge") << "a rename reaches the scheme at once";
    juce::SparseSet<int> lastRow;
    // The end of a juce::Range is exclusive, so { 2, 3 } selects row 2 alone, the last of the
    // three.
    lastRow.addRange ({ 2, 3 });
    editor->getListData().moveRows (lastRow, 0, true);
    list.selectRow (1);
    editor->deleteSelectedEntries();
    editor->addNewEntry (-1);
    // Makes sure the edits did change the tree. If they cancelled each other out, the check after
    // Cancel would pass without proving anything.
    ASSERT_FALSE (scheme->getTree().isEquivalentTo (original));

    close ("Cancel");
    EXPECT_TRUE (scheme->getTree().isEquivalentTo (original)) << scheme->getTree().toXmlString();

    // Ok keeps what was done and hands the switch to the opener.
    std::vector<std::pair<int, bool>> completions;
    editor = open (nullptr,
                   [&] (int result, bool apply, MarkerLabelSet* edited)
                   {
                       EXPECT_EQ (edited, scheme.get());
                       completions.emplace_back (result, apply);
                   });
    ASSERT_NE (editor, nullptr);
    editor->addNewEntry (-1);
    close ("Ok");
    // The new entry lands after the three existing ones. None of them has a numbered name, so the
    // numbering starts at 1.
    EXPECT_EQ (scheme->getLabels (true), juce::StringArray ({ "Verse", "Chorus", "<default>", "<color 1>" }));
    EXPECT_EQ (completions, (std::vector<std::pair<int, bool>> { { 1, true } }));
}

// Entries start as 1, Verse, 7. The next number is one above the highest in use, not the entry
// count plus one, so the first addition is 8 and the second 9. This keeps new names distinct after
// deletions have left gaps.
TEST_F (SchemeEditor, AddsNumberedEntriesAndNeverDeletesTheLastOne)
{
    scheme->copyFrom (
        makeScheme ({ { "<color 1>", "0xFF000000" }, { "Verse", "0xFF000000" }, { "<color 7>", "0xFF000000" } }));
    MarkerLabelSetEditor editor (scheme, nullptr);
    auto& list = editor.getList();

    // The editor's menu adds at the top without a selection, the list's menu at the end.
    editor.performMenuItem (MarkerLabelSetEditor::addNewItem);
    EXPECT_EQ (scheme->getLabels (true)[0], "<color 8>");
    EXPECT_EQ (list.getSelectedRow(), 0);
    // The first addition selected its own row. Without clearing that, the second would not show
    // where the list's menu adds when nothing is selected.
    list.deselectAllRows();
    editor.getListData().performPopupMenuItem (MarkerSetListboxData::addNewItem, {});
    EXPECT_EQ (scheme->getLabels (true)[4], "<color 9>");
    EXPECT_EQ (list.getSelectedRow(), 4);

    // Both ends are inclusive, so this selects all five entries. The delete item stays enabled for
    // them, but deleting keeps the first entry, "<color 8>", rather than emptying the scheme.
    list.selectRangeOfRows (0, 4);
    auto menu = editor.createEditorMenu();
    EXPECT_EQ (describeItems (menu)[1], (std::pair<int, juce::String> { 2, "Delete items" }));
    editor.performMenuItem (MarkerLabelSetEditor::deleteItems);
    EXPECT_EQ (scheme->getLabels (true), juce::StringArray ("<color 8>"));

    list.selectRow (0);
    menu = editor.createEditorMenu();
    // With one entry left, the same menu id turns to the singular text and is disabled.
    EXPECT_EQ (describeItems (menu)[1], (std::pair<int, juce::String> { 2, "Delete item (disabled)" }));
}

// Quick Import numbers its files from 1000 in the order listed. Without files it shows a single
// disabled item, which also has the id 1000.
TEST_F (SchemeEditor, QuickImportListsTheSchemeFilesOfItsFolder)
{
    {
        MarkerLabelSetEditor withoutFolder (scheme, nullptr);
        auto menu = withoutFolder.createEditorMenu();
        auto* quickImport = findSubMenu (menu, "Quick Import");
        ASSERT_NE (quickImport, nullptr);
        EXPECT_EQ (
            describeItems (*quickImport->subMenu),
            (std::vector<std::pair<int, juce::String>> { { 1000, "No Label-Color scheme files found (disabled)" } }));
    }

    // A folder of the user's own (the built-in presets fill "Sections" and the like).
    const auto folder = context.getAppSettings()->getMarkerLabelSetsFolder().getChildFile ("My Schemes");
    ASSERT_TRUE (folder.createDirectory());
    // Rock is written before Pop, yet the menu is expected to list Pop first, so the ids follow
    // the names and not the order of creation. The text file beside them must not take an id.
    ASSERT_TRUE (MarkerLabelSets::writeSchemeFile (makeScheme ({ { "Intro", "0xFF112233" } }),
                                                   folder.getChildFile ("Rock.mset")));
    ASSERT_TRUE (
        MarkerLabelSets::writeSchemeFile (makeScheme ({ { "Hook", "0xFF445566" } }), folder.getChildFile ("Pop.mset")));
    ASSERT_TRUE (folder.getChildFile ("notes.txt").replaceWithText ("not a scheme"));

    MarkerLabelSetEditor editor (scheme, nullptr);
    editor.setFolderName ("My Schemes");
    auto menu = editor.createEditorMenu();
    auto* quickImport = findSubMenu (menu, "Quick Import");
    ASSERT_NE (quickImport, nullptr);
    EXPECT_EQ (describeItems (*quickImport->subMenu),
               (std::vector<std::pair<int, juce::String>> { { 1000, "Pop" }, { 1001, "Rock" } }));

    // 1001 is the second file listed, Rock. Its single entry replaces all three of the scheme
    // instead of joining them, and the list's row count has to follow.
    editor.performMenuItem (1001);
    EXPECT_EQ (scheme->getLabels (true), juce::StringArray ("Intro"));
    EXPECT_EQ (editor.getList().getNumRows(), 1);
    editor.performMenuItem (1002); // past the listed files: nothing
    EXPECT_EQ (scheme->getLabels (true), juce::StringArray ("Intro"));
}

// Opens the dialog three times on one lane, because the switch is carried from one dialog to the
// next: on and applied, then turned off, then found off.
TEST_F (SchemeEditor, TheSwitchIsRememberedAndRecoloursTheLaneOnOk)
{
    RecordingLane lane;
    auto* editor = open (&lane);
    ASSERT_NE (editor, nullptr);
    EXPECT_TRUE (editor->getApplyColoursToggle().getToggleState()) << "on the first time";
    close ("Ok");
    EXPECT_EQ (lane.colours, (juce::Array<juce::Colour> { juce::Colour (0xFF3366CC), juce::Colour (0xFFCC3333) }));

    // Emptied so that colours left by the first dialog cannot pass for a recolouring by the
    // second, which is expected to set none.
    lane.colours.clear();
    editor = open (&lane);
    ASSERT_NE (editor, nullptr);
    editor->getApplyColoursToggle().setToggleState (false, juce::sendNotificationSync);
    close ("Ok");
    EXPECT_TRUE (lane.colours.isEmpty());

    editor = open (&lane);
    ASSERT_NE (editor, nullptr);
    EXPECT_FALSE (editor->getApplyColoursToggle().getToggleState()) << "as it was left";
    editor->performMenuItem (MarkerLabelSetEditor::refreshColoursItem);
    EXPECT_EQ (lane.colours.size(), 2) << "the menu re-colours whatever the switch says";
    close ("Cancel");
}

TEST_F (SchemeEditor, DrawsItsHeaderAndRowsInTheTheme)
{
    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme->loadThemeFile (themeName)) << theme->getLastError();
        MarkerLabelSetEditor editor (scheme, nullptr);
        // The editor is in no window, so nothing else passes the loaded theme on to it. The size
        // set next lays it out, which the rows and the snapshot both need.
        editor.sendLookAndFeelChange();
        editor.setSize (300, 400);
        lyrevale::test::getOutputDir().getChildFile ("markers").createDirectory();
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
        // The picture is saved before the checks, so it can be looked at when one of them fails.
        lyrevale::test::savePng (image, juce::String ("markers/Label-Color Scheme Editor - ") + themeName + ".png");

        const auto surface1 = T::findCurrent (T::surface1);
        // The header colour is computed from the theme like this: the primary control colour at 8%
        // opacity over the second surface. Each theme gives its own expected pixel.
        const auto header =
            T::findCurrent (T::surface2).overlaidWith (T::findCurrent (T::controlPrimary).withAlpha (0.08f));
        EXPECT_EQ (image.getPixelAt (3, 200), surface1) << themeName;
        EXPECT_EQ (image.getPixelAt (100, 10), header) << themeName;

        // Each row's colour field shows its entry's colour; the row's name is in the left half.
        for (int row = 0; row < 2; ++row)
        {
            auto* item = dynamic_cast<MarkerSetListboxItem*> (editor.getList().getComponentForRowNumber (row));
            ASSERT_NE (item, nullptr);
            // Both positions are on the screen, so their difference is the field's place inside
            // the editor, which is also its place in the snapshot.
            const auto field = item->getColourField().getScreenBounds() - editor.getScreenPosition();
            EXPECT_EQ (image.getPixelAt (field.getX() + 3, field.getCentreY()), scheme->getLabelColour (row))
                << themeName << " row " << row;
            EXPECT_EQ (item->getNameLabel().getText(), scheme->getLabels (true)[row]);
        }
    }
}

namespace
{
// A call-out box is a desktop window of its own, not a child of the cell, so it is looked for
// among the top-level components. Hidden boxes are passed over.
juce::CallOutBox* findShownCallOutBox()
{
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            if (box->isVisible())
                return box;
    return nullptr;
}

/** A scheme editor's colour cell in a window of its own on the desktop. */
struct ShownColourCell
{
    explicit ShownColourCell (MarkerLabelSet::Ptr scheme)
        : cell (std::make_unique<ColorEditorComponentInListBox> (juce::Value (juce::var ("0xFF3366CC")), scheme))
    {
        cell->setBounds (0, 0, 120, 24);
        window.setBounds (100, 100, 200, 60);
        window.addAndMakeVisible (*cell);
        window.addToDesktop (0);
    }

    ~ShownColourCell()
    {
        // The cell goes first and the messages are drained after it, so that a box it still had
        // open is gone before the window leaves the desktop.
        cell.reset();
        lyrevale::test::drainPostedMessages();
        window.removeFromDesktop();
    }

    // Calls mouseDown() directly with a hand-made event, so the test does not depend on the real
    // mouse. The point (10, 10) lies inside the 120 by 24 cell. Draining lets a box that opens
    // through a message appear before the caller looks.
    void press (juce::ModifierKeys mods)
    {
        const auto now = juce::Time::getCurrentTime();
        const juce::Point<float> at (10.0f, 10.0f);
        cell->mouseDown ({ juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                           juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, cell.get(), cell.get(),
                           now, at, now, 1, false });
        lyrevale::test::drainPostedMessages();
    }

    juce::Component window;
    std::unique_ptr<ColorEditorComponentInListBox> cell;
};
} // namespace

TEST_F (SchemeEditor, AColourCellThatGoesWhileItsSwatchesShowTakesTheirBoxAlong)
{
    ShownColourCell shown (scheme);
    shown.cell->showPopup();
    lyrevale::test::drainPostedMessages();
    ASSERT_TRUE (shown.cell->isPopupShowing());
    ASSERT_NE (findShownCallOutBox(), nullptr);

    // As when the list drops its rows or the dialog closes with the swatches open.
    shown.cell.reset();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (findShownCallOutBox(), nullptr);
}

TEST_F (SchemeEditor, AColourCellOpensItsSwatchesOnALeftPressAndLeavesARightPressToTheListsMenu)
{
    ShownColourCell shown (scheme);

    // The right press is tried first, while no box is open, so finding none afterwards can only
    // mean that this press opened none.
    shown.press (juce::ModifierKeys::rightButtonModifier);
    EXPECT_FALSE (shown.cell->isPopupShowing()) << "the row's menu answers a right press alone";
    EXPECT_EQ (findShownCallOutBox(), nullptr);

    shown.press (juce::ModifierKeys::leftButtonModifier);
    EXPECT_TRUE (shown.cell->isPopupShowing());
}

TEST_F (SchemeEditor, CancelAlsoPutsBackTheOtherSchemesThatAResetOrAnImportOfAllChanged)
{
    // The schemes of the running program, over the settings' tree, one of them the user's own.
    MarkerLabelSets sets;
    ASSERT_TRUE (sets.createLabelSets (context.getAppSettings()->markerLabelSets));
    // The editor reaches the other schemes through the context, so the local sets are registered
    // there. The pointer is cleared at the end because the fixture's context outlives them.
    context.markerLabelSets = &sets;
    juce::ValueTree chords (IDs::ChordLabelSet);
    chords.appendChild (juce::ValueTree (IDs::Label, { { IDs::name, "Am*" }, { IDs::color, "ff112233" } }), nullptr);
    sets.getChordLabelSet()->copyFrom (chords);
    scheme = sets.getSectionLabelSet();
    scheme->setLabel ("Mine", "ff445566", false, 0);
    const auto before = sets.getTree().createCopy();
    // getLabels (true) leaves out wildcards, so the stored "Am*" reads back as "Am". The
    // comparisons in the loop use the same form.
    ASSERT_EQ (sets.getChordLabelSet()->getLabels (true), juce::StringArray ("Am"));

    const auto allFile = context.getFolder().getChildFile ("all.mset");
    // All four sets in this file are empty, so importing it is sure to change the chord scheme,
    // which holds one entry.
    ASSERT_TRUE (allFile.replaceWithText ("<MarkerLabelSets version=\"5\"><TimeSigLabelSet/><SectionLabelSet/>"
                                          "<ChordLabelSet/><NoteLabelSet/></MarkerLabelSets>"));
    for (const auto item : { MarkerLabelSetEditor::resetAllItem, MarkerLabelSetEditor::importAllItem })
    {
        SCOPED_TRACE (item);
        auto* editor = open();
        ASSERT_NE (editor, nullptr);
        context.dialogs.files.push_back (allFile);
        editor->performMenuItem (item);
        // The dialog edits the section scheme, but both menu items must also have changed the
        // chords by now. Otherwise the check after Cancel would have nothing to restore.
        ASSERT_NE (sets.getChordLabelSet()->getLabels (true), juce::StringArray ("Am")) << "every scheme changed";

        close ("Cancel");
        EXPECT_TRUE (sets.getTree().isEquivalentTo (before)) << sets.getTree().toXmlString();
        EXPECT_EQ (sets.getChordLabelSet()->getLabels (true), juce::StringArray ("Am"));
        context.dialogs.reset();
    }
    context.markerLabelSets = nullptr;
}
