/*
 * Sets up a toggle button that shows one of two coloured circles, depending on its toggle state.
 * The button flips its own state on a click; what the state leads to is left to whoever handles
 * the click.
 */
#include "ui/workspace/EnableSendingMessagesButton.h"

EnableSendingMessagesButton::EnableSendingMessagesButton()
    : juce::DrawableButton ("Text", juce::DrawableButton::ImageOnButtonBackground)
{
    setTooltip (TRANS ("Enable/Disable sending of Midi and Osc messages"));
    setWantsKeyboardFocus (false);
    setClickingTogglesState (true);
    setSize (buttonSize, buttonSize);

    const auto sending = makeCircle (juce::Colour (0xFF32CD32));
    const auto stopped = makeCircle (juce::Colour (0xFFFF4500));
    // The fifth image is the one for the toggled-on state. The null ones make the button fall back
    // to the normal image.
    setImages (sending.get(), nullptr, nullptr, nullptr, stopped.get());
}

EnableSendingMessagesButton::~EnableSendingMessagesButton() = default;

std::unique_ptr<juce::Drawable> EnableSendingMessagesButton::makeCircle (juce::Colour colour)
{
    auto circle = std::make_unique<juce::DrawablePath>();
    juce::Path path;
    // The half pixel inset keeps the 1 px outline inside the button: the circle runs from 0.5 to
    // 15.5 and its stroke from 0 to 16.
    path.addEllipse (0.5f, 0.5f, (float) buttonSize - 1.0f, (float) buttonSize - 1.0f);
    circle->setPath (path);
    circle->setFill (colour);
    circle->setStrokeFill (colour.darker (0.8f));
    circle->setStrokeThickness (1.0f);
    return circle;
}
