#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class SpectrogramViewer;

/** The pitch viewer's scroll bar: the vertical bar calls the viewer's storeZoomStart when pressed
    and moves its visible rows (setVisibleTopRow) as it is dragged; a horizontal bar only scrolls.
*/
class ViewScrollbar : public juce::ScrollBar,
                      private juce::ScrollBar::Listener
{
public:
    ViewScrollbar (SpectrogramViewer& viewer, bool vertical);
    ~ViewScrollbar() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    SpectrogramViewer& viewer;
    const bool vertical;
};

/** The narrow strip at the right edge of the pitch viewer: a scroll bar over the pitch rows, a zoom
    slider (bottom end 1.0 = all 88 keys, top end rangeStart = zoomed in) and a small button "A"
    that fits the active notes. A horizontal layout (without the button) exists too. The viewer
    owns it and updates it; message thread only.
*/
class ViewScrollbarWithZoom : public juce::Component,
                              private juce::Slider::Listener
{
public:
    ViewScrollbarWithZoom (SpectrogramViewer& viewer, bool vertical, double rangeEnd, double rangeStart);
    ~ViewScrollbarWithZoom() override;

    ViewScrollbar& getScrollbar() noexcept { return scrollbar; }
    juce::Slider& getSlider() noexcept { return slider; }
    juce::TextButton& getFitButton() noexcept { return fitButton; }

    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

private:
    void sliderValueChanged (juce::Slider* changed) override;

    SpectrogramViewer& viewer;
    ViewScrollbar scrollbar;
    juce::Slider slider;
    juce::TextButton fitButton { "A" };
    const bool vertical;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewScrollbarWithZoom)
};
