/*
 * Supplies the application's colours, fonts, file icons and marker palettes. A theme is a run of
 * consecutive colour ids; setting it refills the application's own ids and those of the JUCE
 * controls from that run, then adjusts derived text colours against their backgrounds. Typefaces
 * and icons are made once in the constructor and reused. Marker colours come from artwork when a
 * palette has been handed over, otherwise from a random but mutually distinct set built around the
 * waveform colour.
 */
#include "ui/lookandfeel/AppLookAndFeel.h"

#include "ui/lookandfeel/AssetManager.h"
#include "ui/lookandfeel/SheetTypefaces.h"

#include <BinaryData.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace detail
{
// Shared by the whole process rather than held per look-and-feel, and atomic so that one thread
// can read it while another sets it.
std::atomic<float> markerTracksScale { 1.0f };

juce::Colour themeColour (const juce::LookAndFeel& lookAndFeel, ThemeColours::Id id)
{
    return lookAndFeel.findColour (id);
}

juce::Typeface::Ptr embeddedTypeface (const void* data, int size)
{
    return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
}
} // namespace detail

AppLookAndFeel::AppLookAndFeel()
{
    // Null selects the built-in theme, so the theme ids and those derived from them have values
    // before the constructor returns.
    setThemeColours (nullptr);

    // A plate 14 wide and 12 high: straight sides down to 4.8, then a taper to the tip at (7, 12).
    tempoPointer.startNewSubPath (0.0f, 0.0f);
    tempoPointer.lineTo (14.0f, 0.0f);
    tempoPointer.lineTo (14.0f, 4.8f);
    tempoPointer.lineTo (7.0f, 12.0f);
    tempoPointer.lineTo (0.0f, 4.8f);
    tempoPointer.closeSubPath();

    // Has to come before setDefaultSansSerifTypeface() below, which would otherwise receive a null
    // pointer.
    loadTypefaces();
    drawFileIcons();

    // Every font that names no family is drawn in Roboto Medium from here on.
    setDefaultSansSerifTypeface (defaultTypeface);
}

AppLookAndFeel::~AppLookAndFeel() = default;

//==============================================================================
void AppLookAndFeel::setThemeColours (const juce::Colour* colours)
{
    // A non-null pointer must address numColours entries in the order of the ids, which have to
    // stay consecutive from surface0: entry 2 goes to surface0 + 2.
    for (int i = 0; i < ThemeColours::numColours; ++i)
    {
        const int id = ThemeColours::surface0 + i;
        setColour (id, colours != nullptr ? colours[i] : ThemeColours::getBuiltInColour (id));
    }

    // The derived ids hold copies, not links, so they must be rebuilt after the theme ids change.
    // The colours are only stored here; repainting what is on screen is left to the caller.
    setDerivedColours();
}

// Reads the ids in the order setThemeColours() writes them, so the array's data can be passed back
// to restore a theme. The legibility pass leaves these ids alone and does not alter the result.
std::array<juce::Colour, ThemeColours::numColours> AppLookAndFeel::getThemeColours() const
{
    std::array<juce::Colour, ThemeColours::numColours> colours;
    for (int i = 0; i < ThemeColours::numColours; ++i)
        colours[(size_t) i] = findColour (ThemeColours::surface0 + i);
    return colours;
}

// Expects the theme ids to be set already and overwrites the derived ids it lists, which also
// discards the text adjustments made for the previous theme. Some lines read ids assigned earlier
// in the method, so the order of the assignments matters.
void AppLookAndFeel::setDerivedColours()
{
    using T = ThemeColours;
    const auto theme = [this] (T::Id id) { return detail::themeColour (*this, id); };
    const auto transparent = juce::Colours::transparentBlack;
    const auto gold = juce::Colour (0xffffd700);
    const auto orange = juce::Colour (0xffffa500);

    setColour (juce::MidiKeyboardComponent::mouseOverKeyOverlayColourId, juce::Colour (0xffd097f7));
    setColour (juce::MidiKeyboardComponent::keyDownOverlayColourId, juce::Colour (0xffbd73ef));

    // The application's own ids
    setColour (overviewWaveformColourId, theme (T::audioWaveform));
    setColour (overviewLensColourId, juce::Colour (0xff00ff00));
    setColour (selectionColourId, theme (T::audioWaveform));
    setColour (innerLoopColourId, gold);
    setColour (outsideLoopShadeColourId, juce::Colours::black.brighter (0.4f).withAlpha (0.4f));
    setColour (loopColourId, gold.darker (0.3f));
    setColour (barLineEditColourId, orange);
    setColour (barLineEditAltColourId, juce::Colour (0xffff4500));

    // Writes a group to consecutive ids from firstId. Entries missing from a list would be default
    // constructed, which means transparent colours rather than a compile error.
    const auto setGroup = [this] (int firstId, std::array<juce::Colour, laneColourGroupSize> group)
    {
        for (int i = 0; i < laneColourGroupSize; ++i)
            setColour (firstId + i, group[(size_t) i]);
    };
    const auto white = juce::Colours::white;
    const auto black = juce::Colours::black;
    setGroup (sectionLaneColourIds, { theme (T::surface0), white, black, orange, black });
    setGroup (chordLaneColourIds, { theme (T::surface0), juce::Colour (0xffe1dfdf), black, orange, white });
    setGroup (timeSignatureLaneColourIds,
              { theme (T::surface0), juce::Colour (0xfff2f3eb), juce::Colour (0xfff2f3eb), orange, black });
    setGroup (notesLaneColourIds, { theme (T::surface0), juce::Colour (0xffb8d6eb), juce::Colour (0xff224863),
                                    juce::Colour (0xffe3e754), white });
    setColour (timeDisplayColourId, theme (T::onDisplayScreen));

    // The framework's controls
    const auto surface0 = theme (T::surface0);
    const auto surface1 = theme (T::surface1);
    const auto surface2 = theme (T::surface2);
    const auto onSurface = theme (T::onSurface);
    const auto primary = theme (T::controlPrimary);
    const auto onPrimary = theme (T::onPrimary);
    const auto controlSurface = theme (T::controlSurface);
    const auto onControl = theme (T::onControl);
    const auto groupTitle = theme (T::groupTitle);
    const auto outline = theme (T::outline);

    setColour (juce::ResizableWindow::backgroundColourId, surface0);
    setColour (juce::DocumentWindow::textColourId, juce::Colours::white);
    setColour (juce::TabbedComponent::backgroundColourId, surface0);
    setColour (juce::TabbedComponent::outlineColourId, transparent);
    setColour (juce::SidePanel::backgroundColour, surface2);
    setColour (juce::SidePanel::titleTextColour, onSurface);
    setColour (juce::SidePanel::shadowBaseColour, transparent);
    setColour (juce::Label::textColourId, onSurface);
    setColour (juce::Label::textWhenEditingColourId, onSurface);
    setColour (juce::HyperlinkButton::textColourId, primary);

    setColour (juce::TextEditor::backgroundColourId, controlSurface);
    setColour (juce::TextEditor::textColourId, onControl);
    setColour (juce::TextEditor::outlineColourId, transparent);
    setColour (juce::TextEditor::focusedOutlineColourId, groupTitle);
    // Translucent, so the colour seen behind selected text is a mix with the editor's background;
    // the table in getTextColourPairs() names that background as the underlay.
    setColour (juce::TextEditor::highlightColourId, primary.withAlpha (0.75f));
    setColour (juce::TextEditor::highlightedTextColourId, onPrimary);
    setColour (juce::CaretComponent::caretColourId, primary);

    setColour (juce::TextButton::buttonColourId, primary.withAlpha (0.4f));
    setColour (juce::TextButton::buttonOnColourId, primary);
    setColour (juce::TextButton::textColourOnId, onSurface);
    setColour (juce::TextButton::textColourOffId, onSurface);
    setColour (juce::ToggleButton::textColourId, findColour (juce::Label::textColourId));
    setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour::greyLevel (0.5f));
    setColour (juce::ToggleButton::tickColourId, primary);

    setColour (juce::ComboBox::backgroundColourId, controlSurface);
    setColour (juce::ComboBox::textColourId, onSurface);
    setColour (juce::ComboBox::outlineColourId, transparent);
    setColour (juce::ComboBox::focusedOutlineColourId, groupTitle);
    setColour (juce::ComboBox::buttonColourId, primary);
    setColour (juce::ComboBox::arrowColourId, onSurface);

    setColour (juce::Slider::backgroundColourId, surface1.darker (0.4f));
    setColour (juce::Slider::thumbColourId, primary.brighter (0.2f));
    setColour (juce::Slider::trackColourId, primary.darker (0.5f));
    setColour (juce::Slider::rotarySliderFillColourId, primary);
    setColour (juce::Slider::rotarySliderOutlineColourId, primary.darker (0.5f));
    setColour (juce::Slider::textBoxTextColourId, onControl);
    setColour (juce::Slider::textBoxHighlightColourId, primary.withAlpha (0.75f));
    setColour (juce::Slider::textBoxBackgroundColourId, controlSurface);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);

    setColour (juce::PopupMenu::backgroundColourId, theme (T::menuSurface));
    setColour (juce::PopupMenu::textColourId, theme (T::onMenu));
    setColour (juce::PopupMenu::headerTextColourId, onPrimary.withAlpha (0.75f));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, primary.withAlpha (0.75f));
    setColour (juce::PopupMenu::highlightedTextColourId, onPrimary);

    setColour (juce::GroupComponent::outlineColourId, groupTitle);
    setColour (juce::GroupComponent::textColourId, groupTitle);
    setColour (juce::TooltipWindow::backgroundColourId, theme (T::tooltipSurface));
    setColour (juce::TooltipWindow::textColourId, theme (T::onTooltip).withAlpha (0.8f));
    setColour (juce::TooltipWindow::outlineColourId, primary.withAlpha (0.5f));
    setColour (juce::BubbleComponent::backgroundColourId, theme (T::tooltipSurface));
    setColour (juce::BubbleComponent::outlineColourId, outline);

    setColour (juce::PropertyComponent::backgroundColourId, controlSurface);
    setColour (juce::PropertyComponent::labelTextColourId, findColour (juce::Label::textColourId));
    setColour (juce::TextPropertyComponent::backgroundColourId, controlSurface);
    setColour (juce::TextPropertyComponent::textColourId, onControl);
    setColour (juce::TextPropertyComponent::outlineColourId, transparent);
    setColour (juce::BooleanPropertyComponent::backgroundColourId, controlSurface);
    setColour (juce::BooleanPropertyComponent::outlineColourId, transparent);

    setColour (juce::TreeView::backgroundColourId, controlSurface);
    setColour (juce::TreeView::linesColourId, onPrimary);
    setColour (juce::TreeView::dragAndDropIndicatorColourId, primary);
    setColour (juce::TreeView::selectedItemBackgroundColourId, primary.withAlpha (0.3f));
    setColour (juce::TreeView::oddItemsColourId, controlSurface);
    setColour (juce::TreeView::evenItemsColourId, controlSurface);

    setColour (juce::ListBox::backgroundColourId, controlSurface);
    setColour (juce::ListBox::textColourId, onControl);
    setColour (juce::ListBox::outlineColourId, transparent);

    // The column titles of tables (the External Connections lists, the MusicXML export's tracks).
    setColour (juce::TableHeaderComponent::backgroundColourId, controlSurface);
    setColour (juce::TableHeaderComponent::textColourId, onSurface);
    setColour (juce::TableHeaderComponent::outlineColourId, outline.withAlpha (0.5f));
    setColour (juce::TableHeaderComponent::highlightColourId, primary.withAlpha (0.3f));

    setColour (juce::ScrollBar::backgroundColourId, surface1.darker (0.4f));
    setColour (juce::ScrollBar::thumbColourId, primary);
    setColour (juce::ScrollBar::trackColourId, primary.darker (0.5f));

    setColour (juce::DirectoryContentsDisplayComponent::textColourId, onControl);
    setColour (juce::DirectoryContentsDisplayComponent::highlightColourId, primary.withAlpha (0.75f));
    setColour (juce::DirectoryContentsDisplayComponent::highlightedTextColourId, onPrimary);

    setColour (juce::ProgressBar::backgroundColourId, surface1);
    setColour (juce::ProgressBar::foregroundColourId, primary);
    setColour (juce::KeyMappingEditorComponent::backgroundColourId, controlSurface);
    setColour (juce::KeyMappingEditorComponent::textColourId, onControl);
    setColour (juce::AlertWindow::backgroundColourId, surface1);
    setColour (juce::AlertWindow::textColourId, primary);
    setColour (juce::AlertWindow::outlineColourId, outline);

    // Copied from the text editor ids set above; moved ahead of them, these lines would pick up
    // the colours from before this call.
    setColour (juce::FileBrowserComponent::currentPathBoxBackgroundColourId,
               findColour (juce::TextEditor::backgroundColourId));
    setColour (juce::FileBrowserComponent::filenameBoxBackgroundColourId,
               findColour (juce::TextEditor::backgroundColourId));
    setColour (juce::FileBrowserComponent::currentPathBoxTextColourId, findColour (juce::TextEditor::textColourId));
    setColour (juce::FileBrowserComponent::filenameBoxTextColourId, findColour (juce::TextEditor::textColourId));
    setColour (juce::FileBrowserComponent::currentPathBoxArrowColourId, primary);
    // The id is the same number whatever the template argument, so setting it through
    // LassoComponent<int> serves lassos over other item types too.
    setColour (juce::LassoComponent<int>::lassoFillColourId, primary.withAlpha (0.3f));
    setColour (juce::FileChooserDialogBox::titleTextColourId, onSurface);

    setColour (valueOnPanelColourId, theme (T::onDisplayScreen));
    setColour (changedValueOnPanelColourId, theme (T::playhead));

    // Has to be last: it reads finished backgrounds and rewrites text colours, and an assignment
    // to those ids after it would undo its result.
    makeDerivedTextLegible();
}

// A row holds a name, a text id, a background id and, where given, the id that lies beneath a
// translucent background. The rows store ids, not colours, so the table is built once and stays
// valid when the theme changes. Text drawn on several surfaces has a row for each of them. A new
// derived text colour needs a row here, or makeDerivedTextLegible() passes over it.
const std::vector<AppLookAndFeel::TextColourPair>& AppLookAndFeel::getTextColourPairs()
{
    using T = ThemeColours;
    // clang-format off
    static const std::vector<TextColourPair> pairs {
        // The theme's own pairs.
        { "text on Surface 0", T::onSurface, T::surface0 },
        { "text on Surface 1", T::onSurface, T::surface1 },
        { "text on Surface 2", T::onSurface, T::surface2 },
        { "text on controls", T::onControl, T::controlSurface },
        { "text on primary controls", T::onPrimary, T::controlPrimary },
        { "control bar text", T::controlBarText, T::controlBarSurface },
        { "control bar values", T::onControlBar, T::controlBarSurface },
        { "menu text", T::onMenu, T::menuSurface },
        { "tooltip text", T::onTooltip, T::tooltipSurface },
        { "display screen text", T::onDisplayScreen, T::displayScreen },
        { "time bar text", T::onTimeBar, T::timeBarBg },

        // Derived colours of the framework's controls and the application's own ids.
        { "labels on Surface 0", juce::Label::textColourId, T::surface0 },
        { "labels on Surface 2", juce::Label::textColourId, T::surface2 },
        { "toggle buttons on Surface 0", juce::ToggleButton::textColourId, T::surface0 },
        { "toggle buttons on Surface 2", juce::ToggleButton::textColourId, T::surface2 },
        { "buttons", juce::TextButton::textColourOffId, juce::TextButton::buttonColourId },
        { "flat buttons on Surface 0", juce::TextButton::textColourOffId, T::surface0 },
        { "flat buttons on Surface 2", juce::TextButton::textColourOffId, T::surface2 },
        { "buttons that are on", juce::TextButton::textColourOnId, juce::TextButton::buttonOnColourId },
        { "group titles on Surface 0", juce::GroupComponent::textColourId, T::surface0 },
        { "group titles on Surface 2", juce::GroupComponent::textColourId, T::surface2 },
        { "links on Surface 0", juce::HyperlinkButton::textColourId, T::surface0 },
        { "links on Surface 2", juce::HyperlinkButton::textColourId, T::surface2 },
        { "text editors", juce::TextEditor::textColourId, juce::TextEditor::backgroundColourId },
        { "selected text", juce::TextEditor::highlightedTextColourId, juce::TextEditor::highlightColourId,
          juce::TextEditor::backgroundColourId },
        { "combo boxes", juce::ComboBox::textColourId, juce::ComboBox::backgroundColourId },
        { "slider value boxes", juce::Slider::textBoxTextColourId, juce::Slider::textBoxBackgroundColourId },
        { "menus", juce::PopupMenu::textColourId, juce::PopupMenu::backgroundColourId },
        { "menu headers", juce::PopupMenu::headerTextColourId, juce::PopupMenu::backgroundColourId },
        { "highlighted menu items", juce::PopupMenu::highlightedTextColourId,
          juce::PopupMenu::highlightedBackgroundColourId, juce::PopupMenu::backgroundColourId },
        { "tooltips", juce::TooltipWindow::textColourId, juce::TooltipWindow::backgroundColourId },
        { "property labels", juce::PropertyComponent::labelTextColourId, juce::PropertyComponent::backgroundColourId },
        { "text properties", juce::TextPropertyComponent::textColourId,
          juce::TextPropertyComponent::backgroundColourId },
        { "lists", juce::ListBox::textColourId, juce::ListBox::backgroundColourId },
        { "file lists", juce::DirectoryContentsDisplayComponent::textColourId, juce::ListBox::backgroundColourId },
        { "selected files", juce::DirectoryContentsDisplayComponent::highlightedTextColourId,
          juce::DirectoryContentsDisplayComponent::highlightColourId, juce::ListBox::backgroundColourId },
        { "file path box", juce::FileBrowserComponent::currentPathBoxTextColourId,
          juce::FileBrowserComponent::currentPathBoxBackgroundColourId },
        { "file name box", juce::FileBrowserComponent::filenameBoxTextColourId,
          juce::FileBrowserComponent::filenameBoxBackgroundColourId },
        { "file chooser title", juce::FileChooserDialogBox::titleTextColourId, juce::AlertWindow::backgroundColourId },
        { "key commands", juce::KeyMappingEditorComponent::textColourId,
          juce::KeyMappingEditorComponent::backgroundColourId },
        { "alerts", juce::AlertWindow::textColourId, juce::AlertWindow::backgroundColourId },
        { "side panel titles", juce::SidePanel::titleTextColour, juce::SidePanel::backgroundColour },
        { "time display", timeDisplayColourId, T::displayScreen },
        { "practice values", valueOnPanelColourId, T::surface0 },
        { "changed practice values", changedValueOnPanelColourId, T::surface0 },
    };
    // clang-format on
    return pairs;
}

// Flattens the layers to one opaque colour, since legibility depends on what is seen and not on
// the translucent value itself. With a highlight channel of 200 at 75 percent over an underlay of
// 40, the result is 150 + 10 = 160. The black base keeps the result opaque even if the underlay is
// translucent.
juce::Colour AppLookAndFeel::getShownBackground (const TextColourPair& pair) const
{
    return juce::Colours::black.overlaidWith (findColour (pair.underlayId)).overlaidWith (findColour (pair.backgroundId));
}

// Works on freshly derived colours: setDerivedColours() resets them first, so adjustments do not
// build up from theme to theme. A text id with several rows, such as textColourOffId, carries the
// outcome of one row into the next.
void AppLookAndFeel::makeDerivedTextLegible()
{
    // A text colour drawn on two backgrounds is moved for each in turn; both are light or both dark,
    // so the second move never undoes the first.
    for (const auto& pair : getTextColourPairs())
    {
        // Ids from surface0 up to, but not including, surface0 + numColours belong to the theme
        // itself. They are left as chosen, so getThemeColours() returns what was set.
        const auto isThemeColour = pair.textId >= ThemeColours::surface0
                                   && pair.textId < ThemeColours::surface0 + ThemeColours::numColours;
        if (!isThemeColour)
            setColour (pair.textId, ThemeColours::readableOn (findColour (pair.textId), getShownBackground (pair)));
    }
}

//==============================================================================
void AppLookAndFeel::loadTypefaces()
{
    mediumTypeface = detail::embeddedTypeface (BinaryData::RobotoMedium_ttf, BinaryData::RobotoMedium_ttfSize);
    condensedTypeface =
        detail::embeddedTypeface (BinaryData::RobotoCondensedRegular_ttf, BinaryData::RobotoCondensedRegular_ttfSize);
    defaultTypeface = mediumTypeface;
    chordSymbolTypeface = SheetTypefaces::chordSymbols();
    handwritingTypeface = detail::embeddedTypeface (BinaryData::HumorSans_ttf, BinaryData::HumorSans_ttfSize);
}

juce::Font AppLookAndFeel::getCondensedFont (int height) const
{
    return juce::Font (condensedTypeface).withHeight ((float) height);
}

juce::Font AppLookAndFeel::getMediumFont (int height) const
{
    return juce::Font (mediumTypeface).withHeight ((float) height);
}

juce::Font AppLookAndFeel::getCondensedFontLarge (int height) const
{
    // Enlarged by 1.3 and cut to a whole number: a height of 15 gives 19.5 and so 19.
    return juce::Font (condensedTypeface).withHeight ((float) (int) (1.3f * (float) height));
}

juce::Font AppLookAndFeel::getScaledDefaultFont (int height) const
{
    // Names no typeface, so it resolves to the default sans serif set in the constructor. The
    // limits apply after scaling: a height of 10 gives 9, raised to 12, while 40 gives 36.
    return juce::Font (juce::jlimit (12.0f, 100.0f, 0.9f * (float) height));
}

juce::Font AppLookAndFeel::getChordSymbolFont (int height) const
{
    return juce::Font (chordSymbolTypeface).withHeight ((float) height);
}

juce::Font AppLookAndFeel::getHandwritingFont (int height) const
{
    // Scaled by 4/3, cut to a whole number, then limited: 20 becomes 26, 6 becomes 8 and is raised
    // to 12, and 80 becomes 106 and is held at 100.
    const auto scaled = juce::jlimit (12, 100, (int) ((float) height * 1.3333334f));
    return juce::Font (handwritingTypeface).withHeight ((float) scaled);
}

juce::Font AppLookAndFeel::getCaptionFont() const
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), "Regular", 16.0f);
}

//==============================================================================
void AppLookAndFeel::styleSliderLabel (juce::Label& label, juce::Slider* slider, bool onLeft) const
{
    label.setFont (getCaptionFont());
    label.setJustificationType (juce::Justification::centredLeft);
    label.setEditable (false, false, false);

    // Attached after the font is set, because a label to the left of its component takes its width
    // from the text in that font. With a null slider the label is styled and stays where the
    // caller puts it.
    if (slider != nullptr)
        label.attachToComponent (slider, onLeft);
}

void AppLookAndFeel::styleGroupComponent (juce::GroupComponent& group)
{
    group.setTextLabelPosition (juce::Justification::centred);
}

void AppLookAndFeel::drawPanelGradient (juce::Graphics& g, juce::Rectangle<float> area, float extent) const
{
    const auto surface = findColour (ThemeColours::surface2);
    // Almost vertical, drifting right by a twentieth of the width. The points use the area's size
    // and not its position, so they are measured from the origin of the graphics context. A 200 by
    // 100 area with extent 1 runs from (100, 0) to (110, 100); a larger extent ends the fade below
    // that, so the bottom stays lighter.
    g.setGradientFill (juce::ColourGradient (surface.brighter (0.1f), 0.5f * area.getWidth(), 0.0f,
                                             surface.darker (0.05f), 0.55f * area.getWidth(),
                                             extent * area.getHeight(), false));
    g.fillRect (area);
}

void AppLookAndFeel::drawPanelShade (juce::Graphics& g, int width, int height) const
{
    juce::ignoreUnused (width);
    const auto surface = findColour (ThemeColours::controlBarSurface);
    // The fade runs straight down to the last pixel row, so the width has no influence, and
    // fillAll() covers the whole clip region.
    g.setGradientFill (juce::ColourGradient (surface.brighter (0.4f), 0.0f, 0.0f, surface.darker (0.2f), 0.0f,
                                             (float) (height - 1), false));
    g.fillAll();
}

void AppLookAndFeel::setMarkerTracksScale (float factor)
{
    detail::markerTracksScale = factor;
}

float AppLookAndFeel::getMarkerTracksScale()
{
    return detail::markerTracksScale;
}

void AppLookAndFeel::setTempoThumbBounds (juce::Rectangle<float> bounds, int trackLineY) noexcept
{
    tempoThumbBounds = bounds;
    tempoTrackLine = trackLineY;
}

//==============================================================================
void AppLookAndFeel::drawFileIcons()
{
    // Cleared to transparent on creation. If the SVG gives no drawable, the icon stays an empty 32
    // by 32 image, so code using it still gets a valid one.
    songIcon = juce::Image (juce::Image::ARGB, 32, 32, true);
    if (auto drawable = AssetManager::getDrawable (BinaryData::song_file_svg, BinaryData::song_file_svgSize))
    {
        juce::Graphics g (songIcon);
        drawable->drawWithin (g, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    const juce::PathStrokeType waveStroke (2.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);

    // A loudspeaker with two sound waves
    audioIcon = juce::Image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (audioIcon);
        g.setColour (juce::Colour (0xffffb74d));
        g.fillRoundedRectangle (2.0f, 12.0f, 7.0f, 8.0f, 1.5f);

        juce::Path cone;
        // Two triangles sharing the edge from (8, 12) to (16, 26) make the four-sided cone, which
        // widens from 8 to 20 in height.
        cone.addTriangle (8.0f, 12.0f, 16.0f, 6.0f, 16.0f, 26.0f);
        cone.addTriangle (8.0f, 12.0f, 16.0f, 26.0f, 8.0f, 20.0f);
        g.fillPath (cone);

        juce::Path waves;
        // Both arcs are symmetrical about y = 16, the middle of the image; the second sub-path
        // keeps them from being joined by a line.
        waves.startNewSubPath (21.0f, 11.0f);
        waves.cubicTo (24.5f, 13.5f, 24.5f, 18.5f, 21.0f, 21.0f);
        waves.startNewSubPath (25.0f, 7.0f);
        waves.cubicTo (31.0f, 11.5f, 31.0f, 20.5f, 25.0f, 25.0f);
        g.strokePath (waves, waveStroke);
    }

    // A camera with a play sign
    videoIcon = juce::Image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (videoIcon);
        g.setColour (juce::Colour (0xff4fc3f7));
        g.fillRoundedRectangle (2.0f, 8.0f, 20.0f, 16.0f, 3.0f);

        juce::Path lens;
        lens.startNewSubPath (24.0f, 12.0f);
        lens.lineTo (30.0f, 8.0f);
        lens.lineTo (30.0f, 24.0f);
        lens.lineTo (24.0f, 20.0f);
        lens.closeSubPath();
        g.fillPath (lens);

        juce::Path play;
        play.addTriangle (9.0f, 12.0f, 9.0f, 20.0f, 16.0f, 16.0f);
        g.setColour (juce::Colours::white);
        g.fillPath (play);
    }
}

//==============================================================================
void AppLookAndFeel::setMarkerColourPalette (const std::vector<juce::Colour>& colours)
{
    // Takes a copy and replaces the earlier palette; an empty vector makes adjustColoursForTheme()
    // fall back to generated colours. The generated working palette is not touched.
    artworkPalette = colours;
}

void AppLookAndFeel::adjustColoursForTheme (bool lighten, std::vector<juce::Colour>& colours, int count)
{
    // What the caller passes in is overwritten. With artwork the result has as many entries as the
    // artwork palette; count matters only for the generated fallback.
    colours = artworkPalette;

    // Filled when first needed, even if artwork is present, because nextPaletteColour() draws from
    // it. The lighten value of the call that fills it stays in the stored colours.
    if (workingPalette.empty())
        generateMarkerPalette (lighten, workingPalette, 16);

    // The generated set repeats when count exceeds its size: with 16 colours, entries 16 to 19 of
    // 20 reuse 0 to 3.
    if (colours.empty())
    {
        // Without cover art the generated colours stand in, so the caller never receives nothing.
        for (int i = 0; i < count && !workingPalette.empty(); ++i)
            colours.push_back (workingPalette[(size_t) i % workingPalette.size()]);
        return;
    }

    // Overlaying this moves a channel 40 percent of the way to white: 100 becomes 60 + 102 = 162,
    // and a second overlay gives about 199.
    const auto white = juce::Colours::white.withAlpha (0.4f);
    for (auto& colour : colours)
    {
        // Vivid colours pass unchanged, with lighten as well. Dull ones are strengthened before
        // the white goes on, which would otherwise wash them out further.
        if (colour.getSaturation() >= 0.5f)
            continue;

        colour = colour.withMultipliedSaturation (1.4f).withMultipliedBrightness (1.5f).overlaidWith (white);
        if (lighten)
            colour = colour.overlaidWith (white);
    }
}

juce::Colour AppLookAndFeel::nextPaletteColour()
{
    // Until adjustColoursForTheme() has filled the working palette there is nothing to hand out,
    // and the caller gets a transparent colour.
    if (workingPalette.empty())
        return {};

    // The cursor is kept as index + 1 and reduced on the next call, so it wraps and cannot
    // overflow: with 16 colours, index 15 stores 16, and the next call returns index 0.
    const auto index = (size_t) paletteCursor % workingPalette.size();
    paletteCursor = (int) index + 1;
    return workingPalette[index];
}

void AppLookAndFeel::generateMarkerPalette (bool lighten, std::vector<juce::Colour>& colours, int n)
{
    const auto base = findColour (ThemeColours::audioWaveform).brighter (0.4f);
    colours = generateDistinctColours (n, base, 0.5f, paletteRandom);

    // Applied after the distances were checked; it shrinks them to 60 percent, so a spacing of 0.2
    // becomes about 0.12.
    if (lighten)
        for (auto& colour : colours)
            colour = colour.overlaidWith (juce::Colours::white.withAlpha (0.4f));
}

// Draws random candidates and keeps those far enough from the colours already kept until there are
// n. The generator belongs to the caller and is advanced by three draws per candidate, rejected
// ones included.
std::vector<juce::Colour> AppLookAndFeel::generateDistinctColours (int n, juce::Colour base, float spread,
                                                                   juce::Random& random)
{
    std::vector<juce::Colour> result;
    // Also guards the reserve below, where a negative n would convert to a huge size.
    if (n <= 0)
        return result;

    result.reserve ((size_t) n);
    double minimumDistance = 0.2;
    int attempts = 0;

    const auto channel = [&] (juce::uint8 baseChannel)
    {
        const auto u = random.nextFloat();
        // The offset runs from -spread to +3 * spread, so it leans towards brighter values. With a
        // base of 128 and a spread of 0.5, u = 0 gives 0, u = 0.25 gives 128 back, and u from 0.5
        // upwards reaches the limit of 255.
        const auto v = ((float) baseChannel / 256.0f + spread * (4.0f * u - 1.0f)) * 256.0f;
        return (juce::uint8) juce::jlimit (0, 255, (int) v);
    };

    while ((int) result.size() < n)
    {
        // Counts accepted candidates as well as rejected ones, and is not reset on success. After
        // 100 of them the distance is halved, 0.2 to 0.1 to 0.05, and stays so for the rest of the
        // run; without this a crowded list could keep the loop from ending.
        if (++attempts > 100)
        {
            minimumDistance *= 0.5;
            attempts = 0;
        }

        const juce::Colour candidate (channel (base.getRed()), channel (base.getGreen()), channel (base.getBlue()));

        const bool farEnough = std::all_of (result.begin(), result.end(),
                                            [&] (juce::Colour other)
                                            {
                                                const auto dr = (double) candidate.getRed() - other.getRed();
                                                const auto dg = (double) candidate.getGreen() - other.getGreen();
                                                const auto db = (double) candidate.getBlue() - other.getBlue();
                                                // Dividing by 65536, which is 256 squared, brings
                                                // the distance into the unit of minimumDistance,
                                                // where 1 is 256 channel steps. Differences of 40, 0
                                                // and 30 give 50 / 256, about 0.195, and are
                                                // rejected at 0.2. The first candidate has nothing
                                                // to be compared with and is accepted.
                                                return std::sqrt ((dr * dr + dg * dg + db * db) / 65536.0)
                                                       >= minimumDistance;
                                            });
        if (farEnough)
            result.push_back (candidate);
    }

    return result;
}
