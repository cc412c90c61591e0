/*
 * Paints flat text buttons in place of the look-and-feel's button drawing. paint() turns the mouse
 * and toggle state into flags, asks the virtual getButtonColours for a face and a text colour, and
 * draws face, edges and caption from them. A subclass changes only the colours and shares the
 * painting.
 */
#include "ui/controls/FlatTextButton.h"

#include "ui/lookandfeel/ThemeColours.h"

void drawFlatButtonBackground (juce::Graphics& g, juce::Colour colour, juce::Rectangle<int> r)
{
    g.setColour (colour);
    g.fillRect (r);

    // An empty area has no edges to draw.
    if (r.isEmpty())
        return;

    // The edges are see-through grey laid over the face, so they suit whatever colour it has.
    const auto grey = juce::Colours::grey;
    g.setColour (grey.withAlpha (0.3f));
    g.fillRect (r.getX(), r.getY(), r.getWidth(), 1);
    g.setColour (grey.withAlpha (0.2f));
    g.fillRect (r.getX(), r.getY(), 1, r.getHeight());
    g.fillRect (r.getRight() - 1, r.getY(), 1, r.getHeight());
    g.setColour (grey.withAlpha (0.1f));
    g.fillRect (r.getX(), r.getBottom() - 1, r.getWidth(), 1);
}

FlatTextButton::FlatTextButton (const juce::String& text) : juce::TextButton (text)
{
}

juce::Colour FlatTextButton::getRestingFace() const
{
    // Read from the theme on each call, so a new theme shows at the next paint. Brightening by 0.2
    // divides a channel's distance from white by 1.2: 75 becomes about 105.
    return ThemeColours::find (*this, ThemeColours::surface2).brighter (0.2f);
}

void FlatTextButton::getButtonColours (bool toggledOn, bool isDown, bool isOver, juce::Colour& background,
                                       juce::Colour& text)
{
    const auto green = juce::Colours::limegreen;
    background = getRestingFace();
    text = juce::Colours::white.withAlpha (0.7f);

    // Toggled wins over pressed, and pressed over hovered.
    if (toggledOn)
    {
        background = green.withAlpha (0.4f);
        text = juce::Colours::white.withAlpha (0.8f);
    }
    else if (isDown)
        background = green.withAlpha (0.6f);
    else if (isOver)
        background = green.withAlpha (0.2f);

    if (! isEnabled())
        text = disabledText;
}

void FlatTextButton::paint (juce::Graphics& g)
{
    juce::Colour background, text;
    // A press counts only while the mouse is over the button, so dragging off it drops the pressed
    // look.
    getButtonColours (getToggleState(), isMouseButtonDown() && isMouseOver(), isMouseOver(), background, text);

    drawFlatButtonBackground (g, background, getLocalBounds());

    // The light captions are made for the dark faces of a dark theme; on the light resting face of a
    // light theme they are darkened until they can be read, and then need no shadow. The toggled and
    // hovered faces are see-through green over what lies behind the button and keep their captions.
    const bool lightFace = isEnabled() && background.isOpaque() && background.getPerceivedBrightness() > 0.75f;
    if (lightFace)
        text = ThemeColours::readableOn (text, background);

    g.setFont (getLookAndFeel().getTextButtonFont (*this, getHeight() + 2));
    const auto area = getLocalBounds().reduced (2);
    if (!lightFace)
    {
        // The shadow goes first, one pixel down and right, so that the caption covers it.
        g.setColour (juce::Colours::black.withAlpha (0.55f));
        g.drawFittedText (getButtonText(), area.translated (1, 1), juce::Justification::centred, 1);
    }
    g.setColour (text);
    g.drawFittedText (getButtonText(), area, juce::Justification::centred, 1);
}

SignalFlatButton::SignalFlatButton (const juce::String& text, juce::Colour signalColour)
    : FlatTextButton (text), signal (signalColour)
{
}

void SignalFlatButton::getButtonColours (bool toggledOn, bool isDown, bool isOver, juce::Colour& background,
                                         juce::Colour& text)
{
    background = getRestingFace();
    text = signal;

    // Mute red and solo green have a perceived brightness of about 0.42 and 0.58, below the 0.75
    // limit in paint(), so the white text stays white on them.
    if (toggledOn || isDown)
    {
        background = signal;
        text = juce::Colours::white;
    }
    else if (isOver)
        background = signal.withAlpha (0.2f);

    // Comes last so that the grey text replaces the colour chosen for any state above.
    if (! isEnabled())
        text = disabledText;
}
