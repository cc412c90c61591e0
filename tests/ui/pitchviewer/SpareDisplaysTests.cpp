/*
 * Feeds two drawing components by hand and reads the results back as pixels. The spectrum view
 * takes samples through a FIFO, and a flag hands a filled block to the timer callback, which the
 * tests call themselves to decide when a column is drawn; its other input, a value matrix, becomes
 * a picture through a colour map. The chroma display gets matrices and a visible time range, and
 * its snapshot is checked at coordinates worked out from the band layout.
 */
#include "ui/pitchviewer/keyboards/ChromaDisplay.h"
#include "ui/pitchviewer/keyboards/ColorMapTables.h"
#include "ui/pitchviewer/keyboards/SpectogramComponent.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
void push (SpectogramComponent& view, int count, float value)
{
    for (int i = 0; i < count; ++i)
        view.pushNextSampleIntoFifo (value);
}

/** A sine of the given frequency in 1024 samples (bin = cycles per block). */
void pushSine (SpectogramComponent& view, double cycles)
{
    for (int i = 0; i < SpectogramComponent::fftSize; ++i)
        view.pushNextSampleIntoFifo ((float) std::sin (juce::MathConstants<double>::twoPi * cycles * i / SpectogramComponent::fftSize));
}

/** The rows of the live image's last column that are not black. */
int litRows (const SpectogramComponent& view)
{
    const auto& image = view.getLiveImage();
    int lit = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        lit += image.getPixelAt (image.getWidth() - 1, y) != juce::Colours::black ? 1 : 0;
    return lit;
}
} // namespace

TEST (SpectogramComponent, AFullFifoMakesOneColumnAndFifosWhileItWaitsAreDropped)
{
    SpectogramComponent view;
    // With the component's own timer stopped, a block stays waiting until the test calls
    // timerCallback, so the flag can be checked in between.
    view.stopTimer();
    pushSine (view, 40.0);
    EXPECT_FALSE (view.isBlockReady()) << "a full FIFO goes over with the next sample";

    // The sine waits; the silent block behind it is dropped, so the column shows the sine.
    push (view, 1, 0.0f);
    EXPECT_TRUE (view.isBlockReady());
    // The FIFO already holds the one zero pushed above, so 1023 more fill it and the 1024th tries
    // to hand the block over. The sine is still waiting, so the silence is discarded.
    push (view, SpectogramComponent::fftSize, 0.0f);
    EXPECT_TRUE (view.isBlockReady());
    view.timerCallback();
    EXPECT_FALSE (view.isBlockReady());
    EXPECT_GT (litRows (view), 0) << "the waiting sine, not the dropped silence";

    // An all-zero block draws a black column.
    push (view, SpectogramComponent::fftSize, 0.0f);
    ASSERT_TRUE (view.isBlockReady());
    view.timerCallback();
    EXPECT_EQ (litRows (view), 0);
}

TEST (SpectogramComponent, TheAudioThreadHandsBlocksOverThroughTheFlag)
{
    SpectogramComponent view;
    view.stopTimer();
    juce::AudioBuffer<float> buffer (2, 4096);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample (0, i, (float) std::sin (0.3 * i));
    // Shared by both threads, so it is atomic. The lambda also borrows view and buffer, which is
    // why the thread has to be joined before they go out of scope.
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (!stop.load())
            view.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, buffer.getNumSamples()));
    });
    int drawn = 0;
    // The loop ends after 20 columns or 60 seconds, so a flag that stops being raised fails the
    // count below instead of hanging the test.
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    while (drawn < 20 && juce::Time::getMillisecondCounter() < deadline)
    {
        if (view.isBlockReady())
        {
            view.timerCallback();
            ++drawn;
        }
        else
        {
            std::this_thread::yield();
        }
    }
    stop = true;
    // Joining first means the image and the buffer are read with no writer left. Leaving the
    // function with a joinable thread would terminate the program.
    audio.join();
    EXPECT_EQ (drawn, 20);
    EXPECT_GT (litRows (view), 0);
    EXPECT_FLOAT_EQ (buffer.getSample (0, 5), (float) std::sin (0.3 * 5)) << "the audio passes untouched";
}

TEST (SpectogramComponent, TheMatrixPictureUsesTheColourMapAndAnEmptyMatrixShowsTheOutline)
{
    SpectogramComponent view;
    view.stopTimer();
    view.setBounds (0, 0, 200, 100);
    view.setMatrix ({ 0.0f, 1.0f, 2.0f, 4.0f, 4.0f, 4.0f }, 2, 3);
    view.renderMatrix();
    ASSERT_NE (view.getMatrixImage(), nullptr);
    EXPECT_EQ (view.getMatrixImage()->getWidth(), 2);
    EXPECT_EQ (view.getMatrixImage()->getHeight(), 512);
    const auto plasma = ColorMap::getSharedMap (1);
    const auto last = plasma->getImage()->getPixelAt (plasma->getNumEntries() - 1, 0);
    EXPECT_EQ (view.getMatrixImage()->getPixelAt (1, 300), last) << "the matrix maximum takes the map's last colour";
    EXPECT_EQ (view.getMatrixImage()->getPixelAt (0, 0), juce::Colours::black) << "row 0 stays black";
    EXPECT_EQ (view.getMatrixImage()->getPixelAt (0, 511), plasma->getImage()->getPixelAt (0, 0))
        << "the bottom row is the lowest bin, value 0";

    auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
    lyrevale::test::savePng (image, "pitchviewer/FFT view matrix.png");
    EXPECT_NE (image.getPixelAt (2, 5), image.getPixelAt (197, 5)) << "the legend strip along the top";
    const auto left = image.getPixelAt (2, 5), first = plasma->getImage()->getPixelAt (0, 0);
    // At x = 2 the strip has already moved slightly into the map, so red and blue together may
    // differ by up to 23.
    EXPECT_LT (std::abs (left.getRed() - first.getRed()) + std::abs (left.getBlue() - first.getBlue()), 24)
        << "the legend starts with the map's first colour";

    view.setMatrix ({}, 0, 0);
    view.renderMatrix();
    EXPECT_EQ (view.getMatrixImage(), nullptr);
    image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
    lyrevale::test::savePng (image, "pitchviewer/FFT view empty.png");
    EXPECT_EQ (image.getPixelAt (0, 50), juce::Colour (0xff808080)) << "the grey outline";
    int white = 0;
    for (int x = 0; x < 200; ++x)
        white += image.getPixelAt (x, 50).getBrightness() > 0.9f ? 1 : 0;
    EXPECT_GT (white, 0) << "the name in white";
}

//==============================================================================
namespace
{
ChromaDisplay::Matrix ramp (int columns, float columnDuration)
{
    ChromaDisplay::Matrix m;
    m.columns = columns;
    m.rows = 12;
    m.columnDuration = columnDuration;
    // Values go in column by column, rising from 0 in row 0 to 11 / 11 = 1 in row 11, so a pixel's
    // colour tells its row.
    for (int j = 0; j < columns; ++j)
        for (int k = 0; k < 12; ++k)
            m.values.push_back ((float) k / 11.0f);
    return m;
}

juce::Colour inferno (int index)
{
    // Three floats per entry, hence the stride of 3. The casts cut off the fraction, and the
    // expected colours depend on that: rounding could move a channel by one.
    const auto* rgb = colour_map_tables::inferno + 3 * index;
    return juce::Colour ((juce::uint8) (rgb[0] * 255.0f), (juce::uint8) (rgb[1] * 255.0f), (juce::uint8) (rgb[2] * 255.0f));
}
} // namespace

TEST (ChromaDisplay, ValuesTakeTheirInfernoEntry)
{
    struct Case
    {
        double value;
        int entry;
    };
    // Values outside 0 to 1 are clamped to the end entries, and 1.0 takes entry 255, not one past
    // the table.
    for (const auto& c : { Case { 0.5, 128 }, Case { -3.0, 0 }, Case { 7.0, 255 }, Case { 1.0, 255 }, Case { 0.0, 0 } })
        EXPECT_EQ (ChromaDisplay::infernoColour (c.value), inferno (c.entry)) << c.value;
    EXPECT_EQ (inferno (0), juce::Colour (0, 0, 3)) << "matplotlib's first inferno colour";
}

TEST (ChromaDisplay, BandsStackWithTenPixelGapsOverTheVisibleRange)
{
    // Three bands share what two 10-pixel gaps leave: (330 - 20) / 3 = 103.3, cut to 103. A single
    // band has no gap.
    EXPECT_EQ (ChromaDisplay::bandHeight (330, 3), 103);
    EXPECT_EQ (ChromaDisplay::bandHeight (330, 1), 330);

    ChromaDisplay display;
    display.setBounds (0, 0, 400, 330);
    display.setMatrices ({ ramp (100, 0.1f), ramp (100, 0.1f), ramp (100, 0.1f) });
    ASSERT_EQ (display.getBandImages().size(), 3u);
    EXPECT_EQ (display.getBandImages()[0]->getPixelAt (0, 11), inferno (0)) << "matrix row 0 at the picture's bottom";
    display.setVisibleRange ({ 0.0, 20.0 }); // past the last column

    // Bands start at y = 0, 113 and 226, with gaps at 103 to 112 and 216 to 225. Twenty seconds on
    // 400 pixels is 20 pixels a second, so the 10 seconds of columns end at x = 200 and x = 300 is
    // empty.
    const auto image = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    lyrevale::test::getOutputDir().getChildFile ("pitchviewer").createDirectory();
    lyrevale::test::savePng (image, "pitchviewer/Chroma display.png");

    const juce::Colour grey (120, 120, 120);
    EXPECT_EQ (image.getPixelAt (50, 108), grey) << "the gap after the first band";
    EXPECT_EQ (image.getPixelAt (50, 220), grey) << "the gap after the second band";
    EXPECT_EQ (image.getPixelAt (300, 50), grey) << "columns past the matrix stay empty";
    const auto guide = juce::Colour (0xffadff2f).darker (0.6f);
    EXPECT_EQ (image.getPixelAt (50, 113), guide) << "a guide line at the second band's top";
    // Guide lines are a sixth of the band apart, or two of the 12 rows: 103 / 6 = 17.2, so the
    // next one is at 113 + 17 = 130.
    EXPECT_EQ (image.getPixelAt (50, 113 + juce::roundToInt (103.0 / 6.0)), guide);
    EXPECT_NE (image.getPixelAt (50, 320), grey) << "the third band is drawn";
    EXPECT_NE (image.getPixelAt (50, 230), image.getPixelAt (50, 330 - 3)) << "low rows differ from high rows";

    display.setMatrices ({ ramp (100, 0.1f) });
    const auto single = display.createComponentSnapshot (display.getLocalBounds(), true, 1.0f);
    EXPECT_NE (single.getPixelAt (50, 325), grey) << "one band fills the whole height";
}
