#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <string>
#include <vector>

/** One thing the pitch viewer draws over its time-by-pitch area: a kind of result ("spec", "pitch",
    "midi" or "onset") of one note group. The name is the group name, ":" and the kind text.

    Image layers (SpectrogramBase) own a picture whose rows are pitch rows and whose columns are
    time steps, which the viewer merges into its composite picture; note layers draw themselves.
    The base layer has no picture. Layers are held by shared pointer; message thread only once
    handed to the viewer.
*/
class ViewableLayer
{
public:
    /** The four layer kinds of a group. */
    enum Kind
    {
        spectrogramKind = 0,
        activationKind = 1,
        noteKind = 2,
        onsetKind = 3
    };

    ViewableLayer (const juce::String& name, juce::Colour colour);
    virtual ~ViewableLayer();

    virtual void setName (const juce::String& newName);
    virtual void setColour (juce::Colour newColour);

    /** MIDI note of every picture row, top row first; empty unless the layer fills it. */
    virtual std::vector<int>& getRowNotes();

    virtual bool hasImage() const;
    virtual std::shared_ptr<juce::Image> getImage();

    /** A changed decoding parameter of the group; the base ignores it and returns false. */
    virtual bool applyGroupProperty (int property, float value, std::string text, bool notify);

    virtual void setTimeRange (double start, double end);
    virtual void setSourceRange (double start, double end);
    virtual void updateTimeRange (double start, double end);
    virtual void updateSourceRange (double start, double end);

    const juce::String& getName() const noexcept { return name; }
    juce::Colour getColour() const noexcept { return colour; }
    juce::Range<double> getTimeRange() const noexcept { return timeRange; }
    juce::Range<double> getSourceRange() const noexcept { return sourceRange; }

    /** "spec", "pitch", "midi", "onset" for kinds 0 to 3; empty for any other number. */
    static juce::String kindToText (int kind);

    /** The kind of a text ("spec" 0, "pitch" 1, "midi" 2, "onset" 3), -1 for any other text. */
    static int textToKind (const juce::String& text);

    /** The layer name of a group's kind: group, ":" and the kind text. */
    static juce::String makeLayerName (const juce::String& group, int kind);

    /** The group part of a layer name (before the first ":"), and the kind part after it. */
    static juce::String groupOfName (const juce::String& layerName);
    static juce::String kindTextOfName (const juce::String& layerName);

protected:
    juce::String name;
    juce::Colour colour;
    std::vector<int> rowNotes;
    juce::Range<double> timeRange, sourceRange;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ViewableLayer)
};
