#pragma once

#include "jobs/LambdaTimer.h"
#include "songsheet/SongSheetDataModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

/** The fixed look of the song sheet; the screen and the printed sheet read the same value. */
struct SongSheetStyle
{
    juce::Colour backgroundColour { juce::Colours::white };
    juce::Colour textColour { juce::Colours::black };
    juce::Colour lineColour { 0xff808080 };
    juce::Colour artistColour { 0xff708090 };
    juce::Colour lyricColour { 0xff555555 };
    juce::Colour noteColour { 0xff708090 };
    juce::Colour selectionColour { juce::Colours::orange.withAlpha (0.4f) };
    int margin = 6;
    float titleLineHeight = 20.0f;
    bool labelOnOwnLine = true;
    int labelColumnWidth = 100;
    int labelLineHeight = 30;
    int labelFontSize = 24;
    juce::Font labelFont { 24.0f, juce::Font::bold };
    int clefWidth = 32;
    int timeSignatureWidth = 24;
    int repeatWidth = 10;
    int finalBarWidth = 6;
    int barPadding = 2;
    int sectionGap = 30;
    int rowGap = 10;
    int chordLineHeight = 30;
    int noteLineHeight = 16;
    int staffHeight = 40;
    int staffInset = 8;
    juce::Font titleFont { 26.0f, juce::Font::bold };
    juce::Font artistFont { 18.0f, juce::Font::bold };
    juce::Font albumPrefixFont { 16.0f, juce::Font::italic };
    juce::Font albumFont { 16.0f, juce::Font::bold };
    float labelPlainFontHeight = 24.0f;
    float chordFontHeight = 30.0f;
    float timeSignatureFontHeight = 23.0f;
    float barNumberFontHeight = 12.0f;
    juce::Font labelPlainFont { 24.0f };
    juce::Font chordFont { 30.0f };
    juce::Font lyricFont { 16.0f };
    juce::Font noteFont { 16.0f, juce::Font::italic };
    juce::Font symbolFont { 60.0f };
    juce::Font timeSignatureFont { 64.0f };
    juce::Font barNumberFont { 12.0f };
    juce::Font tempoFont { 20.0f };

    /** The header above the first block: four title lines and a gap. */
    int headerHeight() const noexcept { return (int) (4.0f * titleLineHeight) + 20; }
};

/** Where one bar record lies: its row's top and the usable area's left and right x. */
struct SongSheetBarPosition
{
    int rowTop = 0;
    int left = 0;
    int right = 0;
};

class SongSheetComponent;

/** One section of the sheet, or a run of bars that no section holds (index -1, no name): a header
    strip and rows of bars. */
struct SongSheetSectionBlock
{
    int inset = 4;
    juce::String name;
    int index = 0, startBar = 0, endBar = 0;
    juce::Colour colour;
    double startTime = 0.0, endTime = 0.0;
    bool showLyrics = false, showNotes = false, showStaff = true;
    bool collapsed = false;
    int width = 0, height = 0;
    juce::Rectangle<int> bounds;
    int startNumerator = 4, startDenominator = 4;
    int barNumberOffset = 0;
    bool hideLeadingNoChord = false;
    int labelWidth = 0;
    int leadingNoChordBars = 0;

    /** What a collapsed block shows beside its name: how many bars it holds ("1 bar", "8 bars"). */
    juce::String collapsedSummary() const;

    /** Lays the block's bars out in rows of at most `usableWidth` from (x0, y0). */
    void layout (const SongSheetDataModel& model, const SongSheetStyle& style, const SongSheetOptions& options,
                 int usableWidth, std::vector<SongSheetBarPosition>& positions, int x0, int y0);
};

/** The laid-out song sheet: one block per section and per run of bars that no section holds, rows
    of bars that wrap at the available width, the play position, the loop region and range drags.
    Zoom is a transform on the component, so the layout is computed for the available width divided
    by the zoom scale.
*/
class SongSheetComponent : public juce::Component, public SongSheetDataModel::Listener
{
public:
    struct HitTestResult
    {
        int sectionIndex = -1;
        int area = 7; ///< 0 label, 1 chord line, 2 staff, 3 lyric line, 4 note line, 7 nothing, 8 title header
        int barIndex = -1;
        double time = -1.0;
    };

    std::function<void (const juce::MouseEvent&, HitTestResult)> onSheetClicked;
    std::function<void (HitTestResult)> onSheetDoubleClicked;
    std::function<void (HitTestResult)> onSheetRightClicked;
    std::function<void (juce::Range<float>)> onRangeSelected;
    std::function<void (juce::Range<float>&, juce::ModifierKeys)> onRangeDragged;
    /** Called after the rows were laid out anew (another width, zoom or options) and the play
        marker was put back onto its bar. */
    std::function<void()> onLayoutChanged;

    SongSheetComponent (const juce::String& name, SongSheetDataModel* model);
    ~SongSheetComponent() override;

    void setDataModel (SongSheetDataModel* model);
    SongSheetDataModel* getDataModel() const noexcept { return dataModel; }
    void setViewWidth (int width);
    void setShowCurrentBar (bool shouldShow) { showCurrentBar = shouldShow; }

    juce::Rectangle<int> getCurrentBarBounds() const noexcept { return currentBarBounds; }
    int getCurrentSectionIndex() const noexcept { return currentSection; }
    float getScale() const noexcept { return scale; }
    int getRowHeight() const;
    const std::vector<SongSheetBarPosition>& getBarGeometry() const noexcept { return positions; }
    const std::vector<std::unique_ptr<SongSheetSectionBlock>>& getSectionBlocks() const noexcept { return blocks; }
    /** The block of a section (index in the model's section list), or null. */
    const SongSheetSectionBlock* getBlockOfSection (int sectionIndex) const;
    /** The block that lays a bar out, or null (the end marker, or no blocks). */
    const SongSheetSectionBlock* getBlockOfBar (int bar) const;
    const SongSheetOptions& getOptions() const noexcept { return options; }
    const SongSheetStyle& getStyle() const noexcept { return style; }
    int getHeaderBottom() const noexcept { return headerBottom; }

    void setPlayheadTime (double seconds);
    void setSelectedRange (juce::Range<float> range);
    void setLoopRange (juce::Range<float> range);
    void setHighlightedChord (juce::Range<float> range);
    void setHighlightedLyric (juce::Range<float> range);
    void setHighlightedNote (juce::Range<float> range);
    void clearHighlights();
    juce::Range<float> getHighlightedChord() const noexcept { return chordHighlight; }
    juce::Range<float> getHighlightedLyric() const noexcept { return lyricHighlight; }
    juce::Range<float> getHighlightedNote() const noexcept { return noteHighlight; }
    void onPlaybackStarted();
    void resetView();

    void rebuildLayout();
    void layoutBlocks();
    void applyOptions (const SongSheetOptions& newOptions);
    void setShowStaff (bool show);
    void setShowLyrics (bool show);
    void setShowNotes (bool show);
    void setNotation (int notation);
    void setBarWidth (int width);
    bool handleMenuCommand (int item);

    HitTestResult hitTest (juce::Point<int> point) const;
    double timeAtPoint (juce::Point<int> point) const { return hitTest (point).time; }
    int lastBarOfRow (int bar) const;

    /** Pixel offset of a time in bar `bar` whose usable width is `usableWidth`. */
    int xInBar (double time, int bar, int usableWidth) const;

    /** The time at a fraction of bar `bar` (0 its start, 1 the next bar's start). */
    double timeInBar (int bar, double fraction) const;

    bool isRelayoutPending() const noexcept { return relayoutTimer.isTimerRunning(); }

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // SongSheetDataModel::Listener
    void optionsChanged (const SongSheetOptions& newOptions) override { applyOptions (newOptions); }
    void sectionCollapseChanged (SongSheetDataModel*) override;
    void zoomLevelChanged (SongSheetDataModel*) override;

private:
    friend struct SongSheetPainter;

    void startRelayoutTimer();
    void updateTimeSignatureFont();
    void updateChordFont();
    void repaintMarker();
    juce::Rectangle<int> rangeBand (int rowTop) const;

    SongSheetDataModel* dataModel = nullptr;
    SongSheetOptions options;
    SongSheetStyle style;
    std::vector<std::unique_ptr<SongSheetSectionBlock>> blocks;
    std::vector<SongSheetBarPosition> positions;
    int availableWidth = 800;
    float scale = 1.0f;
    bool layingOut = false, relayoutPending = false;
    LambdaTimer relayoutTimer;

    int currentSection = -1;
    double currentTime = 0.0;
    juce::Rectangle<int> currentBarBounds;
    bool showCurrentBar = false;

    float dragAnchor = 0.0f;
    juce::Range<float> draggedRange, loopRange, chordHighlight, lyricHighlight, noteHighlight;
    int dragMode = 0;
    bool drawingRange = false;
    int headerBottom = 0;
    juce::MouseCursor rangeCursor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SongSheetComponent)
};

/** Fills the "Song Sheet" menu with the application's song-sheet commands. */
void buildSongSheetMenu (juce::Component& component, juce::PopupMenu& menu,
                         juce::ApplicationCommandManager* commandManager);
