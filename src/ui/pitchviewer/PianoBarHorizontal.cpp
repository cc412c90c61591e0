#include "ui/pitchviewer/PianoBarHorizontal.h"

#include "ui/lookandfeel/ThemeColours.h"
#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"

PianoBarHorizontal::PianoBarHorizontal (PianoBarDataModel& pianoModel, std::function<void()> midiSettings)
    : model (pianoModel)
    , showMidiSettings (std::move (midiSettings))
    , keyboard (pianoModel.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setName ("PianoBar");
    keyboard.setAvailableRange (21, 108);
    keyboard.setOctaveForMiddleC (4);
    keyboard.setScrollButtonsVisible (false);
    keyboard.setWantsKeyboardFocus (false);
    keyboard.setMouseClickGrabsKeyboardFocus (false);
    keyboard.setNoteColours (model.keyColours.data());
    addAndMakeVisible (keyboard);

    optionsButton.setTooltip (TRANS ("Edit options for the midi keyboard"));
    optionsButton.onClick = [this] { showOptionsMenu(); };
    addAndMakeVisible (optionsButton);

    model.addListener (this);
}

PianoBarHorizontal::~PianoBarHorizontal()
{
    model.removeListener (this);
}

void PianoBarHorizontal::pianoBarKeysChanged (PianoBarDataModel& changed)
{
    keyboard.setNoteColours (changed.keyColours.data());
}

void PianoBarHorizontal::showOptionsMenu()
{
    juce::PopupMenu menu;
    menu.addCustomItem (-1, std::make_unique<MidiKeyboardOptionsComponent> (model, showMidiSettings), nullptr, {});
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&optionsButton));
    optionsButton.setState (juce::Button::buttonNormal);
}

void PianoBarHorizontal::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto frame = ThemeColours::find (*this, ThemeColours::surface1);
    g.setColour (frame);
    g.drawRect (getLocalBounds(), 2);

    const auto keyboardX = keyboard.getX();
    const auto innerHeight = juce::jmax (h - 4, 0);
    g.fillRect (juce::jmin (keyboardX, 2), 2, juce::jmax (keyboardX - 2, 0), innerHeight);
    g.fillRect (keyboard.getRight(), 2, juce::jmax (w - 2 - keyboard.getRight(), 0), innerHeight);
}

void PianoBarHorizontal::resized()
{
    const auto keyboardWidth = juce::roundToInt (keyboard.getTotalKeyboardWidth());
    const auto x = (int) ((double) (juce::jmax (getWidth() - 4, 0) - keyboardWidth) * 0.5);
    keyboard.setBounds (x, 2, keyboardWidth, juce::jmax (getHeight() - 4, 0));
    optionsButton.setBounds (keyboard.getRight() + 2, keyboard.getY() - 2, 20, 16);
}
