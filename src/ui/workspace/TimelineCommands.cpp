#include "ui/workspace/TimelineCommands.h"

#include "document/AppContext.h"

juce::ApplicationCommandManager* TimelineCommands::getCommandManager()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getCommandManager() : nullptr;
}

void TimelineCommands::invokeToggleLoop()
{
    if (auto* manager = getCommandManager())
        manager->invokeDirectly (toggleLoop, true);
}
