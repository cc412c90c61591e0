/*
 * Builds the control bar's tool bar items from numeric ids. A tool bar takes its list of ids from
 * getDefaultItemSet, which depends on defaultSetSide, and has createItem make the items.
 * createItem tries the button table first and makes an icon button through makeButtonItem; other
 * ids lead to the snapping combo, the volume, tempo and pitch controls or the logo. Items are
 * returned as raw pointers that the tool bar comes to own. Command buttons refer to the command
 * manager, so it must outlive them.
 */
#include "app/ControlBarItemFactory.h"

#include "app/CommandIDs.h"
#include "app/ControlBarIcons.h"
#include "audio/DspDataModel.h"
#include "document/Identifiers.h"
#include "ui/controls/ButtonToolbarItemComponent.h"
#include "ui/controls/ComboBoxNoButton.h"
#include "ui/controls/MasterVolumeMeterSlider.h"
#include "ui/controls/PitchChangeControl.h"
#include "ui/controls/TempoSlider.h"
#include "ui/lookandfeel/ThemeColours.h"

namespace detail
{
static std::unique_ptr<juce::Drawable> drawableFromSvg (const char* svg)
{
    // A table row without a toggled picture passes nullptr. That is normal and gives no drawable,
    // whereas text that fails to parse also trips the assertion below.
    if (svg == nullptr)
        return nullptr;

    if (auto xml = juce::parseXML (juce::String::fromUTF8 (svg)))
        return juce::Drawable::createFromSVG (*xml);

    jassertfalse;
    return nullptr;
}

// Has to be the same for the four viewer buttons and must not be 0, which means no group.
constexpr int viewerRadioGroup = 34567;
} // namespace detail

using ID = CommandIDs;
namespace Icons = ControlBarIcons;

const std::vector<ControlBarItemFactory::ToolbarItemSpec>& ControlBarItemFactory::getItemTable()
{
    // Built once, on the first call, so references to it stay valid. Rows are found by id, since
    // names such as "prev" and "next" occur twice. A command of 0 means the click is wired
    // elsewhere: by createItem for ids 24 to 27, and by the ControlBar constructor for 31.
    static const std::vector<ToolbarItemSpec> table {
        { 3, "save", Icons::save, nullptr, ID::save, "Save the song" },
        { 9, "play", Icons::play, Icons::pause, ID::playResume, "Start playing audio from current position" },
        { 10, "last", Icons::playFromLast, nullptr, ID::playFromLast, "Start playing audio from last position" },
        { 11, "begin", Icons::gotoBeginning, nullptr, ID::gotoStart, "Rewind to the beginning of the track" },
        { 12, "prev", Icons::previousSection, nullptr, ID::gotoPreviousSection, "Goto the previous section" },
        { 13, "next", Icons::nextSection, nullptr, ID::gotoNextSection, "Goto the next section" },
        { 14, "prev", Icons::previousBar, nullptr, ID::gotoPreviousBar, "Goto the previous bar" },
        { 15, "next", Icons::nextBar, nullptr, ID::gotoNextBar, "Goto the next bar" },
        { 29, "count-in", Icons::countIn, Icons::countIn, ID::toggleCountIn,
          "Toggle displaying a Count-in prior to starting to play" },
        { 31, "", Icons::countInOptions, Icons::countInOptions, 0, "Edit Count-in options" },
        { 16, "loop", Icons::loop, Icons::loop, ID::toggleLoop, "Loop the audio over selected area" },
        { 23, "space", Icons::spacePlaysFromCurrent, Icons::spacePlaysFromLast, ID::spacebarAction,
          "Toggle the spacebar action: play from current or play from last" },
        { 21, "side", Icons::sidePanelHidden, Icons::sidePanelShown, ID::sidePanel, "Toggle showing of the side panel" },
        { 22, "bottom", Icons::bottomPanelHidden, Icons::bottomPanelShown, ID::bottomPanel,
          "Toggle showing of the bottom panel" },
        { 30, "grid", Icons::grid, Icons::grid, ID::toggleGrid, "" },
        { 24, "wave", Icons::waveform, Icons::waveform, 0, "Show the Waveform view [F1]" },
        { 25, "mixer", Icons::mixer, Icons::mixer, 0, "Show the Mixer/Stems view [F2]" },
        { 26, "pitch", Icons::pitches, Icons::pitches, 0, "Show the Pitches view [F3]" },
        { 27, "sheet", Icons::songSheet, Icons::songSheet, 0, "Show the Song Sheet view [F4]" },
        { 28, "video", Icons::video, Icons::video, ID::showVideoWindow, "Toggle the Video player window" },
    };
    return table;
}

ControlBarItemFactory::ControlBarItemFactory (DspDataModel& dspModel, juce::ApplicationCommandManager& manager)
    : commandManager (manager), dsp (dspModel)
{
}

ControlBarItemFactory::~ControlBarItemFactory() = default;

void ControlBarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    // Lists every id a tool bar may be given, so it is wider than the default sets: the tempo (19)
    // and semitone (20) controls appear only here. A new item has to be added here too, as JUCE
    // asserts in debug builds when a created item's id is missing. The separator and spacer ids
    // are made by the tool bar itself and do not reach createItem.
    ids.addArray (std::initializer_list<int> { 9, 10, 29, 31, 11, 12, 13, 14, 15, 16, 23, 19, 20, 18, 17, 30, 8, 21, 22, 24, 25, 26, 27, 28,
                    1, 2, 3, 4, 5, 6, 7, (int) separatorBarId, (int) spacerId, (int) flexibleSpacerId });
}

void ControlBarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    constexpr int spacer = spacerId, flexible = flexibleSpacerId;

    // Flexible spacers share out the spare width between the groups. Items 29 and 31 must stay
    // next to each other, as must 24 to 28, because their touching edges are drawn joined. The
    // viewer buttons also need the same tool bar, since a radio group works among siblings only. A
    // side other than 0 or 1 adds nothing.
    if (defaultSetSide == 0)
        ids.addArray (std::initializer_list<int> { spacer, 3, flexible, 9, 10, 29, 31, flexible, 11, spacer, 12, 13, spacer, 14, 15, flexible, 16,
                        23, flexible });
    else if (defaultSetSide == 1)
        ids.addArray (std::initializer_list<int> { flexible, 24, 25, 26, 27, 28, flexible, 17, 30, flexible, 18, flexible, 22, 21, flexible });
}

ButtonToolbarItemComponent* ControlBarItemFactory::makeButtonItem (int itemId, const juce::String& name,
                                                                   const char* normalSvg, const char* toggledSvg)
{
    auto normal = detail::drawableFromSvg (normalSvg);
    auto toggled = detail::drawableFromSvg (toggledSvg);
    // Buttons that use one picture for both states, such as loop, need the darker shade to show
    // that they are off. The four excluded ids swap between two different pictures instead. This
    // is worked out before the move below, which leaves toggled empty.
    const bool darkens = toggled != nullptr && itemId != 9 && itemId != 21 && itemId != 22 && itemId != 23;

    auto* item = new ButtonToolbarItemComponent (itemId, name, std::move (normal), std::move (toggled), 36);
    item->setImageColour (ThemeColours::findCurrent (ThemeColours::onControlBar), darkens ? 0.05f : 0.0f);
    return item;
}

juce::ToolbarItemComponent* ControlBarItemFactory::createItem (int itemId)
{
    const auto& table = getItemTable();
    const auto button = std::find_if (table.begin(), table.end(), [itemId] (const auto& s) { return s.itemId == itemId; });

    if (button != table.end())
    {
        auto* item = makeButtonItem (itemId, button->name, button->normalImage, button->toggledImage);
        // The button then invokes the command when clicked and follows its ticked state; the last
        // argument takes the tooltip from the command's description.
        if (button->commandId != 0)
            item->setCommandToTrigger (&commandManager, button->commandId, true);

        auto viewerButton = [this, item] (juce::CommandID command, int edges)
        {
            // The button lights when its viewer is shown (ControlBar::setViewerButtons), not when
            // clicked: a viewer that cannot be shown leaves the lit button as it is.
            item->setRadioGroupId (detail::viewerRadioGroup, juce::sendNotification);
            item->setConnectedEdges (edges);
            // The handler captures the manager itself instead of this, so a click does not depend
            // on the factory still existing. The command is invoked asynchronously, after the
            // click has been handled.
            auto& manager = commandManager;
            item->onClick = [&manager, command] { manager.invokeDirectly (command, true); };
        };

        switch (itemId)
        {
            // The right edge is joined to the options button (31), which joins on its left, so the
            // two look like one split button.
            case 29: item->setConnectedEdges (juce::Button::ConnectedOnRight); break;
            case countInOptionsId:
                item->setConnectedEdges (juce::Button::ConnectedOnLeft);
                item->setTooltip (button->tooltip);
                item->setItemSize (18);
                break;
            case waveformViewId: viewerButton (ID::showWaveform, juce::Button::ConnectedOnRight); break;
            case stemsViewId:
                viewerButton (ID::showStems, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
                break;
            case pitchesViewId:
                viewerButton (ID::showPitches, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
                break;
            case songSheetViewId:
                // Joined on the right as well, because the video button follows it in the default
                // set. That button is joined but is not part of the radio group.
                viewerButton (ID::showSongSheet, juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight);
                break;
            case 28:
                item->setConnectedEdges (juce::Button::ConnectedOnLeft);
                item->setTooltip (button->tooltip);
                break;
            default: break;
        }

        // These four have no command attached that could supply a tooltip, so the table's text is
        // used. The range test relies on their ids being consecutive.
        if (itemId >= waveformViewId && itemId <= songSheetViewId)
            item->setTooltip (button->tooltip);

        return item;
    }

    switch (itemId)
    {
        // Made without makeButtonItem, so no image colour is set and there is no toggled picture.
        case logoId:
            return new ButtonToolbarItemComponent (logoId, "logo", detail::drawableFromSvg (Icons::logo), nullptr, 36);

        case snapToId:
        {
            auto combo = std::make_unique<ComboBoxNoButton> ("toolbarCombo");
            combo->setTooltip ("Set Snapping");
            // Each id is the snapping value plus one, which ControlBar relies on in both
            // directions: "1/8" has id 9 for value 8. The ids are not in display order ("Bar if
            // close" is 6 but comes last), so a new entry needs the id that fits its value, not
            // the next free number.
            const std::pair<const char*, int> choices[] {
                { "None", 1 },         { "Auto", 2 },          { "Bar", 3 },           { "Half note", 4 },
                { "Beat", 5 },         { "1/8", 9 },           { "1/16", 10 },         { "1/32", 11 },
                { "1/64", 12 },        { "1/128", 13 },        { "1/2 Triplet", 14 },  { "1/4 Triplet", 15 },
                { "1/8 Triplet", 16 }, { "1/16 Triplet", 17 }, { "1/32 Triplet", 18 }, { "1/64 Triplet", 19 },
                { "Bar if close", 6 },
            };
            for (auto [text, id] : choices)
                combo->addItem (text, id);
            // Only a starting choice: the ControlBar constructor selects the model's snapping
            // before this asynchronous message is delivered.
            combo->setSelectedId (1, juce::sendNotificationAsync);

            // Chosen with the mouse only: a combo box that took the focus on a click would keep the
            // arrow keys (zoom and scroll) from the window and step the snapping with them.
            combo->setWantsKeyboardFocus (false);
            auto* item = new ControlToolbarItem (snapToId, "snap to", std::move (combo), 60, 30, 60, 22);
            item->setWantsKeyboardFocus (false);
            return item;
        }

        case masterVolumeId: return new MasterVolumeMeterSlider (masterVolumeId, dsp);

        case tempoScaleId:
        {
            // The Value refers to the speed property itself, so a change made through it is
            // written into the state. The nullptr means such changes are not recorded for undo.
            auto slider = std::make_unique<TempoSlider> (dsp.state.getPropertyAsValue (IDs::speed, nullptr));
            slider->setBounds (0, 0, 240, 60);
            return new ControlToolbarItem (tempoScaleId, "tempo scale", std::move (slider), 240, 140, 400);
        }

        case semitonesId:
        {
            auto control = std::make_unique<PitchChangeControl> (dsp.state);
            control->setBounds (0, 0, 100, 32);
            return new ControlToolbarItem (semitonesId, "semi-tones", std::move (control), 100, 100, 100);
        }

        // The tool bar adds nothing for an id that yields nullptr.
        default: return nullptr;
    }
}
