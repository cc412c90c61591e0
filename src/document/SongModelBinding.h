#pragma once

#include "document/SectionsDataModel.h"
#include "document/SongInfoDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "stems/StemsDataModel.h"

#include <juce_data_structures/juce_data_structures.h>

class DataModelStore;
class SongDocument;

/** Lends a song's child trees to the application's data models and copies the models' own state back.

    Shared children ("Sections", "Tonal", "Markers", "ControllerData", "Lyric", "Beats" with "TimeSigs") are handed
    to their models, which edit them in place through the song's undo manager. Restored children ("WaveView", "Metronome",
    "Keyboard", "Stems", "DspData", "Transport", "Trainers", "KeyTrainer") are read by their models at binding and
    receive copies of the models' trees at every save. Children whose model the application does not
    have (pitch viewer, ...) stay in the song as they are.

    While bound it listens to the models on the document's behalf and forwards what the document reacts
    to. A model missing from the store is skipped. Message thread only.
*/
class SongModelBinding : private SectionsDataModel::Listener,
                         private ChordsDataModel::Listener,
                         private TimeSignatureDataModel::Listener,
                         private BeatsDataModel::Listener,
                         private SongInfoDataModel::Listener,
                         private StemsDataModel::Listener
{
public:
    explicit SongModelBinding (SongDocument& document);
    ~SongModelBinding() override;

    /** Follows the song-information and the stems model for the document's whole life (from its
        construction on).
    */
    void followModels();

    /** Binds the song's children to the models in the fixed order and starts listening to them. */
    void bind();

    /** Stops listening to the models and switches the metronome and its count-in off. */
    void unbind();

    bool isBound() const noexcept { return bound; }

    /** Before a save: copies the models' own trees into the restored children and puts the chords' and
        the beats' trees (the grid text written) in place of "Tonal" and "Beats" at their positions.
        While the song's stems are pending, "StemsEnabled" stays on although the stem mixer is still off.
        Nothing while the song is not bound, because the models then hold another song.
    */
    /** Writes the note groups' caches into the shown song's folder. */
    void savePitchData();

    void copyModelsIntoSong();

private:
    // SectionsDataModel::Listener
    void sectionsChanged (juce::ValueTree& sectionTimings, juce::UndoManager*) override;

    // ChordsDataModel::Listener
    void chordsChanged (juce::ValueTree& chords, juce::UndoManager*) override;
    void keyChanged (const juce::String&, int, const juce::String&) override;
    void tuningChanged (float, float) override;

    // TimeSignatureDataModel::Listener
    void timeSignaturesChanged (juce::ValueTree&, juce::UndoManager*) override;

    // BeatsDataModel::Listener
    void beatTimingsChanged (BeatTimings::Ptr timings, bool isPreview, bool refreshOnly) override;

    // SongInfoDataModel::Listener
    void songInfoChanged (SongInfoDataModel& model) override;

    // StemsDataModel::Listener: the stems' settings are part of the song.
    void stemsLoaded (std::shared_ptr<MultiMixer> mixer) override;
    void stemGenerationChanged (bool) override;
    void stemTrackNameChanged (int, juce::String, juce::String) override;
    void stemTrackVolumeChanged (int, float) override;
    void stemTrackPanChanged (int, float) override;
    void stemTrackMuteChanged (int, bool) override;
    void stemTrackSoloChanged (int, bool) override;
    void stemTrackIgnoredChanged (int, bool) override;
    void markSongChanged();

    void replaceChildAtItsPlace (const juce::Identifier& type, const juce::ValueTree& replacement);

    SongDocument& document;
    bool bound = false;

    // The models bound at the last bind, so that unbind leaves exactly those.
    SectionsDataModel* sections = nullptr;
    ChordsDataModel* chords = nullptr;
    TimeSignatureDataModel* timeSignatures = nullptr;
    BeatsDataModel* beats = nullptr;
    SongInfoDataModel* songInfo = nullptr;
    StemsDataModel* stems = nullptr;

    JUCE_DECLARE_NON_COPYABLE (SongModelBinding)
};
