/*
 * Turns movements of a scroll bar and a zoom slider into calls on the pitch viewer. A vertical
 * strip passes the bar's new start on as the top row and the slider's value as the zoom, while a
 * horizontal one moves without telling the viewer. Both classes keep a reference to the viewer,
 * which must outlive them. The layout gives the button its space first, then the slider, and
 * leaves the rest to the bar.
 */
#include "ui/pitchviewer/ViewScrollbarWithZoom.h"

#include "ui/pitchviewer/SpectrogramViewer.h"

ViewScrollbar::ViewScrollbar (SpectrogramViewer& owner, bool isVertical)
    : juce::ScrollBar (isVertical)
    , viewer (owner)
    , vertical (isVertical)
{
    // The bar listens to itself, so its own movements arrive in scrollBarMoved.
    addListener (this);
}

ViewScrollbar::~ViewScrollbar()
{
    removeListener (this);
}

void ViewScrollbar::mouseDown (const juce::MouseEvent& event)
{
    // Comes before the base class handles the press, since a click beside the thumb can already
    // move the range.
    if (vertical)
        viewer.storeZoomStart();
    juce::ScrollBar::mouseDown (event);
}

void ViewScrollbar::mouseUp (const juce::MouseEvent& event)
{
    juce::ScrollBar::mouseUp (event);
}

void ViewScrollbar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    if (vertical)
        viewer.setVisibleTopRow (newRangeStart);
}

//==============================================================================
ViewScrollbarWithZoom::ViewScrollbarWithZoom (SpectrogramViewer& owner, bool isVertical, double rangeEnd,
                                              double rangeStart)
    : viewer (owner)
    , scrollbar (owner, isVertical)
    , vertical (isVertical)
{
    scrollbar.setAutoHide (false);

    // Position p (0 at the bottom or left) maps to rangeEnd, 1 to rangeStart: the bottom shows all keys.
    const auto a = rangeStart, b = rangeEnd;
    // The captured ends are used because the range itself must run upwards. With rangeStart 0.2
    // and rangeEnd 1.0, position 0.5 gives -0.8 * 0.5 + 1.0 = 0.6, and back (0.6 - 1.0) / -0.8 =
    // 0.5. Equal ends give position 0 instead of a division by zero.
    slider.setNormalisableRange (juce::NormalisableRange<double> (
        juce::jmin (a, b), juce::jmax (a, b),
        [a, b] (double, double, double p) { return (a - b) * p + b; },
        [a, b] (double, double, double value) { return a != b ? (value - b) / (a - b) : 0.0; }));
    slider.setDoubleClickReturnValue (true, 1.0);
    slider.setSliderStyle (isVertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setTooltip ("Zoom in/out");
    // Set silently and before the listener is added, so the viewer gets no zoom call during
    // construction.
    slider.setValue (1.0, juce::dontSendNotification);
    slider.addListener (this);

    addAndMakeVisible (slider);
    addAndMakeVisible (scrollbar);
    if (vertical)
        addAndMakeVisible (fitButton);
}

ViewScrollbarWithZoom::~ViewScrollbarWithZoom()
{
    slider.removeListener (this);
}

void ViewScrollbarWithZoom::sliderValueChanged (juce::Slider* changed)
{
    if (changed == &slider && vertical)
        viewer.setVerticalZoom (slider.getValue());
}

void ViewScrollbarWithZoom::resized()
{
    auto area = getLocalBounds();
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (vertical)
    {
        const int buttonHeight = juce::jmin (h, 16);
        fitButton.setBounds (x - 2, y + h - buttonHeight, w + 4, buttonHeight);
        const int remaining = h - buttonHeight;
        // A height of 200 gives the button 16, the slider 60 and the bar 124. At 90 the slider
        // would get 27, too little, so it is hidden and the bar gets 74.
        const int length = juce::jmin (juce::roundToInt (0.3 * h), 70);
        const bool showSlider = length > 28;
        slider.setVisible (showSlider);
        const int sliderHeight = showSlider ? juce::jmin (remaining, length) : 0;
        if (showSlider)
            slider.setBounds (x - 2, y + remaining - sliderHeight, w + 4, sliderHeight);
        scrollbar.setBounds (x + 2, y, w - 4, remaining - sliderHeight);
    }
    else
    {
        const int length = juce::jmin (juce::roundToInt (0.3 * w), 70);
        const bool showSlider = length > 28;
        slider.setVisible (showSlider);
        const int sliderWidth = showSlider ? juce::jmin (w, length) : 0;
        if (showSlider)
            slider.setBounds (x + w - sliderWidth, y - 2, sliderWidth, h + 4);
        scrollbar.setBounds (x, y + 2, w - sliderWidth, h - 4);
    }
}

void ViewScrollbarWithZoom::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colours::black.withAlpha (0.8f));
}

void ViewScrollbarWithZoom::paintOverChildren (juce::Graphics& g)
{
    if (!vertical)
        return;
    // The button reaches 2 pixels past the strip on both sides, so the frame is cut to the visible
    // part.
    const auto frame = fitButton.getBounds().getIntersection (getLocalBounds()).toFloat().reduced (0.5f);
    g.setColour (fitButton.findColour (juce::TextButton::buttonOnColourId).withAlpha (0.5f));
    g.drawRoundedRectangle (frame, 2.0f, 1.0f);
}
