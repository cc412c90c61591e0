/*
 * Lays out and paints a horizontal piano keyboard with an options button beside it, and keeps its
 * key colours and drum markers in step with two models. The constructor registers this bar as a
 * listener and the destructor takes it off again; in between, model callbacks push colours into
 * the keyboard. Marker changes go through updateDrumMarkers, which looks the group up afresh each
 * time, so no marker state is held here.
 */
#include "ui/pitchviewer/PianoBarHorizontal.h"

#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "ui/lookandfeel/ThemeColours.h"
#include "ui/pitchviewer/MidiKeyboardOptionsComponent.h"
#include "ui/pitchviewer/PitchPianoSource.h"

PianoBarHorizontal::PianoBarHorizontal (PianoBarDataModel& pianoModel, std::function<void()> midiSettings,
                                        PitchDataModel* pitch)
    : model (pianoModel)
    , pitchModel (pitch)
    , showMidiSettings (std::move (midiSettings))
    , keyboard (pianoModel.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    setName ("PianoBar");
    keyboard.setAvailableRange (21, 108);
    // Note 60 is labelled C4, which makes the lowest key, 21, A0 and the highest, 108, C8.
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
    if (pitchModel != nullptr)
    {
        // The application gives the piano bar its groups from start-up on; a keyboard made
        // without it brings its own for its lifetime.
        if (model.getPitchSource() == nullptr)
            pitchSource = std::make_unique<PitchPianoSource> (*pitchModel, model,
                                                              getDataModelStore().tryGet<ChordsDataModel>());

        pitchModel->addListener (this);
        // The listener hears only of later changes, so the markers of the group already being
        // edited are set here.
        updateDrumMarkers (pitchModel->getEditingInstrument());
    }
}

PianoBarHorizontal::~PianoBarHorizontal()
{
    if (pitchModel != nullptr)
        pitchModel->removeListener (this);
    // The source withdraws from the piano model as it is destroyed. One supplied by the
    // application is not held here and stays registered.
    pitchSource.reset();
    model.removeListener (this);
}

juce::Colour PianoBarHorizontal::drumMarkerColourFor (juce::Colour colour)
{
    // The largest channel decides: 204 gives 0.8 and the colour stays as it is, while 255 gives
    // darker (0.1), which divides each channel by 1.1, so 255 becomes about 231.
    const auto brightness = (float) juce::jmax (colour.getRed(), colour.getGreen(), colour.getBlue()) / 255.0f;
    if (brightness <= 0.8f)
        return colour;
    return colour.darker (brightness * 0.1f);
}

void PianoBarHorizontal::updateDrumMarkers (const juce::String& groupName)
{
    auto shown = false;
    auto colour = juce::Colour();
    if (pitchModel != nullptr)
    {
        // A name the model does not know gives a negative index; shown then stays false and the
        // previous group's markers are hidden.
        const auto index = pitchModel->findGroupIndex (groupName);
        if (index >= 0 && pitchModel->isDrumGroup (index))
        {
            colour = drumMarkerColourFor (pitchModel->getGroupColour (index));
            shown = true;
        }
    }
    keyboard.setDrumMarkers (shown, colour);
}

void PianoBarHorizontal::groupResultsReady (juce::String groupName, bool, bool)
{
    // Markers depend on the edited group alone, so results of other groups are ignored.
    if (pitchModel != nullptr && groupName == pitchModel->getEditingInstrument())
        updateDrumMarkers (groupName);
}

void PianoBarHorizontal::groupColoursChanged()
{
    if (pitchModel != nullptr)
        updateDrumMarkers (pitchModel->getEditingInstrument());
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
    // The menu opens asynchronously and the call above returns while it is still showing, so the
    // button gets its normal look back now, not when the menu closes.
    optionsButton.setState (juce::Button::buttonNormal);
}

void PianoBarHorizontal::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    const auto frame = ThemeColours::find (*this, ThemeColours::surface1);
    g.setColour (frame);
    g.drawRect (getLocalBounds(), 2);

    // The two fills cover the margins between the frame and the keys. With the keys from 82 to 914
    // in a bar 1000 wide, they span 2 to 82 and 914 to 998; a margin that would be negative
    // becomes empty.
    const auto keyboardX = keyboard.getX();
    const auto innerHeight = juce::jmax (h - 4, 0);
    g.fillRect (juce::jmin (keyboardX, 2), 2, juce::jmax (keyboardX - 2, 0), innerHeight);
    g.fillRect (keyboard.getRight(), 2, juce::jmax (w - 2 - keyboard.getRight(), 0), innerHeight);
}

void PianoBarHorizontal::resized()
{
    // The keys keep their usual width while they fit; in a narrower bar they narrow, so that A0,
    // C8 and the options button beside the keys stay inside it. Centred, the keys leave room for
    // the button when they are at most the bar less twice its 22 pixels and the 4 of the frame.
    keyboard.setKeyWidth (usualKeyWidth);
    const auto room = (float) (getWidth() - 4 - 2 * 22);
    // The total is measured at the usual width set above, so repeated resizing does not compound
    // the scaling and the keys can widen again. The pixel taken off keeps the rounded width within
    // the room: at a bar width of 600 the room is 552 and the keys take about 551.
    if (const auto total = keyboard.getTotalKeyboardWidth(); room > 0.0f && total > room)
        keyboard.setKeyWidth (usualKeyWidth * (room - 1.0f) / total);

    const auto keyboardWidth = juce::roundToInt (keyboard.getTotalKeyboardWidth());
    // In a bar 1000 wide with 832 of keys, x is (996 - 832) / 2 = 82; the keys end at 914 and the
    // button takes 916 to 936.
    const auto x = (int) ((double) (juce::jmax (getWidth() - 4, 0) - keyboardWidth) * 0.5);
    keyboard.setBounds (x, 2, keyboardWidth, juce::jmax (getHeight() - 4, 0));
    optionsButton.setBounds (keyboard.getRight() + 2, keyboard.getY() - 2, 20, 16);
}
