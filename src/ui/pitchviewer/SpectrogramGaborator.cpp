#include "ui/pitchviewer/SpectrogramGaborator.h"

#include "analysis/dsp/ConstQAnalyzer.h"
#include "analysis/dsp/ConstQCoefficients.h"

#include <algorithm>
#include <cmath>
#include <limits>

SpectrogramGaborator::SpectrogramGaborator (const juce::String& layerName, juce::Colour layerColour)
    : SpectrogramBase (layerName, layerColour)
{
}

void SpectrogramGaborator::setColour (juce::Colour newColour)
{
    // The analysis data are gone once the picture is drawn: the picture keeps its colour.
    colour = newColour;
}

int SpectrogramGaborator::timeToColumn (double seconds) const
{
    return juce::jmax (0, (int) std::lround (seconds * sampleRate / hop));
}

juce::Range<int> SpectrogramGaborator::getKeyRows()
{
    const auto& notes = getRowNotes();
    const int rows = picture != nullptr ? picture->getHeight() : (int) notes.size();
    int top = -1, bottom = -1;
    for (int row = 0; row < (int) notes.size() && row < rows; ++row)
    {
        if (top < 0 && notes[(size_t) row] == 108)
            top = row;
        if (notes[(size_t) row] == 21)
            bottom = row;
    }
    if (top < 0)
        top = 0;
    if (bottom < 0)
        bottom = rows - 1;
    return { top, juce::jmax (top, bottom) + 1 };
}

bool SpectrogramGaborator::computeFromBuffer (const float* samples, int count, double rate, int bands, int hopSize,
                                              double reference, float tuningOffset, juce::Colour newColour,
                                              int firstBand, int lastBand, const std::function<bool()>& shouldStop)
{
    // Start from the defaults, then take the arguments.
    hop = 1024;
    bandsPerOctave = 12;
    binCount = 96;
    referenceFrequency = 440.0;
    tuning = 0.0f;
    picture.reset();
    rowNotes.clear();
    colour = newColour;

    tuning = -tuningOffset;
    bandsPerOctave = juce::jmax (1, bands);
    hop = juce::jmax (1, hopSize);
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const ConstQParameters parameters (
        LogFrequencyScale (bandsPerOctave, lowestFrequency / sampleRate, reference / sampleRate), 0.7, 1e-5);
    const ConstQAnalyzer analyzer (parameters);

    // Notes are always named relative to A4 = 440 Hz; the bands lie around the given reference.
    referenceFrequency = 440.0;

    // The time step is the power of two above the hop (1024 becomes 2048).
    const int k = (int) std::log2 ((double) hop) + 1;
    hop = 1 << k;

    if (samples == nullptr || count <= 0)
        return true;

    numSamples = count;
    const int numBands = analyzer.getNumBands();
    int rows = numBands;
    if (lastBand != -1 && lastBand - firstBand < rows)
        rows = lastBand - firstBand;
    const int columns = numSamples >> k;
    if (rows <= 0 || columns <= 0)
        return true;

    std::vector<float> grid;
    {
        // Which bands go to which grid rows: with a positive tuning the labels start lower down and
        // the bands are drawn from the top; with a negative one the top rows stay empty.
        const double g = tuning * bandsPerOctave / 12.0;
        int labelBand = juce::jmax (0, firstBand), firstRenderedBand = labelBand, firstRow = 0;
        if (tuning > 0.0f)
        {
            labelBand = (int) std::round (g);
            firstRenderedBand = 0;
        }
        else if (tuning < 0.0f)
        {
            firstRow = juce::jmin (rows, (int) std::round (-g));
        }
        const int renderedRows = rows - firstRow;

        // The bands are analysed in a few ranges: the low bands need long blocks but few bins, the
        // high ones many bins but short blocks, so each range keeps its own working memory small,
        // and a range's coefficients go as soon as they are on the grid. The lowest range, whose
        // blocks are the longest, runs first, before the grid exists.
        std::vector<int> edges { firstRenderedBand };
        for (const double hz : { 1000.0, 100.0 })
        {
            int band = edges.back();
            while (band < firstRenderedBand + renderedRows && analyzer.getBandFrequency (band) * sampleRate > hz)
                ++band;
            if (band > edges.back())
                edges.push_back (band);
        }
        if (edges.back() < firstRenderedBand + renderedRows)
            edges.push_back (firstRenderedBand + renderedRows);

        for (size_t i = edges.size() - 1; i-- > 0;)
        {
            const int begin = edges[i], end = juce::jmin (edges[i + 1], numBands);
            if (begin >= end)
                continue;
            ConstQCoefficients coefficients (begin, end, k);
            if (!analyzer.analyze (samples, count, coefficients, shouldStop))
                return false;
            if (grid.empty())
                grid.assign ((size_t) rows * (size_t) columns, 0.0f);
            const int row = firstRow + (begin - firstRenderedBand);
            coefficients.renderMagnitudes (begin, end - begin, k, grid.data() + (size_t) row * columns, columns,
                                           (size_t) columns);
        }

        if (grid.empty())
            grid.assign ((size_t) rows * (size_t) columns, 0.0f);

        rowNotes.resize ((size_t) rows);
        for (int j = 0; j < rows; ++j)
        {
            const double hz = analyzer.getBandFrequency (labelBand + j) * sampleRate;
            rowNotes[(size_t) j] = (int) std::lround (12.0 * (std::log2 (hz) - std::log2 (440.0))) + 69;
        }
    } // the coefficients go before the picture is made

    float lowest = std::numeric_limits<float>::max(), highest = std::numeric_limits<float>::lowest();
    for (auto& v : grid)
    {
        v = std::log10 (250.0f * v + 1.0f);
        lowest = std::min (lowest, v);
        highest = std::max (highest, v);
    }

    auto image = std::make_shared<juce::Image> (juce::Image::ARGB, columns, rows, false);
    {
        const juce::Image::BitmapData bitmap (*image, juce::Image::BitmapData::writeOnly);
        const auto argb = colour.withAlpha (1.0f).getPixelARGB();
        const float range = highest - lowest;
        constexpr float floor = 1.0f / 65536.0f;

        for (int row = 0; row < rows; ++row)
        {
            const float* values = grid.data() + (size_t) row * columns;
            auto* line = bitmap.getLinePointer (row);
            for (int column = 0; column < columns; ++column)
            {
                float c = range > 0.0f ? (values[column] - lowest) / range : 0.0f;
                if (c < floor)
                    c = 0.0f;
                const auto alpha = (juce::uint8) std::floor (std::sqrt (std::min (c, 1.0f)) * 255.0f);
                auto pixel = argb;
                pixel.setAlpha (alpha);
                pixel.premultiply();
                reinterpret_cast<juce::PixelARGB*> (line + column * bitmap.pixelStride)->set (pixel);
            }
        }
    }

    picture = std::move (image);
    return true;
}
