#pragma once

#include "ui/lookandfeel/ThemeColours.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <vector>

/** The one look-and-feel of the application. It holds every colour that panels ask for: the 26
    theme colours under ids 0x2340000 to 0x2340019 (ThemeColours), the application's own colour ids
    below and the framework's control colour ids, all derived from the theme each time a theme is
    handed over. Nothing here caches a colour for drawing: components read the ids when they paint
    and re-read them in lookAndFeelChanged.

    It also owns the embedded typefaces (Roboto Medium is the default sans-serif typeface, so every
    font built from a height alone is drawn in it), the file-type icons, the tempo slider's pointer
    shape and the artwork colour palette of the marker label sets.

    The application owns exactly one, built before the data models and installed as the default
    look-and-feel. Message thread only.
*/
class AppLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The application's own colour ids, read by the timeline components. Each lane group is five
        consecutive ids: offset 0 the lane background, 2 an unselected marker, 3 a selected one.
    */
    enum ColourIds
    {
        overviewWaveformColourId = 0x2310001,
        overviewLensColourId = 0x2310002,
        selectionColourId = 0x2310004,
        innerLoopColourId = 0x2310005,
        outsideLoopShadeColourId = 0x2310008,
        loopColourId = 0x2310009,
        barLineEditColourId = 0x231000B,
        barLineEditAltColourId = 0x231000C,
        sectionLaneColourIds = 0x231000E,
        chordLaneColourIds = 0x2310013,
        timeSignatureLaneColourIds = 0x2310018,
        notesLaneColourIds = 0x231001D,
        timeDisplayColourId = 0x2310022
    };

    static constexpr int laneColourGroupSize = 5;

    AppLookAndFeel();
    ~AppLookAndFeel() override;

    //==============================================================================
    /** Stores the 26 theme colours (index i for id 0x2340000 + i) and re-derives every application
        and framework colour from them; nullptr installs the built-in theme first.
    */
    void setThemeColours (const juce::Colour* colours);

    /** The 26 theme colours as currently held, indexed by id - 0x2340000. */
    std::array<juce::Colour, ThemeColours::numColours> getThemeColours() const;

    //==============================================================================
    // Fonts (heights in pixels)
    juce::Font getCondensedFont (int height) const;
    juce::Font getMediumFont (int height) const;
    /** Roboto Condensed at 1.3 times the height, truncated to whole pixels. */
    juce::Font getCondensedFontLarge (int height) const;
    /** The default typeface at 0.9 times the height, kept within 12 to 100. */
    juce::Font getScaledDefaultFont (int height) const;
    juce::Font getChordSymbolFont (int height) const;
    /** The handwriting face at 4/3 of the height (truncated), kept within 12 to 100. */
    juce::Font getHandwritingFont (int height) const;
    /** Captions of sliders and tabs: the default typeface, style "Regular", 16 high. */
    juce::Font getCaptionFont() const;

    juce::Typeface::Ptr getDefaultTypeface() const noexcept { return defaultTypeface; }
    juce::Typeface::Ptr getCondensedTypeface() const noexcept { return condensedTypeface; }
    juce::Typeface::Ptr getMediumTypeface() const noexcept { return mediumTypeface; }
    juce::Typeface::Ptr getChordSymbolTypeface() const noexcept { return chordSymbolTypeface; }
    juce::Typeface::Ptr getHandwritingTypeface() const noexcept { return handwritingTypeface; }

    //==============================================================================
    // Styling helpers of the panels (stateless)

    /** Gives a caption label the caption font, left-centred and not editable, and attaches it to the
        slider (on its left when onLeft, else above) when one is given.
    */
    void styleSliderLabel (juce::Label& label, juce::Slider* slider, bool onLeft) const;

    /** Centres the group's title. */
    static void styleGroupComponent (juce::GroupComponent& group);

    /** The panel background: "Surface 2" from a little brighter at the top to a little darker at
        `extent` of the area's height.
    */
    void drawPanelGradient (juce::Graphics& g, juce::Rectangle<float> area, float extent) const;

    /** The control bar's shade: "ControlBar Surface" from brighter at the top to darker at the bottom. */
    void drawPanelShade (juce::Graphics& g, int width, int height) const;

    /** The process-wide scale of marker-lane heights (1 at start). */
    static void setMarkerTracksScale (float factor);
    static float getMarkerTracksScale();

    //==============================================================================
    // Tempo slider
    const juce::Path& getTempoPointer() const noexcept { return tempoPointer; }
    juce::Rectangle<float> getTempoThumbBounds() const noexcept { return tempoThumbBounds; }
    void setTempoThumbBounds (juce::Rectangle<float> bounds, int trackLineY) noexcept;
    int getTempoTrackLine() const noexcept { return tempoTrackLine; }

    //==============================================================================
    // File-type icons, 32 by 32, in fixed colours
    const juce::Image& getSongIcon() const noexcept { return songIcon; }
    const juce::Image& getAudioIcon() const noexcept { return audioIcon; }
    const juce::Image& getVideoIcon() const noexcept { return videoIcon; }

    //==============================================================================
    // The main window's menu bar: a quiet "Surface 1" strip with captions in "On Surface"
    void drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent& menuBar) override;
    int getMenuBarItemWidth (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText) override;
    void drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent& menuBar) override;

    //==============================================================================
    // Artwork colour palette

    /** Replaces the artwork palette (the dominant colours of the song's cover) by a copy. */
    void setMarkerColourPalette (const std::vector<juce::Colour>& colours);
    const std::vector<juce::Colour>& getMarkerColourPalette() const noexcept { return artworkPalette; }

    /** The artwork palette with its desaturated colours brightened and lightened (twice with
        `lighten`). Generates the working palette when it is still empty. With no artwork colours the
        caller gets `count` colours of the working palette instead, so that generating colours
        without cover art still gives some.
    */
    void adjustColoursForTheme (bool lighten, std::vector<juce::Colour>& colours, int count);

    /** The working palette's next colour, cycling; transparent black while it is empty. */
    juce::Colour nextPaletteColour();

    /** n colours around "Audio Waveform" made brighter by 0.4, lightened with `lighten`. */
    void generateMarkerPalette (bool lighten, std::vector<juce::Colour>& colours, int n);

    /** n colours at least a minimum distance apart, each channel drawn from [base - spread,
        base + 3 spread] (as fractions of 256) and limited to 0..255; the distance halves after
        every 100 rejected candidates, so the loop always ends.
    */
    static std::vector<juce::Colour> generateDistinctColours (int n, juce::Colour base, float spread,
                                                              juce::Random& random);

    const std::vector<juce::Colour>& getWorkingPalette() const noexcept { return workingPalette; }
    int getPaletteMode() const noexcept { return paletteMode; }

private:
    void setDerivedColours();
    void loadTypefaces();
    void drawFileIcons();

    juce::Typeface::Ptr defaultTypeface, condensedTypeface, mediumTypeface, chordSymbolTypeface,
        handwritingTypeface;

    juce::Path tempoPointer;
    juce::Rectangle<float> tempoThumbBounds;
    int tempoTrackLine = 0;

    int paletteMode = 1;
    int paletteCursor = 0;
    std::vector<juce::Colour> workingPalette;
    std::vector<juce::Colour> artworkPalette;
    juce::Random paletteRandom;

    juce::Image songIcon, audioIcon, videoIcon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AppLookAndFeel)
};
