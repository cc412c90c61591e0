/*
 * Lays out and paints one mixer strip and passes the user's changes to a single listener. Fader
 * moves arrive through the slider listener callback, while the balance slider and the two buttons
 * use callbacks of their own; a report goes out only while a listener is set. Balances set by the
 * program pass through setBalance, which keeps the unrounded number for the balance callback to
 * hand back.
 */
#include "ui/controls/TrackMixComponent.h"

#include "ui/lookandfeel/AppLookAndFeel.h"

TrackMixComponent::TrackMixComponent()
{
    soloButton.setClickingTogglesState (true);
    muteButton.setClickingTogglesState (true);

    panSlider.setRange (-1.0, 1.0, 0.01);
    panSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    panSlider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, 50, 20);
    panSlider.setDoubleClickReturnValue (true, 0.0);
    panSlider.setPopupDisplayEnabled (true, true, nullptr, 2000);

    addAndMakeVisible (volumeFader);
    addAndMakeVisible (panSlider);
    addAndMakeVisible (soloButton);
    addAndMakeVisible (muteButton);

    volumeFader.addListener (this);
    panSlider.addListener (this);

    panSlider.onValueChange = [this]
    {
        if (stripListener == nullptr)
            return;

        auto balance = panSlider.getValue();
        // The slider snaps with the same limits and step, so an exact comparison works. A held
        // balance of 0.333 shows as 0.33: a callback at 0.33 reports 0.333, one at 0.34 reports
        // 0.34.
        const juce::NormalisableRange<double> steps (panSlider.getMinimum(), panSlider.getMaximum(),
                                                     panSlider.getInterval());
        if (balance == steps.snapToLegalValue (shownBalance))
            balance = shownBalance;
        stripListener->trackPanChanged (getTrackIndex(), balance);
    };
    soloButton.onClick = [this]
    {
        if (stripListener != nullptr)
            stripListener->trackSoloChanged (getTrackIndex(), soloButton.getToggleState());
    };
    muteButton.onClick = [this]
    {
        if (stripListener != nullptr)
            stripListener->trackMuteChanged (getTrackIndex(), muteButton.getToggleState());
    };
}

TrackMixComponent::~TrackMixComponent()
{
    volumeFader.removeListener (this);
    panSlider.removeListener (this);
}

void TrackMixComponent::setLabelText (const juce::String& text)
{
    if (text == labelText)
        return;

    labelText = text;
    repaint();
}

void TrackMixComponent::setStripColour (juce::Colour colour)
{
    if (colour == stripColour)
        return;

    stripColour = colour;
    repaint();
}

void TrackMixComponent::setBalance (double balance, juce::NotificationType notification)
{
    // Stored before the slider moves, because a synchronous notification runs onValueChange inside
    // setValue and compares against this number.
    shownBalance = balance;
    panSlider.setValue (balance, notification);
}

void TrackMixComponent::resetControls (juce::NotificationType notification)
{
    // JUCE notifies only when a slider's value changes, so a fader already at 1.0 reports nothing
    // here.
    volumeFader.setValue (1.0, notification);
    setBalance (0.0, notification);
    muteButton.setToggleState (false, juce::dontSendNotification);
    soloButton.setToggleState (false, juce::dontSendNotification);
}

void TrackMixComponent::sliderValueChanged (juce::Slider* slider)
{
    // The balance reaches the listener through the slider's own value callback.
    if (slider == &volumeFader && stripListener != nullptr)
        stripListener->trackVolumeChanged (getTrackIndex(), (float) volumeFader.getValue());
}

void TrackMixComponent::resized()
{
    const auto bounds = getLocalBounds();
    const int x = bounds.getX();
    const int w = juce::jmax (0, bounds.getWidth() - 10);
    const int h = juce::jmax (0, bounds.getHeight() - 10);

    // Each row takes its height from what is left, so a strip that is too short shrinks the fader
    // first and no height turns negative. At 80 x 300 the buttons get 33 to 55, the balance slider
    // 62 to 92 and the fader 98 to 295.
    const int labelHeight = juce::jmin (h, 24);
    const int buttonRow = juce::jmin (h - labelHeight, 30);
    const int rowTop = bounds.getY() + 5 + labelHeight;
    const int buttonTop = rowTop + 4;
    const int buttonHeight = juce::jmax (0, buttonRow - 8);
    const int half = w / 2;

    if (soloButton.isVisible())
    {
        soloButton.setBounds (x + 9, buttonTop, juce::jmax (0, half - 8), buttonHeight);
        muteButton.setBounds (x + 9 + half, buttonTop, juce::jmax (0, w - half - 8), buttonHeight);
    }
    else
    {
        // Without the solo button the mute button keeps its width and moves to the middle: in a
        // strip 80 wide it spans 27 to 54.
        muteButton.setBounds (x + 5 + half - half / 2 + 4, buttonTop, juce::jmax (0, half - 8), buttonHeight);
    }

    int y = rowTop + buttonRow;
    int remaining = h - labelHeight - buttonRow;

    const int panGap = juce::jmin (remaining, 3);
    y += panGap;
    remaining -= panGap;
    const int panHeight = juce::jmin (remaining, 30);
    panSlider.setBounds (x + 5, y, w, panHeight);
    y += panHeight;
    remaining -= panHeight;

    const int faderGap = juce::jmin (remaining, 6);
    y += faderGap;
    remaining -= faderGap;
    volumeFader.setBounds (x + 5, y, w, juce::jmax (0, remaining));
}

void TrackMixComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds();

    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        appLookAndFeel->drawPanelGradient (g, bounds.toFloat(), 1.0f);
    else
        g.fillAll (findColour (juce::ResizableWindow::backgroundColourId));

    const auto band = bounds.withHeight (juce::jmin (bounds.getHeight(), 24));
    g.setColour (stripColour);
    g.fillRect (band);

    // Full contrast gives opaque black or white, whichever stands out from the band's brightness.
    g.setColour (stripColour.contrasting (1.0f));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawFittedText (labelText, band, juce::Justification::centred, 1);
}
