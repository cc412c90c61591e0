/*
 * Connects one song's child trees with the application's models for as long as the song is bound.
 * Binding lends or restores the children in a fixed order, since some models depend on others
 * loaded before them; afterwards the models' notices pass through here to the document, mostly as
 * a plain "song changed". A save copies the models' own state back and must come before unbinding,
 * after which copying does nothing. The song-information and stems models are followed separately,
 * from followModels until destruction, so their notices arrive while unbound too.
 */
#include "document/SongModelBinding.h"

#include "audio/DspDataModel.h"
#include "document/AppContext.h"
#include "document/DataModelStore.h"
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/SongDocument.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "models/PianoBarDataModel.h"
#include "library/LyricDataModel.h"
#include "remote/ControllersDataModel.h"
#include "transcription/PitchDataModel.h"

namespace detail
{
// A missing application context counts as a missing store, so lookups during shutdown find no
// model instead of following a null pointer.
DataModelStore* findBindingStore()
{
    auto* context = AppContext::getInstance();
    return context != nullptr ? &context->getDataModelStore() : nullptr;
}

template<typename Model>
Model* findBindingModel()
{
    auto* store = findBindingStore();
    return store != nullptr ? store->tryGet<Model>() : nullptr;
}

/** A restored child receives the model's tree: its properties and children replaced, without undo. */
void copyModelTreeInto (juce::ValueTree songChild, const juce::ValueTree& modelTree)
{
    // The comparison asks whether both handles refer to the same node. Copying a node onto itself
    // would first remove the very children it is about to copy. The child is passed by value, but
    // a ValueTree is a handle, so the song's own node is changed.
    if (songChild.isValid() && modelTree.isValid() && songChild != modelTree)
        songChild.copyPropertiesAndChildrenFrom (modelTree, nullptr);
}
} // namespace detail

SongModelBinding::SongModelBinding (SongDocument& documentToBind)
    : document (documentToBind)
{
}

SongModelBinding::~SongModelBinding()
{
    // Ends the per-song listening first; the two models followed for the document's whole life are
    // not touched by unbind and are left here.
    unbind();
    if (songInfo != nullptr)
        songInfo->removeListener (this);
    if (stems != nullptr)
        stems->removeListener (this);
}

void SongModelBinding::followModels()
{
    // Each model is tested on its own, so a repeated call picks up one that was not in the store
    // before and does not register twice with the other.
    if (songInfo == nullptr)
        if ((songInfo = detail::findBindingModel<SongInfoDataModel>()) != nullptr)
            songInfo->addListener (this);

    if (stems == nullptr)
        if ((stems = detail::findBindingModel<StemsDataModel>()) != nullptr)
            stems->addListener (this);
}

void SongModelBinding::bind()
{
    JUCE_ASSERT_MESSAGE_THREAD
    jassert (!bound);

    bound = true;
    auto* undo = &document.getUndoManager();
    // Called only once a model has been found, so binding adds no child for a model the
    // application lacks. The pitch viewer's child is looked up without this helper and may be
    // passed on as an invalid tree.
    const auto child = [this] (const juce::Identifier& type) { return document.getOrCreateSongChild (type); };

    if (auto* viewArea = detail::findBindingModel<ViewAreaDataModel>())
        viewArea->restoreFromSong (child (IDs::Workspace).getOrCreateChildWithName (IDs::WaveView, nullptr));

    if ((sections = detail::findBindingModel<SectionsDataModel>()) != nullptr)
    {
        // The tree is handed over before the listener is added, so that loading a song is not
        // taken for an edit of its sections. Chords and beats below keep the same order.
        sections->setTree (child (IDs::Sections), undo);
        sections->addListener (this);
    }

    if ((chords = detail::findBindingModel<ChordsDataModel>()) != nullptr)
    {
        chords->loadState (child (IDs::Tonal), undo);
        chords->addListener (this);
    }

    // The document registers after the binding, so it does not hear of its own tree.
    if (auto* notes = detail::findBindingModel<NotesDataModel>())
    {
        notes->setSongData (child (IDs::Markers), undo);
        notes->addListener (&document);
    }

    if (auto* controllers = detail::findBindingModel<ControllersDataModel>())
        controllers->setSongData (child (IDs::ControllerData), undo);

    if (auto* lyrics = detail::findBindingModel<LyricDataModel>())
        lyrics->setSongData (child (IDs::Lyric), undo);

    if ((timeSignatures = detail::findBindingModel<TimeSignatureDataModel>()) != nullptr)
        timeSignatures->addListener (this);

    // The time signatures reach their model through the beats model.
    if ((beats = detail::findBindingModel<BeatsDataModel>()) != nullptr)
    {
        // The link must stand before loadState, which receives the time signatures' tree along
        // with the beats. The pointer may be null when the store has no such model.
        beats->setTimeSignatureModel (timeSignatures);
        beats->setSampleRate (44100.0f);
        beats->loadState (child (IDs::Beats), child (IDs::TimeSigs), undo);
        beats->addListener (this);
    }

    if (auto* metronome = detail::findBindingModel<MetronomeDataModel>())
        metronome->loadState (child (IDs::Metronome));

    if (auto* pianoBar = detail::findBindingModel<PianoBarDataModel>())
        pianoBar->loadState (child (IDs::Keyboard));

    // Adds no listener, as followModels looks after that; the model is looked up again so that
    // binding does not depend on that call.
    if (auto* stemsModel = detail::findBindingModel<StemsDataModel>())
        stemsModel->setTracksFromValueTree (child (IDs::Stems));

    // The pitch model works on a copy; a save copies its groups back (without imported MIDI groups).
    // It comes after the stems, whose tracks its groups follow.
    if (auto* pitch = detail::findBindingModel<PitchDataModel>())
        pitch->restoreFromSong (document.getSongTree().getChildWithName (IDs::PitchViewer));

    if (auto* dsp = detail::findBindingModel<DspDataModel>())
        dsp->restoreFromSong (child (IDs::DspData));

    // Has to follow the restore of the DSP model, or the chords would take their transposition
    // from the song bound before.
    if (chords != nullptr)
        chords->syncTransposeFromDsp();

    // A song is never opened playing.
    if (auto* transport = detail::findBindingModel<TransportModel>())
    {
        auto songTransport = child (IDs::Transport);
        // Written into the song's child before the model reads it, and without the undo manager,
        // so that no undo step can bring a saved playing state back.
        songTransport.setProperty (IDs::playState, 0, nullptr);
        transport->restoreFromSong (songTransport, undo);
    }

    if (auto* phraseTrainer = detail::findBindingModel<PhraseTrainerDataModel>())
        phraseTrainer->loadState (child (IDs::Trainers));

    if (auto* keyTrainer = detail::findBindingModel<KeyTrainerDataModel>())
        keyTrainer->loadState (child (IDs::KeyTrainer));
}

void SongModelBinding::unbind()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!bound)
        return;
    // From here on copyModelsIntoSong does nothing and a second unbind returns at once, as when
    // the destructor follows an explicit call.
    bound = false;

    if (sections != nullptr)
        sections->removeListener (this);
    if (timeSignatures != nullptr)
        timeSignatures->removeListener (this);
    if (chords != nullptr)
        chords->removeListener (this);
    // Looked up again because bind keeps no pointer to this model; the registered listener is the
    // document itself, not this binding.
    if (auto* notes = detail::findBindingModel<NotesDataModel>())
        notes->removeListener (&document);
    if (beats != nullptr)
        beats->removeListener (this);
    // Cleared so that no pointer outlasts the binding; songInfo and stems are left out because
    // they are still being followed.
    sections = nullptr;
    timeSignatures = nullptr;
    chords = nullptr;
    beats = nullptr;

    if (auto* metronome = detail::findBindingModel<MetronomeDataModel>())
    {
        // The model belongs to the store and not to the song, so a metronome left on would outlast
        // the song. The count-in has a switch of its own.
        metronome->setEnabled (false);
        metronome->setCountInActive (false);
    }

    // A trainer belongs to its song. Looping switched off after this suspends a running one; one
    // switched on without a loop would otherwise still run when the next song's loop arrives and
    // put its tempo or key over that song's own speed and pitch.
    if (auto* phraseTrainer = detail::findBindingModel<PhraseTrainerDataModel>())
        phraseTrainer->setEnabled (false);
    if (auto* keyTrainer = detail::findBindingModel<KeyTrainerDataModel>())
        keyTrainer->setEnabled (false);
}

// Sections, markers, controller data and lyrics are missing here because their models edit the
// song's own nodes. The other children get the contents copied, keeping their nodes, except chords
// and beats, whose nodes are exchanged at the end.
void SongModelBinding::copyModelsIntoSong()
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (!bound)
        return;

    const auto child = [this] (const juce::Identifier& type) { return document.getOrCreateSongChild (type); };

    if (auto* dsp = detail::findBindingModel<DspDataModel>())
        detail::copyModelTreeInto (child (IDs::DspData), dsp->state);
    if (auto* metronome = detail::findBindingModel<MetronomeDataModel>())
        detail::copyModelTreeInto (child (IDs::Metronome), metronome->state);
    if (auto* pianoBar = detail::findBindingModel<PianoBarDataModel>())
        detail::copyModelTreeInto (child (IDs::Keyboard), pianoBar->keyboard);
    if (auto* stemsModel = detail::findBindingModel<StemsDataModel>())
    {
        auto songStems = child (IDs::Stems);
        detail::copyModelTreeInto (songStems, stemsModel->state);
        // Must come after the copy, which would otherwise overwrite the property with the model's
        // own value.
        if (document.areStemsPending())
            songStems.setProperty (IDs::StemsEnabled, true, nullptr);
    }
    if (auto* transport = detail::findBindingModel<TransportModel>())
        detail::copyModelTreeInto (child (IDs::Transport), transport->state);
    if (auto* viewArea = detail::findBindingModel<ViewAreaDataModel>())
        detail::copyModelTreeInto (child (IDs::Workspace).getOrCreateChildWithName (IDs::WaveView, nullptr),
                                   viewArea->state);
    if (auto* phraseTrainer = detail::findBindingModel<PhraseTrainerDataModel>())
        detail::copyModelTreeInto (child (IDs::Trainers), phraseTrainer->state);
    if (auto* keyTrainer = detail::findBindingModel<KeyTrainerDataModel>())
        detail::copyModelTreeInto (child (IDs::KeyTrainer), keyTrainer->tree);

    // Unlike bind, a save creates this child when the song has none, provided the application has
    // a pitch model.
    if (auto* pitch = detail::findBindingModel<PitchDataModel>())
        detail::copyModelTreeInto (child (IDs::PitchViewer), pitch->getStateForSong());

    // Changes nothing while the chord model still holds the node it was lent; only a different
    // tree is put in its place.
    if (chords != nullptr)
        replaceChildAtItsPlace (IDs::Tonal, chords->tree);
    if (beats != nullptr)
        replaceChildAtItsPlace (IDs::Beats, beats->getStateForSaving());
}

// Does not look at whether the song is bound: it writes what the pitch model holds at the time of
// the call.
void SongModelBinding::savePitchData()
{
    if (auto* pitch = detail::findBindingModel<PitchDataModel>())
        pitch->saveAllPitchData();
}

// Keeps the order of the children: with Sections, Tonal, Beats the new Tonal goes in at index 1,
// ahead of Beats. Both steps use the song's undo manager, so the exchange can be undone.
void SongModelBinding::replaceChildAtItsPlace (const juce::Identifier& type, const juce::ValueTree& replacement)
{
    auto song = document.getSongTree();
    const auto current = song.getChildWithName (type);
    if (!replacement.isValid() || current == replacement)
        return;

    auto* undo = &document.getUndoManager();
    // Taken before the removal, after which the node would no longer be found. A song without such
    // a child gives -1, and addChild then appends the replacement at the end.
    const int index = song.indexOf (current);
    song.removeChild (current, undo);
    song.addChild (replacement, index, undo);
}

//==============================================================================
void SongModelBinding::sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager*)
{
    document.handleSectionsChanged (sectionTimings);
}

void SongModelBinding::chordsChanged (juce::ValueTree& chordTrack, juce::UndoManager*)
{
    document.handleChordsChanged (chordTrack);
}

// The new key is not passed on; the document is only told that it changed. The tuning below is
// handled alike.
void SongModelBinding::keyChanged (const juce::String&, int, const juce::String&)
{
    document.handleKeyChanged();
}

void SongModelBinding::tuningChanged (float, float)
{
    document.handleTuningChanged();
}

void SongModelBinding::timeSignaturesChanged (juce::ValueTree&, juce::UndoManager*)
{
    document.setChangedFlag (true);
}

void SongModelBinding::beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly)
{
    // A missing grid is reported as 0 bars. Previews are forwarded too, marked as such, whereas
    // the metronome below follows final grids only.
    document.handleBeatTimingsChanged (timings != nullptr ? (int) timings->bars.size() : 0, isPreview, refreshOnly);

    // The metronome shows the tempo under the playhead, which a new grid changes where it stands.
    if (!isPreview)
        if (auto* metronome = detail::findBindingModel<MetronomeDataModel>())
            metronome->followBeatGrid();
}

void SongModelBinding::songInfoChanged (SongInfoDataModel& model)
{
    // No record means that the audio file is missing or none is set; empty texts then replace
    // those the document was given before.
    const auto info = model.getTrackInfo();
    if (info != nullptr)
        document.handleSongInfoChanged (info->tags.title, info->tags.artist, info->tags.album);
    else
        document.handleSongInfoChanged ({}, {}, {});
}

void SongModelBinding::markSongChanged()
{
    document.setChangedFlag (true);
}

void SongModelBinding::stemsLoaded (std::shared_ptr<MultiMixer> mixer)
{
    document.onStemsLoaded (std::move (mixer));
}

void SongModelBinding::stemGenerationChanged (bool)
{
    markSongChanged();
}

void SongModelBinding::stemTrackNameChanged (int, juce::String, juce::String)
{
    // Stems name their tracks after the files while they load (a song's pending stems, or a song on
    // external stems before its load finished): no change of the song.
    const bool onExternalStems = (bool) document.getSongTree().getProperty (IDs::externalStem, false);
    // A name counts as an edit when no stems are pending and the song either uses no external
    // stems or has finished loading them. A song without the externalStem property counts as not
    // using them.
    if (!document.areStemsPending() && (!onExternalStems || document.hasAudioLoadState2()))
        markSongChanged();
}

// Unlike a track name, volume, pan, mute, solo and ignored have no loading check: each reported
// change marks the song as changed, whatever the track or value.
void SongModelBinding::stemTrackVolumeChanged (int, float)
{
    markSongChanged();
}

void SongModelBinding::stemTrackPanChanged (int, float)
{
    markSongChanged();
}

void SongModelBinding::stemTrackMuteChanged (int, bool)
{
    markSongChanged();
}

void SongModelBinding::stemTrackSoloChanged (int, bool)
{
    markSongChanged();
}

void SongModelBinding::stemTrackIgnoredChanged (int, bool)
{
    markSongChanged();
}
