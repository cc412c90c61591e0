#pragma once

#include "drummidi/DrumMapping.h"

#include <juce_events/juce_events.h>

#include <optional>

namespace DrumMidi
{
/** The drum mapping presets: the built-ins and the user presets of one folder, one JSON file each.

    Every read and write of the folder runs under a named inter-process lock, and every change
    re-reads the folder first, so that several running instances can share it. Changes run as one
    transaction: on failure neither the files nor the installed state change. Failures are
    complete sentences meant for the user. Announces changes of its presets (and new selections)
    as change messages. Message thread only.
*/
class MappingStore : public juce::ChangeBroadcaster
{
public:
    /** The user presets and their files. */
    using State = DrumMidi::State;

    /** The file a save would replace, and its whole text when the conflict was found. */
    struct SaveConflict
    {
        juce::File file;
        juce::String content;
    };

    /** What an import does with a preset whose id exists already. */
    enum class ImportConflict
    {
        Reject = 0,
        Replace = 1,
        Copy = 2 ///< every preset becomes a new copy, whatever its id
    };

    explicit MappingStore (juce::File folder);
    ~MappingStore() override;

    const juce::File& getFolder() const noexcept { return folder; }

    /** The name of the folder's inter-process lock. */
    static juce::String lockNameFor (const juce::File& folder);

    //==============================================================================
    // The installed state (no reload).
    std::vector<Mapping> GetAllMappings() const;
    std::optional<Mapping> FindMapping (const std::string& id) const;
    juce::File GetPresetFile (const std::string& id) const;
    std::optional<SaveConflict> CheckSaveConflict (const Mapping& mapping, bool asNew) const;
    juce::Result ExportUserPreset (const std::string& id, juce::String& json) const;
    const State& getState() const noexcept { return state; }

    //==============================================================================
    /** Re-reads the folder; ignored files come back as the failure's text, one per line. */
    juce::Result Reload();

    /** The mapping for an id after a reload; General MIDI when it is unknown (with a warning and
        one log line while the problem lasts). An empty id means General MIDI.
    */
    Mapping ResolveMapping (const std::string& id, juce::StringArray* warnings);

    //==============================================================================
    juce::Result CreateUserPreset (Mapping mapping, std::string& newId);
    juce::Result UpdateUserPreset (Mapping mapping);

    /** The editor's save: in place, as a new copy, as a user copy of a built-in, or onto a
        conflicting preset once `confirmed` repeats the conflict found. `base` is the mapping as
        the editor loaded it (may be null).
    */
    juce::Result SaveUserPreset (Mapping mapping, std::string& savedId, const Mapping* base,
                                 const SaveConflict* confirmed, bool asNew);
    juce::Result DeleteUserPreset (const std::string& id);

    /** Adds the presets of an import text as one change; `importedIds` gets their final ids. */
    juce::Result ImportUserPresets (const juce::String& json, ImportConflict mode, std::vector<std::string>& importedIds);

    /** Mapping files are about a kilobyte a preset; a chosen file beyond this is refused unread. */
    static constexpr juce::int64 maxImportFileBytes = 4 * 1024 * 1024;

    /** Reads the whole text of a file chosen for an import. Only a regular file is read: a pipe
        named like a mapping file would hold the program until something wrote to it. A file larger
        than maxImportFileBytes is refused before it is read.
    */
    static juce::Result ReadImportFile (const juce::File& file, juce::String& text);

    /** Sends a change message (after a new selection). */
    void announceChange() { sendChangeMessage(); }

    /** How long a change and a reload wait for the folder's lock, in milliseconds. */
    static constexpr int changeLockWaitMs = 3000;
    static constexpr int reloadLockWaitMs = 100;

private:
    juce::Result modifyUserPresets (const std::function<juce::Result (State&)>& mutate, const SaveConflict* confirmed);
    void installState (State newState);
    std::optional<SaveConflict> findSaveConflict (const State& s, const Mapping& mapping, bool asNew) const;
    juce::Result copyNameFor (const State& s, const juce::String& base, juce::String& name) const;

    // The files (MappingStoreFiles.cpp).
    juce::File fileForPreset (const State& s, const Mapping& mapping) const;
    juce::Result loadUserPresets (State& s, juce::StringArray& warnings) const;
    juce::Result writeUserPresets (State& after, const State& before, const SaveConflict* confirmed) const;

    juce::File folder;
    juce::InterProcessLock lock;
    State state;
    juce::String fingerprint;
    juce::String lastLoggedMessage;

    JUCE_DECLARE_NON_COPYABLE (MappingStore)
};

/** The selected mapping; refreshes the stored name when the selected preset was renamed. Never
    fails: falls back to General MIDI and reports through `warnings` and the log.
*/
Mapping ResolveSelectedMapping (MappingStore& store, const SelectionSettings& settings, juce::StringArray* warnings);

/** Makes a mapping the selection and announces it. */
juce::Result SelectMapping (MappingStore& store, const SelectionSettings& settings, const std::string& id);

/** Whether two paths name one file: the same path, or (for existing files) the same file on disk,
    so that a file system that ignores case decides for itself.
*/
bool isSameFile (const juce::File& a, const juce::File& b);

/** The per-user folder of the preset files. */
juce::File DefaultMappingFolder();

/** The process's store on DefaultMappingFolder(), made on the first call; deleted at shut-down. */
MappingStore& getDefaultMappingStore();
} // namespace DrumMidi
