#include "ui/controls/TempoSlider.h"

#include "ui/lookandfeel/AppLookAndFeel.h"

TempoSlider::TempoSlider (const juce::Value& value) : SliderOscSender ("speed")
{
    setRange (0.1, 2.0, 0.01);
    setSliderStyle (juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::TextBoxRight, false, 30, 20);
    setDoubleClickReturnValue (true, 1.0);
    getValueObject().referTo (value);

    adoptValueBox();
}

TempoSlider::~TempoSlider()
{
    if (valueBox != nullptr)
        valueBox->removeMouseListener (&boxExitWatcher);
}

void TempoSlider::mouseEnter (const juce::MouseEvent& e)
{
    SliderOscSender::mouseEnter (e);
    if (valueBox != nullptr)
        juce::Desktop::getInstance().getAnimator().fadeIn (valueBox, 200);
}

void TempoSlider::mouseExit (const juce::MouseEvent& e)
{
    SliderOscSender::mouseExit (e);
    fadeOutValueBoxUnlessWanted();
}

void TempoSlider::fadeOutValueBoxUnlessWanted()
{
    // Moving onto the box (it sits over the pointer) leaves the slider but not its area; the box's
    // own exit comes later.
    if (valueBox != nullptr && valueBox->isVisible() && ! isValueBeingTyped() && ! isMouseOver (true))
        juce::Desktop::getInstance().getAnimator().fadeOut (valueBox, 200);
}

bool TempoSlider::isValueBeingTyped() const
{
    const auto* label = dynamic_cast<const juce::Label*> (valueBox.getComponent());
    return label != nullptr && label->isBeingEdited();
}

void TempoSlider::adoptValueBox()
{
    valueBox = getNumChildComponents() > 0 ? getChildComponent (0) : nullptr;
    if (valueBox == nullptr)
        return;

    // A value typed into the box is finished when its editor closes: with the mouse gone by then,
    // the box goes with it.
    if (auto* label = dynamic_cast<juce::Label*> (valueBox.getComponent()))
        label->onEditorHide = [this] { fadeOutValueBoxUnlessWanted(); };
    valueBox->addMouseListener (&boxExitWatcher, false);

    // The box shows only while the mouse is over the slider or a value is typed into it; one made
    // anew (for a new theme) starts as the old one was.
    if (! isMouseOver (true))
        valueBox->setVisible (false);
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
    adoptValueBox();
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
