/*
 * Adds vertical dragging to an editable label. A press records the starting number, movement past
 * a small threshold begins the drag, and each further move recomputes the value from that start
 * and reports a whole number. The range limits drags only; typed text is filtered by character and
 * length, and limiting its value is left to the owner.
 */
#include "ui/tools/NumericTextEditor.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace detail::numerictexteditor
{
// A drag shorter than this is a click that opens the editor.
constexpr float dragThreshold = 3.0f;
} // namespace detail::numerictexteditor

// A distance below 1 is raised to 1, as it later divides the pixel movement.
NumericTextEditor::NumericTextEditor (const juce::String& name, double minimum, double maximum, double interval,
                                      const juce::String& suffixToUse, int maximumChars, int distance,
                                      bool allowDecimal)
    : juce::Label (name, {})
    , range (minimum, maximum, interval, 1.0, false)
    , suffix (suffixToUse)
    , maxChars (maximumChars)
    , allowDecimalPoint (allowDecimal)
    , dragDistance (juce::jmax (1, distance))
{
    setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    setJustificationType (juce::Justification::centredRight);
    // One click opens the editor, and losing focus keeps the typed text instead of discarding it.
    setEditable (true, true, false);
    applyColours();
}

NumericTextEditor::~NumericTextEditor() = default;

// Works in proportions of the range: from 100 in a range of 0 to 200, moving up 50 pixels with a
// distance of 200 gives 0.5 + 0.25 = 0.75, hence 150. A start outside the range is first pulled to
// its nearest end.
double NumericTextEditor::dragValueFor (const juce::NormalisableRange<double>& valueRange, double startValue,
                                        float pixelsUp, int distance)
{
    auto value = startValue;

    if (pixelsUp != 0.0f)
    {
        const auto start = juce::jlimit (0.0, 1.0, valueRange.convertTo0to1 (startValue));
        const auto proportion = juce::jlimit (0.0, 1.0, (double) pixelsUp / (double) juce::jmax (1, distance) + start);
        value = valueRange.convertFrom0to1 (proportion);
    }

    return juce::jlimit (valueRange.start, valueRange.end, value);
}

double NumericTextEditor::getLeadingNumber() const
{
    return getText().getDoubleValue();
}

void NumericTextEditor::mouseDown (const juce::MouseEvent& event)
{
    if (!isEnabled())
        return;

    dragging = false;
    mouseDownPosition = event.position;
    dragValue = dragStartValue = getLeadingNumber();
    juce::Label::mouseDown (event);
}

void NumericTextEditor::mouseDrag (const juce::MouseEvent& event)
{
    if (!isEnabled() || !dragEnabled)
        return;

    if (!dragging)
    {
        if (event.position.getDistanceFrom (mouseDownPosition) < detail::numerictexteditor::dragThreshold)
            return;

        // Measured from here on, so the threshold does not count towards the value.
        dragging = true;
        mouseDownPosition = event.position;

        if (onDragStart != nullptr)
            onDragStart (event);
    }

    // Screen y grows downwards, so start minus current is positive for upward movement. Working
    // from the drag's start value each time keeps rounding from adding up.
    dragValue = dragValueFor (range, dragStartValue, mouseDownPosition.y - event.position.y, dragDistance);
    const auto number = juce::roundToInt (dragValue);
    setText (juce::String (number), juce::sendNotification);
    lastDragPosition = event.position;

    // Passes the computed number instead of reading the text again: setText has just notified the
    // listeners, and one of them may have rewritten the label.
    if (onDragValue != nullptr)
        onDragValue (*this, (float) number);
}

void NumericTextEditor::lookAndFeelChanged()
{
    juce::Label::lookAndFeelChanged();
    // These colours are set on the label itself, so a new look and feel does not replace them
    // until they are looked up again.
    applyColours();
}

juce::TextEditor* NumericTextEditor::createEditorComponent()
{
    auto* editor = juce::Label::createEditorComponent();
    // The base class has created the editor, and the label takes ownership of the returned
    // pointer. The filter admits single characters and does not check that they form a number.
    editor->setInputRestrictions (maxChars, allowDecimalPoint ? "-0123456789." : "-0123456789");
    return editor;
}

void NumericTextEditor::applyColours()
{
    auto& lf = getLookAndFeel();
    const auto onScreen = lf.findColour (ThemeColours::onDisplayScreen);
    // Shown on the panel, edited on the display screen.
    setColour (textColourId, lf.findColour (AppLookAndFeel::valueOnPanelColourId));
    setColour (textWhenEditingColourId, onScreen);
    setColour (backgroundWhenEditingColourId, lf.findColour (ThemeColours::displayScreen));
    setColour (backgroundColourId, juce::Colours::transparentBlack);
    setColour (outlineColourId, juce::Colours::transparentBlack);
    setColour (outlineWhenEditingColourId, juce::Colours::transparentBlack);
}
