/*
 * Drives the marker popup through its text field, colour value and buttons, and checks what
 * reaches the marker list, the undo history and the label set. A test builds a rig with a lane of
 * named markers, opens a popup on it and loads markers; after an edit, posted messages are drained
 * before results are read, because value changes arrive asynchronously. Edits made before loading
 * has finished are not covered, so the helpers wait for it. Later tests check navigation,
 * deletion, label questions, layout and the closing keys.
 */
#include "markers/MarkerPopupRig.h"
#include "support/ScriptedUserDialogs.h"
#include "support/TestAppContext.h"
#include "support/TestEnvironment.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/widgets/ColorEditorComponent.h"

#include <gtest/gtest.h>

using lyrevale::test::MarkerPopupRig;

namespace
{
/** Loads markers into the popup and waits until it takes edits again. */
void load (MarkerEditControl& popup, std::vector<GenericMarker*> markers)
{
    // Setting the markers leaves the popup in a loading state that ends only once messages have
    // run, hence the pump with a limit of 5000 ms. The helper itself does not check whether the
    // limit was reached.
    popup.setMarkers (markers, 0);
    lyrevale::test::pumpMessagesUntil ([&] { return !popup.isLoading(); }, 5000);
}

/** Types into the popup's text field as the user would (replacing the selection) and lets the
    value notification arrive.
*/
void type (MarkerEditControl& popup, const juce::String& text)
{
    // With nothing selected the text goes in at the caret, so repeated calls build up a word. Call
    // selectAll first to replace the marker's whole text.
    popup.getEditor().getTextEditor().insertTextAtCaret (text);
    lyrevale::test::drainPostedMessages();
}

void pickColour (MarkerEditControl& popup, juce::Colour colour)
{
    // Writes the shared value directly instead of opening a colour picker. JUCE notifies value
    // listeners asynchronously and merges pending changes, so the drain after each pick makes two
    // picks arrive as two separate edits.
    popup.getColourValue() = colour.toString();
    lyrevale::test::drainPostedMessages();
}

std::unique_ptr<MarkerEditControl> makePopup (MarkerPopupRig& rig, std::shared_ptr<MarkerLabelSet> labelSet = nullptr)
{
    // One text line, with the previous and next buttons and without OK and Cancel. The label set
    // may be null; only the test of the add button passes one.
    auto popup = std::make_unique<MarkerEditControl> (rig.lane.get(), 1, true, false, true, labelSet, nullptr, true);
    popup->onFinished = [] (bool) {};
    return popup;
}
} // namespace

// Edits text, then colour, then text again, and expects three undo steps from six edits.
// Consecutive edits of the same field join the current step, and a change of field opens a new
// one.
TEST (MarkerEditControl, EachFieldIsOneUndoStepAndSwitchingFieldsStartsTheNext)
{
    MarkerPopupRig rig ({ "Intro", "Verse", "Chorus" });
    auto popup = makePopup (rig);
    load (*popup, rig.only (1));
    // A deep copy, so later edits of the list do not reach it and it can serve as the reference
    // after the last undo.
    const auto before = rig.list.createCopy();

    // Only the first insertion replaces "Verse"; "r" and "idge" follow at the caret, giving
    // "Bridge".
    popup->getEditor().getTextEditor().selectAll();
    type (*popup, "B");
    type (*popup, "r");
    type (*popup, "idge");
    EXPECT_EQ (rig.textOf (1), "Bridge");
    EXPECT_EQ (rig.undo.getUndoDescription(), "Structure marker text");

    pickColour (*popup, juce::Colour (0xffff0000));
    pickColour (*popup, juce::Colour (0xff00ff00));
    EXPECT_EQ (juce::Colour::fromString (rig.colourOf (1)), juce::Colour (0xff00ff00));
    EXPECT_EQ (rig.undo.getUndoDescription(), "marker color");

    // The caret still stands after "Bridge", so this appends. The colour picks in between keep it
    // from joining the first run of typing.
    type (*popup, " 2");
    EXPECT_EQ (rig.textOf (1), "Bridge 2");

    // Three steps: the second run of typing, both colours, the first run of typing.
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_EQ (rig.textOf (1), "Bridge");
    EXPECT_EQ (juce::Colour::fromString (rig.colourOf (1)), juce::Colour (0xff00ff00));
    ASSERT_TRUE (rig.undo.undo());
    // One undo skips the intermediate red and returns to the marker's colour before both picks,
    // while the text of the first step stays.
    EXPECT_EQ (juce::Colour::fromString (rig.colourOf (1)), juce::Colour (0xff3366cc));
    EXPECT_EQ (rig.textOf (1), "Bridge");
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_TRUE (rig.list.isEquivalentTo (before));

    rig.undo.redo();
    rig.undo.redo();
    rig.undo.redo();
    EXPECT_EQ (rig.textOf (1), "Bridge 2");
    EXPECT_EQ (rig.textOf (0), "Intro");
    EXPECT_EQ (rig.textOf (2), "Chorus");
}

TEST (MarkerEditControl, EditsOfAnotherMarkerTheOpenPopupIsGivenAreAStepOfTheirOwn)
{
    // The open popup is given the lane's new selection (a marker clicked in the song sheet, a
    // selection made by a command) without a press in the lane that would begin a step.
    for (const bool colour : { false, true })
    {
        SCOPED_TRACE (colour ? "colours" : "texts");
        MarkerPopupRig rig ({ "Intro", "Verse", "Chorus" });
        auto popup = makePopup (rig);
        load (*popup, rig.only (0));
        const auto before = rig.list.createCopy();

        auto edit = [&] (const juce::String& text, juce::Colour c)
        {
            if (colour)
            {
                pickColour (*popup, c);
            }
            else
            {
                popup->getEditor().getTextEditor().selectAll();
                type (*popup, text);
            }
        };

        edit ("Start", juce::Colour (0xffff0000));
        // Both edits touch the same field, so the change of field cannot separate them here.
        // Loading another marker has to end the running step; otherwise the first undo below would
        // take back both markers' edits.
        load (*popup, rig.only (2));
        edit ("End", juce::Colour (0xff00ff00));
        EXPECT_FALSE (rig.list.getChild (2).isEquivalentTo (before.getChild (2)));

        ASSERT_TRUE (rig.undo.undo());
        EXPECT_TRUE (rig.list.getChild (2).isEquivalentTo (before.getChild (2))) << "the second marker's edit";
        EXPECT_FALSE (rig.list.getChild (0).isEquivalentTo (before.getChild (0))) << "the first marker's edit stays";

        ASSERT_TRUE (rig.undo.undo());
        EXPECT_TRUE (rig.list.isEquivalentTo (before));
    }
}

// Loading fills the text and colour fields, which must not be mistaken for the user's edits: after
// two loads there is still nothing to undo.
TEST (MarkerEditControl, LoadingAMarkerChangesNothingAndAngleBracketTextIsStoredEmpty)
{
    MarkerPopupRig rig ({ "Intro", "Verse" });
    auto popup = makePopup (rig);
    load (*popup, rig.only (0));
    load (*popup, rig.only (1));
    EXPECT_FALSE (rig.undo.canUndo());
    EXPECT_EQ (popup->getTextValue().toString(), "Verse");
    EXPECT_EQ (popup->getEditor().getTextEditor().getText(), "Verse");
    EXPECT_EQ (popup->getColourEditor().getDefaultColour(), juce::Colour (0xff3366cc));

    popup->getEditor().getTextEditor().selectAll();
    type (*popup, "<color 3>");
    EXPECT_EQ (rig.textOf (1), "");
    // The text becomes an empty string, but the property itself stays on the marker. Comparing the
    // text alone would not show the difference, since a missing property also reads as empty.
    EXPECT_TRUE (rig.list.getChild (1).hasProperty (IDs::markerText));
}

TEST (MarkerEditControl, ChangeAllWithSameTextEditsTheMarkersThatSharedTheTextAtLoad)
{
    MarkerPopupRig rig ({ "Verse", "Chorus", "Verse", "Bridge", "Verse" });
    auto popup = makePopup (rig);
    load (*popup, rig.only (2));
    EXPECT_TRUE (popup->getChangeAllToggle().isEnabled());
    // The loaded marker counts itself: "Verse" stands at 0, 2 and 4, so the list has three
    // entries, not two.
    ASSERT_EQ (popup->getSameTextMarkers().size(), 3u);
    popup->getChangeAllToggle().setToggleState (true, juce::dontSendNotification);

    popup->getEditor().getTextEditor().selectAll();
    type (*popup, "V");
    type (*popup, "1"); // the list was taken at load: "V" no longer equals "Verse", and still all three follow
    pickColour (*popup, juce::Colour (0xff112233));

    for (int i : { 0, 2, 4 })
    {
        EXPECT_EQ (rig.textOf (i), "V1") << i;
        EXPECT_EQ (juce::Colour::fromString (rig.colourOf (i)), juce::Colour (0xff112233)) << i;
    }
    EXPECT_EQ (rig.textOf (1), "Chorus");
    EXPECT_EQ (rig.textOf (3), "Bridge");

    // Two steps cover everything: one for the colour, one for both insertions of text. Each step
    // spans all three markers, so no marker is left half undone and the history ends empty.
    rig.undo.undo();
    rig.undo.undo();
    for (int i : { 0, 2, 4 })
        EXPECT_EQ (rig.textOf (i), "Verse") << i;
    EXPECT_FALSE (rig.undo.canUndo());

    // With several markers the switch is off limits and only they change.
    std::vector<GenericMarker*> two { rig.lane->getMarker (1), rig.lane->getMarker (3) };
    // The toggle is still on from before. Loading two markers disables it, and the edit then
    // reaches just markers 1 and 3 although the "Verse" markers were covered by the earlier load.
    load (*popup, two);
    EXPECT_FALSE (popup->getChangeAllToggle().isEnabled());
    popup->getEditor().getTextEditor().selectAll();
    type (*popup, "Solo");
    EXPECT_EQ (rig.textOf (1), "Solo");
    EXPECT_EQ (rig.textOf (3), "Solo");
    EXPECT_EQ (rig.textOf (0), "Verse");
}

TEST (MarkerEditControl, MarkersRemovedWhileThePopupIsOpenAreNeverEdited)
{
    // A marker of the same text goes (an undo takes back the split that made it) while the popup is
    // open and it is not selected: "Change all" edits the markers still in the lane, and nothing else.
    {
        MarkerPopupRig rig ({ "Verse", "Chorus", "Verse", "Verse" });
        auto popup = makePopup (rig);
        load (*popup, rig.only (2));
        ASSERT_EQ (popup->getSameTextMarkers().size(), 3u);

        // A ValueTree is a counted reference to shared data, so this handle keeps the marker
        // readable after it has left the list and lets the test see whether an edit still reached
        // it.
        auto removed = rig.list.getChild (3);
        rig.list.removeChild (3, &rig.undo);
        ASSERT_EQ (rig.lane->getNumMarkers(), 3);
        // The list taken at load is not rebuilt by text, but a marker that leaves the lane has to
        // drop out of it: three entries become two.
        EXPECT_EQ (popup->getSameTextMarkers().size(), 2u);

        popup->getChangeAllToggle().setToggleState (true, juce::dontSendNotification);
        popup->getEditor().getTextEditor().selectAll();
        type (*popup, "V");
        EXPECT_EQ (rig.textOf (0), "V");
        EXPECT_EQ (rig.textOf (2), "V");
        EXPECT_EQ (removed[IDs::markerText].toString(), "Verse") << "the removed marker is left alone";
    }

    // The edited marker itself goes while its popup is open in the lane's window: the popup closes.
    {
        lyrevale::test::TestAppContext context;
        MarkerPopupRig rig ({ "Intro", "Verse", "Verse" });
        // Here the lane opens the popup in its own window, and the test holds just a plain pointer
        // to it. The pointer is read only before closeMarkerEditor below.
        auto* popup = rig.lane->editMarkerInDialog (rig.only (2), 0);
        ASSERT_NE (popup, nullptr);
        lyrevale::test::pumpMessagesUntil ([&] { return !popup->isLoading(); }, 5000);

        rig.list.removeChild (2, &rig.undo);
        // Removing the edited marker sets the closing flag and empties the popup's markers at
        // once, without messages being pumped in between. The other "Verse" is not taken up in its
        // place.
        EXPECT_TRUE (popup->closing);
        EXPECT_TRUE (popup->getMarkers().empty());
        EXPECT_EQ (rig.textOf (1), "Verse");
        rig.lane->closeMarkerEditor();
    }
}

TEST (MarkerEditControl, PreviousAndNextWalkTheLaneAndStopAtItsEnds)
{
    lyrevale::test::TestAppContext context; // the lane scrolls the view through the model store
    MarkerPopupRig rig ({ "A", "B", "C" });
    auto popup = makePopup (rig);
    rig.lane->selectOnlyMarker (rig.lane->getMarker (1));
    load (*popup, rig.only (1));
    EXPECT_EQ (popup->getCurrentIndex(), 1);

    // One press and the state expected after it. Starting at index 1 of three markers, the presses
    // lead to 2, 2, 1, 0 and 0: a press beyond either end leaves the index alone, and the button
    // for that direction is disabled.
    struct Step
    {
        bool next;
        int index;
        bool previousEnabled, nextEnabled;
    };
    const Step steps[] = {
        { true, 2, true, false }, { true, 2, true, false }, // at the end "next" does nothing
        { false, 1, true, true }, { false, 0, false, true },
        { false, 0, false, true },
    };

    for (const auto& step : steps)
    {
        if (step.next)
            popup->showNextMarker();
        else
            popup->showPreviousMarker();

        EXPECT_EQ (popup->getCurrentIndex(), step.index);
        // Index, text and lane selection are compared straight after the step, without pumping
        // messages, so moving has to update them synchronously. Taking edits again may come later,
        // which is why the test waits for loading before it types.
        EXPECT_EQ (popup->getTextValue().toString(), rig.textOf (step.index));
        EXPECT_TRUE (rig.lane->isMarkerSelected (rig.lane->getMarker (step.index)));
        EXPECT_EQ (popup->getPreviousButton().isEnabled(), step.previousEnabled) << step.index;
        EXPECT_EQ (popup->getNextButton().isEnabled(), step.nextEnabled) << step.index;
    }

    // An edit after moving belongs to the marker moved to.
    lyrevale::test::pumpMessagesUntil ([&] { return !popup->isLoading(); }, 5000);
    popup->getEditor().getTextEditor().selectAll();
    type (*popup, "Start");
    EXPECT_EQ (rig.textOf (0), "Start");
    EXPECT_EQ (rig.textOf (1), "B");
}

TEST (MarkerEditControl, DeleteMovesOnAndClosesAfterTheLastMarker)
{
    lyrevale::test::TestAppContext context; // the lane scrolls the view through the model store
    MarkerPopupRig rig ({ "A", "B", "C" }, 3, false);
    auto popup = makePopup (rig);
    int closed = 0;
    popup->onFinished = [&] (bool cancelled)
    {
        EXPECT_FALSE (cancelled);
        ++closed;
    };

    rig.lane->selectOnlyMarker (rig.lane->getMarker (1));
    load (*popup, rig.only (1));
    // Deleting "B" at index 1 lets "C" slide into its place, so the popup shows another marker
    // while its index stays 1.
    popup->deleteSelectedMarkers();
    ASSERT_EQ (rig.list.getNumChildren(), 2);
    EXPECT_EQ (rig.textOf (1), "C");
    EXPECT_EQ (popup->getTextValue().toString(), "C");
    EXPECT_EQ (popup->getCurrentIndex(), 1);
    EXPECT_EQ (closed, 0);

    // "C" is now the last marker, so nothing follows it. The popup finishes, not as cancelled,
    // instead of stepping back to "A".
    popup->deleteSelectedMarkers();
    ASSERT_EQ (rig.list.getNumChildren(), 1);
    EXPECT_EQ (rig.textOf (0), "A");
    EXPECT_EQ (closed, 1);
    EXPECT_TRUE (popup->getMarkers().empty());
}

TEST (MarkerEditControl, PlusAddsTheLabelOrAsksWhenAnEntryMatches)
{
    using Dialogs = lyrevale::test::ScriptedUserDialogs;
    // One press of the add button. The text is the marker's own, and an empty title means that no
    // question is expected. The answer serves the question with Replace and Cancel; the choice
    // serves the one with three buttons, where 1 replaces, 2 adds and 0 cancels. The colours are
    // those the two existing labels should have afterwards.
    struct Case
    {
        const char* text;
        bool answer;
        int choice;
        const char* title;
        juce::StringArray buttons;
        const char* expectedNames;
        juce::uint32 verseColour, chorusColour;
    };

    const auto red = 0xffff0000u, grey = 0xff808080u;
    const Case cases[] = {
        { "Bridge", false, 0, "", {}, "Bridge|Verse*|Chorus", grey, grey },
        { "Chorus", false, 0, "Label Exists", { "Replace", "Cancel" }, "Verse*|Chorus", grey, grey },
        { "Chorus", true, 0, "Label Exists", { "Replace", "Cancel" }, "Verse*|Chorus", grey, red },
        { "Verse*", true, 0, "Label Exists", { "Replace", "Cancel" }, "Verse*|Chorus", red, grey },
        { "Verse 2", false, 1, "Label with Wildcard Exists", { "Replace", "Add", "Cancel" }, "Verse*|Chorus", red,
          grey },
        { "Verse 2", false, 2, "Label with Wildcard Exists", { "Replace", "Add", "Cancel" }, "Verse 2|Verse*|Chorus",
          grey, grey },
        { "Verse 2", false, 0, "Label with Wildcard Exists", { "Replace", "Add", "Cancel" }, "Verse*|Chorus", grey,
          grey },
    };

    for (const auto& c : cases)
    {
        lyrevale::test::TestAppContext context;
        // Both kinds of reply are queued for each case, whichever question it leads to, if it
        // leads to one.
        context.dialogs.answers.push_back (c.answer);
        context.dialogs.choices.push_back (c.choice);

        juce::ValueTree scheme ("Sections");
        for (const auto* name : { "Verse*", "Chorus" })
            scheme.appendChild (juce::ValueTree (IDs::Label)
                                    .setProperty (IDs::name, name, nullptr)
                                    .setProperty (IDs::color, "ff808080", nullptr),
                                nullptr);
        auto labelSet = std::make_shared<MarkerLabelSet> (scheme);

        MarkerPopupRig rig ({ c.text });
        auto popup = makePopup (rig, labelSet);
        load (*popup, rig.only (0));
        // Red differs from the grey of both labels, so a label that turns red shows that it took
        // over the marker's colour.
        pickColour (*popup, juce::Colour (red));
        popup->getAddLabelButton().triggerClick();
        lyrevale::test::drainPostedMessages();

        // Asterisks are stripped from both sides, so this compares names and order but not whether
        // a wildcard is shown.
        EXPECT_EQ (labelSet->getLabels (true).joinIntoString ("|").replace ("*", ""),
                   juce::String (c.expectedNames).replace ("*", ""))
            << c.text << " " << c.choice;
        std::vector<Dialogs::Shown> asked;
        for (const auto& shown : context.dialogs.shown)
            if (shown.kind == Dialogs::Kind::question)
                asked.push_back (shown);
        if (juce::String (c.title).isEmpty())
        {
            EXPECT_TRUE (asked.empty()) << c.text;
            // A label that matches no entry goes to the front, so index 0 is the new "Bridge" with
            // the marker's colour.
            EXPECT_EQ (labelSet->getLabelColour (0), juce::Colour (red));
        }
        else
        {
            ASSERT_EQ (asked.size(), 1u) << c.text;
            EXPECT_EQ (asked[0].title, c.title);
            EXPECT_EQ (asked[0].buttons, c.buttons);
            // "Verse 9" equals no label and can be found only through the wildcard "Verse*".
            // Looking it up is needed because adding "Verse 2" at the front moves the wildcard
            // entry from index 0 to 1.
            const int verse = labelSet->findMatchingLabel ("Verse 9");
            EXPECT_EQ (labelSet->getLabelColour (verse), juce::Colour (c.verseColour)) << c.text << c.choice;
            EXPECT_EQ (labelSet->getLabelColour (labelSet->findMatchingLabel ("Chorus")), juce::Colour (c.chorusColour));
        }
    }
}

TEST (MarkerEditControl, SizesAndRowsFollowTheButtonsShown)
{
    MarkerPopupRig rig ({ "A" });
    struct Case
    {
        int lines;
        bool previousNext, okCancel;
        int width, height;
    };
    const Case cases[] = {
        { 1, true, false, 340, 26 + 95 },  // the base lane
        { 1, false, true, 340, 26 + 95 },  // the time-signature lane
        { 1, true, true, 340, 26 + 136 },  // both rows
        { 4, true, false, 340, 80 + 95 },  // the notes lane with four lines
    };

    for (const auto& c : cases)
    {
        MarkerEditControl popup (rig.lane.get(), c.lines, c.previousNext, c.okCancel, true, nullptr, nullptr, true);
        EXPECT_EQ (popup.getPreferredSize(), juce::Point<int> (c.width, c.height));
        EXPECT_EQ (popup.getBounds().getWidth(), c.width);
        popup.layoutControls();

        // A single line is 26 high, several lines take 20 each. With four lines the field is 80
        // high and the colour row starts at 10 + 80 + 10 = 100; with one line it starts at 46.
        const int h = c.lines == 1 ? 26 : 20 * c.lines;
        const int colourRow = 10 + h + 10;
        EXPECT_EQ (popup.getEditor().getBounds(), juce::Rectangle<int> (10, 10, 320, h));
        // The field is 224 wide and ends at 274. The two 24-pixel buttons follow with gaps of 4
        // and end at 330, flush with the text field above.
        EXPECT_EQ (popup.getColourEditor().getBounds(), juce::Rectangle<int> (50, colourRow, 320 - 40 - 56, 24));
        EXPECT_EQ (popup.getAddLabelButton().getBounds(), juce::Rectangle<int> (278, colourRow, 24, 24));
        EXPECT_EQ (popup.getSchemeButton().getBounds(), juce::Rectangle<int> (306, colourRow, 24, 24));
        EXPECT_EQ (popup.getChangeAllToggle().getBounds(), juce::Rectangle<int> (25, colourRow + 39, 150, 22));

        if (c.previousNext)
        {
            EXPECT_EQ (popup.getNextButton().getBounds(), juce::Rectangle<int> (308, colourRow + 39, 22, 22));
            EXPECT_EQ (popup.getPreviousButton().getBounds(), juce::Rectangle<int> (286, colourRow + 39, 22, 22));
            EXPECT_EQ (popup.getDeleteButton().getX(), 286 - 90);
        }
        else
        {
            EXPECT_EQ (popup.getDeleteButton().getX(), 330 - 50);
        }

        if (c.okCancel)
        {
            // OK and Cancel move down a row when previous and next are shown. With one text line
            // they start at 46 + 39 + 35 = 120 and end at 150, within the height of 162; without
            // that row they start at 81 and end at 111, within 121.
            const int okRow = (c.previousNext ? colourRow + 39 : colourRow) + 35;
            EXPECT_EQ (popup.getOkButton().getBounds(), juce::Rectangle<int> (180, okRow, 70, 30));
            EXPECT_EQ (popup.getCancelButton().getBounds(), juce::Rectangle<int> (260, okRow, 70, 30));
            EXPECT_LE (popup.getCancelButton().getBottom(), c.height);
        }
        EXPECT_EQ (popup.getOkButton().isVisible(), c.okCancel);
        EXPECT_EQ (popup.getNextButton().isVisible(), c.previousNext);
    }
}

TEST (MarkerEditControl, ReturnAndEscapeCloseThePlainEditor)
{
    MarkerPopupRig rig ({ "A", "B" });
    // A key, the number of text lines, and how often the popup should report that it has finished.
    // The last field matters only when it closes.
    struct Case
    {
        juce::KeyPress key;
        int lines;
        int closings;
        bool cancelled;
    };
    const Case cases[] = {
        { juce::KeyPress (juce::KeyPress::returnKey), 1, 1, false },
        { juce::KeyPress (juce::KeyPress::escapeKey), 1, 1, true },
        { juce::KeyPress (juce::KeyPress::returnKey), 3, 0, false }, // a new line in a multi-line text
        { juce::KeyPress (juce::KeyPress::escapeKey), 3, 1, true },
    };

    for (const auto& c : cases)
    {
        MarkerEditControl popup (rig.lane.get(), c.lines, true, false, true, nullptr, nullptr, true);
        int closings = 0;
        bool cancelled = false;
        popup.onFinished = [&] (bool wasCancelled)
        {
            ++closings;
            cancelled = wasCancelled;
        };
        load (popup, rig.only (0));

        // The key goes straight to the text editor, so the test does not depend on the window
        // having keyboard focus. The drain lets a posted closing arrive before the count is read.
        popup.getEditor().getTextEditor().keyPressed (c.key);
        lyrevale::test::drainPostedMessages();
        EXPECT_EQ (closings, c.closings) << c.key.getTextDescription() << " " << c.lines;
        EXPECT_EQ (popup.closing, c.closings > 0);
        if (c.closings > 0)
        {
            EXPECT_EQ (cancelled, c.cancelled);
        }
    }
}
