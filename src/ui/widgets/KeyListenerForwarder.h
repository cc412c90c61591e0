#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Passes the keys that a tool window does not use on to the main window, so that the application's
    key commands keep working while the tool window has the keyboard focus.

    Added as a key listener of the tool window. A key is offered to the target and then to each of
    its parents in turn: first to that component's key listeners (newest first), then to the
    component itself; the walk ends at the first that uses it. The framework keeps a component's key
    listeners to itself, so a component whose listeners should hear forwarded keys names them
    through KeyListenerForwarder::Source (the main window does, for its command key mappings).

    Message thread only.
*/
class KeyListenerForwarder : public juce::KeyListener
{
public:
    /** A component that lists the key listeners it has added, oldest first. */
    class Source
    {
    public:
        virtual ~Source() = default;
        virtual juce::Array<juce::KeyListener*> getForwardedKeyListeners() const = 0;
    };

    /** Without a target (nullptr) nothing is passed on. */
    explicit KeyListenerForwarder (juce::Component* target = nullptr);
    ~KeyListenerForwarder() override;

    void setTarget (juce::Component* newTarget);
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    /** True when the target, one of its parents or one of their key listeners used the key. */
    bool keyPressed (const juce::KeyPress& key, juce::Component* originatingComponent) override;

    /** The target's own answer; false without a target. */
    bool keyStateChanged (bool isKeyDown, juce::Component* originatingComponent) override;

private:
    juce::Component::SafePointer<juce::Component> target;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyListenerForwarder)
};
