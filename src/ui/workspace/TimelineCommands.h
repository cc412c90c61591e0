#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application commands the timeline lanes invoke or list, under the ids of the application's
    command table (which the app layer checks), and the lanes' way of invoking them through the
    application's command manager.
*/
struct TimelineCommands
{
    static constexpr juce::CommandID toggleLoop = 0x300050;
    static constexpr juce::CommandID zoomToFitLoop = 0x300078;
    static constexpr juce::CommandID halveBpm = 0x301020;
    static constexpr juce::CommandID doubleBpm = 0x301021;
    static constexpr juce::CommandID shiftBeatsLeft = 0x301022;
    static constexpr juce::CommandID shiftBeatsRight = 0x301023;
    static constexpr juce::CommandID modifyBarsInLoop = 0x301026;

    /** The application's command manager, or nullptr before there is one. */
    static juce::ApplicationCommandManager* getCommandManager();

    /** Invokes "Toggle Loop" asynchronously; nothing without a command manager. */
    static void invokeToggleLoop();
};
