// Pop-up menus, the menu bar, tooltips, bubbles, call-out boxes and alert windows of AppLookAndFeel.

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/lookandfeel/MenuBarFit.h"

#include <cmath>

namespace detail
{
/** The colour of an alert type's icon and outline; transparent for an alert without icon. */
juce::Colour alertIconColour (juce::MessageBoxIconType iconType)
{
    // There is no default case, so the compiler can warn when the enum gains a type; until one is
    // added here, such a type would come out transparent.
    switch (iconType)
    {
        case juce::MessageBoxIconType::WarningIcon: return juce::Colour (0xffda5151);
        case juce::MessageBoxIconType::InfoIcon: return juce::Colour (0xff54c4f1);
        case juce::MessageBoxIconType::QuestionIcon: return juce::Colour (0xffd5d080);
        case juce::MessageBoxIconType::NoIcon: break;
    }
    return juce::Colours::transparentBlack;
}

/** The icons of alert windows, 80 by 80: a warning triangle, an information and a question disc. */
juce::Image drawAlertIcon (juce::MessageBoxIconType iconType)
{
    // The image starts out fully transparent, so the alert's background shows around the shape.
    juce::Image image (juce::Image::ARGB, 80, 80, true);
    juce::Graphics g (image);
    const auto colour = alertIconColour (iconType);

    juce::Path shape;
    juce::String sign;
    juce::Rectangle<float> signArea;
    if (iconType == juce::MessageBoxIconType::WarningIcon)
    {
        shape.addTriangle (40.0f, 6.0f, 76.0f, 72.0f, 4.0f, 72.0f);
        shape = shape.createPathWithRoundedCorners (8.0f);
        sign = "!";
        // The sign sits low in the triangle, where it is wide enough. The font follows the area's
        // height, 35.2 here against 54.4 in a disc.
        signArea = { 20.0f, 26.0f, 40.0f, 44.0f };
    }
    else
    {
        shape.addEllipse (6.0f, 6.0f, 68.0f, 68.0f);
        // Any type other than warning and information gets the question mark, NoIcon included, so
        // callers have to sort that one out first, as getAlertIcon does.
        sign = iconType == juce::MessageBoxIconType::InfoIcon ? "i" : "?";
        signArea = { 6.0f, 6.0f, 68.0f, 68.0f };
    }

    g.setGradientFill (juce::ColourGradient (colour.brighter (0.3f), 40.0f, 4.0f, colour.darker (0.25f), 40.0f, 76.0f,
                                             false));
    g.fillPath (shape);
    g.setColour (colour.darker (0.5f));
    g.strokePath (shape, juce::PathStrokeType (2.0f));

    g.setColour (juce::Colours::white);
    g.setFont (juce::Font (signArea.getHeight() * 0.8f, juce::Font::bold));
    g.drawText (sign, signArea, juce::Justification::centred, false);
    return image;
}
} // namespace detail

void AppLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (findColour (juce::PopupMenu::backgroundColourId));
    g.setColour (findColour (ThemeColours::outline));
    g.drawRect (0, 0, width, height, 1);
}

void AppLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int, int, bool, juce::MenuBarComponent&)
{
    g.fillAll (findColour (ThemeColours::surface1).brighter (0.03f));
}

int AppLookAndFeel::getMenuBarMinimumMargin()
{
    // Six pixels either side keep a title's highlight, and its text, clear of its neighbours'.
    return 12;
}

// Width of one title plus a margin that all titles share. Because the margin depends on the whole
// bar, each call measures every title, not just the one asked for.
int AppLookAndFeel::getMenuBarItemWidth (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText)
{
    juce::Array<int> titleWidths;
    // A bar without a model leaves the list of widths empty, and the margin is then worked out
    // from no titles.
    if (auto* model = menuBar.getModel())
    {
        const auto names = model->getMenuBarNames();
        for (int i = 0; i < names.size(); ++i)
            titleWidths.add (getMenuBarFont (menuBar, i, names[i]).getStringWidth (names[i]));
    }

    const auto margin =
        MenuBarFit::marginFor (titleWidths, menuBar.getHeight() + 6, getMenuBarMinimumMargin(), menuBar.getWidth());
    return getMenuBarFont (menuBar, itemIndex, itemText).getStringWidth (itemText) + margin;
}

void AppLookAndFeel::drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex,
                                      const juce::String& itemText, bool isMouseOverItem, bool isMenuOpen, bool,
                                      juce::MenuBarComponent& menuBar)
{
    // Checked first, so a disabled bar shows no highlight under the pointer.
    if (!menuBar.isEnabled())
    {
        g.setColour (menuBar.findColour (juce::TextButton::textColourOffId).withMultipliedAlpha (0.5f));
    }
    else if (isMenuOpen || isMouseOverItem)
    {
        const auto face = menuBar.findColour (juce::TextButton::buttonOnColourId);
        g.fillAll (face);
        // The text colour is derived from the highlight, so the title stays readable whatever
        // highlight the theme chooses.
        g.setColour (face.contrasting (1.0f));
    }
    else
    {
        g.setColour (menuBar.findColour (juce::TextButton::textColourOffId));
    }

    g.setFont (getMenuBarFont (menuBar, itemIndex, itemText));
    g.drawFittedText (itemText, 0, 0, width, height, juce::Justification::centred, 1);
}

//==============================================================================
juce::TextLayout AppLookAndFeel::layoutTooltipText (const juce::String& text, juce::Colour colour) const
{
    // getTooltipBounds and drawTooltip both go through this layout, so the window is measured with
    // the same font and wrapping as it is painted with.
    juce::AttributedString string;
    string.setJustification (juce::Justification::centredLeft);
    string.append (text, juce::Font (defaultTypeface).withHeight (17.0f).boldened(), colour);

    juce::TextLayout layout;
    // Text with its own line breaks is wrapped at 400 as it stands. Other text is balanced, so a
    // long tip does not end in a line of one or two words.
    if (text.containsAnyOf ("\r\n"))
        layout.createLayout (string, 400.0f);
    else
        layout.createLayoutWithBalancedLineLengths (string, 400.0f);
    return layout;
}

juce::Rectangle<int> AppLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                       juce::Rectangle<int> parentArea)
{
    // The colour has no effect on the measured size, so any will do here.
    const auto layout = layoutTooltipText (tipText, juce::Colours::black);
    // The extra 18 and 8 are margins of 9 at the sides and 4 above and below; drawTooltip uses the
    // same figures and has to change with them.
    const int w = (int) (layout.getWidth() + 18.0f);
    const int h = (int) (layout.getHeight() + 8.0f);

    // The tip opens towards the middle of the parent area. In an area from 0 to 1000, a tip 200
    // wide goes to 588 for a pointer at 800, and to 124 for one at 100.
    const int x = screenPos.x > parentArea.getCentreX() ? screenPos.x - w - 12 : screenPos.x + 24;
    const int y = screenPos.y > parentArea.getCentreY() ? screenPos.y - h - 6 : screenPos.y + 6;

    // A tip that would still stick out is moved back inside the parent area.
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void AppLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    // The background is forced opaque, so a translucent theme colour does not let the content
    // below disturb the text.
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId).withAlpha (1.0f));
    g.fillRect (0, 0, width, height);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (0, 0, width, height, 1);

    layoutTooltipText (text, findColour (juce::TooltipWindow::textColourId))
        .draw (g, { 9.0f, 4.0f, (float) juce::jmax (0, width - 18), (float) juce::jmax (0, height - 8) });
}

void AppLookAndFeel::drawBubble (juce::Graphics& g, juce::BubbleComponent& bubble, const juce::Point<float>& tip,
                                 const juce::Rectangle<float>& body)
{
    // The arrow's base shrinks with the body: one of 200 by 50 gets 10, and 15 is reached once
    // both sides are at least 75.
    const auto arrowBase = juce::jmin (15.0f, 0.2f * body.getWidth(), 0.2f * body.getHeight());
    juce::Path path;
    // The second rectangle is the area the bubble may use. It has to take in the tip, which lies
    // outside the body, hence the union with a one pixel square there.
    path.addBubble (body.reduced (0.5f), body.getUnion (juce::Rectangle<float> (tip.x, tip.y, 1.0f, 1.0f)), tip, 5.0f,
                    arrowBase);

    g.setColour (bubble.findColour (juce::BubbleComponent::backgroundColourId));
    g.fillPath (path);
    g.setColour (bubble.findColour (juce::BubbleComponent::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

void AppLookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                               juce::Image& cachedImage)
{
    // Blurring a shadow is costly, so it is rendered once into the image the caller keeps. It is
    // built again only when that image arrives null, so a changed outline needs a fresh null
    // image.
    if (cachedImage.isNull())
    {
        // The size is at least 1 by 1 because an image cannot be created with no area.
        cachedImage = juce::Image (juce::Image::ARGB, juce::jmax (1, box.getWidth()), juce::jmax (1, box.getHeight()), true);
        juce::Graphics shadowGraphics (cachedImage);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadowGraphics, path);
    }

    // The colour matters for its opacity alone: the shadow image is drawn with the alpha of the
    // current colour, which must be full.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedImage, 0, 0);

    g.setColour (findColour (ThemeColours::tooltipSurface).withAlpha (1.0f));
    g.fillPath (path);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.strokePath (path, juce::PathStrokeType (1.0f));
}

//==============================================================================
int AppLookAndFeel::getAlertExtraWidth (const juce::String& message)
{
    // Estimates from the number of characters how much wider than standard an alert should be, so
    // that long lines wrap less often.
    if (message.isEmpty())
        return 0;

    int longest = 0;
    for (const auto& line : juce::StringArray::fromLines (message))
        longest = juce::jmax (longest, line.length());

    // Each character of the longest line adds 4 pixels beyond the first 55: 100 characters give
    // 180, and from 135 on the limit of 320 holds.
    return juce::jlimit (0, 320, 4 * longest - 220);
}

juce::AlertWindow* AppLookAndFeel::createAlertWindow (const juce::String& title, const juce::String& message,
                                                      const juce::String& button1, const juce::String& button2,
                                                      const juce::String& button3, juce::MessageBoxIconType iconType,
                                                      int numButtons, juce::Component* associatedComponent)
{
    // The message is withheld from the base class and added as a text block, which is a read-only
    // text editor. It can then be found among the children and moved or widened on its own.
    auto* alert = juce::LookAndFeel_V2::createAlertWindow (title, {}, button1, button2, button3, iconType, numButtons,
                                                           associatedComponent);
    if (message.isNotEmpty())
        alert->addTextBlock (message);

    alert->setAlwaysOnTop (true);

    const int extra = getAlertExtraWidth (message);
    std::vector<juce::TextButton*> buttons;
    std::vector<juce::TextEditor*> textBlocks;
    // The children are sorted after the message has been added, since adding content makes the
    // window lay itself out and would undo positions set earlier. For the same reason, content
    // added to the finished window loses the adjustments below.
    for (auto* child : alert->getChildren())
    {
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.push_back (button);
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && editor->isReadOnly())
            textBlocks.push_back (editor);
    }

    for (auto* button : buttons)
    {
        button->setTopLeftPosition (button->getX() + 20, button->getY());
        button->getProperties().set ("HasFocus", true);
    }

    // The icon gets a column of its own: the message moves right of it.
    int shift = 0;
    for (auto* block : textBlocks)
    {
        // Blocks that already start at 120 or beyond stay where they are, and without an icon none
        // is moved. A block at 40 gives a shift of 80.
        if (iconType != juce::MessageBoxIconType::NoIcon && block->getX() < 120)
        {
            shift = juce::jmax (shift, 120 - block->getX());
            block->setTopLeftPosition (120, block->getY());
        }
        if (extra > 0)
            block->setSize (block->getWidth() + extra, block->getHeight());
    }

    const int total = extra + shift;
    if (total > 0)
    {
        // The window grows by the extra width and the shift, half to each side, so it stays
        // centred. An extra of 180 and a shift of 80 widen it by 260 and move its left edge by
        // 130.
        alert->setBounds (alert->getX() - total / 2, alert->getY(), alert->getWidth() + total, alert->getHeight());
        // Positions are relative to the window, so the buttons move by half the growth to keep
        // their place in its middle, on top of the 20 pixels from before.
        for (auto* button : buttons)
            button->setTopLeftPosition (button->getX() + total / 2, button->getY());
    }

    return alert;
}

juce::Colour AppLookAndFeel::getAlertOutlineColour (juce::MessageBoxIconType iconType, const juce::AlertWindow& alert)
{
    // alertIconColour is transparent for this type, which would leave the window without an
    // outline, so the alert's own colour is used.
    if (iconType == juce::MessageBoxIconType::NoIcon)
        return alert.findColour (juce::AlertWindow::outlineColourId);
    return detail::alertIconColour (iconType);
}

juce::Image AppLookAndFeel::getAlertIcon (juce::MessageBoxIconType iconType)
{
    if (iconType == juce::MessageBoxIconType::NoIcon)
        return {};

    // Drawn once and kept in the framework's image cache, which is cleared at shut-down.
    const auto hash = (juce::int64) 0x41e27000 + (juce::int64) iconType;
    auto image = juce::ImageCache::getFromHashCode (hash);
    // Null on first use, and again if the cache has dropped an image not used for a while, so the
    // icon must always be possible to redraw here.
    if (image.isNull())
    {
        image = detail::drawAlertIcon (iconType);
        juce::ImageCache::addImageToCache (image, hash);
    }
    return image;
}

// Paints the panel, the icon and the text layout. In windows from createAlertWindow that layout
// starts out with the title alone, since the message sits in a child text block that paints
// itself.
void AppLookAndFeel::drawAlertBox (juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                   juce::TextLayout& textLayout)
{
    const auto iconType = alert.getAlertType();
    juce::Path path;
    path.addRoundedRectangle (alert.getLocalBounds().toFloat(), 3.0f);

    const auto background = alert.findColour (juce::AlertWindow::backgroundColourId);
    const auto w = (float) juce::jmax (0, alert.getWidth() - 2), h = (float) juce::jmax (0, alert.getHeight() - 2);
    g.setGradientFill (juce::ColourGradient (background.brighter (0.1f), 0.5f * w, 0.0f, background.darker (0.05f),
                                             0.55f * w, h, false));
    g.fillPath (path);
    g.setColour (getAlertOutlineColour (iconType, alert));
    g.strokePath (path, juce::PathStrokeType (2.0f));

    int iconSpace = 0;
    if (const auto icon = getAlertIcon (iconType); icon.isValid())
    {
        // The target has the size of the image made by drawAlertIcon, so the icon is drawn without
        // scaling.
        g.drawImage (icon, { 10.0f, 10.0f, 80.0f, 80.0f }, juce::RectanglePlacement::stretchToFit);
        iconSpace = 90;
    }

    g.setColour (alert.findColour (juce::AlertWindow::textColourId));
    // With an icon the text starts 110 pixels right of the text area's edge and loses 90 in width;
    // without one it moves by 20 and keeps its width.
    textLayout.draw (g, juce::Rectangle<int> (textArea.getX() + iconSpace + 20, textArea.getY(),
                                              textArea.getWidth() - iconSpace, textArea.getHeight())
                            .toFloat());
}

int AppLookAndFeel::getAlertWindowButtonHeight()
{
    return 30;
}

juce::Font AppLookAndFeel::getAlertWindowTitleFont()
{
    // Bold and 4 units larger than the message font, so the title stands out from the text under
    // it.
    return juce::Font (22.0f, juce::Font::bold);
}

juce::Font AppLookAndFeel::getAlertWindowMessageFont()
{
    return juce::Font (18.0f);
}

juce::Font AppLookAndFeel::getAlertWindowFont()
{
    // The same 18 as getAlertWindowMessageFont; changing one without the other gives an alert two
    // text sizes.
    return juce::Font (18.0f);
}
