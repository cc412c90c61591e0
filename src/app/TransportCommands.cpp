/*
 * Carries out playback, navigation, loop and speed commands by reading the beat, note and section
 * models and changing the transport and dsp models. Calls enter through perform: combined ids go
 * back to the host as a plainer command, navigation ids become a jump target, presets become a
 * speed, and the rest go through a switch. Starting playback passes the device, song end and empty
 * loop checks, then either hands a count-in to the host or sets the play state. Loop edits copy
 * the inner loop region, let a helper move one edge, and store the result through setLoop if
 * enough length is left. Playing and looping both write lastPlayheadStartTime, the place
 * playFromLast returns to.
 */
#include "app/TransportCommands.h"

#include "app/CommandIDs.h"
#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/TransportModel.h"
#include "document/UserDialogs.h"
#include "models/BeatsDataModel.h"

#include <cmath>

namespace TransportCommandsDetail
{
using ID = CommandIDs;

// Two times this close are the same place (the models' own tolerance).
constexpr double sameTime = 1.0e-5;

// How far "Goto next beat" searches for a beat after the playhead before it gives up.
constexpr int maxBeatSteps = 64;

// Ties a command to the factor that perform passes to setSpeed, where 1.0 plays at the song's own
// tempo.
struct SpeedPreset
{
    juce::CommandID id;
    float speed;
};

// Both handles and perform search this table by id, so a new preset needs just a new row here, and
// the order of the rows does not matter.
constexpr SpeedPreset speedPresets[] {
    { ID::setSpeed100, 1.0f }, { ID::setSpeed75, 0.75f }, { ID::setSpeed50, 0.5f }, { ID::setSpeed25, 0.25f },
    { ID::setSpeed90, 0.9f },  { ID::setSpeed80, 0.8f },  { ID::setSpeed70, 0.7f }, { ID::setSpeed60, 0.6f },
    { ID::setSpeed40, 0.4f },  { ID::setSpeed30, 0.3f },  { ID::setSpeed20, 0.2f }, { ID::setSpeed10, 0.1f },
};

// perform sends these ids to getJumpTarget and does not reach its own switch for them. An id added
// here also needs a case in getJumpTarget, or it counts as handled without moving the playhead.
constexpr juce::CommandID navigationCommands[] {
    ID::gotoStart,          ID::gotoEnd,
    ID::gotoNextBar,        ID::gotoPreviousBar,
    ID::gotoPreviousBeat,   ID::gotoNextBeat,
    ID::gotoNextSection,    ID::gotoPreviousSection,
    ID::gotoNextSubSection, ID::gotoPreviousSubSection,
    ID::gotoPreviousNote,   ID::gotoNextNote,
    ID::nudgeBackward,      ID::nudgeForward,
};

// Commands that move the playhead forward: a target that is not after the playhead is no target.
constexpr juce::CommandID forwardCommands[] {
    // gotoEnd and nudgeForward are left out, so the check does not apply to them: from a playhead
    // beyond the song length, gotoEnd may still jump back.
    ID::gotoNextBar, ID::gotoNextBeat, ID::gotoNextSection, ID::gotoNextSubSection, ID::gotoNextNote,
};

// Commands that move the playhead back: a target after the playhead (the first beat, from the intro
// before it) is no target.
constexpr juce::CommandID backwardCommands[] {
    // gotoStart is left out because it may move forward: with looping on and the playhead before
    // the loop, its target is the loop start.
    ID::gotoPreviousBar, ID::gotoPreviousBeat, ID::gotoPreviousSection, ID::gotoPreviousSubSection,
    ID::gotoPreviousNote,
};

// Ids that handles accepts besides the presets and the navigation commands. Each needs either a
// case in perform's switch or a row in combinedCommands; with neither it would reach the default
// case and still be reported as handled.
constexpr juce::CommandID otherCommands[] {
    ID::playResume,
    ID::startPlaying,
    ID::pausePlaying,
    ID::playFromLast,
    ID::setLastPlayFrom,
    ID::gotoPreviousNoteOrSubSection,
    ID::gotoNextNoteOrSubSection,
    ID::toggleLoop,
    ID::loopBar,
    ID::loopSection,
    ID::loopSubSection,
    ID::loopBetweenNotes,
    ID::loopNoteOrSubSection,
    ID::moveLoopLeftByAtEnd,
    ID::moveLoopRightByAtEnd,
    ID::moveLoopOneBarLeft,
    ID::moveLoopOneBarRight,
    ID::expandLoopStartToPreviousBar,
    ID::expandLoopEndToNextBar,
    ID::reduceLoopStartToNextBar,
    ID::reduceLoopEndToPreviousBar,
    ID::expandLoopStartToPreviousSection,
    ID::expandLoopEndToNextSection,
    ID::reduceLoopStartToNextSection,
    ID::reduceLoopEndToPreviousSection,
    ID::expandLoopStartToPreviousSubSection,
    ID::expandLoopEndToNextSubSection,
    ID::reduceLoopStartToNextSubSection,
    ID::reduceLoopEndToPreviousSubSection,
    ID::expandLoopStartToPreviousNote,
    ID::expandLoopEndToNextNote,
    ID::reduceLoopStartToNextNote,
    ID::reduceLoopEndToPreviousNote,
    ID::expandLoopStartBitBackward,
    ID::expandLoopEndBitForward,
    ID::reduceLoopStartBitForward,
    ID::reduceLoopEndBitBackward,
    ID::expandLoopStartToPreviousNoteOrSubSection,
    ID::expandLoopEndToNextNoteOrSubSection,
    ID::reduceLoopStartToNextNoteOrSubSection,
    ID::reduceLoopEndToPreviousNoteOrSubSection,
    ID::speedUp1Bpm,
    ID::speedUp5Bpm,
    ID::speedDown1Bpm,
    ID::speedDown5Bpm,
};

// Takes the array by reference so that its length is deduced from the table, which keeps callers
// free of a separate count.
template<size_t n>
bool contains (const juce::CommandID (&ids)[n], juce::CommandID id)
{
    return std::find (std::begin (ids), std::end (ids), id) != std::end (ids);
}

/** The combined commands and the command each runs when the A,S,D keys work on notes / sub-sections. */
struct CombinedCommand
{
    // id is the command that arrives; perform passes one of the other two to the host, depending
    // on doAsdKeysControlNotes.
    juce::CommandID id, onNotes, onSubSections;
};

// The second and third columns hold plain commands, none of which appears in the first column, so
// a replacement is not itself looked up into yet another command.
constexpr CombinedCommand combinedCommands[] {
    { ID::gotoPreviousNoteOrSubSection, ID::gotoPreviousNote, ID::gotoPreviousSubSection },
    { ID::gotoNextNoteOrSubSection, ID::gotoNextNote, ID::gotoNextSubSection },
    { ID::loopNoteOrSubSection, ID::loopBetweenNotes, ID::loopSubSection },
    { ID::expandLoopStartToPreviousNoteOrSubSection, ID::expandLoopStartToPreviousNote,
      ID::expandLoopStartToPreviousSubSection },
    { ID::expandLoopEndToNextNoteOrSubSection, ID::expandLoopEndToNextNote, ID::expandLoopEndToNextSubSection },
    { ID::reduceLoopStartToNextNoteOrSubSection, ID::reduceLoopStartToNextNote, ID::reduceLoopStartToNextSubSection },
    { ID::reduceLoopEndToPreviousNoteOrSubSection, ID::reduceLoopEndToPreviousNote,
      ID::reduceLoopEndToPreviousSubSection },
};

// Returns a pointer into the constant table, which the caller must not free, or null when the id
// is not a combined command.
const CombinedCommand* findCombinedCommand (juce::CommandID id)
{
    for (const auto& command : combinedCommands)
        if (command.id == id)
            return &command;

    return nullptr;
}
} // namespace TransportCommandsDetail

// notes, sections and dsp are pointers that may be null, and the methods allow for their absence.
// transport, beats and host are used without such a test and must outlive this object wherever
// they are held by reference.
TransportCommands::TransportCommands (const Models& models, Host& commandHost)
    : transport (models.transport)
    , beats (models.beats)
    , notes (models.notes)
    , sections (models.sections)
    , dsp (models.dsp)
    , host (commandHost)
{
}

// Answers from the tables alone, without looking at the state of the song or the player. Combined
// commands are found through otherCommands, so they have to be listed there as well as in
// combinedCommands.
bool TransportCommands::handles (juce::CommandID commandID)
{
    using namespace TransportCommandsDetail;

    for (const auto& preset : speedPresets)
        if (preset.id == commandID)
            return true;

    return contains (navigationCommands, commandID) || contains (otherCommands, commandID);
}

//==============================================================================
bool TransportCommands::perform (juce::CommandID commandID, std::optional<bool> explicitState)
{
    JUCE_ASSERT_MESSAGE_THREAD
    using namespace TransportCommandsDetail;

    // False means the id does not belong here. From this point on the result is true even if the
    // command finds nothing to do, for example a jump without a target.
    if (!handles (commandID))
        return false;

    // Has to come before the switch, which has no cases for the combined ids and would drop them
    // in its default branch.
    if (const auto* combined = findCombinedCommand (commandID))
    {
        host.invokeLater (host.doAsdKeysControlNotes() ? combined->onNotes : combined->onSubSections);
        return true;
    }

    if (contains (navigationCommands, commandID))
    {
        // An empty target leaves the playhead where it is; the command still counts as handled.
        if (const auto target = getJumpTarget (commandID))
            transport.setPlayheadTime (*target, nullptr, true);

        return true;
    }

    for (const auto& preset : speedPresets)
    {
        if (preset.id == commandID)
        {
            setSpeed (preset.speed);
            return true;
        }
    }

    switch (commandID)
    {
        case ID::playResume:
            playResume();
            break;
        case ID::startPlaying:
            startPlaying();
            break;
        case ID::pausePlaying:
            // The test keeps the noAudio and noDevice states from being overwritten with stopped.
            if (isPlaying())
                transport.setPlayState ((int) PlayState::stopped);
            break;
        case ID::playFromLast:
            playFromLast();
            break;
        case ID::setLastPlayFrom:
            // The mark is stored before playFromLast reads it, so a stopped player starts from the
            // current playhead. During playback just the mark changes and the song plays on
            // undisturbed.
            transport.lastPlayheadStartTime = getPlayheadTime();
            if (transport.playState.get() == PlayState::stopped)
                playFromLast();
            break;
        case ID::toggleLoop:
            toggleLoop (explicitState);
            break;
        case ID::loopBar:
            loopRange (getCurrentBarRange(), explicitState);
            break;
        case ID::loopSection:
            loopRange (getCurrentSectionRange (false), explicitState);
            break;
        case ID::loopSubSection:
            loopRange (getCurrentSectionRange (true), explicitState);
            break;
        case ID::loopBetweenNotes:
            loopRange (getCurrentNoteRange(), explicitState);
            break;
        case ID::moveLoopLeftByAtEnd:
        case ID::moveLoopRightByAtEnd:
            // The two ids share one call, and the comparison gives the direction: true for right,
            // false for left.
            transport.stepLoop (commandID == ID::moveLoopRightByAtEnd);
            break;
        case ID::moveLoopOneBarLeft:
        case ID::moveLoopOneBarRight:
            transport.stepLoopBy (commandID == ID::moveLoopOneBarRight, TransportModel::barStepKind);
            break;
        case ID::expandLoopStartToPreviousBar:
        case ID::expandLoopEndToNextBar:
        case ID::reduceLoopStartToNextBar:
        case ID::reduceLoopEndToPreviousBar:
            // The unit picks the helper, while the id still has to be passed on because it says
            // which edge moves and which way.
            editLoop (commandID, LoopUnit::bars);
            break;
        case ID::expandLoopStartToPreviousSection:
        case ID::expandLoopEndToNextSection:
        case ID::reduceLoopStartToNextSection:
        case ID::reduceLoopEndToPreviousSection:
            editLoop (commandID, LoopUnit::sections);
            break;
        case ID::expandLoopStartToPreviousSubSection:
        case ID::expandLoopEndToNextSubSection:
        case ID::reduceLoopStartToNextSubSection:
        case ID::reduceLoopEndToPreviousSubSection:
            editLoop (commandID, LoopUnit::subSections);
            break;
        case ID::expandLoopStartToPreviousNote:
        case ID::expandLoopEndToNextNote:
        case ID::reduceLoopStartToNextNote:
        case ID::reduceLoopEndToPreviousNote:
            editLoop (commandID, LoopUnit::notes);
            break;
        case ID::expandLoopStartBitBackward:
        case ID::expandLoopEndBitForward:
        case ID::reduceLoopStartBitForward:
        case ID::reduceLoopEndBitBackward:
            editLoop (commandID, LoopUnit::pixels);
            break;
        case ID::speedUp1Bpm:
            stepSpeedByBpm (1);
            break;
        case ID::speedUp5Bpm:
            stepSpeedByBpm (5);
            break;
        case ID::speedDown1Bpm:
            stepSpeedByBpm (-1);
            break;
        case ID::speedDown5Bpm:
            stepSpeedByBpm (-5);
            break;
        default:
            break;
    }

    return true;
}

//==============================================================================
bool TransportCommands::isPlaying() const
{
    return transport.playState.get() == PlayState::playing;
}

double TransportCommands::getPlayheadTime() const
{
    return transport.playheadTime.get();
}

double TransportCommands::getSongLength() const
{
    return beats.audioLength.get();
}

juce::Range<float> TransportCommands::limitToSong (juce::Range<float> range) const
{
    // The transport keeps loop regions inside the song the same way.
    const auto start = juce::jmax (range.getStart(), 0.0f);
    // The outer maximum keeps the end from falling before the start. In a song of 100 s, the range
    // -2 to 105 becomes 0 to 100, while 110 to 120 becomes the empty range at 110.
    return { start, juce::jmax (juce::jmin ((float) getSongLength(), range.getEnd()), start) };
}

//==============================================================================
void TransportCommands::playResume()
{
    // Works as a toggle between playing and stopped. Without audio there is nothing to toggle, so
    // the command does nothing.
    switch (transport.playState.get())
    {
        case PlayState::noAudio:
            break;
        case PlayState::playing:
            transport.setPlayState ((int) PlayState::stopped);
            break;
        case PlayState::stopped:
        case PlayState::noDevice:
            // Without a usable device, play must still reach the device check, which tries to get
            // the device back and otherwise opens its settings.
            startPlaying();
            break;
    }
}

// Jumps to the stored start time and, if the player is stopped, starts it. A player that is
// already running just continues from the new place.
void TransportCommands::playFromLast()
{
    // The jump comes first because startPlaying may take the playhead as the new start time; in
    // the other order it would overwrite the stored one before it was used.
    transport.setPlayheadTime (transport.lastPlayheadStartTime.get(), nullptr, false);

    if (transport.playState.get() == PlayState::stopped)
        startPlaying();
}

// Starts from stopped or tries to recover a missing device; in the other states it does nothing.
// Each check that refuses playback comes before the playhead and the start time are touched, so a
// refused start leaves both as they were.
void TransportCommands::startPlaying()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto state = transport.playState.get();

    // noDevice is let through on purpose of reaching the recovery at the end of this method;
    // playing and noAudio leave here.
    if (state != PlayState::stopped && state != PlayState::noDevice)
        return;

    // Either sign of a missing device, from the host or from the play state, leads to the recovery
    // below.
    if (host.hasAudioDevice() && state != PlayState::noDevice)
    {
        // At the song end there is nothing left to play, unless playback goes back into the loop
        // or to where the last playback started.
        if (host.isPlayerAtEnd() && !transport.isLooping.get() && !transport.spacebarPlaysFromLast)
            return;

        if (transport.isLoopingOverEmptyLoop())
        {
            // Without an AppContext instance the message is skipped, but playback is still
            // refused.
            if (auto* context = AppContext::getInstance())
                context->getUserDialogs().showInformation (
                    juce::translate ("Empty Loop"),
                    juce::translate ("Playback did not start: the loop holds no part of the song, so there is "
                                     "nothing to repeat. Switch looping off, or set a loop over part of the song, "
                                     "and play again."),
                    juce::translate ("OK"));
            return;
        }

        // Brings playhead and start time together: one branch moves the playhead to the mark, the
        // other moves the mark to the playhead. This must precede the count-in, which reads the
        // playhead and then shifts it slightly ahead of the beat, a shift that must not end up in
        // the mark.
        if (transport.spacebarPlaysFromLast)
            transport.setPlayheadTime (transport.lastPlayheadStartTime.get(), nullptr, false);
        else
            transport.lastPlayheadStartTime = getPlayheadTime();

        startPlayingWithCountIn();
        return;
    }

    juce::Logger::writeToLog ("Command play: No audio device");

    // The settings open just when the device could not be restored. After a successful restore
    // this method returns without starting playback itself.
    if (!host.restoreAudioDevice())
        host.showAudioSettings (juce::translate ("Audio device was lost - Please reconnect"));
}

// Ends in one of two ways: the host receives a count-in request and the play state is left alone
// here, or the state is set to playing at once. The second way also serves when no request could
// be built.
void TransportCommands::startPlayingWithCountIn()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (transport.playState.get() == PlayState::noAudio)
        return;

    const auto settings = host.getCountInSettings();

    // A count-in needs its settings, a song that is already analysed and at least two bar lines,
    // since a single line does not bound a bar.
    if (settings.has_value() && !host.doesSongNeedAnalysis() && beats.getBeatTimings()->bars.size() >= 2)
    {
        if (const auto request = makeCountInRequest (*settings))
        {
            host.startCountIn (*request);
            return;
        }
    }

    transport.setPlayState ((int) PlayState::playing);
}

// Works out the count-in for the playhead's place in its bar. Although const, it moves the
// transport's playhead when it succeeds; the empty result is returned before that move, so
// playback without a count-in starts from an untouched playhead.
std::optional<CountInRequest> TransportCommands::makeCountInRequest (const CountInSettings& settings) const
{
    const auto timings = beats.getBeatTimings();
    auto t = getPlayheadTime();

    // Looping, playback from the loop's end or beyond it goes back to the loop's start at once:
    // that is where the song is heard from, so that is what is counted in.
    if (const auto loop = transport.loopRegion.get(); transport.isLooping.get() && t >= (double) loop.getEnd())
        t = (double) loop.getStart();

    // Beats count from 1 within their bar. getBarBeatAt fills in these three values, and a tempo
    // left at 0 is rejected further down.
    int bar = 0, beat = 1;
    float tempo = 0.0f;
    beats.getBarBeatAt (t, bar, beat, tempo);

    const auto signature = beats.getTimeSignatureAt (t);
    // At least one beat per bar keeps the overflow test and the click count below meaningful.
    const auto numerator = juce::jmax (1, signature.numerator);
    const auto* signatures = beats.getTimeSignatureModel();
    auto beatTime = barBeatToTime (*timings, signatures, bar, beat);

    // A negative time marks a beat that cannot be started from, so the following beat is tried
    // once. After beat 4 of a 4/4 bar 7, beat becomes 5, which is more than 4, and the search
    // moves to bar 8, beat 1.
    if (beatTime < 0.0)
    {
        if (++beat > numerator)
        {
            ++bar;
            beat = 1;
        }

        beatTime = barBeatToTime (*timings, signatures, bar, beat);
    }

    // Without a dsp model the song counts as playing at its own tempo.
    const auto speed = dsp != nullptr ? (double) dsp->speed.get() : 1.0;

    // Past the last bar line there is no tempo to count in with; playback then starts at once.
    if (!(tempo > 0.0f) || !(speed > 0.0) || beatTime < 0.0)
        return std::nullopt;

    // Comes after the last early return, so the playhead moves just when a request will be handed
    // out. It lands countInLead before the beat that the count-in leads up to.
    transport.setPlayheadTime (beatTime - countInLead, nullptr, false);

    // The song's tempo counts quarter notes; the count-in clicks the beats its bar counts (eighths
    // in 6/8, halves in 2/2), so that its bars last as long as the song's.
    const auto beatTempo = (double) tempo * juce::jmax (1, signature.denominator) / 4.0;

    CountInRequest request;
    request.bars = settings.bars;
    request.beatsPerBar = numerator;
    request.beatInBar = beat;
    request.tempo = beatTempo;
    // Playback speed stretches the beats. For 6/8 at a tempo of 120, beatTempo is 120 * 8 / 4 =
    // 240; at half speed a beat lasts 60 / (0.5 * 240) = 0.5 s.
    request.secondsPerBeat = 60.0 / (speed * beatTempo);
    // The lower limit of 1 also protects the division in the next line.
    request.subdivision = juce::jmax (1, settings.subdivision);
    request.secondsPerClick = request.secondsPerBeat / request.subdivision;
    // Counts the full bars plus the beats of the current bar that come before the starting beat.
    // Two bars of 4/4 leading to beat 3 with subdivision 2 give 2 * (3 + 2 * 4 - 1) = 20 clicks,
    // that is ten beats.
    request.clickCount = request.subdivision * (beat + settings.bars * numerator - 1);
    return request;
}

//==============================================================================
std::optional<double> TransportCommands::getJumpTarget (juce::CommandID commandID) const
{
    using namespace TransportCommandsDetail;

    // Finds where a navigation command leads without moving anything. Each case may leave the
    // target empty, and the tests after the switch discard answers that do not fit the command's
    // direction.
    const auto t = getPlayheadTime();
    // During playback the playhead has already run past the place it last jumped to, so a backward
    // search from it would find that same place again. With a look-back of 0.5 s, a playhead at
    // 10.2 s just after a bar line at 10.0 s searches from 9.7 s and reaches the bar before.
    const auto lookBack = isPlaying() ? t - playingLookBack : t;
    // These four flags guard the model queries below; a command whose data is missing ends with an
    // empty target.
    const auto hasBeats = !beats.getBeatTimings()->bars.empty();
    const auto hasNotes = notes != nullptr && notes->getState().getNumChildren() > 0;
    const auto hasSections = sections != nullptr && sections->getNumSections() > 0;
    const auto hasSubSections = sections != nullptr && sections->getNumSubSections() > 0;

    std::optional<double> target;

    switch (commandID)
    {
        case ID::gotoStart:
        {
            const auto loopStart = (double) transport.loopRegion.get().getStart();
            // The first press goes to the loop start and the next one to the song start. With a
            // loop from 12 s, a playhead at 30 s goes to 12 s, and from 12 s to 0.
            target = transport.isLooping.get() && std::abs (t - loopStart) > sameTime ? loopStart : 0.0;
            break;
        }
        case ID::gotoEnd:
            target = getSongLength();
            break;
        case ID::gotoNextBar:
            if (hasBeats)
                target = beats.getNextBarTime (t);
            break;
        case ID::gotoPreviousBar:
            if (hasBeats)
                target = beats.getPreviousBarTime (lookBack);
            break;
        case ID::gotoPreviousBeat:
            if (hasBeats)
                target = beats.getPreviousBeatTime (lookBack);
            break;
        case ID::gotoNextBeat:
        {
            if (!hasBeats)
                break;

            // While playing the search starts before the playhead; at tempi with beats shorter than
            // that look-back the beat found can lie behind the playhead, so it walks on from there.
            auto next = beats.getNextBeatTime (lookBack);

            // Stops at the first beat after the playhead; the step limit bounds the walk if the
            // beats do not get there.
            for (int i = 0; i < maxBeatSteps && next <= t; ++i)
            {
                const auto after = beats.getNextBeatTime (next);

                // A beat that does not lie later means the model has no further one. The walk
                // ends, and a result still not after the playhead is discarded below.
                if (!(after > next))
                    break;

                next = after;
            }

            target = next;
            break;
        }
        case ID::gotoNextSection:
            if (hasSections)
                target = sections->getSectionEndAt (t);
            break;
        case ID::gotoPreviousSection:
            if (hasSections)
                target = sections->getSectionStartAt (lookBack);
            break;
        case ID::gotoNextSubSection:
            if (hasSubSections)
                target = sections->getSubSectionEndAt (t);
            break;
        case ID::gotoPreviousSubSection:
            if (hasSubSections)
                target = sections->getSubSectionStartAt (lookBack);
            break;
        case ID::gotoPreviousNote:
            if (hasNotes)
                target = notes->getPreviousMarkerTime (lookBack, true);
            break;
        case ID::gotoNextNote:
            if (hasNotes)
                target = notes->getNextMarkerTime (t);
            break;
        case ID::nudgeBackward:
        case ID::nudgeForward:
        {
            const auto pixel = host.getPixelDuration();

            // Written as a negated comparison so that a NaN duration is refused along with zero
            // and negative ones.
            if (!hasBeats || !(pixel > 0.0))
                break;

            // Playback carries the playhead forward, so a backward nudge is doubled while playing.
            // With a pixel of 0.01 s, 5.00 s becomes 4.98 s when playing and 4.99 s when stopped.
            target = commandID == ID::nudgeForward ? t + pixel : t - (isPlaying() ? 2.0 * pixel : pixel);
            break;
        }
        default:
            break;
    }

    // A negative answer is treated as no target. nudgeBackward is exempt because its target is
    // computed rather than looked up, and near the song start it may fall slightly below 0.
    if (target.has_value() && *target < 0.0 && commandID != ID::nudgeBackward)
        return std::nullopt;

    // In the last bar, section, sub-section or after the last note the models answer a time at or
    // before the playhead; a "next" command then stays where it is.
    if (target.has_value() && contains (forwardCommands, commandID) && !(*target > t))
        return std::nullopt;

    // Unlike the forward test, this one lets a target equal to the playhead through.
    if (target.has_value() && contains (backwardCommands, commandID) && *target > t)
        return std::nullopt;

    return target;
}

//==============================================================================
juce::Range<float> TransportCommands::getCurrentBarRange() const
{
    // Gives the bar that holds the playhead, or the empty range at the playhead when no complete
    // bar can be found. The iterators below point into this timings object, so it has to stay
    // alive until the result is built.
    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;
    const auto t = (float) getPlayheadTime();

    if (bars.size() < 2)
        return { t, t };

    auto start = findBarAtTime (*timings, getPlayheadTime());
    // The search for the next bar line is skipped when no bar was found, since the end iterator is
    // not a valid starting point.
    auto next = start != bars.end() ? findNextBarStart (bars, start) : bars.end();

    if (next == bars.end())
        return { t, t };

    // A bar that lies almost wholly before the song (a pick-up bar before 0 s) would leave a loop of
    // a few milliseconds inside it; a loop is never shorter than one beat, so the next bar is taken.
    const auto beatsInBar = juce::jmax (1, beats.getBeatsPerBarAt ((double) start->time));
    const auto beat = (next->time - start->time) / (float) beatsInBar;

    // Compares the part of the bar after 0 s with one beat. A 4/4 bar from -1.98 to 0.02 s has
    // beats of 0.5 s but just 0.02 s inside the song, so the bar starting at 0.02 s is used
    // instead.
    if (next->time - juce::jmax (0.0f, start->time) < beat)
    {
        // If no complete bar follows, the short one is kept.
        if (const auto following = findNextBarStart (bars, next); following != bars.end())
        {
            start = next;
            next = following;
        }
    }

    return { start->time, next->time };
}

// The range runs from one note's start to the next note's start, not to the end of the note
// itself. Without notes it is empty.
juce::Range<float> TransportCommands::getCurrentNoteRange() const
{
    if (notes == nullptr || notes->getState().getNumChildren() == 0)
        return {};

    const auto t = getPlayheadTime();
    const auto index = notes->getMarkerIndexAt (t);
    const auto count = notes->getState().getNumChildren();
    // With an index of -1, the range runs from 0 to the start of the first note, because index + 1
    // is then 0. For the last note it runs to the song end.
    const auto start = index >= 0 ? notes->getMarkerRange (index).getStart() : 0.0f;
    const auto end = index + 1 < count ? notes->getMarkerRange (index + 1).getStart() : (float) getSongLength();
    // Keeps the range from turning backwards when the last note starts beyond the song length.
    return { start, juce::jmax (start, end) };
}

// Without a sections model the result is the empty range at 0.
juce::Range<float> TransportCommands::getCurrentSectionRange (bool subSection) const
{
    if (sections == nullptr)
        return {};

    const auto t = getPlayheadTime();
    return subSection ? sections->getSubSection (sections->getSubSectionIndexAt (t))
                      : sections->getSectionRange (sections->getSectionIndexAt (t));
}

// Replaces the loop and switches looping on. An end before the start gives an empty loop at a. The
// start time moves along, so playFromLast begins at the loop start.
void TransportCommands::setLoop (float a, float b)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const juce::Range<float> loop { a, juce::jmax (a, b) };

    transport.setLoopRegion (loop, nullptr);
    transport.setLoopInnerRegion (loop, nullptr);
    // Comes after both regions are set, so looping is not switched on over the previous loop.
    transport.setLooping (true, nullptr);
    transport.lastPlayheadStartTime = (double) a;
}

void TransportCommands::toggleLoop (std::optional<bool> explicitState)
{
    // A first switch-on without any loop gets a default one. buildDefaultLoop may find no bars and
    // leave the region empty; the looping flag is set below either way.
    if (!transport.isLooping.get() && transport.loopRegion.get().isEmpty())
        buildDefaultLoop();

    transport.setLooping (explicitState.value_or (!transport.isLooping.get()), nullptr);
}

// Prepares the regions and the start time but leaves the looping flag to toggleLoop.
void TransportCommands::buildDefaultLoop()
{
    // Four bars from the bar that holds the playhead.
    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;
    const auto t = getPlayheadTime();
    const auto bar = findBarAtTime (*timings, t);

    // Leaves the loop alone if the playhead is in no complete bar. The small tolerance accepts a
    // playhead that lies before the bar line just by rounding, as bar times are converted from a
    // shorter float.
    if (bar == bars.end() || findNextBarStart (bars, bar) == bars.end() || t < (double) bar->time - 1.0e-5)
        return;

    auto last = bar;

    // Near the end of the beats the loop gets shorter. With bar lines every 2 s and the playhead's
    // bar at 10 s, the loop is 10 to 18 s, but 10 to 14 s if the last line is at 14 s.
    for (int i = 0; i < 4; ++i)
    {
        const auto next = findNextBarStart (bars, last);

        if (next == bars.end())
            break;

        last = next;
    }

    const juce::Range<float> loop { bar->time, juce::jmax (bar->time, last->time) };
    transport.setLoopInnerRegion (loop, nullptr);
    transport.setLoopRegion (loop, nullptr);
    transport.lastPlayheadStartTime = (double) loop.getStart();
}

// Sets the given range as the loop, or switches looping off when that loop is already active. The
// comparison uses the range limited to the song, because the stored loop is limited too: a bar
// from -1 to 1 s is kept as 0 to 1 s, and the raw range would not match it on the second press.
void TransportCommands::loopRange (juce::Range<float> range, std::optional<bool> explicitState)
{
    // A second press over an unchanged loop switches looping off.
    const auto wanted =
        explicitState.value_or (!transport.isLooping.get() || transport.loopInnerRegion.get() != limitToSong (range));

    if (wanted)
        setLoop (range.getStart(), range.getEnd());

    // Matters for switching off, as setLoop has already switched looping on. The regions are kept,
    // so toggleLoop can bring the same loop back.
    transport.setLooping (wanted, nullptr);
}

// Moves one edge of the loop by one unit. An accepted edit goes through setLoop, so it also
// switches looping on and moves the stored start time.
void TransportCommands::editLoop (juce::CommandID commandID, LoopUnit unit)
{
    const auto withoutBars = unit == LoopUnit::bars && beats.getBeatTimings()->bars.size() < 2;
    const auto withoutNotes = unit == LoopUnit::notes && (notes == nullptr || notes->getState().getNumChildren() == 0);

    // Missing sections leave the loop unchanged, unlike missing bars or notes. Returning here also
    // lets moveLoopEndBySections use the sections pointer without a test of its own.
    if ((unit == LoopUnit::sections && (sections == nullptr || sections->getNumSections() == 0)) ||
        (unit == LoopUnit::subSections && (sections == nullptr || sections->getNumSubSections() == 0)))
        return;

    // With nothing to edit by, the loop becomes the empty range at the playhead.
    if (withoutBars || withoutNotes)
    {
        // The early return below also guarantees the helpers a bar list with at least two entries
        // and a notes model that holds notes.
        const auto t = (float) getPlayheadTime();
        setLoop (t, t);
        return;
    }

    // The edges are edited as local copies, which the helpers change by reference. The transport
    // sees them just if the edit is accepted at the end.
    const auto inner = transport.loopInnerRegion.get();
    auto start = (double) inner.getStart();
    auto end = (double) inner.getEnd();

    auto moved = false;

    // A helper's edge may land on or beyond the other one, and the length test below then drops
    // the edit. For a loop over the single section from 8 to 10 s, reducing the end gives 8 s and
    // a length of 0, so the loop stays as it was.
    switch (unit)
    {
        case LoopUnit::bars:
            moved = moveLoopEndByBars (commandID, start, end);
            break;
        case LoopUnit::sections:
        case LoopUnit::subSections:
            moved = moveLoopEndBySections (commandID, unit == LoopUnit::subSections, start, end);
            break;
        case LoopUnit::notes:
            moved = moveLoopEndByNotes (commandID, start, end);
            break;
        case LoopUnit::pixels:
            moved = moveLoopEndByPixels (commandID, start, end);
            break;
    }

    // A bar edit must leave more than a sliver of a loop; the others a loop that starts before it ends.
    if (moved && end - start > (unit == LoopUnit::bars ? shortestBarLoop : 0.0))
        setLoop ((float) start, (float) end);
}

// Returns whether an edge has a new place; whether the remaining loop is long enough is left to
// editLoop.
bool TransportCommands::moveLoopEndByBars (juce::CommandID commandID, double& start, double& end) const
{
    using ID = CommandIDs;
    const auto timings = beats.getBeatTimings();
    const auto& bars = timings->bars;

    // Maps the end iterator, meaning no such bar line, to the last bar line. This relies on a list
    // that is not empty, which editLoop has checked, and on beats returning iterators into this
    // same list.
    const auto timeOf = [&bars] (BeatTimings::BarIterator entry)
    { return (double) (entry != bars.end() ? entry->time : bars.back().time); };

    switch (commandID)
    {
        case ID::expandLoopStartToPreviousBar:
            start = timeOf (beats.findPreviousBarStart (start));
            return true;
        case ID::expandLoopEndToNextBar:
        {
            // Past the last bar line (a tail without beats) the next bar is the song end, as for sections.
            const auto next = timeOf (beats.findNextBarStart (end));
            // With the last bar line at 100 s in a song of 103 s, a loop end at 101 s gets 100 as
            // next and so moves to 103 s. The maximum keeps an end that already lies further out
            // from moving back.
            end = next > end ? next : juce::jmax (end, getSongLength());
            return true;
        }
        case ID::reduceLoopStartToNextBar:
        {
            // Without a bar line after the loop start there is nothing to reduce to.
            const auto next = timeOf (beats.findNextBarStart (start));
            const auto found = next > start;
            // start is overwritten even when nothing was found; that has no effect, because
            // editLoop ignores both edges after a false result.
            start = next;
            return found;
        }
        case ID::reduceLoopEndToPreviousBar:
            end = timeOf (beats.findPreviousBarStart (end));
            return true;
        default:
            return false;
    }
}

// Serves sections and sub-sections with the same logic; the flag selects which list the two
// lambdas ask. The caller must have made sure that the chosen list exists and is not empty.
bool TransportCommands::moveLoopEndBySections (juce::CommandID commandID, bool subSections, double& start,
                                               double& end) const
{
    using ID = CommandIDs;

    // The start of the section that holds a time (of the one before, for a time on a section start)
    // and the start of the section after it.
    const auto startAt = [this, subSections] (double time)
    { return (double) (subSections ? sections->getSubSectionStartAt (time) : sections->getSectionStartAt (time)); };
    const auto endAt = [this, subSections] (double time)
    { return (double) (subSections ? sections->getSubSectionEndAt (time) : sections->getSectionEndAt (time)); };

    switch (commandID)
    {
        case ID::expandLoopStartToPreviousSection:
        case ID::expandLoopStartToPreviousSubSection:
            start = startAt (start);
            return true;
        case ID::expandLoopEndToNextSection:
        case ID::expandLoopEndToNextSubSection:
        {
            const auto next = endAt (end);
            // After the last section there is no later start, so the loop is extended to the song
            // end.
            end = next > end ? next : getSongLength();
            return true;
        }
        case ID::reduceLoopStartToNextSection:
        case ID::reduceLoopStartToNextSubSection:
        {
            // In the last sub-section the list answers that sub-section's own start: nothing to reduce to.
            const auto next = endAt (start);
            const auto found = next > start;
            start = next;
            return found;
        }
        case ID::reduceLoopEndToPreviousSection:
        case ID::reduceLoopEndToPreviousSubSection:
            // Drops the last section from a loop that ends on a section start: with sections at 0,
            // 20 and 40 s, a loop end at 40 s moves to 20 s.
            end = startAt (end);
            return true;
        default:
            return false;
    }
}

// Moves an edge to the start of a neighbouring note. It uses the notes pointer untested, relying
// on editLoop to return early when there are no notes.
bool TransportCommands::moveLoopEndByNotes (juce::CommandID commandID, double& start, double& end) const
{
    using ID = CommandIDs;

    switch (commandID)
    {
        case ID::expandLoopStartToPreviousNote:
            start = notes->getPreviousMarkerTime (start, true);
            return true;
        case ID::expandLoopEndToNextNote:
        {
            const auto next = (double) notes->getNextMarkerTime (end);
            // Beyond the last note the loop extends to the song end.
            end = next > end ? next : getSongLength();
            return true;
        }
        case ID::reduceLoopStartToNextNote:
        {
            // Without a note after the loop start there is nothing to reduce to.
            const auto next = (double) notes->getNextMarkerTime (start);
            const auto found = next > start;
            start = next;
            return found;
        }
        case ID::reduceLoopEndToPreviousNote:
            end = notes->getPreviousMarkerTime (end, true);
            return true;
        default:
            return false;
    }
}

bool TransportCommands::moveLoopEndByPixels (juce::CommandID commandID, double& start, double& end) const
{
    using ID = CommandIDs;
    const auto pixel = host.getPixelDuration();

    // Without a usable pixel duration the step has no size, so editLoop is told that nothing
    // moved.
    if (!(pixel > 0.0))
        return false;

    switch (commandID)
    {
        case ID::expandLoopStartBitBackward:
            // No limit is applied here; keeping the region inside the song is left to the
            // transport.
            start -= pixel;
            return true;
        case ID::expandLoopEndBitForward:
            end += pixel;
            return true;
        case ID::reduceLoopStartBitForward:
            start += pixel;
            return true;
        case ID::reduceLoopEndBitBackward:
            // Repeated presses stop before the loop vanishes: with a pixel of 0.05 s, a loop from
            // 4.00 to 4.04 s would end at 3.99 s, and editLoop rejects that.
            end -= pixel;
            return true;
        default:
            return false;
    }
}

//==============================================================================
void TransportCommands::setSpeed (float speed)
{
    // Without a dsp model the speed commands have no effect, though perform still reports them as
    // handled.
    if (dsp != nullptr)
        dsp->setSpeed (speed, nullptr);
}

void TransportCommands::stepSpeedByBpm (int bpm)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const auto tempo = (double) beats.bpm.get();

    // Without a tempo a step in beats per minute means nothing (and would divide by zero).
    if (dsp == nullptr || !(tempo > 0.0) || !std::isfinite (tempo))
        return;

    // The step applies to the tempo as heard, not to the speed factor. At a song tempo of 120 and
    // speed 0.75 the song is heard at 90; a step of 5 gives 95 / 120, about 0.792.
    auto speed = ((double) dsp->speed.get() * tempo + (double) bpm) / tempo;

    // The speed is stored as a float, so stepping down and up again can miss 1.0 by a rounding
    // error. Snapping brings back exactly the original speed.
    if (std::abs (speed - 1.0) < 1.0e-5)
        speed = 1.0;

    setSpeed ((float) speed);
}
