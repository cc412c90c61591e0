/*
 * Exercises a store that keeps user presets as JSON files in one folder beside a fixed set of
 * built-ins. Tests seed the folder either through the store, which applies its rules, or by
 * writing files directly when they need a state the store would refuse to make. They then compare
 * returned messages, the state in memory and the files on disk, because a refused or failed change
 * must leave the last two as they were. Links, pipes, size limits and a lock held by another
 * process stand in for awkward surroundings, and a second store on the same folder shows what a
 * restart would find.
 */
#include "DrumMappingFixtures.h"

#include "support/LockHolderProcess.h"
#include "support/LogCapture.h"
#include "support/PipeFiles.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/ScopedWorkingFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DrumMidi;
using lyrevale::test::TemporaryFolder;

namespace
{
// Keeps the order of the presets, so comparing the result with a list checks load order as well as
// content.
std::vector<std::string> idsOf (const std::vector<Mapping>& mappings)
{
    std::vector<std::string> ids;
    for (const auto& m : mappings)
        ids.push_back (m.id);
    return ids;
}

/** 128 characters of four bytes each: a preset of that name has a file name longer than the file
    system takes, so its temporary is written but moving it into place fails.
*/
juce::String nameTooLongForAFile()
{
    juce::String name;
    // That makes 512 bytes before the extension, well over the 255 bytes common file systems allow
    // for one name, although the name has only 128 characters.
    for (int i = 0; i < 128; ++i)
        name += juce::String::charToString ((juce::juce_wchar) 0x1F941);
    return name;
}

/** An import text of user presets, each given by the end of its id and its name. */
juce::String importText (const std::vector<std::pair<juce::String, juce::String>>& idsAndNames)
{
    // The placeholders are upper case and the replacement is case-sensitive, so the "id" key and
    // "mid_tom" stay intact. The id goes in first, so an id must not contain "NAME" itself.
    const juce::String preset = R"({"id":"user.ID","name":"NAME","revision":1,"notes":{"kick":1,"snare":2,)"
                                R"("closed_hi_hat":3,"open_hi_hat":4,"low_tom":5,"mid_tom":6,"high_tom":7,"crash":8,"ride":9}})";
    juce::StringArray presets;
    for (const auto& [id, name] : idsAndNames)
        presets.add (preset.replace ("ID", id).replace ("NAME", name));
    return R"({"schemaVersion":1,"presets":[)" + presets.joinIntoString (",") + "]}";
}

/** A symbolic link at `link` to `pointsTo` (relative to the link's folder or absolute). */
juce::File makeLink (const juce::File& link, const juce::String& pointsTo)
{
    // The last argument refuses to replace something already at that place, so a test that makes
    // the same link twice fails here.
    EXPECT_TRUE (juce::File::createSymbolicLink (link, pointsTo, false)) << link.getFullPathName();
    return link;
}

// Passes an empty id because the store assigns one and hands it back. A failure is recorded
// without ending the test, so callers that go on to use the id see follow-up failures too.
std::string createPreset (MappingStore& store, const std::string& name, std::array<int, 9> notes = { 36, 38, 42, 46, 43, 47, 50, 49, 51 })
{
    std::string id;
    const auto result = store.CreateUserPreset (lyrevale::test::userPreset ("", name, notes), id);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return id;
}
} // namespace

TEST (DrumMappingBuiltIns, AnEmptyFolderListsTheEightBuiltInsInOrderWithTheirNotes)
{
    TemporaryFolder folder;
    // The folder is never made, so what the store lists can only come from the built-ins.
    MappingStore store (folder / "missing");

    struct Row
    {
        const char* id;
        const char* name;
        std::array<int, 9> notes;
    };
    // The order is part of what is checked. The dash in the Abbey Road name is a literal of its
    // own because a hex escape swallows the hex digits after it, and "80" would be read as part of
    // \x93.
    const Row table[] = {
        { "builtin.general-midi", "General MIDI", { 36, 38, 42, 46, 43, 47, 50, 49, 51 } },
        { "builtin.bfd3", "BFD3", { 24, 26, 30, 34, 31, 35, 38, 72, 60 } },
        { "builtin.superior-drummer-3", "Superior Drummer 3", { 36, 38, 42, 46, 43, 47, 48, 49, 51 } },
        { "builtin.addictive-drums-2", "Addictive Drums 2", { 36, 38, 49, 57, 65, 69, 71, 77, 60 } },
        { "builtin.ezdrummer-3", "EZdrummer 3", { 36, 38, 42, 46, 43, 47, 48, 49, 51 } },
        { "builtin.abbey-road-50s-80s", "Abbey Road 50s\xe2\x80\x93" "80s", { 36, 38, 42, 78, 41, 45, 47, 55, 51 } },
        { "builtin.ssd55", "SSD5.5", { 36, 38, 42, 71, 41, 47, 48, 55, 51 } },
        { "builtin.modo-drum", "MODO DRUM", { 36, 38, 42, 46, 43, 47, 50, 49, 51 } },
    };

    const auto all = store.GetAllMappings();
    // Fatal, because the loop below uses the same index for the table.
    ASSERT_EQ (all.size(), std::size (table));
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i].id, table[i].id);
        EXPECT_EQ (all[i].name, table[i].name);
        EXPECT_EQ (all[i].notes, table[i].notes) << all[i].id;
        EXPECT_TRUE (all[i].builtIn);
        EXPECT_EQ (all[i].revision, 1);
        EXPECT_TRUE (all[i].sourcePresetId.empty());
    }
    // The last built-in has no description, which shows that an empty one is allowed.
    EXPECT_EQ (all.back().description, "");
    EXPECT_EQ (all.front().description, "Original nine-class GM mapping.");

    Mapping fresh;
    EXPECT_EQ (fresh.notes, table[0].notes) << "a fresh record holds General MIDI's keys";
    EXPECT_EQ (store.ResolveMapping ("builtin.modo-drum", nullptr).name, "MODO DRUM")
        << "equal notes are still their own mapping";
    EXPECT_FALSE ((folder / "missing").exists()) << "reading never makes the folder";
}

TEST (DrumMappingStore, ValidatesNamesRevisionsNotesAndIds)
{
    struct Case
    {
        const char* what;
        Mapping mapping;
        juce::String error;
    };
    // Starts from a valid preset and spoils a single note, so that an error can only come from
    // that note.
    auto withNote = [] (int index, int note)
    {
        auto m = lyrevale::test::userPreset ("user.x", "Kit");
        m.notes[(size_t) index] = note;
        return m;
    };
    // The id is a proper user id here, so the flag alone has to cause the refusal.
    auto builtInFlag = lyrevale::test::userPreset ("user.x", "Kit");
    builtInFlag.builtIn = true;
    // An empty error stands for a valid preset. 128 and -1 are the nearest values outside the
    // range at either end, and nine equal notes show that sharing a key is no error.
    const Case cases[] = {
        { "valid", lyrevale::test::userPreset ("user.x", "Kit"), {} },
        { "shared notes", lyrevale::test::userPreset ("user.x", "Kit", { 36, 36, 36, 36, 36, 36, 36, 36, 36 }), {} },
        { "blank name", lyrevale::test::userPreset ("user.x", " \t "), "A mapping name is required." },
        { "revision 0", lyrevale::test::userPreset ("user.x", "Kit", {}, 0), "Mapping revision must be positive." },
        { "note 128", withNote (8, 128), "MIDI notes must be integers from 0 to 127." },
        { "note -1", withNote (0, -1), "MIDI notes must be integers from 0 to 127." },
        { "bare user.", lyrevale::test::userPreset ("user.", "Kit"),
          "User mappings must have a nonempty user. ID and cannot replace built-ins." },
        { "built-in id", lyrevale::test::userPreset ("builtin.bfd3", "Kit"),
          "User mappings must have a nonempty user. ID and cannot replace built-ins." },
        { "built-in flag", builtInFlag, "User mappings must have a nonempty user. ID and cannot replace built-ins." },
    };
    for (const auto& c : cases)
    {
        State s;
        s.userPresets.push_back (c.mapping);
        // A successful juce::Result has an empty message, so one comparison covers both the valid
        // and the refused cases.
        EXPECT_EQ (ValidateState (s).getErrorMessage(), c.error) << c.what;
    }

    State twice;
    // Each preset is valid alone and the names differ, so only the check across the list can
    // refuse them.
    twice.userPresets = { lyrevale::test::userPreset ("user.x", "A"), lyrevale::test::userPreset ("user.x", "B") };
    EXPECT_EQ (ValidateState (twice).getErrorMessage(), "Duplicate mapping ID: user.x");
}

TEST (DrumMappingStore, RefusesNamesThatABuiltInOrAnotherPresetHasIgnoringCase)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    createPreset (store, "Studio Kit");

    // Matches must be found despite other case and surrounding spaces: "  General MIDI  " is
    // trimmed before it is compared, and the message names the trimmed form.
    for (const char* name : { "bfd3", "SSD5.5", "general midi", "  General MIDI  ", "STUDIO KIT" })
    {
        std::string id;
        const auto result = store.CreateUserPreset (lyrevale::test::userPreset ("", name), id);
        EXPECT_EQ (result.getErrorMessage(), "Mapping names must be unique: " + juce::String (name).trim()) << name;
    }
    // Only the first preset has a file, so none of the refused calls wrote anything.
    EXPECT_EQ (lyrevale::test::jsonFileNames (folder.getFile()), juce::StringArray ("Studio Kit.json"));
}

TEST (DrumMappingStore, ANameClashAlreadyOnDiskDoesNotBlockOtherChanges)
{
    TemporaryFolder folder;
    // Written straight to disk, since the store would refuse the second name. The scan accepts
    // both because their ids differ.
    lyrevale::test::writePresetFile (folder, "a.json", lyrevale::test::userPreset ("user.a", "Kit"));
    lyrevale::test::writePresetFile (folder, "b.json", lyrevale::test::userPreset ("user.b", "kit"));
    MappingStore store (folder.getFile());
    ASSERT_EQ (store.getState().userPresets.size(), 2u);

    // The name is left alone. The update passes even though "kit" is still in the folder, so an
    // old clash does not lock the user out of editing either preset.
    auto changed = *store.FindMapping ("user.a");
    changed.description = "new words";
    EXPECT_TRUE (store.UpdateUserPreset (changed).wasOk());
    EXPECT_EQ (store.FindMapping ("user.a")->revision, 2);
}

TEST (DrumMappingStore, TheFolderScanLoadsInCodePointOrderAndWarnsOncePerIgnoredFile)
{
    TemporaryFolder folder;
    // "B" sorts before "a" by code point: the upper-case file wins the duplicate id.
    lyrevale::test::writePresetFile (folder, "a.json", lyrevale::test::userPreset ("user.same", "Lower"));
    lyrevale::test::writePresetFile (folder, "B.json", lyrevale::test::userPreset ("user.same", "Upper"));
    lyrevale::test::writePresetFile (folder, "C.json", lyrevale::test::userPreset ("builtin.bfd3", "Fake"));
    folder.write ("broken.json", "{\"schemaVersion\":1,");
    // Each file fails for its own reason: a schema number that is not supported, here, and a
    // preset without notes further down. The older layout with "userPresets", the text file and
    // the folder named like a preset are passed over without a warning.
    folder.write ("future.json", R"({"schemaVersion":2,"preset":{}})");
    folder.write ("legacy.json", R"({"schemaVersion":1,"userPresets":[],"activeByProduct":{}})");
    folder.write ("nonotes.json", R"({"schemaVersion":1,"preset":{"id":"user.n","name":"N","revision":1}})");
    folder.write ("notjson.txt", "ignored");
    folder.makeFolder ("sub.json");
    lyrevale::test::writePresetFile (folder, "z.json", lyrevale::test::userPreset ("user.z", "Zed"));

    MappingStore store (folder.getFile());
    // The result counts as failed when files were ignored, yet the good presets are installed. Its
    // message carries one warning a line.
    const auto reload = store.Reload();
    const auto warnings = juce::StringArray::fromLines (reload.getErrorMessage());
    EXPECT_EQ (warnings.size(), 5) << reload.getErrorMessage();
    EXPECT_TRUE (warnings.contains ("Ignored a.json: Duplicate mapping ID: user.same"));
    EXPECT_TRUE (warnings.contains (
        "Ignored C.json: User mappings must have a nonempty user. ID and cannot replace built-ins."));
    EXPECT_TRUE (warnings.contains ("Ignored future.json: Unsupported mapping schema."));
    EXPECT_TRUE (warnings.contains ("Ignored nonotes.json: A mapping must contain exactly nine drum classes."));
    // By code point the files run B, C, a, broken, so the third warning belongs to broken.json: B
    // loads without one, and C and a come first. The text after the colon is the parser's own and
    // is not fixed here.
    EXPECT_EQ (warnings[2].upToFirstOccurrenceOf (": ", true, false), "Ignored broken.json: ") << "in file order";

    // B.json supplies "user.same" and z.json "user.z"; the order follows the file names, not the
    // order in which the test wrote them.
    EXPECT_EQ (idsOf (store.getState().userPresets), (std::vector<std::string> { "user.same", "user.z" }));
    EXPECT_EQ (store.FindMapping ("user.same")->name, "Upper");
    EXPECT_EQ (store.GetPresetFile ("user.same").getFileName(), "B.json");

    TemporaryFolder other;
    // A path that exists but is no folder gets a message of its own, unlike a missing folder,
    // which simply has no presets.
    const auto plainFile = other.write ("plain", "x");
    MappingStore onAFile (plainFile);
    EXPECT_EQ (onAFile.Reload().getErrorMessage(), "Mapping folder is not a directory: " + plainFile.getFullPathName());
}

TEST (DrumMappingStore, APipeNamedLikeAPresetIsIgnoredWithoutWaitingForAWriter)
{
    TemporaryFolder folder;
    lyrevale::test::writePresetFile (folder, "Kit.json", lyrevale::test::userPreset ("user.k", "Kit"));
    const auto pipe = folder / "pipe.json";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    // The store scans its folder as it is made.
    auto read = lyrevale::test::readWithoutWaitingOn (
        pipe,
        [&folder]
        {
            // Both the scan on construction and the explicit reload run inside the callback, so
            // neither may open the pipe: opening one for reading normally blocks until a writer
            // appears.
            MappingStore store (folder.getFile());
            return std::make_pair (store.Reload().getErrorMessage(), idsOf (store.getState().userPresets));
        },
        "the scan");
    const auto [warnings, ids] = read;
    EXPECT_EQ (warnings, "Ignored pipe.json: it is not a regular file.");
    EXPECT_EQ (ids, (std::vector<std::string> { "user.k" }));
}

// The scan passes over a pipe named like a preset; a preset saved under that name must neither read
// it (that would hold the program until something wrote to it) nor put itself in its place.
TEST (DrumMappingStore, APresetIsNotSavedOverAPipeOfItsFileName)
{
    TemporaryFolder folder;
    lyrevale::test::writePresetFile (folder, "Kit.json", lyrevale::test::userPreset ("user.k", "Kit"));
    const auto pipe = folder / "pipe.json";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    const auto [conflictFound, saved, created] = lyrevale::test::readWithoutWaitingOn (
        pipe,
        [&folder]
        {
            MappingStore store (folder.getFile());

            // The editor's Kit saved as a new preset named after the pipe, and a new preset of that name.
            auto renamed = store.FindMapping ("user.k").value_or (Mapping {});
            // The lookup above falls back to a default record because a fatal assertion cannot be
            // used in a lambda that returns a value. The id stays "user.k" while the name now
            // leads to pipe.json.
            renamed.name = "pipe";
            // The true asks about saving as a new preset, the same choice the save below makes
            // with its last argument.
            const auto conflict = store.CheckSaveConflict (renamed, true);
            std::string savedId;
            const auto saveResult = store.SaveUserPreset (renamed, savedId, nullptr, nullptr, true);
            std::string createdId;
            const auto createResult = store.CreateUserPreset (lyrevale::test::userPreset ("", "pipe"), createdId);
            // Messages are copied out as strings because the store ends with this lambda.
            return std::make_tuple (conflict.has_value(), saveResult.getErrorMessage(), createResult.getErrorMessage());
        },
        "the save");

    EXPECT_FALSE (conflictFound) << "nothing there to replace";
    EXPECT_EQ (saved, juce::String ("Cannot save pipe.json: it is not a regular file."));
    EXPECT_EQ (created, juce::String ("Cannot save pipe.json: it is not a regular file."));

    // A stat call looks at the pipe without opening it, so it cannot block. The struct keyword is
    // needed because POSIX has a function of the same name.
    struct stat info {};
    ASSERT_EQ (::stat (pipe.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the pipe is still there";
}

// The editor's import reads the file the user chose; a pipe chosen there must not hold the program
// until something writes to it.
TEST (DrumMappingStore, AnImportReadsAChosenFileButNoPipe)
{
    TemporaryFolder folder;
    // Valid JSON but no preset in it: reading only fetches the text, and judging it is left to the
    // import itself.
    const auto chosen = folder.write ("Kit.json", "{\"schemaVersion\":1}");
    const auto pipe = folder / "pipe.json";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));

    juce::String text;
    EXPECT_TRUE (MappingStore::ReadImportFile (chosen, text).wasOk());
    EXPECT_EQ (text, "{\"schemaVersion\":1}");

    const auto [pipeRead, pipeText] = lyrevale::test::readWithoutWaitingOn (
        pipe,
        [&pipe]
        {
            juce::String read;
            const auto result = MappingStore::ReadImportFile (pipe, read);
            return std::make_pair (result.getErrorMessage(), read);
        },
        "the import");
    EXPECT_EQ (pipeRead, juce::String ("Cannot read the selected mapping file."));
    EXPECT_TRUE (pipeText.isEmpty());

    // A missing file and a folder get the same message as the pipe, so the caller has one case to
    // handle.
    for (const auto& unreadable : { folder / "missing.json", folder.getFile() })
    {
        juce::String read;
        EXPECT_EQ (MappingStore::ReadImportFile (unreadable, read).getErrorMessage(),
                   "Cannot read the selected mapping file.")
            << unreadable.getFullPathName();
    }
}

// A file far larger than any mapping (a recording picked by mistake) is refused unread, naming the
// file; one just at the limit is still read.
TEST (DrumMappingStore, AnImportRefusesAFileTooLargeToBeAMapping)
{
    TemporaryFolder folder;
    const auto padded = [&folder] (const char* name, juce::int64 size)
    {
        // The two characters replaced are followed by spaces, so the text keeps exactly the
        // requested size and still starts like a JSON object.
        std::string text ((size_t) size, ' ');
        text.replace (0, 2, "{}");
        const auto file = folder / name;
        file.replaceWithData (text.data(), text.size());
        return file;
    };
    juce::String read;
    // One byte over the limit is enough to be refused. The size in the message is rounded, which
    // is why it still reads 4.0 MB.
    const auto large = padded ("Large.json", MappingStore::maxImportFileBytes + 1);
    EXPECT_EQ (MappingStore::ReadImportFile (large, read).getErrorMessage(),
               "The selected file Large.json is too large (4.0 MB) to be a drum mapping file.");
    EXPECT_TRUE (read.isEmpty());
    EXPECT_TRUE (MappingStore::ReadImportFile (padded ("Limit.json", MappingStore::maxImportFileBytes), read).wasOk());
    // The padding is plain ASCII, so the length in characters equals the size in bytes.
    EXPECT_EQ (read.length(), MappingStore::maxImportFileBytes);
}

TEST (DrumMappingStore, AnUnknownSelectionFallsBackToGeneralMidiWithOneWarningAndOneLogLine)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    lyrevale::test::LogCapture log;

    juce::StringArray warnings;
    // An empty id means nothing was selected. That gives General MIDI as the normal default, not
    // as a fallback to warn about.
    EXPECT_EQ (store.ResolveMapping ("", &warnings).id, "builtin.general-midi");
    EXPECT_TRUE (warnings.isEmpty());

    const juce::String warning = "Selected drum mapping is unavailable; using General MIDI: user.gone";
    // Every call hands its warning to the caller, but the log takes it only the first time, so
    // repeated lookups do not fill it.
    for (int i = 0; i < 3; ++i)
    {
        warnings.clear();
        EXPECT_EQ (store.ResolveMapping ("user.gone", &warnings).id, "builtin.general-midi");
        EXPECT_EQ (warnings, juce::StringArray (warning));
    }
    EXPECT_EQ (log.count ("Drum MIDI mappings: " + warning), 1);

    // A null warning list is allowed, and the log still works without one: the clean resolve ends
    // the silence and the next failure writes a second line.
    store.ResolveMapping ("builtin.bfd3", nullptr);
    store.ResolveMapping ("user.gone", nullptr);
    EXPECT_EQ (log.count ("Drum MIDI mappings: " + warning), 2) << "logged again after a resolve without problems";

    // Falling back does not overwrite the setting, so the id is still there to match if the preset
    // comes back.
    lyrevale::test::MemorySelection selection;
    selection.id = "user.gone";
    selection.name = "Gone";
    EXPECT_EQ (ResolveSelectedMapping (store, selection.settings(), nullptr).id, "builtin.general-midi");
    EXPECT_EQ (selection.id, "user.gone") << "the stored selection stays";
}

TEST (DrumMappingStore, ASelectedPresetThatWasRenamedKeepsItsIdAndGetsItsNewNameStored)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    const auto id = createPreset (store, "Old Name");
    lyrevale::test::MemorySelection selection;
    ASSERT_TRUE (SelectMapping (store, selection.settings(), id).wasOk());

    // This copy keeps revision 1 for the rest of the test. The second update below still succeeds
    // with it, because an update takes the revision from the folder and not from the record passed
    // in.
    auto renamed = *store.FindMapping (id);
    renamed.name = "New Name";
    ASSERT_TRUE (store.UpdateUserPreset (renamed).wasOk());

    // The selection is matched by id, and the name stored beside it is refreshed as part of
    // resolving.
    EXPECT_EQ (ResolveSelectedMapping (store, selection.settings(), nullptr).name, "New Name");
    EXPECT_EQ (selection.id, id);
    EXPECT_EQ (selection.name, "New Name");
    EXPECT_EQ (SelectMapping (store, selection.settings(), "user.nothing").getErrorMessage(), "Unknown drum mapping.");

    // The rename below makes the stored name out of date, so resolving has to write it and fails.
    // The mapping must still be returned, with the failure given as a warning only.
    selection.failWrites = true;
    renamed.name = "Third";
    ASSERT_TRUE (store.UpdateUserPreset (renamed).wasOk());
    juce::StringArray warnings;
    EXPECT_EQ (ResolveSelectedMapping (store, selection.settings(), &warnings).name, "Third");
    EXPECT_EQ (warnings, juce::StringArray ("Cannot save the selected drum mapping to application settings."));
}

TEST (DrumMappingStore, TheRevisionLimitStopsAnUpdateAndLeavesTheFile)
{
    TemporaryFolder folder;
    // The file is written directly with the highest revision allowed; reaching it through updates
    // would take that many changes.
    const auto file = lyrevale::test::writePresetFile (
        folder, "Kit.json", lyrevale::test::userPreset ("user.k", "Kit", {}, maxRevision));
    const auto before = file.loadFileAsString();
    MappingStore store (folder.getFile());

    auto m = *store.FindMapping ("user.k");
    // A real change, so the update needs a higher revision and has none left.
    m.notes[0] = 40;
    EXPECT_EQ (store.UpdateUserPreset (m).getErrorMessage(), "Mapping revision limit reached.");
    EXPECT_EQ (file.loadFileAsString(), before);
    std::string saved;
    // Saving in place meets the same limit as a direct update.
    EXPECT_EQ (store.SaveUserPreset (m, saved, nullptr, nullptr, false).getErrorMessage(),
               "Mapping revision limit reached.");
    EXPECT_EQ (store.UpdateUserPreset (lyrevale::test::userPreset ("user.none", "X")).getErrorMessage(),
               "Only existing user mappings can be edited.");
    EXPECT_EQ (store.DeleteUserPreset ("user.none").getErrorMessage(), "Only existing user mappings can be deleted.");
    // Compared once more, since the refused save and the refused delete also had the chance to
    // touch the file.
    EXPECT_EQ (file.loadFileAsString(), before);
}

TEST (DrumMappingStore, WrittenFilesAreCrLfUtf8WithoutBomAndOnlyChangedPresetsAreRewritten)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    const auto kit = createPreset (store, "Kit: Live");
    createPreset (store, "Other");
    const auto otherFile = folder / "Other.json";
    const auto otherBytes = otherFile.loadFileAsString();
    // An old date makes a rewrite visible even when the content would come out the same. Months
    // count from 0 in juce::Time, so this is 1 January 2001.
    ASSERT_TRUE (otherFile.setLastModificationTime (juce::Time (2001, 0, 1, 0, 0)));

    // The colon of "Kit: Live" is left out of the file name, while the preset keeps its full name.
    const auto kitFile = folder / "Kit Live.json";
    juce::MemoryBlock bytes;
    // Loaded as raw bytes because loadFileAsString would drop a byte-order mark and hide it from
    // the check.
    ASSERT_TRUE (kitFile.loadFileAsData (bytes));
    const auto raw = bytes.toString();
    EXPECT_NE ((juce::uint8) raw.toRawUTF8()[0], 0xef) << "no byte-order mark";
    EXPECT_TRUE (raw.startsWith ("{"));
    EXPECT_TRUE (raw.contains ("\r\n"));
    // With every CR LF pair taken out, a line feed that remains would be one written without its
    // carriage return.
    EXPECT_FALSE (raw.replace ("\r\n", "").containsChar ('\n'));

    auto m = *store.FindMapping (kit);
    m.description = "only the words change";
    ASSERT_TRUE (store.UpdateUserPreset (m).wasOk());
    EXPECT_TRUE (kitFile.loadFileAsString().contains ("only the words change"));
    EXPECT_EQ (otherFile.getLastModificationTime(), juce::Time (2001, 0, 1, 0, 0));
    EXPECT_EQ (otherFile.loadFileAsString(), otherBytes);

    m = *store.FindMapping (kit);
    // The file name follows the preset name, so a rename must write the new file and remove the
    // old one. Left behind, Kit Live.json would be a second file with the same id at the next
    // scan.
    m.name = "Renamed";
    ASSERT_TRUE (store.UpdateUserPreset (m).wasOk());
    EXPECT_EQ (lyrevale::test::jsonFileNames (folder.getFile()), juce::StringArray ("Other.json", "Renamed.json"));
    EXPECT_EQ (store.GetPresetFile (kit).getFileName(), "Renamed.json");

    // The id still leads to the right file after the rename, so the delete removes Renamed.json
    // and leaves the other preset.
    ASSERT_TRUE (store.DeleteUserPreset (kit).wasOk());
    EXPECT_EQ (lyrevale::test::jsonFileNames (folder.getFile()), juce::StringArray ("Other.json"));
}

TEST (DrumMappingStore, AnUpdateCutShortByAFullDiskFailsAndLeavesTheFile)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    const auto kit = createPreset (store, "Kit");
    const auto file = folder / "Kit.json";
    const auto before = file.loadFileAsString();
    ASSERT_TRUE (before.isNotEmpty());

    auto m = *store.FindMapping (kit);
    // Adds 2000 bytes to the text, far more than the 16 spare bytes the limit below allows.
    m.description = std::string (2000, 'x');
    // Declared outside the block so that the limit is lifted before the checks run; it holds for
    // the whole process and could also cut short what the test framework writes.
    auto result = juce::Result::ok();
    {
        // A file-size limit cuts the new file short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit ((rlim_t) before.getNumBytesAsUTF8() + 16);
        ASSERT_TRUE (limit.isActive());
        result = store.UpdateUserPreset (m);
    }

    EXPECT_TRUE (result.failed());
    // The old text survives only if the new one is completed elsewhere before it takes the file's
    // place.
    EXPECT_EQ (file.loadFileAsString(), before);
    EXPECT_EQ (lyrevale::test::jsonFileNames (folder.getFile()), juce::StringArray ("Kit.json"));
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFiles, "*.tmp"), 0) << "no temporary file is left";
}

// Preset files may be links into a folder of kits kept elsewhere: a save writes the file the link
// points at, and the link stays in the mapping folder.
TEST (DrumMappingStore, APresetFileThatIsALinkIsWrittenWhereItPointsAndStaysALink)
{
    TemporaryFolder folder;
    const auto shared = folder.makeFolder ("Shared");
    const auto mappings = folder.makeFolder ("Mappings");
    // The real file lies outside the folder the store is given, which sees it only through the
    // link.
    const auto real =
        lyrevale::test::writePresetFile (folder, "Shared/Kit.json", lyrevale::test::userPreset ("user.k", "Kit"));
    // The relative target counts from the folder of the link, not from the working folder.
    const auto link = makeLink (mappings.getChildFile ("Kit.json"), "../Shared/Kit.json");

    MappingStore store (mappings);
    ASSERT_TRUE (store.Reload().wasOk());
    ASSERT_TRUE (store.FindMapping ("user.k").has_value());

    auto m = *store.FindMapping ("user.k");
    m.description = "from the shared folder";
    ASSERT_TRUE (store.UpdateUserPreset (m).wasOk());
    // Moving a finished temporary over the link itself would turn it into a plain file and leave
    // the shared one unchanged. These two checks rule that out.
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (real.loadFileAsString().contains ("from the shared folder"));

    // A new name moves the link to the new file name; it still points at the same file.
    m = *store.FindMapping ("user.k");
    m.name = "Live";
    ASSERT_TRUE (store.UpdateUserPreset (m).wasOk());
    const auto renamed = mappings.getChildFile ("Live.json");
    EXPECT_TRUE (renamed.isSymbolicLink());
    // Only the link is renamed. The shared file keeps the name Kit.json although the preset in it
    // is now called "Live".
    EXPECT_EQ (renamed.getLinkedTarget(), real);
    EXPECT_EQ (lyrevale::test::jsonFileNames (mappings), juce::StringArray ("Live.json"));
    EXPECT_TRUE (real.loadFileAsString().contains ("\"Live\""));

    // A link named like a new preset that points at no file yet gets the file made where it points.
    const auto waiting = makeLink (mappings.getChildFile ("Spare.json"), "../Shared/Spare.json");
    const auto spare = createPreset (store, "Spare");
    EXPECT_TRUE (waiting.isSymbolicLink());
    EXPECT_TRUE (shared.getChildFile ("Spare.json").loadFileAsString().contains ("\"Spare\""));
    // The store reports the path inside its own folder, not the place the link leads to.
    EXPECT_EQ (store.GetPresetFile (spare), waiting);

    EXPECT_EQ (lyrevale::test::jsonFileNames (shared), juce::StringArray ("Kit.json", "Spare.json"))
        << "no temporary file is left";
    EXPECT_EQ (lyrevale::test::jsonFileNames (mappings), juce::StringArray ("Live.json", "Spare.json"));
    // A new store sees only what is on disk, so this shows that both links can be followed at the
    // next start.
    MappingStore again (mappings);
    ASSERT_TRUE (again.Reload().wasOk());
    EXPECT_EQ (idsOf (again.getState().userPresets).size(), 2u);
}

// A link that cannot be followed to a place for the file refuses the save with the reason, and
// nothing is written.
TEST (DrumMappingStore, APresetIsNotSavedThroughALinkIntoAMissingFolderOrACircleOfLinks)
{
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& mappings)> makeLinks;
        const char* reason;
    };
    // Each case makes its links inside the mapping folder and gives a part of the reason the
    // refusal has to contain.
    const Case cases[] {
        { "into a missing folder",
          [] (const juce::File& mappings) { makeLink (mappings.getChildFile ("Kit.json"), "../Gone/Kit.json"); },
          "which does not exist" },
        { "a circle",
          [] (const juce::File& mappings)
          {
              makeLink (mappings.getChildFile ("Kit.json"), "Kit2.json");
              makeLink (mappings.getChildFile ("Kit2.json"), "Kit.json");
          },
          "circle of links" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TemporaryFolder folder;
        const auto mappings = folder.makeFolder ("Mappings");
        // The links come before the store, so the scan also has to cope with a link that leads to
        // no file.
        c.makeLinks (mappings);
        const auto before = lyrevale::test::jsonFileNames (mappings);

        MappingStore store (mappings);
        std::string id;
        const auto result = store.CreateUserPreset (lyrevale::test::userPreset ("", "Kit"), id);
        EXPECT_TRUE (result.failed());
        EXPECT_TRUE (result.getErrorMessage().contains (c.reason)) << result.getErrorMessage();
        EXPECT_TRUE (result.getErrorMessage().contains ("nothing was saved")) << result.getErrorMessage();

        // The preset must not stay in memory either, or the list would show one that is gone at
        // the next start.
        EXPECT_TRUE (store.getState().userPresets.empty());
        EXPECT_TRUE (mappings.getChildFile ("Kit.json").isSymbolicLink());
        EXPECT_EQ (lyrevale::test::jsonFileNames (mappings), before);
        // The missing folder is not made on the user's behalf.
        EXPECT_FALSE ((folder / "Gone").exists());
    }
}

// A preset whose name starts with '~' is kept in the mapping folder, where the next start finds
// it, instead of in the program's working folder.
TEST (DrumMappingStore, APresetWhoseNameStartsWithATildeIsSavedInTheMappingFolder)
{
    TemporaryFolder folder;
    const auto mappings = folder.makeFolder ("Mappings");
    // juce::File takes a path that starts with '~' as absolute, so joining the name to the folder
    // in the plain way can lead out of it. An empty working folder shows at once whether a file
    // went there.
    const lyrevale::test::ScopedWorkingFolder working (folder.makeFolder ("working"));

    MappingStore store (mappings);
    const auto id = createPreset (store, "~Kit");
    // The expected path is put together as text, because building it as a child file would pass
    // through the same handling of '~' that is being tested.
    EXPECT_EQ (store.GetPresetFile (id).getFullPathName(), mappings.getFullPathName() + "/~Kit.json");
    EXPECT_EQ (lyrevale::test::jsonFileNames (mappings), juce::StringArray ("~Kit.json"));
    EXPECT_EQ ((folder / "working").getNumberOfChildFiles (juce::File::findFiles), 0);

    MappingStore again (mappings);
    ASSERT_TRUE (again.Reload().wasOk());
    ASSERT_TRUE (again.FindMapping (id).has_value());
    EXPECT_EQ (again.FindMapping (id)->name, "~Kit");
}

TEST (DrumMappingStore, AChangeMessageComesOnlyWhenThePresetsChangeOrASelectionIsMade)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    struct Counter : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    } counter;
    store.addChangeListener (&counter);

    createPreset (store, "Kit");
    // Change messages are delivered later by the message loop, so the test has them sent now
    // before it counts.
    store.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1);

    store.Reload();
    store.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 1) << "a reload that finds nothing new is silent";

    lyrevale::test::MemorySelection selection;
    // No preset changes here. The selection alone has to raise the count from 1 to 2, so that
    // listeners can follow it.
    ASSERT_TRUE (SelectMapping (store, selection.settings(), "builtin.general-midi").wasOk());
    store.dispatchPendingMessages();
    EXPECT_EQ (counter.count, 2);
    // The counter is declared after the store and destroyed before it, so it must be taken off the
    // list first, or the store would keep a pointer to a dead object.
    store.removeChangeListener (&counter);
}

TEST (DrumMappingSave, BuiltInsCopiesInPlaceAndConfirmedOverwrites)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());

    // A built-in becomes a user copy; the built-in stays.
    auto bfd = *store.FindMapping ("builtin.bfd3");
    // The unedited copy goes along as the state the draft was loaded from. The store compares it
    // with its current preset to notice changes made elsewhere.
    const auto base = bfd;
    bfd.notes[0] = 40;
    bfd.name = "My BFD";
    std::string copyId;
    ASSERT_TRUE (store.SaveUserPreset (bfd, copyId, &base, nullptr, false).wasOk());
    auto copy = *store.FindMapping (copyId);
    // The copy gets an id of its own, remembers the built-in it came from and starts again at
    // revision 1.
    EXPECT_EQ (copy.sourcePresetId, "builtin.bfd3");
    EXPECT_EQ (copy.revision, 1);
    EXPECT_FALSE (copy.builtIn);
    EXPECT_EQ (store.FindMapping ("builtin.bfd3")->notes[0], 24);

    // In place: the revision rises, the source stays.
    const auto loaded = copy;
    // The copy taken just before this edit is the base for the save, as in an editor that keeps
    // what it loaded.
    copy.notes[1] = 41;
    std::string saved;
    ASSERT_TRUE (store.SaveUserPreset (copy, saved, &loaded, nullptr, false).wasOk());
    EXPECT_EQ (saved, copyId);
    // The stored preset is now at revision 2 while "loaded" still holds revision 1. That
    // difference makes the same call fail when it is repeated next.
    EXPECT_EQ (store.FindMapping (copyId)->revision, 2);
    EXPECT_EQ (store.FindMapping (copyId)->sourcePresetId, "builtin.bfd3");

    // A stale draft is refused.
    EXPECT_EQ (store.SaveUserPreset (copy, saved, &loaded, nullptr, false).getErrorMessage(),
               "This preset changed elsewhere. Revert to load it before saving.");

    // As new under the name of another preset: asks first, then overwrites that preset.
    const auto otherId = createPreset (store, "Target");
    auto draft = *store.FindMapping (copyId);
    // Differs from "Target" only in case, which is enough to count as the same preset.
    draft.name = "target";
    draft.notes[2] = 99;
    EXPECT_EQ (store.SaveUserPreset (draft, saved, nullptr, nullptr, true).getErrorMessage(),
               "A mapping already exists: Target.json. Confirm overwrite before saving.");
    // The conflict holds the file and the content it had when the user was asked. Passing it back
    // to the save is the confirmation.
    const auto conflict = store.CheckSaveConflict (draft, true);
    ASSERT_TRUE (conflict.has_value());
    EXPECT_EQ (conflict->file.getFileName(), "Target.json");

    auto stale = *conflict;
    // The content is compared again at the save, so a confirmation given for one version cannot
    // overwrite another.
    stale.content = "something else";
    EXPECT_EQ (store.SaveUserPreset (draft, saved, nullptr, &stale, true).getErrorMessage(),
               "The destination mapping changed. Save again to confirm the current file.");

    ASSERT_TRUE (store.SaveUserPreset (draft, saved, nullptr, &*conflict, true).wasOk());
    // Overwriting keeps the id of the preset that was there and raises its revision from 1 to 2,
    // so a selection that points to it stays valid.
    EXPECT_EQ (saved, otherId);
    EXPECT_EQ (store.FindMapping (otherId)->notes[2], 99);
    EXPECT_EQ (store.FindMapping (otherId)->revision, 2);
    EXPECT_EQ (store.FindMapping (copyId)->notes[2], 30) << "the edited preset stays as it was";

    auto unique = draft;
    // The confirmation names Target.json, but this name leads to another file, so it must not
    // count as leave to write there.
    unique.name = "Nobody has this";
    EXPECT_EQ (store.SaveUserPreset (unique, saved, nullptr, &*conflict, true).getErrorMessage(),
               "The destination mapping changed. Save again before overwriting.");

    // A file no preset owns blocks a new name until it is confirmed.
    folder.write ("Stray.json", "not a preset");
    auto strayDraft = *store.FindMapping (copyId);
    strayDraft.name = "Stray";
    EXPECT_EQ (store.SaveUserPreset (strayDraft, saved, nullptr, nullptr, true).getErrorMessage(),
               "A mapping already exists: Stray.json. Confirm overwrite before saving.");
    // The file cannot be read as a preset, but it can still be confirmed, because the check is on
    // the file's content and not on a preset's revision.
    const auto strayConflict = store.CheckSaveConflict (strayDraft, true);
    ASSERT_TRUE (strayConflict.has_value());
    ASSERT_TRUE (store.SaveUserPreset (strayDraft, saved, nullptr, &*strayConflict, true).wasOk());
    EXPECT_EQ (store.FindMapping (saved)->name, "Stray");
    // No preset owned the file, so a new id is given out and the edited preset is recorded as its
    // source.
    EXPECT_EQ (store.FindMapping (saved)->sourcePresetId, copyId);

    // Saving in place needs a stored preset with that id; one that was never stored is treated
    // like one deleted in the meantime.
    auto gone = lyrevale::test::userPreset ("user.gone", "Gone");
    EXPECT_EQ (store.SaveUserPreset (gone, saved, nullptr, nullptr, false).getErrorMessage(),
               "The source preset is unavailable. Revert before saving.");
}

TEST (DrumMappingImport, CopyNamesCountUpAndKeepTo128Characters)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    createPreset (store, "Kit");
    // As long as a name may be, so a copy has no room left for its number.
    const auto longName = juce::String::repeatedString ("L", 128);
    createPreset (store, longName.toStdString());

    // Hides the function of the same name above, because these presets are built from whole
    // records, including two with the same id.
    auto importText = [] (std::vector<Mapping> presets)
    {
        juce::Array<juce::var> list;
        for (const auto& p : presets)
            list.add (MappingToVar (p));
        // The object is reference-counted, and the juce::var made from it below takes it over, so
        // nothing has to delete it.
        auto* root = new juce::DynamicObject();
        root->setProperty ("schemaVersion", 1);
        root->setProperty ("presets", list);
        return singleLineText (juce::var (root));
    };

    struct Case
    {
        juce::String importedName;
        std::vector<juce::String> expected;
    };
    // The cases build on each other. The first leaves "Kit (2)" in the store, so "kit (2)" is
    // taken in the second and gets a number of its own behind the whole name. The long name gives
    // up four characters for " (2)": 124 + 4 = 128.
    const Case cases[] = {
        { "Kit", { "Kit (2)", "Kit (3)" } },
        { "kit (2)", { "kit (2) (2)", "kit (2) (3)" } },
        { "bfd3", { "bfd3 (2)", "bfd3 (3)" } },
        { longName, { longName.substring (0, 124) + " (2)", longName.substring (0, 124) + " (3)" } },
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> ids;
        const auto preset = lyrevale::test::userPreset ("user.imported", c.importedName.toStdString());
        // The same preset appears twice in one import, so the second copy must also avoid the name
        // the first has just taken.
        const auto result = store.ImportUserPresets (importText ({ preset, preset }), MappingStore::ImportConflict::Copy, ids);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_EQ (ids.size(), 2u);
        for (size_t i = 0; i < 2; ++i)
        {
            EXPECT_EQ (toJuce (store.FindMapping (ids[i])->name), c.expected[i]);
            EXPECT_EQ (store.FindMapping (ids[i])->revision, 1);
            EXPECT_NE (ids[i], "user.imported");
        }
    }
}

TEST (DrumMappingImport, OneFailingPresetImportsNothingAndModesDecideOnExistingIds)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    const juce::String good = R"({"id":"user.good","name":"Good","revision":4,"notes":{"kick":1,"snare":2,)"
                              R"("closed_hi_hat":3,"open_hi_hat":4,"low_tom":5,"mid_tom":6,"high_tom":7,"crash":8,"ride":9}})";
    // Only the id and one note differ from the good preset, so the note is what makes it fail.
    const auto bad = good.replace ("user.good", "user.bad").replace ("\"ride\":9", "\"ride\":300");
    const auto builtIn = good.replace ("user.good", "builtin.bfd3");

    struct Case
    {
        juce::String text;
        juce::String error;
    };
    // In the first case the good preset comes first and must still not be stored when the second
    // one fails.
    const Case cases[] = {
        { R"({"schemaVersion":1,"presets":[)" + good + "," + bad + "]}", "Invalid MIDI note for ride" },
        { R"({"schemaVersion":1,"presets":[)" + builtIn + "]}", "Imports cannot override built-in IDs." },
        { R"({"schemaVersion":1,"presets":[]})", "No mapping presets to import." },
        { R"({"schemaVersion":1})", "No mapping presets to import." },
        { R"({"schemaVersion":3,"preset":)" + good + "}", "Unsupported mapping import schema." },
    };
    // A marker value: a failed import must leave the caller's list alone, not empty it.
    std::vector<std::string> ids { "unchanged" };
    for (const auto& c : cases)
    {
        EXPECT_EQ (store.ImportUserPresets (c.text, MappingStore::ImportConflict::Reject, ids).getErrorMessage(),
                   c.error);
        EXPECT_EQ (ids, std::vector<std::string> { "unchanged" });
    }
    // The message for broken JSON comes from the parser, so only the failure is checked.
    EXPECT_TRUE (store.ImportUserPresets ("{nope", MappingStore::ImportConflict::Reject, ids).failed());
    EXPECT_TRUE (lyrevale::test::jsonFileNames (folder.getFile()).isEmpty());

    // "preset" wins over "presets"; the revision is kept as read.
    const auto both = R"({"schemaVersion":1,"preset":)" + good + R"(,"presets":[)" + bad + "]}";
    // The list holds the bad preset, so the import would fail if it were read at all.
    ASSERT_TRUE (store.ImportUserPresets (both, MappingStore::ImportConflict::Reject, ids).wasOk());
    EXPECT_EQ (ids, std::vector<std::string> { "user.good" });
    EXPECT_EQ (store.FindMapping ("user.good")->revision, 4);

    // Same id with another name. Rejecting goes by the id, not by the name.
    const auto again = R"({"schemaVersion":1,"preset":)" + good.replace ("\"Good\"", "\"Better\"") + "}";
    EXPECT_EQ (store.ImportUserPresets (again, MappingStore::ImportConflict::Reject, ids).getErrorMessage(),
               "Mapping ID already exists: user.good");
    ASSERT_TRUE (store.ImportUserPresets (again, MappingStore::ImportConflict::Replace, ids).wasOk());
    EXPECT_EQ (store.FindMapping ("user.good")->name, "Better");
    // The text says revision 4, as does the stored preset. Replacing counts as a change and makes
    // it 5.
    EXPECT_EQ (store.FindMapping ("user.good")->revision, 5);

    juce::String exported;
    ASSERT_TRUE (store.ExportUserPreset ("user.good", exported).wasOk());
    // Reading the exported text back shows that an export is itself a valid preset file.
    Mapping back;
    auto content = PresetFileContent::ignored;
    ASSERT_TRUE (readPresetFileText (exported, back, content).wasOk());
    EXPECT_TRUE (equalInContent (back, *store.FindMapping ("user.good")));
    EXPECT_EQ (store.ExportUserPreset ("builtin.bfd3", exported).getErrorMessage(),
               "Only user mappings can be exported; copy a built-in first.");
}

TEST (DrumMappingImport, AFailedFileInTheMiddleOfABatchUndoesTheWholeBatch)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());

    // The second file cannot be moved into place.
    const auto tooLong = nameTooLongForAFile();
    // The first preset can be written without trouble, so a file is really there to take back when
    // the second one fails.
    const auto text = importText ({ { "one", "First" }, { "two", tooLong } });

    std::vector<std::string> ids;
    EXPECT_EQ (store.ImportUserPresets (text, MappingStore::ImportConflict::Reject, ids).getErrorMessage(),
               "Cannot save mapping file: " + tooLong + ".json");
    EXPECT_TRUE (lyrevale::test::jsonFileNames (folder.getFile()).isEmpty())
        << lyrevale::test::jsonFileNames (folder.getFile()).joinIntoString (", ");
    // Memory has to match the folder, so "First" must not be listed after its file was taken away.
    EXPECT_TRUE (store.getState().userPresets.empty());
}

TEST (DrumMappingImport, ABatchUndoneAfterWritingThroughLinksPutsTheLinkedFilesBackAndKeepsTheLinks)
{
    TemporaryFolder folder;
    const auto shared = folder.makeFolder ("Shared");
    const auto mappings = folder.makeFolder ("Mappings");
    const auto first =
        lyrevale::test::writePresetFile (folder, "Shared/First.json", lyrevale::test::userPreset ("user.one", "First"));
    // The text before the import is kept, because undoing here means restoring old content and not
    // just deleting what is new.
    const auto before = first.loadFileAsString();
    const auto firstLink = makeLink (mappings.getChildFile ("First.json"), "../Shared/First.json");
    // Points to a file that does not exist yet, so the import makes it and the undo has to remove
    // it again.
    const auto newLink = makeLink (mappings.getChildFile ("New.json"), "../Shared/New.json");
    MappingStore store (mappings);

    // The changed First and the new New are written through their links before the last file fails.
    const auto tooLong = nameTooLongForAFile();
    const auto text = importText ({ { "one", "First" }, { "new", "New" }, { "two", tooLong } });

    std::vector<std::string> ids;
    // Replace mode is needed because "user.one" is already stored; rejecting would stop the import
    // before any file is written.
    EXPECT_EQ (store.ImportUserPresets (text, MappingStore::ImportConflict::Replace, ids).getErrorMessage(),
               "Cannot save mapping file: " + tooLong + ".json");
    EXPECT_EQ (first.loadFileAsString(), before);
    // New.json is gone from the shared folder, while the link to it stays, since the link was
    // there before the import.
    EXPECT_EQ (lyrevale::test::jsonFileNames (shared), juce::StringArray ("First.json"));
    EXPECT_TRUE (firstLink.isSymbolicLink());
    EXPECT_TRUE (newLink.isSymbolicLink());
    EXPECT_EQ (lyrevale::test::jsonFileNames (mappings), juce::StringArray ("First.json", "New.json"));
}

TEST (DrumMappingLock, AnotherInstanceHoldingTheFolderMakesChangesWaitAndFail)
{
    TemporaryFolder folder;
    MappingStore store (folder.getFile());
    createPreset (store, "Kit");
    const auto before = lyrevale::test::jsonFileNames (folder.getFile());

    lyrevale::test::LockHolderProcess other (juce::StringArray (MappingStore::lockNameFor (folder.getFile())));
    // Fatal, because without the lock held elsewhere the calls below would succeed and prove
    // nothing.
    ASSERT_TRUE (other.isHoldingLocks());

    EXPECT_EQ (store.Reload().getErrorMessage(), "Drum mapping folder is busy.");
    std::string id;
    const auto started = juce::Time::getMillisecondCounter();
    EXPECT_EQ (store.CreateUserPreset (lyrevale::test::userPreset ("", "Another"), id).getErrorMessage(),
               "Drum mapping folder is busy; no changes saved.");
    // The change keeps trying for about three seconds before it gives up, and 2900 leaves some
    // room for the clock. The unsigned difference stays right even if the counter wraps around.
    EXPECT_GE (juce::Time::getMillisecondCounter() - started, 2900u);
    EXPECT_EQ (lyrevale::test::jsonFileNames (folder.getFile()), before);
    // Eight built-ins and "Kit": a reload that cannot get the lock keeps what was loaded before.
    EXPECT_EQ (store.GetAllMappings().size(), 9u) << "the installed state stays";

    juce::StringArray warnings;
    // Resolving answers from memory when the folder is busy, and passes the reason on as a
    // warning.
    EXPECT_EQ (store.ResolveMapping (store.getState().userPresets[0].id, &warnings).name, "Kit");
    EXPECT_EQ (warnings, juce::StringArray ("Drum mapping folder is busy."));
}

TEST (DrumMappingLock, TheLockNameHashesTheFolderPath)
{
    // Worked by hand: '/' is 47 and 'a' is 97, so the hash is 47 * 101 + 97 = 4844, or 12ec in
    // hexadecimal. Processes sharing a folder must arrive at the same name, or their locks would
    // not keep each other out.
    EXPECT_EQ (MappingStore::lockNameFor (juce::File ("/a")), "Verdanta.DrumMidiMappings." + juce::String::toHexString ((juce::int64) (47 * 101 + 97)));
    // A trailing slash names the same folder and must not lead to a second lock.
    EXPECT_EQ (MappingStore::lockNameFor (juce::File ("/a")), MappingStore::lockNameFor (juce::File ("/a/")));
    EXPECT_NE (MappingStore::lockNameFor (juce::File ("/a")), MappingStore::lockNameFor (juce::File ("/b")));
}
