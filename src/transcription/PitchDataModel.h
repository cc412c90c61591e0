#pragma once

#include "transcription/DecoderThresholds.h"
#include "transcription/NoteGroupMidiExport.h"
#include "transcription/PitchCacheStore.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <set>
#include <string>

/** The song's note groups and their settings (the "PitchViewer" tree), the instrument profiles that
    seed a group's decoding, the viewer's visible rectangle and each group's transcription result,
    answered from memory or from the song's caches.
*/
class PitchDataModel : private juce::ValueTree::Listener
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void midiVolumeChanged (juce::String /*groupName*/, float /*volume*/) {}
        virtual void midiPanChanged (juce::String /*groupName*/, float /*pan*/) {}
        virtual void viewSettingChanged (int /*setting*/, float /*value*/, juce::String /*text*/) {}

        /** Every group was replaced (a song's tree was restored). */
        virtual void pitchGroupsCleared() {}

        /** A group's layer of a kind (0 spectrogram, 1 notes, 2 MIDI, 3 onsets) was switched. */
        virtual void layerVisibilityChanged (juce::String /*groupName*/, int /*kind*/, bool /*visible*/) {}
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

    /** The tree to store in the song: transient groups are left out, and an editing instrument that
        named one is cleared.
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

    /** The audio a group analyses, as mono floats at the sample rate: the song's loaded audio
        (stems are not told apart yet); empty without audio.
    */
    std::shared_ptr<std::vector<float>> prepareGroupAudio (const juce::String& groupName, double sampleRate) const;

    void setMidiVolume (int group, float volume);
    void setMidiPan (int group, float pan);

    /** Marks a group that is neither saved with the song nor cached (a MIDI file's import). */
    void addTransientGroup (const juce::String& name) { transientGroups.insert (name.toStdString()); }

    // MIDI export ---------------------------------------------------------------------------------

    int getMidiExportOptions() const noexcept { return midiExportOptions; }

    /** Stores changed option bits and tells the listeners (view setting 6). */
    void setMidiExportOptions (int options);

    /** Writes a group's notes, with the song's meta data when asked, as a MIDI file over the region
        [a, b). Nothing is written for a transient group, for an empty file, or when meta data is
        asked for without any option chosen (the information box says so). False when nothing was
        written.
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

    /** Writes the caches of every group result that is not yet saved (transient groups excepted). */
    void saveAllPitchData (const juce::File& songFolder);

    /** After a successful new stem generation: the old caches are moved aside (never deleted), the
        results of the old stems are dropped and nothing counts as saved any more.
    */
    bool stemGenerationSucceeded (const juce::File& songFolder);

    NewerFormatNotice& getNewerFormatNotice() noexcept { return newerFormat; }

private:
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
};
