/*
 * Lays out the strip at the top of the main window and keeps its controls in step with the models.
 * The constructor fills both tool bars through the item factory, looks up the items it needs by
 * id, and then registers with the transport and the beats, whose callbacks use those items and the
 * readout. A new play state is stored in playState and shown on the play button, again after each
 * command status change. Snapping runs both ways, with combo ids one above the model's values
 * because a combo box keeps id 0 for no selection.
 */
#include "app/ControlBar.h"

#include "app/CommandIDs.h"
#include "app/ControlBarItemFactory.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "models/ChordsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "ui/controls/ButtonToolbarItemComponent.h"
#include "ui/controls/CountInComponent.h"
#include "ui/controls/TimeAndOverviewItem.h"
#include "ui/lookandfeel/AppLookAndFeel.h"

ControlBar::ControlBar (DspDataModel& dspModel, TransportModel& transportModel, BeatsDataModel& beatsModel,
                        ChordsDataModel& chords, juce::ApplicationCommandManager& manager)
    : commandManager (manager), transport (transportModel), beats (beatsModel), dsp (dspModel)
{
    getProperties().set (AppLookAndFeel::controlBarProperty, true);
    itemFactory = std::make_unique<ControlBarItemFactory> (dsp, commandManager);

    // Before the command buttons: the manager tells its listeners last to first, so the bar hears
    // of a change after the buttons have taken their commands' ticks.
    commandManager.addListener (this);

    addAndMakeVisible (leftToolbar);
    // addDefaultItems asks the factory for its ids at once, so the side has to be set just before
    // each call. With the side still at 0, the right tool bar would get the left one's buttons.
    itemFactory->defaultSetSide = 0;
    leftToolbar.addDefaultItems (*itemFactory);
    addAndMakeVisible (rightToolbar);
    itemFactory->defaultSetSide = 1;
    rightToolbar.addDefaultItems (*itemFactory);

    for (auto* toolbar : { &leftToolbar, &rightToolbar })
        toolbar->setStyle (juce::Toolbar::iconsWithText);

    tempoItem = getItem (ControlBarItemFactory::tempoScaleId);

    // The combo sits inside a ControlToolbarItem, hence the two casts. The item owns it and
    // snapCombo only borrows it; it stays nullptr if either cast fails.
    if (auto* snapItem = getItem (ControlBarItemFactory::snapToId))
    {
        if (auto* item = dynamic_cast<ControlToolbarItem*> (snapItem))
            snapCombo = dynamic_cast<juce::ComboBox*> (&item->getControl());

        if (snapCombo != nullptr)
        {
            snapCombo->addListener (this);
            // A snapping value of 4 selects id 5, which the factory labels "Beat".
            snapCombo->setSelectedId ((int) beats.getSnapping() + 1, juce::sendNotificationAsync);
        }
    }

    timeAndOverview = std::make_unique<TimeAndOverviewItem> (beats, transport, chords, dsp);
    addAndMakeVisible (*timeAndOverview);

    // The table gives this button no command, so this handler is its only action. The captured
    // button is the one that holds the handler, so the pointer cannot outlive it.
    if (auto* options = dynamic_cast<juce::Button*> (getItem (ControlBarItemFactory::countInOptionsId)))
        options->onClick = [this, options] { showCountInOptions (*options); };

    transport.addListener (this);
    beats.addListener (this);
    updateViewerButtonsEnablement();

    // The readout stays disabled until playStateChanged reports a state other than noAudio.
    timeAndOverview->setEnabled (false);
    showPlayState();
}

ControlBar::~ControlBar()
{
    commandManager.removeListener (this);
    transport.removeListener (this);
    beats.removeListener (this);
    // This has to come before the tool bars are cleared, because the combo is deleted together
    // with its item.
    if (snapCombo != nullptr)
        snapCombo->removeListener (this);

    // The tool bars delete their items, which point into the factory's command manager only.
    rightToolbar.clear();
    leftToolbar.clear();
    itemFactory.reset();
}

void ControlBar::showCountInOptions (juce::Component& target)
{
    auto* metronome = getDataModelStore().tryGet<MetronomeDataModel>();
    if (metronome == nullptr)
        return;

    juce::PopupMenu menu;
    // The menu takes ownership of the popup. The item id must not be 0, which a popup menu keeps
    // for being dismissed without a choice.
    menu.addCustomItem (-1, std::make_unique<CountInOptionsPopup> (*metronome), nullptr, {});
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target));
}

juce::ToolbarItemComponent* ControlBar::getItem (int itemId) const
{
    // The item found belongs to its tool bar and is gone once that bar is cleared.
    for (auto* toolbar : { &leftToolbar, &rightToolbar })
        for (int i = 0; i < toolbar->getNumItems(); ++i)
            if (auto* item = toolbar->getItemComponent (i); item != nullptr && item->getItemId() == itemId)
                return item;

    return nullptr;
}

void ControlBar::setViewerButtons (int viewer, bool waveformEnabled)
{
    // Viewer n is item 24 + n, so viewer 2 lights item 26 (pitches); the four ids must stay
    // consecutive. The buttons share a radio group, so lighting one puts out the others. No
    // notification is sent, so the click handler does not run and invoke the show command again.
    if (viewer >= 0 && viewer <= 3)
        if (auto* button = getItem (ControlBarItemFactory::waveformViewId + viewer))
            button->setToggleState (true, juce::dontSendNotification);

    if (auto* waveform = getItem (ControlBarItemFactory::waveformViewId))
        waveform->setEnabled (waveformEnabled);
}

void ControlBar::updateViewerButtonsEnablement()
{
    using ID = CommandIDs;
    // The waveform button is absent because setViewerButtons enables it from its own argument.
    const std::pair<int, juce::CommandID> buttons[] { { ControlBarItemFactory::stemsViewId, ID::showStems },
                                                      { ControlBarItemFactory::pitchesViewId, ID::showPitches },
                                                      { ControlBarItemFactory::songSheetViewId, ID::showSongSheet } };

    for (const auto& [itemId, command] : buttons)
    {
        if (auto* button = getItem (itemId))
        {
            juce::ApplicationCommandInfo info (command);
            // The lookup also fills info with the command's current flags. A command for which no
            // target is found counts as disabled.
            const auto* target = commandManager.getTargetForCommand (command, info);
            button->setEnabled (target != nullptr && (info.flags & juce::ApplicationCommandInfo::isDisabled) == 0);
        }
    }
}

void ControlBar::paint (juce::Graphics& g)
{
    if (auto* appLookAndFeel = dynamic_cast<AppLookAndFeel*> (&getLookAndFeel()))
        appLookAndFeel->drawPanelShade (g, getWidth(), getHeight());

    if (leftToolbar.getNumItems() == 0)
    {
        g.setColour (juce::Colours::white);
        g.setFont (14.0f);
        g.drawText ("No icons found", getLocalBounds(), juce::Justification::centred, true);
    }
}

void ControlBar::resized()
{
    auto area = getLocalBounds();
    const int w = area.getWidth(), h = area.getHeight();
    // The middle keeps 270 pixels as long as each side can have 100. A width of 1000 gives sides
    // of 365; a width of 400 gives max (100, 65) = 100 per side and leaves 200 for the readout.
    const int side = juce::jmax (100, (w - 270) / 2);

    auto barHeight = [] (const juce::Toolbar& toolbar)
    {
        return toolbar.getStyle() == juce::Toolbar::iconsWithText ? 46 : 36;
    };

    // Capped to the strip's height and centred in it: in a strip 60 high, a bar of 46 starts at y
    // 7.
    int th = juce::jmin (barHeight (leftToolbar), h);
    const int lw = juce::jmin (side, w);
    leftToolbar.setBounds (area.getX(), area.getY() + (h - th) / 2, lw, th);
    area.removeFromLeft (lw);

    th = juce::jmin (barHeight (leftToolbar), h);
    // Only what the left bar has left over can be used: at a width of 150 the left bar takes 100,
    // this one 50, and the readout gets nothing.
    const int rw = juce::jmin (side, area.getWidth());
    rightToolbar.setBounds (area.getRight() - rw, area.getY() + (h - th) / 2, rw, th);
    area.removeFromRight (rw);

    area.removeFromTop (juce::jmin (5, area.getHeight()));
    area.removeFromBottom (juce::jmin (5, area.getHeight()));
    timeAndOverview->setBounds (area);
}

void ControlBar::playStateChanged (int newState)
{
    // Stored first because showPlayState reads the field, now and on later command changes.
    playState = newState;
    timeAndOverview->setEnabled (newState != (int) PlayState::noAudio);
    showPlayState();
}

// The flag is not needed: the manager tells its listeners asynchronously that command states may
// have changed, and the buttons then ask for the tick themselves.
void ControlBar::loopingChanged (bool)
{
    // Looping is also switched without the loop command (a range picked in the song sheet or on
    // the video's timeline): the loop button takes its command's tick anew.
    commandManager.commandStatusChanged();
}

void ControlBar::showPlayState()
{
    if (auto* play = dynamic_cast<juce::Button*> (getItem (ControlBarItemFactory::playId)))
        play->setToggleState (playState == (int) PlayState::playing, juce::dontSendNotification);
}

void ControlBar::applicationCommandListChanged()
{
    updateViewerButtonsEnablement();

    // The command buttons have taken their command's tick on this same change (the bar hears of it
    // after them, see the constructor). The play command is ticked whenever playback is not paused
    // (also with no song or no device), but its button shows the pause symbol only while the song
    // plays: it is put right here.
    showPlayState();
}

void ControlBar::snappingChanged (SnappingValue snapping)
{
    // Selecting the id that is already selected sends no change, so the echo through
    // comboBoxChanged and the model dies out.
    if (snapCombo != nullptr)
        snapCombo->setSelectedId ((int) snapping + 1, juce::sendNotificationAsync);
}

void ControlBar::comboBoxChanged (juce::ComboBox* box)
{
    if (box != snapCombo)
        return;

    // An id of 0 means nothing is selected and must not reach the model. Id 9 ("1/8") is passed on
    // as 8.
    const int id = snapCombo->getSelectedId();
    if (id > 0)
        beats.setSnapping (snappingValueFromInt (id - 1), nullptr);
}
