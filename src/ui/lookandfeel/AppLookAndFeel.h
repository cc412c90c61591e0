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
        timeDisplayColourId = 0x2310022,
        /** Values of the practice panels ("On Display Screen" made legible on the panel). */
        valueOnPanelColourId = 0x2310023,
        /** The metronome's tempo while the speed is not 1 ("Playhead" made legible on the panel). */
        changedValueOnPanelColourId = 0x2310024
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

    /** A text colour and the background it is drawn on (laid over `underlayId` where the background
        is translucent). A pair of two theme colours is the theme's own promise and is taken as the
        theme gives it; a derived text colour is made legible on its background (readableOn) each time
        the colours are derived.
    */
    struct TextColourPair
    {
        const char* what;
        int textId;
        int backgroundId;
        int underlayId = ThemeColours::surface0;
    };

    /** Every text colour the look-and-feel holds, with the backgrounds it is drawn on. */
    static const std::vector<TextColourPair>& getTextColourPairs();

    /** A pair's background as it shows: laid over its underlay, which is laid over black. */
    juce::Colour getShownBackground (const TextColourPair& pair) const;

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
    /** Properties by which components that this layer cannot name by class are recognised: the
        main window (dark title bar), the control bar (combo boxes inside it show no face) and a
        toolbar button's icon-darkening amount (a toggled button with a non-zero amount gets a face).
    */
    static inline const juce::Identifier mainWindowProperty { "isMainWindow" };
    static inline const juce::Identifier controlBarProperty { "isControlBar" };
    static inline const juce::Identifier iconDarkeningProperty { "iconDarkening" };

    /** True when the component or one of its ancestors carries controlBarProperty. */
    static bool isInsideControlBar (const juce::Component& component);

    //==============================================================================
    /** The face of buttons, boxes and tabs: `base` overlaid with the accent at alpha 0.04 while
        pressed, 0.16 under the mouse, else 0.08; a disabled control is overlaid with grey at 0.3.
    */
    static juce::Colour tintedFace (juce::Colour base, juce::Colour accent, bool enabled, bool down, bool over);

    //==============================================================================
    // Buttons, toggle buttons and toolbar buttons (styles chosen by the component's name)

    /** The drawing style a text button's component name and properties select. */
    struct ButtonStyle
    {
        bool outlined = false;  // "Outlined", "xOutlined"
        bool text = false;      // "Text", "xText"
        bool toggle = false;    // "x", "xOutlined", "xText"
        bool dialog = false;    // "OnDlg", or the property "HasFocus"
        bool keepCase = false;  // the name contains "-noUp-"
        bool isPlain() const noexcept { return ! outlined && ! text; }
    };
    static ButtonStyle getButtonStyle (const juce::Component& button);

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool highlighted, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void paintToolbarBackground (juce::Graphics&, int width, int height, juce::Toolbar&) override;
    void paintToolbarButtonBackground (juce::Graphics&, int width, int height, bool over, bool down,
                                       juce::ToolbarItemComponent&) override;
    void paintToolbarButtonLabel (juce::Graphics&, int x, int y, int width, int height, const juce::String& text,
                                  juce::ToolbarItemComponent&) override;

    //==============================================================================
    // Sliders, scroll bars, resizer bars and progress bars
    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle,
                           juce::Slider&) override;
    /** The speed slider: track, value track, a tick every 0.1 of the value and the pointer above
        the thumb; remembers where the pointer was drawn (getTempoThumbBounds).
    */
    void drawTempoSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                          float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&);

    /** One tick of the speed slider's scale: its x, the value it stands for and whether it is a
        long, labelled one.
    */
    struct TempoTick
    {
        float x;
        double value;
        bool labelled;
    };
    /** The ticks between startX and endX for a slider from minimum to maximum: one every 0.1 of
        the value, every second one (starting with minimum + 0.1) long and labelled.
    */
    static std::vector<TempoTick> getTempoTicks (double minimum, double maximum, float startX, float endX);

    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override;
    void drawStretchableLayoutResizerBar (juce::Graphics&, int w, int h, bool isVerticalBar, bool isMouseOver,
                                          bool isMouseDragging) override;
    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height, double progress,
                          const juce::String& textToShow) override;

    //==============================================================================
    // Pop-up menus, the menu bar, tooltips, bubbles, call-out boxes and alert windows
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawMenuBarBackground (juce::Graphics& g, int width, int height, bool isMouseOverBar,
                                juce::MenuBarComponent& menuBar) override;
    /** A title's width with a margin of the bar's height and 6 while every title fits so; closer
        together, down to getMenuBarMinimumMargin, in a narrower window.
    */
    int getMenuBarItemWidth (juce::MenuBarComponent& menuBar, int itemIndex, const juce::String& itemText) override;
    /** The least margin, beyond its title's width, that an item of the menu bar gets. */
    static int getMenuBarMinimumMargin();
    void drawMenuBarItem (juce::Graphics& g, int width, int height, int itemIndex, const juce::String& itemText,
                          bool isMouseOverItem, bool isMenuOpen, bool isMouseOverBar,
                          juce::MenuBarComponent& menuBar) override;

    /** A tooltip's text in bold 17: its own lines when it has line breaks, else balanced lines at
        most 400 pixels wide.
    */
    juce::TextLayout layoutTooltipText (const juce::String& text, juce::Colour colour) const;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawBubble (juce::Graphics&, juce::BubbleComponent&, const juce::Point<float>& tip,
                     const juce::Rectangle<float>& body) override;
    void drawCallOutBoxBackground (juce::CallOutBox&, juce::Graphics&, const juce::Path&, juce::Image&) override;

    /** The extra width an alert gets for a message whose longest line has that many characters. */
    static int getAlertExtraWidth (const juce::String& message);
    juce::AlertWindow* createAlertWindow (const juce::String& title, const juce::String& message,
                                          const juce::String& button1, const juce::String& button2,
                                          const juce::String& button3, juce::MessageBoxIconType iconType,
                                          int numButtons, juce::Component* associatedComponent) override;
    void drawAlertBox (juce::Graphics&, juce::AlertWindow&, const juce::Rectangle<int>& textArea,
                       juce::TextLayout&) override;
    int getAlertWindowButtonHeight() override;
    juce::Font getAlertWindowTitleFont() override;
    juce::Font getAlertWindowMessageFont() override;
    juce::Font getAlertWindowFont() override;
    /** The 80 by 80 icon of an alert of that type (a null image for none) and its outline colour. */
    static juce::Image getAlertIcon (juce::MessageBoxIconType iconType);
    static juce::Colour getAlertOutlineColour (juce::MessageBoxIconType iconType, const juce::AlertWindow& alert);

    //==============================================================================
    // Labels, text editors, combo boxes, tabs, group boxes and property rows

    /** "Group Title" while the component has the keyboard focus itself, else its
        ComboBox::outlineColourId (transparent unless set); a 1-pixel rounded rectangle just inside area.
    */
    void drawRoundedFocusOutline (juce::Graphics&, juce::Rectangle<int> area, float cornerSize,
                                  juce::Component& component) const;
    /** A tab's caption laid out `width` wide in the given colour. */
    juce::TextLayout createTabTextLayout (const juce::TabBarButton& button, float width, float height,
                                          juce::Colour colour) const;

    void drawLabel (juce::Graphics&, juce::Label&) override;
    juce::Font getLabelFont (juce::Label&) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    int getTabButtonBestWidth (juce::TabBarButton&, int tabDepth) override;
    void drawTabButton (juce::TabBarButton&, juce::Graphics&, bool isMouseOver, bool isMouseDown) override;
    void drawGroupComponentOutline (juce::Graphics&, int width, int height, const juce::String& text,
                                    const juce::Justification&, juce::GroupComponent&) override;
    void drawPropertyComponentBackground (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;
    void drawPropertyComponentLabel (juce::Graphics&, int width, int height, juce::PropertyComponent&) override;

    /** How a property row's name is drawn: its font for a row `rowHeight` high, the area it is fitted
        into (left of the row's editor) and how many lines it needs there, so that rows can be made
        tall enough for their whole name.
    */
    static juce::Font getPropertyNameFont (int rowHeight);
    static juce::Rectangle<int> getPropertyNameArea (int rowWidth, int rowHeight);
    static int getPropertyNameLines (const juce::String& name, int rowWidth, int rowHeight);
    juce::Rectangle<int> getPropertyComponentContentPosition (juce::PropertyComponent&) override;

    //==============================================================================
    // Document windows: title bar, its buttons and the border

    /** Marks the application's main window, which gets the dark title bar with its title on the left. */
    static void markAsMainWindow (juce::Component& window);
    static bool isMainWindow (const juce::Component* component);

    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h, int titleSpaceX,
                                     int titleSpaceW, const juce::Image* icon, bool drawTitleTextOnLeft) override;
    juce::Button* createDocumentWindowButton (int buttonType) override;
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton, juce::Button* maximiseButton,
                                        juce::Button* closeButton, bool positionTitleBarButtonsOnLeft) override;
    void drawResizableWindowBorder (juce::Graphics&, int w, int h, const juce::BorderSize<int>& border,
                                    juce::ResizableWindow&) override;

    //==============================================================================
    // File browsers and file icons

    /** The song, video or audio icon for a file, by its extension; a null image for anything else. */
    juce::Image getFileIcon (const juce::File& file, bool isDirectory) const;

    void drawFileBrowserRow (juce::Graphics&, int width, int height, const juce::File& file,
                             const juce::String& filename, juce::Image* icon, const juce::String& fileSizeDescription,
                             const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                             int itemIndex, juce::DirectoryContentsDisplayComponent&) override;
    /** Rows of the application's own file lists: the file-type icon first, size and date in the row's colour. */
    void drawFileListRow (juce::Graphics&, int width, int height, const juce::File& file, const juce::String& filename,
                          juce::Image* icon, const juce::String& fileSizeDescription,
                          const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                          int itemIndex, juce::DirectoryContentsDisplayComponent&);
    void layoutFileBrowserComponent (juce::FileBrowserComponent&, juce::DirectoryContentsDisplayComponent*,
                                     juce::FilePreviewComponent*, juce::ComboBox* currentPathBox,
                                     juce::TextEditor* filenameBox, juce::Button* goUpButton) override;
    /** The same for the application's searchable browser: the preview goes below the list. */
    void layoutFileBrowserComponents (juce::Component& browser, juce::Component* fileList, juce::Component* preview,
                                      juce::Component* currentPathBox, juce::Component* filenameBox,
                                      juce::Component* goUpButton);
    /** New vector buttons owned by the caller: a cross named "clear" and a down chevron named "dwn". */
    juce::DrawableButton* createClearButton() const;
    juce::DrawableButton* createDownArrowButton() const;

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
    void makeDerivedTextLegible();
    void drawFileRow (juce::Graphics&, int width, int height, const juce::Image* fileIcon, juce::Image* icon,
                      const juce::String& filename, const juce::String& fileSizeDescription,
                      const juce::String& fileTimeDescription, bool isDirectory, bool isItemSelected,
                      juce::DirectoryContentsDisplayComponent&, bool appList);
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
