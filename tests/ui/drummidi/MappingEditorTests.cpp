/*
 * Drives the drum mapping editor through its real child components, found by component ID, and
 * checks what the user sees against the draft, the store and the recorded selection. A test first
 * fills the store and sets the selection, then opens the editor, acts on a slider, button or combo
 * box, and reads back the results. Slider and combo box changes are sent synchronously, while
 * button clicks and text edits travel through the message loop, which has to be drained before the
 * outcome is checked. Questions and file choosers are answered by scripted dialogs instead of real
 * ones. The second fixture reuses the first one's store and selection but shows the editor in its
 * dialog window, to test opening, closing and drawing.
 */
#include "drummidi/DrumMappingFixtures.h"
#include "support/ComponentSearch.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/drummidi/MappingEditorComponent.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/AppTheme.h"

#include <gtest/gtest.h>

using namespace DrumMidi;
using Kind = lyrevale::test::ScriptedUserDialogs::Kind;

namespace
{
// Searches depth first, testing a component before its children, and returns the first one that
// has both the ID and the requested type, or null when there is none.
template <typename Type>
Type* findById (juce::Component& root, const juce::String& id)
{
    // A matching ID on a component of another type does not end the search; it goes on into that
    // component's children.
    if (root.getComponentID() == id)
        if (auto* found = dynamic_cast<Type*> (&root))
            return found;
    for (auto* child : root.getChildren())
        if (auto* found = findById<Type> (*child, id))
            return found;
    return nullptr;
}

/** An editor on a store in a fresh folder, with the selection kept in memory and the dialogs scripted. */
class MappingEditorTest : public ::testing::Test
{
protected:
    // These accessors dereference the search result directly, so they need open() to have run and
    // the ID to exist with that type.
    juce::ComboBox& presets() { return *findById<juce::ComboBox> (*editor, "mappingPresets"); }
    juce::Slider& note (const char* key) { return *findById<juce::Slider> (*editor, "mappingNote." + juce::String (key)); }
    juce::Button& button (const char* id) { return *findById<juce::Button> (*editor, id); }
    juce::String message() { return findById<juce::Label> (*editor, "mappingMessage")->getText(); }
    // Depends on the editor's child order: the label added directly after a row's slider must be
    // the "was" label. For class 0 the slider is "mappingNote.kick", and the child one index above
    // it is read.
    juce::String wasText (int drumClass)
    {
        // The labels of a row follow its note input.
        auto& input = note (DrumClassKeys[(size_t) drumClass]);
        const auto index = editor->getIndexOfChildComponent (&input);
        return dynamic_cast<juce::Label*> (editor->getChildComponent (index + 1))->getText();
    }

    // The store contents and the selection have to be in place before this call, because the tests
    // expect the editor to show the selected mapping as soon as it is constructed.
    void open() { editor = std::make_unique<MappingEditorComponent> (*store, selection.settings()); }

    // Picks a preset by its visible text, as a user would. A name that is not in the box is
    // recorded as a failure without ending the calling test.
    void choose (const juce::String& name)
    {
        auto& box = presets();
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.getItemText (i) == name)
            {
                // The synchronous notification makes the editor react before choose() returns, so
                // callers can check the result without draining messages.
                box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << "no preset " << name;
    }

    // Answered questions stay in this list, so its size counts the questions asked since the test
    // began, not the ones still pending.
    std::vector<lyrevale::test::ScriptedUserDialogs::Shown> questions()
    {
        return context.dialogs.shownOfKind (Kind::asyncQuestion);
    }

    // Members are destroyed in reverse order, so the order here matters: the editor goes before
    // the selection and the store it was built on, the store before its folder, and the dialog
    // context last.
    lyrevale::test::TestAppContext context;
    lyrevale::test::TemporaryFolder folder;
    std::unique_ptr<MappingStore> store = std::make_unique<MappingStore> (folder.getFile());
    lyrevale::test::MemorySelection selection;
    // Empty until open() is called.
    std::unique_ptr<MappingEditorComponent> editor;
};
} // namespace

// An ID that matches no mapping must not leave the editor empty: it falls back to General MIDI and
// reports the missing ID as an error. Revert is enabled here although no note has changed, because
// there is a message to dismiss.
TEST_F (MappingEditorTest, OpeningWithAnUnknownSelectionShowsGeneralMidiAndTheWarningInTheErrorColour)
{
    selection.id = "user.gone";
    open();
    EXPECT_EQ (editor->getDraft().loaded.id, "builtin.general-midi");
    EXPECT_EQ (message(), "Selected drum mapping is unavailable; using General MIDI: user.gone");
    EXPECT_TRUE (editor->isStatusError());
    EXPECT_EQ (findById<juce::Label> (*editor, "mappingMessage")->findColour (juce::Label::textColourId),
               juce::Colour (0xffff8b83));
    EXPECT_TRUE (button ("mappingRevert").isEnabled()) << "a message can be reverted away";
    EXPECT_EQ (presets().getText(), "General MIDI");
}

// The draft is compared with the saved notes, not tracked as "touched": kick going 36 to 40 marks
// it, and going back to 36 clears the label and disables both buttons again.
TEST_F (MappingEditorTest, ChangingANoteMarksTheDraftAndSettingItBackClearsIt)
{
    std::string id;
    // The preset is passed in with an empty ID; the store hands the ID it was given back through
    // the last argument, and the later lookups use that.
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), id).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), id).wasOk());
    open();
    EXPECT_FALSE (button ("mappingSave").isEnabled());
    EXPECT_EQ (button ("mappingSave").getTooltip(), "Save changes to this custom mapping.");
    EXPECT_TRUE (button ("mappingEditDetails").isVisible());

    note ("kick").setValue (40, juce::sendNotificationSync);
    EXPECT_EQ (wasText (0), "was 36");
    EXPECT_TRUE (editor->hasUnsavedChanges());
    EXPECT_TRUE (button ("mappingSave").isEnabled());
    EXPECT_TRUE (button ("mappingRevert").isEnabled());
    // A changed note is also marked by the outline of its text box, which takes the accent colour
    // the editor uses for buttons that are on.
    const auto accent = editor->findColour (juce::TextButton::buttonOnColourId);
    EXPECT_EQ (note ("kick").findColour (juce::Slider::textBoxOutlineColourId), accent);

    note ("kick").setValue (36, juce::sendNotificationSync);
    EXPECT_EQ (wasText (0), "");
    EXPECT_FALSE (button ("mappingSave").isEnabled());
    EXPECT_FALSE (button ("mappingRevert").isEnabled());

    // Kick is back at 36, so moving snare to 36 makes two drums share a note. That yields a plain
    // message, not an error, and must not block saving.
    note ("snare").setValue (36, juce::sendNotificationSync);
    EXPECT_EQ (message(), "Multiple drums share a MIDI note.");
    EXPECT_FALSE (editor->isStatusError());
    // triggerClick() posts the click instead of running it, so without the drain the checks below
    // would see the state before the save.
    button ("mappingSave").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (store->FindMapping (id)->notes[1], 36) << "shared notes may be saved";
    // A new preset starts at revision 1 and one save in place raises it to 2.
    EXPECT_EQ (store->FindMapping (id)->revision, 2);
    EXPECT_FALSE (editor->hasUnsavedChanges());
}

// Text in an open note box has to count as a change while the slider still holds its old value;
// otherwise Save would stay disabled until the user left the box.
TEST_F (MappingEditorTest, TypingIntoANoteBoxCountsBeforeTheValueIsCommitted)
{
    std::string id;
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), id).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), id).wasOk());
    open();

    // Keyboard focus needs a native window, so the editor is put on the desktop by itself here.
    editor->addToDesktop (0);
    editor->setVisible (true);
    auto& kick = note ("kick");
    // The slider's text box is a Label child that has a TextEditor only while it is being edited,
    // so null means that the box is closed.
    auto typing = [&kick]() -> juce::TextEditor*
    {
        for (auto* child : kick.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label->getCurrentTextEditor();
        return nullptr;
    };

    // A box closes when its window loses the keyboard focus, and other programs' windows on the same
    // display can take it: a box found closed while the window is not in front says nothing about the
    // editor, so the typing starts again from the saved value.
    auto windowHasFocus = [this] { return editor->getPeer() != nullptr && editor->getPeer()->isFocused(); };
    bool typed = false;
    for (int attempt = 0; attempt < 10 && ! typed; ++attempt)
    {
        // Each attempt starts from the same state: passing true discards whatever a previous
        // attempt left in the box, and the value goes back to the saved 36.
        kick.hideTextBox (true);
        kick.setValue (36, juce::sendNotificationSync);
        editor->toFront (true);
        lyrevale::test::pumpMessagesUntil (windowHasFocus, 2000);
        kick.showTextBox();
        if (typing() == nullptr)
            continue;

        typing()->setText ("40", true);
        lyrevale::test::drainPostedMessages(); // the box reports its text through the message loop
        // Closed without focus means another attempt. Closed with focus falls through to the
        // assertion below, because then the editor's own refresh must have shut the box.
        if (typing() == nullptr && ! windowHasFocus())
            continue;
        ASSERT_NE (typing(), nullptr) << "the box stays open while the editor refreshes";
        EXPECT_TRUE (button ("mappingSave").isEnabled());

        // Compared after trimming, " 36 " equals the saved 36, so Save has to go back to disabled.
        typing()->setText (" 36 ", true);
        lyrevale::test::drainPostedMessages();
        if (typing() == nullptr && ! windowHasFocus())
            continue;
        ASSERT_NE (typing(), nullptr);
        EXPECT_FALSE (button ("mappingSave").isEnabled()) << "blanks around the saved value are no change";
        typed = true;
    }
    // Reports ten failed attempts as a failure, so that a run which never got to type does not
    // pass unnoticed.
    EXPECT_TRUE (typed) << "the window never kept the focus long enough to type";
}

// A built-in stays as it is: Save is disabled even with a draft, and New carries the draft into a
// user preset. Kick is 24 in BFD3 and 40 in the draft, so the copy must hold 40 while the built-in
// still reads 24.
TEST_F (MappingEditorTest, BuiltInsCannotBeSavedInPlaceAndNewMakesANamedCopy)
{
    open();
    choose ("BFD3");
    EXPECT_EQ (selection.id, "builtin.bfd3");
    EXPECT_FALSE (button ("mappingSave").isEnabled());
    EXPECT_EQ (button ("mappingSave").getTooltip(), "Use New to save a custom copy of a built-in mapping.");
    EXPECT_FALSE (button ("mappingEditDetails").isVisible());

    note ("kick").setValue (40, juce::sendNotificationSync);
    button ("mappingNew").triggerClick();
    lyrevale::test::drainPostedMessages();
    // The tests go on using this pointer after the window closes, to see that it is hidden, so the
    // editor must not delete the window while handling the click.
    auto* window = editor->getNameWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "New Drum Mapping");
    EXPECT_TRUE (editor->isBusy());
    auto* name = findById<juce::TextEditor> (*window, "mappingPresetName");
    auto* confirm = findById<juce::Button> (*window, "mappingConfirmSave");
    EXPECT_EQ (name->getText(), "");
    EXPECT_EQ (findById<juce::TextEditor> (*window, "mappingPresetDescription")->getText(), "");
    EXPECT_FALSE (confirm->isEnabled()) << "a name is needed";

    // The blanks around the name are trimmed on saving, giving "My Kit".
    name->setText ("  My Kit ", true);
    lyrevale::test::drainPostedMessages();
    EXPECT_TRUE (confirm->isEnabled());
    confirm->triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_FALSE (window->isVisible());
    EXPECT_FALSE (editor->isBusy());

    const auto& loaded = editor->getDraft().loaded;
    EXPECT_EQ (loaded.name, "My Kit");
    EXPECT_FALSE (loaded.builtIn);
    // The copy remembers which mapping it was made from, and it becomes the selected one.
    EXPECT_EQ (loaded.sourcePresetId, "builtin.bfd3");
    EXPECT_EQ (loaded.notes[0], 40);
    EXPECT_EQ (selection.id, loaded.id);
    EXPECT_EQ (store->FindMapping ("builtin.bfd3")->notes[0], 24);
    EXPECT_FALSE (editor->hasUnsavedChanges());
}

// Changing the mapping with unsaved notes must wait for an answer. Until then the draft and the
// selection stay, and the box is put back to the loaded mapping and disabled so that no second
// choice can be made.
TEST_F (MappingEditorTest, ChoosingAnotherMappingWithADraftAsksFirst)
{
    open();
    choose ("BFD3");
    note ("ride").setValue (61, juce::sendNotificationSync);

    choose ("General MIDI");
    ASSERT_EQ (questions().size(), 1u);
    EXPECT_EQ (questions()[0].title, "Discard unsaved changes?");
    EXPECT_EQ (questions()[0].message, "Your mapping edits have not been saved.");
    EXPECT_EQ (questions()[0].buttons, juce::StringArray ("Discard", "Keep Editing"));
    EXPECT_EQ (presets().getText(), "BFD3") << "the box shows the loaded mapping until the choice is confirmed";
    EXPECT_FALSE (presets().isEnabled());

    // No drain follows the answer: its effect has to be complete when answerPending() returns.
    context.dialogs.answerPending (false);
    EXPECT_EQ (editor->getDraft().draftNotes[8], 61) << "Keep Editing keeps the draft";
    EXPECT_EQ (selection.id, "builtin.bfd3");

    // Because the box went back to BFD3, picking General MIDI is a real change again and raises a
    // second question.
    choose ("General MIDI");
    context.dialogs.answerPending (true);
    EXPECT_EQ (editor->getDraft().loaded.id, "builtin.general-midi");
    EXPECT_EQ (selection.id, "builtin.general-midi");
    EXPECT_FALSE (editor->hasUnsavedChanges());

    // The two questions counted here are the earlier ones; this choice must not add a third.
    choose ("General MIDI");
    EXPECT_EQ (questions().size(), 2u) << "choosing the loaded mapping does nothing";
}

// Covers two ways of backing out. Revert restores the saved crash note, 49, and cancelling the
// name window discards the typed name without writing, so the preset keeps its name and revision
// 1.
TEST_F (MappingEditorTest, RevertAndACancelledNameWindowRestoreWhatWasSaved)
{
    std::string id;
    auto kit = lyrevale::test::userPreset ("", "Kit");
    kit.description = "Words";
    ASSERT_TRUE (store->CreateUserPreset (kit, id).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), id).wasOk());
    open();

    note ("crash").setValue (57, juce::sendNotificationSync);
    button ("mappingRevert").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getDraft().draftNotes[7], 49);
    EXPECT_FALSE (editor->hasUnsavedChanges());

    button ("mappingEditDetails").triggerClick();
    lyrevale::test::drainPostedMessages();
    auto* window = editor->getNameWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Save Drum Mapping");
    auto* confirm = findById<juce::Button> (*window, "mappingConfirmSave");
    // In contrast to New, which needs a name, editing the details needs a difference from what is
    // stored before it can be confirmed.
    EXPECT_FALSE (confirm->isEnabled()) << "nothing changed yet";
    findById<juce::TextEditor> (*window, "mappingPresetName")->setText ("Renamed", true);
    lyrevale::test::drainPostedMessages();
    EXPECT_TRUE (confirm->isEnabled());
    findById<juce::Button> (*window, "mappingCancelSave")->triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (store->FindMapping (id)->name, "Kit");
    EXPECT_EQ (store->FindMapping (id)->revision, 1);
    EXPECT_FALSE (editor->isBusy());
}

// Saving under a name that is taken replaces that preset under its existing ID, and only after a
// confirmation. The preset that was being edited keeps its saved notes, and the selection moves to
// the overwritten one.
TEST_F (MappingEditorTest, SavingOntoAnotherMappingsNameAsksBeforeOverwriting)
{
    std::string kitId, otherId;
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), kitId).wasOk());
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Other"), otherId).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), kitId).wasOk());
    open();
    note ("kick").setValue (30, juce::sendNotificationSync);

    button ("mappingNew").triggerClick();
    lyrevale::test::drainPostedMessages();
    auto* window = editor->getNameWindow();
    ASSERT_NE (window, nullptr);
    // The lower-case spelling is deliberate input: "other" has to collide with the stored "Other",
    // so names are matched without regard to case.
    findById<juce::TextEditor> (*window, "mappingPresetName")->setText ("other", true);
    lyrevale::test::drainPostedMessages();
    findById<juce::Button> (*window, "mappingConfirmSave")->triggerClick();
    lyrevale::test::drainPostedMessages();

    ASSERT_EQ (questions().size(), 1u);
    EXPECT_EQ (questions()[0].title, "Overwrite drum mapping?");
    EXPECT_EQ (questions()[0].message, "A mapping already exists in \"Other.json\". Replace it with these settings?");
    EXPECT_EQ (questions()[0].buttons, juce::StringArray ("Overwrite", "Cancel"));

    context.dialogs.answerPending (false);
    EXPECT_TRUE (window->isVisible()) << "Cancel leaves the window open";
    // The contents must be usable again after Cancel, so that the user can change the name or
    // confirm once more.
    EXPECT_TRUE (window->getContentComponent()->isEnabled());

    findById<juce::Button> (*window, "mappingConfirmSave")->triggerClick();
    lyrevale::test::drainPostedMessages();
    context.dialogs.answerPending (true);
    EXPECT_FALSE (window->isVisible());
    EXPECT_EQ (store->FindMapping (otherId)->notes[0], 30);
    EXPECT_EQ (store->FindMapping (kitId)->notes[0], 36) << "the edited preset stays as it was";
    EXPECT_EQ (selection.id, otherId);
}

// One imported preset is unambiguous and becomes active. With several the selection stays put, and
// the message tells the user to choose.
TEST_F (MappingEditorTest, ImportSelectsASinglePresetAndListsSeveral)
{
    open();
    // ID and NAME are placeholders for the case-sensitive replace(), which leaves the lower-case
    // keys "id", "name" and "mid_tom" alone. The nine notes differ, so the shared-note message
    // does not come into play.
    const juce::String preset = R"({"id":"user.ID","name":"NAME","revision":1,"notes":{"kick":1,"snare":2,)"
                                R"("closed_hi_hat":3,"open_hi_hat":4,"low_tom":5,"mid_tom":6,"high_tom":7,"crash":8,"ride":9}})";
    const auto one = folder.write ("import/one.json", R"({"schemaVersion":1,"preset":)"
                                                          + preset.replace ("ID", "a").replace ("NAME", "Imported") + "}");
    // ID is not replaced here, so the three presets arrive with the same ID, "user.ID", and must
    // still be stored as three separate mappings.
    const auto three = folder.write ("import/three.json",
                                     R"({"schemaVersion":1,"presets":[)" + preset.replace ("NAME", "A") + ","
                                         + preset.replace ("NAME", "B") + "," + preset.replace ("NAME", "C") + "]}");

    // The chooser's answer has to be queued before the click that opens it.
    context.dialogs.files.push_back (one);
    button ("mappingImport").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getDraft().loaded.name, "Imported");
    EXPECT_EQ (selection.id, editor->getDraft().loaded.id);
    EXPECT_EQ (message(), "Imported 1 custom mapping.");
    EXPECT_FALSE (editor->isStatusError());
    EXPECT_EQ (context.dialogs.shownOfKind (Kind::openChooser)[0].title, "Import a custom drum mapping");

    const auto selected = selection.id;
    context.dialogs.files.push_back (three);
    button ("mappingImport").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (selection.id, selected);
    EXPECT_EQ (message(), "Imported 3 custom mappings. Choose one from Active mapping to use it.");
    // Twelve is the 8 built-in mappings of a fresh store, plus 1 from the first import and 3 from
    // the second.
    EXPECT_EQ (store->GetAllMappings().size(), 12u);

    // An empty optional stands for a chooser closed without a file.
    context.dialogs.files.push_back (std::nullopt);
    button ("mappingImport").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (store->GetAllMappings().size(), 12u) << "a cancelled chooser changes nothing";
    EXPECT_FALSE (editor->isBusy());
}

// Saving has two steps, the preset first and the selection second. When the second fails the notes
// are already stored, so nothing is unsaved, yet Save stays enabled to repeat the selection alone.
TEST_F (MappingEditorTest, ASelectionThatCannotBeStoredLeavesARetry)
{
    std::string id;
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), id).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), id).wasOk());
    open();
    selection.failWrites = true;
    note ("kick").setValue (35, juce::sendNotificationSync);
    button ("mappingSave").triggerClick();
    lyrevale::test::drainPostedMessages();

    EXPECT_EQ (message(), "Mapping saved, but selection could not be saved: "
                          "Cannot save the selected drum mapping to application settings.");
    EXPECT_EQ (store->FindMapping (id)->notes[0], 35);
    EXPECT_FALSE (editor->hasUnsavedChanges());
    EXPECT_TRUE (button ("mappingSave").isEnabled());
    EXPECT_EQ (button ("mappingSave").getTooltip(), "Retry making this saved mapping active.");

    selection.failWrites = false;
    // Counted after the failed attempt, so the difference of one belongs to the retry. Revision 2
    // then shows that the preset was not written again.
    const auto writes = selection.writes;
    button ("mappingSave").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (selection.writes, writes + 1);
    EXPECT_EQ (store->FindMapping (id)->revision, 2) << "only the selection was retried";
    EXPECT_EQ (message(), "");
}

// When the loaded preset changes in the store while there is a draft, the draft wins on screen and
// a message explains the conflict. Revert then loads the newer saved version, not the one the
// editor was opened with.
TEST_F (MappingEditorTest, AChangeElsewhereKeepsTheDraftAndSaysSo)
{
    std::string id;
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), id).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), id).wasOk());
    open();
    note ("kick").setValue (30, juce::sendNotificationSync);

    // A second store on the same folder plays the part of another writer. The first store sees the
    // change once Reload() is called.
    MappingStore elsewhere (folder.getFile());
    auto changed = *elsewhere.FindMapping (id);
    changed.notes[1] = 50;
    ASSERT_TRUE (elsewhere.UpdateUserPreset (changed).wasOk());
    store->Reload();
    lyrevale::test::drainPostedMessages();

    EXPECT_EQ (editor->getDraft().draftNotes[0], 30);
    EXPECT_EQ (message(), "This preset changed elsewhere. Revert to load the saved mapping.");
    button ("mappingRevert").triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (editor->getDraft().loaded.notes[1], 50);
    EXPECT_EQ (editor->getDraft().loaded.revision, 2);
}

//==============================================================================
/** The drum mapping window over a parent on the screen, in the application's look. */
class MappingWindowTest : public MappingEditorTest
{
protected:
    // The look-and-feel becomes the default before the parent or any dialog is shown, so that they
    // are drawn with it from the start.
    void SetUp() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        parent.setSize (900, 700);
        parent.addToDesktop (0);
        parent.setVisible (true);
    }

    void TearDown() override
    {
        // The window goes first, while its parent and the look-and-feel still exist. The default
        // is then reset to JUCE's own, because the member it points to is about to be destroyed.
        window.reset();
        parent.removeFromDesktop();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // Returns null when there is no window, when it is not a dialog, or when its content is
    // something other than the editor. The pointer belongs to the window, so it has to be fetched
    // again after a new dialog is shown.
    MappingEditorComponent* windowEditor()
    {
        auto* dialog = dynamic_cast<juce::DialogWindow*> (window.get());
        return dialog != nullptr ? dynamic_cast<MappingEditorComponent*> (dialog->getContentComponent()) : nullptr;
    }

    AppLookAndFeel lookAndFeel;
    juce::Component parent;
    std::unique_ptr<juce::Component> window;
};

// Walks through one whole session: pick a built-in, change a note, save it under a new name, then
// close with a draft, first keeping and then discarding it.
TEST_F (MappingWindowTest, TheUserPicksAMappingChangesAKeySavesItUnderANewNameAndCancelsADraft)
{
    AppTheme theme (false);
    ASSERT_TRUE (theme.loadThemeFile ("Prism")) << theme.getLastError();

    ShowMappingDialog (window, *store, selection.settings(), parent);
    ASSERT_NE (windowEditor(), nullptr);
    auto* shown = window.get();
    EXPECT_EQ (lyrevale::test::findVisibleDialog ("Drum Mapping"), shown);
    EXPECT_EQ (windowEditor()->getWidth(), 440);
    EXPECT_EQ (windowEditor()->getHeight(), 576);

    ShowMappingDialog (window, *store, selection.settings(), parent);
    EXPECT_EQ (window.get(), shown) << "a visible window is only brought to the front";

    editor.reset();
    auto& ed = *windowEditor();
    auto& box = *findById<juce::ComboBox> (ed, "mappingPresets");
    // A missing name passes through this loop silently; the selection check after it is what
    // catches that.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i) == "Superior Drummer 3")
            box.setSelectedId (box.getItemId (i), juce::sendNotificationSync);
    EXPECT_EQ (selection.id, "builtin.superior-drummer-3");

    findById<juce::Slider> (ed, "mappingNote.high_tom")->setValue (45, juce::sendNotificationSync);
    lyrevale::test::drainPostedMessages();
    lyrevale::test::saveSnapshot (ed, "Drum Mapping Editor - draft - Prism.png");

    findById<juce::Button> (ed, "mappingNew")->triggerClick();
    lyrevale::test::drainPostedMessages();
    auto* nameWindow = lyrevale::test::findVisibleDialog ("New Drum Mapping");
    ASSERT_NE (nameWindow, nullptr);
    findById<juce::TextEditor> (*nameWindow, "mappingPresetName")->setText ("Studio B", true);
    lyrevale::test::drainPostedMessages();
    lyrevale::test::saveSnapshot (*nameWindow->getContentComponent(), "Drum Mapping Name Window - Prism.png");
    findById<juce::Button> (*nameWindow, "mappingConfirmSave")->triggerClick();
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (lyrevale::test::findVisibleDialog ("New Drum Mapping"), nullptr);
    EXPECT_EQ (ed.getDraft().loaded.name, "Studio B");
    EXPECT_EQ (ed.getDraft().loaded.notes[6], 45);
    EXPECT_EQ (selection.name, "Studio B");
    // The preset's file is named after the preset, inside the store's folder.
    EXPECT_TRUE ((folder / "Studio B.json").existsAsFile());

    // A draft dropped at closing is gone when the window opens again.
    findById<juce::Slider> (ed, "mappingNote.kick")->setValue (20, juce::sendNotificationSync);
    dynamic_cast<juce::DialogWindow*> (window.get())->closeButtonPressed();
    ASSERT_EQ (questions().size(), 1u);
    // Refusing must leave the window open, and the second close request has to ask again.
    context.dialogs.answerPending (false);
    EXPECT_TRUE (window->isVisible()) << "Keep Editing keeps the window";
    dynamic_cast<juce::DialogWindow*> (window.get())->closeButtonPressed();
    context.dialogs.answerPending (true);
    // Closing hides the window without clearing the pointer, so the next call to
    // ShowMappingDialog() meets an existing but hidden window.
    EXPECT_FALSE (window->isVisible());

    ShowMappingDialog (window, *store, selection.settings(), parent);
    ASSERT_NE (windowEditor(), nullptr);
    EXPECT_EQ (windowEditor()->getDraft().loaded.name, "Studio B");
    // Kick was 20 in the dropped draft and is 36 in the saved preset, so 36 shows that the editor
    // started from the store again.
    EXPECT_EQ (windowEditor()->getDraft().draftNotes[0], 36);
    EXPECT_FALSE (windowEditor()->hasUnsavedChanges());
}

// Checks rendered pixels instead of colour settings, once for each theme, so a component that
// ignores the theme when painting is noticed.
TEST_F (MappingWindowTest, IsDrawnInTheThemesColours)
{
    std::string id;
    ASSERT_TRUE (store->CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), id).wasOk());
    ASSERT_TRUE (SelectMapping (*store, selection.settings(), id).wasOk());

    AppTheme theme (false);
    for (const auto* themeName : { "Prism", "Lights" })
    {
        ASSERT_TRUE (theme.loadThemeFile (themeName)) << theme.getLastError();
        // The old window is destroyed after the theme is loaded, so that a fresh one is built and
        // painted with the new colours.
        window.reset();
        ShowMappingDialog (window, *store, selection.settings(), parent);
        auto& ed = *windowEditor();
        // An unsaved note is needed for both accent checks: it enables Save and makes the "was"
        // text appear.
        findById<juce::Slider> (ed, "mappingNote.snare")->setValue (37, juce::sendNotificationSync);
        lyrevale::test::drainPostedMessages();

        const auto image = ed.createComponentSnapshot (ed.getLocalBounds());
        lyrevale::test::savePng (image, "Drum Mapping Editor - " + juce::String (themeName) + ".png");

        const auto colours = MappingDialogColours::of (ed);
        EXPECT_EQ (image.getPixelAt (3, 3), colours.background) << themeName;
        // If the two colours were equal, the accent checks below would pass on bare background.
        EXPECT_NE (colours.background, colours.accent) << themeName;

        // The primary button is filled with the accent; the "was" text beside the snare is drawn in it.
        auto& save = *findById<juce::Button> (ed, "mappingSave");
        ASSERT_TRUE (save.isEnabled());
        const auto saveCentre = save.getBounds().getCentre();
        // Sampled 6 pixels in from the left edge at mid height, to hit the fill and miss the
        // button's centred text. The coordinates fit the snapshot because the button's bounds are
        // relative to the editor.
        EXPECT_EQ (image.getPixelAt (save.getX() + 6, saveCentre.getY()), colours.accent) << themeName;

        const auto& snare = *findById<juce::Slider> (ed, "mappingNote.snare");
        // An 80 pixel wide strip that starts 14 pixels right of the slider and has its height,
        // which is where the "was" label is drawn.
        const auto wasArea = juce::Rectangle<int> (snare.getRight() + 14, snare.getY(), 80, snare.getHeight());
        int accentPixels = 0;
        for (int x = wasArea.getX(); x < wasArea.getRight(); ++x)
            for (int y = wasArea.getY(); y < wasArea.getBottom(); ++y)
            {
                const auto p = image.getPixelAt (x, y);
                // Smoothed text blends into the background, so a pixel counts when it is close to
                // the accent. Hue runs from 0 to 1, which makes 0.04 about 14 degrees.
                accentPixels += std::abs (p.getHue() - colours.accent.getHue()) < 0.04f
                                        && std::abs (p.getBrightness() - colours.accent.getBrightness()) < 0.15f
                                    ? 1
                                    : 0;
            }
        // At least 16 close pixels are required, so a few stray ones do not pass for text.
        EXPECT_GT (accentPixels, 15) << themeName;
    }
}
