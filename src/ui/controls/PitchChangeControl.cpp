/*
 * Shows the tuning held in the DSP tree and steps it by semitones. The arrow buttons write through
 * cached values into the tree, and the tree's change callback leads back to updateText, so changes
 * made elsewhere are shown by the same path. The text is built from the three properties each time
 * and holds no state of its own.
 */
#include "ui/controls/PitchChangeControl.h"

#include "document/Identifiers.h"

namespace detail
{
static void setArrowImages (juce::DrawableButton& button, bool apexDown)
{
    juce::Path triangle;
    if (apexDown)
        triangle.addTriangle (0.0f, 0.0f, 16.0f, 0.0f, 8.0f, 16.0f);
    else
        triangle.addTriangle (8.0f, 0.0f, 16.0f, 16.0f, 0.0f, 16.0f);

    const juce::Colour lightBlue (0xffadd8e6);
    auto make = [&triangle] (juce::Colour fill)
    {
        juce::DrawablePath image;
        image.setPath (triangle);
        image.setFill (fill);
        image.setStrokeFill (juce::Colours::black);
        image.setStrokeThickness (1.0f);
        return image;
    };

    // setImages takes copies of the drawables, so these locals may end with the function.
    const auto normal = make (lightBlue);
    const auto over = make (lightBlue.brighter (0.4f));
    button.setImages (&normal, &over);
}
} // namespace detail

PitchChangeControl::PitchChangeControl (juce::ValueTree& tree) : dspTree (tree)
{
    // The null undo manager means that steps made here are not undoable; a missing property reads
    // as 0.
    semitones.referTo (dspTree, IDs::tuning_semitones, nullptr, 0);
    cents.referTo (dspTree, IDs::tuning_cents, nullptr, 0);
    octaves.referTo (dspTree, IDs::tuning_octaves, nullptr, 0);

    textField.setTooltip ("Change the pitch of the audio");
    textField.setMultiLine (false, true);
    textField.setReturnKeyStartsNewLine (false);
    textField.setReadOnly (false);
    textField.setCaretVisible (true);
    textField.setScrollbarsShown (false);
    textField.setPopupMenuEnabled (false);
    textField.setBounds (0, 0, 46, 24);
    addAndMakeVisible (textField);

    detail::setArrowImages (decButton, true);
    decButton.setTooltip ("Decrement the pitch by 1 semitone");
    decButton.setBounds (50, 2, 20, 20);
    decButton.setConnectedEdges (juce::Button::ConnectedOnRight);
    decButton.onClick = [this]
    {
        // The assignment writes the property at once and so notifies listeners; the text is then
        // read again to show the value that finally stands.
        semitones = semitones.get() - 1;
        updateText();
    };
    addAndMakeVisible (decButton);

    detail::setArrowImages (incButton, false);
    incButton.setTooltip ("Increment the pitch by 1 semitone");
    incButton.setBounds (70, 2, 20, 20);
    incButton.setConnectedEdges (juce::Button::ConnectedOnLeft);
    incButton.onClick = [this]
    {
        semitones = semitones.get() + 1;
        updateText();
    };
    addAndMakeVisible (incButton);
    addChildComponent (popupButton);

    // The listener belongs to this very ValueTree object, which is held by reference and must
    // outlive the control.
    dspTree.addListener (this);
    updateText();
}

PitchChangeControl::~PitchChangeControl()
{
    dspTree.removeListener (this);
}

juce::String PitchChangeControl::makeText (int octaveCount, int semitoneCount, int centCount)
{
    juce::String text;
    if (octaveCount != 0)
        text << "[" << octaveCount << "] ";
    return text << semitoneCount << "." << centCount;
}

void PitchChangeControl::updateText()
{
    // The cached values listen to the tree themselves and may be told after this control, so they
    // are refreshed first to avoid showing the old tuning.
    semitones.forceUpdateOfCachedValue();
    cents.forceUpdateOfCachedValue();
    octaves.forceUpdateOfCachedValue();
    textField.setText (makeText (octaves.get(), semitones.get(), cents.get()), juce::sendNotification);
}
