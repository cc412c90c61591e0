/*
 * Lets a marker's text be typed or picked from a menu of predefined labels that also carry
 * colours. The line count decides the field's height, its Return key and its input filter. The
 * menu runs asynchronously: showLabelMenu opens it, and labelMenuItemChosen later applies the text
 * to the field and the colour to the owner's colour value. Without a label set there is no button
 * or menu, and without an owner a choice changes just the text.
 */
#include "ui/markers/LabelTextEditor.h"

#include "document/MarkerLabelSet.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/LimitedNumLinesFilter.h"
#include "ui/markers/MarkerEditControl.h"

namespace detail
{
/** The list button: the application's down arrow, or a plain one outside the application's look. */
static std::unique_ptr<juce::DrawableButton> makeLabelListButton (juce::LookAndFeel& lookAndFeel)
{
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&lookAndFeel))
        return std::unique_ptr<juce::DrawableButton> (appLookAndFeel->createDownArrowButton());

    juce::Path arrow;
    // The triangle is drawn in a unit square, since ImageFitted scales it to the button. setImages
    // keeps its own copy, so the local shape may go out of scope.
    arrow.addTriangle (0.1f, 0.3f, 0.9f, 0.3f, 0.5f, 0.8f);
    juce::DrawablePath shape;
    shape.setPath (arrow);
    shape.setFill (lookAndFeel.findColour (juce::TextButton::textColourOffId));

    auto button = std::make_unique<juce::DrawableButton> ("dwn", juce::DrawableButton::ImageFitted);
    button->setImages (&shape);
    return button;
}
} // namespace detail

LabelTextEditor::LabelTextEditor (std::shared_ptr<MarkerLabelSet> labelSetToUse, int numLinesToUse)
    : labelSet (std::move (labelSetToUse))
{
    caption.setText (TRANS ("Text:"), juce::dontSendNotification);
    textEditor.setPasswordCharacter (0);
    setNumLines (numLinesToUse);

    // An attached label follows the field and places itself on its left, which is why resized
    // leaves room for the caption but does not position it.
    caption.attachToComponent (&textEditor, true);
    addAndMakeVisible (textEditor);
    addAndMakeVisible (caption);

    if (textEditor.getFont().getHeight() < 16.0f)
        textEditor.setFont (textEditor.getFont().withHeight (16.0f));

    if (labelSet != nullptr)
    {
        // The arrow is picked once, while the editor has no parent yet, so a look inherited from a
        // later parent does not affect it.
        labelListButton = detail::makeLabelListButton (getLookAndFeel());
        labelListButton->setTooltip (
            TRANS ("Select from the list of defined marker labels. When selected, the marker will be updated to use "
                   "the select Text and Color values."));
        labelListButton->onClick = [this] { showLabelMenu(); };
        addAndMakeVisible (*labelListButton);
    }
}

LabelTextEditor::~LabelTextEditor()
{
    labelListButton.reset();
}

juce::Value& LabelTextEditor::getTextValue()
{
    return textEditor.getTextValue();
}

int LabelTextEditor::getEditorHeight()
{
    // One line takes 26 pixels, three take 60. resized repeats this formula, so the two must
    // change together.
    return numLines == 1 ? 26 : 20 * numLines;
}

juce::Point<int> LabelTextEditor::getPreferredSize()
{
    return { -1, getEditorHeight() };
}

int LabelTextEditor::getLabelWidth()
{
    // "Text:" has five characters and gets 40 pixels; a caption of seven or more gets 70.
    return caption.getText().length() < 7 ? 40 : 70;
}

void LabelTextEditor::focusEditor (bool grabFocus)
{
    // With everything selected, the first typed character replaces the old text.
    textEditor.setHighlightedRegion ({ 0, std::max (0, textEditor.getTotalNumChars()) });

    if (grabFocus)
        textEditor.grabKeyboardFocus();
}

void LabelTextEditor::setNumLines (int numLinesToUse)
{
    numLines = std::max (1, numLinesToUse);
    textEditor.setMultiLine (numLines > 1, true);
    textEditor.setReturnKeyStartsNewLine (numLines > 1);
    // The field owns the filter and deletes it when another is set. Going back to one line passes
    // null, which removes the limit.
    textEditor.setInputFilter (numLines >= 2 ? new LimitedNumLinesFilter (numLines) : nullptr, true);
}

// The plain editor keeps no state per marker, so this and finishMarkerEdit are empty hooks for
// derived editors.
void LabelTextEditor::setEditedMarkers (MarkerEditControl*, std::vector<GenericMarker*>&, int) {}

bool LabelTextEditor::editorClosing (bool)
{
    return true;
}

void LabelTextEditor::finishMarkerEdit (int) {}

void LabelTextEditor::resized()
{
    const auto area = getLocalBounds();
    const auto captionWidth = getLabelWidth();
    const auto height = numLines == 1 ? 26 : 20 * numLines;

    // The 27 pixels on the right hold the 24-pixel button and a gap of 3, and stay reserved
    // without a button. A width of 200 with a caption of 40 leaves 133 for the field.
    textEditor.setBounds (area.getX() + captionWidth, area.getY(), area.getWidth() - captionWidth - 27, height);

    if (labelListButton != nullptr)
        labelListButton->setBounds (area.getRight() - 24, area.getY(), 24, 26);
}

void LabelTextEditor::showLabelMenu()
{
    if (labelSet == nullptr)
        return;

    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());

    const auto names = labelSet->getLabels (true);
    // Ids start at 1 because a dismissed menu returns 0. Blank names are left out but still use up
    // their number, so an id minus one remains the index into the list.
    for (int i = 0; i < names.size(); ++i)
        if (names[i].isNotEmpty())
            menu.addItem (i + 1, names[i], true, false);

    auto options = juce::PopupMenu::Options();
    if (labelListButton != nullptr)
        options = options.withTargetComponent (labelListButton.get());

    // The editor can be deleted while the menu is open, so the callback holds a SafePointer, which
    // then reads as null.
    menu.showMenuAsync (options, [safeThis = juce::Component::SafePointer<LabelTextEditor> (this)] (int result)
                        { labelMenuItemChosen (result, safeThis); });
}

void LabelTextEditor::labelMenuItemChosen (int result, juce::Component::SafePointer<LabelTextEditor> editor)
{
    if (editor == nullptr || result == 0 || editor->labelSet == nullptr)
        return;

    // The lists are fetched again because the set may have changed while the menu was open. The
    // range check covers lists that became shorter or differ in length.
    const auto names = editor->labelSet->getLabels (true);
    const auto colours = editor->labelSet->getColours();
    if (result < 1 || result > names.size() || result > colours.size())
        return;

    const auto& name = names[result - 1];
    const auto labelColour = colours[result - 1];

    if (!MarkerLabelSet::isDefaultLabel (name))
        editor->textEditor.setText (name, true);

    // The pointer is tested again because code reacting to the text change could have deleted the
    // editor. The default label arrives here too: it keeps the text but still applies its colour.
    if (editor != nullptr && editor->owner != nullptr)
        applyLabelColour (editor->owner->getColourValue(), editor->owner->getDefaultColour(), labelColour);
}

void LabelTextEditor::applyLabelColour (juce::Value& colourValue, juce::Colour defaultColour, juce::Colour labelColour)
{
    const auto text = colourValue.toString();
    const auto current = text.isEmpty() ? defaultColour : juce::Colour::fromString (text);

    // Returning early avoids notifying the value's listeners when the colour shown would stay the
    // same.
    if (labelColour == current)
        return;

    // An empty value reads back as the default colour in the comparison above, so the default is
    // stored as no colour at all.
    if (labelColour == defaultColour)
        colourValue = juce::var();
    else
        colourValue = labelColour.toDisplayString (true);
}
