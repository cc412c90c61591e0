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

void TimelineCommands::invokeLater (juce::CommandID commandID)
{
    if (auto* manager = getCommandManager())
        manager->invokeDirectly (commandID, true);
}

juce::CommandID TimelineCommands::getLaneViewCommand (int laneKind) noexcept
{
    static constexpr juce::CommandID commands[] = { timeSignatureTrack, sectionTrack,    chordTrack, noteTrack,
                                                    extControlTrack,    subSectionTrack, lyricTrack };
    return juce::isPositiveAndBelow (laneKind, 7) ? commands[laneKind] : 0;
}
