#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** The 26 named colours of a colour theme and the colour ids under which the look-and-feel holds them.

    Theme colour i lives under id 0x2340000 + i. Components ask for a theme colour through find(),
    which takes the component's (or its look-and-feel's) value and falls back to the built-in
    theme when no theme has set that id yet.
*/
class ThemeColours
{
public:
    enum Id : int
    {
        surface0 = 0x2340000,
        surface1,
        surface2,
        onSurface,
        controlPrimary,
        onPrimary,
        controlSurface,
        onControl,
        controlBarText,
        groupTitle,
        controlBarSurface,
        onControlBar,
        menuSurface,
        onMenu,
        tooltipSurface,
        onTooltip,
        audioWaveformBg,
        audioWaveform,
        playhead,
        displayScreen,
        onDisplayScreen,
        timeBarBg,
        onTimeBar,
        outline,
        dragReferenceLine,
        barLineColor
    };

    static constexpr int numColours = 26;

    /** The theme's name of a colour ("Surface 2", "Control Primary", ...); empty for an id outside the theme. */
    static juce::String getName (int id);

    /** The id of a theme colour's name (exact spelling), or 0 when no theme colour has that name. */
    static int getId (const juce::String& name);

    /** The 26 ids in the theme's canonical order: the order of a theme's children, of the elements of
        every written ".theme" file and of the theme editor's rows. It is not the order of the ids.
    */
    static const std::array<Id, 26>& getCanonicalOrder();

    /** The built-in theme's value of a colour; transparent black for an id outside the theme. */
    static juce::Colour getBuiltInColour (int id);

    /** The colour as the component sees it: its own value, else its look-and-feel's, else the built-in one. */
    static juce::Colour find (const juce::Component& component, Id id);

    /** The current theme's colour: the default look-and-feel's value, else the built-in one. */
    static juce::Colour findCurrent (Id id);

    /** Text needs at least this contrast ratio against its background to be read easily. */
    static constexpr float minimumTextContrast = 4.5f;

    /** The contrast ratio (1 to 21) of two colours by their relative luminance; alpha is ignored. */
    static float getContrastRatio (juce::Colour first, juce::Colour second);

    /** `text` when, laid over the opaque `background`, it already reaches `minimumRatio`; otherwise
        that laid-over colour moved towards black or white (whichever the background allows more
        contrast with), just far enough to reach it. Keeps a theme's hue while making it legible.
    */
    static juce::Colour readableOn (juce::Colour text, juce::Colour background,
                                    float minimumRatio = minimumTextContrast);
};
