// Labels, text editors, combo boxes, tabs, group boxes and property rows of AppLookAndFeel.

#include "ui/controls/ComboBoxNoButton.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/widgets/GroupWithBorderComponent.h"

#include <cmath>

namespace detail
{
/** The outline of an outlined group: from the end of the title round the frame back to its start. */
juce::Path groupFramePath (float titleX, float titleWidth, float y, float w, float h, float c, float k)
{
    // JUCE measures arc angles clockwise from twelve o'clock, so the four quarter turns from 0 to
    // 2 pi run top right, bottom right, bottom left and top left, in step with the lines.
    const auto pi = juce::MathConstants<float>::pi;
    juce::Path path;
    // The path is left open on purpose: the stretch from titleX to titleX + titleWidth stays
    // undrawn so that the title can stand in the frame. With a titleWidth of 0 the ends meet and
    // the frame looks closed.
    path.startNewSubPath (titleX + titleWidth, y);
    // Lines stop c short of a corner while the arcs have the diameter k, so the two need not meet.
    // addArc joins on with a straight line: with w 100, c 5 and k 4 the line ends at 98, the arc
    // begins at 101, and the piece between is filled in.
    path.lineTo (3.0f + w - c, y);
    path.addArc (3.0f + w - k, y, k, k, 0.0f, 0.5f * pi);
    path.lineTo (3.0f + w, y + h - c);
    path.addArc (3.0f + w - k, y + h - k, k, k, 0.5f * pi, pi);
    path.lineTo (3.0f + c, y + h);
    path.addArc (3.0f, y + h - k, k, k, pi, 1.5f * pi);
    path.lineTo (3.0f, y + c);
    path.addArc (3.0f, y, k, k, 1.5f * pi, 2.0f * pi);
    path.lineTo (titleX, y);
    return path;
}
} // namespace detail

// Shared by text editors and combo boxes, which is why the resting colour is the combo box outline
// for both. The focus colour needs the component to hold the keyboard focus itself; focus in a
// child does not count.
void AppLookAndFeel::drawRoundedFocusOutline (juce::Graphics& g, juce::Rectangle<int> area, float cornerSize,
                                              juce::Component& component) const
{
    const bool focused = component.isEnabled() && component.hasKeyboardFocus (false);
    g.setColour (focused ? component.findColour (ThemeColours::groupTitle)
                         : component.findColour (juce::ComboBox::outlineColourId));
    // The half pixel offset puts the one pixel stroke on pixel centres, so it stays sharp and
    // inside the area: a width of 100 gives a line from 0.5 to 99.5, covering 0 to 100. The jmax
    // keeps an empty area from giving a negative size.
    g.drawRoundedRectangle ((float) area.getX() + 0.5f, (float) area.getY() + 0.5f,
                            (float) juce::jmax (0, area.getWidth() - 1), (float) juce::jmax (0, area.getHeight() - 1),
                            cornerSize, 1.0f);
}

//==============================================================================
void AppLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto* parent = label.getParentComponent();
    // Disabled labels are drawn at half strength, except those whose direct parent is named "key",
    // which keep their full colour.
    const float alpha = label.isEnabled() || (parent != nullptr && parent->getName() == "key") ? 1.0f : 0.5f;

    // While the label is being edited its text is not painted, since the editor on top shows it
    // and both would overlap.
    if (! label.isBeingEdited())
    {
        const auto font = getLabelFont (label);
        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha));
        g.setFont (font);
        const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
        // As many lines are allowed as fit the height, but at least one: an area 40 high with a
        // font of 15 gives two. Text that still does not fit is squeezed down to the label's own
        // minimum scale.
        g.drawFittedText (label.getText(), area, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    // The label is picked out by its component name, so renaming that component turns its rounded
    // frame back into the plain rectangle.
    if (label.getName() == "xxTempo")
        g.drawRoundedRectangle (label.getLocalBounds().toFloat(), 10.0f, 2.0f);
    else
        g.drawRect (label.getLocalBounds());
}

// drawLabel takes both the drawing font and its line count from here, so a change of font keeps
// the two consistent.
juce::Font AppLookAndFeel::getLabelFont (juce::Label& label)
{
    return label.getFont();
}

// Paints the editor's background and also its frame or underline, which leaves nothing for
// drawTextEditorOutline to do. The height picks the style: above 24 pixels an underline, otherwise
// a full frame.
void AppLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // Editors that cannot be typed into get the plain background, without a frame that would
    // invite a click.
    if (! editor.isEnabled() || editor.isReadOnly())
        return;

    if (height > 24)
    {
        // Passing true counts focus held by a child of the editor as well, unlike the test in
        // drawRoundedFocusOutline. The underline grows from one pixel to two with focus, upwards
        // from the bottom edge, so the editor's size is not affected.
        if (editor.hasKeyboardFocus (true))
        {
            g.setColour (editor.findColour (ThemeColours::groupTitle));
            g.fillRect (0, height - 2, width, 2);
        }
        else
        {
            g.setColour (editor.findColour (ThemeColours::controlSurface).brighter (0.1f));
            g.fillRect (0, height - 1, width, 1);
        }
        return;
    }

    drawRoundedFocusOutline (g, { 0, 0, width, height }, 0.0f, editor);
}

// Deliberately empty: fillTextEditorBackground has already drawn the frame, and the inherited
// outline would add a second one.
void AppLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&)
{
}

//==============================================================================
void AppLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                   juce::ComboBox& box)
{
    // Square corners let the box fill its cell in a property row; the search goes up through all
    // parents, so the box may sit at any depth inside the choice property.
    const float corner = box.findParentComponentOfClass<juce::ChoicePropertyComponent>() != nullptr ? 0.0f : 3.0f;
    const bool inControlBar = isInsideControlBar (box);

    // isMouseOver (true) includes the label inside the box, otherwise the hover tint would vanish
    // as soon as the pointer reached the text.
    const auto face = tintedFace (box.findColour (juce::ComboBox::backgroundColourId),
                                  box.findColour (ThemeColours::controlPrimary), box.isEnabled(), isButtonDown,
                                  box.isMouseOver (true));
    // Inside the control bar the face is left out and whatever lies behind shows through; the
    // outline and the chevron are still drawn.
    if (! inControlBar)
    {
        g.setColour (face);
        g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, corner);
    }

    drawRoundedFocusOutline (g, { 0, 0, width, height }, corner, box);

    if (dynamic_cast<ComboBoxNoButton*> (&box) == nullptr)
    {
        // The chevron is placed from the right edge and the middle of the height. A box of 100 by
        // 24 gets the points 73,10 then 80,15 then 87,10.
        const int m = height / 2;
        juce::Path chevron;
        chevron.startNewSubPath ((float) (width - 27), (float) (m - 2));
        chevron.lineTo ((float) (width - 20), (float) (m + 3));
        chevron.lineTo ((float) (width - 13), (float) (m - 2));
        // withAlpha replaces the alpha of the arrow colour instead of scaling it, so a translucent
        // theme colour still ends up at 0.9 or 0.2.
        g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
        g.strokePath (chevron, juce::PathStrokeType (2.0f));
    }
}

juce::Font AppLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Without an arrow the text follows the box height: a box 20 high gets a font of 13.
    // positionComboBoxText applies this font to the label.
    if (dynamic_cast<ComboBoxNoButton*> (&box) != nullptr)
        return juce::Font (0.65f * (float) box.getHeight());
    return juce::LookAndFeel_V4::getComboBoxFont (box);
}

void AppLookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // An ordinary box keeps the inherited layout, which leaves room on the right for the chevron
    // of drawComboBox.
    if (dynamic_cast<ComboBoxNoButton*> (&box) == nullptr)
    {
        juce::LookAndFeel_V4::positionComboBoxText (box, label);
        return;
    }

    // With no chevron to avoid, the text gets the full box less one pixel on each side for the
    // outline.
    label.setBounds (1, 1, box.getWidth() - 2, box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

juce::PopupMenu::Options AppLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    if (dynamic_cast<ComboBoxNoButton*> (&box) == nullptr)
        return juce::LookAndFeel_V2::getOptionsForComboBoxPopupMenu (box, label);

    // The menu stays in one column, at least as wide as the box, and opens with the selected item
    // in view. Item height follows the label but is held between 16 and 22, so a label 40 high
    // gives rows of 22 and one 12 high gives rows of 16.
    return juce::PopupMenu::Options()
        .withTargetComponent (&box)
        .withItemThatMustBeVisible (box.getSelectedId())
        .withMinimumWidth (box.getWidth())
        .withMaximumNumColumns (1)
        .withStandardItemHeight (juce::jlimit (16, 22, label.getHeight()));
}

//==============================================================================
int AppLookAndFeel::getTabButtonBestWidth (juce::TabBarButton& button, int)
{
    // A button that is not yet in a bar has nothing to share the width with and gets a fixed 120.
    const auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>();
    if (bar == nullptr)
        return 120;

    if (bar->getName() == "BottomPanelContentTabs")
    {
        // The width here depends on which tab is current, so the bar has to be laid out again
        // after a change of tab. A caption 6 pixels wide gives 126, and from 10 pixels on the cap
        // of 130 applies.
        if (bar->getNumTabs() == 4 && bar->getCurrentTabIndex() == 2)
            return juce::jlimit (48, 130, getCaptionFont().getStringWidth (button.getButtonText().trim()) + 120);
        return 150;
    }

    // Tabs share the bar evenly up to 200 each: four tabs in a bar of 600 get 150, two get 200.
    // The jmax avoids a division by zero in a bar without tabs.
    return juce::jmin (bar->getWidth() / juce::jmax (1, bar->getNumTabs()), 200);
}

// Builds the centred caption for drawTabButton. The colour is stored in the layout's text, so the
// colour set on the graphics context plays no part when it is drawn.
juce::TextLayout AppLookAndFeel::createTabTextLayout (const juce::TabBarButton& button, float width, float height,
                                                      juce::Colour colour) const
{
    auto font = getCaptionFont();
    // Above 24 pixels the font is half the height, 15 for a tab 30 high, and keyboard focus shows
    // as an underline. Lower tabs keep the caption font and no underline.
    if (height > 24.0f)
    {
        font = juce::Font (0.5f * height);
        font.setUnderline (button.hasKeyboardFocus (false));
    }

    juce::AttributedString string;
    string.setJustification (juce::Justification::centred);
    string.append (button.getButtonText().trim(), font, colour);

    juce::TextLayout layout;
    layout.createLayout (string, width);
    return layout;
}

void AppLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const bool enabled = button.isEnabled();
    // A disabled state outranks hover and press, so such a tab does not light up under the
    // pointer. The front tab skips this dimming altogether and takes the undimmed primary colour.
    const float alpha = ! enabled ? 0.3f : isMouseOver || isMouseDown ? 1.0f : 0.8f;
    const auto primary = button.findColour (ThemeColours::controlPrimary);
    const auto textColour = button.isFrontTab() ? primary : primary.withMultipliedAlpha (alpha);

    const auto active = button.getActiveArea();
    g.setColour (tintedFace (button.findColour (ThemeColours::surface2), primary, enabled, isMouseDown, isMouseOver));
    g.fillRect (active);

    if (button.isFrontTab())
    {
        // The mark of the front tab is painted after the face, which would cover it otherwise. It
        // shares the threshold of 24 with createTabTextLayout: three pixels on tall tabs, one on
        // low ones.
        g.setColour (button.findColour (ThemeColours::groupTitle));
        const int lines = button.getHeight() > 24 ? 3 : 1;
        g.fillRect (0, button.getHeight() - lines, button.getWidth(), lines);
    }

    createTabTextLayout (button, (float) active.getWidth(), (float) active.getHeight(), textColour)
        .draw (g, button.getTextArea().toFloat());
}

//==============================================================================
void AppLookAndFeel::drawGroupComponentOutline (juce::Graphics& g, int width, int height, const juce::String& text,
                                                const juce::Justification& position, juce::GroupComponent& group)
{
    const bool enabled = group.isEnabled();

    // The two kinds of group look quite different: a GroupWithBorderComponent gets a frame broken
    // by its title and no fill, any other group a filled panel with a title strip.
    if (dynamic_cast<GroupWithBorderComponent*> (&group) != nullptr)
    {
        const juce::Font font (15.0f);
        // The top edge of the frame runs through the title text, not above it. The left, right and
        // bottom edges keep 3 pixels from the component's border: y + h comes to height - 3 when
        // there is room.
        const float y = font.getAscent() - 3.0f;
        const float w = (float) juce::jmax (0, width - 6);
        const float h = juce::jmax (0.0f, (float) height - y - 3.0f);
        // The corner sizes shrink with the frame, down to 0, so that opposite corners cannot
        // overlap in a tiny group.
        const float c = juce::jmin (5.0f, w / 2.0f, h / 2.0f);
        const float k = juce::jmin (4.0f, w / 2.0f, h / 2.0f);
        // The gap is the text width plus 4 pixels either side, cut back to what lies between the
        // corners; drawText then shortens a title that is too long.
        const float tw = text.isEmpty() ? 0.0f
                                        : juce::jmin (juce::jmax (0.0f, w - k - 8.0f), (float) font.getStringWidth (text) + 8.0f);

        // Left is the fallback for any position that is neither centred nor right. With a width of
        // 206, w is 200 and c is 5; a gap of 50 then starts at 12 on the left or at 144 on the
        // right, 9 pixels from the frame's edge in both cases.
        float tx = c + 4.0f;
        if (position.testFlags (juce::Justification::horizontallyCentred))
            tx = (float) (int) ((w - k - (float) (int) tw) / 2.0f) + c;
        else if (position.testFlags (juce::Justification::right))
            tx = w - c - (float) (int) tw - 4.0f;
        // Until here tx counts from the frame's left edge; adding its inset of 3 turns it into a
        // component coordinate, as groupFramePath expects.
        tx += 3.0f;

        const auto colour = group.findColour (juce::Label::textColourId).withMultipliedAlpha (enabled ? 1.0f : 0.5f);
        g.setColour (colour);
        // The gap width is cut to whole pixels exactly as in the title's rectangle below, so that
        // text and gap keep the same width.
        g.strokePath (detail::groupFramePath (tx, (float) (int) tw, y, w, h, c, k), juce::PathStrokeType (2.0f));
        g.setFont (font);
        g.drawText (text, juce::Rectangle<int> ((int) std::round (tx), 0, (int) tw, 15), juce::Justification::centred,
                    true);
        return;
    }

    const auto surface = group.findColour (ThemeColours::surface2);
    // In groups under 80 high the gradient runs to twice the height, so about half of it is
    // visible and the change of shade stays gentle: a group 40 high shows the first 40 of 80
    // pixels.
    const float extent = height >= 80 ? 1.0f : 2.0f;
    g.setGradientFill (juce::ColourGradient (surface.brighter (0.1f), 0.5f * (float) width, 0.0f, surface.darker (0.05f),
                                             0.55f * (float) width, (float) height * extent, false));
    g.fillRect (0, 0, width, height);

    g.setFont (juce::Font (16.0f, juce::Font::bold));
    // withAlpha sets the alpha outright, so any transparency in the theme's text colour is dropped
    // here, unlike in the framed group, which scales it.
    g.setColour (group.findColour (juce::GroupComponent::textColourId).withAlpha (enabled ? 1.0f : 0.38f));
    g.drawText (text, 8, 8, (int) ((float) width - 16.0f), 16, juce::Justification::centredLeft, true);
}

//==============================================================================
void AppLookAndFeel::drawPropertyComponentBackground (juce::Graphics& g, int width, int height,
                                                      juce::PropertyComponent& row)
{
    g.setColour (row.findColour (juce::PropertyComponent::backgroundColourId));
    // The fill includes the bottom pixel that getPropertyComponentContentPosition leaves free,
    // which then shows as a thin line between the controls of neighbouring rows.
    g.fillRect (0, 0, width, height);
}

juce::Rectangle<int> AppLookAndFeel::getPropertyComponentContentPosition (juce::PropertyComponent& row)
{
    // The name column is half the row but at most 190: a row of 300 splits at 150, one of 500 at
    // 190. getPropertyNameArea repeats this sum, so change both together or names will run under
    // the controls.
    const int nameWidth = juce::jmin (190, row.getWidth() / 2);
    return { nameWidth, 0, row.getWidth() - nameWidth, row.getHeight() - 1 };
}

juce::Font AppLookAndFeel::getPropertyNameFont (int rowHeight)
{
    // The font stops growing at a row height of 24, where it is 15.6; a row of 20 gets 13.
    return juce::Font (0.65f * (float) juce::jmin (rowHeight, 24));
}

// The text area inside the name column, ending 5 pixels before the control. In a row of 300 it
// starts at 10 and is 135 wide, ending at 145 with the control at 150. Very narrow rows get a
// smaller indent, and no size goes below 0.
juce::Rectangle<int> AppLookAndFeel::getPropertyNameArea (int rowWidth, int rowHeight)
{
    const int x = juce::jmin (10, rowWidth / 10);
    const int nameWidth = juce::jmin (190, rowWidth / 2);
    return { x, 0, juce::jmax (0, nameWidth - 5 - x), juce::jmax (0, rowHeight - 1) };
}

// Counts the lines a name wraps to, with the font and width that drawPropertyComponentLabel uses.
// For the count to match the drawing, rowHeight must be the row's usual height, not one already
// enlarged.
int AppLookAndFeel::getPropertyNameLines (const juce::String& name, int rowWidth, int rowHeight)
{
    const auto area = getPropertyNameArea (rowWidth, rowHeight);
    // An empty name, or a row with no room for text, still counts as one line, so a height worked
    // out from the result cannot collapse.
    if (name.isEmpty() || area.getWidth() <= 0)
        return 1;

    juce::AttributedString text (name);
    text.setFont (getPropertyNameFont (rowHeight));
    juce::TextLayout layout;
    layout.createLayout (text, (float) area.getWidth());
    return juce::jmax (1, layout.getNumLines());
}

void AppLookAndFeel::drawPropertyComponentLabel (juce::Graphics& g, int, int height, juce::PropertyComponent& row)
{
    g.setColour (row.findColour (juce::PropertyComponent::labelTextColourId)
                     .withMultipliedAlpha (row.isEnabled() ? 1.0f : 0.6f));
    // The font of the row's usual height, as the row's height was measured with (a row made taller
    // for a long name keeps the font of the others).
    const auto font = getPropertyNameFont (juce::jmin (height, row.getPreferredHeight()));
    g.setFont (font);

    // A name wraps over as many lines as the row is high enough for (rows are made tall enough),
    // never squeezed narrower onto fewer lines.
    const auto area = getPropertyNameArea (row.getWidth(), height);
    // At least two lines are allowed, more if they fit: a row 50 high with a usual height of 25
    // has an area of 49 and a font of 15.6, which gives three.
    g.drawFittedText (row.getName(), area, juce::Justification::centredLeft,
                      juce::jmax (2, (int) ((float) area.getHeight() / font.getHeight())), 1.0f);
}
