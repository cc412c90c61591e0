/*
 * Keeps the song's stem tracks as children of a value tree, in step with the mixer that plays
 * them. A new mixer first has its tracks matched with the stored ones by name, then receives their
 * settings, and only then are stems switched on and listeners told. The setters run on the message
 * thread, store a value before they report it, and mostly leave an unchanged one alone. Solo is no
 * setting of its own in the tree: it is the index soloTrack plus mutes on the other tracks, so
 * mute, hide and rebuild all have to look after it.
 */
#include "stems/StemsDataModel.h"

#include "audio/MultiMixer.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/MarkerLabelSets.h"
#include "document/SongDocumentServices.h"
#include "jobs/LambdaTimer.h"
#include "remote/ControllersDataModel.h"
#include "remote/Lyrevale_OscReceiver.h"

#include <map>

namespace stems_model_detail
{
/** A stem's settings, carried over to the track of the same name when the tracks are rebuilt. */
struct RememberedStem
{
    juce::String displayName;
    double volume = 1.0, pan = 0.0, heightScale = 1.0;
    bool mute = false, ignore = false;
};

// Sets each property explicitly, so a new track does not depend on the fallbacks of the getters,
// which differ from these defaults (a missing volume reads as 0 there). No undo is recorded.
juce::ValueTree makeTrack (const juce::String& name, const RememberedStem& settings, int order)
{
    juce::ValueTree track (IDs::StemTrack);
    track.setProperty (IDs::StemName, name, nullptr);
    track.setProperty (IDs::StemVolume, settings.volume, nullptr);
    track.setProperty (IDs::StemPan, settings.pan, nullptr);
    track.setProperty (IDs::StemMute, settings.mute, nullptr);
    track.setProperty (IDs::StemIgnore, settings.ignore, nullptr);
    track.setProperty (IDs::StemHeightScale, settings.heightScale, nullptr);
    track.setProperty (IDs::StemDisplayName, settings.displayName, nullptr);
    track.setProperty (IDs::StemOrder, order, nullptr);
    track.setProperty (IDs::StemRightOrder, -1, nullptr);
    return track;
}
} // namespace stems_model_detail

StemsDataModel::StemsDataModel (juce::ValueTree tree)
    : state (std::move (tree))
{
    stemsEnabled.referTo (state, IDs::StemsEnabled, nullptr, false);
    // A song read from disk already has its tracks, so the count starts from the tree and not from
    // a mixer.
    numTracks = state.getNumChildren();

    soloEchoTimer = std::make_unique<LambdaTimer> ([this]
    {
        // A JUCE timer repeats until stopped. Stopping it first makes this a single shot after the
        // last solo change.
        soloEchoTimer->stopTimer();
        if (auto* receiver = findOscReceiver())
            receiver->setStemSoloBusy (false);
    });
}

StemsDataModel::~StemsDataModel() = default;

//==============================================================================
juce::ValueTree StemsDataModel::getTrack (int track) const
{
    // An index out of range, also the -1 of "no solo", gives an invalid tree whose properties read
    // as their fallbacks. The getters below rely on this and do no range check.
    return track >= 0 && track < numTracks ? state.getChild (track) : juce::ValueTree();
}

// Names come in track index order, which is also the mixer's order, and not sorted by StemOrder.
std::vector<juce::String> StemsDataModel::getStemNames() const
{
    std::vector<juce::String> names;
    for (int i = 0; i < numTracks; ++i)
        names.push_back (getTrack (i)[IDs::StemName].toString());
    return names;
}

std::vector<juce::String> StemsDataModel::getStemDisplayNames() const
{
    std::vector<juce::String> names;
    for (int i = 0; i < numTracks; ++i)
        names.push_back (getTrack (i)[IDs::StemDisplayName].toString());
    return names;
}

void StemsDataModel::getTrackInfo (int track, juce::String& displayName, float& volume, float& pan, bool& mute,
                                   bool& solo) const
{
    const auto tree = getTrack (track);
    displayName = tree[IDs::StemDisplayName].toString();
    volume = getTrackVolume (track);
    pan = getTrackPan (track);
    mute = getTrackMute (track);
    // Without the validity test, track -1 would count as soloed whenever there is no solo.
    solo = tree.isValid() && track == soloTrack;
}

float StemsDataModel::getTrackVolume (int track) const
{
    // A missing track or property reads as 0 and thus as silence, not as full volume.
    return (float) getTrack (track).getProperty (IDs::StemVolume, 0.0);
}

float StemsDataModel::getTrackPan (int track) const
{
    return (float) getTrack (track).getProperty (IDs::StemPan, 0.0);
}

bool StemsDataModel::getTrackMute (int track) const
{
    return (bool) getTrack (track).getProperty (IDs::StemMute, false);
}

bool StemsDataModel::getTrackIgnored (int track) const
{
    return (bool) getTrack (track).getProperty (IDs::StemIgnore, false);
}

juce::String StemsDataModel::getTrackStemName (int track) const
{
    return getTrack (track)[IDs::StemName].toString();
}

juce::String StemsDataModel::getTrackDisplayName (int track) const
{
    return getTrack (track)[IDs::StemDisplayName].toString();
}

int StemsDataModel::getTrackOrder (int track) const
{
    return (int) getTrack (track).getProperty (IDs::StemOrder, 0);
}

double StemsDataModel::getTrackHeightScale (int track, double outside) const
{
    const auto tree = getTrack (track);
    // The caller chooses the value for a missing track, while a track without the property has
    // scale 1.
    return tree.isValid() ? (double) tree.getProperty (IDs::StemHeightScale, 1.0) : outside;
}

std::shared_ptr<MarkerLabelSet> StemsDataModel::getStemsLabelSet()
{
    auto* context = AppContext::getInstance();
    auto* sets = context != nullptr ? context->getMarkerLabelSets() : nullptr;
    return sets != nullptr ? sets->getWaveformLabelSet() : nullptr;
}

// Shows or hides a stem. True means that the track already is as asked, was changed, or is being
// read back from its file; false means a bad index or an attempt to hide the last stem in view.
bool StemsDataModel::setTrackIgnored (int track, bool ignored, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (track < 0 || track >= numTracks)
        return false;

    if (getTrackIgnored (track) == ignored)
        return true;

    if (ignored)
    {
        auto visible = 0;

        for (int i = 0; i < numTracks; ++i)
            visible += getTrackIgnored (i) ? 0 : 1;

        // At least one stem stays in view: with two of three hidden, the third cannot be hidden.
        if (visible <= 1)
            return false;

        // The solo ends before the stem is hidden, as otherwise the others would stay muted for a
        // stem that no longer plays.
        if (track == soloTrack)
            setSoloTrack (-1);
    }
    else if (mixer != nullptr && track < mixer->getNumTracks() && mixer->getTrackSource (track) == nullptr)
    {
        // A reopened song reads only the stems it shows: a hidden one comes back from its file.
        if (pendingTrack != track)
            reloadHiddenTrack (track, notify);
        // The flag has not been set by this method on this path, and the request already pending
        // for this track is not started twice.
        return true;
    }

    // Only the flag goes through the undo manager; the mixer calls below are not recorded.
    state.getChild (track).setProperty (IDs::StemIgnore, ignored, undo);

    // A hidden stem is taken out of the mix; shown again it plays with its own settings, also those
    // it was given while hidden (which the stem controller keeps from the mixer meanwhile).
    if (mixer != nullptr)
    {
        // Gain and pan are set before the mute is lifted, so the stem does not come back with
        // outdated settings.
        if (!ignored)
        {
            mixer->setTrackGain (track, getTrackVolume (track));
            mixer->setTrackPan (track, getTrackPan (track));
        }
        // A stem that is shown again stays silent if its own mute is set.
        mixer->setTrackMuted (track, ignored || getTrackMute (track));
    }

    if (notify)
        listeners.call ([track, ignored] (Listener& l) { l.stemTrackIgnoredChanged (track, ignored); });

    return true;
}

void StemsDataModel::setTrackDisplayName (int track, const juce::String& displayName)
{
    // Setting the same name again returns early, so a listener that writes the name back does not
    // start a loop.
    JUCE_ASSERT_MESSAGE_THREAD

    if (track < 0 || track >= numTracks || getTrackDisplayName (track) == displayName)
        return;

    state.getChild (track).setProperty (IDs::StemDisplayName, displayName, nullptr);
    const auto stemName = getTrackStemName (track);
    listeners.call ([track, stemName, displayName] (Listener& l)
                    { l.stemTrackNameChanged (track, stemName, displayName); });
}

void StemsDataModel::setTrackOrder (int track, int order)
{
    // Stored without telling the listeners, as is the height scale below.
    JUCE_ASSERT_MESSAGE_THREAD

    if (track >= 0 && track < numTracks)
        state.getChild (track).setProperty (IDs::StemOrder, order, nullptr);
}

void StemsDataModel::setTrackHeightScale (int track, double scale)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (track >= 0 && track < numTracks)
        state.getChild (track).setProperty (IDs::StemHeightScale, scale, nullptr);
}

//==============================================================================
void StemsDataModel::setStemMixer (std::shared_ptr<MultiMixer> newMixer, bool songHasOwnAudio)
{
    // Installs, replaces or, with null, removes the mixer. Removing it leaves the tracks and their
    // settings in the tree, ready to be matched with a later mixer.
    JUCE_ASSERT_MESSAGE_THREAD

    ownAudio = songHasOwnAudio;

    // The tracks are brought in line before the mixer is taken over, since its settings are then
    // read from them by index.
    if (newMixer != nullptr)
    {
        // Another mixer or another track count rebuilds the tracks. The same mixer with the same
        // count can only have new names, so volume, pan and mute stay at their index.
        if (newMixer != mixer || newMixer->getNumTracks() != numTracks)
            rebuildTracksFromMixer (*newMixer);
        else
            renameTracksFromMixer (*newMixer);
    }

    stemsSaved = true;
    listeners.call ([] (Listener& l) { l.stemsSavedChanged (true); });

    if (newMixer != mixer)
    {
        // A hidden stem still being read for the mixer replaced would hold up the same stem of the
        // new one, and its end installs nothing.
        stopReloadingHiddenTrack();

        mixer = std::move (newMixer);
        if (mixer != nullptr)
            applyTrackSettingsToMixer();

        // For a song with its own audio the update is forced: listeners and player follow the new
        // mixer even if the enabled state comes out as before.
        setStemsEnabled (mixer != nullptr, ownAudio, true);

        // The copy keeps this mixer alive through all the calls, even if a listener installs
        // another one meanwhile.
        const auto attached = mixer;
        listeners.call ([&] (Listener& l) { l.stemMixerChanged (attached, ownAudio); });
    }
}

// Replaces all tracks with one per mixer track. Settings follow the stem's name and not its index,
// so stems may come in another order or number.
void StemsDataModel::rebuildTracksFromMixer (const MultiMixer& newMixer)
{
    using stems_model_detail::RememberedStem;

    std::map<juce::String, RememberedStem> remembered;
    for (const auto& track : state)
    {
        const auto name = track[IDs::StemName].toString();
        // Nameless tracks cannot be matched and lose their settings. Of two tracks with the same
        // name, the later one's settings are kept.
        if (name.isEmpty())
            continue;

        RememberedStem stem;
        // Properties missing from an older tree read as neutral values here: the stem's own name,
        // full volume and centre.
        stem.displayName = track.getProperty (IDs::StemDisplayName, name).toString();
        stem.volume = track.getProperty (IDs::StemVolume, 1.0);
        stem.pan = track.getProperty (IDs::StemPan, 0.0);
        stem.mute = track.getProperty (IDs::StemMute, false);
        stem.ignore = track.getProperty (IDs::StemIgnore, false);
        stem.heightScale = track.getProperty (IDs::StemHeightScale, 1.0);
        remembered[name] = stem;
    }

    // Taken before the tracks are removed, since soloTrack is an index into the old ones. With
    // "drums" soloed at 1 and found at 2 in the new mixer, the solo moves to 2 and tracks 0 and 1
    // are muted.
    const auto soloName = getTrackStemName (soloTrack);

    state.removeAllChildren (nullptr);
    numTracks = newMixer.getNumTracks();
    soloTrack = -1;

    for (int i = 0; i < numTracks; ++i)
    {
        const auto name = newMixer.getTrackName (i);
        auto found = remembered.find (name);

        // A stem not known before starts with the struct's defaults: volume 1, centred, audible
        // and in view.
        RememberedStem fresh;
        fresh.displayName = name;
        state.appendChild (stems_model_detail::makeTrack (name, found != remembered.end() ? found->second : fresh, i),
                           nullptr);

        // The first track of that name takes the solo if the mixer has several.
        if (soloName.isNotEmpty() && name == soloName && soloTrack < 0)
            soloTrack = i;
    }

    showEveryTrackWhenNoneIsInView();

    // The solo follows its stem: every other track, a new one too, is muted. A soloed stem that is
    // gone (not separated again, its file missing) ends its solo, which left every other stem muted.
    if (soloTrack >= 0 || soloName.isNotEmpty())
        for (int i = 0; i < numTracks; ++i)
            state.getChild (i).setProperty (IDs::StemMute, soloTrack >= 0 && i != soloTrack, nullptr);
}

void StemsDataModel::renameTracksFromMixer (const MultiMixer& newMixer)
{
    // Collected before the loop, which overwrites the names one by one. If "bass" (shown as "Low")
    // and "drums" (shown as "Kit") change places, track 0 becomes "drums" and still finds "Kit".
    std::map<juce::String, juce::String> displayNames;
    for (const auto& track : state)
        displayNames[track[IDs::StemName].toString()] = track[IDs::StemDisplayName].toString();

    for (int i = 0; i < numTracks; ++i)
    {
        auto track = state.getChild (i);
        const auto name = newMixer.getTrackName (i);

        track.setProperty (IDs::StemName, name, nullptr);
        // Listeners hear of each track twice: first the new stem name with the display name still
        // stored, then the same stem name with the display name that belongs to it.
        const auto current = track[IDs::StemDisplayName].toString();
        listeners.call ([&] (Listener& l) { l.stemTrackNameChanged (i, name, current); });

        const auto found = displayNames.find (name);
        // A stem without a remembered display name, or with an empty one, is shown under its stem
        // name.
        const auto display = found != displayNames.end() && found->second.isNotEmpty() ? found->second : name;
        track.setProperty (IDs::StemDisplayName, display, nullptr);
        listeners.call ([&] (Listener& l) { l.stemTrackNameChanged (i, name, display); });
    }
}

// Returns whether the user can switch between song and stems, not whether stems are on. With
// force, the update goes out even if nothing changed; switchPlayer also moves the player, but only
// for a song with its own audio.
bool StemsDataModel::setStemsEnabled (bool enable, bool force, bool switchPlayer)
{
    JUCE_ASSERT_MESSAGE_THREAD

    auto* context = AppContext::getInstance();
    auto* audio = context != nullptr ? context->getDataModelStore().tryGet<AudioDataModel>() : nullptr;
    // Asks the audio model for its mixer, not this object's own pointer, so the audio model must
    // already hold the mixer when stems are to go on.
    const auto hasMixer = audio != nullptr && audio->stemMixer != nullptr;
    const auto hasSongSource = audio != nullptr && audio->memorySource != nullptr;

    // The song's saved stems come first; the mixer switches on once they are installed.
    if (enable && !hasMixer && hasSongSource && ownAudio && startLoadingSavedStems())
        return false;

    // External stems are the song's only audio, so they stay on; without a mixer there is nothing to switch to.
    const auto available = hasMixer && hasSongSource;
    // With a mixer and the song's audio the request decides. With a mixer alone the result is on,
    // and without a mixer it is off, whatever was asked.
    const auto value = hasMixer && (hasSongSource ? enable : true);

    if (!force && available == stemsAvailable && value == stemsEnabled.get())
        return stemsAvailable;

    stemsAvailable = available;
    stemsEnabled.setValue (value, nullptr);

    // The player moves to the stems only if this model holds a mixer as well; moving back to the
    // song needs no such check.
    if (ownAudio && switchPlayer)
    {
        auto& services = context != nullptr ? context->getSongDocumentServices() : SongDocumentServices::getNone();
        if (value && mixer != nullptr)
            services.usePlayerSource (true);
        else if (!value)
            services.usePlayerSource (false);
    }

    // Copied so that all listeners get the same value even if one of them changes the state. The
    // return below reads the member again.
    const auto isAvailable = stemsAvailable;
    listeners.call ([&] (Listener& l) { l.stemsEnabledChanged (isAvailable, value); });
    return stemsAvailable;
}

//==============================================================================
void StemsDataModel::setSoloTrack (int track)
{
    // Solos one track, or ends the solo with -1. Asking for the current solo again changes
    // nothing.
    JUCE_ASSERT_MESSAGE_THREAD

    if (track < -1 || track >= numTracks || track == soloTrack)
        return;

    // A hidden stem is out of the mix: soloing it would silence every stem left in view.
    if (track != -1 && getTrackIgnored (track))
        return;

    // A controller may echo the mute changes below back to us; until they have passed, the OSC
    // receiver leaves stem solo and mute requests alone.
    if (auto* receiver = findOscReceiver())
        receiver->setStemSoloBusy (true);

    // The solo counts as ended while the mutes are rewritten. They are written straight to the
    // tree because setTrackMute() would take them for a manual mute and end a solo.
    const auto previous = soloTrack;
    soloTrack = -1;

    // Earlier mutes are overwritten and not remembered. Soloing track 2 of four mutes 0, 1 and 3;
    // ending the solo unmutes all four.
    for (int i = 0; i < numTracks; ++i)
        state.getChild (i).setProperty (IDs::StemMute, track != -1 && i != track, nullptr);

    soloTrack = track;
    // The old solo is reported off before the new one is reported on, so listeners do not see two
    // at a time. The mutes follow, when the new solo is already known.
    if (previous != -1)
        listeners.call ([previous] (Listener& l) { l.stemTrackSoloChanged (previous, false); });
    if (track != -1)
        listeners.call ([track] (Listener& l) { l.stemTrackSoloChanged (track, true); });

    // Each track is reported, whether its mute changed or not.
    for (int i = 0; i < numTracks; ++i)
    {
        const auto muted = getTrackMute (i);
        listeners.call ([i, muted] (Listener& l) { l.stemTrackMuteChanged (i, muted); });
    }

    // Starting a running timer begins its 400 ms anew, so quick solo changes keep the receiver
    // busy until the last one has passed.
    soloEchoTimer->startTimer (400);
}

// Looked up at each use and null without a context, a controllers model or a receiver, so callers
// must check.
Lyrevale_OscReceiver* StemsDataModel::findOscReceiver() const
{
    auto* context = AppContext::getInstance();
    auto* controllers = context != nullptr ? context->getDataModelStore().tryGet<ControllersDataModel>() : nullptr;
    return controllers != nullptr ? controllers->getOscReceiver() : nullptr;
}

void StemsDataModel::setTrackMute (int track, bool mute, juce::UndoManager* undo, bool notify)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (track < 0 || track >= numTracks)
        return;

    // A mute set by hand ends the solo, but the other tracks keep the mutes the solo gave them.
    // This is reported even with notify off, which only holds back the mute message.
    if (soloTrack != -1)
    {
        const auto ended = std::exchange (soloTrack, -1);
        listeners.call ([ended] (Listener& l) { l.stemTrackSoloChanged (ended, false); });
    }

    // Undo covers the mute alone; the ended solo is not recorded.
    state.getChild (track).setProperty (IDs::StemMute, mute, undo);

    if (notify)
        listeners.call ([track, mute] (Listener& l) { l.stemTrackMuteChanged (track, mute); });
}

void StemsDataModel::setTrackVolume (int track, float volume)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (track < 0 || track >= numTracks)
        return;

    // The strips echo the values they are shown: an unchanged value is no change of the song.
    const auto value = juce::jlimit (0.0f, maxTrackVolume, volume);
    // Compared after limiting, so repeated requests above the maximum change nothing more. A
    // missing property is void and would read as 0, so it is tested apart: a first volume of 0
    // still has to be stored.
    const auto stored = state.getChild (track)[IDs::StemVolume];
    if (!stored.isVoid() && (float) stored == value)
        return;

    state.getChild (track).setProperty (IDs::StemVolume, value, nullptr);
    // Listeners get the limited value, not the one asked for. This method does not touch the mixer
    // itself.
    listeners.call ([track, value] (Listener& l) { l.stemTrackVolumeChanged (track, value); });
}

void StemsDataModel::setTrackPan (int track, float pan)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (track < 0 || track >= numTracks)
        return;

    // As for the volume, a void property counts as changed. The pan is stored as given, without a
    // limit.
    const auto stored = state.getChild (track)[IDs::StemPan];
    if (!stored.isVoid() && (float) stored == pan)
        return;

    state.getChild (track).setProperty (IDs::StemPan, pan, nullptr);
    listeners.call ([track, pan] (Listener& l) { l.stemTrackPanChanged (track, pan); });
}

// Pushes the stored settings into a mixer just installed, whose tracks must already match the tree
// by index.
void StemsDataModel::applyTrackSettingsToMixer()
{
    if (mixer == nullptr)
        return;

    // Goes by the mixer's track count, which may differ from the model's. A mixer track without a
    // stored one gets gain 0 and so stays silent.
    for (int i = 0; i < mixer->getNumTracks(); ++i)
    {
        const auto hasTrack = i < numTracks;
        mixer->setTrackGain (i, hasTrack ? getTrackVolume (i) : 0.0f);
        mixer->setTrackPan (i, hasTrack ? getTrackPan (i) : 0.0f);
        // Hidden and muted come to the same in the mixer, as in setTrackIgnored(). Both flags stay
        // separate in the tree, so showing a stem again brings back its own mute.
        mixer->setTrackMuted (i, hasTrack && (getTrackMute (i) || getTrackIgnored (i)));
    }
}
