#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_osc/juce_osc.h>

#include <optional>
#include <unordered_map>

/** The application commands that an OSC client triggers by name ("/zoomIn", "/metronomeEnable"): a
    fixed table from OSC names (exact, case-sensitive) to command ids, and the rule that fires them.

    Toggle-type commands take an explicit on/off state: they are invoked with the invocation method
    `explicitStateInvocation`, the state in the invocation's isKeyDown flag. Message thread only.
*/
class OscCommandNames
{
public:
    /** The invocation method that carries an explicit state (the application's commands know it). */
    static constexpr int explicitStateInvocation = 99;

    /** "Start Playing" and "Pause playing", which the "play" parameter invokes. */
    static constexpr juce::CommandID startPlaying = 0x301909;
    static constexpr juce::CommandID pausePlaying = 0x300034;

    OscCommandNames();

    /** The command id of an OSC name; nothing for a name not in the table. */
    std::optional<juce::CommandID> find (const juce::String& name) const;

    int size() const noexcept { return (int) table.size(); }

    /** Every name with its id (in no particular order). */
    const std::unordered_map<juce::String, juce::CommandID>& getTable() const noexcept { return table; }

    /** Commands whose handlers take an explicit on/off state. */
    static bool isToggleCommand (juce::CommandID id) noexcept;

    /** Fires a command of the table for a received message: a toggle-type command fires with the
        state of the first argument (as an integer, not 0 = on) when the message has an argument or
        its address holds "toggle" (any case); another command fires when the message has no argument
        or its state is on. Returns true when the command was invoked.
    */
    static bool fire (juce::ApplicationCommandManager& commands, juce::CommandID id, const juce::OSCMessage& message);

    /** Invokes a command asynchronously, plainly or with an explicit state; nothing (false) when the
        manager finds no target for it or its target reports it disabled.
    */
    static bool invoke (juce::ApplicationCommandManager& commands, juce::CommandID id,
                        std::optional<bool> explicitState);

private:
    std::unordered_map<juce::String, juce::CommandID> table;
};
