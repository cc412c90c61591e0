/*
 * Turns chroma matrices into one cached image per band and draws the visible columns of those
 * images. Both setters end in buildImages, which replaces the images and the column duration
 * together. Painting reads only these cached results, so chroma that changes inside the stored
 * recogniser shows up after rebuildImages.
 */
#include "ui/pitchviewer/keyboards/ChromaDisplay.h"

#include "analysis/chords/ChordRecognizer.h"
#include "ui/pitchviewer/keyboards/ColorMapTables.h"

#include <cmath>

std::vector<ChromaDisplay::Matrix> ChromaDisplay::matricesOf (const ChordRecognizer& recogniser)
{
    std::vector<Matrix> matrices;
    for (const auto& band : recogniser.frameChroma)
    {
        if (band == nullptr || band->values.rows == 0 || band->values.cols == 0)
            continue;
        Matrix m;
        // Rows and columns swap names without moving a value: each frame is a row in the source
        // and becomes one picture column, which keeps the column-after-column order that
        // buildImages reads.
        m.columns = band->values.rows;
        m.rows = band->values.cols;
        m.columnDuration = band->framePeriod;
        m.values.assign (band->values.data.begin(), band->values.data.end());
        matrices.push_back (std::move (m));
    }
    return matrices;
}

void ChromaDisplay::setChromagram (std::shared_ptr<ChordRecognizer> recogniser)
{
    chromagram = std::move (recogniser);
    rebuildImages();
}

void ChromaDisplay::setMatrices (std::vector<Matrix> matrices)
{
    chromagram.reset();
    shownMatrices = std::move (matrices);
    buildImages (shownMatrices);
}

void ChromaDisplay::rebuildImages()
{
    if (chromagram == nullptr)
    {
        bandImages.clear();
        repaint();
        return;
    }
    buildImages (matricesOf (*chromagram));
}

void ChromaDisplay::buildImages (const std::vector<Matrix>& matrices)
{
    bandImages.clear();
    columnDuration = 0.0;
    for (const auto& m : matrices)
    {
        // A matrix with too few values is skipped whole, which keeps the index below in range;
        // surplus values are ignored. The product is formed in size_t so that large dimensions do
        // not overflow int.
        if (m.columns < 1 || m.rows < 1 || m.values.size() < (size_t) m.columns * (size_t) m.rows)
            continue;
        // The first accepted matrix sets the duration for every band, since paint uses a single
        // time scale.
        if (bandImages.empty())
            columnDuration = m.columnDuration;
        auto image = std::make_shared<juce::Image> (juce::Image::RGB, m.columns, m.rows, false);
        // Row 0 goes to the bottom of the picture: with twelve rows, k = 0 lands at y = 11. Every
        // pixel is written, so the image needs no clearing when it is made.
        for (int j = 0; j < m.columns; ++j)
            for (int k = 0; k < m.rows; ++k)
                image->setPixelAt (j, m.rows - 1 - k, infernoColour (m.values[(size_t) j * (size_t) m.rows + (size_t) k]));
        bandImages.push_back (std::move (image));
    }
    repaint();
}

void ChromaDisplay::setVisibleRange (juce::Range<double> range)
{
    visibleRange = range;
    repaint();
}

int ChromaDisplay::bandHeight (int areaHeight, int numBands)
{
    // For example, three bands in 200 pixels give (200 - 20) / 3 = 60 each.
    return numBands > 0 ? (areaHeight - bandGap * (numBands - 1)) / numBands : 0;
}

juce::Colour ChromaDisplay::infernoColour (double value)
{
    // NaN is replaced first because it would pass through the clamp unchanged. A value of 0.5
    // gives entry 128, whose triple starts at float 384.
    const auto index = juce::roundToInt (juce::jlimit (0.0, 1.0, std::isnan (value) ? 0.0 : value) * 255.0);
    const auto* rgb = colour_map_tables::inferno + 3 * index;
    return juce::Colour ((juce::uint8) (rgb[0] * 255.0f), (juce::uint8) (rgb[1] * 255.0f), (juce::uint8) (rgb[2] * 255.0f));
}

void ChromaDisplay::paint (juce::Graphics& g, juce::Rectangle<int> area)
{
    g.setColour (juce::Colour (120, 120, 120));
    g.fillRect (area);
    if (bandImages.empty())
        return;

    g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
    const auto n = (int) bandImages.size();
    const auto h = bandHeight (area.getHeight(), n);
    const auto start = visibleRange.getStart(), end = visibleRange.getEnd(), length = visibleRange.getLength();
    const auto c = columnDuration;
    // Maps a column's start time to an x: with a range of 0 to 10 s, 500 pixels and 0.5 s per
    // column, column 4 starts at 2 s and lands 100 pixels from the left edge.
    const auto xOf = [&] (int column)
    {
        return length > 0.0 ? ((double) column * c - start) * (double) area.getWidth() / length + area.getX()
                            : (double) area.getX();
    };
    const auto guide = juce::Colour (0xffadff2f).darker (0.6f);

    auto top = area.getY();
    for (const auto& image : bandImages)
    {
        if (c > 0.0)
        {
            // Truncation takes in the column that the start of the range cuts through; last is the
            // exclusive end of the source columns. A range of 2 to 4 s at 0.5 s per column gives 4
            // and 9, so columns 4 to 8 are drawn.
            const auto first = juce::jmax (0, (int) (start / c));
            const auto last = juce::jmin (image->getWidth() - 1, (int) (end / c) + 1);
            if (last > first)
            {
                const auto x0 = xOf (first), x1 = xOf (last);
                g.setColour (juce::Colours::black);
                g.drawImage (*image, juce::roundToInt (x0), top, juce::jmax (1, juce::roundToInt (x1 - x0)), h, first, 0,
                             last - first, image->getHeight());
            }
        }
        g.setColour (guide);
        // Lines fall on sixths of the band, which is every two rows for twelve rows. At a height
        // of 60 they sit at offsets 0 to 50; the seventh would be at 60 and ends the loop.
        for (int i = 0;; ++i)
        {
            const auto y = top + juce::roundToInt ((double) i * h / 6.0);
            if (y >= top + h)
                break;
            g.fillRect (area.getX(), y, area.getWidth(), 1);
        }
        top += h + bandGap;
    }
}
