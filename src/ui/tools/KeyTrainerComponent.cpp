/*
 * Connects the key trainer's controls to two models it does not own. Clicks go to the key model or
 * to the installed onReset and onStep actions; changes come back through the listener callbacks,
 * which update the controls without notifying, so that no change runs in a circle. The box as a
 * whole is enabled from the transport's looping state and the song's key, while single buttons
 * also follow the trainer's own switch. The settings dialog runs asynchronously and stores its
 * result only if this component and the song it was opened for are still there.
 */
#include "ui/tools/KeyTrainerComponent.h"
#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"

#include "ui/lookandfeel/AppLookAndFeel.h"
#include "ui/tools/KeyTrainerDialog.h"
#include "ui/tools/KeyTrainerSettings.h"
#include "ui/widgets/GroupPowerToggle.h"

namespace detail::keytrainer
{
// Both text states get the same colour, so the toggle state makes no difference to the text.
void makeStepButton (juce::TextButton& button)
{
    button.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff32cd32));
    button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff32cd32));
}
} // namespace detail::keytrainer

// Both models are kept by reference and must outlive this component, whose destructor still calls
// them.
KeyTrainerComponent::KeyTrainerComponent (KeyTrainerDataModel& model, TransportModel& transportModel)
    : keyModel (model)
    , transport (transportModel)
{
    setSize (220, 100);
    keyGroup.setBounds (0, 0, 220, 100);
    AppLookAndFeel::styleGroupComponent (keyGroup);
    addAndMakeVisible (keyGroup);

    enableToggle = createGroupPowerToggle (
        "Enable Key Trainer when looping. A loop must be defined before this is enabled.", *this);
    // The Reset button follows the flag read back from the model, not the toggle, so it shows what
    // the model really holds after the call.
    enableToggle->onClick = [this] {
        keyModel.setEnabled (enableToggle->getToggleState());
        resetButton.setEnabled (keyModel.enabled.get());
    };

    sequenceLabel.setBounds (14, 27, 150, 24);
    addAndMakeVisible (sequenceLabel);

    // The table holds references, so the loop below sets up the member buttons themselves.
    const struct
    {
        juce::TextButton& button;
        juce::Rectangle<int> bounds;
    } buttons[] = { { resetButton, { 150, 4, 40, 18 } },
                    { setupButton, { 174, 27, 45, 20 } },
                    { prevKeyButton, { 25, 49, 80, 22 } },
                    { nextKeyButton, { 115, 49, 80, 22 } } };

    for (const auto& b : buttons)
    {
        b.button.setName ("Outlined");
        b.button.setBounds (b.bounds);
        addAndMakeVisible (b.button);
    }

    detail::keytrainer::makeStepButton (prevKeyButton);
    detail::keytrainer::makeStepButton (nextKeyButton);
    // The actions are looked up at the click, since they are installed after construction; until
    // then a click does nothing.
    resetButton.onClick = [this] {
        if (onReset != nullptr)
            onReset();
    };
    prevKeyButton.onClick = [this] {
        if (onStep != nullptr)
            onStep (-1);
    };
    nextKeyButton.onClick = [this] {
        if (onStep != nullptr)
            onStep (1);
    };
    // The dialog builds its predefined sequences from the reference key, so it does not open while
    // that key is empty or "-".
    setupButton.onClick = [this] {
        if (keyModel.referenceKey.isNotEmpty() && keyModel.referenceKey != "-")
            showDialog();
    };

    transport.addListener (this);
    keyModel.addListener (this);

    // Listeners report only later changes, so the state the model already holds is copied into the
    // controls here.
    const auto on = keyModel.enabled.get();
    enableToggle->setToggleState (on, juce::dontSendNotification);
    prevKeyButton.setEnabled (on);
    nextKeyButton.setEnabled (on);
    sequenceLabel.setText (keyModel.sequence.get(), juce::dontSendNotification);
    updateStepButtonNames();
    // Called by hand to style the label at once; the callback itself comes only when the
    // look-and-feel changes.
    lookAndFeelChanged();
    setEnabled (false);
    updateEnablement();
}

// Without this the models would go on calling a destroyed listener.
KeyTrainerComponent::~KeyTrainerComponent()
{
    keyModel.removeListener (this);
    transport.removeListener (this);
}

void KeyTrainerComponent::lookAndFeelChanged()
{
    // Under any other look-and-feel the label keeps the style it has.
    if (auto* lf = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        lf->styleSliderLabel (sequenceLabel, nullptr, true);
}

void KeyTrainerComponent::showDialog()
{
    // ShowDialog returns while the dialog is still open, so the component may be gone when the
    // callback runs; the safe pointer then reads as null. The song guard is created here, at
    // opening, for the comparison at closing.
    juce::Component::SafePointer<KeyTrainerComponent> self (this);
    KeyTrainerDialog::ShowDialog (keyModel, "Key Trainer Settings", keyModel.repeatKey.get(),
                                  keyModel.repeatSequence.get(), keyModel.sequence.get(),
                                  keyModel.predefinedSequence.get(),
                                  [self, openedFor = SongJobGuard()] (int result, int keyRepeats,
                                                                      int sequenceRepeats, const juce::String& text,
                                                                      int predefinedId)
                                  {
                                      if (result != 1 || self == nullptr)
                                          return;

                                      // The settings are the song's own. Another song may be shown by the
                                      // time the dialog closes (playlist playback moves on when a song
                                      // ends): it keeps its settings.
                                      if (!openedFor.isSongStillShown())
                                      {
                                          if (auto* context = AppContext::getInstance())
                                              context->getUserDialogs().showNotice (
                                                  TRANS ("Key Trainer Settings"),
                                                  TRANS ("The song shown changed while the Key Trainer settings "
                                                         "were being chosen; they were not stored."),
                                                  TRANS ("OK"));
                                          return;
                                      }

                                      KeyTrainerSettings::store (self->keyModel, keyRepeats, sequenceRepeats, text,
                                                                 predefinedId);
                                  });
}

void KeyTrainerComponent::updateEnablement()
{
    // Disabling the box disables its children too but leaves their own flags alone, so the step
    // buttons return to the trainer's state once looping starts again.
    setEnabled (transport.isLooping.get() && keyModel.referenceKey.isNotEmpty());
}

// The component name carries the style and is separate from the button's text, so "Prev Key" and
// "Next Key" stay readable. A repeat count of 0 gives "xOutlined", a count of 3 "Outlined".
// Setting a name does not redraw a button, hence the repaints.
void KeyTrainerComponent::updateStepButtonNames()
{
    const auto name = keyModel.repeatKey.get() != 0 ? "Outlined" : "xOutlined";
    prevKeyButton.setName (name);
    nextKeyButton.setName (name);
    prevKeyButton.repaint();
    nextKeyButton.repaint();
}

void KeyTrainerComponent::loopingChanged (bool)
{
    updateEnablement();
}

void KeyTrainerComponent::keyTrainerEnabledChanged (bool on)
{
    // A notifying change would run onClick and write the flag back to the model that has just
    // reported it.
    enableToggle->setToggleState (on, juce::dontSendNotification);
    resetButton.setEnabled (on);
    prevKeyButton.setEnabled (on);
    nextKeyButton.setEnabled (on);
}

void KeyTrainerComponent::keyTrainerPropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property == IDs::KeyTrainerSequence)
        sequenceLabel.setText (keyModel.sequence.get(), juce::dontSendNotification);
    else if (property == IDs::KeyTrainerRepeatKey)
        updateStepButtonNames();
}

// The key is read from the model by updateEnablement, so the parameter is not needed.
void KeyTrainerComponent::keyTrainerKeyChanged (const juce::String&)
{
    updateEnablement();
}
