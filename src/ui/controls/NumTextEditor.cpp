/*
 * Sets up a label as a small number field, limiting what can be typed and reporting the return
 * key. Font and colours are worked out in one place, which the constructor, the highlight switch
 * and a look-and-feel change all use.
 */
#include "ui/controls/NumTextEditor.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

NumTextEditor::NumTextEditor (const juce::String& name, const juce::String& text, float size, int maximumCharacters,
                              bool allowDecimal)
    : juce::Label (name, text), maxChars (maximumCharacters), allowDecimalPoint (allowDecimal), fontSize (size)
{
    setJustificationType (juce::Justification::centred);
    // A single or double click starts editing, and losing the focus keeps the typed text.
    setEditable (true, true, false);
    applyColours();
}

NumTextEditor::~NumTextEditor() = default;

void NumTextEditor::applyColours()
{
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        setFont (appLookAndFeel->getCondensedFontLarge ((int) fontSize));
    else
        setFont (juce::Font (fontSize * 1.3f));

    const auto onScreen = ThemeColours::find (*this, ThemeColours::onDisplayScreen);
    const auto screen = ThemeColours::find (*this, ThemeColours::displayScreen);
    // Shown and edited on the display screen.
    setColour (juce::Label::textColourId, highlighted ? ThemeColours::find (*this, ThemeColours::playhead) : onScreen);
    setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::backgroundWhenEditingColourId, screen);
    setColour (juce::Label::textWhenEditingColourId, onScreen);
    setColour (juce::Label::outlineWhenEditingColourId, juce::Colours::transparentBlack);
}

void NumTextEditor::setHighlighted (bool shouldBeHighlighted)
{
    highlighted = shouldBeHighlighted;
    applyColours();
}

void NumTextEditor::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    // The colours are stored in the label itself, so a new theme shows only once they are looked
    // up again.
    applyColours();
}

juce::TextEditor* NumTextEditor::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    // Filters characters and length only, so text such as "1-2" still gets through; signs and
    // points count towards the length.
    editor->setInputRestrictions (maxChars, getAllowedCharacters());
    return editor;
}

void NumTextEditor::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    // The base class commits the text and closes the editor, so onReturn sees the new text and
    // `editor` must not be used afterwards.
    juce::Label::textEditorReturnKeyPressed (editor);
    if (onReturn != nullptr)
        onReturn();
}
