/*
 * Keeps user presets as files in one folder, with a copy of them in memory, and lets several
 * processes share that folder. Changes go through modifyUserPresets: it takes the folder lock,
 * loads the files again, lets a callback edit the loaded state, checks the result, writes it and
 * only then installs it in memory. Reload and ResolveMapping bring in what others have saved. A
 * fingerprint of the presets decides whether listeners hear of a new state. The free functions at
 * the end tie a store to the selected mapping in the settings and supply one shared store.
 */
#include "drummidi/MappingStore.h"

#include "drummidi/DrumMappingJson.h"

#include "document/RegularFile.h"
#include "document/SongFolderRules.h"

#include <atomic>
#include <set>

namespace DrumMidi
{
namespace detail
{
// Holds the folder's inter-process lock for one scope once enter() succeeded.
class FolderLockScope
{
public:
    FolderLockScope (juce::InterProcessLock& l, int waitMs) : lock (l), held (l.enter (waitMs)) {}
    ~FolderLockScope()
    {
        // A wait that timed out owns nothing, so there is nothing to release.
        if (held)
            lock.exit();
    }
    bool isHeld() const noexcept { return held; }

private:
    juce::InterProcessLock& lock;
    const bool held;
    JUCE_DECLARE_NON_COPYABLE (FolderLockScope)
};

std::string newUserId()
{
    // juce::Uuid prints 32 hex digits without dashes, which gives the id form described at
    // Mapping::id.
    return "user." + juce::Uuid().toString().toLowerCase().toStdString();
}

std::string trimmed (const std::string& text)
{
    return toStd (toJuce (text).trim());
}

// The pointer leads into the vector and is invalid after a push_back or erase on it.
Mapping* findUserPreset (State& s, const std::string& id)
{
    for (auto& preset : s.userPresets)
        if (preset.id == id)
            return &preset;
    return nullptr;
}
} // namespace detail

MappingStore::MappingStore (juce::File presetFolder)
    : folder (std::move (presetFolder))
    , lock (lockNameFor (folder))
{
    // A load that fails is not reported here and leaves the state empty; ResolveMapping and
    // SelectMapping load again.
    Reload();
}

MappingStore::~MappingStore() = default;

juce::String MappingStore::lockNameFor (const juce::File& presetFolder)
{
    // Processes exclude each other only when they derive the same lock name, so this formula must
    // be the same in all of them. The sum wraps at 64 bits. For the characters "ab" it goes from
    // 97 to 97 * 101 + 98 = 9895, written as 26a7.
    juce::uint64 hash = 0;
    const auto path = presetFolder.getFullPathName();
    for (auto p = path.getCharPointer(); !p.isEmpty(); ++p)
        hash = hash * 101 + (juce::uint64) (juce::uint32) *p;
    return "Verdanta.DrumMidiMappings." + juce::String::toHexString ((juce::int64) hash);
}

std::vector<Mapping> MappingStore::GetAllMappings() const
{
    // This copies the shared built-in list, so the insert below does not alter it.
    auto all = GetBuiltInMappings();
    all.insert (all.end(), state.userPresets.begin(), state.userPresets.end());
    return all;
}

std::optional<Mapping> MappingStore::FindMapping (const std::string& id) const
{
    // Hands out a copy, because a pointer into `state` would dangle once installState replaces it.
    if (const auto* found = state.Find (id))
        return *found;
    return std::nullopt;
}

juce::File MappingStore::GetPresetFile (const std::string& id) const
{
    const auto found = state.files.find (id);
    // An id without a file, such as a built-in's, gives an empty juce::File.
    return found != state.files.end() ? found->second : juce::File();
}

std::optional<MappingStore::SaveConflict> MappingStore::CheckSaveConflict (const Mapping& mapping, bool asNew) const
{
    return findSaveConflict (state, mapping, asNew);
}

juce::Result MappingStore::ExportUserPreset (const std::string& id, juce::String& json) const
{
    const auto* found = state.Find (id);
    if (found == nullptr || found->builtIn)
        return juce::Result::fail ("Only user mappings can be exported; copy a built-in first.");
    json = multiLineText (PresetFileToVar (*found));
    return juce::Result::ok();
}

//==============================================================================
juce::Result MappingStore::Reload()
{
    detail::FolderLockScope scope (lock, reloadLockWaitMs);
    if (!scope.isHeld())
        return juce::Result::fail ("Drum mapping folder is busy.");

    State loaded;
    juce::StringArray warnings;
    const auto result = loadUserPresets (loaded, warnings);
    if (result.failed())
        return result;

    // A failed load has returned above and left the old state in place. Warnings are looked at
    // only after the install, so a failure that lists them still means the presets that could be
    // loaded are in use.
    installState (std::move (loaded));
    if (!warnings.isEmpty())
        return juce::Result::fail (warnings.joinIntoString ("\n"));
    return juce::Result::ok();
}

void MappingStore::installState (State newState)
{
    const auto print = singleLineText (StateToVar (newState));
    // The message is sent only when the presets' content or order differs. The state is replaced
    // in either case, since the files map can differ while the fingerprint stays the same.
    // sendChangeMessage calls no listener from within this function.
    if (print != fingerprint)
    {
        fingerprint = print;
        sendChangeMessage();
    }
    state = std::move (newState);
}

Mapping MappingStore::ResolveMapping (const std::string& id, juce::StringArray* warnings)
{
    // A failed reload does not end the lookup: it goes on in whatever state is installed, and the
    // failure becomes part of the message.
    const auto reloaded = Reload();
    auto message = reloaded.failed() ? reloaded.getErrorMessage() : juce::String();

    // An empty id means that nothing is selected, so it resolves to General MIDI without a
    // warning. Only an id that cannot be found takes the fallback with a message.
    const auto key = id.empty() ? generalMidiId : id;
    Mapping result;
    if (const auto* found = state.Find (key))
        result = *found;
    else
    {
        result = GetBuiltInMappings().front();
        message << " Selected drum mapping is unavailable; using General MIDI: " << toJuce (id);
    }

    if (message.isNotEmpty())
    {
        if (warnings != nullptr)
            warnings->add (message.trim());
        // Callers get the warning each time, but the log gets it only when it differs from the
        // previous call's. A call without trouble clears the remembered text, so the same trouble
        // is logged again if it returns.
        if (message != lastLoggedMessage)
            juce::Logger::writeToLog ("Drum MIDI mappings: " + message.trim());
    }
    lastLoggedMessage = message;
    return result;
}

//==============================================================================
juce::Result MappingStore::modifyUserPresets (const std::function<juce::Result (State&)>& mutate,
                                              const SaveConflict* confirmed)
{
    if (!folder.isDirectory())
    {
        const auto created = folder.createDirectory();
        if (created.failed())
            return created;
    }

    // Held until the function returns, so that other holders of this lock cannot change the files
    // between the load, the check and the write.
    detail::FolderLockScope scope (lock, changeLockWaitMs);
    if (!scope.isHeld())
        return juce::Result::fail ("Drum mapping folder is busy; no changes saved.");

    // The edit starts from the files and not from `state`, which may lack what another process has
    // saved. Warnings about single files do not stop the change.
    State changed;
    juce::StringArray ignoredFiles;
    const auto loaded = loadUserPresets (changed, ignoredFiles);
    if (loaded.failed())
        return loaded;

    // Taken before the callback runs: it supplies the old names for the clash test and shows
    // writeUserPresets what the change started from.
    const State before = changed;
    std::map<std::string, juce::String> loadedNames;
    for (const auto& preset : before.userPresets)
        loadedNames[preset.id] = toJuce (preset.name).trim().toLowerCase();

    // The callback edits only `changed`, so a failure here or in the checks below leaves files and
    // memory as they were.
    const auto mutated = mutate (changed);
    if (mutated.failed())
        return mutated;

    // Only presets that are new or got a new name are checked, so that a clash already on disk
    // does not block unrelated changes.
    for (const auto& preset : changed.userPresets)
    {
        const auto name = toJuce (preset.name);
        const auto known = loadedNames.find (preset.id);
        // Names are compared trimmed and in lower case, so changing "Kit" to "KIT" does not count
        // as a new name.
        if (known != loadedNames.end() && known->second == name.trim().toLowerCase())
            continue;

        bool clash = false;
        for (const auto& builtIn : GetBuiltInMappings())
            clash = clash || isSameName (toJuce (builtIn.name), name);
        for (const auto& other : changed.userPresets)
            clash = clash || (other.id != preset.id && isSameName (toJuce (other.name), name));
        if (clash)
            return juce::Result::fail ("Mapping names must be unique: " + name);
    }

    const auto valid = ValidateState (changed);
    if (valid.failed())
        return valid;

    const auto written = writeUserPresets (changed, before, confirmed);
    if (written.failed())
        return written;

    // Runs only after the write succeeded, so memory never shows a change that was refused.
    installState (std::move (changed));
    return juce::Result::ok();
}

std::optional<MappingStore::SaveConflict> MappingStore::findSaveConflict (const State& s, const Mapping& mapping,
                                                                          bool asNew) const
{
    // Stays empty for a save as new. The mapping's own file then counts as a conflict like any
    // other, and overwriting it needs a confirmation.
    juce::File ownFile;
    if (!asNew)
        if (const auto found = s.files.find (mapping.id); found != s.files.end())
            ownFile = found->second;

    const auto file = fileForPreset (s, mapping);

    // A pipe of that name is no preset to replace, and reading it would hold the program until
    // something wrote to it: the save itself refuses it.
    if (file.exists() && !file.isDirectory() && !isRegularFile (file))
        return std::nullopt;

    // The content goes along so that SaveUserPreset can later tell whether the file is still the
    // one the user agreed to replace.
    if (file.exists() && (ownFile == juce::File() || !isSameFile (ownFile, file)))
        return SaveConflict { file, file.loadFileAsString() };

    const auto name = toJuce (mapping.name);
    // A preset that keeps its name is not stopped by another that already shares it, in line with
    // the name check in modifyUserPresets.
    if (!asNew)
        if (const auto* stored = s.Find (mapping.id); stored != nullptr && !stored->builtIn
                                                       && isSameName (toJuce (stored->name), name))
            return std::nullopt;

    for (const auto& other : s.userPresets)
    {
        if (!asNew && other.id == mapping.id)
            continue;
        if (isSameName (toJuce (other.name), name))
        {
            // The other preset may be stored under a file name that does not follow from its name,
            // so its file is looked up by id.
            const auto found = s.files.find (other.id);
            const auto otherFile = found != s.files.end() ? found->second : juce::File();
            return SaveConflict { otherFile, otherFile.loadFileAsString() };
        }
    }
    return std::nullopt;
}

//==============================================================================
juce::Result MappingStore::CreateUserPreset (Mapping mapping, std::string& newId)
{
    // Whatever id and revision came in are replaced. `newId` is set only when the preset was
    // stored.
    mapping.id = detail::newUserId();
    mapping.name = detail::trimmed (mapping.name);
    mapping.builtIn = false;
    mapping.revision = 1;

    const auto result = modifyUserPresets (
        [&mapping] (State& s)
        {
            s.userPresets.push_back (mapping);
            return juce::Result::ok();
        },
        nullptr);
    if (result.wasOk())
        newId = mapping.id;
    return result;
}

juce::Result MappingStore::UpdateUserPreset (Mapping mapping)
{
    return modifyUserPresets (
        [&mapping] (State& s)
        {
            auto* stored = detail::findUserPreset (s, mapping.id);
            if (stored == nullptr)
                return juce::Result::fail ("Only existing user mappings can be edited.");
            if (stored->revision == maxRevision)
                return juce::Result::fail ("Mapping revision limit reached.");
            // Counts on from the stored revision and ignores the one passed in: with 4 stored, the
            // result is 5. Unlike SaveUserPreset, this does not test whether the caller's copy was
            // up to date.
            mapping.revision = stored->revision + 1;
            mapping.name = detail::trimmed (mapping.name);
            mapping.builtIn = false;
            *stored = mapping;
            return juce::Result::ok();
        },
        nullptr);
}

juce::Result MappingStore::SaveUserPreset (Mapping mapping, std::string& savedId, const Mapping* base,
                                           const SaveConflict* confirmed, bool asNew)
{
    std::string saved;
    const auto result = modifyUserPresets (
        [&] (State& s)
        {
            mapping.name = detail::trimmed (mapping.name);

            // Looked up by the incoming id, before the code below may change it.
            const auto* source = s.Find (mapping.id);
            if (source == nullptr || source->builtIn != mapping.builtIn)
                return juce::Result::fail ("The source preset is unavailable. Revert before saving.");
            // The revision shows saves made elsewhere: a copy loaded at 3 is refused once 4 is
            // stored. Comparing with `base` also finds content that changed while the revision
            // stayed the same.
            if (!mapping.builtIn
                && (source->revision != mapping.revision || (base != nullptr && !equalInContent (*base, *source))))
                return juce::Result::fail ("This preset changed elsewhere. Revert to load it before saving.");

            // The conflict is worked out again under the lock, because the confirmation was given
            // earlier. A save goes on only with no conflict and no confirmation, or with a
            // confirmation for this same file and content.
            const auto conflict = findSaveConflict (s, mapping, asNew);
            if (conflict.has_value() && confirmed == nullptr)
                return juce::Result::fail ("A mapping already exists: " + conflict->file.getFileName()
                                           + ". Confirm overwrite before saving.");
            if (conflict.has_value()
                && (!isSameFile (confirmed->file, conflict->file) || confirmed->content != conflict->content))
                return juce::Result::fail ("The destination mapping changed. Save again to confirm the current file.");
            if (!conflict.has_value() && confirmed != nullptr)
                return juce::Result::fail ("The destination mapping changed. Save again before overwriting.");

            // Becomes the preset that gets overwritten. It can stay null despite a conflict when
            // no loaded preset belongs to the conflicting file.
            Mapping* target = nullptr;
            if (conflict.has_value())
                for (auto& preset : s.userPresets)
                    if (const auto f = s.files.find (preset.id);
                        f != s.files.end() && isSameFile (f->second, conflict->file))
                    {
                        target = &preset;
                        break;
                    }

            // Must come before the id is replaced below, since it records which preset the copy
            // was made from. A preset saved as new over itself does not become its own source.
            if (mapping.builtIn || (asNew && (target == nullptr || target->id != mapping.id)))
                mapping.sourcePresetId = mapping.id;

            if (target != nullptr)
            {
                // The overwritten preset keeps its id, and its revision counts on: replacing one
                // at 7 gives 8, whatever revision the edited mapping had.
                mapping.id = target->id;
                mapping.revision = target->revision;
            }
            else if (!mapping.builtIn && !asNew)
            {
                // An ordinary save of a user preset goes back to the entry it came from.
                target = detail::findUserPreset (s, mapping.id);
            }

            if (target == nullptr)
            {
                mapping.id = detail::newUserId();
                mapping.builtIn = false;
                mapping.revision = 1;
                s.userPresets.push_back (mapping);
            }
            else
            {
                // The revision here equals the target's, either taken over from it or found equal
                // by the check above. The limit test keeps the increment from overflowing.
                if (mapping.revision == maxRevision)
                    return juce::Result::fail ("Mapping revision limit reached.");
                mapping.builtIn = false;
                ++mapping.revision;
                *target = mapping;
            }
            saved = mapping.id;
            return juce::Result::ok();
        },
        confirmed);

    if (result.wasOk())
        savedId = saved;
    return result;
}

juce::Result MappingStore::DeleteUserPreset (const std::string& id)
{
    return modifyUserPresets (
        [&id] (State& s)
        {
            for (auto it = s.userPresets.begin(); it != s.userPresets.end(); ++it)
                if (it->id == id)
                {
                    // Returns at once, because erase invalidates the iterator. Built-ins are not
                    // in this list, so their ids reach the failure below.
                    s.userPresets.erase (it);
                    return juce::Result::ok();
                }
            return juce::Result::fail ("Only existing user mappings can be deleted.");
        },
        nullptr);
}

juce::Result MappingStore::copyNameFor (const State& s, const juce::String& base, juce::String& name) const
{
    constexpr int longestName = 128;
    // Tries the name itself first, then "Kit (2)", "Kit (3)" and so on.
    for (int n = 1; n <= 10000; ++n)
    {
        juce::String candidate = base;
        if (n > 1)
        {
            const auto suffix = " (" + juce::String (n) + ")";
            // The base is cut, not the suffix: with " (2)" at most 124 characters of it remain,
            // which keeps the whole within 128.
            candidate = base.substring (0, longestName - suffix.length()) + suffix;
        }

        // The file is tested as well as the name, since distinct names can lead to one file name.
        const auto file = SongFolderRules::getChildByName (folder, fileNameForPresetName (candidate));
        bool taken = file.exists();
        for (const auto& builtIn : GetBuiltInMappings())
            taken = taken || isSameName (toJuce (builtIn.name), candidate);
        // Covers presets added earlier in the same import, which are in `s` but not on disk yet.
        for (const auto& preset : s.userPresets)
            taken = taken || isSameName (toJuce (preset.name), candidate)
                    || isSameFile (fileForPreset (s, preset), file);
        if (!taken)
        {
            name = candidate;
            return juce::Result::ok();
        }
    }
    return juce::Result::fail ("Cannot find an available copy name. Rename the mapping before importing.");
}

juce::Result MappingStore::ImportUserPresets (const juce::String& json, ImportConflict mode,
                                              std::vector<std::string>& importedIds)
{
    std::vector<Mapping> presets;
    // The whole text is read before the lock is taken, so a bad import does not touch the folder.
    const auto read = readImportText (json, presets);
    if (read.failed())
        return read;

    std::vector<std::string> ids;
    const auto result = modifyUserPresets (
        [&] (State& s)
        {
            ids.clear();
            for (auto imported : presets)
            {
                // Searches the entries already imported in this run too. Two presets with one id
                // in the same text therefore meet here, and Reject refuses them.
                auto* existing = detail::findUserPreset (s, imported.id);
                if (mode == ImportConflict::Copy)
                {
                    juce::String name;
                    const auto named = copyNameFor (s, toJuce (imported.name), name);
                    if (named.failed())
                        return named;
                    // Copy gives every preset a new id and starts it at revision 1, even when its
                    // own id is free.
                    imported.id = detail::newUserId();
                    imported.revision = 1;
                    imported.name = toStd (name);
                    s.userPresets.push_back (imported);
                }
                else if (existing == nullptr)
                {
                    s.userPresets.push_back (imported);
                }
                else if (mode == ImportConflict::Reject)
                {
                    // One known id fails the whole import, and the entries added before it are
                    // dropped with the unsaved state.
                    return juce::Result::fail ("Mapping ID already exists: " + toJuce (imported.id));
                }
                else
                {
                    if (existing->revision == maxRevision)
                        return juce::Result::fail ("Mapping revision limit reached.");
                    // The installed preset's revision counts, not the imported one: 5 installed
                    // and 2 in the text give 6.
                    imported.revision = existing->revision + 1;
                    *existing = imported;
                }
                ids.push_back (imported.id);
            }
            return juce::Result::ok();
        },
        nullptr);

    if (result.wasOk())
        importedIds = ids;
    return result;
}

//==============================================================================
Mapping ResolveSelectedMapping (MappingStore& store, const SelectionSettings& settings, juce::StringArray* warnings)
{
    const auto id = settings.getMappingId();
    auto result = store.ResolveMapping (id, warnings);
    // The ids match only when the selected mapping itself was found, so the fallback is not
    // written into the settings. A differing name means the preset was renamed since it was
    // selected.
    if (result.id == id && result.name != settings.getMappingName())
    {
        const auto refreshed = settings.setMappingIfChanged (result);
        if (refreshed.failed() && warnings != nullptr)
            warnings->add (refreshed.getErrorMessage());
        // The selection may have moved while the name was being stored. setMappingIfChanged leaves
        // such a new selection alone, and this second lookup returns the mapping that is selected
        // now.
        if (const auto now = settings.getMappingId(); now != id)
            result = store.ResolveMapping (now, warnings);
    }
    return result;
}

juce::Result SelectMapping (MappingStore& store, const SelectionSettings& settings, const std::string& id)
{
    // The result is not needed: whether the id can be found in the installed state decides.
    store.Reload();
    const auto mapping = store.FindMapping (id);
    if (!mapping.has_value())
        return juce::Result::fail ("Unknown drum mapping.");
    const auto result = settings.setMapping (*mapping);
    // Selecting changes no preset, so the fingerprint stays the same and installState would send
    // nothing for it.
    if (result.wasOk())
        store.announceChange();
    return result;
}

juce::File DefaultMappingFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Verdanta/DrumMidiMappings");
}

namespace detail
{
class DefaultMappingStore;
std::atomic<DefaultMappingStore*> defaultStore { nullptr };

// JUCE deletes DeletedAtShutdown objects when it shuts down, which ends the shared store's life.
// References to it must not be used after that.
class DefaultMappingStore : private juce::DeletedAtShutdown
{
public:
    DefaultMappingStore() : store (DefaultMappingFolder()) {}
    ~DefaultMappingStore() override
    {
        // Clears the shared pointer only if it still points to this object.
        // compare_exchange_strong needs a variable it can write to, hence the copy of `this`.
        auto* self = this;
        defaultStore.compare_exchange_strong (self, nullptr);
    }
    MappingStore store;
};
} // namespace detail

MappingStore& getDefaultMappingStore()
{
    if (auto* existing = detail::defaultStore.load())
        return existing->store;

    static juce::CriticalSection creation;
    const juce::ScopedLock sl (creation);
    // Checked again under the lock, because another thread may have made the store while this one
    // waited. The first check spares later calls the lock.
    if (auto* existing = detail::defaultStore.load())
        return existing->store;

    auto* made = new detail::DefaultMappingStore();
    // Published only once the constructor has finished, so the unlocked check above cannot see a
    // half-built store.
    detail::defaultStore.store (made);
    return made->store;
}
} // namespace DrumMidi
