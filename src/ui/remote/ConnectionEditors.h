#pragma once

#include "remote/OscConnectionDef.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <utility>

class AppSettings;
class MidiConnectionManager;
class MidiToCommandMapper;
class OscConnectionManager;

/** A page of the External Connections window whose edits wait for the window's Ok. */
class ConnEditorPage
{
public:
    virtual ~ConnEditorPage() = default;
    virtual void applyChanges() = 0;

    /** The window closed without Ok: the page's edits that are already in force are undone. */
    virtual void discardChanges() {}

    /** Why the page's edits cannot be applied (a title and a message for the user), or nothing; Ok
        then applies no page and keeps the window open on this page.
    */
    virtual std::optional<std::pair<juce::String, juce::String>> findProblem() const { return std::nullopt; }
};

/** The "Receive OSC" page: whether the program listens for OSC and on which port. */
class OscReceiveFromEditor : public juce::Component, public ConnEditorPage
{
public:
    explicit OscReceiveFromEditor (OscConnectionManager& manager);

    void applyChanges() override;

    /** A port outside 1..65535 (or none) is refused: the receiver could not listen on it. */
    std::optional<std::pair<juce::String, juce::String>> findProblem() const override;

    /** The address this computer is reached at: the first of its addresses starting with 192, else its
        first IPv4 address other than the loopback address (the loopback address when it has no other).
    */
    static juce::String findShownAddress (const juce::Array<juce::IPAddress>& addresses,
                                          const juce::Array<juce::IPAddress>& ipv4Addresses);

    juce::ToggleButton& getEnableButton() noexcept { return enableButton; }
    juce::TextEditor& getPortEditor() noexcept { return portEditor; }
    juce::Label& getAddressLabel() noexcept { return addressValue; }

    void resized() override;

private:
    OscConnectionManager& manager;
    OscConnectionDef receive;
    juce::GroupComponent frame;
    juce::TextEditor description;
    juce::ToggleButton enableButton { "Enable Receiving OSC" };
    juce::Label addressLabel { {}, "Lyrevale IP:" }, addressValue, portLabel { {}, "Lyrevale Listen Port:" };
    juce::TextEditor portEditor;
};

/** The window "External Connections": MIDI outputs, the MIDI map, OSC outputs and the OSC receiver,
    one tab each. Ok applies the pages and writes the settings; Cancel (or Escape, or closing) leaves
    the connections and mappings as they were when the window opened.
*/
namespace ConnectionEditors
{
enum tabId
{
    sendMidiTo = 0,
    midiMap = 1,
    sendOscTo = 2,
    receiveOsc = 3
};

struct Services
{
    MidiConnectionManager& midi;
    MidiToCommandMapper& mapper;
    OscConnectionManager& osc;
    AppSettings* settings = nullptr; ///< the window's place and last tab, and the writing of the settings
};

inline const juce::String windowTitle { "External Connections" };
inline const juce::String windowStateKey { "ConnectionsEditor" };
inline const juce::String activeTabKey { "ConnectionsEditor.ActiveTab" };

/** The tab the menu command opens: the one showing when the window last closed. */
int getLastTab (const AppSettings* settings);

/** Builds and shows the window on the tab; returns it. */
juce::DialogWindow* ShowEditor (int tab, Services services);
} // namespace ConnectionEditors
