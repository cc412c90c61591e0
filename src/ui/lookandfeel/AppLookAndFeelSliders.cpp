// Sliders, scroll bars, resizer bars and progress bars of AppLookAndFeel.

#include "ui/controls/TempoSlider.h"
#include "ui/lookandfeel/AppLookAndFeel.h"

#include <cmath>

namespace detail
{
// Rounded caps carry a stroke width / 2 past each endpoint, so a 6 px track reaches 3 px beyond
// the line it follows.
const juce::PathStrokeType roundedTrackStroke (float width)
{
    return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

// Takes a quarter of the slider's size across its direction of travel and stops at 6 px: a
// horizontal slider 20 px high gets 5, one 40 px high gets 6.
float sliderTrackWidth (const juce::Slider& slider, int width, int height)
{
    return juce::jmin (6.0f, slider.isHorizontal() ? (float) height * 0.25f : (float) width * 0.25f);
}
} // namespace detail

// Splits into three ways of painting: tempo sliders go to drawTempoSlider, bar styles are one
// filled rectangle, and the rest get a track with thumbs or pointers. The slider positions are
// pixel coordinates along the slider, not values.
void AppLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                       float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle style,
                                       juce::Slider& slider)
{
    // Tested before any style, so a TempoSlider keeps its own look even if it is given a bar or
    // multi-value style.
    if (dynamic_cast<TempoSlider*> (&slider) != nullptr)
    {
        drawTempoSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // Dims the filled part and the thumbs of a disabled slider; the background track keeps its
    // full colour.
    const float alpha = slider.isEnabled() ? 1.0f : 0.5f;

    if (slider.isBar())
    {
        g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (alpha));
        // A horizontal bar fills from its left edge to sliderPos. A vertical one fills from
        // sliderPos down to the bottom edge: with y 0, height 100 and sliderPos 30 the rectangle
        // is 70 high. The bar has no thumb, hence the return straight after.
        g.fillRect (slider.isHorizontal()
                        ? juce::Rectangle<float> ((float) x, (float) y + 0.5f, sliderPos - (float) x, (float) height - 1.0f)
                        : juce::Rectangle<float> ((float) x + 0.5f, sliderPos, (float) width - 1.0f,
                                                  (float) y + ((float) height - sliderPos)));
        return;
    }

    const bool horizontal = slider.isHorizontal();
    const bool twoValues = style == juce::Slider::TwoValueVertical || style == juce::Slider::TwoValueHorizontal;
    const bool threeValues = style == juce::Slider::ThreeValueVertical || style == juce::Slider::ThreeValueHorizontal;
    const float track = detail::sliderTrackWidth (slider, width, height);

    // The start is the end with the lowest value, left or bottom, because vertical sliders grow
    // upwards while y grows downwards.
    const juce::Point<float> start (horizontal ? (float) x : (float) x + (float) width * 0.5f,
                                    horizontal ? (float) y + (float) height * 0.5f : (float) (height + y));
    const juce::Point<float> end (horizontal ? (float) (width + x) : start.x, horizontal ? start.y : (float) y);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, detail::roundedTrackStroke (track));

    juce::Point<float> minPoint, maxPoint, thumbPoint;
    if (twoValues || threeValues)
    {
        minPoint = { horizontal ? minSliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : minSliderPos };
        thumbPoint = { horizontal ? sliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : sliderPos };
        maxPoint = { horizontal ? maxSliderPos : (float) width * 0.5f, horizontal ? (float) height * 0.5f : maxSliderPos };
    }
    else
    {
        // With a single value there is no lower thumb, so the filled part begins at the start of
        // the track and maxPoint stands for the current position.
        minPoint = start;
        maxPoint = { horizontal ? sliderPos : (float) x + (float) width * 0.5f,
                     horizontal ? (float) y + (float) height * 0.5f : sliderPos };
    }

    juce::Path value;
    value.startNewSubPath (minPoint);
    // A three-value slider is filled from its minimum only as far as the current value; a
    // two-value slider is filled across the whole range between its two pointers.
    value.lineTo (threeValues ? thumbPoint : maxPoint);
    g.setColour (slider.findColour (juce::Slider::trackColourId).withMultipliedAlpha (alpha));
    g.strokePath (value, detail::roundedTrackStroke (track));

    const auto thumbColour = slider.findColour (juce::Slider::thumbColourId).withMultipliedAlpha (alpha);
    // A two-value slider has no current value to mark, so it gets the pointers below and no round
    // thumb.
    if (! twoValues)
    {
        // The returned number is used as the full width of the circle: 12 gives a thumb 12 px
        // across, not 24.
        const auto diameter = (float) getSliderThumbRadius (slider);
        g.setColour (thumbColour);
        g.fillEllipse (juce::Rectangle<float> (diameter, diameter).withCentre (threeValues ? thumbPoint : maxPoint));
    }

    if (twoValues || threeValues)
    {
        // The track is at most a quarter of this same thickness, so the smaller value is the track
        // itself: height 20 gives min (5, 8) = 5. Both pointers are therefore shifted back by the
        // same amount and centred on their positions.
        const auto sr = juce::jmin (track, (horizontal ? (float) height : (float) width) * 0.4f);
        if (horizontal)
        {
            // The minimum pointer lies above the centre line and the maximum pointer below it, so
            // both stay visible when the values meet. With y 0, height 40 and track 6 they cover 8
            // to 20 and 20 to 32. The limits keep them inside a slider too thin for that.
            drawPointer (g, minSliderPos - sr, juce::jmax (0.0f, (float) y + (float) height * 0.5f - track * 2.0f),
                         track * 2.0f, thumbColour, 2);
            drawPointer (g, maxSliderPos - track,
                         juce::jmin ((float) (y + height) - track * 2.0f, (float) y + (float) height * 0.5f),
                         track * 2.0f, thumbColour, 4);
        }
        else
        {
            // The same arrangement turned on its side: the minimum sits left of the centre line,
            // the maximum right of it.
            drawPointer (g, juce::jmax (0.0f, (float) x + (float) width * 0.5f - track * 2.0f), minSliderPos - track,
                         track * 2.0f, thumbColour, 1);
            drawPointer (g, juce::jmin ((float) (x + width) - track * 2.0f, (float) x + (float) width * 0.5f),
                         maxSliderPos - sr, track * 2.0f, thumbColour, 3);
        }
    }
}

// Gives one tick per 0.1 of value, both ends included, spread evenly from startX to endX. Every
// second tick is labelled, beginning with the second. For 0.5 to 1.0 over 0 to 100 there are 5
// steps and 6 ticks, 20 px apart, with labels at 0.6, 0.8 and 1.0.
std::vector<AppLookAndFeel::TempoTick> AppLookAndFeel::getTempoTicks (double minimum, double maximum, float startX,
                                                                      float endX)
{
    std::vector<TempoTick> ticks;
    // The small addition guards the truncating cast: 0.3 - 0.2 comes out just under 0.1 in binary
    // and would otherwise count as 0 steps instead of 1.
    const int steps = (int) ((maximum - minimum) * 10.0 + 1.0e-6);
    // Also keeps the division below away from zero. Equal ends are let through and put every tick
    // at the same x.
    if (steps <= 0 || endX < startX)
        return ticks;

    // Positions are computed from the step count rather than summed, so the last tick is not lost to
    // rounding; the values count in hundredths as whole numbers for the same reason.
    const float step = (endX - startX) / (float) steps;
    // Rounded because the product can fall just short: 0.29 * 100 is slightly under 29 and a plain
    // cast would give 28.
    int hundredths = (int) std::round (minimum * 100.0);
    bool shortTick = true;
    for (int i = 0; i <= steps; ++i)
    {
        ticks.push_back ({ startX + step * (float) i, hundredths * 0.01, ! shortTick });
        shortTick = ! shortTick;
        hundredths += 10;
    }
    return ticks;
}

// Paints back to front: track, filled part, ticks with labels, then the pointer on top. The
// minimum and maximum positions and the style are not used, as a tempo slider shows one value.
void AppLookAndFeel::drawTempoSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float,
                                      float, juce::Slider::SliderStyle, juce::Slider& slider)
{
    const bool horizontal = slider.isHorizontal();
    const float track = detail::sliderTrackWidth (slider, width, height);
    const juce::Point<float> start (horizontal ? (float) x : (float) x + (float) width / 2.0f,
                                    horizontal ? (float) y + (float) height / 2.0f : (float) (y + height));
    const juce::Point<float> end (horizontal ? (float) (x + width) : (float) x + (float) width / 2.0f,
                                  horizontal ? (float) y + (float) height / 2.0f : (float) y);
    const juce::Point<float> thumb (horizontal ? sliderPos : (float) x + (float) width / 2.0f,
                                    horizontal ? (float) y + (float) height / 2.0f : sliderPos);

    juce::Path background;
    background.startNewSubPath (start);
    background.lineTo (end);
    g.setColour (slider.findColour (juce::Slider::backgroundColourId));
    g.strokePath (background, detail::roundedTrackStroke (track));

    const auto trackColour = slider.findColour (juce::Slider::trackColourId);
    // On a horizontal slider the gradient ends halfway along, so the right half has the lightest
    // colour throughout; on a vertical one it spans the full length.
    g.setGradientFill (juce::ColourGradient (trackColour.darker (1.9f), start, trackColour.brighter (0.2f),
                                             { (start.x + end.x) / 2.0f, end.y }, false));
    juce::Path value;
    value.startNewSubPath (start);
    value.lineTo (thumb);
    g.strokePath (value, detail::roundedTrackStroke (track));

    g.setColour (slider.findColour (ThemeColours::onSurface));
    // The label size follows the track: a 6 px track gives 13 px text.
    g.setFont (2.0f * track + 1.0f);
    for (const auto& tick : getTempoTicks (slider.getMinimum(), slider.getMaximum(), start.x, end.x))
    {
        // Only the line is cut to a whole pixel. The 50 px label box stays centred on the exact
        // position, and its top starts 1 px above the end of the long tick.
        const auto tickX = (float) (int) tick.x;
        g.drawLine (tickX, start.y, tickX, start.y + (tick.labelled ? 10.0f : 5.0f));
        // The cast to float sheds the tail that hundredths * 0.01 can leave, such as
        // 0.7000000000000001 for 70.
        if (tick.labelled)
            g.drawText (juce::String ((float) tick.value), juce::Rectangle<float> (tick.x - 25.0f, start.y + 9.0f, 50.0f, 3.0f * track),
                        juce::Justification::centred, false);
    }

    const auto b = tempoPointer.getBounds();
    // A copy is moved, because shifting tempoPointer itself would add up from one repaint to the
    // next.
    auto placed = tempoPointer;
    // For an outline whose bounds begin at 0, 0 this sets the middle of its bottom edge on the
    // thumb position: 12 by 16 px at (100, 40) covers x 94 to 106 and y 24 to 40.
    placed.applyTransform (juce::AffineTransform::translation (thumb.x - b.getWidth() / 2.0f, thumb.y - b.getHeight()));
    g.setColour (slider.findColour (juce::Slider::thumbColourId));
    g.fillPath (placed);

    // Passes on where the pointer was just painted, so the stored bounds are only as recent as the
    // last paint.
    setTempoThumbBounds (placed.getBounds(), (int) start.y);
}

// The sweep is fixed at three quarters of a turn; the start and end angles passed in are ignored.
// p is the position within that sweep, from 0 to 1.
void AppLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float p, float, float,
                                       juce::Slider& slider)
{
    // Leaves a 2 px margin on each side and stops at zero for components smaller than that.
    const float w = (float) juce::jmax (0, width - 4), h = (float) juce::jmax (0, height - 4);
    const float d = juce::jmin (w, h);
    const float cx = (float) x + 2.0f + w / 2.0f, cy = (float) y + 2.0f + h / 2.0f;
    // All sizes scale with the shorter side. At d = 100 the knob's radius is 39 and the arc's is
    // 46, so the 4 px arc covers 44 to 48 and leaves a gap around the knob.
    const float r = 0.39f * d, a = 0.46f * d;
    // The angle runs clockwise from the positive x axis, for use with cos and sin: p 0 points down
    // left (135 degrees), 0.5 straight up (270), 1 down right (405).
    const float v = juce::MathConstants<float>::pi * (0.75f + 1.5f * p);
    const float pi = juce::MathConstants<float>::pi;

    g.setColour (juce::Colour (0xff121212));
    g.fillEllipse ((float) x + 2.0f, (float) y + 2.0f, w, h);

    auto fill = slider.findColour (juce::Slider::rotarySliderFillColourId);
    // Greying the fill here dims both the value arc and the pointer, which share it.
    if (! slider.isEnabled())
        fill = fill.overlaidWith (juce::Colours::grey.withAlpha (0.6f));

    juce::Path backgroundArc;
    // addCentredArc counts from twelve o'clock, a quarter turn away from v, so 0.75 pi becomes
    // 1.25 pi. The value arc adds pi / 2 for the same reason.
    backgroundArc.addCentredArc (cx, cy, a, a, 0.0f, 1.25f * pi, 2.75f * pi, true);
    g.setColour (slider.findColour (juce::Slider::rotarySliderOutlineColourId).withAlpha (0.2f));
    g.strokePath (backgroundArc, detail::roundedTrackStroke (4.0f));

    if (p > 0.0f)
    {
        juce::Path valueArc;
        valueArc.addCentredArc (cx, cy, a, a, 0.0f, 1.25f * pi, v + pi / 2.0f, true);
        // The wider translucent pass goes first, so 1 px of it shows as a glow on each side of the
        // solid arc.
        g.setColour (fill.withAlpha (0.4f));
        g.strokePath (valueArc, detail::roundedTrackStroke (6.0f));
        g.setColour (fill);
        g.strokePath (valueArc, detail::roundedTrackStroke (4.0f));
    }

    const juce::Rectangle<float> knob (cx - r, cy - r, 2.0f * r, 2.0f * r);
    juce::ColourGradient body (juce::Colour (0xff2a2a2a), cx, cy - r, juce::Colour (0xff0f0f0f), cx, cy + r, false);
    body.addColour (0.45, juce::Colour (0xff1f1f1f));
    // The knob is built from overlapping layers: body, dark rim, faint light from the top left,
    // then a soft inner ring. The later ones are translucent, so their order affects the result.
    g.setGradientFill (body);
    g.fillEllipse (knob);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawEllipse (knob, 1.2f);
    g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.1f), knob.getTopLeft(),
                                             juce::Colours::white.withAlpha (0.0f), knob.getBottomRight(), false));
    g.fillEllipse (knob.reduced (1.0f));
    g.setColour (juce::Colours::black.withAlpha (0.22f));
    g.drawEllipse (knob.reduced (2.2f), 3.5f);

    // Runs from half the knob's radius to 88 percent of it: at d = 100 from 19.5 to 34.3 px off
    // the centre.
    const juce::Line<float> pointer (cx + std::cos (v) * r / 2.0f, cy + std::sin (v) * r / 2.0f,
                                     cx + std::cos (v) * 0.3432f * d, cy + std::sin (v) * 0.3432f * d);
    const float thickness = juce::jmax (2.0f, 0.039f * d);
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    // The dark copy, 1 px down and right, must come before the coloured line to lie under it as a
    // shadow.
    g.drawLine (pointer.getStartX() + 1.0f, pointer.getStartY() + 1.0f,
                pointer.getEndX() + 1.0f, pointer.getEndY() + 1.0f, thickness);
    g.setColour (fill.withAlpha (0.8f));
    g.drawLine (pointer, thickness);

    const auto text = juce::String (slider.getValue(), 2);
    // Text stops shrinking at 12 px, which is reached when d falls below about 73. It is drawn
    // last, so the pointer cannot cover it.
    g.setFont (juce::Font (juce::jmax (12.0f, 0.1638f * d), juce::Font::bold));
    g.setColour (juce::Colours::black.withAlpha (0.55f));
    g.drawFittedText (text, knob.translated (1.0f, 1.0f).toNearestInt(), juce::Justification::centred, 1);
    g.setColour (juce::Colour (0xffeaeaea).withAlpha (0.92f));
    g.drawFittedText (text, knob.toNearestInt(), juce::Justification::centred, 1);
}

juce::Label* AppLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The base class builds the complete label and this method only adjusts it.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    if (dynamic_cast<TempoSlider*> (&slider) != nullptr)
    {
        label->setName ("xxTempo");
        // Takes the thumb colour as it is now; changing it on the slider later does not alter this
        // label.
        label->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::thumbColourId));
    }
    return label;
}

// Paints the thumb alone, with no track behind it. thumbStart and thumbSize run along the bar's
// direction, so they replace y and height or x and width.
void AppLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                                    bool vertical, int thumbStart, int thumbSize, bool isMouseOver, bool)
{
    const auto thumb = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                                : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    const auto inset = thumb.toFloat().reduced (1.0f);
    auto colour = bar.findColour (juce::ScrollBar::thumbColourId);
    if (! isMouseOver)
        colour = colour.withAlpha (0.5f);

    g.setColour (colour);
    // The 1 px inset turns the default 8 px bar into a 6 px thumb, and the limits keep tiny thumbs
    // from getting a negative size.
    g.fillRoundedRectangle (inset.withWidth (juce::jmax (0.0f, inset.getWidth()))
                                .withHeight (juce::jmax (0.0f, inset.getHeight())),
                            4.0f);
}

int AppLookAndFeel::getDefaultScrollbarWidth()
{
    return 8;
}

void AppLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int w, int h, bool isVerticalBar,
                                                      bool isMouseOver, bool isMouseDragging)
{
    g.setColour (findColour (ThemeColours::surface1));
    g.fillRect (0, 0, w, h);

    // Dragging counts as well, since the mouse can leave the thin bar while it is being dragged.
    // The highlight leaves 1 px of surface colour along both long edges.
    if (isMouseOver || isMouseDragging)
    {
        g.setColour (findColour (ThemeColours::controlPrimary).darker (0.4f).withAlpha (0.5f));
        if (isVerticalBar)
            g.fillRect (1, 0, juce::jmax (0, w - 2), h);
        else
            g.fillRect (0, 1, w, juce::jmax (0, h - 2));
    }
}

// A progress from 0 to 1 is shown as a filled share. Other values, NaN included, mean that the
// amount is unknown and give moving stripes.
void AppLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                                      const juce::String& textToShow)
{
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.setColour (background);
    g.fillRoundedRectangle (bar.getLocalBounds().toFloat(), (float) (int) (0.5f * (float) height));

    if (progress >= 0.0 && progress <= 1.0)
    {
        g.setColour (foreground);
        g.fillRect (0.0f, 0.0f, (float) width * (float) progress, (float) height);
    }
    else if (width > 0 && height > 0)
    {
        // The clock drives the movement, one pixel every 15 ms, so no state is kept between
        // paints. The pattern repeats every 2 * height pixels, which makes the wrap invisible: at
        // height 20 that is 40 px or 600 ms. The height test above prevents a modulo by zero.
        const int offset = (int) ((juce::Time::getMillisecondCounter() / 15) % (juce::uint32) (2 * height));
        juce::Path stripes;
        const auto hf = (float) height;
        // Each stripe is as wide as the bar is high, with an equal gap, and leans left by one
        // height at the bottom. Going past the right edge by two heights fills the corner that the
        // slant would leave open.
        for (float sx = (float) -offset; sx < (float) (width + 2 * height); sx += 2.0f * hf)
            stripes.addQuadrilateral (sx, 0.0f, sx + hf, 0.0f, sx, hf, sx - hf, hf);

        juce::Image tile (juce::Image::ARGB, width, height, true);
        juce::Graphics (tile).fillAll (foreground);
        g.setTiledImageFill (tile, 0, 0, 0.85f);
        g.fillPath (stripes);
    }

    if (textToShow.isNotEmpty())
    {
        // The text can lie across filled and unfilled parts, so its colour has to stand out from
        // both.
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont ((float) height * 0.8f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
