/*
 * Holds two separate paths to a spectrogram picture. On the live path, samples collect in a fifo,
 * a full block is handed over through the blockReady flag, and the timer transforms it into a new
 * column of liveImage. On the matrix path, setMatrix and setColorMap only store their input, and
 * renderMatrix must be called afterwards to build the picture. Painting shows that matrix picture,
 * or a labelled frame when there is none.
 */
#include "ui/pitchviewer/keyboards/SpectogramComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SpectogramComponent::SpectogramComponent()
{
    setName ("SpectogramComponent");
    // Being opaque obliges paint to cover the whole area, which its opening fillAll does.
    setOpaque (true);
    startTimerHz (60);
    setSize (700, 500);
}

SpectogramComponent::~SpectogramComponent()
{
    stopTimer();
}

void SpectogramComponent::getNextAudioBlock (const juce::AudioSourceChannelInfo& block)
{
    if (block.buffer == nullptr || block.buffer->getNumChannels() < 1)
        return;
    // Only the first channel is analysed, starting at the block's own offset into the buffer.
    const auto* samples = block.buffer->getReadPointer (0, block.startSample);
    for (int i = 0; i < block.numSamples; ++i)
        pushNextSampleIntoFifo (samples[i]);
}

void SpectogramComponent::pushNextSampleIntoFifo (float sample) noexcept
{
    // A full fifo is handed on when the next sample arrives. If the timer has not finished the
    // previous block, this one is dropped and collection starts again, so the caller never waits.
    if (fifoIndex == fftSize)
    {
        if (!blockReady.load (std::memory_order_acquire))
        {
            std::fill (std::begin (fftData), std::end (fftData), 0.0f);
            std::memcpy (fftData, fifo, sizeof (fifo));
            // The release store comes after the copy and pairs with the timer's acquire load, so
            // the timer sees the complete block once it sees the flag.
            blockReady.store (true, std::memory_order_release);
        }
        fifoIndex = 0;
    }
    fifo[fifoIndex++] = sample;
}

void SpectogramComponent::timerCallback()
{
    if (!blockReady.load (std::memory_order_acquire))
        return;
    drawNextLineOfSpectrogram();
    // Cleared only after drawing, because the transform works in place on fftData and the sample
    // side may overwrite that buffer as soon as the flag is false.
    blockReady.store (false, std::memory_order_release);
    repaint();
}

void SpectogramComponent::drawNextLineOfSpectrogram()
{
    const auto w = liveImage.getWidth(), h = liveImage.getHeight();
    // Shifts the picture one pixel to the left, which frees the last column for the new block.
    liveImage.moveImageSection (0, 0, 1, 0, w - 1, h);

    forwardFFT.performFrequencyOnlyForwardTransform (fftData);
    const auto maxLevel = *std::max_element (fftData, fftData + fftSize / 2);
    // The lower bound avoids a division by zero when the block is silent.
    const auto floor = std::max (maxLevel, 0.00001f);

    for (int y = 1; y < h; ++y)
    {
        // Computes 1 - (y / h)^0.2, which gives low frequencies at the bottom most of the height:
        // at 1/32 of the height from the top, the skew is already down to 0.5. Starting at y = 1
        // keeps zero out of the logarithm.
        const auto skew = 1.0f - std::exp (std::log ((float) y / (float) h) * 0.2f);
        const auto index = juce::jlimit (0, fftSize / 2, (int) (skew * (float) (fftSize / 2)));
        const auto level = fftData[index] / floor;
        liveImage.setPixelAt (w - 1, y, juce::Colour::fromHSV (level, 1.0f, level, 1.0f));
    }
}

void SpectogramComponent::setMatrix (std::vector<float> values, int columns, int rows)
{
    columns = std::max (0, columns);
    rows = std::max (0, rows);
    // Too few values reduce the matrix to its complete columns: 25 values for 3 columns of 10 rows
    // leave 2 columns. This keeps every later index within the data.
    if ((size_t) columns * (size_t) rows > values.size())
        columns = rows > 0 ? (int) (values.size() / (size_t) rows) : 0;
    matrixValues = std::move (values);
    numColumns = columns;
    numRows = rows;
}

void SpectogramComponent::setColorMap (int sharedIndex)
{
    colourMap = ColorMap::getSharedMap (sharedIndex);
}

void SpectogramComponent::setColorMap (ColorMap::Ptr map)
{
    colourMap = std::move (map);
}

void SpectogramComponent::renderMatrix()
{
    if (numColumns == 0 || numRows == 0)
    {
        matrixImage.reset();
        repaint();
        return;
    }
    if (colourMap == nullptr)
        colourMap = ColorMap::getSharedMap (1);

    // The source row for each picture row is the same in all columns, so it is worked out once,
    // with the same skew as the live picture.
    int bins[imageSize] {};
    for (int k = 1; k < imageSize; ++k)
    {
        const auto skew = 1.0 - std::exp (std::log ((double) k / imageSize) * 0.2);
        bins[k] = juce::jlimit (0, numRows - 1, (int) (skew * numRows));
    }

    // Cleared on creation because the loops start at row 1 and leave row 0 black.
    matrixImage = std::make_unique<juce::Image> (juce::Image::RGB, numColumns, imageSize, true);
    const auto count = (size_t) numColumns * (size_t) numRows;
    // The maximum covers only the values that belong to the matrix, as the vector may be longer.
    const auto maxLevel = *std::max_element (matrixValues.begin(), matrixValues.begin() + (std::ptrdiff_t) count);
    const auto floor = std::max (maxLevel, 0.00001f);
    const auto* map = colourMap->getImage();
    const auto mapWidth = map != nullptr ? map->getWidth() : 0;

    for (int j = 0; j < numColumns; ++j)
        for (int k = 1; k < imageSize; ++k)
        {
            const auto value = matrixValues[(size_t) j * (size_t) numRows + (size_t) bins[k]];
            // Colours are relative to the loudest value: with 256 entries, half the maximum gives
            // entry 127. The clamp keeps negative values at entry 0.
            const auto x = juce::jlimit (0, std::max (0, mapWidth - 1), (int) ((float) (mapWidth - 1) * value / floor));
            if (map != nullptr)
                matrixImage->setPixelAt (j, k, map->getPixelAt (x, 0));
        }
    repaint();
}

void SpectogramComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    g.setOpacity (1.0f);

    if (matrixImage != nullptr)
    {
        g.drawImage (*matrixImage, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
        // Lays the colour map over the top 20 pixels as a scale, from its first entry at the left
        // to its last at the right.
        if (colourMap != nullptr && colourMap->getImage() != nullptr)
            g.drawImage (*colourMap->getImage(), getLocalBounds().withHeight (20).toFloat(),
                         juce::RectanglePlacement::stretchToFit);
        return;
    }

    g.setColour (juce::Colour (0xff808080));
    g.drawRect (getLocalBounds(), 1);
    g.setColour (juce::Colours::white);
    g.setFont (14.0f);
    g.drawText ("SpectogramComponent", getLocalBounds(), juce::Justification::centred, true);
}
