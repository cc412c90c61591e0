/*
 * Checks the text field used for editing a marker, from the pure line filter up to the whole
 * component. Text arrives by typing, by pasting, through a shared value or from the label menu,
 * and each route is checked by what the field or value holds afterwards. The filter is tested
 * first as a plain function and later through the field, where a selection that is being replaced
 * also matters. The menu is never opened: its answer and the colour it brings are passed straight
 * to the static handlers.
 */
#include "document/Identifiers.h"
#include "document/MarkerLabelSet.h"
#include "support/TestEnvironment.h"
#include "ui/markers/LabelTextEditor.h"
#include "ui/markers/LimitedNumLinesFilter.h"

#include <gtest/gtest.h>

namespace
{
// Adds one Label child per entry, in the order given. That order matters to the menu test, whose
// results are positions in this list, so an entry with an empty name still takes up a place.
juce::ValueTree makeScheme (std::initializer_list<std::pair<const char*, juce::uint32>> entries)
{
    juce::ValueTree scheme ("Sections");
    for (const auto& [name, argb] : entries)
        scheme.appendChild (juce::ValueTree (IDs::Label)
                                .setProperty (IDs::name, name, nullptr)
                                .setProperty (IDs::color, juce::Colour (argb).toString(), nullptr),
                            nullptr);
    return scheme;
}
} // namespace

TEST (LimitedNumLinesFilter, TurnsLineBreaksBeyondTheLimitIntoSpaces)
{
    struct Case
    {
        const char* current;
        const char* input;
        int maxLines;
        const char* expected;
    };
    // A limit of n lines allows n - 1 breaks, counting those already in the field. With limit 3
    // and an empty field, the first two of five breaks stay and the other three become spaces.
    // With "a\nb" and limit 2 the one break is used up, so each CR LF pair in the input turns into
    // a single space and the result is " x y".
    const Case cases[] = {
        { "", "a\nb\nc\nd\ne\nf", 3, "a\nb\nc d e f" }, // five breaks pasted into an empty three-line field
        { "one\ntwo\nthree", "\n", 3, " " },            // Return on the last allowed line
        { "one\ntwo", "\nthree", 3, "\nthree" },        // the last allowed line is still free
        { "one", "\r\nx", 2, "\r\nx" },                 // a CR LF pair is one break
        { "a\nb", "\r\nx\r\ny", 2, " x y" },
        { "a\rb", "\r", 3, "\r" },                      // lone CRs count as breaks too
        { "a\rb\rc", "\r", 3, " " },
        { "", "caf\xc3\xa9 \xe2\x99\xaf", 2, "caf\xc3\xa9 \xe2\x99\xaf" }, // other characters pass unchanged
        { "", "", 2, "" },
    };

    // The expected texts are compared as UTF-8, since one row holds characters outside ASCII that
    // must come through intact.
    for (const auto& c : cases)
        EXPECT_EQ (LimitedNumLinesFilter::limitLines (juce::String::fromUTF8 (c.current),
                                                      juce::String::fromUTF8 (c.input), c.maxLines),
                   juce::String::fromUTF8 (c.expected))
            << juce::String (c.current).quoted() << " + " << juce::String (c.input).quoted();
}

TEST (LabelTextEditor, SizesItsFieldAndCaptionByLinesAndCaptionText)
{
    struct Case
    {
        const char* caption;
        int lines, labelWidth, height;
        bool multiLine, filtered;
    };
    // One line is 26 pixels high and further lines make it 20 per line, so 2 gives 40 and 3 gives
    // 60. The caption column is 40 wide up to the six characters of "Chord:" and 70 for the eight
    // of "Message:".
    const Case cases[] = {
        { "Text:", 1, 40, 26, false, false },
        { "Text:", 2, 40, 40, true, true },
        { "Text:", 3, 40, 60, true, true },
        { "Chord:", 1, 40, 26, false, false }, // six characters still fit the narrow column
        { "Message:", 1, 70, 26, false, false },
        { "Text:", 0, 40, 26, false, false }, // no lines at all is taken as one
    };

    for (const auto& c : cases)
    {
        LabelTextEditor editor (nullptr, c.lines);
        editor.getCaption().setText (c.caption, juce::dontSendNotification);
        auto& field = editor.getTextEditor();

        EXPECT_EQ (editor.getLabelWidth(), c.labelWidth) << c.caption;
        EXPECT_EQ (editor.getEditorHeight(), c.height) << c.lines;
        // The preferred width is -1 whatever the caption; the height is the part that carries a
        // real size.
        EXPECT_EQ (editor.getPreferredSize(), juce::Point<int> (-1, c.height));
        EXPECT_EQ (field.isMultiLine(), c.multiLine);
        EXPECT_EQ (field.getReturnKeyStartsNewLine(), c.multiLine);
        EXPECT_EQ (field.getInputFilter() != nullptr, c.filtered);
        EXPECT_GE (field.getFont().getHeight(), 16.0f);

        editor.setSize (300, 100);
        // The field takes what the caption and 27 pixels on the right leave over: 300 - 40 - 27 =
        // 233 for "Text:", 300 - 70 - 27 = 203 for "Message:".
        EXPECT_EQ (field.getBounds(), juce::Rectangle<int> (c.labelWidth, 0, 300 - c.labelWidth - 27, c.height));
    }
}

TEST (LabelTextEditor, OffersTheListButtonOnlyWithALabelSet)
{
    auto scheme = std::make_shared<MarkerLabelSet> (makeScheme ({ { "Verse", 0xff00ff00 } }));

    LabelTextEditor withSet (scheme, 1);
    withSet.setSize (320, 26);
    ASSERT_NE (withSet.getLabelListButton(), nullptr);
    EXPECT_TRUE (withSet.getLabelListButton()->isVisible());
    EXPECT_EQ (withSet.getLabelListButton()->getBounds(), juce::Rectangle<int> (296, 0, 24, 26));
    EXPECT_EQ (withSet.getTextEditor().getRight(), 296 - 3);

    LabelTextEditor without (nullptr, 1);
    without.setSize (320, 26);
    EXPECT_EQ (without.getLabelListButton(), nullptr);
    // The room for the button, 24 pixels and a gap of 3, is kept free even without one, so the
    // field ends at 293 in both editors.
    EXPECT_EQ (without.getTextEditor().getRight(), 320 - 27);
}

TEST (LabelTextEditor, TypedAndPastedTextKeepsToTheLineCount)
{
    LabelTextEditor editor (nullptr, 3);
    editor.setSize (300, 60);
    auto& field = editor.getTextEditor();

    field.insertTextAtCaret ("1\n2\n3\n4\n5\n6");
    EXPECT_EQ (field.getText(), "1\n2\n3 4 5 6");

    field.setText ("a\nb\nc", false);
    field.moveCaretToEnd();
    // The text already fills its three lines, so Return leaves a space at the caret instead of a
    // break.
    field.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (field.getText(), "a\nb\nc ");

    // What replaces a selection counts only the lines that stay: the popup opens with the whole
    // text selected, and a new note of fewer lines keeps its lines.
    field.setText ("a\nb\nc", false);
    field.selectAll();
    field.insertTextAtCaret ("x\ny");
    EXPECT_EQ (field.getText(), "x\ny");

    field.setText ("a\nb\nc", false);
    field.setHighlightedRegion ({ 1, 3 }); // the first break and "b"
    // With "\nb" selected, "a" and "\nc" stay and hold one break. Three lines allow two, so the
    // first break of the input is kept and the second becomes a space.
    field.insertTextAtCaret ("\nB\n");
    EXPECT_EQ (field.getText(), "a\nB \nc") << "the replaced break is free again, no more";

    LabelTextEditor single (nullptr, 1);
    single.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (single.getTextEditor().getText(), "");
}

TEST (LabelTextEditor, FocusSelectsTheWholeTextAndTheValueFollowsTyping)
{
    LabelTextEditor editor (nullptr, 1);
    auto& field = editor.getTextEditor();
    field.setText ("Chorus", false);

    editor.focusEditor (false);
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 6));

    field.setText ({}, false);
    editor.focusEditor (false);
    // An empty field must give an empty selection at 0, not a range beyond the text.
    EXPECT_EQ (field.getHighlightedRegion(), juce::Range<int> (0, 0));

    // The popup refers its own value to the editor's; typing reaches it and setting it shows.
    juce::Value shared ("Intro");
    editor.getTextValue().referTo (shared);
    // juce::Value tells its listeners asynchronously, so the field shows the shared text only once
    // the posted messages have run.
    lyrevale::test::drainPostedMessages();
    EXPECT_EQ (field.getText(), "Intro");

    field.selectAll();
    field.insertTextAtCaret ("Bridge");
    EXPECT_EQ (shared.toString(), "Bridge");
}

TEST (LabelTextEditor, AChosenLabelSetsTheTextExceptForTheDefaultEntry)
{
    auto scheme = std::make_shared<MarkerLabelSet> (
        makeScheme ({ { "<default>", 0xff808080 }, { "Verse*", 0xff00ff00 }, { "", 0xff0000ff }, { "Chorus", 0xffff0000 } }));

    struct Case
    {
        int result;
        const char* expected;
    };
    // Results count the entries from 1, and 0 means nothing was chosen. Result 4 is "Chorus"
    // because the nameless third entry keeps its number; 5 lies past the four entries and -1
    // before them, so both must leave the text alone.
    const Case cases[] = {
        { 0, "before" },   // menu dismissed
        { 1, "before" },   // "<default>" only colours
        { 2, "Verse" },    // wildcards are not part of the text
        { 4, "Chorus" },
        { 5, "before" },   // the scheme shrank while the menu was open
        { -1, "before" },
    };

    for (const auto& c : cases)
    {
        auto editor = std::make_unique<LabelTextEditor> (scheme, 1);
        editor->getTextEditor().setText ("before", false);
        LabelTextEditor::labelMenuItemChosen (c.result, editor.get());
        EXPECT_EQ (editor->getTextEditor().getText(), c.expected) << c.result;
    }

    // A menu answer for an editor that has gone meanwhile is ignored.
    juce::Component::SafePointer<LabelTextEditor> gone;
    {
        LabelTextEditor editor (scheme, 1);
        // The safe pointer becomes null when the block ends and the editor is destroyed, so the
        // handler below is called with null.
        gone = &editor;
    }
    LabelTextEditor::labelMenuItemChosen (2, gone);
}

TEST (LabelTextEditor, AChosenLabelColourClearsTheValueWhenItIsTheDefault)
{
    const auto white = juce::Colours::white;
    const auto red = juce::Colour (0xffff0000);
    const auto green = juce::Colour (0xff00ff00);

    struct Case
    {
        juce::var before;
        juce::Colour defaultColour, label;
        juce::var after;
    };
    // An empty value stands for the default colour, so choosing the default empties it instead of
    // storing that colour. A new colour is written in upper case; the row that keeps lower-case
    // "ffff0000" therefore shows that an equal colour is not written again, which would have
    // changed its spelling.
    const Case cases[] = {
        { juce::var(), white, white, juce::var() },                           // already the default
        { juce::var(), white, red, "FFFF0000" },                               // a new colour
        { "ffff0000", white, white, juce::var() },                             // back to the default: empty
        { "ffff0000", white, red, "ffff0000" },                                // same colour: untouched
        { "ff00ff00", red, red, juce::var() },
        { juce::var(), red, green, "FF00FF00" },
    };

    for (const auto& c : cases)
    {
        juce::Value value (c.before);
        LabelTextEditor::applyLabelColour (value, c.defaultColour, c.label);
        EXPECT_EQ (value.getValue(), c.after) << c.before.toString() << " -> " << c.label.toDisplayString (true);
    }
}
