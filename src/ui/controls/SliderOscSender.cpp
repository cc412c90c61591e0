#include "ui/controls/SliderOscSender.h"

namespace detail
{
static juce::String& paramBeingDragged()
{
    static juce::String name;
    return name;
}
} // namespace detail

SliderOscSender::SliderOscSender (const juce::String& parameterName) : oscParameterName (parameterName)
{
    onDragStart = [this]
    {
        JUCE_ASSERT_MESSAGE_THREAD
        detail::paramBeingDragged() = oscParameterName;
    };
    onDragEnd = []
    {
        JUCE_ASSERT_MESSAGE_THREAD
        detail::paramBeingDragged() = juce::String();
    };
}

SliderOscSender::~SliderOscSender()
{
    // A slider deleted in the middle of a drag must not leave its parameter blocked.
    if (isMouseButtonDown() && detail::paramBeingDragged() == oscParameterName)
        detail::paramBeingDragged() = juce::String();
}

juce::String SliderOscSender::getParamBeingDragged()
{
    return detail::paramBeingDragged();
}

void SliderOscSender::setParamBeingDragged (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    detail::paramBeingDragged() = name;
}
