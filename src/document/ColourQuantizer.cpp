/*
 * Reduces an image's pixels to a small palette by median cut. quantizeColours counts pixels in a
 * coarse histogram, wraps the occupied part in one box and lets splitBoxes cut the highest-ranked
 * box again and again, first by count, then by count times volume. The boxes read the histogram
 * through a pointer, so it must be complete before the first box is made and outlive them all.
 * Their averages become the result, which boxPalette flattens to bytes.
 */
#include "document/ColourQuantizer.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace detail
{
constexpr int quantizerCells = 32;
// Must match quantizerCells: 256 >> 3 gives 32 cells per axis. The factor 8.0 in getAverage is the
// same cell size, so the three change together.
constexpr int quantizerShift = 3;
// Bounds splitBoxes when the top box can't be cut and the target is out of reach.
constexpr int quantizerMaxIterations = 1000;

using ColourHistogram = std::vector<int>;

int histogramIndex (int red, int green, int blue) noexcept
{
    // Red is the most significant part: cell (1, 2, 3) has index 1024 + 64 + 3 = 1091.
    return red * quantizerCells * quantizerCells + green * quantizerCells + blue;
}

/** A box of the 5-bit colour cube with inclusive ranges per axis; it caches its pixel count and its
    average colour, and a copy made for a new box starts with both caches empty.
*/
class ColourBox
{
public:
    enum Axis
    {
        red,
        green,
        blue
    };

    ColourBox (const ColourHistogram& histogramToUse, std::array<int, 3> lows, std::array<int, 3> highs)
        : histogram (&histogramToUse)
        , low (lows)
        , high (highs)
    {
    }

    /** The same box with empty caches. */
    ColourBox copy() const { return ColourBox (*histogram, low, high); }

    // Replaces the range of one axis and keeps the other two; the new box starts without cached
    // values because its contents differ.
    ColourBox withRange (Axis axis, int newLow, int newHigh) const
    {
        auto lows = low;
        auto highs = high;
        lows[(size_t) axis] = newLow;
        highs[(size_t) axis] = newHigh;
        return ColourBox (*histogram, lows, highs);
    }

    int getLow (Axis axis) const noexcept { return low[(size_t) axis]; }
    int getHigh (Axis axis) const noexcept { return high[(size_t) axis]; }
    // Both ends are inclusive, hence the + 1: the range 4 to 6 is 3 cells wide.
    int getWidth (Axis axis) const noexcept { return high[(size_t) axis] - low[(size_t) axis] + 1; }

    juce::int64 getVolume() const noexcept
    {
        return (juce::int64) getWidth (red) * (juce::int64) getWidth (green) * (juce::int64) getWidth (blue);
    }

    // Walks the cells on the first call and then answers from the cache, which stays right because
    // neither the ranges nor the histogram change once boxes exist.
    int getCount()
    {
        if (!count.has_value())
        {
            int total = 0;
            forEachCell ([&total] (int, int, int, int h) { total += h; });
            count = total;
        }
        return *count;
    }

    /** The count-weighted centre of the box's cells, or the box's geometric centre when it is empty. */
    QuantizedColour getAverage()
    {
        if (!average.has_value())
        {
            double total = 0.0, redSum = 0.0, greenSum = 0.0, blueSum = 0.0;
            forEachCell (
                [&] (int r, int g, int b, int h)
                {
                    total += h;
                    // Each cell stands for 8 component values and is represented by its middle:
                    // cell 25 covers 200 to 207 and counts as 204.
                    redSum += h * (r + 0.5) * 8.0;
                    greenSum += h * (g + 0.5) * 8.0;
                    blueSum += h * (b + 0.5) * 8.0;
                });

            QuantizedColour colour;
            if (total > 0.0)
            {
                // The cast drops the fraction. The highest cell centre is 31.5 * 8 = 252, so the
                // result fits a byte.
                colour.red = (juce::uint8) (int) (redSum / total);
                colour.green = (juce::uint8) (int) (greenSum / total);
                colour.blue = (juce::uint8) (int) (blueSum / total);
            }
            else
            {
                colour.red = (juce::uint8) (int) (8.0 * (low[red] + high[red] + 1) / 2.0);
                colour.green = (juce::uint8) (int) (8.0 * (low[green] + high[green] + 1) / 2.0);
                colour.blue = (juce::uint8) (int) (8.0 * (low[blue] + high[blue] + 1) / 2.0);
            }
            average = colour;
        }

        auto colour = *average;
        // The cached colour holds no pixel count, so it is filled in on the returned copy.
        colour.pixelCount = getCount();
        return colour;
    }

    /** The histogram total of one slice of the box across the axis. */
    int sliceTotal (Axis axis, int index) const
    {
        int total = 0;
        auto lows = low;
        auto highs = high;
        // Pins the chosen axis to one slice, while the other two keep the box's ranges, so one
        // loop nest serves all three axes.
        lows[(size_t) axis] = highs[(size_t) axis] = index;
        for (int r = lows[red]; r <= highs[red]; ++r)
            for (int g = lows[green]; g <= highs[green]; ++g)
                for (int b = lows[blue]; b <= highs[blue]; ++b)
                    total += (*histogram)[(size_t) histogramIndex (r, g, b)];
        return total;
    }

private:
    template<typename Visitor>
    void forEachCell (Visitor&& visit) const
    {
        for (int r = low[red]; r <= high[red]; ++r)
            for (int g = low[green]; g <= high[green]; ++g)
                for (int b = low[blue]; b <= high[blue]; ++b)
                    visit (r, g, b, (*histogram)[(size_t) histogramIndex (r, g, b)]);
    }

    // Not owned. A pointer rather than a reference keeps boxes assignable, which sorting them in a
    // vector needs.
    const ColourHistogram* histogram;
    std::array<int, 3> low, high;
    std::optional<int> count;
    std::optional<QuantizedColour> average;
};

/** Boxes ordered by a key; popping sorts (ascending) when something was pushed since the last sort and
    takes the box with the largest key.
*/
class ColourBoxQueue
{
public:
    using KeyFunction = juce::int64 (*) (ColourBox&);

    explicit ColourBoxQueue (KeyFunction keyToUse)
        : key (keyToUse)
    {
    }

    void push (ColourBox box)
    {
        boxes.push_back (std::move (box));
        sorted = false;
    }

    // The queue must not be empty. splitBoxes keeps to this by pushing at least one box back after
    // each pop.
    ColourBox pop()
    {
        if (!sorted)
        {
            // The comparator takes non-const boxes because the key functions fill their caches,
            // which spares later sorts from counting the same boxes again. Boxes with equal keys
            // may come out in either order.
            std::sort (boxes.begin(), boxes.end(), [this] (ColourBox& a, ColourBox& b) { return key (a) < key (b); });
            sorted = true;
        }
        auto box = std::move (boxes.back());
        boxes.pop_back();
        return box;
    }

    size_t size() const noexcept { return boxes.size(); }
    bool isEmpty() const noexcept { return boxes.empty(); }

private:
    KeyFunction key;
    std::vector<ColourBox> boxes;
    bool sorted = true;
};

juce::int64 keyByCount (ColourBox& box)
{
    return box.getCount();
}

juce::int64 keyByCountAndVolume (ColourBox& box)
{
    // Widened before multiplying: 65536 pixels in a full cube of 32768 cells give 2147483648, one
    // more than a 32-bit int holds.
    return (juce::int64) box.getCount() * box.getVolume();
}

// The result of one cut; second stays empty when the box could not be divided.
struct ColourBoxCut
{
    std::optional<ColourBox> first, second;
};

// Cuts across the widest axis, not exactly at the median: it finds the median slice, then moves
// the cut to about the middle of the longer side beyond it. With slice counts 6, 1, 1, 1 on cells
// 0 to 3 the median slice is 0, three cells lie to its right, and the cut falls after cell 1,
// giving boxes of 7 and 2 pixels.
ColourBoxCut medianCutBox (ColourBox& box)
{
    // A single pixel can't be divided, so the box comes back alone and the caller's colour count
    // does not grow.
    if (box.getCount() == 1)
        return { box.copy(), std::nullopt };

    // The comparisons are strict, so on equal widths red wins over green and green over blue.
    auto axis = ColourBox::red;
    if (box.getWidth (ColourBox::green) > box.getWidth (axis))
        axis = ColourBox::green;
    if (box.getWidth (ColourBox::blue) > box.getWidth (axis))
        axis = ColourBox::blue;

    const int low = box.getLow (axis);
    const int high = box.getHigh (axis);

    std::vector<int> partial ((size_t) (high - low + 1));
    int total = 0;
    for (int i = low; i <= high; ++i)
    {
        total += box.sliceTotal (axis, i);
        // Running totals: partial holds the pixels from the low end up to and including slice i.
        partial[(size_t) (i - low)] = total;
    }

    const auto hasPartial = [low, high] (int index) { return index >= low && index <= high; };
    const auto partialAt = [&partial, low] (int index) { return partial[(size_t) (index - low)]; };
    const auto lookaheadAt = [&partialAt, total] (int index) { return total - partialAt (index); };

    // Finds the first slice whose running total exceeds half of the pixels; the bound keeps i
    // inside the box.
    int i = low;
    while (i < high && !(partialAt (i) > total / 2))
        ++i;

    const int left = i - low;
    const int right = high - i;
    // The limits high - 1 and low aim to leave a slice for the upper box. In a box one cell wide,
    // high - 1 lies below low, and the walk up that follows brings d back into range.
    int d =
        left <= right ? juce::jmin (high - 1, (int) (i + right / 2.0)) : juce::jmax (low, (int) (i - 1 - left / 2.0));

    // The last slice always holds the box's total, so the walk up ends inside the box.
    while (d < high && (!hasPartial (d) || partialAt (d) == 0))
        ++d;
    // With no pixels above the cut, moves it down while the lower box would still hold some.
    // Running totals 4, 4, 4 start with d at 1 and end at 0.
    while (hasPartial (d) && lookaheadAt (d) == 0 && hasPartial (d - 1) && partialAt (d - 1) > 0)
        --d;

    // The cut slice belongs to the lower box, so the two ranges neither overlap nor leave a gap.
    return { box.withRange (axis, box.getLow (axis), d), box.withRange (axis, d + 1, box.getHigh (axis)) };
}

// Replaces the top box by its two parts until the number of colours reaches the target or the
// iterations run out. From one box, a target of 12.0 takes eleven successful cuts.
void splitBoxes (ColourBoxQueue& queue, double target)
{
    int colours = 1;
    for (int iteration = 0; iteration < quantizerMaxIterations; ++iteration)
    {
        auto box = queue.pop();
        if (box.getCount() == 0)
        {
            // Goes back so that the queue keeps its boxes; the pass still counts as an iteration.
            queue.push (std::move (box));
            continue;
        }

        auto cut = medianCutBox (box);
        if (!cut.first.has_value())
            throw std::runtime_error ("vbox1 not defined; shouldnt happen!");

        queue.push (std::move (*cut.first));
        if (cut.second.has_value())
        {
            queue.push (std::move (*cut.second));
            ++colours;
        }

        // Tested after a cut, and the target may be fractional: 1.5 is met as soon as the count is
        // 2.
        if (colours >= target)
            return;
    }
}
} // namespace detail

std::vector<QuantizedColour> quantizeColours (const PixelTriples& pixels, int maxColours)
{
    using namespace detail;

    // Fewer than three bytes don't make one pixel.
    if (pixels.size() < 3)
        throw std::runtime_error ("Empty pixels when quantize");
    if (maxColours < 2 || maxColours > 256)
        throw std::runtime_error ("Wrong number of max colors when quantize.");

    ColourHistogram histogram ((size_t) (quantizerCells * quantizerCells * quantizerCells), 0);
    // Starts with an inverted range, so the first pixel sets both ends on each axis and the box
    // fits tightly around the colours present.
    std::array<int, 3> lows { quantizerCells, quantizerCells, quantizerCells };
    std::array<int, 3> highs { -1, -1, -1 };

    // Stops before an incomplete triple, so one or two trailing bytes are ignored.
    for (size_t p = 0; p + 2 < pixels.size(); p += 3)
    {
        const int b = pixels[p] >> quantizerShift;
        const int g = pixels[p + 1] >> quantizerShift;
        const int r = pixels[p + 2] >> quantizerShift;
        ++histogram[(size_t) histogramIndex (r, g, b)];

        const std::array<int, 3> cell { r, g, b };
        for (size_t axis = 0; axis < 3; ++axis)
        {
            lows[axis] = juce::jmin (lows[axis], cell[axis]);
            highs[axis] = juce::jmax (highs[axis], cell[axis]);
        }
    }

    ColourBoxQueue byCount (keyByCount);
    byCount.push (ColourBox (histogram, lows, highs));
    splitBoxes (byCount, 0.75 * maxColours);

    ColourBoxQueue byCountAndVolume (keyByCountAndVolume);
    // Moving the boxes over keeps their cached counts; the new queue sorts them by its own key at
    // its first pop.
    while (!byCount.isEmpty())
        byCountAndVolume.push (byCount.pop());
    splitBoxes (byCountAndVolume, (double) (maxColours - (int) byCountAndVolume.size()));

    std::vector<QuantizedColour> result;
    // Popping takes the largest key first, which gives the result its descending order.
    while (!byCountAndVolume.isEmpty())
        result.push_back (byCountAndVolume.pop().getAverage());
    return result;
}

PixelTriples boxPalette (const std::vector<QuantizedColour>& boxes)
{
    PixelTriples palette;
    for (const auto& box : boxes)
    {
        // An empty box has just a geometric centre as its colour, which no pixel need have.
        if (box.pixelCount == 0)
            continue;
        palette.push_back (box.blue);
        palette.push_back (box.green);
        palette.push_back (box.red);
    }
    return palette;
}
