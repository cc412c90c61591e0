/*
 * Maps the command names used over OSC to command ids and turns a received message into a command
 * invocation. The constructor copies the constant rows into a lookup table that find reads; fire
 * takes an id with its message and decides from the first argument whether anything happens. Ids
 * in the toggle ranges are invoked with an explicit on or off state, other ids as a plain trigger.
 * Both go through invoke, which refuses a command that has no target or is disabled.
 */
#include "remote/OscCommandNames.h"

#include "remote/OscArguments.h"

namespace detail
{
// Holds only a literal's pointer and a number, so the whole table can be constexpr; the
// juce::String keys are made when the constructor fills the lookup table.
struct OscCommandRow
{
    const char* name;
    juce::CommandID id;
};

// The stem mixer's per-track mute and solo commands have no names here: "/stemTrack<n>..." reaches
// those settings.
constexpr OscCommandRow oscCommandRows[] = {
    { "togglePlaying", 0x300030 },
    { "loopEnable", 0x300050 },
    { "metronomeEnable", 0x300100 },
    { "metronomeOnPlayEnable", 0x300104 },
    { "countInEnable", 0x300103 },
    { "phraseTrainerEnable", 0x300101 },
    { "keyTrainerEnable", 0x300102 },
    { "showPiano", 0x20001C },
    { "showBottomPanel", 0x200006 },
    { "stemMixerEnable", 0x301005 },
    { "spacebarActionToggle", 0x301904 },
    { "playFromLastPos", 0x300031 },
    { "gotoBeginningOfTrack", 0x300035 },
    { "gotoEndOfTrack", 0x300042 },
    { "gotoPrevBar", 0x300039 },
    { "gotoNextBar", 0x300038 },
    { "gotoPrevSection", 0x300041 },
    { "gotoNextSection", 0x300040 },
    { "gotoPrevSubSection", 0x300047 },
    { "gotoNextSubSection", 0x300048 },
    { "gotoPrevNote", 0x300045 },
    { "gotoNextNote", 0x300046 },
    { "loopSetToCurrentBar", 0x300054 },
    { "loopSetToCurrentSection", 0x300055 },
    { "loopSetToCurrentSubSection", 0x300057 },
    { "loopSetToCurrentNote", 0x300056 },
    { "zoomIn", 0x300071 },
    { "zoomOut", 0x300072 },
    { "zoomReset", 0x300073 },
    { "scrollLeft", 0x300074 },
    { "scrollRight", 0x300075 },
    { "halveBPM", 0x301020 },
    { "doubleBPM", 0x301021 },
    { "shiftLeftBeats", 0x301022 },
    { "shiftRightBeats", 0x301023 },
    { "editBarTimes", 0x301024 },
    { "editBarsAsFixedBPM", 0x301025 },
    { "modifyBarsInLoop", 0x301026 },
    { "sectionTrackTidyMarkers", 0x301300 },
    { "sectionTrackDeleteAll", 0x301301 },
    { "subSectionTrackTidyMarkers", 0x301302 },
    { "subSectionTrackDeleteAll", 0x301303 },
    { "chordTrackTidyMarkers", 0x301400 },
    { "simplifyChords", 0x301405 },
    { "simplifyChordsDialog", 0x301406 },
    { "chordTrackDeleteAll", 0x301401 },
    { "insertNoteAtPlayhead", 0x301500 },
    { "moveLoopLeft", 0x301800 },
    { "moveLoopRight", 0x301801 },
    { "moveLoopOneBarLeft", 0x301802 },
    { "moveLoopOneBarRight", 0x301803 },
    { "setSpeed_100", 0x301900 },
    { "setSpeed_75", 0x301901 },
    { "setSpeed_50", 0x301902 },
    { "setSpeed_25", 0x301903 },
    { "setSpeed_90", 0x301926 },
    { "setSpeed_80", 0x301927 },
    { "setSpeed_70", 0x301928 },
    { "setSpeed_60", 0x301929 },
    { "setSpeed_40", 0x30192A },
    { "setSpeed_30", 0x30192B },
    { "setSpeed_20", 0x30192C },
    { "setSpeed_10", 0x30192D },
    { "showAudioSettings", 0x200000 },
    { "showAboutWindow", 0x200001 },
    { "showAppSettings", 0x200003 },
    { "showUserGuide", 0x20000F },
    { "showVideosPage", 0x200019 },
    { "showKeyboardHelp", 0x200011 },
    { "computeAll", 0x301004 },
    { "computeBeats", 0x301001 },
    { "computeChords", 0x301002 },
    { "computeKey", 0x301003 },
    { "computeSections", 0x301000 },
    { "movePlayheadToPrevBeat", 0x301905 },
    { "movePlayheadToNextBeat", 0x301906 },
    { "movePlayheadToPrevNudge", 0x301907 },
    { "movePlayheadToNextNudge", 0x301908 },
    { "extendLoopNextSection", 0x30190A },
    { "extendLoopPrevSection", 0x30190B },
    { "extendLoopNextSubSection", 0x301922 },
    { "extendLoopPrevSubSection", 0x301923 },
    { "extendLoopPrevNote", 0x30191E },
    { "extendLoopNextNote", 0x30191F },
    { "extendLoopNextBar", 0x30190E },
    { "extendLoopPrevBar", 0x30190F },
    { "extendLoopNextBeat", 0x301910 },
    { "extendLoopPrevBeat", 0x301911 },
    { "extendLoopNextNudge", 0x301912 },
    { "extendLoopPrevNudge", 0x301913 },
    { "reduceLoopNextSection", 0x301914 },
    { "reduceLoopPrevSection", 0x301915 },
    { "reduceLoopNextSubSection", 0x301924 },
    { "reduceLoopPrevSubSection", 0x301925 },
    { "reduceLoopPrevNote", 0x301920 },
    { "reduceLoopNextNote", 0x301921 },
    { "reduceLoopNextBar", 0x301918 },
    { "reduceLoopPrevBar", 0x301919 },
    { "reduceLoopNextBeat", 0x30191A },
    { "reduceLoopPrevBeat", 0x30191B },
    { "reduceLoopNextNudge", 0x30191C },
    { "reduceLoopPrevNudge", 0x30191D },
    { "showWaveformView", 0x200014 },
    { "showStemsView", 0x200015 },
    { "showPitchView", 0x200016 },
    { "showSongSheetView", 0x20001B },
    { "viewContinuousScroll", 0x20001F },
    { "viewJumpScroll", 0x20001E },
    { "viewNoScroll", 0x200020 },
    { "showToolsPanel", 0x200017 },
    { "showAnalyzersPanel", 0x200018 },
    { "showSongSheetOptionsDialog", 0x20001D },
    { "editSongInfo", 0x200100 },
    { "windowToFront", 0x200021 },
    { "keyTrainerPrev", 0x300108 },
    { "keyTrainerNext", 0x300109 },
    { "phraseTrainerPrev", 0x300106 },
    { "phraseTrainerNext", 0x300107 },
    { "clickPlaysChords", 0x30140A },
    { "autoPlayChords", 0x30140B },
    { "incSpeed1Bpm", 0x302100 },
    { "incSpeed5Bpm", 0x302101 },
    { "decSpeed1Bpm", 0x302102 },
    { "decSpeed5Bpm", 0x302103 },
    { "showTimeSignatureTrack", 0x200007 },
    { "showSectionTrack", 0x200008 },
    { "showSubSectionTrack", 0x200012 },
    { "showChordTrack", 0x200009 },
    { "showNoteTrack", 0x20000A },
    { "showExtControllerTrack", 0x20000B },
    { "showLyricTrack", 0x20001A },
    { "showSidePanel", 0x200004 },
    { "dockSidePanel", 0x200005 },
    { "showTimeInSecs", 0x300051 },
    { "showTimeInBars", 0x300052 },
    { "enableSnapToGrid", 0x300070 },
    { "showGridToggle", 0x300110 },
    { "checkForNewVersion", 0x20000C },
};

// Both ends are included, so a single id is written with first equal to last.
struct IdRange
{
    juce::CommandID first, last;
};

// Membership here, not the command's name, decides how fire treats an id: togglePlaying, 0x300030,
// is in no range and acts as a trigger, while loopSetToCurrentBar, 0x300054, takes a state.
// 0x300053 falls in the gap between two ranges. Some ranges also cover ids that have no name
// above, such as 0x300105.
constexpr IdRange toggleCommandRanges[] = {
    { 0x200004, 0x20000b }, { 0x200012, 0x200012 }, { 0x20001a, 0x20001a }, { 0x20001c, 0x20001c },
    { 0x300050, 0x300052 }, { 0x300054, 0x300057 }, { 0x300070, 0x300070 }, { 0x300100, 0x300105 },
    { 0x300110, 0x300110 }, { 0x301005, 0x301005 }, { 0x30140a, 0x30140c }, { 0x301904, 0x301904 },
    { 0x305000, 0x305001 }, { 0x305014, 0x305019 }, { 0x30501d, 0x305022 },
};
} // namespace detail

OscCommandNames::OscCommandNames()
{
    table.reserve (std::size (detail::oscCommandRows));
    for (const auto& row : detail::oscCommandRows)
    {
        // emplace keeps the first row when a name appears twice, so the second id would be
        // unreachable by name. The assertion reports this in a debug build; the attribute quiets
        // the unused variable where the assertion compiles away.
        [[maybe_unused]] const auto added = table.emplace (juce::String (row.name), row.id).second;
        jassert (added);
    }
}

std::optional<juce::CommandID> OscCommandNames::find (const juce::String& name) const
{
    if (const auto found = table.find (name); found != table.end())
        return found->second;
    return std::nullopt;
}

bool OscCommandNames::isToggleCommand (juce::CommandID id) noexcept
{
    for (const auto& range : detail::toggleCommandRanges)
        if (id >= range.first && id <= range.last)
            return true;
    return false;
}

// Returns true only when invoke accepted the command; false covers a refused state, a message that
// asks for nothing and a command that cannot run now.
bool OscCommandNames::fire (juce::ApplicationCommandManager& commands, juce::CommandID id,
                            const juce::OSCMessage& message)
{
    const auto hasArgument = !message.isEmpty();
    // Rounded to the nearest integer with halves to even: 0.4 and 0.5 give 0 and mean off, 0.6 and
    // -1 mean on. A missing argument also gives 0, which is why hasArgument is kept apart.
    const auto state = OscArguments::asInt (message, 0) != 0;

    // A state that is no number says neither on nor off: it switches nothing.
    if (hasArgument && !OscArguments::isNumberAt (message, 0))
    {
        juce::Logger::writeToLog ("- OSC command " + message.getAddressPattern().toString() +
                                  " refused: its state is not a number");
        return false;
    }

    if (isToggleCommand (id))
    {
        // Without an argument a toggle goes through only if its address contains "toggle" in upper
        // or lower case, and the state passed on is then false; "/loopEnable" with no argument
        // invokes nothing.
        if (hasArgument || message.getAddressPattern().toString().toLowerCase().contains ("toggle"))
            return invoke (commands, id, state);
        return false;
    }

    // A button that sends 1 when pressed and 0 when released fires the command once, on the press.
    if (!hasArgument || state)
        return invoke (commands, id, std::nullopt);
    return false;
}

bool OscCommandNames::invoke (juce::ApplicationCommandManager& commands, juce::CommandID id,
                              std::optional<bool> explicitState)
{
    juce::ApplicationCommandInfo info (id);
    // This call also fills info with the target's current flags, so the disabled test below must
    // follow it.
    const auto* target = commands.getTargetForCommand (id, info);
    if (target == nullptr || (info.flags & juce::ApplicationCommandInfo::isDisabled) != 0)
        return false;

    juce::ApplicationCommandTarget::InvocationInfo invocation (id);
    invocation.invocationMethod = juce::ApplicationCommandTarget::InvocationInfo::direct;
    if (explicitState.has_value())
    {
        // The on or off state travels in isKeyDown; the method value, cast because it is not one
        // of the framework's own enumerators, marks the invocation as one that carries a state.
        invocation.invocationMethod =
            (juce::ApplicationCommandTarget::InvocationInfo::InvocationMethod) explicitStateInvocation;
        invocation.isKeyDown = *explicitState;
    }
    // Asynchronous: true means the command was queued, not that it has run.
    return commands.invoke (invocation, true);
}
