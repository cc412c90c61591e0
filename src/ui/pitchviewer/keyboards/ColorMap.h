#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

/** A colour lookup table for spectrogram pictures, kept as a one-row ARGB image (pixel x is entry
    x). Built from (red, green, blue) float triples in 0..1, each channel × 255 to the nearest
    integer, opaque.

    Two maps are built in and shared: map 0, a nine-colour ramp from dark blue to dark red, and
    map 1, matplotlib's 256-entry plasma. They are made on the first request and live until
    releaseSharedMaps (a holder keeps its map alive after that). Message thread only.
*/
class ColorMap : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ColorMap>;

    ColorMap();

    /** A map from numFloats floats (a multiple of three) read as triples. */
    ColorMap (const float* table, int numFloats);
    ~ColorMap() override;

    /** Replaces the table; the old image goes first. */
    void setColors (const float* table, int numFloats);

    const juce::Image* getImage() const noexcept { return image.get(); }
    int getNumEntries() const noexcept { return image != nullptr ? image->getWidth() : 0; }

    /** The entry for a value in 0..maxValue: x = integer part of (width - 1) × value / max(maxValue,
        0.00001), no interpolation; transparent black outside the table or without one.
    */
    juce::Colour lookUp (double value, double maxValue) const;

    /** Shared map 0 (the ramp) or 1 (plasma), made on the first request. */
    static Ptr getSharedMap (int index);

    /** Lets go of both shared maps, in index order. */
    static void releaseSharedMaps();

private:
    std::unique_ptr<juce::Image> image;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorMap)
};
