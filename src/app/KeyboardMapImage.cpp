/*
 * Lays out a keyboard in abstract key units and paints it into an image, with the command names
 * written on the keys. The row builder turns chained calls into a flat list of keys, which
 * getKeys() builds once and keeps. For each key, render() converts the unit bounds to pixels,
 * looks up the command in the current mappings and draws the cap, the label or arrow, and the
 * name. The layout is fixed, while colours and commands are read afresh on every render.
 */
#include "app/KeyboardMapImage.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace detail
{
// Appends keys from left to right, with x as the left edge of the next key. The list is held by
// reference, so builders for different rows, even temporary ones, add to the same list, which must
// outlive them.
struct KeyboardRowBuilder
{
    std::vector<KeyboardMapImage::Key>& keys;
    float x = 0.0f, y = 0.0f;

    KeyboardRowBuilder& key (const juce::String& label, int code, float widthInUnits = 1.0f)
    {
        keys.push_back ({ label, code, { x, y, widthInUnits, 1.0f } });
        x += widthInUnits;
        return *this;
    }

    // Moves the next key to the right without adding one, so the space has no entry in the list.
    KeyboardRowBuilder& gap (float widthInUnits)
    {
        x += widthInUnits;
        return *this;
    }

    // Adds one key of width 1 per character, with the character itself as the key code. The text
    // is read byte by byte, so it must be plain ASCII; a multi-byte character would be split into
    // several keys.
    KeyboardRowBuilder& characters (const char* text)
    {
        for (auto* c = text; *c != 0; ++c)
            key (juce::String::charToString ((juce::juce_wchar) *c), *c);
        return *this;
    }
};

// The rows of the main block are all 15 units wide, so a changed key width has to be made up
// elsewhere in its row. The space row, for example, is seven keys of 1.25 plus 6.25 for the space
// bar.
std::vector<KeyboardMapImage::Key> makeKeyboardKeys()
{
    using KP = juce::KeyPress;
    std::vector<KeyboardMapImage::Key> keys;
    auto row = [&keys] (float y) { return KeyboardRowBuilder { keys, 0.0f, y }; };

    row (0.0f)
        .key ("Esc", KP::escapeKey)
        .gap (1.0f)
        .key ("F1", KP::F1Key)
        .key ("F2", KP::F2Key)
        .key ("F3", KP::F3Key)
        .key ("F4", KP::F4Key)
        .gap (0.5f)
        .key ("F5", KP::F5Key)
        .key ("F6", KP::F6Key)
        .key ("F7", KP::F7Key)
        .key ("F8", KP::F8Key)
        .gap (0.5f)
        .key ("F9", KP::F9Key)
        .key ("F10", KP::F10Key)
        .key ("F11", KP::F11Key)
        .key ("F12", KP::F12Key);

    // Thirteen characters of width 1 and a Backspace of 2 give the 15 units. The row starts at 1.5
    // rather than 1, which leaves half a unit below the function keys.
    row (1.5f).characters ("`1234567890-=").key ("Backspace", KP::backspaceKey, 2.0f);
    row (2.5f).key ("Tab", KP::tabKey, 1.5f).characters ("QWERTYUIOP[]").key ("\\", '\\', 1.5f);
    row (3.5f).key ("Caps", 0, 1.75f).characters ("ASDFGHJKL;'").key ("Enter", KP::returnKey, 2.25f);
    row (4.5f).key ("Shift", 0, 2.25f).characters ("ZXCVBNM,./").key ("Shift", 0, 2.75f);
    row (5.5f)
        .key ("Ctrl", 0, 1.25f)
        .key ("Super", 0, 1.25f)
        .key ("Alt", 0, 1.25f)
        .key ("Space", KP::spaceKey, 6.25f)
        .key ("Alt", 0, 1.25f)
        .key ("Super", 0, 1.25f)
        .key ("Menu", 0, 1.25f)
        .key ("Ctrl", 0, 1.25f);

    // The navigation block beside the main keys.
    const float nav = 15.5f;
    // Starts half a unit right of the main block's edge at 15; three keys then end at 18.5, the
    // total width that mapOrigin() relies on.
    KeyboardRowBuilder { keys, nav, 1.5f }
        .key ("Ins", KP::insertKey)
        .key ("Home", KP::homeKey)
        .key ("PgUp", KP::pageUpKey);
    KeyboardRowBuilder { keys, nav, 2.5f }
        .key ("Del", KP::deleteKey)
        .key ("End", KP::endKey)
        .key ("PgDn", KP::pageDownKey);
    // One unit in from the block's left edge, which puts the up key directly above the down key.
    KeyboardRowBuilder { keys, nav + 1.0f, 4.5f }.key (juce::String::fromUTF8 ("\xe2\x86\x91"), KP::upKey);
    KeyboardRowBuilder { keys, nav, 5.5f }
        .key (juce::String::fromUTF8 ("\xe2\x86\x90"), KP::leftKey)
        .key (juce::String::fromUTF8 ("\xe2\x86\x93"), KP::downKey)
        .key (juce::String::fromUTF8 ("\xe2\x86\x92"), KP::rightKey);
    return keys;
}

// 18.5 key units across, 6.5 down, with room below for the legend.
constexpr float keyUnit = 43.0f;

juce::Point<float> mapOrigin()
{
    return { ((float) KeyboardMapImage::width - 18.5f * keyUnit) * 0.5f, 10.0f };
}

/** The arrow drawn on a cursor key, pointing its way within the area; empty for any other key. The
    arrow characters of the key labels are missing from the program's typeface.
*/
juce::Path arrowOf (int keyCode, juce::Rectangle<float> area)
{
    using KP = juce::KeyPress;
    const auto c = area.getCentre();
    // Half the shorter side keeps the arrow inside the area: one of 10 by 10 pixels gives a shaft
    // 10 long, with a head 6 wide and 4.5 long.
    const auto half = juce::jmin (area.getWidth(), area.getHeight()) * 0.5f;
    juce::Line<float> line;
    if (keyCode == KP::upKey)
        line = { c.x, c.y + half, c.x, c.y - half };
    else if (keyCode == KP::downKey)
        line = { c.x, c.y - half, c.x, c.y + half };
    else if (keyCode == KP::leftKey)
        line = { c.x + half, c.y, c.x - half, c.y };
    else if (keyCode == KP::rightKey)
        line = { c.x - half, c.y, c.x + half, c.y };
    else
        return {};

    juce::Path arrow;
    arrow.addArrow (line, 1.6f, half * 1.2f, half * 0.9f);
    return arrow;
}
} // namespace detail

// The reduction by 2 pixels on every side leaves a gap of 4 between neighbours. Esc, at unit (0,
// 0), lands at (13.75, 12) and measures 39 by 39.
juce::Rectangle<float> KeyboardMapImage::getKeyArea (const Key& key)
{
    const float unit = detail::keyUnit;
    const auto origin = detail::mapOrigin();
    return juce::Rectangle<float> (origin.x + key.unitBounds.getX() * unit, origin.y + key.unitBounds.getY() * unit,
                                   key.unitBounds.getWidth() * unit, unit)
        .reduced (2.0f);
}

const std::vector<KeyboardMapImage::Key>& KeyboardMapImage::getKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto keys = detail::makeKeyboardKeys();
    return keys;
}

juce::String KeyboardMapImage::findCommandName (const Key& key, juce::ApplicationCommandManager* commands)
{
    if (commands == nullptr || key.keyCode == 0)
        return {};

    // The key press carries no modifiers, so a command mapped only to Ctrl+S leaves the S key
    // plain. An id of 0 means that no command was found.
    const auto id = commands->getKeyMappings()->findCommandForKeyPress (juce::KeyPress (key.keyCode));
    return id != 0 ? commands->getNameOfCommand (id) : juce::String();
}

juce::Image KeyboardMapImage::render (const juce::Component& colourSource, juce::ApplicationCommandManager* commands)
{
    // The image starts out transparent, so the corners outside the rounded background stay
    // see-through.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);

    const auto surface = ThemeColours::find (colourSource, ThemeColours::surface1);
    const auto keyColour = ThemeColours::find (colourSource, ThemeColours::controlSurface);
    const auto accent = ThemeColours::find (colourSource, ThemeColours::controlPrimary);
    const auto text = ThemeColours::find (colourSource, ThemeColours::onSurface);

    g.setColour (surface);
    g.fillRoundedRectangle (image.getBounds().toFloat(), 8.0f);

    for (const auto& key : getKeys())
    {
        const auto area = getKeyArea (key);
        const auto command = findCommandName (key, commands);

        g.setColour (command.isNotEmpty() ? keyColour.interpolatedWith (accent, 0.45f) : keyColour);
        g.fillRoundedRectangle (area, 4.0f);
        g.setColour (accent.withAlpha (0.35f));
        g.drawRoundedRectangle (area, 4.0f, 1.0f);

        // Taking the label strip off the top shrinks this area: 35 pixels of height become 23,
        // which are left for the command name below.
        auto inner = area.reduced (3.0f, 2.0f);
        g.setColour (key.keyCode == 0 ? text.withMultipliedAlpha (0.5f) : text);
        g.setFont (juce::Font (11.0f, juce::Font::bold));
        const auto labelArea = inner.removeFromTop (12.0f);
        // The arrow gets a 10 by 10 square at the left of the label strip. An empty path means
        // that this is no cursor key, and the label is drawn as text.
        if (const auto arrow = detail::arrowOf (key.keyCode, labelArea.withWidth (12.0f).reduced (1.0f)); !arrow.isEmpty())
            g.fillPath (arrow);
        else
            g.drawText (key.label, labelArea, juce::Justification::topLeft, false);

        if (command.isNotEmpty())
        {
            g.setColour (text);
            g.setFont (juce::Font (8.5f));
            // Long names wrap to at most three lines and may be squeezed to 70 percent of their
            // width before they are cut short.
            g.drawFittedText (command, inner.toNearestInt(), juce::Justification::centred, 3, 0.7f);
        }
    }

    const float unit = detail::keyUnit;
    const auto origin = detail::mapOrigin();
    g.setColour (text.withMultipliedAlpha (0.8f));
    g.setFont (juce::Font (13.0f));
    // The keys end at 10 + 6.5 * 43 = 289.5 and this line starts at 293.8, so it clears them and
    // ends within the 347 pixels.
    g.drawText (juce::translate ("A highlighted key runs the command written on it when pressed on its own."),
                juce::Rectangle<float> (0.0f, origin.y + 6.6f * unit, (float) width, 24.0f),
                juce::Justification::centred, true);
    return image;
}
