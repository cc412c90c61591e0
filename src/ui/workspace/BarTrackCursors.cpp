/*
 * Paints the four cursor images once, at construction, and wraps each in a mouse cursor. The
 * constructor hands draw a small lambda for the middle motif; draw runs it on a fresh image and
 * then adds the side arrows, so all four cursors share one size, outline style and pair of arrows.
 * The coordinates are pixels in that square image.
 */
#include "ui/workspace/BarTrackCursors.h"

namespace BarTrackCursorsDetail
{
constexpr float middle = BarTrackCursors::size / 2.0f;

// Strokes a path twice, a black outline under a white line, so the cursor shows on any lane.
void drawOutlined (juce::Graphics& g, const juce::Path& path, float width, bool filled)
{
    // The black line is 2 wider than the white one: a width of 1.5 gives 3.5 of black, so 1 pixel
    // shows on either side.
    g.setColour (juce::Colours::black);
    g.strokePath (path, juce::PathStrokeType (width + 2.0f));
    g.setColour (juce::Colours::white);

    if (filled)
        g.fillPath (path);
    else
        g.strokePath (path, juce::PathStrokeType (width));
}

juce::Path arrows (float y)
{
    juce::Path path;
    path.addTriangle (1.0f, y, 6.0f, y - 4.0f, 6.0f, y + 4.0f);
    path.addTriangle (31.0f, y, 26.0f, y - 4.0f, 26.0f, y + 4.0f);
    return path;
}

juce::Image draw (const std::function<void (juce::Graphics&)>& content)
{
    // The last argument clears the image, which leaves everything outside the strokes transparent.
    juce::Image image (juce::Image::ARGB, BarTrackCursors::size, BarTrackCursors::size, true);
    juce::Graphics g (image);
    content (g);
    drawOutlined (g, arrows (middle), 1.0f, true);
    return image;
}

juce::Path box (float x, float width)
{
    juce::Path path;
    path.addRectangle (x, 9.0f, width, 14.0f);
    return path;
}
} // namespace BarTrackCursorsDetail

BarTrackCursors::BarTrackCursors()
{
    using namespace BarTrackCursorsDetail;
    const auto hotSpot = (int) middle;

    moveAllBarsImage = draw ([] (juce::Graphics& g) {
        // The boxes span x 8 to 15 and 17 to 24, symmetrical about the middle at 16.
        drawOutlined (g, box (8.0f, 7.0f), 1.5f, false);
        drawOutlined (g, box (17.0f, 7.0f), 1.5f, false);
    });

    moveFollowingBarsImage = draw ([] (juce::Graphics& g) {
        juce::Path dashed;
        const float dashes[] = { 2.0f, 2.0f };
        // The dashes come back as closed outlines, so they are filled below instead of stroked.
        juce::PathStrokeType (1.5f).createDashedStroke (dashed, box (8.0f, 7.0f), dashes, 2);
        drawOutlined (g, dashed, 0.5f, true);
        drawOutlined (g, box (17.0f, 7.0f), 1.5f, false);
    });

    moveOneBarImage = draw ([] (juce::Graphics& g) {
        juce::Path line;
        line.addRectangle (middle - 1.0f, 6.0f, 2.0f, 20.0f);
        drawOutlined (g, line, 1.0f, true);
    });

    rangeSelectImage = draw ([] (juce::Graphics& g) {
        juce::Path handle;
        handle.addTriangle (middle - 5.0f, 4.0f, middle + 5.0f, 4.0f, middle, 12.0f);
        handle.addRectangle (middle - 0.5f, 12.0f, 1.0f, 14.0f);
        drawOutlined (g, handle, 1.0f, true);
    });

    moveAllBars = juce::MouseCursor (moveAllBarsImage, hotSpot, hotSpot);
    moveFollowingBars = juce::MouseCursor (moveFollowingBarsImage, hotSpot, hotSpot);
    moveOneBar = juce::MouseCursor (moveOneBarImage, hotSpot, hotSpot);
    rangeSelect = juce::MouseCursor (rangeSelectImage, hotSpot, hotSpot);
}
