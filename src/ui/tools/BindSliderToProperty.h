#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Binds a slider two-way to the tree property behind a model's cached value: moving the slider
    writes the property, a property change moves the slider. A property the tree does not hold yet
    is first written with the cached value's default (without undo): a slider bound to a missing
    property would read it as 0 and write its range's nearest value back (a speed of 0.1, a volume
    of 0).
*/
template <typename Type>
void bindSliderToProperty (juce::Slider& slider, juce::CachedValue<Type>& value)
{
    auto tree = value.getValueTree();

    if (!tree.hasProperty (value.getPropertyID()))
        tree.setProperty (value.getPropertyID(), juce::VariantConverter<Type>::toVar (value.get()), nullptr);

    slider.getValueObject().referTo (value.getPropertyAsValue());
}
