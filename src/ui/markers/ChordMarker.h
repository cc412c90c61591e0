#pragma once

#include "ui/markers/GenericMarker.h"

/** A chord of the chord lane: draws its label as glyph text of the chord-symbol font, raised by
    the lane's transposition and spelled or numbered for the song key in the lane's notation
    format; a marker too narrow for the text on one line stacks it on up to three lines.

    Compared with a plain marker it uses a smaller label font (0.8 of the row), left-aligned
    labels and square corners. Message thread only.
*/
class ChordMarker : public GenericMarker
{
public:
    ChordMarker (const juce::ValueTree& markerTree, MarkerTrack* owner, juce::UndoManager* undoManager);

    /** A detached copy that keeps the source's transposition, display text and notation format. */
    ChordMarker (const ChordMarker& other);

    /** The chord lane's marker factory: chord markers writing through the lane's undo manager,
        their glyphs made for the lane's key.
    */
    static std::unique_ptr<GenericMarker> createChordMarker (const juce::ValueTree& markerTree, MarkerTrack* owner);

    /** Makes the glyph text again for a key index (0..23); refreshes only when it changed. */
    void updateDisplayText (int keyIndex);

    /** The key index of the owning chord lane, 0 without one. */
    int getLaneKeyIndex() const;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void setText (const juce::String& text, juce::UndoManager* undoManager) override;
    juce::String getDisplayText() const override { return displayText; }
    void drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        juce::Justification justification) override;

    /** The chord on up to three lines: root and quality, extensions, bass. */
    void drawStackedSymbol (juce::Graphics& g, juce::Rectangle<int> area, juce::Justification justification);

    /** Semitones added to the label before display. */
    int transposeSemitones = 0;

    /** The glyph text that is drawn and measured. */
    juce::String displayText;

    /** 0 chord symbols, 1 Nashville numbers, 2 Roman numerals (the chord model's "ChordNotationFormat"). */
    int notationFormat = 0;

private:
    JUCE_LEAK_DETECTOR (ChordMarker)
};
