#pragma once

#include "audio/DspDataModel.h"
#include "document/AudioDataModel.h"
#include "document/AudioThumbnailDataModel.h"
#include "document/DataModelSongServices.h"
#include "document/Identifiers.h"
#include "document/NotesDataModel.h"
#include "document/SectionsDataModel.h"
#include "document/SongInfoDataModel.h"
#include "document/TransportModel.h"
#include "document/ViewAreaDataModel.h"
#include "models/BeatsDataModel.h"
#include "models/ChordsDataModel.h"
#include "models/KeyTrainerDataModel.h"
#include "models/MetronomeDataModel.h"
#include "models/PhraseTrainerDataModel.h"
#include "models/PianoBarDataModel.h"
#include "models/TimeSignatureDataModel.h"
#include "stems/StemsDataModel.h"
#include "support/TestAppContext.h"

namespace lyrevale::test
{
/** The application's data models, built, registered in the context's store and wired to each other in
    the order the application uses, with the song-document services over them installed in the context.
    Declared after the context it is given, so the models go before the context does.
*/
struct ApplicationModels
{
    explicit ApplicationModels (TestAppContext& context);
    ~ApplicationModels();

    /** Binds the beats and time-signature models to each other as a loaded song binds them and
        gives them a one-minute song in 4/4 without analyses; the view spans the minute.
    */
    void startOneMinuteSongIn44();

    TestAppContext& context;

    DspDataModel dsp { juce::ValueTree (IDs::DspData) };
    TransportModel transport { juce::ValueTree (IDs::Transport) };
    MetronomeDataModel metronome { juce::ValueTree (IDs::Metronome) };
    AudioDataModel audio { juce::ValueTree (IDs::AudioData) };
    AudioThumbnailDataModel audioThumbnails { juce::ValueTree (IDs::AudioThumbnails) };
    BeatsDataModel beats { juce::ValueTree (IDs::Beats) };
    ChordsDataModel chords { juce::ValueTree (IDs::Tonal) };
    SectionsDataModel sections;
    TimeSignatureDataModel timeSignatures;
    NotesDataModel notes;
    ViewAreaDataModel viewArea { juce::ValueTree (IDs::WaveView) };
    PhraseTrainerDataModel phraseTrainer { juce::ValueTree (IDs::Trainers) };
    KeyTrainerDataModel keyTrainer { juce::ValueTree (IDs::Trainers) };
    StemsDataModel stems { juce::ValueTree (IDs::Stems) };
    SongInfoDataModel songInfo;
    PianoBarDataModel pianoBar;
    DataModelSongServices services;
};
} // namespace lyrevale::test
