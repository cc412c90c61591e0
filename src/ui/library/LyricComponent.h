#pragma once

#include "document/SectionsDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class LyricDataModel;

/** The scrolling lyric view of the karaoke window: every lyric line centred and word-wrapped, the
    current line highlighted and scrolled smoothly to the middle, and the song's main sections as
    coloured badges between the lines where they start. It takes no clicks and no keyboard focus.
    Message thread only.
*/
class LyricComponent : public juce::Component,
                       private juce::Timer,
                       private SectionsDataModel::Listener
{
public:
    struct Line
    {
        juce::String text;
        int baseline = 0;
        int height = 0;
        juce::Colour colour;
    };

    struct Badge
    {
        juce::String name;
        juce::Colour colour;
        float startTime = 0.0f;
        int y = 0;
    };

    /** `sections` may be null (no badges). */
    LyricComponent (LyricDataModel& lyrics, SectionsDataModel* sections);
    ~LyricComponent() override;

    /** Replaces the lines (one entry per lyric line) and their colours. */
    void setLines (const juce::StringArray& texts, const std::vector<juce::Colour>& colours);

    /** Scrolls the line of an index to the middle (animated over 0.2 s). */
    void setCurrentLine (int index);
    int getCurrentLine() const noexcept { return currentLine; }

    void setFont (const juce::Font& newFont);
    const juce::Font& getFont() const noexcept { return font; }

    void setBackgroundColour (juce::Colour colour);
    void setTextColours (juce::Colour current, juce::Colour others);
    void setUseLyricColours (bool shouldUse);
    bool getUseLyricColours() const noexcept { return useLyricColours; }

    juce::Colour getBackgroundColour() const noexcept { return background; }
    juce::Colour getCurrentLineColour() const noexcept { return currentColour; }
    juce::Colour getOtherLineColour() const noexcept { return otherColour; }

    /** Lays the lines out at the current width and font (and the badges, rebuilt when needed). */
    void layoutLines();

    const std::vector<Line>& getLines() const noexcept { return lines; }
    const std::vector<Badge>& getBadges() const noexcept { return badges; }
    int getScrollOffset() const noexcept { return scrollOffset; }
    int getTargetOffset() const noexcept { return targetOffset; }
    int getLineGap() const noexcept { return lineGap; }

    static constexpr int margin = 5;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void rebuildBadges();
    /** Starts scrolling towards the current line's place in the middle (or stops where it is there). */
    void scrollToCurrentLine();
    void timerCallback() override;

    // SectionsDataModel::Listener
    void sectionsChanged (juce::ValueTree&, juce::UndoManager*) override;
    void sectionMarkerChanged (juce::ValueTree&) override;

    LyricDataModel& lyrics;
    SectionsDataModel* sections;

    juce::Font font { 36.0f };
    juce::Colour background { 0xff00001a }, currentColour { 0xffffffff }, otherColour { 0xff808080 };
    bool useLyricColours = true;
    int halfHeight = 0, lineGap = 36, currentLine = 0, scrollOffset = -300;
    std::vector<Line> lines;
    std::vector<Badge> badges;
    bool layoutDirty = true;
    int lastWidth = 0;

    double animationSeconds = 0.2;
    int startOffset = 0, targetOffset = 0;
    juce::Time animationStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LyricComponent)
};
