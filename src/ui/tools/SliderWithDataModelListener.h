#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider bound to one float property of a data model: moving it writes the model's cached
    value (without undo), a change of the property moves it without echoing back.
*/
class SliderWithDataModelListener : private juce::ValueTree::Listener
{
public:
    SliderWithDataModelListener (juce::CachedValue<float>& value, juce::Range<float> range, float interval,
                                 float skewFactor, const juce::String& name, const juce::String& textSuffix);
    ~SliderWithDataModelListener() override;

    juce::Slider slider;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    juce::ValueTree watchedTree;
    juce::CachedValue<float>& boundValue;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SliderWithDataModelListener)
};
