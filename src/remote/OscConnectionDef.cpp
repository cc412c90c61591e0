/*
 * Converts one OSC connection between its struct and its settings tree, and splits the stored host
 * text into single entries. Both directions rely on the same property names, so a property handled
 * in only one of them is lost or falls back to its default.
 */
#include "remote/OscConnectionDef.h"

#include "document/ConnectionIdentifiers.h"
#include "document/DecimalText.h"

juce::ValueTree OscConnectionDef::toValueTree() const
{
    juce::ValueTree tree (ConnIDs::OscConnection);
    tree.setProperty (ConnIDs::oscConnIsActive, isActive, nullptr);
    tree.setProperty (ConnIDs::oscConnIsInput, isInput, nullptr);
    tree.setProperty (ConnIDs::oscConnName, name, nullptr);
    tree.setProperty (ConnIDs::oscConnIP, address, nullptr);
    tree.setProperty (ConnIDs::oscConnPort, port, nullptr);
    tree.setProperty (ConnIDs::oscSendLVData, sendLvData, nullptr);
    tree.setProperty (ConnIDs::uid, uid, nullptr);
    // An output stores no listening scope, so reading one back gives loopback only and the host
    // 127.0.0.1.
    if (isInput != 0)
    {
        tree.setProperty (ConnIDs::oscListenEverywhere, listenEverywhere, nullptr);
        tree.setProperty (ConnIDs::oscAllowedHosts, allowedHosts, nullptr);
    }
    return tree;
}

OscConnectionDef OscConnectionDef::fromValueTree (const juce::ValueTree& tree)
{
    OscConnectionDef connection;
    connection.isActive = tree.getProperty (ConnIDs::oscConnIsActive, false);
    // An entry without this property is read as an output, although a freshly made struct is an
    // input.
    connection.isInput = tree.getProperty (ConnIDs::oscConnIsInput, 0);
    connection.name = tree.getProperty (ConnIDs::oscConnName, "default").toString();
    connection.address = tree.getProperty (ConnIDs::oscConnIP, "0.0.0.0").toString();
    connection.port = DecimalText::readLeadingInt (tree.getProperty (ConnIDs::oscConnPort, 8000).toString());
    connection.sendLvData = tree.getProperty (ConnIDs::oscSendLVData, false);
    connection.uid = tree.getProperty (ConnIDs::uid, -1);
    connection.listenEverywhere = tree.getProperty (ConnIDs::oscListenEverywhere, false);
    connection.allowedHosts = tree.getProperty (ConnIDs::oscAllowedHosts, "127.0.0.1").toString();
    return connection;
}

juce::StringArray OscConnectionDef::getAllowedHosts() const
{
    auto hosts = juce::StringArray::fromTokens (allowedHosts, ", \t\r\n", {});
    hosts.trim();
    hosts.removeEmptyStrings();
    return hosts;
}
