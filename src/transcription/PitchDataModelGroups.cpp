/*
 * Holds the pitch groups of a song as child trees of the model's state: one per stem, or a single
 * "All" for the whole song, plus groups added from MIDI files. Callbacks from the stem and audio
 * models rebuild or refresh these groups and then retry the extractions that were waiting for
 * audio. Setters write a group's tree, decode or request its notes again where needed, and tell
 * the listeners. The audio helpers find the buffer behind a group and turn it into mono samples at
 * a wanted rate. The group name links trees, results and mixer tracks; an index can change when
 * groups are removed.
 */
#include "transcription/PitchDataModel.h"

#include "audio/FiniteSamples.h"
#include "audio/MultiMixer.h"
#include "audio/ProgressableMemoryAudioSource.h"
#include "audio/ResamplerState.h"
#include "document/AppContext.h"
#include "document/AudioDataModel.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/SongFolderRules.h"
#include "document/UserDialogs.h"
#include "jobs/SongJobGuard.h"
#include "settings/AppSettings.h"

#include <algorithm>
#include <cmath>

namespace
{
const juce::Identifier pitchGroupType { "PitchGroup" };
constexpr const char* grandPianoTipKey = "gpiano_algo";

// Gives an empty File when there is no context, no shown song, or a song outside a song folder, so
// callers have one value to test for.
juce::File shownSongFolder()
{
    auto* context = AppContext::getInstance();
    auto* song = context != nullptr ? context->getShownSongDocument() : nullptr;
    if (song == nullptr || !SongFolderRules::isInSongFolder (song->getFile()))
        return {};
    return song->getFile().getParentDirectory();
}
} // namespace

void PitchDataModel::showNewerDataWarning()
{
    getUserDialogs().showNotice (TRANS (NewerFormatNotice::warningTitle),
                                 TRANS (NewerFormatNotice::warningText) + "\n\n" +
                                     TRANS (NewerFormatNotice::warningAdvice),
                                 TRANS ("OK"));
}

// Connections ------------------------------------------------------------------------------------

void PitchDataModel::connectModels (Connections newConnections)
{
    // The old models must lose this listener before their pointers are overwritten; afterwards
    // nothing here could reach them to remove it.
    disconnectModels();
    connections = std::move (newConnections);
    if (connections.stems != nullptr)
        connections.stems->addListener (this);
    if (connections.audio != nullptr)
        connections.audio->addListener (this);
    if (connections.labels != nullptr)
        connections.labels->addListener (this);
}

// Clears the whole set of connections and not just the three model pointers: the callbacks for
// folder, tempo and tuning go too, and their defaults apply from then on.
void PitchDataModel::disconnectModels()
{
    if (connections.stems != nullptr)
        connections.stems->removeListener (this);
    if (connections.audio != nullptr)
        connections.audio->removeListener (this);
    if (connections.labels != nullptr)
        connections.labels->removeListener (this);
    connections = {};
}

juce::File PitchDataModel::getSongFolder() const
{
    // A connected callback decides alone, even when it answers with an empty file; the shown song
    // is asked only when no callback is set.
    return connections.songFolder ? connections.songFolder() : shownSongFolder();
}

// Gathers the names of the groups that could not be written and shows one notice for all of them.
// When nothing failed it ends without a message.
void PitchDataModel::saveAllPitchData()
{
    // The notes of a group, edited or found by a long transcription, live only in its caches once
    // the song is closed: a save that could not write them must say so.
    const auto folder = getSongFolder();
    juce::StringArray failed;
    juce::String where;
    // A folder that no longer exists on disk is treated like no folder: no write is tried, and the
    // groups with unsaved caches are reported.
    if (folder == juce::File() || !folder.isDirectory())
    {
        // A song file saved outside a song folder has no "pitch" folder for its notes.
        for (const auto& [name, result] : results)
            if (hasUnsavedCaches (name, result))
                failed.add (name);
        where = TRANS ("because the song file is not in a song folder, where the notes are kept.");
    }
    else
    {
        failed = saveAllPitchData (folder);
        where = TRANS ("into the folder \"FOLDER\".").replace ("FOLDER", folder.getChildFile ("pitch").getFullPathName());
    }
    if (failed.isEmpty())
        return;
    juce::Logger::writeToLog ("Notes not saved: " + failed.joinIntoString (", "));
    getUserDialogs().showNotice (TRANS ("File Write Error"),
                                 TRANS ("Failed attempting to write pitch cache data") + " ("
                                     + failed.joinIntoString (", ") + ") " + where + "\n\n"
                                     + TRANS ("The notes stay unsaved: the next save of the song tries again."),
                                 TRANS ("OK"));
}

// Groups ---------------------------------------------------------------------------------------------

float PitchDataModel::defaultNoteStart (const juce::String& algoName)
{
    // The whole name has to match, whatever its case: "Drums" gives 0.5, "Guitar Dist" 0.3, and
    // "general" or an unknown name 0.6.
    if (algoName.equalsIgnoreCase ("drums"))
        return 0.5f;
    if (algoName.equalsIgnoreCase ("guitar dist"))
        return 0.3f;
    return 0.6f;
}

// The order of the tests decides. The algorithm comes first, so a group "bass" set to "guitar
// dist" gets the "guitar dist" profile. A name found among the profiles is returned in the
// spelling of the profile table, so that it works as a key there; a name that matches nothing gets
// "external".
juce::String PitchDataModel::profileNameForGroup (const juce::String& name, const juce::String& algoName) const
{
    if (algoName.startsWith ("guitar dist"))
        return "guitar dist";
    if (name.equalsIgnoreCase ("the rest") || name.equalsIgnoreCase ("all"))
        return "other";
    for (const auto& entry : profiles)
        if (name.equalsIgnoreCase (juce::String (entry.first)))
            return juce::String (entry.first);
    return "external";
}

// The name or the algorithm is enough on its own, so a group named "drums" stays a drum group
// after its algorithm is changed. An invalid group is not a drum group.
bool PitchDataModel::isDrumGroup (int group) const
{
    const auto tree = groupAt (group);
    return tree.isValid() && (tree[IDs::GroupName].toString().equalsIgnoreCase ("drums") ||
                              tree[IDs::PitchAlgoName].toString().equalsIgnoreCase ("drums"));
}

// Imported groups and a group that stands alone play at full volume in the centre. Otherwise the
// stem track with the same index as the group supplies the values, and a group beyond the last
// track gets volume 0.
std::pair<float, float> PitchDataModel::audioVolumeAndPan (const juce::String& name, int group) const
{
    if (name.startsWith ("Midi"))
        return { 1.0f, 0.0f };
    if (getNumGroups() > 1 && connections.stems != nullptr)
    {
        if (!juce::isPositiveAndBelow (group, connections.stems->getNumTracks()))
            return { 0.0f, 0.0f };
        juce::String display;
        float volume = 0.0f, pan = 0.0f;
        bool mute = false, solo = false;
        connections.stems->getTrackInfo (group, display, volume, pan, mute, solo);
        return { volume, pan };
    }
    return { 1.0f, 0.0f };
}

// Sends what the tree holds now, so it serves a new group as well as one that is announced again
// after the listeners were cleared.
void PitchDataModel::announceGroup (int group, const juce::String& name, const juce::String& displayName)
{
    const auto tree = groupAt (group);
    if (!tree.isValid())
        return;
    const auto [audioVolume, audioPan] = audioVolumeAndPan (name, group);
    const auto colour = getGroupColour (group);
    listeners.call (
        [&] (Listener& l)
        {
            l.pitchGroupAdded (name, displayName, colour, tree[IDs::ShowSpectrogram], tree[IDs::ShowNotes],
                               tree[IDs::ShowMidi], tree[IDs::PitchAlgoName].toString(),
                               tree[IDs::Profile].toString(), tree[IDs::PlayMidi], (float) (double) tree[IDs::MidiVol],
                               (float) (double) tree[IDs::MidiPan], audioVolume, audioPan);
        });
}

// The three show flags and the display name are stored only for a new group. A group that exists
// keeps its tree, with thresholds and edit mark, and is just announced again; stemMixerChanged and
// setModelPath rely on this to refill the listeners after pitchGroupsCleared.
void PitchDataModel::addGroup (const juce::String& name, const juce::String& displayName, bool showSpectrogram,
                               bool showNotes, bool showMidi)
{
    if (findGroupIndex (name) < 0)
    {
        const juce::String algo = name.equalsIgnoreCase ("drums") ? "drums" : "general";
        const auto profileKey = profileNameForGroup (name, algo);
        // The profile is used straight away, so there must be one for each key that
        // profileNameForGroup can return, "external" included.
        const auto* profile = getProfile (profileKey.toStdString());
        const auto& decoding = profile->decoding;

        juce::ValueTree group (pitchGroupType);
        group.setProperty (IDs::GroupName, name, nullptr);
        group.setProperty (IDs::StemDisplayName, displayName, nullptr);
        group.setProperty (IDs::ShowSpectrogram, showSpectrogram, nullptr);
        group.setProperty (IDs::ShowNotes, showNotes, nullptr);
        group.setProperty (IDs::ShowMidi, showMidi, nullptr);
        group.setProperty (IDs::PitchAlgoName, algo, nullptr);
        group.setProperty (IDs::Profile, profileKey, nullptr);
        // Drums start at 0.5 from defaultNoteStart, other groups at the onset threshold of their
        // profile. Values are kept as double because a juce::var has no float; a float survives
        // the way there and back unchanged, which lets setNoteStart compare with ==.
        group.setProperty (IDs::NoteStart,
                           (double) (algo == "drums" ? defaultNoteStart (algo) : decoding.onsetThreshold), nullptr);
        group.setProperty (IDs::NoteEnd, (double) decoding.frameThreshold, nullptr);
        group.setProperty (IDs::NoteAmp, (double) decoding.velocityCutFactor, nullptr);
        group.setProperty (IDs::ShowPitchbends, decoding.withPitchBends, nullptr);
        group.setProperty (IDs::PlayMidi, false, nullptr);
        group.setProperty (IDs::MidiVol, 1.0, nullptr);
        group.setProperty (IDs::MidiPan, 0.0, nullptr);
        group.setProperty (IDs::NotesEdited, false, nullptr);
        state.appendChild (group, nullptr);
    }
    // The index is looked up again, since a group appended just above had none before.
    announceGroup (findGroupIndex (name), name, displayName);
}

juce::String PitchDataModel::getEditingInstrument() const
{
    return state[IDs::EditingInstrument].toString();
}

void PitchDataModel::setEditingInstrument (const juce::String& groupName)
{
    // A missing property and an empty name both read as an empty string. Testing for the property
    // makes the first call with an empty name count as a change and reach the listeners.
    if (state[IDs::EditingInstrument].toString() == groupName && state.hasProperty (IDs::EditingInstrument))
        return;
    state.setProperty (IDs::EditingInstrument, groupName, nullptr);
    // Both calls come after the write, so a listener that asks getEditingInstrument already gets
    // the new name.
    listeners.call ([&] (Listener& l) { l.viewSettingChanged (4, 0.0f, groupName); });
    listeners.call ([&] (Listener& l) { l.editingInstrumentChanged (groupName); });
}

// Showing a layer also makes its group the one being edited. Hiding layer 2 hands editing to the
// first group that has ShowMidi set, or to none; hiding layer 0 or 1 leaves the edited group as it
// is.
void PitchDataModel::setLayerShown (int group, int kind, bool shown)
{
    if (!juce::isPositiveAndBelow (group, getNumGroups()))
        return;
    // A kind outside 0 to 3 is taken as 2.
    setLayerVisible (group, juce::isPositiveAndBelow (kind, 4) ? kind : 2, shown);
    const auto name = getGroupName (group);
    if (shown)
    {
        setEditingInstrument (name);
    }
    else if (kind == 2)
    {
        juce::String next;
        for (int i = 0; i < getNumGroups() && next.isEmpty(); ++i)
            if ((bool) groupAt (i)[IDs::ShowMidi])
                next = getGroupName (i);
        setEditingInstrument (next);
    }
}

void PitchDataModel::setNoteStart (int group, float value)
{
    auto tree = groupAt (group);
    if (!tree.isValid() || (tree.hasProperty (IDs::NoteStart) && (float) (double) tree[IDs::NoteStart] == value))
        return;
    // Written before the notes are decoded, because redecodeGroup reads the threshold from the
    // tree and not from an argument.
    tree.setProperty (IDs::NoteStart, (double) value, nullptr);
    const auto name = tree[IDs::GroupName].toString();
    // getAvailableResults gives null while the group is listed as running, so moving the threshold
    // then starts nothing. onDrumJobFinished compares the thresholds at the end and decodes again
    // if they differ.
    if (getAvailableResults (name) != nullptr && redecodeGroup (name))
        listeners.call ([&] (Listener& l) { l.groupNotesChanged (name); });
    listeners.call ([&] (Listener& l) { l.groupParameterChanged (name, 2, 1, value, {}); });
}

void PitchDataModel::setGroupProfile (int group, const juce::String& profileKey)
{
    auto tree = groupAt (group);
    if (!tree.isValid() || tree[IDs::Profile].toString() == profileKey)
        return;
    const auto name = tree[IDs::GroupName].toString();
    const auto* profile = getProfile (profileKey.toStdString());
    // Goes out while the tree still holds the old profile key and values; the single changes
    // follow one by one, and the key is stored last.
    listeners.call ([&] (Listener& l) { l.groupProfileChanged (name, profile); });

    const auto& decoding = profile->decoding;
    // This value goes through setNoteStart because it decides which notes are shown now. The
    // values below are just stored here and reach the next extraction through
    // applyGroupThresholds.
    setNoteStart (group, decoding.onsetThreshold);

    // A missing property reads as 0, so a profile value of 0 would look as if it were already
    // stored; the hasProperty test gets it written. The parameter number tells listeners which
    // value changed: 2 for NoteEnd, 5 for NoteAmp, and elsewhere 1 for NoteStart, 6 for Profile
    // and 7 for ShowPitchbends.
    const auto setIfChanged = [&] (const juce::Identifier& property, double value, int parameter)
    {
        if (tree.hasProperty (property) && (double) tree[property] == value)
            return;
        tree.setProperty (property, value, nullptr);
        listeners.call ([&] (Listener& l) { l.groupParameterChanged (name, 2, parameter, (float) value, {}); });
    };
    setIfChanged (IDs::NoteEnd, (double) decoding.frameThreshold, 2);
    setIfChanged (IDs::NoteAmp, (double) decoding.velocityCutFactor, 5);
    if ((bool) tree[IDs::ShowPitchbends] != decoding.withPitchBends || !tree.hasProperty (IDs::ShowPitchbends))
    {
        tree.setProperty (IDs::ShowPitchbends, decoding.withPitchBends, nullptr);
        listeners.call ([&] (Listener& l)
                        { l.groupParameterChanged (name, 2, 7, decoding.withPitchBends ? 1.0f : 0.0f, {}); });
    }

    tree.setProperty (IDs::Profile, profileKey, nullptr);
    listeners.call ([&] (Listener& l) { l.groupParameterChanged (name, 2, 6, 0.0f, profileKey); });
}

void PitchDataModel::setNotesEdited (int group, bool edited)
{
    auto tree = groupAt (group);
    if (!tree.isValid())
        return;
    const auto name = tree[IDs::GroupName].toString();
    // The notes held are the ones edited, also while the group is transcribed again.
    auto result = getHeldResults (name);
    // With no notes in memory, an unforced request returns those stored with the song or, if there
    // are none, may start an extraction and return null.
    if (result == nullptr)
        result = requestPitchExtraction (name, false, {});
    // Done before the early return below: a second edit finds the mark already set, yet its notes
    // still have to be written at the next save.
    if (result != nullptr)
        result->notesSaved = false;
    if ((bool) tree[IDs::NotesEdited] == edited && tree.hasProperty (IDs::NotesEdited))
        return;
    tree.setProperty (IDs::NotesEdited, edited, nullptr);
    listeners.call ([&] (Listener& l) { l.notesEditedChanged (name, edited); });
}

// Stores the algorithm, moves the threshold unless notes were edited, and then generates notes
// again, after a tip and a question where they apply. With force set, the same algorithm name goes
// through all of this again.
void PitchDataModel::setAlgoName (int group, const juce::String& algoName, bool force)
{
    auto tree = groupAt (group);
    if (!tree.isValid() || (tree[IDs::PitchAlgoName].toString() == algoName && !force))
        return;

    const auto name = tree[IDs::GroupName].toString();
    tree.setProperty (IDs::PitchAlgoName, algoName, nullptr);
    // Drum hits are found again at a new threshold, which would undo edits before the user has been
    // asked whether to lose them: edited notes take the new threshold only once the user agrees.
    if (!(bool) tree[IDs::NotesEdited])
        setNoteStart (group, defaultNoteStart (algoName));
    const bool drums = algoName.equalsIgnoreCase ("drums");
    // Drum groups do not show layer 1; onDrumJobFinished likewise reports its results with that
    // layer off.
    if (drums && (bool) tree[IDs::ShowNotes])
        setLayerShown (group, 1, false);
    // A group that has no notes available, is not a drum group and is not forced just keeps the
    // new algorithm until its notes are asked for.
    const bool regenerate = force || drums || getAvailableResults (name) != nullptr;

    auto* context = AppContext::getInstance();
    auto* settings = context != nullptr ? context->getAppSettings() : nullptr;
    if (algoName.equalsIgnoreCase ("grand piano") && settings != nullptr && settings->shouldShowTip (grandPianoTipKey))
    {
        AppTip tip;
        tip.key = grandPianoTipKey;
        tip.windowTitle = TRANS ("Tip");
        tip.caption = tip.windowTitle;
        tip.title = TRANS ("Grand Piano Algorithm");
        tip.text = TRANS ("The 'grand piano' algorithm is for high end piano recordings that is typical in solo "
                          "classical and jazz performances.");
        tip.detailsHeading = TRANS ("Tip:");
        tip.details.add (TRANS ("If piano is in a mix, then the 'general' algorithm will usually be better."));
        tip.closeButtonText = TRANS ("Got it");
        tip.showDontShowAgain = true;
        // The notes are generated again for the group of the song shown now. Another song may be shown
        // by the time the tip closes (playlist playback moves on when a song ends): its group of the
        // same name keeps its notes.
        getUserDialogs().showTip (
            tip, nullptr,
            [model = juce::WeakReference<PitchDataModel> (this), openedFor = SongJobGuard(), name,
             regenerate] (const AppTipResult&)
            {
                // The tip can stay open longer than the model exists; the weak reference is null
                // by then.
                if (model == nullptr)
                    return;
                if (!openedFor.isSongStillShown())
                {
                    // Without a pending regeneration the user has lost nothing, so the change of
                    // song passes without a notice.
                    if (regenerate)
                        getUserDialogs().showNotice (
                            TRANS ("Grand Piano Algorithm"),
                            TRANS ("The song shown changed while the tip was open; no notes were generated again."),
                            TRANS ("OK"));
                    return;
                }
                model->confirmAndRegenerate (name, regenerate);
            });
        // The tip's callback carries on from here. Falling through would ask and regenerate a
        // second time.
        return;
    }
    confirmAndRegenerate (name, regenerate);
}

// Takes a name and not an index, because groups may have been removed or moved while a tip was
// open; a group that is gone ends the call. An edited group brings up the question even if no
// regeneration follows. Answering No keeps notes, edits and threshold, while the algorithm stored
// by setAlgoName stays.
void PitchDataModel::confirmAndRegenerate (const juce::String& groupName, bool regenerate)
{
    const auto tree = groupAt (findGroupIndex (groupName));
    if (!tree.isValid())
        return;
    if ((bool) tree[IDs::NotesEdited])
    {
        const auto title = TRANS ("Are you sure you want to generate new Notes for '") +
                           tree[IDs::StemDisplayName].toString() + "'?";
        const auto message = TRANS ("Clicking YES will lose any edits you have made and replace all notes with "
                                    "re-analyzed values.");
        if (!getUserDialogs().askOkCancel (title, message, TRANS ("Yes"), TRANS ("No")))
            return;
        // This is the threshold change that setAlgoName held back for an edited group.
        setNoteStart (findGroupIndex (groupName), defaultNoteStart (tree[IDs::PitchAlgoName].toString()));
    }
    if (regenerate)
        requestPitchExtraction (groupName, true, {});
}

// The group's own values replace those of the profile, so thresholds set by the user win over the
// defaults. The profile passed in is modified, which is why runExtractPitchesJob hands over a
// copy. The group must exist, as values missing from a tree read as 0.
void PitchDataModel::applyGroupThresholds (InstrumentProfile& profile, int group) const
{
    const auto tree = groupAt (group);
    profile.decoding.onsetThreshold = (float) (double) tree[IDs::NoteStart];
    profile.decoding.frameThreshold = (float) (double) tree[IDs::NoteEnd];
    profile.decoding.velocityCutFactor = (float) (double) tree[IDs::NoteAmp];
    profile.decoding.withPitchBends = (bool) tree[IDs::ShowPitchbends];
}

// Audio ------------------------------------------------------------------------------------------------

ReferenceCountedBuffer::Ptr PitchDataModel::findGroupBuffer (const juce::String& groupName) const
{
    auto* audio = connections.audio;
    if (audio == nullptr)
        if (auto* context = AppContext::getInstance())
            audio = context->getDataModelStore().tryGet<AudioDataModel>();
    if (audio == nullptr)
        return nullptr;

    // For stems, the first track that matches the name in any case and plays from memory supplies
    // the buffer; a matching track with another kind of source is passed over. No match gives null
    // and not the whole song, whose notes would otherwise end up under the name of one stem.
    if (stemGroups)
    {
        const auto mixer = connections.stems != nullptr ? connections.stems->getStemMixer() : audio->stemMixer;
        if (mixer == nullptr)
            return nullptr;
        for (int i = 0; i < mixer->getNumTracks(); ++i)
            if (mixer->getTrackName (i).equalsIgnoreCase (groupName))
                if (auto memory = std::dynamic_pointer_cast<ProgressableMemoryAudioSource> (mixer->getTrackSource (i)))
                    return memory->getBuffer();
        return nullptr;
    }
    // Without stem groups the name plays no part: the whole song is the audio of whichever group
    // asks.
    return audio->getInMemoryAudio();
}

void PitchDataModel::loadStemsForGroups() const
{
    // Does nothing once a mixer exists. When loading brings one, stemMixerChanged rebuilds the
    // groups and retries the waiting requests.
    if (stemGroups && connections.stems != nullptr && !connections.stems->hasStemMixer())
        connections.stems->loadSavedStems();
}

// Null means that the audio is not there yet, in which case loading of saved stems is started if
// the groups need it, or that it held no samples. The caller can ask again later.
std::shared_ptr<std::vector<float>> PitchDataModel::prepareGroupAudio (const juce::String& groupName,
                                                                       double sampleRate) const
{
    const auto buffer = findGroupBuffer (groupName);
    if (buffer == nullptr)
    {
        loadStemsForGroups();
        return {};
    }
    auto samples = std::make_shared<std::vector<float>>();
    mixToMonoAndResample (*buffer, buffer->sampleRate, sampleRate, *samples, 0);
    return samples->empty() ? nullptr : samples;
}

// The result is leadIn zeros followed by the resampled mono signal. With leadIn 100, 44100 samples
// at 44100 Hz become 100 + 22050 = 22150 values at 22050 Hz. Without channels, with an unusable
// rate or when the resampler cannot start, just the zeros remain.
void PitchDataModel::mixToMonoAndResample (const ReferenceCountedBuffer& buffer, double inputRate, double outputRate,
                                           std::vector<float>& out, int leadIn)
{
    leadIn = std::max (0, leadIn);
    out.assign ((size_t) leadIn, 0.0f);
    // Written as !(rate > 0.0) so that a rate that is not a number is refused too; rate <= 0.0
    // would let it through.
    if (buffer.getNumChannels() < 1 || !(inputRate > 0.0) || !(outputRate > 0.0))
        return;

    const auto& audio = buffer.audio;
    // A buffer still being loaded gives what has arrived so far, and the smaller count keeps the
    // reads inside the allocated samples.
    const int count = std::min (buffer.getNumSamplesLoaded(), audio.getNumSamples());
    // A sample of a damaged float file that is no number or infinite is silence: through the
    // resampler and the spectrogram it would spread over the samples around it.
    std::vector<float> mono ((size_t) count);
    if (audio.getNumChannels() == 1)
    {
        std::transform (audio.getReadPointer (0), audio.getReadPointer (0) + count, mono.begin(), finiteOrSilence);
    }
    else
    {
        // Channels after the second are left out. Halving the sum keeps the mix within the range
        // of its inputs: 0.8 and 0.6 give 0.7.
        const auto* left = audio.getReadPointer (0);
        const auto* right = audio.getReadPointer (1);
        for (int i = 0; i < count; ++i)
            mono[(size_t) i] = (finiteOrSilence (left[i]) + finiteOrSilence (right[i])) * 0.5f;
    }

    // Equal rates are copied sample for sample, without the filter and its delay.
    if (inputRate == outputRate)
    {
        out.insert (out.end(), mono.begin(), mono.end());
        return;
    }

    ResamplerState resampler;
    if (!resampler.init (1, inputRate, outputRate, 4))
        return;
    // The length is fixed in advance and rounded: 1000 samples from 48000 to 44100 Hz are 918.75,
    // so 919. As the space is filled with zeros, a loop that ends early leaves silence at the end
    // and not a shorter result.
    const auto wanted = (size_t) std::llround ((double) count * outputRate / inputRate);
    out.resize ((size_t) leadIn + wanted, 0.0f);

    // The filter's delay is fed with zeros after the input, so that the output covers the whole input.
    resampler.skipZeros();
    std::uint32_t consumedTotal = 0, producedTotal = 0;
    const std::vector<float> tail ((size_t) resampler.getInputLatency() * 2 + 16, 0.0f);
    while (producedTotal < wanted)
    {
        // Once the input is used up, the zeros of the tail are offered afresh in each turn, and
        // consumedTotal stops counting.
        const bool inInput = consumedTotal < (std::uint32_t) count;
        const float* input = inInput ? mono.data() + consumedTotal : tail.data();
        std::uint32_t offered = inInput ? (std::uint32_t) count - consumedTotal : (std::uint32_t) tail.size();
        std::uint32_t room = (std::uint32_t) (wanted - producedTotal);
        // offered and room go in as the samples available and the space left, and come back as
        // what was consumed and produced. Both totals depend on that, and the limit on room keeps
        // the output from running past the wanted end.
        resampler.process (0, input, offered, out.data() + leadIn + producedTotal, room);
        if (inInput)
            consumedTotal += offered;
        producedTotal += room;
        // No output from zeros means the filter has nothing left to give; without this test the
        // loop would not end.
        if (!inInput && room == 0)
            break;
    }
}

// Model handlers ----------------------------------------------------------------------------------------

void PitchDataModel::stemMixerChanged (std::shared_ptr<MultiMixer> mixer, bool)
{
    // The groups are rebuilt for other audio: what the jobs running now find in the audio before
    // belongs to none of them, and a group may start again at once.
    forgetRunningJobs();

    // Visible layers and the edited group are remembered by name, because the indexes change
    // during the rebuild.
    auto layers = std::vector<std::pair<juce::String, int>>();
    for (int g = 0; g < getNumGroups(); ++g)
        for (int kind = 0; kind < 3; ++kind)
            if (hasGroupData (g, kind))
                layers.emplace_back (getGroupName (g), kind);
    auto editing = getEditingInstrument();

    // Without a mixer nothing is carried over: trees, view settings and remembered layers all go,
    // and a fresh "All" group is added below.
    if (mixer == nullptr)
    {
        layers.clear();
        editing.clear();
        state.removeAllProperties (nullptr);
        state.removeAllChildren (nullptr);
    }
    else
    {
        // Runs backwards so that removing a group does not shift those still to be checked. A
        // group whose track is still there keeps its tree, and with it its thresholds and edit
        // mark.
        for (int g = getNumGroups(); --g >= 0;)
        {
            bool found = false;
            for (int t = 0; t < mixer->getNumTracks() && !found; ++t)
                found = mixer->getTrackName (t).equalsIgnoreCase (getGroupName (g));
            if (!found)
                state.removeChild (g, nullptr);
        }
    }
    listeners.call ([] (Listener& l) { l.pitchGroupsCleared(); });

    const auto names = connections.stems != nullptr ? connections.stems->getStemNames() : std::vector<juce::String>();
    const auto displays =
        connections.stems != nullptr ? connections.stems->getStemDisplayNames() : std::vector<juce::String>();
    if (mixer != nullptr && !names.empty())
    {
        stemGroups = true;
        // The list of display names may be shorter than the list of names; a stem without one
        // shows its own name.
        for (size_t k = 0; k < names.size(); ++k)
            addGroup (names[k], k < displays.size() ? displays[k] : names[k], false, false, false);
        // The first pass shows the layers of kind 0, the second those of kinds 1 and 2. From bass
        // 0, bass 2 and drums 0 the order becomes bass 0, drums 0, bass 2. Layers of groups that
        // are gone are skipped.
        for (const int pass : { 0, 1 })
            for (const auto& [name, kind] : layers)
                if ((kind == 0) == (pass == 0))
                    if (const int g = findGroupIndex (name); g >= 0)
                        setLayerShown (g, kind, true);
    }
    else
    {
        // Also reached when there is a mixer but no stem names. The flag sends findGroupBuffer and
        // later requests to the whole song.
        stemGroups = false;
        addGroup ("All", "All", false, false, false);
    }

    listeners.call ([] (Listener& l) { l.pitchGroupsRebuilt(); });
    const bool available = !names.empty();
    listeners.call ([available] (Listener& l) { l.stemsAvailableChanged (available); });
    // Emptying the name first makes the next line a real change, so listeners hear of the restored
    // group even if its name is the same as before.
    setEditingInstrument ({});
    setEditingInstrument (findGroupIndex (editing) >= 0 ? editing : juce::String());
    // Has to come last: a retry drops names that have no group, and it finds its audio through
    // stemGroups.
    retryPendingExtractions();
}

void PitchDataModel::stemTrackNameChanged (int, juce::String stemName, juce::String displayName)
{
    auto tree = groupAt (findGroupIndex (stemName));
    if (!tree.isValid())
        return;
    // Just the display name changes. The stem name stays the key for results and tracks.
    tree.setProperty (IDs::StemDisplayName, displayName, nullptr);
    listeners.call (
        [&] (Listener& l)
        {
            l.groupDisplayNameChanged (stemName, displayName);
            l.groupColoursChanged();
        });
}

void PitchDataModel::stemsGenerated()
{
    // The notes of the old stems are kept aside in the song folder, never deleted: edited notes survive.
    const auto folder = getSongFolder();
    // A path that is not a directory is passed on as an empty File. A failure goes to the log and
    // does not interrupt the user.
    if (!stemGenerationSucceeded (folder.isDirectory() ? folder : juce::File()))
        juce::Logger::writeToLog ("The earlier note data could not be moved aside: " + folder.getFullPathName());
    // The jobs of the stems before were forgotten when the new stems' mixer came; those running now
    // were started for the new stems.
}

void PitchDataModel::onAudioFileFinishedLoading (AudioLoadStatus status, std::shared_ptr<juce::PositionableAudioSource>,
                                                 double lengthSeconds)
{
    // A load that failed, is still going on or has no length leaves the groups and the waiting
    // requests as they are.
    if (status != AudioLoadStatus::Finished || lengthSeconds == 0.0)
        return;
    // Stem files on disk count even before their mixer exists; the layers are then not announced
    // again here.
    const bool available = connections.stems != nullptr &&
                           (connections.stems->hasStemMixer() || connections.stems->countStemFiles() > 0);
    if (!available)
    {
        // The layers shown are announced again: what they draw from the song's audio can be made now.
        std::vector<std::pair<juce::String, int>> shown;
        for (int g = 0; g < getNumGroups(); ++g)
            for (int kind = 0; kind < 3; ++kind)
                if (hasGroupData (g, kind))
                    shown.emplace_back (getGroupName (g), kind);
        // Read before the loop, since each setLayerShown below makes its own group the edited one.
        const auto editing = getEditingInstrument();
        for (const auto& [name, kind] : shown)
            if (const int g = findGroupIndex (name); g >= 0)
                setLayerShown (g, kind, true);
        setEditingInstrument (findGroupIndex (editing) >= 0 ? editing : juce::String());
    }
    listeners.call ([available] (Listener& l) { l.stemsAvailableChanged (available); });
    retryPendingExtractions();
}

void PitchDataModel::labelSetReloaded (const juce::ValueTree&)
{
    listeners.call ([] (Listener& l) { l.groupColoursChanged(); });
}
