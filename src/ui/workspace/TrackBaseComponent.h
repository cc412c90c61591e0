#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Base of every timeline lane: a component that is also a command target, so that each lane
    answers for its own command ids. The four command-target operations stay for the lane to write.
*/
class TrackBaseComponent : public juce::Component, public juce::ApplicationCommandTarget
{
public:
    TrackBaseComponent() = default;
    ~TrackBaseComponent() override = default;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackBaseComponent)
};
