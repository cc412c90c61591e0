#include "ui/widgets/KeyListenerForwarder.h"

KeyListenerForwarder::KeyListenerForwarder (juce::Component* initialTarget)
    : target (initialTarget)
{
}

KeyListenerForwarder::~KeyListenerForwarder() = default;

void KeyListenerForwarder::setTarget (juce::Component* newTarget)
{
    target = newTarget;
}

bool KeyListenerForwarder::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // A listener or a component may delete components (a command can close a window), so every
    // step checks that the component it is about to use still exists.
    for (juce::Component::SafePointer<juce::Component> current (target.getComponent()); current != nullptr;)
    {
        if (auto* source = dynamic_cast<Source*> (current.getComponent()))
        {
            const auto listeners = source->getForwardedKeyListeners();
            for (int i = listeners.size(); --i >= 0;)
            {
                if (listeners.getUnchecked (i)->keyPressed (key, current.getComponent()))
                    return true;

                if (current == nullptr)
                    return false;
            }
        }

        if (current->keyPressed (key))
            return true;

        if (current == nullptr)
            return false;

        current = current->getParentComponent();
    }

    return false;
}

bool KeyListenerForwarder::keyStateChanged (bool isKeyDown, juce::Component*)
{
    if (auto* component = target.getComponent())
        return component->keyStateChanged (isKeyDown);
    return false;
}
