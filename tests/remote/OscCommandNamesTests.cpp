/*
 * Checks how OSC addresses turn into application commands. The first test hands messages straight
 * to the receiver, with no socket, and compares the commands recorded by the target with the
 * expected list. The second asks OscCommandNames directly about its name table and about which ids
 * take an on/off state.
 */
#include "OscTestDoubles.h"
#include "remote/Lyrevale_OscReceiver.h"
#include "remote/OscCommandNames.h"

#include <gtest/gtest.h>

#include <limits>

using namespace lyrevale::test;

TEST (OscCommandNames, NamesFireTheirCommandsPlainlyOrWithAnExplicitState)
{
    // The second list names the command its target reports as disabled; it is registered like the
    // others, so the /showAboutWindow case fails to fire for that reason and not because the id is
    // unknown.
    RecordingCommands commands (
        { 0x300038, 0x300071, 0x300072, 0x300100, 0x300110, 0x300050, 0x200001, 0x301909, 0x300034 }, { 0x200001 });
    Lyrevale_OscReceiver receiver (commands.manager);

    struct Case
    {
        juce::OSCMessage message;
        juce::String expected; // empty: nothing is invoked
    };
    // Expected text is the hex id, with "=on" or "=off" for commands that take a state. Plain
    // commands fire without an argument or with a state that reads as on: 0.7 fires, 0.2 does not.
    // Among the on/off commands, /metronomeEnable needs a state, while /showGridToggle without one
    // flips the current value.
    const Case cases[] = {
        { oscMessage ("/gotoNextBar"), "300038" },
        { oscMessage ("/gotoNextBar", 1), "300038" },
        { oscMessage ("/gotoNextBar", 0.7f), "300038" },
        { oscMessage ("/gotoNextBar", 0), "" },
        { oscMessage ("/gotoNextBar", 0.2f), "" },
        { oscMessage ("/gotoNextBar", juce::String ("1")), "" }, // a text state reads as off
        { oscMessage ("/metronomeEnable", 1), "300100=on" },
        { oscMessage ("/metronomeEnable", 0), "300100=off" },
        { oscMessage ("/metronomeEnable", 0.6f), "300100=on" },
        { oscMessage ("/metronomeEnable"), "" },
        { oscMessage ("/showGridToggle"), "300110=off" },
        { oscMessage ("/showGridToggle", 1), "300110=on" },
        // A state that is no number is refused: it does not switch the option off.
        { oscMessage ("/metronomeEnable", juce::String ("on")), "" },
        { oscMessage ("/showGridToggle", juce::String ("1")), "" },
        { oscMessage ("/loopEnable/SetValue", juce::String ("off")), "" },
        { oscMessage ("/play", juce::String ("start")), "" }, // nor pause the playback
        { oscMessage ("/metronomeEnable", std::numeric_limits<float>::quiet_NaN()), "" },
        { oscMessage ("/play", std::numeric_limits<float>::quiet_NaN()), "" },
        { oscMessage ("/play", 1.0f), "301909" },
        { oscMessage ("/loopEnable/GetValue"), "" },
        { oscMessage ("/loopEnable/SetValue", 1), "300050=on" },
        { oscMessage ("/zoomIn/GetValue"), "300071" },
        { oscMessage ("/ZoomIn"), "" },
        { oscMessage ("/showAboutWindow"), "" }, // disabled by its target
        { oscMessage ("/zoomIn/extra"), "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (describeOsc (c.message).toStdString());
        // The recorder is shared by all cases, so the count waited for below must start from zero.
        commands.invoked.clear();
        receiver.handleMessage (c.message);

        // A plain command fired after it marks the end of what the case invoked.
        receiver.handleMessage (oscMessage ("/zoomOut"));
        // The marker alone makes one invocation, a firing case makes two. Waiting for silence
        // instead would need a timeout for each case that expects nothing.
        const auto expectedCount = c.expected.isEmpty() ? 1 : 2;
        ASSERT_TRUE (commands.waitForInvocations (expectedCount));
        juce::StringArray expected;
        if (c.expected.isNotEmpty())
            expected.add (c.expected);
        expected.add ("300072");
        // The whole list is compared, order included: "/zoomIn/GetValue" must give 300071, 300072,
        // and "/ZoomIn" just 300072. A command fired by mistake would stand before the marker and
        // fail the case.
        EXPECT_EQ (commands.invoked, expected);
    }
}

TEST (OscCommandNames, ToggleTypesAreTheCommandsWithAnOnOffOption)
{
    const OscCommandNames names;
    for (const auto& [name, id] : names.getTable())
    {
        SCOPED_TRACE (name.toStdString());
        EXPECT_FALSE (name.startsWith ("stemTrack")) << "the stem requests take these names";
        EXPECT_FALSE (id >= 0x305014 && id <= 0x305022) << "per-track stem commands have no names";
    }

    struct Case
    {
        juce::CommandID id;
        bool toggle;
    };
    // Neighbouring ids with different answers, such as 0x20000b and 0x20000c, pin the edges. The
    // answer does not depend on a name: 0x30501d is a toggle although it lies in the nameless
    // range checked above.
    for (const auto& c :
         { Case { 0x200004, true }, Case { 0x20000b, true }, Case { 0x20000c, false }, Case { 0x300053, false },
           Case { 0x300057, true }, Case { 0x300105, true }, Case { 0x300106, false }, Case { 0x30140c, true },
           Case { 0x301904, true }, Case { 0x30501c, false }, Case { 0x30501d, true }, Case { 0x305023, false } })
        EXPECT_EQ (OscCommandNames::isToggleCommand (c.id), c.toggle) << juce::String::toHexString (c.id);

    // Names are looked up without the leading slash, and case matters.
    EXPECT_EQ (names.find ("metronomeEnable"), std::optional<juce::CommandID> (0x300100));
    EXPECT_EQ (names.find ("checkForNewVersion"), std::optional<juce::CommandID> (0x20000c));
    EXPECT_FALSE (names.find ("MetronomeEnable").has_value());
}
