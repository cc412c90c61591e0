/*
 * Builds a chord marker's glyph text from its stored label and fits it into the width the marker
 * has. The one-line text is cached in displayText and rebuilt by updateDisplayText(), which reads
 * transposeSemitones and notationFormat, so both must be set before it is called. Drawing chooses
 * between that text, a dash, "NC" and a stack of lines, depending on the room. The stack is not
 * cached: it is made from the label again at each paint that needs it.
 */
#include "ui/markers/ChordMarker.h"

#include "document/Identifiers.h"
#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/markers/ChordLaneEdits.h"
#include "ui/markers/ChordMarkerTrack.h"

namespace chord_marker_detail
{
// The chord face's repeat-bar sign, which the glyph text writes for a repeated bar ("%").
constexpr juce::juce_wchar repeatSign = 163;
constexpr float minimumHorizontalScale = 0.1f;

juce::Rectangle<int> roundedEdges (juce::Rectangle<float> area)
{
    // Rounds the edges, not the size, so areas that share an edge still meet: x 10.4 with width
    // 5.4 gives 10 to 16, where a rounded width of 5 would stop at 15.
    return juce::Rectangle<int>::leftTopRightBottom (juce::roundToInt (area.getX()), juce::roundToInt (area.getY()),
                                                     juce::roundToInt (area.getRight()),
                                                     juce::roundToInt (area.getBottom()));
}
} // namespace chord_marker_detail

ChordMarker::ChordMarker (const juce::ValueTree& markerTree, MarkerTrack* ownerLane, juce::UndoManager* undo)
    : GenericMarker (markerTree, ownerLane, undo)
{
    fontScale = 0.8f;
    textAlignment = 0;
    roundedCorners = false;
}

ChordMarker::ChordMarker (const ChordMarker& other)
    : GenericMarker (other),
      transposeSemitones (other.transposeSemitones),
      displayText (other.displayText),
      notationFormat (other.notationFormat)
{
}

std::unique_ptr<GenericMarker> ChordMarker::createChordMarker (const juce::ValueTree& markerTree, MarkerTrack* owner)
{
    auto marker = std::make_unique<ChordMarker> (markerTree, owner, owner != nullptr ? owner->getUndoManager() : nullptr);

    // Markers are also built when a lane is bound to a new list; they take the lane's display at once.
    if (auto* lane = dynamic_cast<ChordMarkerTrack*> (owner))
        lane->prepareMarker (*marker);
    else
        marker->updateDisplayText (0);

    return marker;
}

int ChordMarker::getLaneKeyIndex() const
{
    if (auto* lane = dynamic_cast<ChordMarkerTrack*> (owner))
        return lane->getSongKeyIndex();

    return 0;
}

void ChordMarker::updateDisplayText (int keyIndex)
{
    const auto glyphs = chordDisplayText (markerText.get(), transposeSemitones, keyIndex, notationFormat, false);

    if (glyphs == displayText)
        return;

    // Stored before refresh(), so whatever asks getDisplayText() from there on gets the new text.
    displayText = glyphs;
    refresh();
}

void ChordMarker::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    GenericMarker::valueTreePropertyChanged (tree, property);

    if (tree == state && property == IDs::markerText)
    {
        // The cached value listens to the same tree and may not have been told yet; without the
        // forced read the glyphs could be made from the old label.
        markerText.forceUpdateOfCachedValue();
        updateDisplayText (getLaneKeyIndex());
    }
}

void ChordMarker::setText (const juce::String& text, juce::UndoManager* undo)
{
    GenericMarker::setText (text, undo);
    updateDisplayText (getLaneKeyIndex());
}

void ChordMarker::drawLabelText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                 juce::Justification justification)
{
    using namespace chord_marker_detail;

    // The chord face sits in the middle of its line, so the label keeps the lane's label area.
    const auto moved = juce::Rectangle<float> (area.getX(), area.getY(), area.getWidth(),
                                               area.getHeight() - juce::jmin (area.getHeight(), 2.0f));
    const auto box = roundedEdges (moved);

    // One line is kept while more than half of the text's width is available: a text 60 wide is
    // squeezed into 31 pixels, but at 30 the narrower forms take over.
    if ((float) textWidth * 0.5f < moved.getWidth())
    {
        const auto centred = text[0] == repeatSign;
        g.drawFittedText (text, box, centred ? juce::Justification::centred : justification, 3, minimumHorizontalScale);
    }
    else if (box.getWidth() <= 6)
    {
        g.drawFittedText ("-", box, justification, 1, minimumHorizontalScale);
    }
    else if (markerText.get() == "N")
    {
        // Tests the stored label, because `text` holds glyphs.
        g.drawFittedText ("NC", box, justification, 3, minimumHorizontalScale);
    }
    else
    {
        drawStackedSymbol (g, box, justification);
    }
}

void ChordMarker::drawStackedSymbol (juce::Graphics& g, juce::Rectangle<int> area, juce::Justification justification)
{
    using namespace chord_marker_detail;

    const auto glyphs = chordDisplayText (markerText.get(), transposeSemitones, getLaneKeyIndex(), notationFormat, true);
    const auto lines = juce::StringArray::fromTokens (glyphs, juce::String::charToString (10), {});
    const auto numLines = lines.size();

    if (numLines == 0 || owner == nullptr)
        return;

    // A height of 40 gives lines of 40, 20 or 13 for one, two or three lines; more than three keep
    // the 13.
    const auto lineHeight = numLines > 3 ? (int) ((float) area.getHeight() * 0.33333334f) : area.getHeight() / numLines;

    const auto trackFont = owner->getTrackFont();
    const auto font = owner->getMarkerFont (lineHeight);
    g.setFont (font);

    // The lines stand in the middle of the label area: the chord face's capitals reach the top of
    // their line, and the lane clips whatever is drawn above its top.
    if (numLines >= 2)
    {
        // Adds up the same steps as the loop below, plus the last line's font height, so both must
        // change together. Three lines of 13 with a font height of 9 need 14 + 9 + 9 = 32, which
        // moves a stack in a 40 high area down by 4.
        const auto stackHeight = (lineHeight + 1) + (numLines - 2) * (lineHeight - 4) + (int) font.getHeight();
        area.setY (area.getY() + juce::jmax (0, (area.getHeight() - stackHeight) / 2));
    }

    if (numLines == 1)
    {
        g.drawFittedText (lines[0], area, justification, 3, minimumHorizontalScale);
    }
    else
    {
        auto top = area.getY();

        for (int line = 0; line < numLines; ++line)
        {
            // Each line gets the full area height, so it has to hang from `top`; a vertically
            // centred justification would shift it.
            g.drawFittedText (lines[line], juce::Rectangle<int> (area.getX(), top, area.getWidth(), area.getHeight()),
                              juce::Justification::topLeft, numLines, minimumHorizontalScale);
            top = (int) ((double) top + lineHeight + (line == 0 ? 1.0 : -4.0));
        }
    }

    // Puts the lane's font back for whatever is drawn next with the same graphics context.
    g.setFont (trackFont);
}
