#pragma once

#include "ui/pitchviewer/SpectrogramBase.h"

#include <functional>

/** The constant-Q spectrogram of a group's audio, as the pitch viewer's "spec" layer: a Gaussian
    constant-Q filter bank from 20 Hz up to half the sample rate (the project's ConstQAnalyzer),
    its magnitudes every 2^k samples compressed as log10(250 v + 1), normalised to the picture's
    range and drawn in the layer colour with alpha sqrt(level). The highest band is the top row.

    Made and filled on a worker by the spectrogram job, then handed to the viewer, which only reads
    it: the analysis data are released once the picture is drawn, so a later colour change does not
    recolour it.
*/
class SpectrogramGaborator : public SpectrogramBase
{
public:
    SpectrogramGaborator (const juce::String& name, juce::Colour colour);

    /** The whole analysis of count samples at sampleRate: bands from 20 Hz placed around the
        reference frequency, note labels always relative to A4 = 440 Hz, the time step the power of
        two above hop. tuningOffset (semitones) moves the picture against its labels by the nearest
        whole number of bands. firstBand and lastBand (-1: to the end) limit the rows. shouldStop,
        when given, is asked between analysis blocks; a stopped analysis leaves no picture.
        Always true, except when stopped.
    */
    bool computeFromBuffer (const float* samples, int count, double sampleRate, int bandsPerOctave, int hop,
                            double referenceFrequency, float tuningOffset, juce::Colour colour, int firstBand,
                            int lastBand, const std::function<bool()>& shouldStop = {});

    void setColour (juce::Colour newColour) override;

    int getNumBins() const override { return binCount; }
    int getBinsPerSemitone() const override { return bandsPerOctave / 12; }
    int timeToColumn (double seconds) const override;
    double getSecondsPerColumn() const override { return hop / sampleRate; }

    int getHop() const noexcept { return hop; }
    int getBandsPerOctave() const noexcept { return bandsPerOctave; }
    double getSampleRate() const noexcept { return sampleRate; }
    float getTuning() const noexcept { return tuning; }
    int getNumSamples() const noexcept { return numSamples; }

    /** The picture's first row labelled 108 and last row labelled 21 (the 88 keys), or the first
        and last row when no row carries that label.
    */
    juce::Range<int> getKeyRows();

    static constexpr double lowestFrequency = 20.0;

private:
    double sampleRate = 44100.0;
    int hop = 1024;
    int bandsPerOctave = 12;
    int binCount = 96;
    double referenceFrequency = 440.0;
    float tuning = 0.0f;
    int numSamples = 0;
};
