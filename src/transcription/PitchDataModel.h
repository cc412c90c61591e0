#pragma once

#include "transcription/DecoderThresholds.h"
#include "transcription/NoteGroupMidiExport.h"
#include "transcription/PitchCacheStore.h"
#include "transcription/TranscriptionModels.h"

#include "audio/ReferenceCountedBuffer.h"
#include "document/AudioDataModelInterface.h"
#include "document/MarkerLabelSet.h"
#include "stems/StemsDataModel.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class AudioDataModel;
class MultiMixer;

/** The song's note groups and their settings (the "PitchViewer" tree), the instrument profiles that
    seed a group's decoding, the viewer's visible rectangle and each group's transcription result,
    answered from memory or from the song's caches.
*/
class PitchDataModel : private juce::ValueTree::Listener,
                       private StemsDataModel::Listener,
                       private AudioDataModelInterface::Listener,
                       private MarkerLabelSet::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void playMidiChanged (juce::String /*groupName*/, bool /*play*/) {}
        virtual void midiVolumeChanged (juce::String /*groupName*/, float /*volume*/) {}
        virtual void midiPanChanged (juce::String /*groupName*/, float /*pan*/) {}
        virtual void viewSettingChanged (int /*setting*/, float /*value*/, juce::String /*text*/) {}

        /** Every group was replaced (a song's tree was restored). */
        virtual void pitchGroupsCleared() {}

        /** A group's layer of a kind (0 spectrogram, 1 notes, 2 MIDI, 3 onsets) was switched. */
        virtual void layerVisibilityChanged (juce::String /*groupName*/, int /*kind*/, bool /*visible*/) {}

        /** The groups were built again (a restore, a new stem mixer). */
        virtual void pitchGroupsRebuilt() {}
        virtual void editingInstrumentChanged (juce::String /*groupName*/) {}

        /** A group was added, or announced again when it existed; the audio volume and pan are the
            stem's (or the song's) and 1, 0 for an imported MIDI group.
        */
        virtual void pitchGroupAdded (juce::String /*groupName*/, const juce::String& /*displayName*/,
                                      juce::Colour /*colour*/, bool /*showSpectrogram*/, bool /*showNotes*/,
                                      bool /*showMidi*/, juce::String /*algoName*/, juce::String /*profile*/,
                                      bool /*playMidi*/, float /*midiVolume*/, float /*midiPan*/,
                                      float /*audioVolume*/, float /*audioPan*/)
        {
        }
        virtual void groupDisplayNameChanged (juce::String /*groupName*/, juce::String /*displayName*/) {}

        /** An extraction delivered results (a drum group passes showNotes false). */
        virtual void groupResultsReady (juce::String /*groupName*/, bool /*showMidi*/, bool /*showNotes*/) {}
        virtual void notesEditedChanged (juce::String /*groupName*/, bool /*edited*/) {}

        /** The group's notes were decoded again with new settings. */
        virtual void groupNotesChanged (juce::String /*groupName*/) {}
        virtual void stemsAvailableChanged (bool /*available*/) {}

        /** A decoding setting changed: parameter 1 "NoteStart", 2 "NoteEnd", 5 "NoteAmp", 6 "Profile"
            (text the key), 7 "ShowPitchbends"; category is 2.
        */
        virtual void groupParameterChanged (juce::String /*groupName*/, int /*category*/, int /*parameter*/,
                                            float /*value*/, juce::String /*text*/)
        {
        }
        virtual void groupProfileChanged (const juce::String& /*groupName*/, const InstrumentProfile* /*profile*/) {}

        /** The groups' colours may have changed (label colours, a stem's display name). */
        virtual void groupColoursChanged() {}
    };

    /** Status of a finished extraction: 0 results, 1 aborted, 2 the model run failed. */
    enum ExtractPitchesCallbackStatus
    {
        extractionFound = 0,
        extractionCancelled = 1,
        extractionFailed = 2
    };
    using ExtractCallback =
        std::function<void (ExtractPitchesCallbackStatus, std::shared_ptr<AAudioToPitch::OutputResults>)>;

    /** The models and song services the pitch model follows; every member may be left empty. */
    struct Connections
    {
        StemsDataModel* stems = nullptr;
        AudioDataModel* audio = nullptr;
        std::shared_ptr<MarkerLabelSet> labels;

        /** The song's folder (its ".lvsong" folder), none when the song does not live in one. */
        std::function<juce::File()> songFolder;

        /** The song's average tempo (quarter-note BPM) and tuning offset in cents. */
        std::function<float()> tempo;
        std::function<int()> tuningCents;

        /** The note models by resource name and the drum model; the program's embedded ones by default. */
        ModelBytesSource noteModels;
        std::optional<ModelBytes> drumModel;

        /** Jobs run on the application's job pool; tests may run them at once. */
        bool runJobsInBackground = true;
    };

    static constexpr const char* storeName = "Pitch";

    /** Shows an information box (title, text); tests answer it. */
    using InformationBox = std::function<void (const juce::String& title, const juce::String& text)>;

    explicit PitchDataModel (juce::ValueTree state = juce::ValueTree ("PitchViewer"),
                             std::function<void()> postNewerDataWarning = {});
    ~PitchDataModel() override;

    juce::ValueTree& getState() noexcept { return state; }

    void addListener (Listener* listener) { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    // Profiles ---------------------------------------------------------------------------------

    /** The profile of the name (any case), or null. */
    const InstrumentProfile* findInstrumentProfile (const std::string& name) const;

    /** The profile of the name (any case), else the "external" profile. */
    const InstrumentProfile* getProfile (const std::string& name) const;

    /** Adds a profile under the lower-cased name, or overwrites the one there. */
    void addInstrumentProfile (const std::string& name, const InstrumentProfile& profile);

    /** The built-in instrument profile of that key ("piano", "other", ...), none for another key. */
    static std::optional<InstrumentProfile> builtInProfile (const std::string& key);

    // Visible area -------------------------------------------------------------------------------

    static juce::String visibleAreaToText (juce::Rectangle<double> area);
    static juce::Rectangle<double> visibleAreaFromText (const juce::String& text);

    juce::Rectangle<double> getVisibleArea() const noexcept { return visibleArea; }

    /** Stores the rectangle unless it equals the stored one and the property exists. */
    void setVisibleArea (juce::Rectangle<double> area);

    // Groups --------------------------------------------------------------------------------------

    /** Replaces the model's state with a song's "PitchViewer" tree (invalid for none): the view
        properties with their defaults and the saved groups; a song without groups gets one group
        "All" with every layer hidden.
    */
    void restoreFromSong (const juce::ValueTree& songState);

    /** The tree to store in the song: transient groups are left out, and an editing instrument or
        an export choice that named one is cleared.
    */
    juce::ValueTree getStateForSong() const;

    int getNumGroups() const { return state.getNumChildren(); }
    int findGroupIndex (const juce::String& name) const;
    juce::String getGroupName (int group) const;

    /** Whether the group's layer of a kind (0 "ShowSpectrogram", 1 "ShowNotes", 2 "ShowMidi") is
        switched on; false for another kind or a group out of range.
    */
    bool hasGroupData (int group, int kind) const;

    /** Switches a group's layer of a kind 0..3 and tells the listeners (also when unchanged). */
    void setLayerVisible (int group, int kind, bool visible);

    /** The group's display colour: red for an index below 0, else aquamarine until the groups get
        label colours.
    */
    juce::Colour getGroupColour (int group) const;

    /** The label-colour scheme the groups take their colours from; none when not connected. */
    std::shared_ptr<MarkerLabelSet> getLabelSet() const { return connections.labels; }

    /** The audio a group analyses, as mono floats at the sample rate: the song's loaded audio
        (stems are not told apart yet); empty without audio.
    */
    std::shared_ptr<std::vector<float>> prepareGroupAudio (const juce::String& groupName, double sampleRate) const;

    /** Switches the MIDI playback of a group's notes ("PlayMidi"); listeners hear of a change.
        Playing the notes of a group whose note layer is hidden shows that layer first.
    */
    void setPlayMidi (int group, bool play);
    void setMidiVolume (int group, float volume);
    void setMidiPan (int group, float pan);

    /** Marks a group that is neither saved with the song nor cached (a MIDI file's import). */
    void addTransientGroup (const juce::String& name) { transientGroups.insert (name.toStdString()); }

    // MIDI export ---------------------------------------------------------------------------------

    int getMidiExportOptions() const noexcept { return midiExportOptions; }

    /** Stores changed option bits, also in the application settings ("MidiExpOptions") for the
        next start, and tells the listeners (view setting 6).
    */
    void setMidiExportOptions (int options);

    /** The exported region: 0 the whole song, 1 the visible range, 2 the loop ("SaveMidiRegion",
        view setting 5); other values are not stored.
    */
    int getSaveMidiRegion() const;
    void setSaveMidiRegion (int region);

    /** The group whose notes an export holds, empty for none ("ExportMidiTrack", view setting 8). */
    juce::String getExportMidiTrack() const;
    void setExportMidiTrack (const juce::String& groupName);

    /** Whether an export holds the meta data ("ExportMidiMeta", view setting 9). */
    bool getExportMidiMeta() const;
    void setExportMidiMeta (bool withMetaData);

    /** The name a group is shown under ("StemDisplayName"); empty for a group out of range. */
    juce::String getGroupDisplayName (int group) const;

    /** Writes a group's notes (from memory, else from the song's note cache), with the song's meta
        data when asked, as a MIDI file over the region [a, b). Nothing is written for a transient
        group, for an empty file, or when meta data is asked for without any option chosen (the
        information box says so). False when nothing was written.
    */
    bool exportMidiFile (const juce::File& file, bool withMetaData, const juce::String& groupName,
                         const MidiExportSongData& song, double a, double b, const InformationBox& informationBox);

    // Results -------------------------------------------------------------------------------------

    /** The group's result from memory, else from the song folder's caches (refused names, paths and
        newer files give none); empty when neither has it.
    */
    std::shared_ptr<AAudioToPitch::OutputResults> getStoredResults (const juce::String& groupName,
                                                                    const juce::File& songFolder);

    void setResults (const juce::String& groupName, std::shared_ptr<AAudioToPitch::OutputResults> results);

    /** Writes the caches of every group result that is not yet saved (transient groups excepted).
        Returns the names of the groups whose caches could not be written; they stay unsaved, so
        that the next save tries again.
    */
    juce::StringArray saveAllPitchData (const juce::File& songFolder);

    /** After a successful new stem generation: the old caches are moved aside (never deleted), the
        results of the old stems are dropped and nothing counts as saved any more.
    */
    bool stemGenerationSucceeded (const juce::File& songFolder);

    NewerFormatNotice& getNewerFormatNotice() noexcept { return newerFormat; }

    /** Shows the warning about song data of a newer version (asynchronously, through the dialogs). */
    static void showNewerDataWarning();

    // Connections -------------------------------------------------------------------------------

    /** Follows the stems, the audio and the label colours; called once all models exist. */
    void connectModels (Connections connections);
    void disconnectModels();

    /** The folder of the shown song (see Connections::songFolder); none without one. */
    juce::File getSongFolder() const;

    /** Saves the caches of the group results into the song's folder (the song save calls it); the
        user is told when some could not be written, also when the song has no folder to keep them.
    */
    void saveAllPitchData();

    // Groups and their settings ------------------------------------------------------------------

    bool hasStemGroups() const noexcept { return stemGroups; }

    /** Adds a group seeded from the profile that suits its name (existing groups only are announced). */
    void addGroup (const juce::String& name, const juce::String& displayName, bool showSpectrogram, bool showNotes,
                   bool showMidi);

    /** The profile key a new group gets: "guitar dist" for that algorithm, "other" for "the rest" and
        "All", the profile named like the group, else "external".
    */
    juce::String profileNameForGroup (const juce::String& name, const juce::String& algoName) const;

    /** The onset threshold an algorithm starts with: 0.5 "drums", 0.3 "guitar dist", else 0.6. */
    static float defaultNoteStart (const juce::String& algoName);

    bool isDrumGroup (int group) const;
    bool isDrumGroupByName (const juce::String& name) const { return isDrumGroup (findGroupIndex (name)); }

    /** As setLayerVisible, and the group becomes the editing instrument when shown; hiding the note
        layer hands that role to the first group still showing notes.
    */
    void setLayerShown (int group, int kind, bool shown);
    void setEditingInstrument (const juce::String& groupName);
    juce::String getEditingInstrument() const;

    void setNoteStart (int group, float value);
    void setGroupProfile (int group, const juce::String& profileKey);
    void setNotesEdited (int group, bool edited);

    /** Changes a group's algorithm and, when the group had notes (or for drums, or when forced), asks
        for new notes: after the "grand piano" tip and, for edited notes, after the user agrees. When
        another song is shown by the time the tip closes, no notes are asked for (a notice says so).
    */
    void setAlgoName (int group, const juce::String& algoName, bool force);
    void confirmAndRegenerate (const juce::String& groupName, bool regenerate);

    /** Copies the group's thresholds and pitch-bend choice into the profile. */
    void applyGroupThresholds (InstrumentProfile& profile, int group) const;

    /** The group's audio as mono at the rate: its stem, or the song (as prepareGroupAudio). */
    ReferenceCountedBuffer::Ptr findGroupBuffer (const juce::String& groupName) const;

    /** With stem groups and no stem mixer yet, asks the stems model to load the song's saved stems. */
    void loadStemsForGroups() const;

    /** The buffer's only channel, or channels 0 and 1 averaged, resampled (speexdsp, quality 4) into
        out after leadIn zero samples.
    */
    static void mixToMonoAndResample (const ReferenceCountedBuffer& buffer, double inputRate, double outputRate,
                                      std::vector<float>& out, int leadIn);

    // Extraction -----------------------------------------------------------------------------------

    /** The group's results from memory or the caches, else starts (or queues) its extraction and
        returns none; force always extracts again.
    */
    std::shared_ptr<AAudioToPitch::OutputResults> requestPitchExtraction (const juce::String& groupName, bool force,
                                                                          std::optional<ExtractCallback> callback);
    std::shared_ptr<AAudioToPitch::OutputResults> getResults (const juce::String& groupName);
    std::shared_ptr<AAudioToPitch::OutputResults> getAvailableResults (const juce::String& groupName);

    /** The group's results in memory, also while the group is transcribed again (the notes shown
        and edited until the new ones arrive); none when there are none. Reads no cache.
    */
    std::shared_ptr<AAudioToPitch::OutputResults> getHeldResults (const juce::String& groupName) const;
    void extractPitchesForGroup (const juce::String& groupName) { requestPitchExtraction (groupName, true, {}); }

    /** Starts the forced requests that waited for the song's audio or stems. */
    void retryPendingExtractions();

    void runExtractPitchesJob (const juce::String& groupName, ReferenceCountedBuffer::Ptr audio, float tempo,
                               int cents, std::optional<ExtractCallback> callback);

    /** Applies the group's "NoteStart" to its results; true when its notes changed. Drum hits
        without the activations to decode them again (read from the note cache) are transcribed
        again instead, and false is returned.
    */
    bool redecodeGroup (const juce::String& groupName);

    /** Chooses the note transcriber of every note group that is extracted from now on (a path
        holding "_BP": the pitch-contour network, "_BP" alone the built-in one; any other path the
        note network, see NoteModelPath) and makes the processor that answers for it. Results in
        memory are dropped and asked for again from the caches; the groups are announced again.
    */
    void setModelPath (const std::wstring& path);
    const std::wstring& getModelPath() const noexcept { return modelName; }

    /** The transcriber the current model path chooses; it answers the runner queries (rate, hop,
        frame period) for the data model and the viewer.
    */
    std::shared_ptr<AAudioToPitch> getProcessor() const noexcept { return processor; }

    /** Reads a standard MIDI file (all tracks merged, a file of channel-10 notes read as drum hits)
        into a new group "Midi" + number whose notes are shown and which is neither saved with the
        song nor cached. Returns the group's name; an empty text, and no group, when the file cannot
        be read or holds no notes.
    */
    juce::String importMidiFile (const juce::File& file);

private:
    /** True for a group result whose caches are not written yet (transient groups never are). */
    bool hasUnsavedCaches (const juce::String& groupName,
                           const std::shared_ptr<AAudioToPitch::OutputResults>& result) const;

    void onDrumJobFinished (const juce::String& groupName, std::optional<ExtractCallback> callback,
                            float noteDuration, uint64_t audioGeneration, ExtractPitchesCallbackStatus status,
                            std::shared_ptr<AAudioToPitch::OutputResults> result);
    void onNoteJobFinished (const juce::String& groupName, std::optional<ExtractCallback> callback,
                            uint64_t audioGeneration, const std::wstring& jobModelPath, ExtractPitchesCallbackStatus status,
                            std::shared_ptr<AAudioToPitch::OutputResults> result);

    /** The jobs running now were started for a song or stems that are gone: their
        results will be dropped, their groups may start again at once, and the requests waiting for
        them hear that they were cancelled.
    */
    void forgetRunningJobs();
    void announceGroup (int group, const juce::String& name, const juce::String& displayName);
    /** For each saved group in order, the stem track it takes: the first stem of its own name, else
        the first stem no group took (-1 when none is left).
    */
    static std::vector<int> matchGroupsToStems (const juce::ValueTree& songState, const std::vector<juce::String>& stemNames);
    std::pair<float, float> audioVolumeAndPan (const juce::String& name, int group) const;

    // StemsDataModel::Listener
    void stemMixerChanged (std::shared_ptr<MultiMixer> mixer, bool ownAudio) override;
    void stemTrackNameChanged (int track, juce::String stemName, juce::String displayName) override;
    void stemsGenerated() override;

    // AudioDataModelInterface::Listener
    void onAudioFileFinishedLoading (AudioLoadStatus status, std::shared_ptr<juce::PositionableAudioSource> source,
                                     double lengthSeconds) override;

    // MarkerLabelSet::Listener
    void labelSetReloaded (const juce::ValueTree&) override;

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    juce::ValueTree groupAt (int group) const;

    juce::ValueTree state;
    juce::Rectangle<double> visibleArea;
    juce::ListenerList<Listener> listeners;
    std::map<std::string, InstrumentProfile> profiles;
    PitchResultsMap results;
    std::set<std::string> transientGroups;
    NewerFormatNotice newerFormat;
    int midiExportOptions = 0;

    Connections connections;
    bool stemGroups = false;
    std::set<juce::String> runningGroups;
    std::map<juce::String, std::vector<ExtractCallback>> waitingCallbacks;
    uint64_t currentAudioGeneration = 0; ///< raised by forgetRunningJobs(); every job keeps the one it started in
    std::set<juce::String> pendingForcedGroups;
    juce::String pendingAudioFile;
    std::wstring modelName;
    std::shared_ptr<AAudioToPitch> processor;
    bool processorIsOvf = true;
    float drumNoteDuration = 0.01f;
    float drumGateThreshold = 0.0016f;
    int drumHiHatExclusive = 1;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PitchDataModel)
};
