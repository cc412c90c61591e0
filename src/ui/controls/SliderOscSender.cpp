#include "ui/controls/SliderOscSender.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "remote/ControllersDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"

namespace detail
{
static juce::String& paramBeingDragged()
{
    static juce::String name;
    return name;
}

/** Remembers the dragged parameter and tells the OSC receiver, which then leaves it to the user. */
static void setDraggedParam (const juce::String& name)
{
    paramBeingDragged() = name;
    if (auto* context = AppContext::getInstance())
        if (auto* controllers = context->getDataModelStore().tryGet<ControllersDataModel>())
            if (auto* receiver = controllers->getOscReceiver())
                receiver->setParamBeingDragged (name);
}
} // namespace detail

SliderOscSender::SliderOscSender (const juce::String& parameterName) : oscParameterName (parameterName)
{
    onDragStart = [this]
    {
        JUCE_ASSERT_MESSAGE_THREAD
        detail::setDraggedParam (oscParameterName);
    };
    onDragEnd = []
    {
        JUCE_ASSERT_MESSAGE_THREAD
        detail::setDraggedParam ({});
    };
}

SliderOscSender::~SliderOscSender()
{
    // A slider deleted in the middle of a drag must not leave its parameter blocked.
    if (isMouseButtonDown() && detail::paramBeingDragged() == oscParameterName)
        detail::setDraggedParam ({});
}

juce::String SliderOscSender::getParamBeingDragged()
{
    return detail::paramBeingDragged();
}

void SliderOscSender::setParamBeingDragged (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    detail::setDraggedParam (name);
}
