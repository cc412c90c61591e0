#include "remote/ControllersDataModel.h"

#include "document/AppContext.h"
#include "document/ConnectionIdentifiers.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "remote/MidiConnectionManager.h"
#include "remote/OscConnectionManager.h"

#include <cmath>

ControllersDataModel::ControllersDataModel()
    : tree (IDs::ControllerData)
{
    sendingMessagesEnabled.referTo (tree, IDs::sendingMessagesEnabled, nullptr, true);
}

ControllersDataModel::~ControllersDataModel()
{
    shutdown();
}

void ControllersDataModel::initialise()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (transport != nullptr)
        return;

    if (auto* context = AppContext::getInstance())
        if ((transport = context->getDataModelStore().tryGet<TransportModel>()) != nullptr)
            transport->addListener (this);
}

void ControllersDataModel::shutdown()
{
    if (transport != nullptr)
        transport->removeListener (this);
    transport = nullptr;
    setConnectionManagers (nullptr, nullptr);
}

void ControllersDataModel::setConnectionManagers (MidiConnectionManager* midi, OscConnectionManager* osc)
{
    midiConnections = midi;
    oscConnections = osc;
}

void ControllersDataModel::setSongData (const juce::ValueTree& songTree, juce::UndoManager* undoManager)
{
    JUCE_ASSERT_MESSAGE_THREAD
    tree = songTree;
    sendingMessagesEnabled.referTo (tree, IDs::sendingMessagesEnabled, nullptr, true);
    listeners.call ([&] (Listener& l) { l.controllerDataChanged (tree, undoManager); });
}

void ControllersDataModel::setSendingEnabled (bool enabled)
{
    JUCE_ASSERT_MESSAGE_THREAD
    sendingMessagesEnabled = enabled;
}

int ControllersDataModel::getMarkerIndexAt (double time) const
{
    const auto count = tree.getNumChildren();
    for (int i = 0; i < count; ++i)
    {
        const auto start = getMarkerStartTime (i);
        if (std::abs (start - time) < timeTolerance)
            return i;
        if (start > time)
            return i - 1;
    }
    return count - 1;
}

double ControllersDataModel::getMarkerStartTime (int index) const
{
    const auto marker = tree.getChild (index);
    return marker.isValid() ? (double) marker.getProperty (IDs::startTime, 0.0) : -1.0;
}

void ControllersDataModel::sendMarkerMessages (int index)
{
    const auto marker = tree.getChild (index);
    if (marker.isValid())
        sendMessages (marker);
}

void ControllersDataModel::sendMessages (const juce::ValueTree& messages)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (!isSendingEnabled() || midiConnections == nullptr || oscConnections == nullptr)
        return;

    for (const auto& message : messages)
    {
        if (message.hasType (ConnIDs::MidiMessage))
            midiConnections->sendMidiMessage (MidiMessageData::fromValueTree (message));
        else if (message.hasType (ConnIDs::OscMessage))
            oscConnections->sendMessage (OscMessageData::fromValueTree (message));
    }
}

void ControllersDataModel::playheadTimeChanged (double time)
{
    const auto last = lastPlayheadTime;
    lastPlayheadTime = time;
    if (!isSendingEnabled())
        return;

    const auto current = getMarkerIndexAt (time);
    if (current < 0)
        return;

    if (time > last)
    {
        // Of several markers passed at once, only the last plays.
        const auto start = getMarkerStartTime (current);
        if (start > last && time >= start)
            sendMarkerMessages (current);
    }
    else if (time < last && current != getMarkerIndexAt (last))
    {
        sendMarkerMessages (current);
    }
}
