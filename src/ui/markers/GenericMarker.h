#pragma once

#include "document/ColourVariantConverter.h"
#include "ui/markers/MarkerHit.h"
#include "ui/markers/ValueTreePropertyChangeListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

class MarkerTrack;

/** The on-screen object of one "Marker" tree of a lane: a listener of its tree that caches the four
    marker properties, knows its rectangle inside its lane (in whole-song pixel space: x is the pixel
    distance of the start from time 0 at the lane's zoom), hit-tests points against its edges and
    body, and draws itself. The lane (MarkerTrack) owns its markers; lane kinds derive their own
    marker classes and override the virtual operations. Message thread only.
*/
class GenericMarker : public drow::ValueTreePropertyChangeListener
{
public:
    /** Mirrors a marker tree of the owner's list; the cached values write through the undo manager. */
    GenericMarker (const juce::ValueTree& markerTree, MarkerTrack* owner, juce::UndoManager* undoManager);

    /** A detached copy (a new "Marker" tree holding the source's four values) with the source's
        owner, undo manager and look; not selected. The floating copy of a body drag is one.
    */
    GenericMarker (const GenericMarker& other);

    /** A fresh detached "Marker" tree without undo manager. */
    explicit GenericMarker (MarkerTrack* owner);

    ~GenericMarker() override;

    GenericMarker& operator= (const GenericMarker&) = delete;

    //==============================================================================
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;

    /** Sets "markerText" through the undo manager and asks the owner to measure texts again. */
    virtual void setText (const juce::String& text, juce::UndoManager* undoManager);
    virtual juce::String getDisplayText() const;

    /** 0 left, 1 centred, 2 right. */
    virtual void setTextAlignment (int alignment);

    /** Hit-tests a point in whole-song pixel space against the marker's edges and body. */
    virtual MarkerHit hitTestMarker (juce::Point<int> point);

    /** Draws body and label; visibleLeft is the lane's visible start in whole-song pixels. */
    virtual void draw (juce::Graphics& g, float visibleLeft, int visibleWidth, int colourIdBase);
    virtual void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification);

    /** Asks the owner to lay out again and repaint. */
    virtual void refresh();

    /** Lays the marker out in the lane's row (the positions flag is accepted and not consulted). */
    virtual void updateBounds (juce::Rectangle<int> row, bool positions, bool texts);
    virtual juce::Justification getTextJustification() const;

    /** Row height x fontScale, within 10..100. */
    virtual float getFontHeight() const;

    //==============================================================================
    /** {start, max (start, end)}. */
    juce::Range<float> getTimeRange() const;

    /** Orders the two times; writes both through the undo manager (null: not undoable) and refreshes
        only when one of them changes.
    */
    void setTimeRange (float a, float b, juce::UndoManager* undoManager);
    void setTimeRangeFrom (juce::Range<float> range, juce::UndoManager* undoManager);

    void setVisible (bool shouldBeVisible);
    void setSelected (bool shouldBeSelected);

    /** The fill of the current fill style: 0 solid, 1 ghost, 2 dimmed ghost, other transparent. */
    juce::Colour getFillColour() const;

    /** Black or white, whichever reads on the fill laid over white. */
    static juce::Colour getLabelTextColour (juce::Colour fill);

    /** The process-wide marker-lane scale times fontScale. */
    float getScaledFontFactor() const;

    void drawBody (juce::Graphics& g, juce::Colour fill, int colourIdBase);
    void drawLabel (juce::Graphics& g, juce::Colour fill, float visibleLeft, int visibleWidth);

    /** The undo manager the cached values write through. */
    juce::UndoManager* getUndoManager() const noexcept { return undoManager; }

    //==============================================================================
    juce::ValueTree state;
    juce::CachedValue<float> startTime;
    juce::CachedValue<float> endTime;
    juce::CachedValue<juce::String> markerText;
    juce::CachedValue<juce::Colour> markerColor;
    float fontScale = 0.9f;
    MarkerTrack* owner = nullptr;
    juce::Rectangle<float> bounds { 0.0f, 0.0f, 50.0f, 40.0f };
    int textAlignment = 1;
    int fillStyle = 0;
    float fillAlpha = 1.0f;
    float lineThickness = 1.0f;
    int textWidth = 0;
    juce::Font measuredFont;
    juce::String measuredText;
    bool textWidthValid = false;
    bool roundedCorners = true;
    bool visible = true;
    bool selected = false;
    bool movable = true;
    bool widthFromText = false;
    bool keepLabelVisible = true;

private:
    void bindCachedValues();

    juce::UndoManager* undoManager = nullptr;

    JUCE_LEAK_DETECTOR (GenericMarker)
};
