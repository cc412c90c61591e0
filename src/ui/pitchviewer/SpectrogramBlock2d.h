#pragma once

#include "analysis/dsp/Block2d.h"
#include "ui/pitchviewer/SpectrogramBase.h"

class AAudioToPitch;

/** The picture of an activation map of the note analysis (the "note" or "onset" output): map rows
    are pitch bins from the lowest up, columns analysis frames, values nominally 0 to 1. Every
    pixel is the layer colour with alpha v² (v clamped to 0..1), the lowest bin at the bottom. The
    picture is drawn lazily, on the first request after a change. Message thread only.
*/
class SpectrogramBlock2d : public SpectrogramBase
{
public:
    /** What the layer takes from the analyser that made the map. */
    struct Analysis
    {
        double sampleRate = 16000.0;
        int hop = 384;
        int numBins = 88;
        double baseFrequency = 27.5;
        int latencySamples = 0;
    };

    SpectrogramBlock2d (const juce::String& name, std::shared_ptr<Block2d<float>> data, int binsPerSemitone,
                        juce::Colour colour, const AAudioToPitch& analyser);
    SpectrogramBlock2d (const juce::String& name, std::shared_ptr<Block2d<float>> data, int binsPerSemitone,
                        juce::Colour colour, const Analysis& analysis);

    /** Replaces the map: the picture is redrawn on the next request, the row notes at once. */
    void setData (std::shared_ptr<Block2d<float>> newData);

    void setColour (juce::Colour newColour) override;
    std::shared_ptr<juce::Image> getImage() override;

    int getNumBins() const override { return numBins; }
    int getBinsPerSemitone() const override { return binsPerSemitone; }
    int timeToColumn (double seconds) const override;
    double getSecondsPerColumn() const override { return hop / sampleRate; }

    int getHop() const noexcept { return hop; }
    int getLatencySamples() const noexcept { return latencySamples; }
    bool isDirty() const noexcept { return dirty; }

private:
    void redraw();
    void computeRowNotes();

    std::shared_ptr<Block2d<float>> data;
    int binsPerSemitone = 1;
    double baseFrequency = 27.5;
    int numBins = 88;
    int hop = 384;
    double sampleRate = 16000.0;
    int latencySamples = 0;
    bool dirty = true;
};
