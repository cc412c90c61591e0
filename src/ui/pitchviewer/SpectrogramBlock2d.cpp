/*
 * Turns a map of note activations into a transparent picture in the layer colour and works out
 * which MIDI note each picture row stands for. Both constructors end in setData, which stores the
 * map, marks the picture stale and refreshes the row notes. The drawing waits until getImage is
 * called, while a new colour redraws at once if there is a map. The limits put on hop and sample
 * rate at construction are what the time conversions later divide by.
 */
#include "ui/pitchviewer/SpectrogramBlock2d.h"

#include "transcription/AAudioToPitch.h"

#include <cmath>

namespace detail
{
SpectrogramBlock2d::Analysis describeAnalyser (const AAudioToPitch& analyser, int binsPerSemitone)
{
    SpectrogramBlock2d::Analysis analysis;
    analysis.sampleRate = analyser.getSampleRate();
    analysis.hop = analyser.getHopSize();
    // 88 keys with at least one bin each: 3 bins per semitone give 264 rows.
    analysis.numBins = 88 * juce::jmax (1, binsPerSemitone);
    analysis.baseFrequency = analyser.getLowestFrequency();
    analysis.latencySamples = analyser.getLatencySamples();
    return analysis;
}
} // namespace detail

SpectrogramBlock2d::SpectrogramBlock2d (const juce::String& layerName, std::shared_ptr<Block2d<float>> map,
                                        int bins, juce::Colour layerColour, const AAudioToPitch& analyser)
    : SpectrogramBlock2d (layerName, std::move (map), bins, layerColour, detail::describeAnalyser (analyser, bins))
{
}

SpectrogramBlock2d::SpectrogramBlock2d (const juce::String& layerName, std::shared_ptr<Block2d<float>> map,
                                        int bins, juce::Colour layerColour, const Analysis& analysis)
    : SpectrogramBase (layerName, layerColour)
    , binsPerSemitone (juce::jmax (1, bins))
    , baseFrequency (analysis.baseFrequency)
    , numBins (analysis.numBins)
    , hop (juce::jmax (1, analysis.hop))
    , sampleRate (analysis.sampleRate > 0.0 ? analysis.sampleRate : 1.0)
    , latencySamples (analysis.latencySamples)
{
    setData (std::move (map));
}

void SpectrogramBlock2d::setData (std::shared_ptr<Block2d<float>> newData)
{
    data = std::move (newData);
    dirty = true;
    computeRowNotes();
}

void SpectrogramBlock2d::setColour (juce::Colour newColour)
{
    colour = newColour;
    if (data != nullptr && !data->isEmpty())
        redraw();
}

std::shared_ptr<juce::Image> SpectrogramBlock2d::getImage()
{
    if (dirty)
        redraw();
    return picture;
}

int SpectrogramBlock2d::timeToColumn (double seconds) const
{
    // At 16000 Hz with a hop of 384, 1.0 s is 41.67 hops and gives column 42.
    return juce::jmax (0, (int) std::lround (seconds * sampleRate / hop));
}

void SpectrogramBlock2d::redraw()
{
    dirty = false;
    if (data == nullptr || data->rows <= 0 || data->cols <= 0)
    {
        picture.reset();
        return;
    }

    const int rows = data->rows, cols = data->cols;
    // The image is not cleared, because the loops below write each of its pixels.
    auto image = std::make_shared<juce::Image> (juce::Image::ARGB, cols, rows, false);
    const juce::Image::BitmapData bitmap (*image, juce::Image::BitmapData::writeOnly);
    const auto argb = colour.withAlpha (1.0f).getPixelARGB();

    for (int i = 0; i < rows; ++i)
    {
        const float* values = data->getRow (i);
        auto* line = bitmap.getLinePointer (rows - 1 - i);
        for (int j = 0; j < cols; ++j)
        {
            const auto v = juce::jlimit (0.0f, 1.0f, values[j]);
            auto pixel = argb;
            // Squaring pushes weak activations back: 0.5 gives 0.25 * 255, so alpha 64 instead of
            // 128.
            pixel.setAlpha ((juce::uint8) juce::roundToInt (v * v * 255.0f));
            // ARGB images hold premultiplied pixels, so the colour must be scaled by its alpha
            // before it is stored.
            pixel.premultiply();
            reinterpret_cast<juce::PixelARGB*> (line + j * bitmap.pixelStride)->set (pixel);
        }
    }

    picture = std::move (image);
}

void SpectrogramBlock2d::computeRowNotes()
{
    const int b = binsPerSemitone;
    const double ratio = std::pow (2.0, 1.0 / (12.0 * b));
    // Only whole semitones get a frequency; rows left over keep the note 0.
    const int m = (numBins / b) * b;

    std::vector<double> frequencies ((size_t) juce::jmax (0, m));
    for (int i = 0; i < m; ++i)
        frequencies[(size_t) i] = baseFrequency * std::pow (ratio, (double) (i - b / 2));
    // Bin 0 is the lowest, but picture row 0 is the highest, as in redraw.
    std::reverse (frequencies.begin(), frequencies.end());

    rowNotes.assign ((size_t) juce::jmax (0, numBins), 0);
    for (size_t k = 0; k < rowNotes.size() && k < frequencies.size(); ++k)
        rowNotes[k] = (int) std::lround (12.0 * (std::log2 (frequencies[k]) - 8.78136)) + 69;
}
