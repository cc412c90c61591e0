/*
 * Converts an OscConnectionSpec to and from an "OscConnection" settings tree through seven
 * properties that both methods name alike. Listening scope and allowed hosts are not among them,
 * so a tree that is read here and written again comes out without those two.
 */
#include "remote/OscConnectionSpec.h"

#include "document/ConnectionIdentifiers.h"
#include "document/DecimalText.h"

juce::ValueTree OscConnectionSpec::toValueTree() const
{
    juce::ValueTree tree (ConnIDs::OscConnection);
    tree.setProperty (ConnIDs::oscConnIsActive, isActive, nullptr);
    tree.setProperty (ConnIDs::oscConnIsInput, isInput, nullptr);
    tree.setProperty (ConnIDs::oscConnName, name, nullptr);
    tree.setProperty (ConnIDs::oscConnIP, address, nullptr);
    tree.setProperty (ConnIDs::oscConnPort, port, nullptr);
    tree.setProperty (ConnIDs::oscSendLVData, sendLvData, nullptr);
    tree.setProperty (ConnIDs::uid, uid, nullptr);
    return tree;
}

OscConnectionSpec OscConnectionSpec::fromValueTree (const juce::ValueTree& tree)
{
    OscConnectionSpec spec;
    spec.isActive = tree.getProperty (ConnIDs::oscConnIsActive, false);
    // Without this property the entry counts as an output.
    spec.isInput = tree.getProperty (ConnIDs::oscConnIsInput, 0);
    spec.name = tree.getProperty (ConnIDs::oscConnName, "default").toString();
    spec.address = tree.getProperty (ConnIDs::oscConnIP, "0.0.0.0").toString();
    // Going through text lets a port stored as a number and one stored as a string take the same
    // path.
    spec.port = DecimalText::readLeadingInt (tree.getProperty (ConnIDs::oscConnPort, 8000).toString());
    spec.sendLvData = tree.getProperty (ConnIDs::oscSendLVData, false);
    spec.uid = tree.getProperty (ConnIDs::uid, -1);
    return spec;
}
