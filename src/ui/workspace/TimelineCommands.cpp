/*
 * Passes commands from the timeline to the application by two routes: through the command manager,
 * asynchronously, or through an installed handler that is called directly with a time.
 */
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

namespace detail
{
// A function-local static is created on first use, so installing a handler does not depend on the
// initialisation order of other globals.
static std::function<void (juce::CommandID, double)>& viewScrollingHandler()
{
    static std::function<void (juce::CommandID, double)> handler;
    return handler;
}
} // namespace detail

void TimelineCommands::setViewScrollingHandler (std::function<void (juce::CommandID, double)> handler)
{
    detail::viewScrollingHandler() = std::move (handler);
}

bool TimelineCommands::applyViewScrolling (juce::CommandID commandID, double seconds)
{
    const auto& handler = detail::viewScrollingHandler();
    // The result tells the caller whether a handler took the command.
    if (handler == nullptr)
        return false;

    handler (commandID, seconds);
    return true;
}

juce::CommandID TimelineCommands::getLaneViewCommand (int laneKind) noexcept
{
    // The order must match the lane kinds: kind 2 gives chordTrack, while -1 and 7 fail the range
    // check and give 0.
    static constexpr juce::CommandID commands[] = { timeSignatureTrack, sectionTrack,    chordTrack, noteTrack,
                                                    extControlTrack,    subSectionTrack, lyricTrack };
    return juce::isPositiveAndBelow (laneKind, 7) ? commands[laneKind] : 0;
}
