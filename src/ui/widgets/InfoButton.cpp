/*
 * Draws a round question-mark button that opens its help in a call-out box, on a click or on
 * hover. The text setters choose between plain and rich mode, and showInfoWindow builds a matching
 * InfoWindow, which measures its text and sets its own size. The call-out box takes over that
 * window, and the button remembers the box so that hideHelp can dismiss it.
 */
#include "ui/widgets/InfoButton.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace
{
constexpr float helpFontHeight = 17.0f;
constexpr int maxPreferredWidth = 300;
constexpr float maxPlainLineWidth = 400.0f;
} // namespace

InfoButton::InfoButton()
    : juce::Button ("info")
{
    setSize (18, 18);
}

// Dismisses an open box, which would otherwise stay on screen without its button.
InfoButton::~InfoButton()
{
    hideHelp();
}

void InfoButton::setHelpText (const juce::String& text)
{
    // Empty text changes nothing: the earlier text and mode stay.
    if (text.isEmpty())
        return;

    helpText = text;
    richMode = false;
    const int textWidth = juce::roundToInt (juce::Font (helpFontHeight).getStringWidthFloat (text));
    // At least 1, because the next line divides by it.
    preferredWidth = std::max (1, std::min (textWidth, maxPreferredWidth));
    // Integer division: text 620 wide gives 640 / 300 = 2 lines, while 900 gives 920 / 300 = 3,
    // raised to 4 below.
    int lines = (textWidth + 20) / preferredWidth;
    if (lines > 2)
        ++lines;
    lineEstimate += lines + text.retainCharacters ("\n").length();
}

void InfoButton::setRichText (const juce::AttributedString& text, int width)
{
    richText = text;
    richMode = true;
    preferredWidth = std::max (1, width);
}

juce::Rectangle<int> InfoButton::placementArea (juce::Rectangle<int> button, juce::Rectangle<int> userArea,
                                                juce::Rectangle<int> callOutSize)
{
    if (button.getY() - userArea.getY() < callOutSize.getHeight())
    {
        // Starts at the button's right edge, or further left when the box would not fit. With a
        // user area 1920 wide, a button ending at 1818 and a box 300 wide, x is 1620.
        const int x = std::max (userArea.getX(), std::min (button.getRight(), userArea.getRight() - callOutSize.getWidth()));
        return { x, userArea.getY(), userArea.getRight() - x, userArea.getHeight() };
    }
    // There is room above the button, so the area ends at its top edge and the box cannot cover
    // it.
    return { userArea.getX(), userArea.getY(), userArea.getWidth(), button.getY() - userArea.getY() };
}

void InfoButton::showInfoWindow()
{
    // Dismisses the previous box first, since callOut can hold just one.
    hideHelp();
    // The preferred width matters to rich text alone; a plain window measures its text itself.
    auto window = richMode ? std::make_unique<InfoWindow> (richText, preferredWidth)
                           : std::make_unique<InfoWindow> (helpText);
    const auto screenBounds = getScreenBounds();
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (window), screenBounds, nullptr);
    callOut = &box;

    // When no display is found for the button, the box keeps the position it was launched with.
    if (placementMode == 1)
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (screenBounds))
            box.updatePosition (screenBounds, placementArea (screenBounds, display->userArea, box.getBounds()));
}

void InfoButton::hideHelp()
{
    // The box belongs to its own modal callback, which deletes it once it has been dismissed.
    if (callOut != nullptr)
        callOut->dismiss();
}

void InfoButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto ellipse = getLocalBounds().toFloat().reduced (2.0f);
    const auto colour = ThemeColours::find (*this, ThemeColours::controlPrimary);
    auto outline = colour.withMultipliedAlpha (0.7f);
    // Pressed wins over hover: the outline takes the full colour and the dark fill is left out.
    if (down)
        outline = colour;
    else if (highlighted)
    {
        g.setColour (colour.darker (0.6f));
        g.fillEllipse (ellipse);
        outline = colour.brighter (0.4f);
    }
    g.setColour (outline);
    g.drawEllipse (ellipse, 1.0f);
    const auto textArea = ellipse.reduced (2.0f);
    // At the initial 18 x 18 size the two reductions leave 10 pixels for the font height.
    g.setFont (juce::Font (std::max (6.0f, textArea.getHeight()), juce::Font::bold));
    g.drawText ("?", textArea, juce::Justification::centred, false);
}

void InfoButton::clicked()
{
    // With openOnHover set the help has already been opened by mouseEnter, so a click does nothing
    // more.
    if (!openOnHover)
        showInfoWindow();
}

void InfoButton::mouseEnter (const juce::MouseEvent& e)
{
    juce::Button::mouseEnter (e);
    if (openOnHover)
        showInfoWindow();
    else
        repaint();
}

//==============================================================================
InfoButton::InfoWindow::InfoWindow (const juce::String& plainText)
    : text (plainText)
{
    setSize (150, 14);
    const auto size = plainSize (text);
    setSize (size.getWidth(), size.getHeight());
}

InfoButton::InfoWindow::InfoWindow (const juce::AttributedString& richText, int preferredWidth)
    : rich (richText), richMode (true)
{
    setSize (150, 14);
    juce::TextLayout layout;
    layout.createLayout (rich, (float) preferredWidth);
    // The extra 10 matches the 5-pixel border that paint() takes off each side, so the text is
    // laid out there at the same width as here.
    setSize (preferredWidth + 10, juce::roundToInt (layout.getHeight()) + 10);
}

juce::Rectangle<int> InfoButton::InfoWindow::plainSize (const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (juce::Font (helpFontHeight), text, 5.0f, 20.0f, maxPlainLineWidth,
                             juce::Justification::left);
    const auto box = glyphs.getBoundingBox (0, -1, true);
    // Text measuring 100 x 20 gives a window of 120 x 36. After paint() takes its border, 110
    // pixels of width remain, enough to keep the measured lines from wrapping earlier.
    return { 0, 0, std::max (0, juce::roundToInt (box.getWidth() + 20.0f)),
             std::max (0, juce::roundToInt (box.getHeight() + 16.0f)) };
}

void InfoButton::InfoWindow::paint (juce::Graphics& g)
{
    const auto area = getLocalBounds().reduced (5);
    g.setColour (ThemeColours::find (*this, ThemeColours::onTooltip));
    g.setFont (juce::Font (helpFontHeight));
    if (richMode)
    {
        juce::TextLayout layout;
        layout.createLayout (rich, (float) area.getWidth());
        layout.draw (g, area.toFloat());
        return;
    }
    // The y argument is the first line's baseline, not its top, so the font height is added to
    // keep that line inside the area.
    g.drawMultiLineText (text, area.getX(), area.getY() + (int) helpFontHeight, area.getWidth(),
                         juce::Justification::left);
}
