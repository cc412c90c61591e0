/*
 * Turns OSC packets from a UDP socket into reads, writes and commands on the application's data
 * models, and sends replies and state changes back out. A packet goes from the socket callback to
 * handlePacket, which unpacks bundles, then to handleMessage, which derives a name and a get or
 * set request and offers them to the parameter, stem and playlist handlers before the command
 * table. A handler that returns true has claimed the name, even if it changed nothing. Replies and
 * change notifications share send(), which drops them until setStateOutput supplies an output.
 * Packet handling and connection changes belong on the message thread.
 */
#include "remote/Lyrevale_OscReceiver.h"

#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SectionsDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "document/Utf8Text.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PianoBarDataModel.h"
#include "remote/OscArguments.h"
#include "settings/AppSettings.h"

namespace detail
{
// Looks the model up afresh on each call, so no pointer is kept between messages. The result is
// null when there is no application context, and callers must test it.
template<typename Model>
Model* findRemoteModel()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? context->getDataModelStore().tryGet<Model>() : nullptr;
}

// Serves messages without arguments; overload resolution prefers it to the template below when
// only an address is given. The address pattern constructor throws an OSCException on a malformed
// address, which handlePacket catches for replies.
juce::OSCMessage makeOscMessage (const juce::String& address)
{
    return juce::OSCMessage (juce::OSCAddressPattern (address));
}

// Appends the arguments from left to right. The C++ type of each one picks its OSC type, which is
// why callers cast to juce::int32 or float explicitly: a peer sees a different message if a cast
// is changed.
template<typename... Args>
juce::OSCMessage makeOscMessage (const juce::String& address, Args&&... arguments)
{
    juce::OSCMessage message { juce::OSCAddressPattern (address) };
    (message.addArgument (juce::OSCArgument (std::forward<Args> (arguments))), ...);
    return message;
}

// Builds one log line with the type name padded to 12 characters, so the values line up: "int32"
// gets seven spaces after it. Types not tested here, such as colours, show as "(unknown)" without
// a value.
juce::String describeArgument (const juce::OSCArgument& argument)
{
    juce::String type, value;
    if (argument.isFloat32())
        type = "float32", value = juce::String (argument.getFloat32());
    else if (argument.isInt32())
        type = "int32", value = juce::String (argument.getInt32());
    else if (argument.isString())
        type = "string", value = argument.getString();
    else if (argument.isBlob())
    {
        // A peer's bytes: the framework's strings hold only well-formed UTF-8, anything else is shown as bytes.
        const auto& blob = argument.getBlob();
        // A blob has no terminator, so its size has to accompany the pointer in every use below.
        const auto* bytes = static_cast<const char*> (blob.getData());
        type = "blob";
        value = Utf8Text::isWellFormed (std::string_view (bytes, blob.getSize()))
                    ? juce::String::fromUTF8 (bytes, (int) blob.getSize())
                    : juce::String::toHexString (blob.getData(), (int) blob.getSize());
    }
    else
        type = "(unknown)";
    return type.paddedRight (' ', 12) + value;
}

// Asks for the manager without creating it, so the test has no side effect when no dialog has ever
// been shown.
bool isModalDialogShowing()
{
    auto* modal = juce::ModalComponentManager::getInstanceWithoutCreating();
    return modal != nullptr && modal->getNumModalComponents() > 0;
}

// Falls back to 0 without a transport, so position-based replies then describe the start of the
// song.
float playheadTime()
{
    auto* transport = findRemoteModel<TransportModel>();
    return transport != nullptr ? (float) transport->playheadTime.get() : 0.0f;
}
} // namespace detail

using detail::makeOscMessage;
namespace Args = OscArguments;

// Only installs the packet callback; no port is open until connect() is called. The command
// manager is held by the object and used when a message maps to a command.
Lyrevale_OscReceiver::Lyrevale_OscReceiver (juce::ApplicationCommandManager& commands)
    : commandManager (commands)
{
    socket.onPacket = [this] (const juce::OSCBundle::Element& packet) { handlePacket (packet); };
}

Lyrevale_OscReceiver::~Lyrevale_OscReceiver()
{
    // The callback captures this, so it is removed before the socket is closed and the members go
    // away.
    socket.onPacket = nullptr;
    socket.disconnect();
}

// Passing null stops all outgoing messages. Passing an output also rereads the logging setting, so
// a changed setting takes effect at the next call with a non-null output.
void Lyrevale_OscReceiver::setStateOutput (OscStateOutput* newOutput)
{
    JUCE_ASSERT_MESSAGE_THREAD
    output = newOutput;
    if (output == nullptr)
        return;

    // Reset first, so logging is off when the context or the settings are not available.
    logOscMessages = false;
    if (auto* context = AppContext::getInstance())
        if (auto* settings = context->getAppSettings())
            logOscMessages = settings->appSettings.getProperty (IDs::LogOscMessages, false);
}

// The host list is applied on every call and needs no new bind, so it comes before the early
// return. Only a change of interface scope requires the port to be reopened.
void Lyrevale_OscReceiver::setListeningScope (bool shouldListenEverywhere, const juce::StringArray& allowedHosts)
{
    JUCE_ASSERT_MESSAGE_THREAD
    socket.setAllowedHosts (allowedHosts);
    if (shouldListenEverywhere == everyInterface)
        return;

    everyInterface = shouldListenEverywhere;
    // The port is copied because disconnect() sets connectedPort to -1. That reset is also needed:
    // without it connect() would see the same port number and return without binding to the new
    // scope.
    if (const auto port = connectedPort; port > 0)
    {
        disconnect();
        connect (port);
    }
}

// Asking for the port already in use does nothing. An invalid or busy port produces a notice and
// keeps the earlier connection where possible: with 9000 open and 9001 busy, 9000 is bound again
// and connectedPort remains 9000.
void Lyrevale_OscReceiver::connect (int port)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (port == connectedPort)
        return;

    auto* context = AppContext::getInstance();
    // Valid ports are 1 to 65535. This test precedes any socket call, so a bad number leaves the
    // current connection untouched.
    if (port <= 0 || port > 65535)
    {
        if (context != nullptr)
            context->getUserDialogs().showNotice (
                juce::translate ("Invalid port number"),
                juce::translate ("Error: you have entered an invalid UDP port number."), juce::translate ("OK"));
        return;
    }

    // connectedPort is updated only after a successful bind, so below this block it still holds
    // the previous port for the fallback.
    if (socket.connect (port, everyInterface))
    {
        connectedPort = port;
        return;
    }

    // The failed bind closed the old port too: bind it again so that the state stays as it was.
    if (connectedPort > 0 && !socket.connect (connectedPort, everyInterface))
        connectedPort = -1;

    if (context != nullptr)
        context->getUserDialogs().showNotice (
            juce::translate ("OSC Connection error"),
            juce::translate ("Error: could not connect to port ") + juce::String (port) +
                "\n\nThis is usually caused by another application on your computer that is already using the port "
                "(possibly another instance of Lyrevale Pro is running).\n\nYou can change the port used by Lyrevale "
                "in the Edit | External Connections | 'Receive OSC' tab.",
            juce::translate ("OK"));
}

// The value -1 means no open port. It lets a later connect() with the same number bind again, and
// stops setListeningScope from reopening a port that was closed on purpose.
void Lyrevale_OscReceiver::disconnect()
{
    JUCE_ASSERT_MESSAGE_THREAD
    socket.disconnect();
    connectedPort = -1;
}

void Lyrevale_OscReceiver::send (const juce::OSCMessage& message)
{
    if (output != nullptr)
        output->sendStateMessage (message);
}

// Used for messages that contain a file: callers put the full path in the first form and the bare
// file name in the second. Both must keep the same address and argument order, and the output
// receives the pair.
void Lyrevale_OscReceiver::send (const juce::OSCMessage& localForm, const juce::OSCMessage& remoteForm)
{
    if (output != nullptr)
        output->sendStateMessage (localForm, remoteForm);
}

// Expects the name without its leading slash, which is added back here.
void Lyrevale_OscReceiver::logRefusal (const juce::String& name)
{
    juce::Logger::writeToLog ("- OSC request /" + name + " refused: its value is not a number");
}

//==============================================================================
void Lyrevale_OscReceiver::logPacket (const juce::OSCBundle::Element& packet, int level) const
{
    // Each nesting level indents by two spaces, so a message inside a bundle inside a bundle
    // starts four spaces in.
    const auto indent = juce::String::repeatedString ("  ", level);
    if (packet.isBundle())
    {
        const auto& bundle = packet.getBundle();
        juce::Logger::writeToLog (
            indent + "- osc bundle, time tag = " + bundle.getTimeTag().toTime().toString (true, true, true, true));
        for (const auto& element : bundle)
            logPacket (element, level + 1);
        return;
    }

    const auto& message = packet.getMessage();
    juce::Logger::writeToLog (indent + "- osc message, address = '" + message.getAddressPattern().toString() + "', " +
                              juce::String (message.size()) + " argument(s)");
    for (const auto& argument : message)
        juce::Logger::writeToLog (indent + "    - " + detail::describeArgument (argument));
}

void Lyrevale_OscReceiver::handlePacket (const juce::OSCBundle::Element& packet)
{
    // Bundles are unpacked recursively and their elements handled in order, at once; the time tag
    // is logged but does not delay anything. Exceptions are caught per message, so one dropped
    // message does not stop the rest of its bundle.
    JUCE_ASSERT_MESSAGE_THREAD
    if (packet.isMessage())
    {
        // Replies are built from the peer's names; a name the framework refuses stays a dropped message.
        try
        {
            handleMessage (packet.getMessage());
        }
        catch (const juce::OSCException& error)
        {
            juce::Logger::writeToLog ("- OSC message dropped: " + error.description);
        }
        return;
    }

    // This prints the whole bundle as a tree. handleMessage logs each message again when its turn
    // comes, so the log shows both the structure and the order of handling.
    if (logOscMessages)
        logPacket (packet, 0);
    for (const auto& element : packet.getBundle())
        handlePacket (element);
}

// Filters the message, splits its address into a name and a request kind, then tries the handlers
// in a fixed order. Logging comes before the filters, so ignored messages still appear in the log.
void Lyrevale_OscReceiver::handleMessage (const juce::OSCMessage& message)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (logOscMessages)
        logPacket (juce::OSCBundle::Element (message), 0);

    // While a modal dialog is open every message is ignored, reads included, so remote control
    // cannot change state behind the dialog.
    if (detail::isModalDialogShowing())
        return;
    if (!message.isEmpty() && message[0].isBlob())
        return;

    auto name = message.getAddressPattern().toString();
    if (!name.startsWithChar ('/'))
        return;
    name = name.substring (1);
    // Both reads and writes are ignored for the name held in draggedParamName.
    if (name == draggedParamName)
        return;

    // An address of just "/" leaves an empty name, which yields no tokens. The return below keeps
    // the later access to the last token within range.
    const auto parts = juce::StringArray::fromTokens (name, "/", {});
    if (parts.isEmpty())
        return;

    // Without a suffix the arguments decide: "/volume" reads and "/volume 0.5" writes. A GetValue
    // or SetValue ending overrides this, so "/volume/GetValue" reads even if it carries an
    // argument.
    auto request = message.isEmpty() ? Request::get : Request::set;
    if (parts[parts.size() - 1] == "GetValue")
    {
        // Nine characters are the slash plus "GetValue", so "volume/GetValue" becomes "volume".
        // SetValue has the same length.
        name = name.dropLastCharacters (9);
        request = Request::get;
    }
    else if (parts[parts.size() - 1] == "SetValue")
    {
        name = name.dropLastCharacters (9);
        request = Request::set;
    }

    // The name is claimed by the first handler that returns true; the command table sees only what
    // is left over.
    if (handleParameter (name, request, message))
        return;
    if (name.startsWith ("stem") && handleStem (name, request, message))
        return;
    // Must be tried before the "playlist" prefix, which also matches these names. The comparison
    // is case-sensitive, so "playlistSongs" does not come this way.
    if (name.startsWith ("playlists") && handlePlaylists (name))
        return;
    if (name.startsWith ("playlist") && handlePlaylist (name, message))
        return;

    if (const auto id = commandTable.find (name))
        OscCommandNames::fire (commandManager, *id, message);
}

//==============================================================================
bool Lyrevale_OscReceiver::handleParameter (const juce::String& name, Request request, const juce::OSCMessage& message)
{
    // Returns true for each name listed here, including when its model is absent or the value is
    // refused. The name then never falls through to a command of the same name.
    const auto isGet = request == Request::get;
    const auto hasArgument = !message.isEmpty();
    // A set without an argument changes nothing (the three time and tempo values read it as 0); one
    // whose value is no number is refused rather than read as 0.
    const auto canSetTo = [&] (bool valueIsReadable)
    {
        if (isGet || !hasArgument)
            return false;
        if (!valueIsReadable)
            logRefusal (name);
        return valueIsReadable;
    };
    const auto canSetNumber = [&] { return canSetTo (Args::isNumberAt (message, 0)); };
    // Used by speed, playhead and bpm. An empty result means the value was refused and logged, so
    // the caller must leave the model alone.
    const auto readableFloat = [&]() -> std::optional<float>
    {
        const auto value = Args::asReadableFloat (message, 0);
        if (!value.has_value())
            logRefusal (name);
        return value;
    };
    const auto cut = [] (double value) { return Args::cutTo3Decimals (value); };
    // Limits first and shortens afterwards: with the range 0 to 1, 1.7 becomes 1 and 0.1234
    // becomes 0.123.
    const auto clampedNumber = [&] (float low, float high)
    { return cut (juce::jlimit (low, high, Args::asNumber (message, 0))); };

    auto* dsp = detail::findRemoteModel<DspDataModel>();
    auto* pianoBar = detail::findRemoteModel<PianoBarDataModel>();
    auto* metronome = detail::findRemoteModel<MetronomeDataModel>();
    auto* beats = detail::findRemoteModel<BeatsDataModel>();

    // For example, "/play 1" starts and "/play 0" pauses. Without an argument nothing happens, but
    // the name is still claimed.
    if (name == "play")
    {
        // The argument decides, whatever the request kind; one that is no number neither plays nor pauses.
        if (hasArgument && !Args::isNumberAt (message, 0))
            logRefusal (name);
        else if (hasArgument)
            OscCommandNames::invoke (commandManager,
                                     Args::asInt (message, 0) != 0 ? OscCommandNames::startPlaying
                                                                   : OscCommandNames::pausePlaying,
                                     std::nullopt);
        return true;
    }

    // Read-only: a write is claimed and ignored. The reply holds the bar, beat and tempo at the
    // playhead.
    if (name == "barBeat")
    {
        if (isGet && beats != nullptr)
        {
            int bar = 0, beat = 0;
            float tempo = 0.0f;
            beats->getBarBeatAt (detail::playheadTime(), bar, beat, tempo);
            send (makeOscMessage ("/barBeat", (juce::int32) bar, (juce::int32) beat, tempo));
        }
        return true;
    }

    if (name == "volume" || name == "songVolume" || name == "songMuted" || name == "pan" || name == "songPan")
    {
        if (dsp == nullptr)
            return true;
        if (name == "volume")
        {
            if (isGet)
                send (makeOscMessage ("/volume", cut (dsp->masterVolume.get())));
            else if (canSetNumber())
                dsp->masterVolume = clampedNumber (0.0f, 1.0f);
        }
        else if (name == "songVolume")
        {
            if (isGet)
                send (makeOscMessage ("/songVolume", cut (juce::jlimit (0.0f, 1.0f, dsp->songVolume.get()))));
            else if (canSetNumber())
                dsp->setSongVolume (clampedNumber (0.0f, 1.0f), nullptr);
        }
        else if (name == "songMuted")
        {
            // Switches travel as int32 0 or 1 in replies; on a write every nonzero integer counts
            // as on.
            if (isGet)
                send (makeOscMessage ("/songMuted", (juce::int32) (dsp->songMuted.get() ? 1 : 0)));
            else if (canSetNumber())
                dsp->songMuted = Args::asInt (message, 0) != 0;
        }
        else
        {
            if (isGet)
            {
                // Both names address the single isoPan value, so a read of either one answers
                // under both addresses and keeps controls bound to either in step.
                send (makeOscMessage ("/pan", cut (dsp->isoPan.get())));
                send (makeOscMessage ("/songPan", cut (dsp->isoPan.get())));
            }
            else if (canSetNumber())
                dsp->setIsoPan (clampedNumber (-1.0f, 1.0f), nullptr);
        }
        return true;
    }

    if (name == "keybdVolume" || name == "keybdPan" || name == "keybdMuted")
    {
        // Claims the keyboard names even without a model, as the dsp and metronome groups do.
        if (pianoBar == nullptr)
            return true;
        if (name == "keybdVolume")
        {
            if (isGet)
                send (makeOscMessage ("/keybdVolume", cut (juce::jlimit (0.0f, 1.0f, pianoBar->volume.get()))));
            else if (canSetNumber())
                pianoBar->setVolume (clampedNumber (0.0f, 1.0f));
        }
        else if (name == "keybdPan")
        {
            if (isGet)
                send (makeOscMessage ("/keybdPan", cut (juce::jlimit (-1.0f, 1.0f, pianoBar->pan.get()))));
            else if (canSetNumber())
                pianoBar->setPan (clampedNumber (-1.0f, 1.0f));
        }
        else
        {
            if (isGet)
                send (makeOscMessage ("/keybdMuted", (juce::int32) (pianoBar->muted.get() ? 1 : 0)));
            else if (canSetNumber())
                pianoBar->setMuted (Args::asInt (message, 0) != 0);
        }
        return true;
    }

    if (name == "metroVolume" || name == "metroPan")
    {
        if (metronome == nullptr)
            return true;
        if (name == "metroVolume")
        {
            if (isGet)
                send (makeOscMessage ("/metroVolume", cut (metronome->metronomeVolume.get())));
            else if (canSetNumber())
                metronome->setVolume (clampedNumber (0.0f, 1.0f));
        }
        else
        {
            if (isGet)
                send (makeOscMessage ("/metroPan", cut (metronome->metronomePan.get())));
            else if (canSetNumber())
                metronome->setPan (clampedNumber (-1.0f, 1.0f));
        }
        return true;
    }

    if (name == "pitch")
    {
        if (dsp == nullptr)
            return true;
        if (isGet)
            send (makeOscMessage ("/pitch", (juce::int32) dsp->tuningSemitones.get()));
        else if (canSetTo (message[0].isInt32()))
        {
            // Only an int32 is accepted, limited to -11 to 11, so 14 becomes 11. The octave is
            // kept, and the second call leaves the cents at 0.
            const auto semitones = juce::jlimit (-11, 11, message[0].getInt32());
            dsp->setPitch (dsp->tuningOctaves.get(), semitones, dsp->tuningCents.get());
            dsp->setPitch (dsp->tuningOctaves.get(), semitones, 0);
        }
        return true;
    }

    if (name == "speed")
    {
        if (dsp == nullptr)
            return true;
        if (isGet)
            send (makeOscMessage ("/speed", cut (dsp->speed.get())));
        else
        {
            const auto requested = readableFloat();
            // The finite test comes first because limiting cannot repair a NaN. The inner limit
            // bounds the number before it is shortened, and the outer one enforces the minimum of
            // 0.1: 5 becomes 2, and 0.05 becomes 0.1.
            if (requested.has_value() && std::isfinite (*requested))
                dsp->setSpeed (juce::jlimit (0.1f, 2.0f, cut (juce::jlimit (0.0f, 2.0f, *requested))), nullptr);
        }
        return true;
    }

    if (name == "playhead")
    {
        auto* transport = detail::findRemoteModel<TransportModel>();
        if (transport == nullptr)
            return true;
        if (isGet)
            send (makeOscMessage ("/playhead", (float) transport->playheadTime.get()));
        else
        {
            const auto time = readableFloat();
            // Infinity and NaN are ignored. No range is applied here, so a finite time goes to the
            // transport as received.
            if (time.has_value() && std::isfinite (*time))
                transport->setPlayheadTime (*time, nullptr, false);
        }
        return true;
    }

    // Reading and writing concern different values: a read returns the song's average tempo from
    // the beats, while a write sets the metronome's tempo.
    if (name == "bpm")
    {
        if (beats == nullptr)
            return true;
        if (isGet)
            send (makeOscMessage ("/bpm", beats->getAvgBpm()));
        else if (metronome != nullptr)
        {
            auto* transport = detail::findRemoteModel<TransportModel>();
            const auto followsSong = transport != nullptr && transport->playState.get() == PlayState::playing;
            // While the song plays the argument is not even read, so the write is ignored without
            // a refusal in the log. Otherwise a finite value is limited to 10 to 300, so 400
            // becomes 300.
            const auto bpm = followsSong ? std::optional<float>() : readableFloat();
            if (bpm.has_value() && std::isfinite (*bpm))
                metronome->metronomeBpm = cut (juce::jlimit (10.0f, 300.0f, *bpm));
        }
        return true;
    }

    if (name == "songName" || name == "key" || name == "timeSig" || name == "songInfo")
    {
        // The single values are read-only, but songInfo answers whatever the request kind.
        if (!isGet && name != "songInfo")
            return true;

        auto* context = AppContext::getInstance();
        auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
        auto* chords = detail::findRemoteModel<ChordsDataModel>();
        // Without beats the default time signature is reported, so timeSig still gets a reply.
        // songName and songInfo stay silent without a song, and key without chords.
        const auto timeSignature =
            beats != nullptr ? beats->getTimeSignatureAt (detail::playheadTime()) : TimeSignature();

        if (name == "songName" && song != nullptr)
            send (makeOscMessage ("/songName", song->getSongName()));
        else if (name == "key" && chords != nullptr)
            send (makeOscMessage ("/key", chords->key.get()));
        else if (name == "timeSig")
            send (makeOscMessage ("/timeSig", (juce::int32) timeSignature.numerator,
                                  (juce::int32) timeSignature.denominator));
        else if (name == "songInfo" && song != nullptr)
            send (makeOscMessage (
                "/songInfo", song->getSongName(), song->getSongTree().getProperty (IDs::albumNameMeta).toString(),
                song->getSongTree().getProperty (IDs::artistNameMeta).toString(),
                beats != nullptr ? beats->getAvgBpm() : 0.0f, chords != nullptr ? chords->key.get() : juce::String(),
                (juce::int32) timeSignature.numerator, (juce::int32) timeSignature.denominator));
        return true;
    }

    if (name == "allSections" || name == "section")
    {
        auto* sections = detail::findRemoteModel<SectionsDataModel>();
        if (sections == nullptr)
            return true;
        if (name == "allSections")
        {
            // One message per section is followed by an end marker with the count, which tells the
            // peer the list is complete. With no sections only the marker is sent, carrying 0.
            for (int i = 0; i < sections->getNumSections(); ++i)
                sendSection (i);
            send (makeOscMessage ("/allSectionsEnd", (juce::int32) sections->getNumSections()));
        }
        else if (isGet)
        {
            SectionInfo info;
            const auto time = detail::playheadTime();
            const auto index = sections->getSectionIndexAt (time);
            // A section covers its start but not its end. The returned index is checked against
            // those bounds, so a playhead lying between sections gets no reply.
            if (sections->getSection (index, info) && time >= info.start && time < info.end)
                sendSection (index);
        }
        return true;
    }

    return false;
}

// An index without a section sends nothing. Shared by the full list and the single-section reply,
// so both have the same layout.
void Lyrevale_OscReceiver::sendSection (int index)
{
    auto* sections = detail::findRemoteModel<SectionsDataModel>();
    SectionInfo info;
    if (sections != nullptr && sections->getSection (index, info))
        send (makeOscMessage ("/section", (juce::int32) index, info.text, info.start, info.end, info.colour));
}

//==============================================================================
bool Lyrevale_OscReceiver::handleStem (const juce::String& name, Request request, const juce::OSCMessage& message)
{
    // Returning false passes the name on to the later handlers and the command table. A missing
    // mixer is no reason for that: reads are still answered, with zeros and empty names.
    const auto isGet = request == Request::get;
    const auto cut = [] (double value) { return Args::cutTo3Decimals (value); };

    if (name == "stemMixerNumTracks")
    {
        if (isGet)
            send (makeOscMessage ("/stemMixerNumTracks", (juce::int32) (stems != nullptr ? stems->getNumTracks() : 0)));
        return true;
    }

    // The prefix "stemTrack" fills positions 0 to 8, the track digit is at 9 and the field name
    // starts at 10, so at least 11 characters are needed.
    if (name.length() <= 10 || !name.startsWith ("stemTrack"))
        return false;
    const auto digit = name[9];
    if (digit < '1' || digit > '9')
        return false;

    // Addresses count tracks from 1 and the mixer from 0: "stemTrack3Pan" gives track 2 and field
    // "Pan". Only one digit is read, so "stemTrack12Pan" gives track 0 and field "2Pan", which
    // matches no branch below.
    const auto track = (int) (digit - '1');
    const auto field = name.substring (10);
    // Logs and returns false, so that canSet can use it as the last operand of its condition. It
    // runs only for a write that has an argument which is not a number.
    const auto refuse = [&]
    {
        logRefusal (name);
        return false;
    };
    const auto info = stems != nullptr ? stems->getTrackInfo (track) : std::nullopt;
    const auto reply = "/" + name;
    const auto canSet = [&] { return !isGet && !message.isEmpty() && (Args::isNumberAt (message, 0) || refuse()); };

    // Stem volume goes up to 2, unlike the master and song volumes, which stop at 1.
    if (field == "Volume")
    {
        if (isGet)
            send (makeOscMessage (reply, info.has_value() ? cut (info->volume) : 0.0f));
        else if (canSet() && info.has_value())
            stems->setTrackVolume (track, juce::jlimit (0.0f, 2.0f, cut (Args::asNumber (message, 0))));
    }
    else if (field == "Pan")
    {
        if (isGet)
            send (makeOscMessage (reply, info.has_value() ? cut (info->pan) : 0.0f));
        else if (canSet() && info.has_value())
            stems->setTrackPan (track, juce::jlimit (-1.0f, 1.0f, cut (Args::asNumber (message, 0))));
    }
    else if (field == "Mute")
    {
        // Mute and solo writes are ignored while stemSoloBusy is set; reads still work.
        if (isGet)
            send (makeOscMessage (reply, (juce::int32) (info.has_value() && info->mute ? 1 : 0)));
        else if (canSet() && !stemSoloBusy && info.has_value())
            stems->setTrackMute (track, Args::asInt (message, 0) != 0);
    }
    else if (field == "Solo")
    {
        // Solo is a single choice: a nonzero value selects this track, and 0 passes -1 for no solo
        // track, whichever track's address carried it.
        if (isGet)
            send (makeOscMessage (reply, (juce::int32) (info.has_value() && info->solo ? 1 : 0)));
        else if (canSet() && !stemSoloBusy && info.has_value())
            stems->setSoloTrack (Args::asInt (message, 0) != 0 ? track : -1);
    }
    else if (field == "Name")
    {
        send (makeOscMessage (reply, info.has_value() ? info->displayName : juce::String()));
    }
    else if (field == "Params")
    {
        // Replies to any request kind under one fixed address. The first argument is the track
        // counted from 0, while the address that asked for it counts from 1.
        const auto values = info.value_or (OscStemAccess::TrackInfo());
        send (makeOscMessage ("/stemTrackParams", (juce::int32) track, values.displayName, cut (values.volume),
                              cut (values.pan), (juce::int32) (values.mute ? 1 : 0),
                              (juce::int32) (values.solo ? 1 : 0)));
    }
    // An unknown field is claimed too, so it does nothing rather than reach the command table.
    return true;
}

bool Lyrevale_OscReceiver::handlePlaylists (const juce::String& name)
{
    // "playlists" has nine letters, so a shorter remainder holds no action. Anything other than
    // GetAll is claimed without effect.
    if (name.length() < 10)
        return false;
    if (name.substring (9) != "GetAll" || playlists == nullptr)
        return true;

    // Looks only directly inside the folder, not in subfolders, and keeps files whose extension is
    // exactly ".lvpl".
    juce::Array<juce::File> files;
    for (const auto& entry :
         juce::RangedDirectoryIterator (playlists->getPlaylistFolder(), false, "*", juce::File::findFiles))
        if (entry.getFile().getFileExtension() == ".lvpl")
            files.add (entry.getFile());
    // Directory iteration promises no order, so the files are sorted before they are numbered.
    files.sort();

    for (int i = 0; i < files.size(); ++i)
        send (makeOscMessage ("/playlistFilename", files[i].getFullPathName(), (juce::int32) i),
              makeOscMessage ("/playlistFilename", files[i].getFileName(), (juce::int32) i));
    // Also sent when no playlist was found, with a count of 0, so the peer does not wait for
    // entries.
    send (makeOscMessage ("/playlistsGetAllEnd", (juce::int32) files.size()));
    return true;
}

bool Lyrevale_OscReceiver::handlePlaylist (const juce::String& name, const juce::OSCMessage& message)
{
    if (name.length() < 9)
        return false;
    if (playlists == nullptr)
        return true;

    // The action is what follows the eight letters of "playlist", so "playlistPlayNext" gives
    // "PlayNext". For PlayPrev and PlayNext a nonzero first argument asks for autoplay; for
    // PlayIndex the first is the song index and the second is autoplay.
    const auto action = name.substring (8);
    const auto autoplay = Args::asInt (message, 0) != 0;

    if (action == "Info")
        sendPlaylistInfo (false);
    else if (action == "Songs")
    {
        // Without an active playlist neither songs nor the end marker are sent.
        if (const auto playlist = playlists->getActivePlaylist())
        {
            for (int i = 0; i < playlist->numSongs; ++i)
                sendSongInfo ("/playlistSongInfo", i);
            send (makeOscMessage ("/playlistSongsEnd", (juce::int32) playlist->numSongs));
        }
    }
    else if (action == "SongInfo")
    {
        const auto playlist = playlists->getActivePlaylist();
        // Without an argument the active song is meant. The range test below means that no active
        // song, or an index past the end, gets no reply.
        const auto index = message.isEmpty() ? playlists->getActiveSongIndex() : Args::asInt (message, 0);
        if (playlist.has_value() && index >= 0 && index < playlist->numSongs)
            sendSongInfo ("/playlistSongInfo", index);
    }
    else if (action == "PlayPrev")
        playlists->playPrevSong (autoplay);
    else if (action == "PlayNext")
        playlists->playNextSong (autoplay);
    else if (action == "PlayIndex")
    {
        // A text would read as index 0 and play the first song.
        if (!message.isEmpty() && !Args::isNumberAt (message, 0))
            logRefusal (name);
        else if (!message.isEmpty())
            playlists->playSongAt (Args::asInt (message, 0), Args::asInt (message, 1) != 0);
    }
    else if (action == "Open")
    {
        // Only a text argument names a playlist; other types are ignored without a log entry.
        if (Args::hasStringAt (message, 0))
            openPlaylist (message[0].getString());
    }
    return true;
}

// Uses playlists without a test, so the caller must have checked it, as handlePlaylist does.
void Lyrevale_OscReceiver::openPlaylist (const juce::String& requested)
{
    // Only the user's own playlists open: a ".lvpl" file directly inside the playlist folder, named
    // by its full path or by its file name.
    const auto folder = playlists->getPlaylistFolder();
    // An empty text would resolve to the folder itself, so it is rejected before a path is built.
    const auto text = requested.trim();
    if (text.isEmpty() || !folder.isDirectory())
        return;

    const auto file = juce::File::isAbsolutePath (text) ? juce::File (text) : folder.getChildFile (text);
    // Both the named file and the target of a symbolic link are checked. "Set.lvpl" passes if it
    // exists, "sub/Set.lvpl" fails because its parent is not the folder, and a link inside the
    // folder that points outside it fails on the target.
    const auto resolved = file.getLinkedTarget();
    if (file.getFileExtension() != ".lvpl" || resolved.getFileExtension() != ".lvpl" ||
        file.getParentDirectory() != folder || !resolved.isAChildOf (folder.getLinkedTarget()) ||
        !resolved.existsAsFile())
    {
        juce::Logger::writeToLog ("OSC playlistOpen refused: not a playlist of the playlist folder");
        return;
    }
    // Opens the path inside the folder rather than the link's target, so the playlist keeps the
    // location it was listed under.
    playlists->openPlaylist (file);
}

// The flag chooses the form sent without an active playlist: five empty strings after a playlist
// change, or three strings, an int32 0 and a float 0 in answer to a request.
void Lyrevale_OscReceiver::sendPlaylistInfo (bool emptyAsFiveStrings)
{
    const auto playlist = playlists != nullptr ? playlists->getActivePlaylist() : std::nullopt;
    if (playlist.has_value())
    {
        const auto make = [&] (const juce::String& path)
        {
            return makeOscMessage ("/playlistInfo", path, playlist->name, playlist->description,
                                   (juce::int32) playlist->numSongs, playlist->durationText);
        };
        send (make (playlist->file.getFullPathName()), make (playlist->file.getFileName()));
    }
    else if (emptyAsFiveStrings)
        send (makeOscMessage ("/playlistInfo", juce::String(), juce::String(), juce::String(), juce::String(),
                              juce::String()));
    else
        send (makeOscMessage ("/playlistInfo", juce::String(), juce::String(), juce::String(), (juce::int32) 0, 0.0f));
}

// The address lets one layout serve both replies and change notifications: index, title, artist,
// album, path.
void Lyrevale_OscReceiver::sendSongInfo (const juce::String& address, int index)
{
    const auto song = playlists != nullptr ? playlists->getSongInfo (index) : std::nullopt;
    if (!song.has_value())
    {
        // The failure message keeps the same five positions, with the text in place of the title,
        // so a peer can read both alike.
        send (makeOscMessage (address, (juce::int32) index, juce::String ("song not found"), juce::String(),
                              juce::String(), juce::String()));
        return;
    }

    // The album artist stands in when the track has no artist of its own.
    const auto artist = song->artist.isNotEmpty() ? song->artist : song->albumArtist;
    const auto make = [&] (const juce::String& path)
    { return makeOscMessage (address, (juce::int32) index, song->title, artist, song->album, path); };
    send (make (song->file.getFullPathName()), make (song->file.getFileName()));
}

//==============================================================================
void Lyrevale_OscReceiver::activePlaylistChanged()
{
    // The bare signal goes out before the details, so a peer can clear its old playlist first.
    send (makeOscMessage ("/playlistLoaded"));
    sendPlaylistInfo (true);
}

void Lyrevale_OscReceiver::activeSongChanged (int index)
{
    // Silent without an active playlist. With one, an index that has no song is still reported, as
    // "song not found".
    if (playlists != nullptr && playlists->getActivePlaylist().has_value())
        sendSongInfo ("/playlistActiveSongChanged", index);
}

void Lyrevale_OscReceiver::playlistContentChanged()
{
    // Carries no songs; a peer that wants the new list can request it with "/playlistSongs".
    send (makeOscMessage ("/playlistSongsModified"));
}

void Lyrevale_OscReceiver::stemMixerStateChanged (bool, bool enabled)
{
    // The first parameter is ignored; only the enabled state is sent.
    send (makeOscMessage ("/stemMixerEnable", (juce::int32) (enabled ? 1 : 0)));
}

void Lyrevale_OscReceiver::stemTrackNameChanged (int track, const juce::String& displayName)
{
    // The mixer's track index starts at 0 and the address at 1, so track 0 is sent as
    // "/stemTrack1Name". This matches the address handleStem accepts and replies to.
    send (makeOscMessage ("/stemTrack" + juce::String (track + 1) + "Name", displayName));
}

void Lyrevale_OscReceiver::stemTrackVolumeChanged (int track, float volume)
{
    // Sent at full precision, unlike the reply to a read, which is cut to three decimals.
    send (makeOscMessage ("/stemTrack" + juce::String (track + 1) + "Volume", volume));
}

void Lyrevale_OscReceiver::stemTrackPanChanged (int track, float pan)
{
    send (makeOscMessage ("/stemTrack" + juce::String (track + 1) + "Pan", pan));
}

// With no song the message keeps its three arguments, with empty texts and a length of 0, so a
// peer can clear its display using the same layout.
void Lyrevale_OscReceiver::notifySongLoaded (SongDocument* song, double audioLengthSeconds)
{
    if (song == nullptr)
    {
        send (makeOscMessage ("/songLoaded", juce::String(), juce::String(), 0.0f));
        return;
    }

    const auto audioPath = song->getPlaybackAudioFile (true);
    const auto make = [&] (const juce::String& path)
    { return makeOscMessage ("/songLoaded", song->getSongName(), path, (float) audioLengthSeconds); };
    // The remote form takes the text after the last path separator; a path without a separator is
    // sent whole.
    send (make (audioPath), make (audioPath.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false)));
}
