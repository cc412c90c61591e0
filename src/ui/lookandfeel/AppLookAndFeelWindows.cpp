// Document windows of AppLookAndFeel: title bar, title-bar buttons and border.

#include "ui/lookandfeel/AppLnF_DocWindowButton.h"
#include "ui/lookandfeel/AppLookAndFeel.h"

void AppLookAndFeel::markAsMainWindow (juce::Component& window)
{
    // The mark is stored in the component's own properties, so it lasts as long as the window and
    // no pointer has to be kept.
    window.getProperties().set (mainWindowProperty, true);
}

// A null component or one without the mark counts as not being the main window.
bool AppLookAndFeel::isMainWindow (const juce::Component* component)
{
    return component != nullptr && (bool) component->getProperties().getWithDefault (mainWindowProperty, false);
}

// The search starts at the component itself, so the control bar also counts as inside.
bool AppLookAndFeel::isInsideControlBar (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if ((bool) c->getProperties().getWithDefault (controlBarProperty, false))
            return true;
    return false;
}

void AppLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                 int titleSpaceX, int titleSpaceW, const juce::Image* icon,
                                                 bool drawTitleTextOnLeft)
{
    if (w * h == 0)
        return;

    const bool main = isMainWindow (&window);
    const auto background = main ? findColour (ThemeColours::surface1)
                                 : window.findColour (ThemeColours::controlPrimary).darker (0.1f);
    const auto textColour = main ? window.findColour (ThemeColours::onSurface).withAlpha (0.7f)
                                 : findColour (ThemeColours::surface1);
    // The main window gets smaller text and always has its title on the left, whatever the caller
    // asks for.
    const float factor = main ? 0.58f : 0.7f;
    const bool onLeft = main || drawTitleTextOnLeft;

    g.fillAll (background);

    // The height is cut to whole pixels: a 26 px bar gives 15 for the main window and 18 for
    // others.
    const auto font = juce::Font (defaultTypeface).withHeight ((float) (int) ((float) h * factor));
    g.setFont (font);

    int textWidth = font.getStringWidth (window.getName());
    int iconWidth = 0, iconHeight = 0;
    if (icon != nullptr && icon->isValid())
    {
        iconHeight = h - 8;
        // Keeps the icon's proportions and adds 4 px: in a 28 px bar a 32 by 16 icon becomes 20 *
        // 32 / 16 + 4 = 44 wide.
        iconWidth = iconHeight * icon->getWidth() / juce::jmax (1, icon->getHeight()) + 4;
    }

    // From here to the drawing of the icon, textWidth covers icon and text together, so that both
    // are centred and limited as one block.
    textWidth = juce::jmin (iconWidth + textWidth, titleSpaceW);
    int x = onLeft ? titleSpaceX : juce::jmax (titleSpaceX, (w - textWidth) / 2);
    if (x + textWidth > titleSpaceX + titleSpaceW)
        x = titleSpaceX + titleSpaceW - textWidth;

    if (iconWidth > 0)
    {
        g.setOpacity (window.isActiveWindow() ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, x, (h - iconHeight) / 2, iconWidth, iconHeight, juce::RectanglePlacement::centred,
                           false);
        // The icon's share is used up, so x and textWidth now describe the text alone.
        x += iconWidth + 5;
        textWidth -= iconWidth;
    }

    g.setColour (textColour);
    g.drawText (window.getName(), x, 0, textWidth, h, juce::Justification::centredLeft, true);
}

juce::Button* AppLookAndFeel::createDocumentWindowButton (int buttonType)
{
    return AppLnF_DocWindowButton::create (buttonType);
}

void AppLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow& window, int titleBarX, int titleBarY,
                                                    int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                    juce::Button* maximiseButton, juce::Button* closeButton,
                                                    bool onLeft)
{
    const int buttonHeight = titleBarY > 0 ? titleBarH - titleBarY : titleBarH;
    const int buttonWidth = (int) ((float) buttonHeight * 1.2f);

    int x = onLeft ? titleBarX + 2 : titleBarX + titleBarW - buttonWidth;
    int y = titleBarY;
    if (window.isResizable())
    {
        x -= onLeft ? 1 : 3;
        y = titleBarY + 1;
    }
    else
    {
        x -= 1;
    }

    const int step = onLeft ? buttonWidth : -buttonWidth;
    // The close button comes first and takes the outer edge. From there the order is minimise,
    // maximise on the left side, and maximise, minimise when moving inwards from the right. A
    // missing button leaves no gap, because x moves only after a placement.
    for (auto* button : { closeButton, onLeft ? minimiseButton : maximiseButton, onLeft ? maximiseButton : minimiseButton })
    {
        if (button == nullptr)
            continue;
        button->setBounds (x, y, buttonWidth, buttonHeight);
        x += step;
    }
}

void AppLookAndFeel::drawResizableWindowBorder (juce::Graphics& g, int w, int h, const juce::BorderSize<int>& border,
                                                juce::ResizableWindow&)
{
    g.setColour (findColour (ThemeColours::controlPrimary).darker (0.4f));
    // The 1 px frame sits just outside the content: at width 200 with borders of 4, the content
    // covers 4 to 196 and the frame 3 to 197.
    g.drawRect (border.getLeft() - 1, border.getTop() - 1,
                juce::jmax (0, w - border.getLeftAndRight() + 2), juce::jmax (0, h - border.getTopAndBottom() + 2), 1);
}
