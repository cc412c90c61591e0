/*
 * Lays out word-wrapped lyric lines with section badges between them and scrolls the current line
 * towards the middle. layoutLines turns the texts into baselines in unscrolled content
 * coordinates, and paint adds the margin and scrollOffset to them. scrollToCurrentLine sets
 * targetOffset, and the timer moves scrollOffset there. Section changes only set layoutDirty, so
 * their badge and layout work waits for the next paint.
 */
#include "ui/library/LyricComponent.h"

#include "document/Identifiers.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"

LyricComponent::LyricComponent (LyricDataModel& lyricModel, SectionsDataModel* sectionsModel)
    : lyrics (lyricModel), sections (sectionsModel)
{
    // Clicks fall through to whatever lies behind, so a parent can handle them.
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);

    // The component only borrows the sections model and registers itself there, so the model must
    // outlive it: the destructor unregisters through the same pointer.
    if (sections != nullptr)
        sections->addListener (this);

    layoutDirty = true;
    repaint();
}

LyricComponent::~LyricComponent()
{
    stopTimer();
    if (sections != nullptr)
        sections->removeListener (this);
}

void LyricComponent::setLines (const juce::StringArray& texts, const std::vector<juce::Colour>& colours)
{
    // An empty badge list makes layoutLines fetch the sections again, since the new lines may put
    // the badges elsewhere.
    badges.clear();
    layoutDirty = true;

    lines.clear();
    lines.reserve ((size_t) texts.size());
    // A line with no entry in colours copies otherColour as it is at this moment.
    for (int i = 0; i < texts.size(); ++i)
        lines.push_back ({ texts[i], 0, 0, (size_t) i < colours.size() ? colours[(size_t) i] : otherColour });

    layoutLines();

    const auto count = (int) lines.size();
    // When the song gets shorter, the index moves to the new last line: with index 9 and 4 lines
    // left it becomes 3, and with no lines it becomes 0.
    if (currentLine >= count)
        setCurrentLine (juce::jmax (count - 1, 0));

    // At the first line the view jumps to the top without animation, which also replaces the
    // initial offset of -300.
    if (currentLine <= 0)
    {
        stopTimer();
        scrollOffset = targetOffset = 0;
    }
    else
    {
        // Lines above the current one may have grown or shrunk (retyped, rewrapped).
        scrollToCurrentLine();
    }

    repaint();
}

void LyricComponent::setFont (const juce::Font& newFont)
{
    font = newFont;
    // The gap follows the font height up to 42 pixels: a height of 36 gives 36, a height of 60
    // gives 42.
    lineGap = juce::jmin ((int) font.getHeight(), 42);
    layoutLines();
    setCurrentLine (currentLine);
    repaint();
}

void LyricComponent::setBackgroundColour (juce::Colour colour)
{
    background = colour;
    repaint();
}

void LyricComponent::setTextColours (juce::Colour current, juce::Colour others)
{
    currentColour = current;
    otherColour = others;
    repaint();
}

void LyricComponent::setUseLyricColours (bool shouldUse)
{
    useLyricColours = shouldUse;
    repaint();
}

//==============================================================================
void LyricComponent::rebuildBadges()
{
    badges.clear();
    if (sections == nullptr)
        return;

    for (const auto& section : sections->getSectionTimings())
        badges.push_back ({ section.getProperty (IDs::markerText).toString(),
                            juce::Colour::fromString (section.getProperty (IDs::markerColor).toString()),
                            (float) section.getProperty (IDs::startTime), 0 });
}

// Works in two passes: the first stacks the lines as if there were no badges, the second opens a
// space for each badge and pushes the later lines down. Baselines are set afresh each time, so the
// badge spaces do not add up over repeated calls.
void LyricComponent::layoutLines()
{
    if (lines.empty())
        return;

    const auto width = juce::jmax (0, getWidth() - 2 * margin);
    auto running = (int) (font.getAscent() + 2.0f);

    for (auto& line : lines)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, line.text, 0.0f, 0.0f, (float) juce::jmax (1, width),
                                 juce::Justification::centred);
        // The box spans all glyphs including white space, so a wrapped line's height covers all
        // its rows, while baseline is that of its first row.
        line.height = (int) glyphs.getBoundingBox (0, -1, true).getHeight();
        line.baseline = running;
        running += lineGap + line.height;
    }

    // The list is refilled here only when empty. After a section change the caller must run
    // rebuildBadges first, as paint does, or the old badges stay.
    if (badges.empty())
    {
        rebuildBadges();
        layoutDirty = false;
    }

    if (badges.empty())
        return;

    // With a font height of 36 and an ascent of 28, the space is 54 and the lift 12. The 28 pixel
    // badge then runs from 12 above the old baseline to 16 below it, and the pushed line's top
    // lies 26 below it.
    const auto badgeSpace = (int) (1.5f * font.getHeight());
    const auto badgeLift = (int) (font.getAscent() - 0.5f * font.getHeight() + 2.0f);
    const auto count = (int) lines.size();
    auto j = 0;

    for (auto& badge : badges)
    {
        j = lyrics.findLineIndex (badge.startTime, j);
        const auto range = lyrics.getLineRange (j);
        // A section that starts in the second half of a line goes before the next line. For a line
        // from 10 to 14 s, a start at 11 stays above it and a start at 13 moves on.
        if (badge.startTime > (range.getStart() + range.getEnd()) * 0.5f)
            ++j;

        // When j reaches count, the badge goes one gap below the last line, and the loop after it
        // moves nothing.
        badge.y = (j < count ? lines[(size_t) j].baseline
                             : lines.back().baseline + lines.back().height + lineGap) - badgeLift;

        for (auto i = (size_t) juce::jmax (0, j); i < lines.size(); ++i)
            lines[i].baseline += badgeSpace;
    }
}

// The index is stored unclamped. Scrolling limits it to the existing lines, but paint compares it
// exactly, so -1 highlights no line.
void LyricComponent::setCurrentLine (int index)
{
    currentLine = index;
    scrollToCurrentLine();
    repaint();
}

void LyricComponent::scrollToCurrentLine()
{
    if (!lines.empty())
    {
        const auto& line = lines[(size_t) juce::jlimit (0, (int) lines.size() - 1, currentLine)];
        const auto middle = margin + (line.baseline - (int) font.getAscent()) + line.height / 2;
        // The offset is never positive, so early lines stay above the middle instead of pulling
        // the text down. A middle of 395 with a halfHeight of 200 gives -195.
        targetOffset = -juce::jmax (0, middle - halfHeight);

        if (targetOffset == scrollOffset)
        {
            stopTimer();
        }
        else
        {
            // Starting from the present offset lets a line change during an animation go on
            // without a jump.
            startOffset = scrollOffset;
            animationStart = juce::Time::getCurrentTime();
            animationSeconds = 0.2;
            startTimerHz (60);
        }
    }
}

void LyricComponent::timerCallback()
{
    // Progress follows the clock, not the number of ticks, so late ticks do not lengthen the
    // animation. From 0 to -195, after 0.1 s the offset is -97.
    const auto elapsed = (juce::Time::getCurrentTime() - animationStart).inSeconds();
    const auto progress = juce::jmin (elapsed / animationSeconds, 1.0);
    scrollOffset = startOffset + (int) ((targetOffset - startOffset) * progress);

    if (progress >= 1.0)
    {
        stopTimer();
        scrollOffset = targetOffset;
    }
    repaint();
}

void LyricComponent::resized()
{
    // halfHeight must be set before setCurrentLine, which needs it for the target. Only a new
    // width changes the wrapping, so a new height alone skips the layout.
    halfHeight = getHeight() / 2;
    if (getWidth() != lastWidth)
    {
        lastWidth = getWidth();
        layoutLines();
    }
    setCurrentLine (currentLine);
}

//==============================================================================
void LyricComponent::paint (juce::Graphics& g)
{
    if (layoutDirty)
    {
        rebuildBadges();
        layoutLines();
        layoutDirty = false;
        // Badges that came or went above the current line moved it.
        scrollToCurrentLine();
    }

    const auto area = getLocalBounds().reduced (margin).withWidth (juce::jmax (0, getWidth() - 2 * margin));
    g.fillAll (background);

    if (lines.empty() || (lines.size() == 1 && lines.front().text == LrcText::gapText))
    {
        g.setColour (otherColour);
        g.setFont (22.0f);
        g.drawText ("(no lyrics)", area, juce::Justification::centred, true);
        return;
    }

    g.setFont (font);
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const auto& line = lines[i];
        const auto baseline = line.baseline + area.getY() + scrollOffset;
        // Skips lines wholly outside the view, with the line's height as allowance on both sides.
        if (baseline + line.height < area.getY() || baseline - line.height > area.getBottom())
            continue;

        const auto isCurrent = (int) i == currentLine;
        if (useLyricColours)
            g.setColour (isCurrent ? line.colour : line.colour.darker (0.9f));
        else
            g.setColour (isCurrent ? currentColour : otherColour);

        g.drawMultiLineText (line.text, area.getX(), baseline, area.getWidth(), juce::Justification::centred);
    }

    const auto badgeHeight = (int) (0.8f * font.getHeight());
    auto box = area;
    // A badge is seven times as wide as high where that fits: a font height of 36 gives 28 by 196
    // pixels.
    if (7 * badgeHeight < area.getWidth())
        box = area.withSizeKeepingCentre (7 * badgeHeight, area.getHeight());

    g.setFont (font.withHeight ((float) badgeHeight));
    for (const auto& badge : badges)
    {
        const auto top = badge.y + area.getY() + scrollOffset;
        if (top + badgeHeight < area.getY() || top - badgeHeight > area.getBottom())
            continue;

        g.setColour (badge.colour);
        g.fillRoundedRectangle ((float) box.getX(), (float) top, (float) box.getWidth(), (float) badgeHeight,
                                0.5f * (float) badgeHeight);
        // A translucent badge colour is first flattened onto white, so the text contrasts with an
        // opaque colour.
        g.setColour (juce::Colours::white.overlaidWith (badge.colour).contrasting (1.0f));
        g.drawFittedText (badge.name, box.getX() + 5, top, juce::jmax (0, box.getWidth() - 10), badgeHeight,
                          juce::Justification::centred, 1, 0.8f);
    }
}

void LyricComponent::sectionsChanged (juce::ValueTree&, juce::UndoManager*)
{
    layoutDirty = true;
    repaint();
}

void LyricComponent::sectionMarkerChanged (juce::ValueTree&)
{
    layoutDirty = true;
    repaint();
}
