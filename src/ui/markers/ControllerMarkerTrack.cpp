/*
 * Runs a lane whose markers hold MIDI or OSC messages as child trees. A menu choice goes through
 * addMessageMarker to addMarker, which leaves the message kind in newMessage for
 * initNewMarkerTree, calls the base class to make the marker, and then opens the editor from the
 * message loop. The editor sends its messages through the connection managers of the controllers
 * model.
 */
#include "ui/markers/ControllerMarkerTrack.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/MarkerLabelSets.h"
#include "models/SnappingValue.h"
#include "remote/ControllersDataModel.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"
#include "ui/markers/ControllerMarker.h"
#include "ui/markers/MarkerEditControl.h"
#include "ui/markers/MarkerMenuIds.h"
#include "ui/markers/MidiOscMessageEditor.h"

namespace detail
{
// The undo manager is fetched from the lane each time a marker is made, and is null when there is
// no lane.
MarkerTrack::MarkerFactory makeControllerMarkerFactory()
{
    return [] (const juce::ValueTree& tree, MarkerTrack* lane)
    { return std::make_unique<ControllerMarker> (tree, lane, lane != nullptr ? lane->getUndoManager() : nullptr); };
}

// Returns null when the app context, its label sets or the set itself is absent; the constructor
// then leaves the lane's label set as the base class made it.
MarkerLabelSet::Ptr findControllerLabelSet()
{
    auto* context = AppContext::getInstance();
    auto* sets = context != nullptr ? context->getMarkerLabelSets() : nullptr;
    return sets != nullptr ? sets->getExtControllersLabelSet() : nullptr;
}
} // namespace detail

ControllerMarkerTrack::ControllerMarkerTrack (const juce::ValueTree& listTree, ViewAreaDataModel* viewArea,
                                              BeatsDataModel* beats)
    : MarkerTrack (listTree, "Controllers", viewArea, beats, detail::makeControllerMarkerFactory(), laneColourId,
                   "Controller Message", false, "ExtControllerData", "ExtControllerData")
{
    // Where the song's snapping is Auto, this lane snaps to beats.
    setLaneSnapValue ((int) SnappingValue::Beat);

    if (auto scheme = detail::findControllerLabelSet())
    {
        // Only an empty scheme is filled, so existing entries stay as they are. The two names are
        // the texts addMessageMarker searches for.
        if (scheme->getNumLabels() == 0)
        {
            scheme->setLabel ("Midi", "0xFFFFFFFF", true, -1);
            scheme->setLabel ("Osc", "0xFFFFFFFF", true, -1);
        }
        setLabelSet (scheme);
    }
}

ControllerMarkerTrack::~ControllerMarkerTrack() = default;

void ControllerMarkerTrack::paint (juce::Graphics& g)
{
    // The base class paints first, so that the outline lies on top of the lane's content.
    MarkerTrack::paint (g);
    g.setColour (getTrackLookAndFeel().findColour (getColourId()).contrasting (1.0f).withAlpha (0.2f));
    g.drawRect (getLocalBounds(), 1);
}

void ControllerMarkerTrack::initNewMarkerTree (juce::ValueTree& tree, float)
{
    // The null undo manager keeps these starting values from becoming undo steps of their own.
    tree.setProperty (IDs::markerText, "Midi", nullptr);
    juce::String name, colourText;
    if (labelSet != nullptr)
        labelSet->getDefaultColour (name, colourText);
    // colourText stays empty without a label set, and the fallback colour is then used.
    tree.setProperty (IDs::markerColor, colourText.isNotEmpty() ? colourText : juce::String ("0xFFFFFFFF"), nullptr);

    // A marker made without a source carries one message from the start.
    if (newMessage == NewMessage::osc)
    {
        OscMessageData message;
        // A new message takes over the connection already used by the first message of its type in
        // the lane.
        message.connectionName = findConnectionName (ConnIDs::OscMessage);
        message.address = {};
        tree.addChild (message.toValueTree(), 0, nullptr);
    }
    else if (newMessage == NewMessage::midi)
    {
        MidiMessageData message;
        message.connectionName = findConnectionName (ConnIDs::MidiMessage);
        tree.addChild (message.toValueTree(), 0, nullptr);
    }
}

juce::String ControllerMarkerTrack::findConnectionName (const juce::Identifier& messageType) const
{
    // Markers are searched in index order and the first message of the type decides, even if its
    // connection name is empty. "default" is returned only when no marker holds such a message.
    for (int i = 0; i < getNumMarkers(); ++i)
        if (auto* marker = getMarker (i))
            for (const auto& message : marker->state)
                if (message.hasType (messageType))
                    return message[ConnIDs::connectionName].toString();
    return "default";
}

GenericMarker* ControllerMarkerTrack::addMarker (float seconds, int labelIndex, int messageKind, GenericMarker* source)
{
    // The kind must be set before the base call and cleared after it, or a marker made later by
    // another route would also receive a message. With a source, no message is added whatever
    // messageKind says.
    newMessage =
        source != nullptr ? NewMessage::none : (messageKind == oscMessageKind ? NewMessage::osc : NewMessage::midi);
    auto* marker = MarkerTrack::addMarker (seconds, labelIndex, messageKind, source);
    newMessage = NewMessage::none;

    // A marker added from the menu opens at once in the message editor.
    if (marker != nullptr && source == nullptr)
        juce::MessageManager::callAsync (
            [lane = juce::Component::SafePointer<ControllerMarkerTrack> (this)]
            {
                // The callback runs after addMarker has returned, when the lane may already be
                // gone; the safe pointer is null in that case.
                if (lane == nullptr)
                    return;
                // The selection is read now instead of capturing the new marker, which could have
                // been deleted in the meantime. If nothing is selected, no editor opens.
                std::vector<GenericMarker*> selection;
                lane->getSelectedMarkers (selection);
                if (!selection.empty())
                    lane->editMarkerInDialog (selection, 0);
            });
    return marker;
}

GenericMarker* ControllerMarkerTrack::addMessageMarker (double seconds, bool osc)
{
    const auto text = osc ? juce::String ("Osc") : juce::String ("Midi");
    const auto index = labelSet != nullptr ? labelSet->findMatchingLabel (text) : -1;
    auto* marker = addMarker ((float) seconds, index, osc ? oscMessageKind : -1, nullptr);
    // initNewMarkerTree writes "Midi" for both kinds, so without a matching scheme entry the right
    // text has to be set here.
    if (marker != nullptr && index == -1)
        marker->setText (text, nullptr);
    return marker;
}

void ControllerMarkerTrack::handleMenuResult (int itemId)
{
    // The marker goes to the time at mouseDownPosition, not to where the pointer is when the menu
    // item is chosen.
    if (itemId == MarkerMenuIds::addMidiMessage || itemId == MarkerMenuIds::addOscMessage)
        addMessageMarker (xToTime (mouseDownPosition.x), itemId == MarkerMenuIds::addOscMessage);
    else
        MarkerTrack::handleMenuResult (itemId);
}

MarkerEditControl* ControllerMarkerTrack::CreateMarkerEditor (MarkerTrack*)
{
    auto* editor = new MidiOscMessageEditor (labelSet, ConnectionDir::output);
    // The model is looked up once, and both send callbacks keep the raw pointer, so it must
    // outlive the editor. Without a model, sending does nothing.
    auto* controllers = []() -> ControllersDataModel*
    {
        auto* context = AppContext::getInstance();
        return context != nullptr ? context->getDataModelStore().tryGet<ControllersDataModel>() : nullptr;
    }();

    editor->sendMidiMessage = [controllers] (MidiMessageData message)
    {
        // The manager is asked for at each send, so one that is absent now may still be used
        // later.
        if (controllers != nullptr && controllers->getMidiConnectionManager() != nullptr)
            controllers->getMidiConnectionManager()->sendMidiMessage (message);
    };
    editor->sendOscMessage = [controllers] (OscMessageData message)
    {
        if (controllers != nullptr && controllers->getOscConnectionManager() != nullptr)
            controllers->getOscConnectionManager()->sendMessage (message);
    };

    return new MarkerEditControl (this, 1, true, false, false, labelSet, editor, true);
}
