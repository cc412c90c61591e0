/*
 * Paints piano keys in layers, each covering the one before: pressed state, note colour,
 * mouse-over tint, then text and separators on white keys, and the drum marker last. The colours
 * come from a table that the owner keeps and that is read at every paint, so painting reflects
 * whatever the table holds at that moment. Both key painters share the same helpers for the lit
 * test, the pressed strip and the drum marker, which keeps white and black keys consistent.
 */
#include "ui/pitchviewer/LVMidiKeyboardComponent.h"

LVMidiKeyboardComponent::LVMidiKeyboardComponent (juce::MidiKeyboardState& state, Orientation orientation)
    : juce::MidiKeyboardComponent (state, orientation)
{
}

LVMidiKeyboardComponent::~LVMidiKeyboardComponent() = default;

void LVMidiKeyboardComponent::setNoteColours (const juce::Colour* colours)
{
    // Only the pointer is kept, so the table must stay alive until another pointer or nullptr is
    // set. The repaint is unconditional, which lets a caller change the colours in place and pass
    // the same pointer again to show them.
    noteColours = colours;
    repaint();
}

bool LVMidiKeyboardComponent::isHighlighted (int midiNote) const noexcept
{
    // The null and range tests come first, so a note such as -1 or 128 is answered with false
    // before the table is indexed.
    return noteColours != nullptr && juce::isPositiveAndBelow (midiNote, 128)
           && noteColours[midiNote] != juce::Colour();
}

void LVMidiKeyboardComponent::setDrumMarkers (bool shown, juce::Colour colour)
{
    if (shown == drumMarkersShown && colour == drumMarkerColour)
        return;
    drumMarkersShown = shown;
    drumMarkerColour = colour;
    repaint();
}

bool LVMidiKeyboardComponent::isDrumClassNote (int midiNote) noexcept
{
    switch (midiNote)
    {
        case 36: case 38: case 42: case 43: case 46: case 47: case 49: case 50: case 51: return true;
        default: return false;
    }
}

void LVMidiKeyboardComponent::drawDrumMarker (int note, juce::Graphics& g, juce::Rectangle<float> area) const
{
    if (!drumMarkersShown || !isDrumClassNote (note))
        return;
    // The strip is 4 pixels high, or as high as the key when that is less: a 3-pixel key gets 3.
    const auto marker = area.withHeight (juce::jmax (0.0f, juce::jmin (area.getHeight(), 4.0f)));
    g.setColour (drumMarkerColour);
    g.fillRect (marker);
    g.setColour (juce::Colours::black);
    g.drawRect (marker, 1.0f);
}

juce::Rectangle<float> LVMidiKeyboardComponent::getPressedStrip (juce::Rectangle<float> area) const noexcept
{
    // A key thinner than 6 pixels is all strip. For a horizontal key from y = 0 to 100 the strip
    // runs from 94 to 100.
    switch (getOrientation())
    {
        case verticalKeyboardFacingLeft: return area.withLeft (area.getRight() - juce::jmin (area.getWidth(), 6.0f));
        case verticalKeyboardFacingRight: return area.withWidth (juce::jmin (area.getWidth(), 6.0f));
        case horizontalKeyboard:
        default: return area.withTop (area.getBottom() - juce::jmin (area.getHeight(), 6.0f));
    }
}

void LVMidiKeyboardComponent::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour lineColour, juce::Colour textColour)
{
    const auto lit = isHighlighted (note);
    const auto strip = getPressedStrip (area);
    const auto rest = area.withTrimmedBottom (strip.getHeight());
    const auto keyDown = findColour (keyDownOverlayColourId);

    if (isDown)
    {
        g.setColour (keyDown);
        g.fillRect (lit ? strip : area);
    }

    if (lit)
    {
        g.setColour (noteColours[note]);
        // On a horizontal keyboard a lit key that is down leaves its strip uncovered: of 100
        // pixels the upper 94 take the note colour and the lower 6 show the press.
        g.fillRect (isDown && getOrientation() == horizontalKeyboard ? rest : area);
    }

    if (isOver)
    {
        g.setColour ((isDown ? keyDown : juce::Colours::transparentWhite).overlaidWith (findColour (mouseOverKeyOverlayColourId)));
        g.fillRect (area);
    }

    const auto text = getWhiteNoteText (note);

    if (text.isNotEmpty())
    {
        // The text shrinks with narrow keys: a key width of 10 gives a height of 9, while 20 stops
        // at the limit of 12.
        const auto fontHeight = juce::jmin (12.0f, getKeyWidth() * 0.9f);
        g.setColour (textColour);
        g.setFont (juce::Font (fontHeight).withHorizontalScale (0.8f));

        if (getOrientation() == horizontalKeyboard)
            g.drawText (text, area.withTrimmedLeft (1.0f).withTrimmedBottom (2.0f), juce::Justification::centredBottom,
                        false);
        else
            g.drawText (text, area.reduced (2.0f),
                        getOrientation() == verticalKeyboardFacingLeft ? juce::Justification::centredLeft
                                                                       : juce::Justification::centredRight,
                        false);
    }

    if (!lineColour.isTransparent())
    {
        g.setColour (lineColour);

        switch (getOrientation())
        {
            case horizontalKeyboard: g.fillRect (area.withWidth (1.0f)); break;
            case verticalKeyboardFacingLeft: g.fillRect (area.withHeight (1.0f)); break;
            case verticalKeyboardFacingRight: g.fillRect (area.removeFromBottom (1.0f)); break;
            default: break;
        }

        // Each key draws the line on its lower-note side, so the last key also needs one on its
        // far side. Expanding the area first puts that line one pixel outside the key.
        if (note == getRangeEnd())
        {
            switch (getOrientation())
            {
                case horizontalKeyboard: g.fillRect (area.expanded (1.0f, 0).removeFromRight (1.0f)); break;
                case verticalKeyboardFacingLeft: g.fillRect (area.expanded (0, 1.0f).removeFromBottom (1.0f)); break;
                case verticalKeyboardFacingRight: g.fillRect (area.expanded (0, 1.0f).removeFromTop (1.0f)); break;
                default: break;
            }
        }
    }

    // Drawn last, so that neither the note colour nor the mouse-over tint hides the marker.
    drawDrumMarker (note, g, area);
}

void LVMidiKeyboardComponent::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown,
                                             bool isOver, juce::Colour noteFillColour)
{
    const auto lit = isHighlighted (note);
    auto c = noteFillColour;

    if (isDown)
        c = c.overlaidWith (findColour (keyDownOverlayColourId));

    g.setColour (c);
    g.fillRect (area);

    if (isDown)
    {
        g.fillRect (lit ? getPressedStrip (area) : area);
    }
    else
    {
        g.setColour (c.brighter (0.4f));
        // The lighter face is inset by an eighth on both long sides and stops an eighth short of
        // the key's front end: a horizontal key of 16 x 80 pixels gets a face of 12 x 70, and the
        // darker rim around it makes the key look raised.
        const auto sideIndent = 1.0f / 8.0f, topIndent = 7.0f / 8.0f;
        const auto w = area.getWidth(), h = area.getHeight();

        switch (getOrientation())
        {
            case horizontalKeyboard:
                g.fillRect (area.reduced (w * sideIndent, 0).removeFromTop (h * topIndent));
                break;
            case verticalKeyboardFacingLeft:
                g.fillRect (area.reduced (0, h * sideIndent).removeFromRight (w * topIndent));
                break;
            case verticalKeyboardFacingRight:
                g.fillRect (area.reduced (0, h * sideIndent).removeFromLeft (w * topIndent));
                break;
            default: break;
        }
    }

    if (lit)
    {
        const auto strip = getPressedStrip (area);
        g.setColour (noteColours[note]);
        g.fillRect (isDown && getOrientation() == horizontalKeyboard ? area.withTrimmedBottom (strip.getHeight()) : area);
    }

    if (isOver)
    {
        g.setColour (c.overlaidWith (findColour (mouseOverKeyOverlayColourId)));
        g.fillRect (area);
    }

    drawDrumMarker (note, g, area);
}
