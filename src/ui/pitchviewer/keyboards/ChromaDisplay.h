#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class ChordRecognizer;

/** Draws a chord recogniser's chroma as heat-map bands stacked from top to bottom, one band per
    matrix, over a visible time range, with thin guide lines across every band; values are coloured
    with matplotlib's inferno map. Message thread only.
*/
class ChromaDisplay : public juce::Component
{
public:
    /** One matrix: `columns` columns of `rows` values each, column after column, and the seconds per column. */
    struct Matrix
    {
        int columns = 0;
        int rows = 0;
        std::vector<float> values;
        float columnDuration = 0.0f;
    };

    static constexpr int bandGap = 10;

    /** The matrices of a recogniser: each sub-band's frame chroma (one column per frame, twelve
        pitch-class rows) that holds frames, in band order.
    */
    static std::vector<Matrix> matricesOf (const ChordRecognizer& recogniser);

    /** Stores the recogniser and rebuilds the band pictures from its chroma. */
    void setChromagram (std::shared_ptr<ChordRecognizer> recogniser);

    /** Shows these matrices (the first one's column duration counts). */
    void setMatrices (std::vector<Matrix> matrices);

    /** Rebuilds the band pictures from the stored recogniser. */
    void rebuildImages();

    /** The time range (seconds) the display maps across its width. */
    void setVisibleRange (juce::Range<double> range);
    juce::Range<double> getVisibleRange() const noexcept { return visibleRange; }

    const std::vector<std::shared_ptr<juce::Image>>& getBandImages() const noexcept { return bandImages; }
    double getColumnDuration() const noexcept { return columnDuration; }

    /** Band height for n bands in an area height: (height - 10 (n - 1)) / n, in whole pixels. */
    static int bandHeight (int areaHeight, int numBands);

    /** Inferno entry round(clamp(value, 0, 1) x 255). */
    static juce::Colour infernoColour (double value);

    void paint (juce::Graphics& g, juce::Rectangle<int> area);
    void paint (juce::Graphics& g) override { paint (g, getLocalBounds()); }

private:
    void buildImages (const std::vector<Matrix>& matrices);

    std::shared_ptr<ChordRecognizer> chromagram;
    std::vector<Matrix> shownMatrices;
    juce::Range<double> visibleRange { 0.0, 10.0 };
    double columnDuration = 0.0;
    std::vector<std::shared_ptr<juce::Image>> bandImages;
};
