/*
 * Shows the audio device type, the settings panel of that type and, where asked for, MIDI input,
 * MIDI output and Bluetooth controls. The constructor creates the controls its options call for,
 * and a null pointer marks one that is absent, so the later steps test for it. Audio and MIDI
 * output choices go to the device manager, whose change messages lead back to refreshControls; the
 * MIDI input choice goes to the piano bar model instead. refreshControls re-reads the devices and
 * ends in resized, which stacks the controls and sets the selector's own height.
 */
#include "ui/controls/myAudioDeviceSelectorComponent.h"

#include "audio/LvAudioDeviceManager.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "models/PianoBarDataModel.h"

#include <juce_audio_utils/juce_audio_utils.h>

namespace device_selector_detail
{
// Throws when there is no application context, so a selector with the MIDI input list can be built
// only while one exists.
PianoBarDataModel& findPianoBar()
{
    auto* context = AppContext::getInstance();
    if (context == nullptr)
        throw DataModelNotFound ("DataModelStore::Get: data model name was not found.");
    return context->getDataModelStore().get<PianoBarDataModel>();
}
} // namespace device_selector_detail

//==============================================================================
myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::PianoBarMidiInputSelectorComponentListBox (
    LvAudioDeviceManager& manager)
    : juce::ListBox ({}, nullptr)
    , deviceManager (manager)
    , pianoBar (device_selector_detail::findPianoBar())
    , noItemsMessage ("(" + juce::String ("No MIDI inputs available") + ")")
{
    // The rows and the ticked name are in place before setModel, since the list box may ask its
    // model for rows from then on.
    devices = juce::MidiInput::getAvailableDevices();
    selectedDeviceName = pianoBar.getMidiInputDeviceName();
    setModel (this);
    setOutlineThickness (1);
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::refreshDevices()
{
    setDevices (juce::MidiInput::getAvailableDevices());
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::setDevices (
    const juce::Array<juce::MidiDeviceInfo>& newDevices)
{
    // The ticked name is left alone: a device that was unplugged gets its tick back when it
    // appears in the list again. The repaint is for lists of equal length whose names differ.
    devices = newDevices;
    updateContent();
    repaint();
}

int myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::getNumRows()
{
    return devices.size();
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::paintListBoxItem (
    int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    // The list box can ask for a row that the present device list does not have, such as the blank
    // space below the last one.
    if (!juce::isPositiveAndBelow (row, devices.size()))
        return;

    if (rowIsSelected)
        g.fillAll (findColour (juce::TextEditor::highlightColourId).withMultipliedAlpha (0.3f));

    // The tick follows the name: the piano remembers its device by name.
    const auto& name = devices.getReference (row).name;
    const auto on = name == selectedDeviceName;
    // The tick box ends where the text margin begins. In a row 22 high it is 16.5 wide and starts
    // at 5.5, and the name starts at 27.
    const auto tickX = (float) height;
    const auto tickSize = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, tickX - tickSize, ((float) height - tickSize) * 0.5f, tickSize, tickSize,
                                  on, true, true, false);

    g.setFont ((float) height * 0.6f);
    g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (on ? 1.0f : 0.6f));
    g.drawText (name, (int) tickX + 5, 0, width - (int) tickX - 5, height, juce::Justification::centredLeft, false);
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::paintOverChildren (juce::Graphics& g)
{
    // Over the children: the list's viewport is opaque and hides whatever the list paints itself.
    juce::ListBox::paintOverChildren (g);

    if (devices.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::listBoxItemClicked (
    int row, const juce::MouseEvent&)
{
    selectRow (row);
    selectDevice (row);
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::listBoxItemDoubleClicked (
    int row, const juce::MouseEvent&)
{
    selectDevice (row);
}

void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::returnKeyPressed (int row)
{
    selectDevice (row);
}

// Works as a toggle with at most one name chosen. With "Keys" ticked, picking "Keys" sends an
// empty name and identifier to the piano bar, which clears the choice, while picking "Pads"
// replaces it. Clicks, double-clicks and the return key all end here, and a row outside the list
// changes nothing.
void myAudioDeviceSelectorComponent::PianoBarMidiInputSelectorComponentListBox::selectDevice (int row)
{
    if (!juce::isPositiveAndBelow (row, devices.size()))
        return;

    const auto device = devices[row];
    juce::MidiDeviceInfo chosen;
    if (device.name != selectedDeviceName)
        chosen = device;

    selectedDeviceName = chosen.name;
    pianoBar.setMidiInputDevice (chosen.name, chosen.identifier);
    repaint();
}

//==============================================================================
myAudioDeviceSelectorComponent::myAudioDeviceSelectorComponent (LvAudioDeviceManager& manager, int minInputs,
                                                                int maxInputs, int minOutputs, int maxOutputs,
                                                                bool showMidiInputOptions, bool showMidiOutputSelector,
                                                                bool stereoPairs, bool hideAdvancedWithButton,
                                                                bool hideAdvancedEntirely)
    : deviceManager (manager)
    , minOutputChannels (minOutputs)
    , maxOutputChannels (maxOutputs)
    , minInputChannels (minInputs)
    , maxInputChannels (maxInputs)
    , showChannelsAsStereoPairs (stereoPairs)
    , hideAdvancedOptionsWithButton (hideAdvancedWithButton)
    , hideAdvancedSettingsEntirely (hideAdvancedEntirely)
{
    // With a single type there is nothing to choose, so the box is left out and refreshControls
    // uses the type at index 0. Item IDs are the index plus 1, because a combo box uses 0 for
    // "nothing selected".
    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (types.size() > 1)
    {
        deviceTypeDropDown = std::make_unique<juce::ComboBox>();
        for (int i = 0; i < types.size(); ++i)
            deviceTypeDropDown->addItem (types.getUnchecked (i)->getTypeName(), i + 1);
        addAndMakeVisible (deviceTypeDropDown.get());
        deviceTypeDropDown->onChange = [this] { changeDeviceType(); };

        deviceTypeDropDownLabel = std::make_unique<juce::Label> (juce::String(), "Audio device type:");
        deviceTypeDropDownLabel->setJustificationType (juce::Justification::centredRight);
        deviceTypeDropDownLabel->attachToComponent (deviceTypeDropDown.get(), true);
    }

    if (showMidiInputOptions)
    {
        midiInputsList = std::make_unique<PianoBarMidiInputSelectorComponentListBox> (deviceManager);
        addAndMakeVisible (midiInputsList.get());

        // Placed beside the list's first row by resized, like the labels of the boxes above it.
        midiInputsLabel = std::make_unique<juce::Label> (juce::String(), "MIDI input for Onscreen piano");
        midiInputsLabel->setJustificationType (juce::Justification::centredRight);
        addAndMakeVisible (midiInputsLabel.get());

        if (juce::BluetoothMidiDevicePairingDialogue::isAvailable())
        {
            bluetoothButton = std::make_unique<juce::TextButton> ("Bluetooth MIDI", "Scan for bluetooth MIDI devices");
            addAndMakeVisible (bluetoothButton.get());
            bluetoothButton->onClick = [this] { handleBluetoothButton(); };
        }
    }

    if (showMidiOutputSelector)
    {
        midiOutputSelector = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (midiOutputSelector.get());
        midiOutputSelector->onChange = [this] { applyMidiOutputChoice(); };

        midiOutputLabel = std::make_unique<juce::Label> ("lm", "MIDI Output:");
        midiOutputLabel->attachToComponent (midiOutputSelector.get(), true);
    }

    // Registered once the controls exist. The first refresh is called directly, as it must fill
    // the controls and build the settings panel without waiting for a change message.
    deviceManager.addChangeListener (this);
    refreshControls();
    startTimer (1000);
}

myAudioDeviceSelectorComponent::~myAudioDeviceSelectorComponent()
{
    // The manager is held by reference, so it has to outlive the selector.
    deviceManager.removeChangeListener (this);
}

std::unique_ptr<juce::Component> myAudioDeviceSelectorComponent::createForApplication (juce::AudioDeviceManager& manager,
                                                                                      int maxOutputChannels)
{
    // Any other kind of device manager gives a null result, which the caller has to check. The
    // selector made here offers no audio inputs, up to maxOutputChannels outputs shown in stereo
    // pairs, the MIDI input list and no MIDI output box.
    auto* ownManager = dynamic_cast<LvAudioDeviceManager*> (&manager);
    if (ownManager == nullptr)
        return nullptr;

    return std::make_unique<myAudioDeviceSelectorComponent> (*ownManager, 0, 0, 0, maxOutputChannels, true, false,
                                                             true, false, false);
}

void myAudioDeviceSelectorComponent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshControls();
}

void myAudioDeviceSelectorComponent::timerCallback()
{
    // Runs for the selector's lifetime and does nothing: MIDI devices are re-read on the device
    // manager's change messages.
}

void myAudioDeviceSelectorComponent::refreshControls()
{
    const auto currentTypeName = deviceManager.getCurrentAudioDeviceType();

    // Setting the text also selects the item of that name, and the selected ID is read below to
    // find the type, so this has to come first. Sending no notification keeps changeDeviceType
    // from running.
    if (deviceTypeDropDown != nullptr)
        deviceTypeDropDown->setText (currentTypeName, juce::dontSendNotification);

    // The panel is kept while the type stays the same, so an ordinary change message does not
    // rebuild it.
    if (audioDeviceSettingsComp == nullptr || audioDeviceSettingsCompType != currentTypeName)
    {
        audioDeviceSettingsCompType = currentTypeName;
        audioDeviceSettingsComp.reset();

        const auto& types = deviceManager.getAvailableDeviceTypes();
        const auto index = deviceTypeDropDown != nullptr ? deviceTypeDropDown->getSelectedId() - 1 : 0;
        // The array returns null for an index out of range. When no item matches the current type
        // the ID is 0 and the index -1, so no panel is made and the next refresh tries again.
        if (auto* type = types[index])
        {
            myAudioDeviceSetupDetails details;
            details.manager = &deviceManager;
            details.minNumInputChannels = minInputChannels;
            details.maxNumInputChannels = maxInputChannels;
            details.minNumOutputChannels = minOutputChannels;
            details.maxNumOutputChannels = maxOutputChannels;
            details.useStereoPairs = showChannelsAsStereoPairs;

            audioDeviceSettingsComp = std::make_unique<myAudioDeviceSettingsPanel> (
                *type, details, hideAdvancedOptionsWithButton, hideAdvancedSettingsEntirely, *this);
            addAndMakeVisible (audioDeviceSettingsComp.get());
        }
    }

    if (midiInputsList != nullptr)
        midiInputsList->refreshDevices();

    if (midiOutputSelector != nullptr)
    {
        midiOutputSelector->clear (juce::dontSendNotification);
        // The item IDs chosen below are positions in this array plus 1, so the box and the array
        // have to be refilled together; applyMidiOutputChoice turns an ID back into a device
        // through it.
        currentMidiOutputs = juce::MidiOutput::getAvailableDevices();

        // None takes -1, as 0 is reserved by the combo box and the devices count from 1. A default
        // output that is set but not connected matches no item and leaves the box without a
        // selection.
        midiOutputSelector->addItem ("<< none >>", -1);
        midiOutputSelector->addSeparator();

        const auto& defaultOutput = deviceManager.getDefaultMidiOutputIdentifier();
        for (int i = 0; i < currentMidiOutputs.size(); ++i)
        {
            midiOutputSelector->addItem (currentMidiOutputs.getReference (i).name, i + 1);
            if (currentMidiOutputs.getReference (i).identifier == defaultOutput)
                midiOutputSelector->setSelectedId (i + 1, juce::dontSendNotification);
        }
        if (defaultOutput.isEmpty())
            midiOutputSelector->setSelectedId (-1, juce::dontSendNotification);
    }

    // Called directly, because a new panel or a longer device list needs a new layout even when
    // the selector's size has not changed.
    resized();
}

void myAudioDeviceSelectorComponent::changeDeviceType()
{
    const auto& types = deviceManager.getAvailableDeviceTypes();
    if (auto* type = types[deviceTypeDropDown->getSelectedId() - 1])
    {
        // The old type's panel goes before the manager switches, so it is not there during the
        // change. Its null pointer also makes refreshControls build a new one.
        audioDeviceSettingsComp.reset();
        deviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
        refreshControls(); // also when the type stayed the same: its panel was just deleted
    }
}

void myAudioDeviceSelectorComponent::applyMidiOutputChoice()
{
    const auto id = midiOutputSelector->getSelectedId();
    // ID 3 stands for the device at index 2. An ID of 0, with nothing selected, gives index -1 and
    // fails the range check, so the manager keeps its output.
    if (id == -1)
        deviceManager.setDefaultMidiOutputDevice ({});
    else if (juce::isPositiveAndBelow (id - 1, currentMidiOutputs.size()))
        deviceManager.setDefaultMidiOutputDevice (currentMidiOutputs.getReference (id - 1).identifier);
}

void myAudioDeviceSelectorComponent::handleBluetoothButton()
{
    if (juce::RuntimePermissions::isGranted (juce::RuntimePermissions::bluetoothMidi))
    {
        juce::BluetoothMidiDevicePairingDialogue::open();
        return;
    }

    // The answer may come after the selector is gone, so the callback captures nothing from it. A
    // refusal opens no dialogue.
    juce::RuntimePermissions::request (juce::RuntimePermissions::bluetoothMidi,
                                       [] (bool granted)
                                       {
                                           if (granted)
                                               juce::BluetoothMidiDevicePairingDialogue::open();
                                       });
}

void myAudioDeviceSelectorComponent::resized()
{
    // Setting its own height below lays the selector out once more; that pass changes nothing.
    if (layingOut)
        return;
    const juce::ScopedValueSetter<bool> guard (layingOut, true);

    const auto h = itemHeight;
    const auto space = h / 4;
    // The controls share a column that starts at 35% of the width and leaves the left side to
    // their labels. The 3000 is only working height: each control cuts its piece from the top, and
    // what was used becomes the real height at the end.
    auto r = juce::Rectangle<int> (proportionOfWidth (0.35f), 15, proportionOfWidth (0.6f), 3000);

    if (deviceTypeDropDown != nullptr)
    {
        deviceTypeDropDown->setBounds (r.removeFromTop (h));
        r.removeFromTop (space * 3);
    }

    if (audioDeviceSettingsComp != nullptr)
    {
        // Laid out before its height is read, so that a height the panel sets for itself there is
        // the one used. It then takes the selector's full width from the left edge, not just the
        // column.
        audioDeviceSettingsComp->resized();
        audioDeviceSettingsComp->setBounds (
            r.removeFromTop (juce::jmin (audioDeviceSettingsComp->getHeight(), r.getHeight()))
                .withX (0)
                .withWidth (getWidth()));
        r.removeFromTop (space);
    }

    if (midiInputsList != nullptr)
    {
        const auto rowHeight = juce::jmin (22, h);
        midiInputsList->setRowHeight (rowHeight);
        const auto outline = 2 * midiInputsList->getOutlineThickness();
        // The list grows with its devices between two rows and the limit. With an item height of
        // 24 and an outline of 1, three devices want 3 x 22 + 2 = 68 pixels, an empty list still
        // gets 46, and twenty devices want 442 but get at most 192. The two-row minimum wins even
        // when the limit is negative.
        const auto wanted = midiInputsList->getDevices().size() * rowHeight + outline;
        const auto limit = juce::jmin (8 * h, getHeight() - r.getY() - space - h);
        midiInputsList->setBounds (r.removeFromTop (juce::jmax (2 * rowHeight + outline, juce::jmin (wanted, limit))));
        midiInputsLabel->setBounds (0, midiInputsList->getY() + outline / 2, midiInputsList->getX(), rowHeight);
        r.removeFromTop (space);
    }

    if (bluetoothButton != nullptr)
    {
        bluetoothButton->setBounds (r.removeFromTop (24));
        r.removeFromTop (space);
    }

    if (midiOutputSelector != nullptr)
        midiOutputSelector->setBounds (r.removeFromTop (h));

    // Leaves one item height free at the bottom; the top of the unused rectangle is then the
    // height that the content needs.
    r.removeFromTop (juce::jmin (r.getHeight(), h));
    setSize (getWidth(), r.getY());
}
