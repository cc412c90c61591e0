/*
 * Checks the picture layers behind the pitch view by computing them from small known inputs and
 * reading back pixels, row labels and time scales. One layer colours a ready-made value map and
 * draws it when first asked; the other analyses audio into constant-Q bands and keeps its finished
 * picture. Both label their picture rows with MIDI notes from high to low, which lets the tests
 * tie a lit row to a pitch. The shared colour maps are tested for their lookups and for how long
 * they live.
 */
#include "ui/pitchviewer/SpectrogramBlock2d.h"
#include "ui/pitchviewer/SpectrogramGaborator.h"
#include "ui/pitchviewer/keyboards/ColorMap.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
std::vector<float> sine (double hz, int count, double rate = 44100.0, float amplitude = 0.5f)
{
    std::vector<float> samples ((size_t) count);
    for (int i = 0; i < count; ++i)
        samples[(size_t) i] = amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate);
    return samples;
}

/** The picture row with the most opacity summed over its columns. */
int brightestRow (const juce::Image& image)
{
    // Starting below 0 makes the first row win even when the picture is fully transparent, and the
    // strict comparison keeps the upper of two equal rows. A picture of height 0 gives -1.
    int best = -1;
    double bestSum = -1.0;
    for (int y = 0; y < image.getHeight(); ++y)
    {
        double sum = 0.0;
        for (int x = 0; x < image.getWidth(); ++x)
            sum += image.getPixelAt (x, y).getAlpha();
        if (sum > bestSum)
            bestSum = sum, best = y;
    }
    return best;
}

SpectrogramBlock2d::Analysis noteAnalyser()
{
    // The latency of 768 samples is two hops of 384, and 88 bins from 27.5 Hz make one bin for
    // each piano key, A0 to C8.
    SpectrogramBlock2d::Analysis analysis;
    analysis.sampleRate = 16000.0;
    analysis.hop = 384;
    analysis.numBins = 88;
    analysis.baseFrequency = 27.5;
    analysis.latencySamples = 768;
    return analysis;
}
} // namespace

TEST (ViewableLayer, KindTextsAndNamesBothWays)
{
    const std::pair<int, const char*> kinds[] = { { 0, "spec" }, { 1, "pitch" }, { 2, "midi" }, { 3, "onset" },
                                                  { 4, "" },     { -1, "" } };
    for (const auto& [kind, text] : kinds)
        EXPECT_EQ (ViewableLayer::kindToText (kind), juce::String (text)) << kind;

    EXPECT_EQ (ViewableLayer::makeLayerName ("Bass", 2), "Bass:midi");
    EXPECT_EQ (ViewableLayer::makeLayerName ("Bass", 4), "Bass:") << "an unknown kind ends with the colon";
    EXPECT_EQ (ViewableLayer::groupOfName ("My:group:spec"), "My") << "split at the first colon";
    EXPECT_EQ (ViewableLayer::textToKind ("onset"), 3);
    // Matching is case-sensitive, and -1 is the answer for a text that is no kind.
    EXPECT_EQ (ViewableLayer::textToKind ("Onset"), -1);

    // The base class stands for a layer with nothing to draw: no picture, no row notes and no
    // property taken up.
    ViewableLayer base ("All:midi", juce::Colours::red);
    EXPECT_FALSE (base.hasImage());
    EXPECT_EQ (base.getImage(), nullptr);
    EXPECT_FALSE (base.applyGroupProperty (1, 0.5f, "x", true));
    EXPECT_TRUE (base.getRowNotes().empty());
}

TEST (SpectrogramBlock2d, ValuesBecomeTheColourWithAlphaOfTheirSquareLowestBinAtTheBottom)
{
    // Rows are bins and columns are frames, with bin 0 at the bottom of the picture, so bin b is
    // drawn at y = 87 - b. The three values in bin 0 show that clamping comes before squaring: 0.5
    // gives 0.25, -1 gives 0 and not 1, and 2 gives 1.
    auto map = std::make_shared<Block2d<float>> (88, 4);
    map->at (0, 0) = 0.5f;  // lowest bin, first frame
    map->at (0, 1) = -1.0f; // below 0: transparent
    map->at (0, 2) = 2.0f;  // above 1: opaque
    map->at (87, 3) = 1.0f; // highest bin
    SpectrogramBlock2d layer ("All:pitch", map, 1, juce::Colour (0xff20c040), noteAnalyser());

    EXPECT_TRUE (layer.isDirty()) << "drawn only when first asked for";
    const auto image = layer.getImage();
    ASSERT_NE (image, nullptr);
    EXPECT_FALSE (layer.isDirty());
    ASSERT_EQ (image->getWidth(), 4);
    ASSERT_EQ (image->getHeight(), 88);

    // Alpha is stored in 255 steps: 0.25 becomes 64 / 255 = 0.251, so the tolerance is half a
    // step.
    EXPECT_NEAR (image->getPixelAt (0, 87).getFloatAlpha(), 0.25f, 0.5f / 255.0f) << "0.5 gives alpha 0.25";
    EXPECT_EQ (image->getPixelAt (1, 87).getAlpha(), 0);
    EXPECT_EQ (image->getPixelAt (2, 87).getAlpha(), 255);
    EXPECT_EQ (image->getPixelAt (2, 87).withAlpha (1.0f), juce::Colour (0xff20c040));
    EXPECT_EQ (image->getPixelAt (3, 0).getAlpha(), 255) << "the highest bin is the top row";
    EXPECT_EQ (image->getPixelAt (0, 0).getAlpha(), 0);

    // One row per semitone from A0 at the bottom to C8 at the top.
    const auto& notes = layer.getRowNotes();
    ASSERT_EQ (notes.size(), 88u);
    EXPECT_EQ (notes.front(), 108);
    EXPECT_EQ (notes.back(), 21);

    EXPECT_EQ (layer.timeToColumn (-3.0), 0);
    EXPECT_EQ (layer.timeToColumn (1.0), 42) << "16000 / 384 = 41.67 columns a second, to the nearest";
    EXPECT_DOUBLE_EQ (layer.getSecondsPerColumn(), 384.0 / 16000.0);

    // A new colour redraws at once; new data only mark the picture stale.
    layer.setColour (juce::Colours::red);
    // This pixel is the clamped one with full alpha, so it shows the layer colour exactly.
    EXPECT_EQ (layer.getImage()->getPixelAt (2, 87), juce::Colours::red);
    // The new map is 7 frames wide against the old 4, so the width below proves that the picture
    // was drawn again.
    layer.setData (std::make_shared<Block2d<float>> (88, 7));
    EXPECT_TRUE (layer.isDirty());
    EXPECT_EQ (layer.getImage()->getWidth(), 7);
}

TEST (SpectrogramGaborator, ColumnsFollowThePowerOfTwoAboveTheHop)
{
    // hop 1024 becomes 2048: 441,000 samples give 441000 >> 11 = 215 columns.
    const auto samples = sine (440.0, 441000);
    SpectrogramGaborator layer ("All:spec", juce::Colours::aquamarine);
    EXPECT_EQ (layer.getNumBins(), 96);
    ASSERT_TRUE (layer.computeFromBuffer (samples.data(), (int) samples.size(), 44100.0, 108, 1024, 440.0, 0.0f,
                                          juce::Colours::aquamarine, 0, -1));
    const auto image = layer.getImage();
    ASSERT_NE (image, nullptr);
    EXPECT_EQ (image->getWidth(), 215);
    EXPECT_EQ (layer.getHop(), 2048);
    EXPECT_DOUBLE_EQ (layer.getSecondsPerColumn(), 2048.0 / 44100.0);
    // 108 bands an octave over 12 semitones make 9 rows a semitone.
    EXPECT_EQ (layer.getBinsPerSemitone(), 9);
    EXPECT_EQ (layer.timeToColumn (-1.0), 0);
    EXPECT_EQ ((int) layer.getRowNotes().size(), image->getHeight());

    // The bands reach from 20 Hz to half the rate, 9 rows a semitone; the 88 keys are 792 of them.
    const auto keys = layer.getKeyRows();
    // The key rows are a half-open range, so the last one is at getEnd() - 1. The picture itself
    // is taller: 20 Hz to 22050 Hz is 10.1 octaves, or about 1091 bands, which leaves rows above
    // and below the keyboard.
    EXPECT_EQ (layer.getRowNotes()[(size_t) keys.getStart()], 108);
    EXPECT_EQ (layer.getRowNotes()[(size_t) keys.getEnd() - 1], 21);
    EXPECT_NEAR (keys.getLength(), 792, 9);

    // A 440 Hz sine lights the rows labelled 69.
    EXPECT_EQ (layer.getRowNotes()[(size_t) brightestRow (*image)], 69);

    // Hops that are powers of two are doubled too; others go to the power above.
    for (const auto& [hop, expected] : { std::pair { 384, 512 }, { 512, 1024 }, { 1000, 1024 } })
    {
        SpectrogramGaborator other ("All:spec", juce::Colours::aquamarine);
        other.computeFromBuffer (samples.data(), 8192, 44100.0, 12, hop, 440.0, 0.0f, juce::Colours::white, 0, -1);
        EXPECT_EQ (other.getHop(), expected) << hop;
        EXPECT_EQ (other.getImage()->getWidth(), 8192 / expected) << hop;
    }
}

TEST (SpectrogramGaborator, ATuningOffsetMovesThePictureAgainstItsLabelsByWholeBands)
{
    const auto samples = sine (440.0, 32768);
    const auto compute = [&] (float offset)
    {
        auto layer = std::make_shared<SpectrogramGaborator> ("All:spec", juce::Colours::white);
        layer->computeFromBuffer (samples.data(), (int) samples.size(), 44100.0, 108, 1024, 440.0, offset,
                                  juce::Colours::white, 0, -1);
        return layer;
    };

    const auto tuned = compute (0.0f), flat = compute (-0.5f), sharp = compute (0.5f);
    const auto& notes = tuned->getRowNotes();
    const auto rows = (int) notes.size();
    ASSERT_GT (rows, 900);

    // -0.5 semitones: 0.5 x 108 / 12 = 4.5 bands, to the nearest whole (halves away from zero) 5.
    const auto& flatNotes = flat->getRowNotes();
    ASSERT_EQ ((int) flatNotes.size(), rows);
    // A step of 37 is four semitones of 9 rows plus one, so successive probes fall on different
    // places within a semitone. The bound keeps row + 5 inside the list.
    for (int row = 0; row + 5 < rows; row += 37)
        EXPECT_EQ (flatNotes[(size_t) row], notes[(size_t) row + 5]) << row;
    EXPECT_EQ (brightestRow (*flat->getImage()), brightestRow (*tuned->getImage())) << "the picture itself stays";
    EXPECT_FLOAT_EQ (flat->getTuning(), 0.5f) << "kept negated";

    // +0.5: the labels stay and the picture moves 5 rows down, leaving the top rows empty.
    EXPECT_EQ (sharp->getRowNotes(), notes);
    EXPECT_EQ (brightestRow (*sharp->getImage()), brightestRow (*tuned->getImage()) + 5);
    // Row 2 lies among the five rows, 0 to 4, that the move leaves empty.
    for (int x = 0; x < sharp->getImage()->getWidth(); ++x)
        EXPECT_EQ (sharp->getImage()->getPixelAt (x, 2).getAlpha(), 0);
}

TEST (SpectrogramGaborator, EmptyOrFlatInputLeavesNothingToSee)
{
    SpectrogramGaborator empty ("All:spec", juce::Colours::white);
    // Having nothing to analyse counts as success, so the picture has to be tested for null
    // whatever the return value says.
    EXPECT_TRUE (empty.computeFromBuffer (nullptr, 0, 44100.0, 108, 1024, 440.0, 0.0f, juce::Colours::white, 0, -1));
    EXPECT_EQ (empty.getImage(), nullptr) << "no samples, no picture";

    const std::vector<float> silence (16384, 0.0f);
    SpectrogramGaborator quiet ("All:spec", juce::Colours::white);
    quiet.computeFromBuffer (silence.data(), (int) silence.size(), 44100.0, 12, 1024, 440.0, 0.0f,
                             juce::Colours::white, 0, -1);
    const auto image = quiet.getImage();
    ASSERT_NE (image, nullptr);
    for (int y = 0; y < image->getHeight(); ++y)
        for (int x = 0; x < image->getWidth(); ++x)
            ASSERT_EQ (image->getPixelAt (x, y).getAlpha(), 0) << "all values equal: every pixel transparent";

    // A later colour change does not recolour the finished picture.
    quiet.setColour (juce::Colours::red);
    EXPECT_EQ (quiet.getColour(), juce::Colours::red);
    // Comparing pointers shows that the very same picture is handed out, unlike the value-map
    // layer, which redraws on a new colour.
    EXPECT_EQ (quiet.getImage(), image);
}

TEST (ColorMap, BuiltInTablesAndLookups)
{
    const auto plasma = ColorMap::getSharedMap (1);
    ASSERT_EQ (plasma->getNumEntries(), 256);
    // This pointer belongs to the map, so it is good for as long as plasma is held.
    const auto* image = plasma->getImage();
    const std::tuple<int, float, float, float> entries[] = { { 0, 0.050383f, 0.029803f, 0.527975f },
                                                             { 128, 0.798216f, 0.280197f, 0.469538f },
                                                             { 255, 0.940015f, 0.975158f, 0.131326f } };
    for (const auto& [x, r, g, b] : entries)
        EXPECT_EQ (image->getPixelAt (x, 0), juce::Colour::fromFloatRGBA (r, g, b, 1.0f)) << x;

    EXPECT_EQ (ColorMap::getSharedMap (1).get(), plasma.get()) << "one shared map";
    EXPECT_EQ (plasma->lookUp (10.0, 10.0), image->getPixelAt (255, 0)) << "the maximum is the last entry";
    EXPECT_EQ (plasma->lookUp (0.0, 10.0), image->getPixelAt (0, 0));
    EXPECT_EQ (plasma->lookUp (-1.0, 10.0), juce::Colours::transparentBlack);

    const auto ramp = ColorMap::getSharedMap (0);
    ASSERT_EQ (ramp->getNumEntries(), 9);
    // Nine entries split the range into eight steps: 0.124 x 8 = 0.99 falls in entry 0, 0.125 x 8
    // = 1 in entry 1, and the maximum itself in entry 8.
    EXPECT_EQ (ramp->lookUp (0.124, 1.0), juce::Colour (0, 0, 128)) << "below an eighth: dark blue";
    EXPECT_EQ (ramp->lookUp (0.125, 1.0), juce::Colour (0, 0, 255));
    EXPECT_EQ (ramp->lookUp (1.0, 1.0), juce::Colour (128, 0, 0));

    // A holder keeps its map after the shared ones are let go; the next request makes a new one.
    ColorMap::releaseSharedMaps();
    EXPECT_EQ (plasma->getImage()->getPixelAt (128, 0), juce::Colour::fromFloatRGBA (0.798216f, 0.280197f, 0.469538f, 1.0f));
    // plasma still owns the old map, so its address cannot be reused and a different pointer
    // proves a new object.
    EXPECT_NE (ColorMap::getSharedMap (1).get(), plasma.get());
    // Lets go of the map that the check above created, so it does not stay behind after this test.
    ColorMap::releaseSharedMaps();

    ColorMap none;
    // A default-constructed map answers with transparent black, the same as for a value below 0.
    EXPECT_EQ (none.lookUp (0.5, 1.0), juce::Colours::transparentBlack);
}
