/*
 * Lays out a narrow strip with a help button and gives the rest of the width to a keyboard. Two
 * components can fill that space: the placeholder, and a PianoVertical that hides it once
 * installed. Colours are baked into the button's icon and the help text, so applyHelpColours
 * builds both in the constructor and again on every look-and-feel change. showHelp opens a pop-up
 * from the text as last built.
 */
#include "ui/workspace/PitchViewerHeader.h"

#include "ui/pitchviewer/keyboards/PianoVertical.h"

#include "ui/lookandfeel/ThemeColours.h"

namespace detail::spectrogramheader
{
/** The help pop-up: the attributed text laid out at a fixed width. */
class HelpContent : public juce::Component
{
public:
    // The width is fixed, so the wrapped text decides the height; it is rounded up to keep a
    // fraction of a pixel in the last line from being cut off. The layout is made once, so a
    // pop-up already open keeps its colours when the theme changes.
    explicit HelpContent (const juce::AttributedString& text)
    {
        layout.createLayout (text, (float) SpectrogramHeader::helpPopupWidth);
        setSize (SpectrogramHeader::helpPopupWidth, (int) std::ceil (layout.getHeight()));
    }

    void paint (juce::Graphics& g) override { layout.draw (g, getLocalBounds().toFloat()); }

private:
    juce::TextLayout layout;
};

std::unique_ptr<juce::Drawable> makeQuestionMark (juce::Colour colour)
{
    auto drawable = std::make_unique<juce::DrawableComposite>();
    auto circle = std::make_unique<juce::DrawablePath>();
    juce::Path path;
    path.addEllipse (1.0f, 1.0f, 14.0f, 14.0f);
    circle->setPath (path);
    // A DrawablePath is filled with black by default; the transparent fill leaves just the ring.
    circle->setFill (juce::Colours::transparentBlack);
    circle->setStrokeFill (colour);
    circle->setStrokeThickness (1.5f);
    // The composite deletes its children, so release() hands ownership over rather than leaking
    // the shape.
    drawable->addAndMakeVisible (circle.release());

    auto mark = std::make_unique<juce::DrawableText>();
    mark->setText ("?");
    mark->setColour (colour);
    mark->setFont (juce::Font (12.0f, juce::Font::bold), false);
    mark->setJustification (juce::Justification::centred);
    mark->setBoundingBox (juce::Parallelogram<float> (juce::Rectangle<float> (0.0f, 0.0f, 16.0f, 16.0f)));
    drawable->addAndMakeVisible (mark.release());
    drawable->setBoundingBox (juce::Rectangle<float> (0.0f, 0.0f, 16.0f, 16.0f));
    return drawable;
}
} // namespace detail::spectrogramheader

SpectrogramHeader::SpectrogramHeader (juce::Component* viewer, bool withMenuButton, bool withSendingButton)
    : TrackHeader ("Notes", nullptr, withMenuButton, withSendingButton, juce::String()), pitchViewer (viewer)
{
    addAndMakeVisible (keyboard);
    addAndMakeVisible (helpButton);
    helpButton.setWantsKeyboardFocus (false);
    applyHelpColours();

    helpButton.onClick = [this] { showHelp(); };
}

void SpectrogramHeader::applyHelpColours()
{
    const auto textColour = helpButton.findColour (juce::Label::textColourId);
    const auto icon = detail::spectrogramheader::makeQuestionMark (textColour);
    // The button keeps its own copy of the drawable, so the local icon may be destroyed on return.
    helpButton.setImages (icon.get());
    helpText = createHelpText (textColour, ThemeColours::find (*this, ThemeColours::controlPrimary));
}

void SpectrogramHeader::lookAndFeelChanged()
{
    // A theme chosen later would leave the help in the old theme's colours: on a light theme's
    // header and pop-up, the light text of a dark one can hardly be read.
    TrackHeader::lookAndFeelChanged();
    applyHelpColours();
}

SpectrogramHeader::~SpectrogramHeader() = default;

// The result changes with installKeyboard, which also destroys a PianoVertical installed earlier,
// so a reference must not be kept across that call.
juce::Component& SpectrogramHeader::getKeyboard() noexcept
{
    return pianoVertical != nullptr ? static_cast<juce::Component&> (*pianoVertical) : keyboard;
}

// Takes ownership and replaces any keyboard installed before. Passing null removes the current one
// and shows the placeholder again.
void SpectrogramHeader::installKeyboard (std::unique_ptr<PianoVertical> pianoKeyboard)
{
    if (pianoVertical != nullptr)
        removeChildComponent (pianoVertical.get());
    pianoVertical = std::move (pianoKeyboard);
    keyboard.setVisible (pianoVertical == nullptr);
    if (pianoVertical != nullptr)
        addAndMakeVisible (*pianoVertical);
    // The header's own size has not changed, so the new keyboard gets its bounds from this direct
    // call.
    resized();
}

void SpectrogramHeader::setPointerY (int y)
{
    // Without an installed keyboard the position is dropped, not remembered for a later one.
    if (pianoVertical != nullptr)
        pianoVertical->setPointerY (y);
}

juce::AttributedString SpectrogramHeader::createHelpText (juce::Colour textColour, juce::Colour controlPrimary)
{
    juce::AttributedString text;
    text.setJustification (juce::Justification::topLeft);
    text.setWordWrap (juce::AttributedString::byWord);
    text.setReadingDirection (juce::AttributedString::natural);

    const auto bold = juce::Font (helpFontHeight, juce::Font::bold);
    const auto labelColour = controlPrimary.brighter (0.35f);
    const auto descriptionColour = textColour.withAlpha (0.92f);

    text.append (TRANS ("Scroll and Zoom the Note Editor\n"), juce::Font (helpFontHeight, juce::Font::bold | juce::Font::underlined),
                 textColour);

    // These strings are also the translation keys, padding and line break included, so changing a
    // space here loses the existing translation. A translated description must keep its "\n", or
    // the next row continues on the same line.
    const std::pair<const char*, const char*> rows[] = {
        { "Grabby Hand Pan", ":  Ctrl + Shift + left-mouse-drag.\n" },
        { "Scroll Time", ":            mouse-wheel or left/right arrow keys.\n" },
        { "Zoom Time", ":            Shift + mouse-wheel/pinch, or up/down arrow keys.\n" },
        { "Zoom vertically", ":     Alt + Shift + mouse-wheel or pinch.\n" },
        { "Zoom to area", ":         Ctrl + Alt + mouse-drag a rectangle.\n" },
        { "Select MIDI row", ":      Shift + click a piano key.\n" },
    };

    for (const auto& [label, description] : rows)
    {
        text.append (TRANS (label), bold, labelColour);
        text.append (TRANS (description), juce::Font (helpFontHeight), descriptionColour);
    }

    return text;
}

std::unique_ptr<juce::Component> SpectrogramHeader::createHelpPopup (const juce::AttributedString& text)
{
    return std::make_unique<detail::spectrogramheader::HelpContent> (text);
}

void SpectrogramHeader::showHelp()
{
    // With no parent component the call-out takes its target area in screen coordinates. It owns
    // the content, which holds its own layout and no reference to this header.
    juce::CallOutBox::launchAsynchronously (createHelpPopup (helpText), helpButton.getScreenBounds(), nullptr);
}

void SpectrogramHeader::resized()
{
    auto bounds = getLocalBounds();
    // The strip is served first: a width of 100 leaves 72 for the keyboard, and a width of 28 or
    // less leaves it nothing.
    auto strip = bounds.removeFromLeft (std::min (stripWidth, bounds.getWidth()));
    keyboard.setBounds (bounds);
    if (pianoVertical != nullptr)
        pianoVertical->setBounds (bounds);

    auto inner = strip.reduced (2, 4);
    inner.removeFromTop (std::min (20, inner.getHeight()));
    // With enough height the band spans y 24 to 36, and its centre is (14, 30), which puts the
    // 16-pixel button at (6, 22). The button keeps its full size even when the band is squeezed to
    // nothing.
    const auto band = inner.removeFromTop (std::min (12, inner.getHeight()));
    helpButton.setBounds (juce::Rectangle<int> (helpButtonSize, helpButtonSize).withCentre (band.getCentre()));

    // The name label and the menu button are not part of this header's layout.
    nameLabel.setBounds ({});
    menuButton.setBounds ({});
}
