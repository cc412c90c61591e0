#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace lyrevale::test
{
/** A command target that knows the commands it is given (in category "Test"), records every
    invocation in order and reports the commands listed in `disabled` as disabled.
*/
class RecordingCommandTarget : public juce::ApplicationCommandTarget
{
public:
    explicit RecordingCommandTarget (juce::Array<juce::CommandID> commandsToKnow) : commands (std::move (commandsToKnow)) {}

    juce::ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& result) override { result.addArray (commands); }

    void getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& info) override
    {
        info.setInfo ("Command " + juce::String::toHexString (id), {}, "Test", 0);
        info.setActive (!disabled.contains (id));
    }

    bool perform (const InvocationInfo& info) override
    {
        invoked.push_back (info.commandID);
        return true;
    }

    juce::Array<juce::CommandID> commands, disabled;
    std::vector<juce::CommandID> invoked;
};
} // namespace lyrevale::test
