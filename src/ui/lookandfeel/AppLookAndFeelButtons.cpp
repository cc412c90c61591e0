// Buttons, toggle buttons and toolbar buttons of AppLookAndFeel.

#include "ui/lookandfeel/AppLookAndFeel.h"

namespace detail
{
/** A disabled control's face: the grey of the face's brightness, kept within 0.2 to 0.7. */
juce::Colour disabledButtonGrey (juce::Colour face)
{
    return juce::Colour::greyLevel (juce::jlimit (0.2f, 0.7f, face.getBrightness()));
}

/** A rounded rectangle over `bounds` whose corners round only on the sides not joined to a neighbour. */
juce::Path connectedButtonShape (juce::Rectangle<float> bounds, float corner, const juce::Button& button)
{
    // A side joined to a neighbour keeps square corners so that the two faces meet without a
    // notch; a button joined on both sides becomes a plain rectangle.
    const bool freeLeft = ! button.isConnectedOnLeft();
    const bool freeRight = ! button.isConnectedOnRight();
    juce::Path path;
    // The four flags run top left, top right, bottom left, bottom right, which is why the left and
    // right values alternate.
    path.addRoundedRectangle (bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(), corner, corner,
                              freeLeft, freeRight, freeLeft, freeRight);
    return path;
}
} // namespace detail

juce::Colour AppLookAndFeel::tintedFace (juce::Colour base, juce::Colour accent, bool enabled, bool down, bool over)
{
    // Tested first, so a disabled control looks the same whether or not the mouse is over it.
    if (! enabled)
        return base.overlaidWith (juce::Colours::grey.withAlpha (0.3f));

    // Down is tested before over because a pressed control is usually under the mouse as well;
    // pressing therefore drops the tint from 0.16 to 0.04 instead of strengthening it.
    return base.overlaidWith (accent.withAlpha (down ? 0.04f : over ? 0.16f : 0.08f));
}

// Except for "-noUp-", names must match exactly, including case. A name containing "-noUp-" equals
// none of the others, so such a button is plain and not a toggle; it can still be a dialog button
// through the "HasFocus" property.
AppLookAndFeel::ButtonStyle AppLookAndFeel::getButtonStyle (const juce::Component& button)
{
    const auto name = button.getName();
    ButtonStyle style;
    style.outlined = name == "Outlined" || name == "xOutlined";
    style.text = name == "Text" || name == "xText";
    style.toggle = name == "x" || name == "xOutlined" || name == "xText";
    style.dialog = name == "OnDlg" || (bool) button.getProperties().getWithDefault ("HasFocus", false);
    style.keepCase = name.contains ("-noUp-");
    return style;
}

// The colour passed in by the framework is ignored. Faces come from the theme ids, and only toggle
// styles read the TextButton face ids, so setting buttonColourId on any other button does not
// change its face.
void AppLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                           bool highlighted, bool down)
{
    const auto style = getButtonStyle (button);
    // Any PropertyComponent ancestor counts, not just the direct parent; inside one the corners
    // are square.
    const float corner = button.findParentComponentOfClass<juce::PropertyComponent>() != nullptr ? 0.0f : 4.0f;
    const auto bounds = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();
    const bool on = button.getToggleState();

    const auto tinted = tintedFace (button.findColour (ThemeColours::surface2),
                                    button.findColour (ThemeColours::controlPrimary), enabled, down, highlighted);
    juce::Colour fill;
    // An "x" or "xText" button that is off takes buttonColourId untinted, so hovering or pressing
    // does not change its face; "xOutlined" does react. A "Text" button that is on keeps the
    // tinted face, and drawButtonText marks its state by the caption colour instead.
    if (style.toggle)
        fill = on ? button.findColour (juce::TextButton::buttonOnColourId)
                  : button.getName() == "xOutlined" ? tinted
                                                    : button.findColour (juce::TextButton::buttonColourId);
    else
        fill = on && ! style.text ? button.findColour (ThemeColours::controlPrimary) : tinted;

    auto outline = juce::Colours::transparentBlack;
    if (! style.toggle && style.dialog && enabled && button.hasKeyboardFocus (false))
        outline = button.findColour (ThemeColours::groupTitle);

    if (! enabled)
    {
        // Greying comes after the fill is chosen, so a disabled button's on and off states can
        // still differ in brightness.
        fill = detail::disabledButtonGrey (fill);
        outline = juce::Colours::transparentBlack;
    }

    // Toggle-style buttons always show their face: an "xOutlined" or "xText" button that is on
    // draws its caption in "Surface 2", which would vanish on the window without the accent face.
    const bool showFace = highlighted || down || style.isPlain() || style.toggle;

    if (button.isConnectedOnLeft() || button.isConnectedOnRight())
    {
        const auto shape = detail::connectedButtonShape (bounds, corner, button);
        if (showFace)
        {
            g.setColour (fill);
            g.fillPath (shape);
        }
        g.setColour (outline);
        // The stroke is centred on the component's edge, so with normal clipping only the inner 1
        // of its 2 pixels shows.
        g.strokePath (shape, juce::PathStrokeType (2.0f));
        return;
    }

    if (showFace)
    {
        g.setColour (fill);
        g.fillRoundedRectangle (bounds, corner);
    }

    // The outline is transparent unless the dialog focus case above set it, so for other buttons
    // this draws nothing visible.
    if (! (style.text && ! button.hasFocusOutline()))
    {
        g.setColour (outline);
        g.drawRoundedRectangle (bounds, corner, 2.0f);
    }
}

juce::Font AppLookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The cap takes effect from a button height of 27; a button 20 high gets a 12-pixel font.
    return juce::Font (defaultTypeface)
        .withHeight (juce::jmin (0.6f * (float) buttonHeight, 16.0f))
        .withExtraKerningFactor (0.05f);
}

void AppLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto style = getButtonStyle (button);
    const auto name = button.getName();
    const auto onColour = button.findColour (juce::TextButton::buttonOnColourId);

    juce::Colour colour;
    if (! button.isEnabled())
        colour = juce::Colour::greyLevel ((float) (onColour.getRed() + onColour.getGreen() + onColour.getBlue()) / 765.0f)
                     .darker (0.3f);
    else if (button.getToggleState())
        colour = name == "Text" ? onColour.darker (0.4f) : button.findColour (ThemeColours::surface2);
    else
        colour = name == "x" || name == "xOutlined" ? button.findColour (juce::TextButton::textColourOffId) : onColour;

    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (colour);

    // Small buttons give up less room: one 20 wide and 12 high is inset by 2 on each side, while 3
    // is reached at 30 wide and 18 high.
    const auto area = button.getLocalBounds().reduced (juce::jmin (3, button.getWidth() / 10),
                                                       juce::jmin (3, button.getHeight() / 6));
    const auto text = style.keepCase ? button.getButtonText() : button.getButtonText().toUpperCase();
    g.drawFittedText (text, area, juce::Justification::centred, 3);
}

void AppLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    const bool enabled = button.isEnabled();
    // The layer must be closed by the matching call at the end, so no return may be added in
    // between.
    if (! enabled)
        g.beginTransparencyLayer (0.5f);

    auto* parent = button.getParentComponent();
    const bool propertyToggle = dynamic_cast<juce::BooleanPropertyComponent*> (parent) != nullptr
                                || dynamic_cast<juce::MultiChoicePropertyComponent*> (parent) != nullptr;
    const int boxSize = propertyToggle ? 25 : button.getHeight();

    auto bounds = button.getLocalBounds();
    const bool hasText = button.getButtonText().isNotEmpty();
    // removeFromLeft also shrinks bounds, and what remains becomes the text area below. With text,
    // a button 60 wide and 24 high has a tick area 20 wide; the 24-pixel box centred there starts
    // at -2, but its inset square spans 2 to 18 and stays visible.
    auto tickArea = hasText ? bounds.removeFromLeft (juce::jmin (button.getWidth() / 3, boxSize)) : bounds;
    const auto box = juce::Rectangle<int> (boxSize, boxSize).withCentre (tickArea.getCentre()).toFloat();
    const float bx = box.getX(), by = box.getY();

    const auto primary = button.findColour (ThemeColours::controlPrimary);
    const auto face = tintedFace (button.findColour (ThemeColours::surface2), primary, enabled, down, highlighted);
    // Leaves a margin of 4 on each side and never goes negative: a 25-pixel box gives a square of
    // 17, a radio ring of 13 and a dot of 9.
    const float s = boxSize < 9 ? 0.0f : (float) (boxSize - 8);
    const bool radio = button.getRadioGroupId() != 0;
    const auto rim = button.findColour (juce::ToggleButton::tickDisabledColourId);

    if (radio)
    {
        const juce::Rectangle<float> ring (bx + 6.0f, by + 6.0f, juce::jmax (0.0f, s - 4.0f), juce::jmax (0.0f, s - 4.0f));
        g.setColour (face);
        g.fillEllipse (ring);
        g.setColour (rim);
        g.drawEllipse (ring, 1.0f);
    }
    else
    {
        const juce::Rectangle<float> square (bx + 4.0f, by + 4.0f, s, s);
        g.setColour (face);
        g.fillRoundedRectangle (square, 4.0f);
        g.setColour (rim);
        g.drawRoundedRectangle (square, 4.0f, 1.0f);
    }

    if (button.getToggleState())
    {
        auto mark = primary;
        if (! enabled)
            mark = mark.overlaidWith (juce::Colours::grey.withAlpha (0.8f));
        g.setColour (mark);

        if (radio)
        {
            g.fillEllipse (bx + 8.0f, by + 8.0f, juce::jmax (0.0f, s - 8.0f), juce::jmax (0.0f, s - 8.0f));
        }
        else
        {
            const juce::Rectangle<float> tickBox (bx + 6.0f, by + 6.0f, juce::jmax (0.0f, s - 4.0f),
                                                  juce::jmax (0.0f, s - 4.0f));
            auto tick = getTickShape (0.75f);
            // Boxes of 12 pixels or less leave no area to scale the tick into.
            if (! tickBox.isEmpty())
                g.fillPath (tick, tick.getTransformToScaleToFit (tickBox, true));
        }
    }

    if (hasText)
    {
        auto textArea = bounds;
        textArea.removeFromLeft (juce::jmin (5, textArea.getWidth()));
        g.setFont (juce::jmin (0.75f * (float) button.getHeight(), 15.0f));
        g.setColour (propertyToggle ? primary
                                    : button.findColour (juce::Label::textColourId)
                                          .withMultipliedAlpha (enabled ? 1.0f : 0.5f));
        g.drawFittedText (button.getButtonText(), textArea, juce::Justification::centredLeft, 2);
    }

    if (! enabled)
        g.endTransparencyLayer();
}

// The empty body replaces the base class's painting, so whatever lies behind the toolbar shows
// through.
void AppLookAndFeel::paintToolbarBackground (juce::Graphics&, int, int, juce::Toolbar&)
{
}

void AppLookAndFeel::paintToolbarButtonBackground (juce::Graphics& g, int width, int, bool over, bool down,
                                                   juce::ToolbarItemComponent& item)
{
    const auto surface = item.findColour (ThemeColours::controlBarSurface);
    const auto accent = item.findColour (ThemeColours::onControlBar);

    // Hover and press take precedence, so a toggled button shows its stronger face only while the
    // mouse is away.
    if (over || down)
    {
        g.setColour (tintedFace (surface, accent, item.isEnabled(), down, over));
        // The vertical position and height are fixed and do not follow the item's height; the face
        // spans 4 to 28.
        g.fillRoundedRectangle (2.0f, 4.0f, (float) juce::jmax (0, width - 4), 24.0f, 4.0f);
        return;
    }

    // An item without the property reads as 0 and gets no toggled face.
    if (item.getToggleState() && (float) item.getProperties().getWithDefault (iconDarkeningProperty, 0.0f) != 0.0f)
    {
        g.setColour (surface.overlaidWith (accent.withAlpha (0.32f)));
        g.fillRoundedRectangle (1.0f, 2.0f, (float) juce::jmax (0, width - 2), 28.0f, 4.0f);
    }
}

void AppLookAndFeel::paintToolbarButtonLabel (juce::Graphics& g, int x, int y, int width, int height,
                                              const juce::String& text, juce::ToolbarItemComponent& item)
{
    g.setColour (item.findColour (ThemeColours::controlBarText).withMultipliedAlpha (item.isEnabled() ? 0.6f : 0.4f));
    const float fontHeight = juce::jmin (0.85f * (float) height, 14.0f);
    g.setFont (fontHeight);
    // As many lines as fit, and at least one: a height of 30 gives a 14-pixel font and two lines.
    // The inner limit prevents division by zero when the font height truncates to 0.
    g.drawFittedText (text, x, y, width, height, juce::Justification::centred,
                      juce::jmax (1, height / juce::jmax (1, (int) fontHeight)));
}
