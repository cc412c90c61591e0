/*
 * Keeps a slider and one float property of a value tree in step in both directions. A move of the
 * slider runs onValueChange, which writes the cached value without undo; a change of the property
 * arrives through the tree listener and is set on the slider silently, so neither side answers the
 * other.
 */
#include "ui/tools/SliderWithDataModelListener.h"

SliderWithDataModelListener::SliderWithDataModelListener (juce::CachedValue<float>& value, juce::Range<float> range,
                                                          float interval, float skewFactor,
                                                          const juce::String& nameToUse,
                                                          const juce::String& textSuffix)
    : watchedTree (value.getValueTree())
    , boundValue (value)
    , name (nameToUse)
{
    slider.setName (name);
    slider.setNormalisableRange ({ (double) range.getStart(), (double) range.getEnd(), (double) interval,
                                   (double) skewFactor, false });
    slider.setSize (40, 200);

    if (textSuffix.isNotEmpty())
        slider.setTextValueSuffix (textSuffix);

    // The asynchronous notification arrives after the callback below has been installed.
    slider.setValue (boundValue.get(), juce::sendNotificationAsync);
    slider.onValueChange = [this] {
        const auto v = (float) slider.getValue();

        // An equal value is still written while the tree lacks the property, so that a default
        // becomes stored.
        if (v != boundValue.get() || !watchedTree.hasProperty (boundValue.getPropertyID()))
            boundValue.setValue (v, nullptr);
    };
    watchedTree.addListener (this);
}

SliderWithDataModelListener::~SliderWithDataModelListener()
{
    watchedTree.removeListener (this);
}

void SliderWithDataModelListener::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == watchedTree && property == boundValue.getPropertyID())
        slider.setValue ((float) tree.getProperty (property), juce::dontSendNotification);
}
