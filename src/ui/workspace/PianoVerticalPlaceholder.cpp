/*
 * Paints a piano keyboard on its side, one equal row per MIDI note with the highest at the top.
 * The paint loop runs from lowestNote to highestNote and takes each row's span from getNoteRow and
 * its colour from isBlackKey. No geometry is stored: every paint derives it from the current size.
 */
#include "ui/workspace/PianoVerticalPlaceholder.h"

#include "ui/lookandfeel/ThemeColours.h"

PianoVerticalPlaceholder::PianoVerticalPlaceholder()
{
    setInterceptsMouseClicks (false, false);
}

PianoVerticalPlaceholder::~PianoVerticalPlaceholder() = default;

bool PianoVerticalPlaceholder::isBlackKey (int midiNote) noexcept
{
    // The second modulo brings negative notes into 0 to 11: -1 % 12 is -1 in C++, and (-1 + 12) %
    // 12 gives 11.
    const auto pitchClass = ((midiNote % 12) + 12) % 12;
    return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 || pitchClass == 10;
}

juce::Range<float> PianoVerticalPlaceholder::getNoteRow (int midiNote, float height) noexcept
{
    // At a height of 880 the 88 rows are 10 pixels each: note 108 spans 0 to 10 and note 21 spans
    // 870 to 880. Notes outside the range are not clamped and land beyond the edges.
    const auto rowHeight = height / (float) (highestNote - lowestNote + 1);
    const auto top = (float) (highestNote - midiNote) * rowHeight;
    return { top, top + rowHeight };
}

void PianoVerticalPlaceholder::paint (juce::Graphics& g)
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();

    if (width <= 0.0f || height <= 0.0f)
        return;

    g.setColour (juce::Colours::white);
    g.fillRect (getLocalBounds());

    const auto outline = juce::Colours::grey;
    const auto blackWidth = width * 0.6f;
    const auto rowHeight = height / (float) (highestNote - lowestNote + 1);
    const auto fontHeight = juce::jlimit (6.0f, 11.0f, rowHeight * 1.5f);
    g.setFont (fontHeight);

    for (auto note = lowestNote; note <= highestNote; ++note)
    {
        const auto row = getNoteRow (note, height);
        const auto pitchClass = note % 12;

        // White keys are separated below B and E (where no black key sits between them) and at C.
        if (pitchClass == 0 || pitchClass == 5)
        {
            g.setColour (outline);
            g.fillRect (0.0f, row.getEnd() - 0.5f, width, 1.0f);
        }
        else if (pitchClass == 2 || pitchClass == 4 || pitchClass == 7 || pitchClass == 9 || pitchClass == 11)
        {
            g.setColour (outline.withAlpha (0.5f));
            // The lower neighbour of these keys is black, so the line starts where that key ends.
            g.fillRect (blackWidth, row.getEnd() - 0.5f, width - blackWidth, 1.0f);
        }

        if (isBlackKey (note))
        {
            g.setColour (juce::Colours::black);
            g.fillRect (0.0f, row.getStart(), blackWidth, row.getLength());
        }

        // Labels need an octave at least 1.5 font heights tall: rows of 0.5 pixels give 6 against
        // 9, so none is drawn.
        if (pitchClass == 0 && rowHeight * 12.0f >= fontHeight * 1.5f)
        {
            g.setColour (juce::Colours::darkgrey);
            g.drawText ("C" + juce::String (note / 12 - 1),
                        juce::Rectangle<float> (blackWidth, row.getEnd() - fontHeight - 1.0f, width - blackWidth - 1.0f,
                                                fontHeight),
                        juce::Justification::centredRight, false);
        }
    }

    g.setColour (ThemeColours::find (*this, ThemeColours::outline));
    g.drawRect (getLocalBounds(), 1);
}
