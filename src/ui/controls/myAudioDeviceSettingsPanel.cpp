/*
 * Builds and runs the device controls of the audio settings: device boxes, channel lists, the
 * separate metronome output, buffer size and the device's own panel. The shared state lives in the
 * device manager and is read again for each refresh, so a user's choice is written to the manager
 * first and the controls are then redrawn from it. The manager's change messages lead to
 * updateAllControls(), which creates, refills or drops controls to suit the current device and
 * ends in resized(). Device operations report through a string in which empty means success, and
 * showErrorMessage() turns anything else into a log entry and a notice.
 */
#include "ui/controls/myAudioDeviceSettingsPanel.h"

#include "audio/AudioEngine.h"
#include "audio/LvAudioDeviceManager.h"
#include "document/AppContext.h"
#include "document/UserDialogs.h"
#include "ui/controls/myAudioDeviceSelectorComponent.h"
#include "ui/controls/mySimpleDeviceManagerInputLevelMeter.h"

#include <exception>

namespace device_settings_panel_detail
{
/** Runs a device operation; what it throws becomes the error text `prefix` + the exception's
    message, or `unknown` for anything that is not a std::exception.
*/
template <typename Operation>
juce::String catchDeviceErrors (Operation&& operation, const juce::String& prefix, const juce::String& unknown)
{
    try
    {
        // The operation returns its own error text, so an empty result means that it neither threw
        // nor reported a failure.
        return operation();
    }
    catch (const std::exception& e)
    {
        return prefix + e.what();
    }
    catch (...)
    {
        return unknown;
    }
}

// The standard dialogs stand in while there is no application context, so an error can be shown
// then too.
UserDialogs& getDialogs()
{
    if (auto* context = AppContext::getInstance())
        return context->getUserDialogs();
    return UserDialogs::getStandard();
}

/** The outputs the song plays on: its set, or the device's first two when the set names none of
    the device's outputs (a set chosen on another device).
*/
juce::BigInteger getSongOutputs (const LvAudioDeviceManager& manager)
{
    // The set comes back unchanged when there is no device, because there are no outputs to check
    // it against.
    const auto& set = manager.getMainOutputChannels();
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return set;

    const auto numOutputs = device->getOutputChannelNames().size();
    // One match is enough to keep the whole set. With the set {4, 5}, a device of 8 outputs
    // returns {4, 5}, while a device of 2 outputs matches nothing and gets {0, 1}.
    for (int channel = 0; channel < numOutputs; ++channel)
        if (set[channel])
            return set;

    juce::BigInteger firstTwo;
    // The range is cut to what the device has: one output gives {0}, and a device without outputs
    // gives an empty set.
    firstTwo.setRange (0, juce::jmin (2, numOutputs), true);
    return firstTwo;
}

// The caller owns the label. The owner component only shows it, so the returned pointer must be
// kept for as long as the label should be visible.
std::unique_ptr<juce::Label> makeLabel (const juce::String& text, juce::Component& owner)
{
    auto label = std::make_unique<juce::Label> (juce::String(), text);
    label->setJustificationType (juce::Justification::centredRight);
    owner.addAndMakeVisible (label.get());
    return label;
}

std::unique_ptr<juce::Label> makeAttachedLabel (const juce::String& text, juce::Component& owner,
                                                juce::Component& attachTo)
{
    auto label = makeLabel (text, owner);
    // An attached label follows its component and sits to its left, which is why resized() never
    // places these labels itself.
    label->attachToComponent (&attachTo, true);
    return label;
}
} // namespace device_settings_panel_detail

//==============================================================================
myAudioDeviceSettingsPanel::ChannelSelectorListBox::ChannelSelectorListBox (const myAudioDeviceSetupDetails& setupToUse,
                                                                            BoxType boxType,
                                                                            const juce::String& noItemsText)
    : juce::ListBox ({}, nullptr)
    , setup (setupToUse)
    , type (boxType)
    , noItemsMessage (noItemsText)
{
    refreshChannels();
    setModel (this);
    setOutlineThickness (1);
}

juce::AudioDeviceManager::AudioDeviceSetup myAudioDeviceSettingsPanel::ChannelSelectorListBox::getDeviceSetup() const
{
    return setup.manager->getAudioDeviceSetup();
}

// Reads the manager on each call and caches nothing, so ticks follow a change made elsewhere as
// soon as the list is repainted. For the song this is the set it really plays on, including the
// fallback to the first two outputs.
juce::BigInteger myAudioDeviceSettingsPanel::ChannelSelectorListBox::getCurrentChannels() const
{
    switch (type)
    {
        case inputBox: return getDeviceSetup().inputChannels;
        case outputBox: return device_settings_panel_detail::getSongOutputs (*setup.manager);
        case metronomeBox: return setup.manager->getMetronomeOutputChannels();
    }
    return {};
}

// Rebuilds the rows from the current device. It has to run again when the device changes and, for
// the metronome list, when the song's outputs change, since those decide which rows exist.
void myAudioDeviceSettingsPanel::ChannelSelectorListBox::refreshChannels()
{
    // Without a device the names stay empty, and so the list ends up showing its "no items" text.
    juce::StringArray names;
    if (auto* device = setup.manager->getCurrentAudioDevice())
        names = type == inputBox ? device->getInputChannelNames() : device->getOutputChannelNames();

    // The metronome cannot share the song's outputs.
    const auto excluded =
        type == metronomeBox ? device_settings_panel_detail::getSongOutputs (*setup.manager) : juce::BigInteger();
    auto made = AudioChannelRules::makeRows (names, excluded, setup.useStereoPairs);
    // The two lists run in parallel: entry n of channelOfRow is the channel behind the text in row
    // n. Replace them together, because toggleChannel() checks a row against one and then indexes
    // the other.
    rows = std::move (made.texts);
    channelOfRow = std::move (made.channels);

    updateContent();
    repaint();
}

bool myAudioDeviceSettingsPanel::ChannelSelectorListBox::isRowOn (int row) const
{
    // A row that no longer exists counts as off, so callers may ask with a row number from before
    // a refresh.
    if (!juce::isPositiveAndBelow (row, (int) channelOfRow.size()))
        return false;

    // The input list counts its rows as channels.
    const auto channel = type == inputBox ? row : channelOfRow[(size_t) row];
    return AudioChannelRules::isRowOn (getCurrentChannels(), row, channel, setup.useStereoPairs);
}

// Works out the new channel set for a click, hands it to the manager and redraws the rows from the
// result. The limits come from the setup, and the song's list has the extra rule that it never
// ends up empty.
void myAudioDeviceSettingsPanel::ChannelSelectorListBox::toggleChannel (int row)
{
    if (!juce::isPositiveAndBelow (row, rows.size()))
        return;

    // Only switching a row off can take away the last output, so rows that are off skip this
    // count. With rows 0 and 2 on, a click on row 2 goes ahead, but a second click on row 0 finds
    // rowsOn == 1 and returns.
    if (type == outputBox && isRowOn (row))
    {
        int rowsOn = 0;
        for (int r = 0; r < rows.size(); ++r)
            rowsOn += isRowOn (r) ? 1 : 0;
        if (rowsOn <= 1)
            return; // the song keeps its last output
    }

    auto channels = getCurrentChannels();
    // The metronome list shares the output limits with the song's list; only the input list uses
    // the input limits.
    const auto minimum = type == inputBox ? setup.minNumInputChannels : setup.minNumOutputChannels;
    const auto maximum = type == inputBox ? setup.maxNumInputChannels : setup.maxNumOutputChannels;
    const auto channel = type == inputBox ? row : channelOfRow[(size_t) row];

    // In pair mode the row number itself is passed on as the pair to toggle; in single mode it is
    // the channel behind the row, which can differ from the row when outputs have been left out.
    if (setup.useStereoPairs)
    {
        juce::Logger::writeToLog (" updatedChans: " + channels.toString (2));
        channels = AudioChannelRules::togglePair (channels, row, minimum, maximum);
    }
    else
    {
        AudioChannelRules::toggleWithLimits (channels, channel, minimum, maximum);
    }

    // Catches an empty result from the toggle rules: the clicked row's channel, or its pair, is
    // switched on, so the manager is never given an empty song set from here.
    if (type == outputBox && channels.isZero())
    {
        channels.setBit (channel);
        if (setup.useStereoPairs)
            channels.setBit (channel + 1);
    }

    // Song and metronome outputs are two sets that the manager keeps for itself, whereas inputs
    // are part of the device setup, so an input change goes through the device setup as a whole.
    if (type == outputBox)
    {
        setup.manager->setMainOutputChannels (channels, false);
    }
    else if (type == metronomeBox)
    {
        setup.manager->setMetronomeOutputChannels (channels, false);
    }
    else
    {
        auto deviceSetup = getDeviceSetup();
        deviceSetup.inputChannels = channels;
        // With the default flag left on, JUCE ignores inputChannels and opens the device's default
        // inputs instead of the ones just chosen.
        deviceSetup.useDefaultInputChannels = false;
        setup.manager->setAudioDeviceSetup (deviceSetup, true);
    }

    // The ticks are read back from the manager, so the list shows what was accepted and not merely
    // what was clicked.
    refreshChannels();
}

int myAudioDeviceSettingsPanel::ChannelSelectorListBox::getNumRows()
{
    return rows.size();
}

void myAudioDeviceSettingsPanel::ChannelSelectorListBox::paintListBoxItem (int row, juce::Graphics& g, int width,
                                                                          int height, bool)
{
    // A list box can ask for rows beyond the last one to fill its visible area; those are left
    // unpainted.
    if (!juce::isPositiveAndBelow (row, rows.size()))
        return;

    g.fillAll (findColour (juce::ListBox::backgroundColourId));

    const auto on = isRowOn (row);
    // The sizes scale with the row height. For a 22 pixel row the tick box is 16.5 wide, starts at
    // x = 5.5 and y = 2.75 and ends at x = 22, and the text begins at x = 27.
    const auto tickX = (float) height;
    const auto tickSize = (float) height * 0.75f;
    getLookAndFeel().drawTickBox (g, *this, tickX - tickSize, ((float) height - tickSize) * 0.5f, tickSize, tickSize,
                                  on, true, true, false);

    g.setFont ((float) height * 0.6f);
    // Whether a channel is on shows in the tick and the text strength; the list's own row
    // selection is not drawn.
    g.setColour (findColour (juce::ListBox::textColourId, true).withMultipliedAlpha (on ? 1.0f : 0.6f));
    g.drawText (rows[row], (int) tickX + 5, 0, width - (int) tickX - 5, height, juce::Justification::centredLeft, false);
}

void myAudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    selectRow (row);
    toggleChannel (row);
    // Called after the toggle, so a listener that refreshes another list already finds the new
    // channels in the manager.
    if (onRowClicked != nullptr)
        onRowClicked (type, row);
}

void myAudioDeviceSettingsPanel::ChannelSelectorListBox::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    toggleChannel (row);
}

void myAudioDeviceSettingsPanel::ChannelSelectorListBox::returnKeyPressed (int row)
{
    toggleChannel (row);
}

void myAudioDeviceSettingsPanel::ChannelSelectorListBox::paintOverChildren (juce::Graphics& g)
{
    // Over the children: the list's viewport is opaque and hides whatever the list paints itself.
    juce::ListBox::paintOverChildren (g);

    // No rows means that there is no device, that it has no channels of this kind, or that none
    // are left for this list.
    if (rows.isEmpty())
    {
        g.setColour (juce::Colours::grey);
        g.setFont (0.5f * (float) getRowHeight());
        g.drawText (noItemsMessage, 0, 0, getWidth(), getHeight() / 2, juce::Justification::centred, true);
    }
}

//==============================================================================
myAudioDeviceSettingsPanel::myAudioDeviceSettingsPanel (juce::AudioIODeviceType& typeToUse,
                                                        myAudioDeviceSetupDetails& setupDetails,
                                                        bool hideAdvancedOptionsWithButton,
                                                        bool hideAdvancedEntirely,
                                                        myAudioDeviceSelectorComponent& parentSelector)
    : type (typeToUse)
    , setup (setupDetails)
    , parent (parentSelector)
    , hideAdvancedSettingsEntirely (hideAdvancedEntirely)
{
    // The button exists only when the advanced settings are to be folded away but still reachable.
    // If they are hidden entirely, there would be nothing for it to show.
    if (hideAdvancedOptionsWithButton && !hideAdvancedSettingsEntirely)
    {
        showAdvancedSettingsButton = std::make_unique<juce::TextButton> ("Show advanced settings...");
        showAdvancedSettingsButton->setClickingTogglesState (true);
        addAndMakeVisible (showAdvancedSettingsButton.get());
        showAdvancedSettingsButton->onClick = [this]
        {
            showAdvancedSettingsButton->setButtonText (
                (showAdvancedSettingsButton->getToggleState() ? "Hide " : "Show ") + juce::String ("advanced settings..."));
            // The toggle state is the only record of whether the section is open. resized() reads
            // it, shows or hides the controls and adapts the panel's height.
            resized();
        };
    }

    // JUCE requires a scan before a device type is asked for its names, so this must come before
    // updateAllControls() fills the boxes.
    type.scanForDevices();
    setup.manager->addChangeListener (this);
    updateAllControls();
}

myAudioDeviceSettingsPanel::~myAudioDeviceSettingsPanel()
{
    // The manager outlives this panel's registration, and a change message sent to a destroyed
    // panel would call into freed memory.
    setup.manager->removeChangeListener (this);
}

juce::AudioIODevice* myAudioDeviceSettingsPanel::getCurrentDevice() const
{
    return setup.manager->getCurrentAudioDevice();
}

void myAudioDeviceSettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateAllControls();
}

// Ids are the index plus one because a combo box keeps 0 for "nothing selected": three names get
// 1, 2 and 3, and "<< none >>" gets -1. applyDeviceChoice() relies on a negative id meaning no
// device. Nothing here sends a notification, as that would open or close a device while the box is
// merely being filled.
void myAudioDeviceSettingsPanel::fillDeviceBox (juce::ComboBox& box, const juce::StringArray& names)
{
    box.clear (juce::dontSendNotification);
    for (int i = 0; i < names.size(); ++i)
        box.addItem (names[i], i + 1);
    box.addItem ("<< none >>", -1);
    box.setSelectedId (-1, juce::dontSendNotification);
}

// Sets the boxes to the device that is actually running, without notifying. It follows each
// refill, which leaves "<< none >>" selected, and each device change, where a refused choice must
// not stay on show.
void myAudioDeviceSettingsPanel::selectCurrentDevices()
{
    auto* device = getCurrentDevice();

    if (outputDeviceDropDown != nullptr)
    {
        const auto index = type.getIndexOfDevice (device, false);
        // Index 2 becomes id 3, while -1 is passed on as it is and selects "<< none >>"; adding
        // one to it would give 0, which no item has.
        outputDeviceDropDown->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);
        if (testButton != nullptr)
            testButton->setEnabled (index >= 0);
    }

    if (inputDeviceDropDown != nullptr)
    {
        const auto index = type.getIndexOfDevice (device, true);
        inputDeviceDropDown->setSelectedId (index < 0 ? index : index + 1, juce::dontSendNotification);
    }
}

void myAudioDeviceSettingsPanel::updateOutputsComboBox()
{
    // A type that does not separate inputs from outputs needs this box even if no outputs are
    // wanted, since it then chooses the one device for both directions.
    if (setup.maxNumOutputChannels > 0 || !type.hasSeparateInputsAndOutputs())
    {
        // The controls are made once and kept, and only the names are refilled on later updates.
        if (outputDeviceDropDown == nullptr)
        {
            outputDeviceDropDown = std::make_unique<juce::ComboBox>();
            outputDeviceDropDown->onChange = [this] { applyDeviceChoice (true, false, false); };
            addAndMakeVisible (outputDeviceDropDown.get());

            outputDeviceLabel = device_settings_panel_detail::makeAttachedLabel (
                type.hasSeparateInputsAndOutputs() ? "Output:" : "Device:", *this, *outputDeviceDropDown);

            if (setup.maxNumOutputChannels > 0)
            {
                testButton = std::make_unique<juce::TextButton> ("Test", "Plays a test tone");
                testButton->onClick = [this] { setup.manager->playTestSound(); };
                addAndMakeVisible (testButton.get());
            }
        }

        fillDeviceBox (*outputDeviceDropDown, type.getDeviceNames (false));
    }

    selectCurrentDevices();
}

void myAudioDeviceSettingsPanel::updateInputsComboBox()
{
    // For a type with joint devices there is no input box; applyDeviceChoice() copies the output
    // box's name to the input instead.
    if (setup.maxNumInputChannels > 0 && type.hasSeparateInputsAndOutputs())
    {
        if (inputDeviceDropDown == nullptr)
        {
            inputDeviceDropDown = std::make_unique<juce::ComboBox>();
            inputDeviceDropDown->onChange = [this] { applyDeviceChoice (false, true, false); };
            addAndMakeVisible (inputDeviceDropDown.get());
            inputDeviceLabel = device_settings_panel_detail::makeAttachedLabel ("Input:", *this, *inputDeviceDropDown);
            // The meter is created together with the box, and resized() depends on that: it checks
            // only the box before placing both.
            inputLevelMeter = std::make_unique<mySimpleDeviceManagerInputLevelMeter> (*setup.manager);
            addAndMakeVisible (inputLevelMeter.get());
        }

        fillDeviceBox (*inputDeviceDropDown, type.getDeviceNames (true));
    }

    selectCurrentDevices();
}

void myAudioDeviceSettingsPanel::updateControlPanelButton()
{
    // The button is dropped and made again each time because the current device may have changed
    // to one without a control panel.
    showUIButton.reset();

    if (auto* device = getCurrentDevice(); device != nullptr && device->hasControlPanel())
    {
        showUIButton = std::make_unique<juce::TextButton> ("Control Panel", "Opens the device's own control panel");
        addAndMakeVisible (showUIButton.get());
        showUIButton->onClick = [this]
        {
            // A true result means that the device has to be restarted for its new settings to take
            // effect. A successful restart returns an empty text, for which no message appears.
            if (openDeviceControlPanel())
                showErrorMessage ("Error when trying to restart audio device!", restartAudioDevice());

            if (auto* top = getTopLevelComponent())
                top->toFront (true);
        };
    }

    resized();
}

// Offered under the same condition as the control panel button, but kept across updates while the
// condition holds.
void myAudioDeviceSettingsPanel::updateResetButton()
{
    if (auto* device = getCurrentDevice(); device != nullptr && device->hasControlPanel())
    {
        if (resetDeviceButton == nullptr)
        {
            resetDeviceButton = std::make_unique<juce::TextButton> (
                "Reset Device",
                "Resets the audio interface - sometimes needed after changing a device's properties in its custom "
                "control panel");
            addAndMakeVisible (resetDeviceButton.get());
            resetDeviceButton->onClick = [this]
            { showErrorMessage ("Error when trying to restart audio device!", restartAudioDevice()); };
        }
    }
    else
    {
        resetDeviceButton.reset();
    }
}

// Needs a device that is not null; updateAllControls() calls it only when there is one.
void myAudioDeviceSettingsPanel::updateBufferSizeComboBox (juce::AudioIODevice* currentDevice)
{
    if (bufferSizeDropDown == nullptr)
    {
        bufferSizeDropDown = std::make_unique<juce::ComboBox>();
        addAndMakeVisible (bufferSizeDropDown.get());
        bufferSizeLabel =
            device_settings_panel_detail::makeAttachedLabel ("Audio buffer size:", *this, *bufferSizeDropDown);
    }
    else
    {
        bufferSizeDropDown->clear (juce::dontSendNotification);
        // The handler is taken off while the items are replaced and put back as the last step, so
        // that refilling the box cannot be mistaken for a choice by the user.
        bufferSizeDropDown->onChange = nullptr;
    }

    const auto rate = currentDevice->getCurrentSampleRate();
    for (const auto size : currentDevice->getAvailableBufferSizes())
        bufferSizeDropDown->addItem (AudioChannelRules::getBufferSizeText (size, rate), size);

    bufferSizeDropDown->setSelectedId (currentDevice->getCurrentBufferSizeSamples(), juce::dontSendNotification);
    bufferSizeDropDown->onChange = [this] { applyDeviceChoice (false, false, true); };
}

// Brings the controls into line with the current device and may be called at any time after
// construction. Existing controls are reused where they still apply, so the metronome toggle keeps
// its state from one call to the next.
void myAudioDeviceSettingsPanel::updateAllControls()
{
    updateOutputsComboBox();
    updateInputsComboBox();
    updateControlPanelButton();
    updateResetButton();

    if (auto* device = getCurrentDevice())
    {
        const auto numOutputs = device->getOutputChannelNames().size();
        // The list is shown only when the device has more outputs than the required minimum. With
        // a minimum of 2, a device of 2 outputs leaves nothing to choose and gets no list, while
        // one of 4 does.
        if (setup.maxNumOutputChannels > 0 && setup.minNumOutputChannels < numOutputs)
        {
            if (outputChanList == nullptr)
            {
                outputChanList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::outputBox,
                                                                           "(no audio output channels found)");
                addAndMakeVisible (outputChanList.get());
                outputChanLabel = device_settings_panel_detail::makeLabel ("Active output channels:", *this);
                outputChanList->onRowClicked = [this] (ChannelSelectorListBox::BoxType, int)
                {
                    // The song's outputs are left out of the metronome's rows, so a click in the
                    // song list changes which rows the metronome list has.
                    if (metronomeChanList != nullptr)
                        metronomeChanList->refreshChannels();
                };
            }
            outputChanList->refreshChannels();

            if (metronomeToggle == nullptr)
            {
                metronomeToggle = std::make_unique<juce::ToggleButton> ("Metronome/click uses separate audio out");
                // The manager's set decides the state only when the toggle is made. A user who has
                // just switched it on has no metronome channel yet, and reading the set again
                // would switch it straight back off.
                metronomeToggle->setToggleState (!setup.manager->getMetronomeOutputChannels().isZero(),
                                                 juce::dontSendNotification);
                metronomeToggle->onClick = [this] { metronomeToggleClicked(); };
                addAndMakeVisible (metronomeToggle.get());
            }
            // Up to two outputs can all be taken by the song, so a separate click output needs at
            // least a third.
            metronomeToggle->setEnabled (numOutputs > 2);

            if (metronomeToggle->getToggleState() && metronomeChanList == nullptr)
            {
                // Pairs are turned off in a copy, so the metronome gets single channels while the
                // song's list keeps its own setting.
                auto metronomeSetup = setup;
                metronomeSetup.useStereoPairs = false;
                metronomeChanList = std::make_unique<ChannelSelectorListBox> (
                    metronomeSetup, ChannelSelectorListBox::metronomeBox, "(no audio output channels found)");
                addAndMakeVisible (metronomeChanList.get());
                metronomeChanLabel = device_settings_panel_detail::makeLabel ("Metronome/click output:", *this);
                metronomeChanList->onRowClicked = [this] (ChannelSelectorListBox::BoxType, int)
                {
                    if (outputChanList != nullptr)
                        outputChanList->repaint();
                };
            }
            // Runs after the song list has been dealt with, for a new list as well as an old one,
            // because the current device may have other outputs than before.
            if (metronomeChanList != nullptr)
                metronomeChanList->refreshChannels();
        }
        else
        {
            // This also drops the metronome controls, which make sense only beside a choice of
            // song outputs. The manager's channel sets are not touched here.
            outputChanLabel.reset();
            outputChanList.reset();
            metronomeToggle.reset();
            metronomeChanLabel.reset();
            metronomeChanList.reset();
        }

        if (setup.maxNumInputChannels > 0 && setup.minNumInputChannels < device->getInputChannelNames().size())
        {
            if (inputChanList == nullptr)
            {
                inputChanList = std::make_unique<ChannelSelectorListBox> (setup, ChannelSelectorListBox::inputBox,
                                                                          "(no audio input channels found)");
                addAndMakeVisible (inputChanList.get());
                inputChanLabel =
                    device_settings_panel_detail::makeLabel ("Active input channels:", *this);
            }
            inputChanList->refreshChannels();
        }
        else
        {
            inputChanLabel.reset();
            inputChanList.reset();
        }

        updateBufferSizeComboBox (device);
    }
    else
    {
        // Without a device there are no channels or buffer sizes to offer. The device boxes stay,
        // set to "<< none >>", so that the user can pick a device again.
        inputChanLabel.reset();
        outputChanLabel.reset();
        inputChanList.reset();
        outputChanList.reset();
        metronomeToggle.reset();
        metronomeChanLabel.reset();
        metronomeChanList.reset();
        bufferSizeLabel.reset();
        bufferSizeDropDown.reset();

        if (outputDeviceDropDown != nullptr)
            outputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
        if (inputDeviceDropDown != nullptr)
            inputDeviceDropDown->setSelectedId (-1, juce::dontSendNotification);
    }

    sendLookAndFeelChange();
    resized();
}

void myAudioDeviceSettingsPanel::metronomeToggleClicked()
{
    // Switching off empties the metronome's set at once and removes its list. Switching on stores
    // nothing yet: updateAllControls() sees the toggle and creates the list, and the first row
    // clicked there fills the set.
    if (!metronomeToggle->getToggleState())
    {
        setup.manager->setMetronomeOutputChannels ({}, false);
        metronomeChanLabel.reset();
        metronomeChanList.reset();
    }

    updateAllControls();
    // The list's coming or going changes this panel's height, so the parent has to lay out again
    // after the update.
    parent.resized();
}

// Turns the state of the boxes into a device setup and applies it. The flags say which box
// changed; a device change takes precedence, and a buffer size is applied only when no device
// changed.
void myAudioDeviceSettingsPanel::applyDeviceChoice (bool outputChanged, bool inputChanged, bool bufferSizeChanged)
{
    auto config = setup.manager->getAudioDeviceSetup();
    // Copied before any edit, as this is what the device goes back to if the new setup is refused.
    const auto previous = config;
    const auto wasPlaying = getCurrentDevice() != nullptr && getCurrentDevice()->isOpen();
    juce::String error;

    // A device that refuses what was asked is gone afterwards; the one that played before comes
    // back as it was, rather than whatever the system offers by default.
    const auto keepPreviousOnError = [&]
    {
        // The result of going back is not stored in `error`, so the message at the end still
        // explains why the user's choice failed.
        if (error.isNotEmpty() && wasPlaying)
            applyAudioDeviceSetup (previous);
    };

    if (outputChanged || inputChanged)
    {
        // An empty name asks for no device in that direction. The id has to be checked because the
        // text of the entry would otherwise be taken as a device called "<< none >>".
        if (outputDeviceDropDown != nullptr)
            config.outputDeviceName =
                outputDeviceDropDown->getSelectedId() < 0 ? juce::String() : outputDeviceDropDown->getText();
        if (inputDeviceDropDown != nullptr)
            config.inputDeviceName =
                inputDeviceDropDown->getSelectedId() < 0 ? juce::String() : inputDeviceDropDown->getText();
        if (!type.hasSeparateInputsAndOutputs())
            config.inputDeviceName = config.outputDeviceName;

        // Channel numbers chosen on the old device may not exist on the new one, so the side that
        // changed starts from the device's defaults and the other side keeps its channels.
        if (inputChanged)
            config.useDefaultInputChannels = true;
        else
            config.useDefaultOutputChannels = true;

        error = applyAudioDeviceSetup (config);
        keepPreviousOnError();
        // After a refusal the box still shows the rejected device; this puts it back to the one in
        // use.
        selectCurrentDevices();
        updateControlPanelButton();
        resized();
    }
    else if (bufferSizeChanged && bufferSizeDropDown != nullptr && bufferSizeDropDown->getSelectedId() > 0)
    {
        config.bufferSize = bufferSizeDropDown->getSelectedId();
        error = applyAudioDeviceSetup (config);
        keepPreviousOnError();
    }

    showErrorMessage ("Error when trying to open audio device!", error);
}

// Returns an empty string on success. A refusal reported by the manager and an exception thrown by
// a driver both come back as text, so callers need to handle only one kind of failure.
juce::String myAudioDeviceSettingsPanel::applyAudioDeviceSetup (const juce::AudioDeviceManager::AudioDeviceSetup& config)
{
    return device_settings_panel_detail::catchDeviceErrors (
        [&] { return setup.manager->setAudioDeviceSetup (config, true); },
        "Exception when applying audio device settings: ", "Unknown exception when applying audio device settings.");
}

// Closes and reopens the device, then leaves it to the engine if that was not enough. An empty
// result means that some device was brought back, which after a fallback need not be the earlier
// one.
juce::String myAudioDeviceSettingsPanel::restartAudioDevice()
{
    auto& manager = *setup.manager;

    auto error = device_settings_panel_detail::catchDeviceErrors (
        [&]
        {
            manager.closeAudioDevice();
            return juce::String();
        },
        "Exception while closing the audio device: ", "Unknown exception while closing the audio device.");

    // Reopening is tried only after a clean close; if closing threw, its text is kept and the
    // engine's attempts come next.
    if (error.isEmpty())
        error = device_settings_panel_detail::catchDeviceErrors (
            [&]
            {
                manager.restartLastAudioDevice();
                return juce::String();
            },
            "Exception while restarting the audio device: ", "Unknown exception while restarting the audio device.");

    if (error.isEmpty())
        if (auto* device = manager.getCurrentAudioDevice(); device != nullptr && device->isOpen())
            return {};

    // The device did not come back: the engine tries the saved device, then the default one.
    if (auto* context = AppContext::getInstance())
    {
        // The engine can help only if it works on this very manager; recovering a different one
        // would not bring this panel's device back.
        if (auto* engine = context->getAudioEngine(); engine != nullptr && engine->getDeviceManager() == &manager)
        {
            engine->handleDeviceLost();
            // The default device is tried only if restoring fails. If either works, an earlier
            // exception text is dropped, as there is sound output to go on with.
            if (engine->restoreAudioDevice() || engine->fallBackToDefaultDevice())
                return {};
        }
    }

    return error.isNotEmpty()
               ? error
               : juce::String ("Lyrevale couldn't restart the audio device. Please reconnect it or select another device.");
}

// Returns what the device's panel reports, true when a restart is needed. No device or an
// exception gives false, so the caller then leaves the device running as it is.
bool myAudioDeviceSettingsPanel::openDeviceControlPanel()
{
    auto* device = getCurrentDevice();
    if (device == nullptr)
        return false;

    try
    {
        // The device's own panel is modal to the whole application while it is shown.
        juce::Component modalBlocker;
        // The blocker is a local object: leaving the block, by return or by exception, destroys it
        // and ends the modal state, so the application cannot stay locked.
        modalBlocker.setOpaque (true);
        modalBlocker.addToDesktop (0);
        modalBlocker.enterModalState();
        return device->showControlPanel();
    }
    catch (const std::exception& e)
    {
        showErrorMessage ("Error when trying to open audio device control panel!",
                          "Exception while opening the device control panel: " + juce::String (e.what()));
    }
    catch (...)
    {
        showErrorMessage ("Error when trying to open audio device control panel!",
                          "Unknown exception while opening the device control panel.");
    }
    return false;
}

void myAudioDeviceSettingsPanel::showErrorMessage (const juce::String& title, const juce::String& message)
{
    // Empty text stands for success, so callers can pass on an operation's result without testing
    // it first.
    if (message.isEmpty())
        return;

    juce::Logger::writeToLog (title);
    juce::Logger::writeToLog (message);
    device_settings_panel_detail::getDialogs().showNotice (title, message, "OK");
}

// Lays the controls out from top to bottom in one column, with the labels to its left, and then
// sets the panel's height to what was used. A control that does not exist takes no space.
void myAudioDeviceSettingsPanel::resized()
{
    const auto h = parent.getItemHeight();
    const auto space = h / 4;
    const auto leftWidth = proportionOfWidth (0.35f);
    // The height of 3000 is only working room to cut rows from; the real height is set at the end.
    // A panel 500 wide gets a column from x = 175 that is 300 wide.
    auto r = juce::Rectangle<int> (leftWidth, 0, proportionOfWidth (0.6f), 3000);

    if (outputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);
        if (testButton != nullptr)
        {
            testButton->changeWidthToFitText (h);
            testButton->setBounds (row.removeFromRight (testButton->getWidth()));
            row.removeFromRight (space);
        }
        outputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    if (inputDeviceDropDown != nullptr)
    {
        auto row = r.removeFromTop (h);
        // The meter takes the test button's width so that the output and input boxes end at the
        // same x; without that button it takes a sixth of the row.
        const auto meterWidth = testButton != nullptr ? testButton->getWidth() : row.getWidth() / 6;
        inputLevelMeter->setBounds (row.removeFromRight (meterWidth));
        row.removeFromRight (space);
        inputDeviceDropDown->setBounds (row);
        r.removeFromTop (space);
    }

    const auto placeList = [&] (ChannelSelectorListBox& list, juce::Label* label, bool centreLabel)
    {
        const auto rowHeight = juce::jmin (22, h);
        list.setRowHeight (rowHeight);
        // Lists show two rows at least and about 100 pixels at most, and scroll beyond that. With
        // 22 pixel rows, 100 / 22 gives 4, so six channels show 4 rows: 4 * 22 plus the 1 pixel
        // outline at top and bottom makes 90.
        const auto rows = juce::jlimit (2, juce::jmax (2, 100 / rowHeight), list.getRowTexts().size());
        const auto height = rowHeight * rows + 2 * list.getOutlineThickness();
        list.setBounds (r.removeFromTop (juce::jmin (height, r.getHeight())));
        if (label != nullptr)
        {
            if (centreLabel)
                label->setBounds (0, list.getBounds().getCentreY() - h / 2, leftWidth, h);
            else
                label->setBounds (0, list.getY(), leftWidth, h);
        }
        r.removeFromTop (space);
    };

    if (outputChanList != nullptr)
        placeList (*outputChanList, outputChanLabel.get(), false);

    if (metronomeToggle != nullptr)
    {
        metronomeToggle->setBounds (leftWidth - 30, r.getY(), r.getWidth(), h);
        r.removeFromTop (h + space);
    }

    if (metronomeChanList != nullptr)
        placeList (*metronomeChanList, metronomeChanLabel.get(), false);

    if (inputChanList != nullptr)
        placeList (*inputChanList, inputChanLabel.get(), true);

    r.removeFromTop (space * 2);

    if (showAdvancedSettingsButton != nullptr)
    {
        showAdvancedSettingsButton->setBounds (r.removeFromTop (h));
        r.removeFromTop (space);
        // Only the width shrinks to the text, which changes between "Show" and "Hide"; the height
        // set just before is kept.
        showAdvancedSettingsButton->changeWidthToFitText();
    }

    // Without the button the advanced settings are simply shown, unless they are hidden entirely;
    // with it, they follow its toggle state.
    const auto advancedVisible =
        !hideAdvancedSettingsEntirely
        && (showAdvancedSettingsButton == nullptr || showAdvancedSettingsButton->getToggleState());

    if (bufferSizeDropDown != nullptr)
    {
        bufferSizeDropDown->setVisible (advancedVisible);
        // A hidden buffer box gives up its row, so the panel gets shorter when the advanced
        // settings are folded away.
        if (advancedVisible)
        {
            bufferSizeDropDown->setBounds (r.removeFromTop (h));
            r.removeFromTop (space);
        }
    }

    r.removeFromTop (space);

    if (showUIButton != nullptr || resetDeviceButton != nullptr)
    {
        auto row = r.removeFromTop (h);
        if (showUIButton != nullptr)
        {
            showUIButton->setVisible (advancedVisible);
            showUIButton->changeWidthToFitText (h);
            showUIButton->setBounds (row.removeFromLeft (showUIButton->getWidth()));
            row.removeFromLeft (space);
        }
        if (resetDeviceButton != nullptr)
        {
            resetDeviceButton->setVisible (advancedVisible);
            resetDeviceButton->changeWidthToFitText (h);
            resetDeviceButton->setBounds (row.removeFromLeft (resetDeviceButton->getWidth()));
        }
        // Changing the size makes JUCE call resized() again. The width stays the same, so the
        // second pass arrives at the same height, setSize() finds nothing to change and the
        // recursion ends.
        setSize (getWidth(), row.getBottom());
    }
    else
    {
        setSize (getWidth(), r.getY());
    }
}
