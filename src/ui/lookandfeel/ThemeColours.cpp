/*
 * Maps the theme's colour ids to names and built-in colours, looks up the colour in force and
 * adjusts text colours for contrast. A lookup goes from the most specific source to the built-in
 * table, so a theme id always yields a colour. The id's distance from surface0 indexes both the
 * names and the built-in colours, so these must stay in step with the ids. The contrast functions
 * rest on relative luminance and need no theme.
 */
#include "ui/lookandfeel/ThemeColours.h"

#include <array>
#include <cmath>

namespace detail
{
struct BuiltInThemeColours
{
    std::array<juce::Colour, ThemeColours::numColours> colours;

    BuiltInThemeColours()
    {
        // Derived values read the ones set before them, as the theme itself defines them.
        auto set = [this] (ThemeColours::Id id, juce::Colour c)
        { colours[(size_t) (id - ThemeColours::surface0)] = c; };
        auto get = [this] (ThemeColours::Id id) { return colours[(size_t) (id - ThemeColours::surface0)]; };

        set (ThemeColours::surface0, juce::Colour (0xff121212));
        set (ThemeColours::surface1, juce::Colour (0xff1b1b1b));
        set (ThemeColours::surface2, juce::Colour (0xff252525));
        set (ThemeColours::onSurface, juce::Colours::white.withAlpha (0.87f));
        set (ThemeColours::controlPrimary, juce::Colour (0xffceaf5a));
        set (ThemeColours::onPrimary, juce::Colours::black);
        set (ThemeColours::controlSurface, juce::Colour (0xff363640));
        // withAlpha replaces the alpha and does not multiply it: this is white at 0.6, not at 0.87
        // times 0.6.
        set (ThemeColours::onControl, get (ThemeColours::onSurface).withAlpha (0.6f));
        set (ThemeColours::controlBarText, juce::Colours::white.withAlpha (0.87f));
        set (ThemeColours::groupTitle, get (ThemeColours::controlPrimary).withAlpha (0.5f));
        set (ThemeColours::outline, get (ThemeColours::controlPrimary).withAlpha (0.5f));
        set (ThemeColours::controlBarSurface, juce::Colour (0xff121212).brighter (0.04f));
        set (ThemeColours::onControlBar, get (ThemeColours::controlPrimary));
        set (ThemeColours::menuSurface, get (ThemeColours::surface1));
        set (ThemeColours::onMenu, get (ThemeColours::onSurface));
        set (ThemeColours::tooltipSurface, get (ThemeColours::surface1).withAlpha ((juce::uint8) 255));
        set (ThemeColours::onTooltip, get (ThemeColours::onSurface));
        set (ThemeColours::audioWaveformBg, juce::Colours::black);
        set (ThemeColours::audioWaveform, juce::Colour (0xff018786));
        set (ThemeColours::playhead, juce::Colours::red.withAlpha (0.85f));
        set (ThemeColours::dragReferenceLine, juce::Colour (0xff5c9df4));
        set (ThemeColours::barLineColor, juce::Colour (0xffb0e0e6).withAlpha (0.8f));
        set (ThemeColours::displayScreen, juce::Colours::black);
        set (ThemeColours::onDisplayScreen, juce::Colour (0xffa0bbff));
        set (ThemeColours::timeBarBg, juce::Colour (0xff263238));
        set (ThemeColours::onTimeBar, juce::Colour (0xffd3d3d3));
    }
};

// Undoes the sRGB gamma so that channels can be summed as light. Values up to 10 take the straight
// segment; 128 gives about 0.216, well under half.
float linearChannel (juce::uint8 value)
{
    const auto v = (float) value / 255.0f;
    return v <= 0.03928f ? v / 12.92f : std::pow ((v + 0.055f) / 1.055f, 2.4f);
}

// Alpha is ignored, so a translucent colour must be laid over its background first, as readableOn
// does. The weights add up to 1, which puts white at 1 and black at 0.
float relativeLuminance (juce::Colour c)
{
    return 0.2126f * linearChannel (c.getRed()) + 0.7152f * linearChannel (c.getGreen())
           + 0.0722f * linearChannel (c.getBlue());
}

bool isThemeColourId (int id)
{
    return id >= ThemeColours::surface0 && id < ThemeColours::surface0 + ThemeColours::numColours;
}
} // namespace detail

juce::String ThemeColours::getName (int id)
{
    // Position is meaning here: entry n names the id surface0 + n. Moving an entry would attach
    // names, and with them the colours stored by name, to other ids.
    static const char* const names[numColours] = {
        "Surface 0",          "Surface 1",         "Surface 2",      "On Surface",      "Control Primary",
        "On Primary",         "Control Surface",   "On Control",     "ControlBar Text", "Group Title",
        "ControlBar Surface", "On ControlBar",     "Menu Surface",   "On Menu",         "Tooltip Surface",
        "On Tooltip",         "Audio Waveform BG", "Audio Waveform", "Playhead",        "Display Screen",
        "On Display Screen",  "Time Bar BG",       "On Time Bar",    "Outline",         "Drag Reference Line",
        "Bar Line Color"
    };
    return detail::isThemeColourId (id) ? juce::String (names[id - surface0]) : juce::String();
}

// The match is exact, including case. Unknown and empty names give 0, which is not a theme colour
// id.
int ThemeColours::getId (const juce::String& name)
{
    for (int id = surface0; id < surface0 + numColours; ++id)
        if (getName (id) == name)
            return id;
    return 0;
}

// This order is separate from the id order: barLineColor comes sixteenth here but has the last id.
// An index into this list therefore must not be used as an offset from surface0.
const std::array<ThemeColours::Id, 26>& ThemeColours::getCanonicalOrder()
{
    static const std::array<Id, numColours> order {
        surface0,        surface1,       surface2,          onSurface,       controlBarSurface, onControlBar,
        controlBarText,  controlPrimary, onPrimary,         controlSurface,  onControl,         groupTitle,
        outline,         audioWaveformBg, audioWaveform,    barLineColor,    playhead,          dragReferenceLine,
        menuSurface,     onMenu,         displayScreen,     onDisplayScreen, tooltipSurface,    onTooltip,
        timeBarBg,       onTimeBar
    };
    return order;
}

juce::Colour ThemeColours::getBuiltInColour (int id)
{
    static const detail::BuiltInThemeColours builtIn;
    return detail::isThemeColourId (id) ? builtIn.colours[(size_t) (id - surface0)] : juce::Colour();
}

// The component's own colour comes first, then its look-and-feel's, then the built-in one. Colours
// set on parent components are not consulted. Asking isColourSpecified first matters because a
// look-and-feel has no useful answer for an id it does not hold.
juce::Colour ThemeColours::find (const juce::Component& component, Id id)
{
    if (component.isColourSpecified (id))
        return component.findColour (id);

    auto& lookAndFeel = component.getLookAndFeel();
    if (lookAndFeel.isColourSpecified (id))
        return lookAndFeel.findColour (id);

    return getBuiltInColour (id);
}

juce::Colour ThemeColours::findCurrent (Id id)
{
    auto& lookAndFeel = juce::LookAndFeel::getDefaultLookAndFeel();
    return lookAndFeel.isColourSpecified (id) ? lookAndFeel.findColour (id) : getBuiltInColour (id);
}

// The order of the arguments does not matter. The result runs from 1 for equal luminance to 21 for
// black and white, which is 1.05 / 0.05.
float ThemeColours::getContrastRatio (juce::Colour first, juce::Colour second)
{
    const auto a = detail::relativeLuminance (first);
    const auto b = detail::relativeLuminance (second);
    return (juce::jmax (a, b) + 0.05f) / (juce::jmin (a, b) + 0.05f);
}

// Text that already reads well is returned unchanged, with its alpha. Otherwise the result is an
// opaque colour, starting from what the text looks like over the background and moved only as far
// as needed. The background's own alpha is dropped.
juce::Colour ThemeColours::readableOn (juce::Colour text, juce::Colour background, float minimumRatio)
{
    background = background.withAlpha ((juce::uint8) 255);
    const auto shown = background.overlaidWith (text);
    if (getContrastRatio (shown, background) >= minimumRatio)
        return text;

    // The pole is whichever of black and white stands out more. On a grey of 128 black reaches
    // about 5.3 and white about 3.9, so the text is darkened.
    const auto pole = getContrastRatio (juce::Colours::black, background)
                              >= getContrastRatio (juce::Colours::white, background)
                          ? juce::Colours::black
                          : juce::Colours::white;

    // A small margin keeps the ratio above the minimum once the colour is drawn in 8-bit channels.
    for (int step = 1; step <= 40; ++step)
    {
        const auto candidate = shown.interpolatedWith (pole, (float) step / 40.0f);
        if (getContrastRatio (candidate, background) >= minimumRatio + 0.05f)
            return candidate;
    }
    // Reached when even the last step, the pole itself, misses the minimum plus the margin; the
    // caller then gets the best contrast there is, which may be below the minimum.
    return pole;
}
