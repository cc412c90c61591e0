/*
 * Places a song's bars in wrapped rows inside section blocks, then uses those places to follow the
 * play position and to turn mouse points into song times. Option and collapse changes start a
 * short timer; rebuildLayout then makes the blocks from the model's sections, and layoutBlocks
 * stacks them while their layout method fills the shared positions vector, indexed by bar. hitTest
 * and setPlayheadTime read that vector, so they need a layout first. The last entry of the model's
 * bars serves as the song's end mark, which is why bar indices are checked against the size minus
 * one.
 */
#include "songsheet/SongSheetComponent.h"

#include "songsheet/SongSheetCommandIds.h"
#include "ui/lookandfeel/SheetTypefaces.h"

#include <algorithm>
#include <cmath>

namespace songsheet_component_detail
{
// How close, in seconds, a point must be to a loop edge to grab it. mouseMove and mouseDown share
// it, so the resize cursor shows where a press would take hold.
constexpr double edgeSeconds = 0.05;

// A bar without chords counts, as does one whose single chord is "N"; a bar with "N" followed by
// another chord does not.
bool isNoChordBar (const SongSheetBar& bar)
{
    return bar.chords.empty() || (bar.chords.size() == 1 && bar.chords.front().text == "N");
}

/** Height a row takes in the layout, with or without the gap after it. */
int rowAdvance (const SongSheetStyle& style, const SongSheetOptions& options, bool showStaff, bool showLyrics,
                bool showNotes, bool withGap)
{
    auto h = style.chordLineHeight;
    if (showStaff)
        h += style.staffHeight + 1;
    // A lyric size of 12 adds 15 pixels, or 19 with the coloured background. hitTest steps through
    // the same lines of a row, so a change here needs one there too.
    if (showLyrics)
        h += options.lyricFontSize + (options.colorLyricsBG ? 7 : 3);
    if (showNotes)
        h += style.noteLineHeight + (options.colorNotesBG ? 5 : 1);
    if (withGap)
    {
        // A row of chords alone gets no gap but overlaps the next by one pixel, so stacked rows
        // share their border line.
        if (showStaff || showLyrics || showNotes)
            h += style.rowGap;
        else
            h -= 1;
    }
    return h;
}

/** The range-drawing cursor: a bar ruler's bracket with arrows, drawn once. */
juce::MouseCursor makeRangeCursor()
{
    // White shapes are drawn first and black ones one pixel smaller on top, which leaves a white
    // outline that shows on dark and light ground alike. The hot spot is the middle of the image.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    juce::Graphics g (image);
    g.setColour (juce::Colours::white);
    g.fillRect (4, 14, 24, 4);
    g.fillRect (2, 8, 4, 16);
    g.fillRect (26, 8, 4, 16);
    g.setColour (juce::Colours::black);
    g.fillRect (5, 15, 22, 2);
    g.fillRect (3, 9, 2, 14);
    g.fillRect (27, 9, 2, 14);
    return juce::MouseCursor (image, 16, 16);
}
} // namespace songsheet_component_detail

using namespace songsheet_component_detail;

//==============================================================================
juce::String SongSheetSectionBlock::collapsedSummary() const
{
    // endBar is exclusive: bars 4 to 5 give "1 bar". A reversed range counts as empty and gives "0
    // bars".
    const auto count = std::max (0, endBar - startBar);
    return juce::String (count) + (count == 1 ? " bar" : " bars");
}

// Walks the block's bars from left to right, wrapping rows, and writes each one's place into
// positions at the bar's index in the whole song. The vector must already be as long as the
// model's bars. x0 and y0 are the block's corner on the sheet; the resulting width and height are
// relative to it.
void SongSheetSectionBlock::layout (const SongSheetDataModel& model, const SongSheetStyle& style,
                                    const SongSheetOptions& options, int usableWidth,
                                    std::vector<SongSheetBarPosition>& positions, int x0, int y0)
{
    const auto& bars = model.getBars();
    const auto p = inset;
    auto y = y0 + p;
    auto xr = x0 + p + 5;

    if (style.labelOnOwnLine)
        y += style.labelLineHeight + 6;
    else
        xr += style.labelColumnWidth;
    if (!showStaff)
        y += 6;

    auto x = xr;
    auto maxX = x;
    auto numerator = startNumerator, denominator = startDenominator;
    leadingNoChordBars = 0;

    // In a song with no chords at all every bar would count as a no-chord bar, and the whole sheet
    // would vanish; hence the hasChords test.
    auto hiding = hideLeadingNoChord && model.hasChords();
    auto firstLaidOut = true;
    auto laidOutAny = false;
    int firstHidden = -1;

    const auto rowWithGap = rowAdvance (style, options, showStaff, showLyrics, showNotes, true);
    // The end mark is not a bar to draw, so a block that reaches the end of the list stops before
    // it.
    const auto lastBar = std::min (endBar, (int) bars.size() - 1);

    for (int i = std::max (0, startBar); i < lastBar; ++i)
    {
        const auto& bar = bars[(size_t) i];
        auto& position = positions[(size_t) i];
        // The clef takes its room from the first visible bar. Hidden bars leave firstLaidOut set,
        // so they do not use it up.
        auto extra = firstLaidOut && showStaff ? style.clefWidth : 0;

        if (hiding)
        {
            if (isNoChordBar (bar))
            {
                if (firstHidden < 0)
                    firstHidden = i;
                ++leadingNoChordBars;
                // A hidden bar does not advance x. For now each one gets the same strip, from left
                // of the block to where the first visible bar will begin.
                position = { y, x0 - p - 6, extra + x - style.barPadding };
                continue;
            }

            hiding = false;
            // Once the first chord bar ends the hidden run, the strip is shared out evenly. With
            // left 0, right 100 and four bars the step is 25, giving 0 to 24, 25 to 49, 50 to 74
            // and 75 to 99. A single hidden bar keeps the whole strip.
            if (leadingNoChordBars >= 2)
            {
                const auto left = positions[(size_t) firstHidden].left;
                const auto right = positions[(size_t) firstHidden].right;
                const auto step = (double) (right - left) / leadingNoChordBars;
                for (int k = 0; k < leadingNoChordBars; ++k)
                {
                    auto& hidden = positions[(size_t) (firstHidden + k)];
                    hidden.left = left + (int) (k * step);
                    hidden.right = left + (int) ((k + 1) * step) - 1;
                }
            }
        }

        // Room for a time signature is made just where it differs from the one in force. Hidden
        // bars skip this test, so a change among them shows at the first visible bar.
        if (bar.numerator != numerator || bar.denominator != denominator)
        {
            extra += style.timeSignatureWidth;
            numerator = bar.numerator;
            denominator = bar.denominator;
        }

        // The tail widens the slot the bar takes in the row but is left out of its right edge, so
        // clicks and the play marker do not count it as playing time.
        const auto tail = bar.barEnd == 3 ? style.finalBarWidth : 0;
        auto w = options.barWidth * bar.beatSlots + tail + extra;

        // A bar is placed whole: after a wrap its width is not tested again, so one wider than the
        // view makes the block wider than usableWidth.
        if (usableWidth < w + x)
        {
            // A new row starts with its own clef, which the bar's width then includes.
            if (showStaff)
            {
                extra += style.clefWidth;
                w += style.clefWidth;
            }
            y += rowWithGap;
            x = xr;
        }

        position.rowTop = y;
        // Room for clef and time signature lies before left, so left to right spans just the
        // beats. With barWidth 40, four slots and a padding of 2, the bar runs from 2 to 158 past
        // that room.
        position.left = x + extra + style.barPadding;
        position.right = x + extra + options.barWidth * bar.beatSlots - style.barPadding;
        x += w;
        maxX = std::max (maxX, x);
        firstLaidOut = false;
        laidOutAny = true;
    }

    // The last row goes without its gap; layoutBlocks puts the space between blocks.
    y += rowAdvance (style, options, showStaff, showLyrics, showNotes, false);
    width = maxX + p - x0;
    height = y + p - y0;

    // A block whose bars are all hidden takes no room, and its height of 0 tells layoutBlocks to
    // leave out the section gap as well.
    if (hideLeadingNoChord && !laidOutAny && leadingNoChordBars > 0)
    {
        width = 0;
        height = 0;
    }
    else if (collapsed)
    {
        // Only the height shrinks. The bars keep the positions of the open block, so code that
        // reads them must check collapsed first, as hitTest does.
        height = style.labelLineHeight + 2 * p;
    }
}

//==============================================================================
SongSheetComponent::SongSheetComponent (const juce::String& name, SongSheetDataModel* model)
    : juce::Component (name)
    , relayoutTimer ([this]
                     {
                         // The timer is stopped before the rebuild because layoutBlocks may start
                         // it again for a relayout asked for meanwhile; stopping it afterwards
                         // would cancel that one.
                         relayoutTimer.stopTimer();
                         rebuildLayout();
                     })
    , rangeCursor (makeRangeCursor())
{
    // applyOptions returns early for options equal to the defaults, so the fonts that depend on
    // them have to be made here. The chord font goes first, as the time signature font is sized
    // from it.
    updateChordFont();
    style.symbolFont = juce::Font (SheetTypefaces::musicSymbols()).withHeight (60.0f);
    style.tempoFont = juce::Font (SheetTypefaces::musicSymbols()).withHeight (20.0f);
    updateTimeSignatureFont();
    setSize (800, 600);
    setOpaque (true);

    if (model != nullptr)
        setDataModel (model);
}

SongSheetComponent::~SongSheetComponent()
{
    relayoutTimer.stopTimer();
    // The model holds this sheet as a listener and would go on calling it after its end.
    if (dataModel != nullptr)
        dataModel->removeListener (this);
}

void SongSheetComponent::setDataModel (SongSheetDataModel* model)
{
    // The model is not owned. It must outlive the sheet or be replaced here first, since both this
    // method and the destructor still call the old one to stop listening.
    if (dataModel == model)
        return;
    if (dataModel != nullptr)
        dataModel->removeListener (this);

    dataModel = model;
    if (dataModel == nullptr)
        return;

    dataModel->addListener (this);
    applyOptions (dataModel->getOptions());
    zoomLevelChanged (dataModel);
}

void SongSheetComponent::setViewWidth (int width)
{
    if (width == availableWidth)
        return;
    // The width is kept in the parent's pixels, before zoom; layoutBlocks divides it by the scale.
    availableWidth = width;
    layoutBlocks();
    repaint();
}

int SongSheetComponent::getRowHeight() const
{
    // A separate sum from rowAdvance, which spaces the rows: that one counts an extra pixel for
    // the staff and deals with the gap between rows.
    auto h = style.chordLineHeight;
    h += options.showStaff ? style.staffHeight : (options.colorLyricsBG ? 4 : 0);
    if (options.showLyrics)
        h += options.lyricFontSize + (options.colorLyricsBG ? 7 : 3);
    if (options.showNotes)
        h += style.noteLineHeight + (options.colorNotesBG ? 5 : 1);
    return h;
}

//==============================================================================
void SongSheetComponent::updateChordFont()
{
    // Line height and font come from one option and must change together. A chord height of 20
    // gives a symbol font of height 45.
    style.chordLineHeight = options.chordHeight;
    style.chordFontHeight = (float) options.chordHeight;
    style.chordFont = juce::Font (SheetTypefaces::chordSymbols()).withHeight ((float) options.chordHeight * 2.25f);
}

void SongSheetComponent::updateTimeSignatureFont()
{
    // Without a staff the signature must fit the chord line, so it follows the chord font: a chord
    // height of 20 gives 42. Call this after updateChordFont and whenever showStaff changes.
    const auto height = options.showStaff ? 64.0f : style.chordFontHeight * 2.0f + 2.0f;
    style.timeSignatureFont = juce::Font (SheetTypefaces::musicSymbols()).withHeight (height);
}

void SongSheetComponent::startRelayoutTimer()
{
    // A running timer is left alone instead of being started again, so a burst of changes leads to
    // one rebuild about 30 ms after the first and cannot keep putting it off.
    if (!relayoutTimer.isTimerRunning())
        relayoutTimer.startTimer (30);
}

void SongSheetComponent::applyOptions (const SongSheetOptions& newOptions)
{
    if (newOptions == options)
        return;

    // Both comparisons need the old values, so they come before the assignment.
    const auto chordHeightChanged = newOptions.chordHeight != options.chordHeight;
    const auto lyricSizeChanged = newOptions.lyricFontSize != options.lyricFontSize;
    options = newOptions;

    if (chordHeightChanged)
        updateChordFont();
    if (lyricSizeChanged)
        style.lyricFont = style.lyricFont.withHeight ((float) options.lyricFontSize);
    updateTimeSignatureFont();
    startRelayoutTimer();
}

void SongSheetComponent::setShowStaff (bool show)
{
    options.showStaff = show;
    // Blocks keep their own copies of the three show flags, and their layout reads those. Without
    // this loop the choice would take effect only at the next rebuildLayout. The caller still has
    // to lay out.
    for (auto& b : blocks)
        b->showStaff = show;
    updateTimeSignatureFont();
}

void SongSheetComponent::setShowLyrics (bool show)
{
    options.showLyrics = show;
    for (auto& b : blocks)
        b->showLyrics = show;
}

void SongSheetComponent::setShowNotes (bool show)
{
    options.showNotes = show;
    for (auto& b : blocks)
        b->showNotes = show;
}

void SongSheetComponent::setNotation (int notation)
{
    options.notation = notation;
    startRelayoutTimer();
}

void SongSheetComponent::setBarWidth (int width)
{
    options.barWidth = width;
    startRelayoutTimer();
}

// Applies a view choice at once and returns true, or returns false without touching anything when
// the item is not one of its own. Item numbers are not the values they set: 12 picks notation 2
// and 13 picks notation 1.
bool SongSheetComponent::handleMenuCommand (int item)
{
    switch (item)
    {
        case 1: setShowLyrics (!options.showLyrics); break;
        case 2: setShowNotes (!options.showNotes); break;
        case 3: setShowStaff (!options.showStaff); break;
        case 11: setNotation (0); break;
        case 12: setNotation (2); break;
        case 13: setNotation (1); break;
        case 21: setBarWidth (25); break;
        case 22: setBarWidth (40); break;
        case 23: setBarWidth (55); break;
        case 24: setBarWidth (70); break;
        default: return false;
    }

    // The sections are unchanged, so the existing blocks need only be placed again, without
    // waiting for the timer.
    layoutBlocks();
    repaint();
    return true;
}

//==============================================================================
void SongSheetComponent::rebuildLayout()
{
    // Resizing the sheet or telling onLayoutChanged can lead back here while layoutBlocks is
    // walking the blocks. Rebuilding then would change the vector under that loop, so the request
    // is noted for later.
    if (layingOut)
    {
        relayoutPending = true;
        return;
    }

    if (dataModel == nullptr || dataModel->getSections().empty() || dataModel->getBars().empty())
    {
        blocks.clear();
        positions.clear();
        setSize (1, 1);
        return;
    }

    // Bars that no section holds are shown in unnamed blocks of their own, in their places.
    const auto& sections = dataModel->getSheetParts();
    const auto& bars = dataModel->getBars();
    // Existing blocks are reused and new slots start out null, to be filled in the loop. Fields
    // taken from the model are set again below, so nothing of the section a block held before
    // carries over.
    blocks.resize (sections.size());

    // The song is taken to start in 4/4: a first bar in 4/4 gets no room for a time signature, one
    // in 3/4 does.
    auto numerator = 4, denominator = 4;
    auto beforeFirstChord = true; // only unnamed runs of no-chord bars lie before this block
    auto previousHidden = false;
    for (size_t i = 0; i < sections.size(); ++i)
    {
        if (blocks[i] == nullptr)
            blocks[i] = std::make_unique<SongSheetSectionBlock>();
        auto& block = *blocks[i];
        const auto& section = sections[i];

        // A block whose bars are all hidden shows no time signature, so the one in force before
        // it goes on, and the next block shows its own.
        if (i > 0 && !previousHidden)
        {
            const auto previousEnd = sections[i - 1].endBar;
            if (previousEnd > 0 && previousEnd - 1 < (int) bars.size())
            {
                numerator = bars[(size_t) previousEnd - 1].numerator;
                denominator = bars[(size_t) previousEnd - 1].denominator;
            }
        }

        block.name = section.name;
        block.index = section.index;
        // Bars that an earlier section also holds at this one's start or end are shown once, in
        // that earlier section, to which the model counts them.
        block.startBar = section.startBar;
        block.endBar = section.endBar;
        const auto heldEarlier = [&sections, i] (int bar)
        {
            return std::any_of (sections.begin(), sections.begin() + (std::ptrdiff_t) i,
                                [bar] (const SongSheetSection& earlier)
                                { return bar >= earlier.startBar && bar < earlier.endBar; });
        };
        // With sections of bars 0 to 8 and 7 to 12, ends exclusive, bar 7 belongs to the first and
        // the second block starts at 8. A section held wholly by earlier ones ends up with
        // startBar equal to endBar, an empty block.
        while (block.startBar < block.endBar && heldEarlier (block.startBar))
            ++block.startBar;
        while (block.startBar < block.endBar && heldEarlier (block.endBar - 1))
            --block.endBar;
        block.colour = section.colour;
        block.startTime = section.startTime;
        block.endTime = section.endTime;
        block.collapsed = section.collapsed;
        block.startNumerator = numerator;
        block.startDenominator = denominator;
        // The song's no-chord start is hidden in the first block, and in the first section too
        // when all that lies before it is an unnamed run of no-chord bars.
        block.hideLeadingNoChord = beforeFirstChord && options.hideNcAtStart;
        const auto firstBar = std::max (0, block.startBar), endBar = std::min (block.endBar, (int) bars.size() - 1);
        // This must agree with the conditions under which layout hides a whole block; otherwise
        // the next block would repeat or lose a time signature.
        previousHidden = block.hideLeadingNoChord && dataModel->hasChords() && firstBar < endBar
                         && std::all_of (bars.begin() + firstBar, bars.begin() + endBar,
                                         [] (const SongSheetBar& b) { return isNoChordBar (b); });
        // A named section ends the hidden start even when it has no chords itself. An unnamed run
        // ends it at its first bar with a chord.
        if (section.index >= 0)
            beforeFirstChord = false;
        for (int b = firstBar; beforeFirstChord && b < endBar; ++b)
            beforeFirstChord = isNoChordBar (bars[(size_t) b]);
        block.showLyrics = options.showLyrics;
        block.showNotes = options.showNotes;
        block.showStaff = options.showStaff;
        block.labelWidth = style.labelFont.getStringWidth (section.name) + 20;
    }

    updateTimeSignatureFont();
    layoutBlocks();
    setPlayheadTime (currentTime);
    repaint();
}

void SongSheetComponent::layoutBlocks()
{
    if (layingOut || dataModel == nullptr || dataModel->getSections().empty() || dataModel->getBars().empty()
        || blocks.empty())
        return;

    // The flag stays set until this method returns, so it also covers the calls made by setSize
    // and onLayoutChanged.
    const juce::ScopedValueSetter<bool> guard (layingOut, true);
    const auto& bars = dataModel->getBars();
    // Starting from empty entries keeps bars that no block lays out from holding places of an
    // earlier layout.
    positions.assign (bars.size(), {});

    // Rows are laid out in unzoomed pixels, and the component's transform scales them afterwards.
    // A view 1000 wide at 50% offers 2000, less both margins and 2 pixels.
    const auto usable = (int) ((float) availableWidth / scale) - 2 * style.margin - 2;
    auto y = style.margin + style.headerHeight();
    auto widest = 0;

    for (auto& block : blocks)
    {
        block->layout (*dataModel, style, options, usable, positions, style.margin, y);
        block->bounds = { style.margin, y, block->width, block->height };
        widest = std::max (widest, block->width);
        // Collapsed blocks are stacked without a gap, and hidden ones do not move y.
        if (block->height > 0)
            y += block->height + (block->collapsed ? 0 : style.sectionGap);
    }

    if (positions.size() >= 2)
    {
        // The end mark goes one row below the last bar, level with the first bar's left edge. Its
        // different rowTop keeps lastBarOfRow from counting it into the last row.
        auto& end = positions.back();
        const auto& before = positions[positions.size() - 2];
        end.left = end.right = positions.front().left;
        end.rowTop = before.rowTop + rowAdvance (style, options, options.showStaff, options.showLyrics,
                                                 options.showNotes, false);
    }

    const auto newWidth = widest + 2 * style.margin;
    if (getWidth() != newWidth || getHeight() != y)
        setSize (newWidth, y);

    // The marker's height is set here alone; setPlayheadTime moves it and changes just its width,
    // so a switch of staff or chord height needs a layout to show.
    currentBarBounds.setSize (4, options.showStaff ? style.staffHeight - style.staffInset - 1 : style.chordLineHeight - 2);

    // The layout is already out of date, so listeners are not told about it. The timer's rebuild
    // comes through here again and tells them then.
    if (relayoutPending)
    {
        relayoutPending = false;
        startRelayoutTimer();
        return;
    }

    // The rows may have wrapped anew (another width or zoom): the play marker goes back onto its bar.
    setPlayheadTime (currentTime);
    if (onLayoutChanged != nullptr)
        onLayoutChanged();
}

void SongSheetComponent::sectionCollapseChanged (SongSheetDataModel*)
{
    startRelayoutTimer();
}

void SongSheetComponent::zoomLevelChanged (SongSheetDataModel* model)
{
    // Zoom is a percentage: 80 gives a scale of 0.8.
    const auto newScale = (float) model->getZoomLevel() * 0.01f;
    if (newScale == scale)
        return;

    scale = newScale;
    setTransform (juce::AffineTransform::scale (scale));
    // The transform alone would only magnify the old rows; the usable width has changed with the
    // scale, so they must wrap again.
    layoutBlocks();
    repaint();
}

//==============================================================================
int SongSheetComponent::xInBar (double t, int bar, int usableWidth) const
{
    // Gives the distance from the bar's left edge at which time t falls. On a beat grid every beat
    // takes the same width however long it lasts: with beats at 10.0, 10.5 and 11.5 s in a
    // four-beat bar, 11.0 s is beat 1.5, or 60 of 160 pixels. A bar that is out of range, or the
    // end mark, gives 0.
    const auto& bars = dataModel->getBars();
    if (!juce::isPositiveAndBelow (bar, (int) bars.size() - 1))
        return 0;

    const auto& b = bars[(size_t) bar];
    if (b.beatTimings != nullptr && b.beatTimings->exactGrid != nullptr
        && (size_t) b.gridBar < b.beatTimings->exactGrid->getNumBars())
    {
        const auto& grid = *b.beatTimings->exactGrid;
        const auto beats = std::max (1, (int) b.numerator);
        auto previous = grid.timeAt ((size_t) b.gridBar, 0.0);
        double f = 0.0;
        // A pickup's bar line is its first stored beat, which lies part-way into the bar: the line
        // itself counts from there, as the times after it do.
        if (t >= previous)
        {
            // Preset to the full width, which stands if t lies at or after the bar's last beat
            // time.
            f = beats;
            for (int k = 1; k <= beats; ++k)
            {
                const auto next = grid.timeAt ((size_t) b.gridBar, (double) k);
                if (t < next)
                {
                    // Two beats at the same time would divide by zero; the start of the beat is
                    // used instead.
                    f = (k - 1) + (next > previous ? (t - previous) / (next - previous) : 0.0);
                    break;
                }
                previous = next;
            }
        }
        return juce::roundToInt (usableWidth * f / beats);
    }

    const auto start = b.time;
    // Without a grid the time runs evenly to the next bar line: a bar from 8 to 10 s and 160
    // pixels wide puts 8.5 s at 40. The last real bar takes its end from the end mark.
    const auto end = bars[(size_t) bar + 1].time;
    if (end <= start)
        return 0;
    // Before the bar line counts as its start, as on the beat grid: a lyric sung before the first
    // bar line starts at the first bar instead of left of the sheet.
    return juce::roundToInt (usableWidth * std::max (0.0, t - start) / (end - start));
}

// The reverse of xInBar: a fraction of 0.375 in a four-beat bar asks the grid for beat 1.5. It
// returns -1.0 when the bar has no length to measure, and callers test for times above -1.0.
double SongSheetComponent::timeInBar (int bar, double fraction) const
{
    const auto& bars = dataModel->getBars();
    if (!juce::isPositiveAndBelow (bar, (int) bars.size() - 1))
        return -1.0;

    const auto& b = bars[(size_t) bar];
    if (b.beatTimings != nullptr && b.beatTimings->exactGrid != nullptr
        && (size_t) b.gridBar < b.beatTimings->exactGrid->getNumBars())
        return b.beatTimings->exactGrid->timeAt ((size_t) b.gridBar, fraction * std::max (1, (int) b.numerator));

    return b.time + fraction * (bars[(size_t) bar + 1].time - b.time);
}

int SongSheetComponent::lastBarOfRow (int bar) const
{
    if (!juce::isPositiveAndBelow (bar, (int) positions.size()))
        return bar;

    // Bars share a row when their rowTop is equal, so it is enough to go on until the value
    // changes. An index out of range comes back as it was given.
    auto last = bar;
    while (last + 1 < (int) positions.size() && positions[(size_t) last + 1].rowTop == positions[(size_t) bar].rowTop)
        ++last;
    return last;
}

SongSheetComponent::HitTestResult SongSheetComponent::hitTest (juce::Point<int> point) const
{
    // The area codes are 8 for the header, 0 for a section label, 1 for the chord line, 2 for the
    // staff, 3 for lyrics and 4 for notes. Only hits on a bar's lines set barIndex and time, which
    // is how mouseDown tells them from a label.
    HitTestResult result;
    if (point.y < headerBottom)
    {
        result.area = 8;
        return result;
    }
    if (dataModel == nullptr)
        return result;

    const auto& bars = dataModel->getBars();
    for (const auto& block : blocks)
    {
        if (!block->bounds.contains (point))
            continue;

        // Bars that no section holds have no label to click.
        if (block->index >= 0
            && (style.labelOnOwnLine ? (point.y < block->bounds.getY() + style.labelLineHeight && point.x >= 16
                                        && point.x < block->labelWidth + 15)
                                     : (point.x >= 4 && point.x <= style.labelColumnWidth)))
        {
            result.area = 0;
            result.sectionIndex = block->index;
            return result;
        }

        // The bars of a collapsed block still have places, and those lie over what is drawn below
        // it.
        if (block->collapsed)
            continue;

        for (int i = block->startBar; i < std::min (block->endBar, (int) positions.size() - 1); ++i)
        {
            const auto& pos = positions[(size_t) i];
            // A bar in a higher row can match in x as well. The point then lies below all its
            // lines, area stays 7 and the search goes on to the bars of the next rows.
            if (point.x < pos.left || point.x >= pos.right || pos.rowTop > point.y || i >= (int) bars.size() - 1)
                continue;

            auto g = pos.rowTop;
            int area = 7;
            const auto noteHeight = style.noteLineHeight + (options.colorNotesBG ? 4 : 0);
            const auto lyricHeight = options.lyricFontSize + 2 + (options.colorLyricsBG ? 4 : 0);

            // Moves g down past one line of the row and takes the code if the point is within it.
            // g advances on a miss too, so the calls must follow the order of the lines from top
            // to bottom.
            const auto test = [&] (int height, int code)
            {
                if (area == 7 && point.y >= g && point.y < g + height)
                    area = code;
                g += height;
            };

            if (options.showNotes && options.notesAboveBar)
            {
                test (noteHeight, 4);
                // With this pixel the step equals the height rowAdvance gives a note line: 5 more
                // than noteLineHeight with a background, 1 more without.
                g += 1;
            }
            test (style.chordLineHeight, 1);
            if (options.showStaff)
                test (style.staffHeight + 1, 2);
            if (options.showLyrics)
                test (lyricHeight, 3);
            if (options.showNotes && !options.notesAboveBar)
                test (noteHeight, 4);

            if (area != 7)
            {
                result.area = area;
                result.sectionIndex = block->index;
                result.barIndex = i;
                // At least one pixel, so a bar squeezed to nothing cannot divide by zero. With
                // left 100 and right 256, a point at 178 is halfway through the bar.
                const auto span = std::max (1, pos.right - pos.left);
                result.time = timeInBar (i, juce::jlimit (0.0, 1.0, (double) (point.x - pos.left) / span));
                return result;
            }
        }
    }
    return result;
}

//==============================================================================
const SongSheetSectionBlock* SongSheetComponent::getBlockOfSection (int sectionIndex) const
{
    // Blocks of bars outside the sections have negative indices, so searching for one would find
    // an unrelated block.
    if (sectionIndex < 0)
        return nullptr;
    for (const auto& block : blocks)
        if (block->index == sectionIndex)
            return block.get();
    return nullptr;
}

const SongSheetSectionBlock* SongSheetComponent::getBlockOfBar (int bar) const
{
    if (dataModel == nullptr || !juce::isPositiveAndBelow (bar, (int) dataModel->getBars().size() - 1))
        return nullptr;
    // Block ranges have been trimmed of shared bars, so a bar in two sections is found in the one
    // that shows it.
    for (const auto& block : blocks)
        if (bar >= block->startBar && bar < block->endBar)
            return block.get();
    return nullptr;
}

void SongSheetComponent::repaintMarker()
{
    repaint (currentBarBounds.expanded (2));
}

void SongSheetComponent::setPlayheadTime (double t)
{
    if (dataModel == nullptr || blocks.empty() || positions.empty())
        return;

    // Repainted here at its old place and again at the end at its new one; leaving out either
    // would leave a stale marker or a missing one.
    repaintMarker();
    currentTime = t;
    const auto& bars = dataModel->getBars();
    if (bars.empty())
        return;

    const auto b = dataModel->barIndexAt (t);
    const auto last = (int) bars.size() - 1;
    auto* holder = getBlockOfBar (b);
    // At the song's end the marker stands after the last bar; when that bar lies after every
    // section, so does the play position.
    if (const auto* lastBlock = getBlockOfBar (last - 1); b >= last && lastBlock != nullptr && lastBlock->index < 0)
        holder = lastBlock;
    // In a run of bars that no section holds, no section is the current one.
    const auto s = holder != nullptr ? holder->index : dataModel->sectionIndexAt (t);
    // This is read from the block, as it was laid out, and not from the model. A section opened
    // further down counts as shown only after the timer's rebuild, which places the marker again.
    const auto shown = holder != nullptr ? !holder->collapsed : dataModel->isBarShown (b);

    if (s != currentSection)
    {
        if (const auto* old = getBlockOfSection (currentSection))
            repaint (old->bounds.expanded (6));

        const auto autoExpand = dataModel->isAutoExpand();
        if (autoExpand)
        {
            // A section that playback opened closes again when playback leaves it. If section 2 is
            // collapsed, entering it opens it and stores 2; entering an open section 3 then
            // collapses 2 and stores -1.
            const auto restore = dataModel->getRestoreCollapsed();
            if (getBlockOfSection (restore) != nullptr && restore != s)
                dataModel->setSectionCollapsed (restore, true);
        }

        currentSection = s;
        if (autoExpand)
        {
            if (dataModel->isSectionCollapsed (s))
            {
                dataModel->setRestoreCollapsed (s);
                dataModel->setSectionCollapsed (s, false);
            }
            else
            {
                dataModel->setRestoreCollapsed (-1);
            }
        }

        if (const auto* now = getBlockOfSection (currentSection))
            repaint (now->bounds.expanded (6));
    }

    // A bar that no block lays out has no place on the sheet: the marker keeps its place, unseen,
    // rather than drawing at the top of the sheet.
    const auto laidOut = b >= last || holder != nullptr;

    if (!laidOut)
    {
        currentBarBounds.setWidth (0);
    }
    else if (shown && b < (int) positions.size())
    {
        if (b < last)
        {
            const auto& pos = positions[(size_t) b];
            const auto blockX = holder != nullptr ? holder->bounds.getX() : 0;
            // The marker is 4 pixels wide, so the way it travels is shorter by that much. Four
            // slots of 40 give 156, and the middle of the bar lies 78 in, plus 2.
            const auto width = bars[(size_t) b].beatSlots * options.barWidth - 4;
            // Places of hidden no-chord bars reach out to the left of the block; the lower limit
            // keeps the marker inside it.
            currentBarBounds.setX (std::max (pos.left + xInBar (t, b, width) + 2, blockX + 10));
            currentBarBounds.setY (pos.rowTop + 1 + (options.showStaff ? style.chordLineHeight : 0));
        }
        else if (last >= 1)
        {
            const auto& pos = positions[(size_t) last - 1];
            currentBarBounds.setX (pos.right);
            currentBarBounds.setY (pos.rowTop + 1 + (options.showStaff ? style.chordLineHeight : 0));
        }
        currentBarBounds.setWidth (4);
    }
    else if (const auto* block = holder != nullptr ? holder : getBlockOfSection (s))
    {
        // In a collapsed block the marker waits at the corner with no width until the section
        // opens.
        currentBarBounds.setPosition (block->bounds.getPosition());
        currentBarBounds.setWidth (0);
    }

    if (options.showNotes && options.notesAboveBar)
        currentBarBounds.translate (0, style.noteLineHeight + (options.colorNotesBG ? 5 : 1));

    repaintMarker();
}

void SongSheetComponent::setSelectedRange (juce::Range<float> range)
{
    draggedRange = range;
    repaint();
}

void SongSheetComponent::setLoopRange (juce::Range<float> range)
{
    loopRange = range;
    repaint();
}

void SongSheetComponent::setHighlightedChord (juce::Range<float> range)
{
    // The three highlights exclude one another, so the others are emptied before this one is set.
    clearHighlights();
    chordHighlight = range;
    repaint();
}

void SongSheetComponent::setHighlightedLyric (juce::Range<float> range)
{
    clearHighlights();
    lyricHighlight = range;
    repaint();
}

void SongSheetComponent::setHighlightedNote (juce::Range<float> range)
{
    clearHighlights();
    noteHighlight = range;
    repaint();
}

void SongSheetComponent::clearHighlights()
{
    chordHighlight = lyricHighlight = noteHighlight = {};
    repaint();
}

void SongSheetComponent::onPlaybackStarted()
{
    chordHighlight = lyricHighlight = noteHighlight = {};
    repaint();
    // setPlayheadTime opens a section only on entering it. Playback that starts inside a collapsed
    // one needs this, and storing it lets the section close again afterwards.
    if (dataModel != nullptr && dataModel->isAutoExpand() && dataModel->isSectionCollapsed (currentSection))
    {
        dataModel->setRestoreCollapsed (currentSection);
        dataModel->setSectionCollapsed (currentSection, false);
    }
}

void SongSheetComponent::resetView()
{
    draggedRange = loopRange = chordHighlight = lyricHighlight = noteHighlight = {};
    // No section is current any more, so the next play position counts as entering its section.
    // With the blocks gone, setPlayheadTime and layoutBlocks do nothing until rebuildLayout has
    // run.
    currentSection = -1;
    blocks.clear();
    positions.clear();
    repaint();
}

//==============================================================================
void SongSheetComponent::mouseMove (const juce::MouseEvent& e)
{
    if (!isEnabled())
    {
        setMouseCursor (juce::MouseCursor::NormalCursor);
        return;
    }

    if (e.mods.isShiftDown())
        setMouseCursor (rangeCursor);
    else if (e.mods.isAltDown() && !e.mods.isCtrlDown())
        setMouseCursor (juce::MouseCursor::CopyingCursor);
    else
    {
        const auto t = timeAtPoint (e.getPosition());
        const auto nearEdge = !loopRange.isEmpty() && t > -1.0
                              && (std::abs (t - loopRange.getStart()) <= edgeSeconds
                                  || std::abs (t - loopRange.getEnd()) <= edgeSeconds);
        setMouseCursor (nearEdge ? juce::MouseCursor::LeftRightResizeCursor : juce::MouseCursor::NormalCursor);
    }
}

void SongSheetComponent::mouseDown (const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    // Empties the range but keeps its start, so a former drag does not stay visible.
    draggedRange = draggedRange.withEnd (draggedRange.getStart());
    const auto hit = hitTest (e.getPosition());

    // This comes before the edge and label checks, so a right click can neither grab a loop edge
    // nor fold a section.
    if (e.mods.isRightButtonDown())
    {
        if (onSheetRightClicked)
            onSheetRightClicked (hit);
        return;
    }

    if (hit.time > -1.0)
    {
        // The anchor is the edge that stays put. In a loop from 10 to 14 s, pressing at 10.04
        // anchors 14; dragging to 12 gives 12 to 14, and on to 15 gives 14 to 15. In a loop so
        // short that both edges are in reach, the start is taken.
        if (!loopRange.isEmpty() && std::abs (hit.time - loopRange.getStart()) <= edgeSeconds)
        {
            dragMode = 1;
            dragAnchor = loopRange.getEnd();
            draggedRange = loopRange;
        }
        else if (!loopRange.isEmpty() && std::abs (hit.time - loopRange.getEnd()) <= edgeSeconds)
        {
            dragMode = 2;
            dragAnchor = loopRange.getStart();
            draggedRange = loopRange;
        }
        else if (onSheetClicked)
        {
            onSheetClicked (e, hit);
        }
    }
    else if (hit.sectionIndex >= 0 && dataModel != nullptr)
    {
        dataModel->setSectionCollapsed (hit.sectionIndex, !dataModel->isSectionCollapsed (hit.sectionIndex));
    }
}

void SongSheetComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (!isEnabled())
        return;

    // Shift matters only at the beginning: letting go of it does not end the range, and a loop
    // edge grabbed in mouseDown takes precedence.
    if (e.mods.isShiftDown() && !drawingRange && dragMode == 0)
    {
        // Up to 3 pixels of movement still count as a click.
        if (e.getDistanceFromDragStart() <= 3)
            return;
        // The range starts where the button went down, not where the threshold was crossed.
        const auto anchor = timeAtPoint (e.getMouseDownPosition());
        if (anchor <= -1.0)
            return;
        drawingRange = true;
        dragAnchor = (float) anchor;
    }

    if (!drawingRange && dragMode == 0)
        return;

    const auto t = timeAtPoint (e.getPosition());
    // Over places without a time, such as a label, the range keeps its last value.
    if (t <= -1.0)
        return;

    draggedRange = { std::min (dragAnchor, (float) t), std::max (dragAnchor, (float) t) };
    if (onRangeDragged)
        onRangeDragged (draggedRange, e.mods);
    repaint();
}

void SongSheetComponent::mouseUp (const juce::MouseEvent&)
{
    if (drawingRange || dragMode != 0)
    {
        // An edge that was pressed but not moved reports the loop as it was, since mouseDown
        // copied it into draggedRange.
        if (onRangeSelected)
            onRangeSelected (draggedRange);
        draggedRange = draggedRange.withEnd (draggedRange.getStart());
        repaint();
    }
    // Cleared without asking whether the sheet is enabled, so a drag cut off by disabling it does
    // not carry over to the next press.
    drawingRange = false;
    dragMode = 0;
}

void SongSheetComponent::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (!isEnabled() || e.mods.isRightButtonDown())
        return;
    if (onSheetDoubleClicked)
        onSheetDoubleClicked (hitTest (e.getPosition()));
}

//==============================================================================
void buildSongSheetMenu (juce::Component& component, juce::PopupMenu& menu, juce::ApplicationCommandManager* manager)
{
    menu.setLookAndFeel (&component.getLookAndFeel());
    // Without a command manager the menu stays empty.
    if (manager == nullptr)
        return;

    using namespace SongSheetCommandIds;
    menu.addCommandItem (manager, options);
    menu.addSeparator();
    menu.addCommandItem (manager, collapseAll);
    menu.addCommandItem (manager, expandAll);
    menu.addCommandItem (manager, autoExpand);
    menu.addSeparator();
    menu.addCommandItem (manager, exportPdf);
    menu.addCommandItem (manager, exportText);
    menu.addCommandItem (manager, exportMusicXml);
    menu.addSeparator();

    // The application's command list leaves out the smallest zoom levels, and the command manager
    // only lists commands it knows: those levels set the sheet's zoom themselves, usable and ticked
    // as the zoom commands are (while the sheet shows; the level nearest to the zoom).
    auto* sheet = dynamic_cast<SongSheetComponent*> (&component);
    // Any component may be passed; one that is not a sheet has no model here, and its zoom menu
    // then holds just the levels the manager knows.
    auto* model = sheet != nullptr ? sheet->getDataModel() : nullptr;
    // Only a strictly smaller distance replaces the choice, so a tie goes to the larger level: a
    // zoom of 95 ticks 100%, not 90%.
    auto nearest = 0;
    if (model != nullptr)
        for (int i = 1; i < numZoomLevels; ++i)
            if (std::abs (zoomLevels[(size_t) i] - model->getZoomLevel())
                < std::abs (zoomLevels[(size_t) nearest] - model->getZoomLevel()))
                nearest = i;

    juce::PopupMenu zoom;
    // Level i belongs to command firstZoom + i, so the order of zoomLevels is part of the command
    // numbering.
    for (int i = 0; i < numZoomLevels; ++i)
    {
        const auto text = juce::String (zoomLevels[(size_t) i]) + "%";
        if (manager->getCommandForID (firstZoom + i) != nullptr || model == nullptr)
        {
            zoom.addCommandItem (manager, firstZoom + i, text);
            continue;
        }

        juce::PopupMenu::Item item (text);
        item.itemID = firstZoom + i;
        item.isEnabled = component.isShowing();
        item.isTicked = i == nearest;
        // The level is copied, but the model is held by bare pointer and must live until the menu
        // is done with.
        item.action = [model, level = zoomLevels[(size_t) i]] { model->setZoomLevel (level); };
        zoom.addItem (std::move (item));
    }
    menu.addSubMenu ("Zoom", zoom);
}
