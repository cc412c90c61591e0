/*
 * Paints a lane's vertical grid lines from the view range and the song's beat timings. The
 * listener callbacks draw nothing themselves: they store a new resolution or grid flag where one
 * arrives and invalidate the owner, whose paint then calls drawBarLines. That method lays the
 * lines out afresh on each call, through one of two BarLineLayout routines, depending on whether
 * the timings carry an exact grid.
 */
#include "ui/workspace/BarLineDrawer.h"

#include "ui/lookandfeel/ThemeColours.h"
#include "ui/workspace/BarLineLayout.h"
#include "ui/workspace/BarTrack.h"

BarLineDrawer::BarLineDrawer (juce::Component& ownerComponent, BarTrack* ruler, ViewAreaDataModel& viewAreaModel,
                              TransportModel& transportModel, BeatsDataModel& beatsModel,
                              SnappingValue defaultResolutionValue)
    : owner (ownerComponent),
      barRuler (ruler),
      viewArea (viewAreaModel),
      transport (transportModel),
      beats (beatsModel),
      defaultResolution (defaultResolutionValue)
{
    // The three models and the owner are held by reference, so they must outlive the drawer; the
    // destructor undoes these registrations.
    viewArea.addListener (this);
    transport.addListener (this);
    beats.addListener (this);
}

BarLineDrawer::~BarLineDrawer()
{
    beats.removeListener (this);
    transport.removeListener (this);
    viewArea.removeListener (this);
}

juce::Colour BarLineDrawer::getLineColour() const
{
    if (barRuler != nullptr)
        return barRuler->getBarLineColour();

    return ThemeColours::find (owner, ThemeColours::barLineColor);
}

void BarLineDrawer::drawBarLines (juce::Graphics& g)
{
    const auto timings = beats.getBeatTimings();

    if (timings == nullptr || timings->bars.empty())
        return;

    const TimelineMapping mapping { viewArea.visibleRange.get().getStart(), viewArea.visibleLength,
                                    (double) owner.getWidth() };
    const auto effective = BarLineLayout::getEffectiveResolution (resolution, defaultResolution, showGrid);
    std::vector<BarLineLayout::Line> lines;

    if (const auto& grid = timings->exactGrid)
    {
        lines = BarLineLayout::layoutExactGrid (*grid, beats, effective, mapping);
    }
    else
    {
        BarLineLayout::RulerLabels labels;

        // Without a ruler the labels keep step 0, which draws each bar line of the list but leaves
        // out the beat lines.
        if (barRuler != nullptr)
            labels = { barRuler->getFirstLabelledBar(), barRuler->getLabelStep() };

        lines = BarLineLayout::layoutBarList (*timings, beats, effective, showGrid, labels, mapping);
    }

    const auto colour = getLineColour();
    const auto height = (float) owner.getHeight();
    auto alpha = -1.0f;

    for (const auto& line : lines)
    {
        // The start value of -1 matches no alpha in use, so the first line sets the colour; after
        // that it is set again only where the alpha changes.
        if (line.alpha != alpha)
        {
            alpha = line.alpha;
            g.setColour (colour.withAlpha (alpha));
        }

        g.fillRect (line.x, 0.0f, 0.5f, height);
    }
}

void BarLineDrawer::visibleRangeChanged (juce::Range<double>) { owner.repaint(); }
void BarLineDrawer::zoomRefPointChanged (ZoomRefPoint) { owner.repaint(); }
void BarLineDrawer::beatTimingsChanged (BeatTimings::Ptr, bool, bool) { owner.repaint(); }

void BarLineDrawer::snappingChanged (SnappingValue value)
{
    if (showGrid && value != resolution)
    {
        resolution = value;
        owner.repaint();
    }
}

void BarLineDrawer::showGridChanged (bool shouldShowGrid)
{
    showGrid = shouldShowGrid;
    owner.repaint();
}
