#pragma once

#include "ui/pitchviewer/ViewableLayer.h"

/** An image layer of the pitch viewer: a coloured picture with transparency, one row per frequency
    bin (highest at the top) and one column per time step, with the MIDI note of every row. The
    viewer stretches the picture over the whole song and merges it into its composite picture.
*/
class SpectrogramBase : public ViewableLayer
{
public:
    using ViewableLayer::ViewableLayer;
    ~SpectrogramBase() override = default;

    bool hasImage() const override { return true; }
    std::shared_ptr<juce::Image> getImage() override { return picture; }

    virtual int getNumBins() const = 0;
    virtual int getBinsPerSemitone() const = 0;

    /** The column of a time in seconds: the nearest column, never below 0. */
    virtual int timeToColumn (double seconds) const = 0;

    virtual double getSecondsPerColumn() const = 0;
    virtual bool isLive() const { return false; }

protected:
    std::shared_ptr<juce::Image> picture;
};
