#include "ui/controls/TempoSlider.h"

#include "ui/lookandfeel/AppLookAndFeel.h"

TempoSlider::TempoSlider (const juce::Value& value) : SliderOscSender ("speed")
{
    setRange (0.1, 2.0, 0.01);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, 30, 20);
    setDoubleClickReturnValue (true, 1.0);
    getValueObject().referTo (value);

    valueBox = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;
    if (valueBox != nullptr)
        juce::Desktop::getInstance().getAnimator().fadeOut (valueBox, 0);
}

TempoSlider::~TempoSlider() = default;

void TempoSlider::mouseEnter (const juce::MouseEvent& e)
{
    SliderOscSender::mouseEnter (e);
    if (valueBox != nullptr)
        juce::Desktop::getInstance().getAnimator().fadeIn (valueBox, 200);
}

void TempoSlider::mouseExit (const juce::MouseEvent& e)
{
    SliderOscSender::mouseExit (e);
    if (valueBox != nullptr && ! valueBox->hasKeyboardFocus (true))
        juce::Desktop::getInstance().getAnimator().fadeOut (valueBox, 200);
}

void TempoSlider::mouseDown (const juce::MouseEvent& e)
{
    const auto position = e.position;
    mouseDownOnThumb = lastThumbBounds.getX() <= position.x && position.x < lastThumbBounds.getRight()
                       && lastThumbBounds.getY() <= position.y && position.y < lastThumbBounds.getBottom();
    mouseDownPosition = e.getPosition();
    SliderOscSender::mouseDown (e);
}

void TempoSlider::mouseUp (const juce::MouseEvent& e)
{
    mouseDownOnThumb = false;
    SliderOscSender::mouseUp (e);
}

void TempoSlider::lookAndFeelChanged()
{
    // The slider's own handling rebuilds the value box (it also runs when the text box style is set),
    // so the pointer to the box is read again after it.
    SliderOscSender::lookAndFeelChanged();
    valueBox = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;
}

void TempoSlider::resized()
{
    // The slider's own layout puts the value box at its right end (it runs again whenever the
    // slider is laid out, as when its bottom tab is shown again): it goes back over the pointer.
    SliderOscSender::resized();
    placeValueBox();
}

void TempoSlider::placeValueBox()
{
    if (valueBox == nullptr || lastThumbBounds.isEmpty())
        return;

    valueBox->setTopLeftPosition (
        (int) (lastThumbBounds.getX() + lastThumbBounds.getWidth() * 0.5f - (float) valueBox->getWidth() / 2.0f),
        (int) (lastThumbBounds.getY() - (float) valueBox->getHeight()));
}

double TempoSlider::snapValue (double attemptedValue, DragMode dragMode)
{
    const auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel());
    const int scaleTop = appLookAndFeel != nullptr ? appLookAndFeel->getTempoTrackLine() : 0;

    if (mouseDownOnThumb || mouseDownPosition.y - 2 < scaleTop || dragMode != absoluteDrag)
        return attemptedValue;

    const int n = (int) ((attemptedValue - getMinimum()) * 10.0 + 0.5);
    return getMinimum() + n * (double) 0.1f;
}

void TempoSlider::paint (juce::Graphics& g)
{
    SliderOscSender::paint (g);

    const auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel());
    if (appLookAndFeel == nullptr || valueBox == nullptr)
        return;

    lastThumbBounds = appLookAndFeel->getTempoThumbBounds();
    placeValueBox();
}
