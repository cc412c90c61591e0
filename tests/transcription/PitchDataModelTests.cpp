/*
 * Drives a PitchDataModel through its calls, its state tree and its listeners, and checks what it
 * keeps, reports and writes to disk. Most tests build a "PitchViewer" tree with "PitchGroup"
 * children, pass it to restoreFromSong, act on the groups by index or name and read the properties
 * back from getState. Tests that need cache files work in a TemporaryFolder, handed over as an
 * argument or through Connections::songFolder, with the files of a group under its pitch
 * subfolder. Listeners are local structs that record calls in order, and each is removed before it
 * goes out of scope.
 */
#include "transcription/PitchDataModel.h"

#include "document/Identifiers.h"
#include "transcription/NoteEventsCacheFile.h"

#include "support/RecordFileBytes.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
// Keeps reports in order of arrival, so comparing a whole vector also shows that no extra report
// came in between.
struct VolumeLog : PitchDataModel::Listener
{
    std::vector<std::pair<juce::String, float>> volumes, pans;
    void midiVolumeChanged (juce::String name, float volume) override { volumes.emplace_back (name, volume); }
    void midiPanChanged (juce::String name, float pan) override { pans.emplace_back (name, pan); }
};

// Makes a group with a volume of 1.0 and no pan, onset threshold or layer flags; a test that needs
// those adds them itself. ValueTree is a shared handle, so a group can still be changed after it
// has been appended to a song.
juce::ValueTree groupNamed (const juce::String& name, const juce::String& profile = "other")
{
    juce::ValueTree group ("PitchGroup");
    group.setProperty (IDs::GroupName, name, nullptr);
    group.setProperty (IDs::Profile, profile, nullptr);
    group.setProperty (IDs::MidiVol, 1.0, nullptr);
    return group;
}
} // namespace

// getProfile gives "external" for a name it does not know, while findInstrumentProfile gives null
// for the same name, so callers of the latter must check the result.
TEST (PitchDataModel, ProfilesAreFoundInAnyCaseWithExternalAsTheFallback)
{
    PitchDataModel model;
    // Each row holds the name asked for, the name found, the lowest and highest pitch,
    // exclusiveNotes, the onset and frame thresholds and the velocity cut factor. "Vocals" has to
    // reach the profile "vocal", and "midi" keeps its own name although its numbers equal those of
    // "external".
    const std::vector<std::tuple<const char*, const char*, int, int, bool, float, float, float>> cases {
        { "piano", "piano", 21, 127, false, 0.6f, 0.3f, -2.0f },
        { "Guitar", "guitar", 36, 88, false, 0.6f, 0.3f, -2.0f },
        { "GUITAR DIST", "guitar dist", 36, 88, false, 0.3f, 0.3f, -2.0f },
        { "bass", "bass", 23, 55, false, 0.6f, 0.5f, -2.0f },
        { "Vocals", "vocal", 48, 84, true, 0.6f, 0.2f, -2.0f },
        { "other", "other", 21, 127, false, 0.6f, 0.3f, -2.0f },
        { "drums", "drums", 34, 80, false, 0.6f, 0.3f, -2.0f },
        { "external", "external", 21, 127, false, 0.6f, 0.25f, -1.0f },
        { "midi", "midi", 21, 127, false, 0.6f, 0.25f, -1.0f },
        { "kazoo", "external", 21, 127, false, 0.6f, 0.25f, -1.0f },
    };
    for (const auto& [asked, name, lowest, highest, exclusive, onset, frame, cut] : cases)
    {
        SCOPED_TRACE (asked);
        const auto* profile = model.getProfile (asked);
        // An ASSERT leaves the test here, because the checks below would dereference a null
        // profile.
        ASSERT_NE (profile, nullptr);
        EXPECT_EQ (profile->name, name);
        EXPECT_EQ (profile->decoding.lowestPitch, lowest);
        EXPECT_EQ (profile->decoding.highestPitch, highest);
        EXPECT_EQ (profile->decoding.exclusiveNotes, exclusive);
        EXPECT_FALSE (profile->decoding.withPitchBends);
        EXPECT_FLOAT_EQ (profile->decoding.onsetThreshold, onset);
        EXPECT_FLOAT_EQ (profile->decoding.frameThreshold, frame);
        EXPECT_FLOAT_EQ (profile->decoding.velocityCutFactor, cut);
        EXPECT_EQ (profile->decoding.minNoteFrames, 5);
    }
    EXPECT_EQ (model.findInstrumentProfile ("kazoo"), nullptr);

    InstrumentProfile kazoo { "Kazoo", {} };
    // The two keys differ only in case, so the second add has to replace the first: a lookup in a
    // third spelling then gives the lowest pitch 60.
    model.addInstrumentProfile ("Kazoo", kazoo);
    kazoo.decoding.lowestPitch = 60;
    model.addInstrumentProfile ("KAZOO", kazoo);
    ASSERT_NE (model.findInstrumentProfile ("kazoo"), nullptr);
    EXPECT_EQ (model.findInstrumentProfile ("kazoo")->decoding.lowestPitch, 60);
}

// The area is stored in the state as four numbers with six decimals, joined by "|" in the order x,
// y, width, height. A model that has not restored a song reports an empty rectangle; the default
// area appears only on a restore.
TEST (PitchDataModel, VisibleAreaDefaultsAndText)
{
    PitchDataModel fresh;
    EXPECT_EQ (fresh.getVisibleArea(), juce::Rectangle<double>());

    // A song without the property gets the default area. Otherwise missing numbers and unreadable
    // ones count as 0 and a fifth is ignored: "1.5|x|3|4|5" becomes 1.5, 0, 3, 4, and the text in
    // the state is rewritten to match.
    const std::vector<std::tuple<juce::var, juce::String, juce::Rectangle<double>>> cases {
        { juce::var(), "0.000000|214.000000|0.000000|578.000000", { 0, 214, 0, 578 } },
        { "1|2", "1.000000|2.000000|0.000000|0.000000", { 1, 2, 0, 0 } },
        { "1.5|x|3|4|5", "1.500000|0.000000|3.000000|4.000000", { 1.5, 0, 3, 4 } },
    };
    for (const auto& [saved, text, area] : cases)
    {
        SCOPED_TRACE (text);
        PitchDataModel model;
        juce::ValueTree song ("PitchViewer");
        // A void value stands for a song that lacks the property, so nothing is set.
        if (!saved.isVoid())
            song.setProperty (IDs::VisibleArea, saved, nullptr);
        model.restoreFromSong (song);
        EXPECT_EQ (model.getState()[IDs::VisibleArea].toString(), text);
        EXPECT_EQ (model.getVisibleArea(), area);
    }

    PitchDataModel model;
    // The new model already reports an empty rectangle, so a setter that compared only the areas
    // would skip this write and leave the state without the property.
    model.setVisibleArea ({});
    EXPECT_EQ (model.getState()[IDs::VisibleArea].toString(), "0.000000|0.000000|0.000000|0.000000")
        << "written when the property is missing";
    model.getState().setProperty (IDs::VisibleArea, "7|8|9|10", nullptr);
    EXPECT_EQ (model.getVisibleArea(), juce::Rectangle<double> (7, 8, 9, 10)) << "a change by anyone is read back";
}

// Volume is limited to 0..2 and pan to -1..1. Listeners hear the limited value, and only when it
// differs from the one already stored.
TEST (PitchDataModel, MidiVolumeAndPanAreLimitedAndReportedOnChange)
{
    PitchDataModel model;
    juce::ValueTree song ("PitchViewer");
    song.appendChild (groupNamed ("Bass"), nullptr);
    model.restoreFromSong (song);
    VolumeLog log;
    model.addListener (&log);

    // From the restored volume 1.0, 3.0 is limited to 2.0 and reported, and 2.0 is then no change.
    // -1.0 becomes 0.0 and is reported, as is the first 0.5, but not the second: five calls, three
    // reports.
    for (const float volume : { 3.0f, 2.0f, -1.0f, 0.5f, 0.5f })
        model.setMidiVolume (0, volume);
    // Neither index names a group, so both calls must do nothing; a report from them would
    // lengthen the expected list.
    model.setMidiVolume (5, 1.0f);
    model.setMidiVolume (-1, 1.0f);
    model.setMidiPan (0, -5.0f);
    const std::vector<std::pair<juce::String, float>> expected { { "Bass", 2.0f }, { "Bass", 0.0f }, { "Bass", 0.5f } };
    EXPECT_EQ (log.volumes, expected);
    EXPECT_EQ ((double) model.getState().getChild (0)[IDs::MidiVol], 0.5);
    EXPECT_EQ ((double) model.getState().getChild (0)[IDs::MidiPan], -1.0);
    model.removeListener (&log);
}

TEST (PitchDataModel, PlayingAGroupsNotesShowsThem)
{
    // The notes are heard from the layer that shows them: a hidden layer would play nothing.
    struct Log : PitchDataModel::Listener
    {
        juce::StringArray lines;
        void layerVisibilityChanged (juce::String name, int kind, bool shown) override
        {
            lines.add ("layer " + name + " " + juce::String (kind) + " " + juce::String ((int) shown));
        }
        void playMidiChanged (juce::String name, bool play) override
        {
            lines.add ("play " + name + " " + juce::String ((int) play));
        }
    };
    PitchDataModel model;
    juce::ValueTree song ("PitchViewer");
    song.appendChild (groupNamed ("Bass"), nullptr);
    song.appendChild (groupNamed ("Keys"), nullptr);
    model.restoreFromSong (song);
    Log log;
    model.addListener (&log);

    // The restored group has no ShowMidi flag, so layer kind 2 starts hidden. Turning play on
    // shows that layer and makes the group the one being edited.
    model.setPlayMidi (1, true);
    EXPECT_TRUE (model.hasGroupData (1, 2));
    EXPECT_EQ (model.getEditingInstrument(), "Keys");
    model.setPlayMidi (1, false);
    EXPECT_TRUE (model.hasGroupData (1, 2)) << "silencing the notes leaves them shown";
    model.setPlayMidi (1, true);
    // The layer is reported before the play state. The last call finds the layer still shown and
    // adds only its play line, which gives four lines for three calls.
    EXPECT_EQ (log.lines.joinIntoString ("|"), "layer Keys 2 1|play Keys 1|play Keys 0|play Keys 1");
    EXPECT_FALSE (model.hasGroupData (0, 2));
    model.removeListener (&log);
}

// A restore applies the same limits as the setters, but a value that is not finite has no nearest
// limit and gives the default instead: 1.0 for volume, 0.0 for pan.
TEST (PitchDataModel, ASongsSavedMidiVolumeAndPanAreKeptWithinTheirRanges)
{
    // As a song file holds them: texts, written by hand or damaged.
    struct Case
    {
        const char* volume;
        const char* pan;
        double restoredVolume, restoredPan;
    };
    // For example, "1000" is limited to 2.0 while "inf" gives 1.0, so the check for finite values
    // cannot be left to the limiting alone.
    const Case cases[] = {
        { "1.5", "-0.25", 1.5, -0.25 }, { "1000", "7", 2.0, 1.0 }, { "-3", "-2", 0.0, -1.0 },
        { "inf", "-inf", 1.0, 0.0 },    { "nan", "nan", 1.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.volume) + " " + c.pan);
        juce::ValueTree song ("PitchViewer");
        auto group = groupNamed ("Bass");
        group.setProperty (IDs::MidiVol, c.volume, nullptr);
        group.setProperty (IDs::MidiPan, c.pan, nullptr);
        song.appendChild (group, nullptr);

        PitchDataModel model;
        model.restoreFromSong (song);
        EXPECT_EQ ((double) model.getState().getChild (0)[IDs::MidiVol], c.restoredVolume);
        EXPECT_EQ ((double) model.getState().getChild (0)[IDs::MidiPan], c.restoredPan);
    }
}

// Covers the group made when there is nothing to restore, and the difference between the live
// state and the copy meant for a song file.
TEST (PitchDataModel, RestoreAndSaveOfGroups)
{
    PitchDataModel model;
    // An invalid tree still leaves one group, "All", with its notes hidden, so code that works on
    // group 0 has something to act on.
    model.restoreFromSong (juce::ValueTree());
    ASSERT_EQ (model.getNumGroups(), 1);
    EXPECT_EQ (model.getGroupName (0), "All");
    EXPECT_FALSE ((bool) model.getState().getChild (0)[IDs::ShowMidi]);
    EXPECT_TRUE ((bool) model.getState()[IDs::ShowBgKeys]);
    EXPECT_TRUE ((bool) model.getState()[IDs::ExportMidiMeta]);

    juce::ValueTree song ("PitchViewer");
    song.setProperty (IDs::EditingInstrument, "Imported", nullptr);
    song.setProperty (IDs::ExportMidiTrack, "Imported", nullptr);
    // The profile "all" is not kept: the restored group carries "other".
    song.appendChild (groupNamed ("All", "all"), nullptr);
    song.appendChild (groupNamed ("Imported"), nullptr);
    model.restoreFromSong (song);
    EXPECT_EQ (model.getState().getChild (0)[IDs::Profile].toString(), "other");
    EXPECT_EQ (model.findGroupIndex ("imported"), 1);
    // The name already exists, so no third group appears; the existing one is marked as transient,
    // and that keeps it out of the song's copy.
    model.addTransientGroup ("Imported");
    // The copy drops the transient group and also blanks the two settings that name it, which
    // would otherwise refer to a group the saved song does not have.
    const auto saved = model.getStateForSong();
    EXPECT_EQ (saved.getNumChildren(), 1);
    EXPECT_EQ (saved[IDs::EditingInstrument].toString(), "");
    EXPECT_EQ (saved[IDs::ExportMidiTrack].toString(), "") << "a song reopened without the group exports none";
    EXPECT_EQ (model.getState().getNumChildren(), 2) << "the model's own state is not changed by a save";
}

// Follows one result from memory to the cache files and back, then puts a file in its place that
// the model must refuse to read.
TEST (PitchDataModel, ResultsComeFromMemoryThenFromTheCachesAndNewerFilesStayUnread)
{
    TemporaryFolder song;
    int warnings = 0;
    PitchDataModel model ({}, [&] { ++warnings; });
    model.restoreFromSong ({});
    EXPECT_EQ (model.getStoredResults ("All", song.getFile()), nullptr) << "no pitch folder";

    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    // The flag and the single note are there to be recognised after the trip through the files.
    results->isDrum = true;
    results->notes = std::make_shared<NoteEventList>();
    results->notes->addEvent (36, 1.0f, 0.5f, 0.6f);
    model.setResults ("All", results);
    // The same pointer comes back, so this answer is from memory and no file was read.
    EXPECT_EQ (model.getStoredResults ("All", song.getFile()), results);
    model.saveAllPitchData (song.getFile());
    // Saving marks the shared object itself, so whoever else holds the result sees that its notes
    // are on disk.
    EXPECT_TRUE (results->notesSaved);

    model.restoreFromSong ({}); // a reload: the result comes back from the caches
    const auto read = model.getStoredResults ("All", song.getFile());
    ASSERT_NE (read, nullptr);
    // A different object with the same content shows that the restore dropped the result in memory
    // and that this one was built from the files.
    EXPECT_NE (read, results);
    EXPECT_TRUE (read->isDrum);
    EXPECT_EQ (read->notes->events.size(), 1u);

    // Only a tag and the number 9 are written, with no notes after them; this header alone makes
    // the model treat the file as a newer format.
    ExpectedBytes newer;
    newer.text ("anot").u16 (9);
    writeFileBytes (song / "pitch/All.notes", newer.str());
    // Without this restore the result still in memory would answer and the new file would not be
    // opened.
    model.restoreFromSong ({});
    EXPECT_EQ (model.getStoredResults ("All", song.getFile()), nullptr);
    // The second request must fail as quietly as possible: the warning callback has run once, not
    // once per request.
    EXPECT_EQ (model.getStoredResults ("All", song.getFile()), nullptr);
    EXPECT_EQ (warnings, 1);
    EXPECT_TRUE (model.getNewerFormatNotice().isUnreadable ("All"));
}

TEST (PitchDataModel, ANewOnsetThresholdIsSavedWithTheNotesItHides)
{
    // A song reopened after the save shows and exports the notes the threshold left, not those of
    // the threshold before.
    TemporaryFolder song;
    PitchDataModel model;
    PitchDataModel::Connections connections;
    // This lets the calls without a folder argument, getAvailableResults and saveAllPitchData,
    // find the caches. The lambda refers to the local folder, which is declared before the model
    // and so outlives it.
    connections.songFolder = [&song] { return song.getFile(); };
    model.connectModels (connections);
    juce::ValueTree saved ("PitchViewer");
    // The group's threshold equals the 0.3 stored with the cache below, so both notes, at 0.5 and
    // 0.9, are visible after the first read.
    saved.appendChild (groupNamed ("Bass").setProperty (IDs::NoteStart, 0.3, nullptr), nullptr);
    model.restoreFromSong (saved);

    AAudioToPitch::OutputResults found;
    found.amplitudeThreshold = 0.3f;
    found.notes = std::make_shared<NoteEventList>();
    found.notes->addEvent (40, 0.5f, 1.0f, 2.0f).onsetProbability = 0.5f;
    found.notes->addEvent (43, 0.5f, 2.0f, 3.0f).onsetProbability = 0.9f;
    // The probabilities are filled in after addEvent has returned, so the snapshot is refreshed
    // once they are final and before the cache is written.
    found.notes->refreshSnapshot();
    ASSERT_TRUE (writePitchCache (song.getFile(), "Bass", found));
    const auto read = model.getAvailableResults ("Bass");
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->notes->size(), 2);

    // 0.7 lies between the two probabilities: the note at 0.5 is hidden and the one at 0.9 stays.
    // The result already handed out is changed in place, and notesSaved is cleared so that the
    // next save writes it again.
    model.setNoteStart (0, 0.7f);
    ASSERT_EQ (read->notes->size(), 1);
    EXPECT_FALSE (read->notesSaved);
    model.saveAllPitchData();

    model.restoreFromSong (model.getStateForSong());
    const auto reopened = model.getAvailableResults ("Bass");
    ASSERT_NE (reopened, nullptr);
    // A new object proves that the checks below look at what was saved, not at the result changed
    // above.
    ASSERT_NE (reopened, read);
    ASSERT_EQ (reopened->notes->size(), 1);
    EXPECT_EQ (reopened->notes->events[0]->pitch, 43);
    // The hidden note is not lost: the cache keeps it apart from the visible ones.
    EXPECT_EQ (reopened->hiddenNotes->size(), 1);
    EXPECT_FLOAT_EQ (reopened->amplitudeThreshold, 0.7f);
    model.disconnectModels();
}

// Goes through the refusals first and then one export that succeeds; a refusal leaves no file
// behind, and only the one the user can put right opens a message box.
TEST (PitchDataModel, MidiExportRefusalsAndTheWrittenFile)
{
    struct SettingLog : PitchDataModel::Listener
    {
        std::vector<std::pair<int, float>> settings;
        void viewSettingChanged (int setting, float value, juce::String) override
        {
            settings.emplace_back (setting, value);
        }
    };
    TemporaryFolder folder;
    PitchDataModel model;
    juce::ValueTree song ("PitchViewer");
    song.appendChild (groupNamed ("Bass"), nullptr);
    song.appendChild (groupNamed ("Imported"), nullptr);
    model.restoreFromSong (song);
    model.addTransientGroup ("Imported");
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    results->notes->addEvent (40, 0.5f, 1.0f, 2.0f);
    model.setResults ("Bass", results);

    std::vector<juce::String> boxes;
    const auto box = [&] (const juce::String& title, const juce::String& text)
    { boxes.push_back (title + ": " + text); };
    const auto file = folder / "Bass.midi";
    // The argument true asks for meta data, but no export option has been chosen yet, so there is
    // nothing to write and the user is told to pick one.
    EXPECT_FALSE (model.exportMidiFile (file, true, "Bass", {}, 0.0, 10.0, box));
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (boxes[0], "Select the Midi Meta Data to save: You need to select at least one item in the 'Options...' "
                         "dialog that you want to have exported.");
    EXPECT_FALSE (file.exists());

    SettingLog log;
    model.addListener (&log);
    model.setMidiExportOptions (MidiExportOption::chords);
    // Choosing the same option again changes nothing, so setting 6 is reported once.
    model.setMidiExportOptions (MidiExportOption::chords);
    EXPECT_EQ (log.settings, (std::vector<std::pair<int, float>> { { 6, (float) MidiExportOption::chords } }));
    model.removeListener (&log);

    // This refusal and the one for an empty path are silent: the count of boxes at the end of the
    // test is still 1.
    EXPECT_FALSE (model.exportMidiFile (folder / "Imported.midi", false, "Imported", {}, 0.0, 10.0, box));
    EXPECT_FALSE ((folder / "Imported.midi").exists()) << "a transient group is not exported";
    EXPECT_FALSE (model.exportMidiFile ({}, false, "Bass", {}, 0.0, 10.0, box));

    // The same call as the refused one; the chosen chords option is what lets it through.
    ASSERT_TRUE (model.exportMidiFile (file, true, "Bass", {}, 0.0, 10.0, box));
    juce::FileInputStream stream (file);
    juce::MidiFile written;
    ASSERT_TRUE (written.readFrom (stream));
    // A positive time format in a MIDI file is the number of ticks per quarter note.
    EXPECT_EQ (written.getTimeFormat(), 960);
    EXPECT_EQ (written.getNumTracks(), 2) << "meta and notes";
    EXPECT_EQ (boxes.size(), 1u);
}

// New stems make earlier results out of date, so they must vanish from memory and from the pitch
// folder, yet stay on disk under pitch.old.
TEST (PitchDataModel, ANewStemGenerationKeepsTheOldResultsAside)
{
    TemporaryFolder song;
    PitchDataModel model;
    model.restoreFromSong ({});
    auto results = std::make_shared<AAudioToPitch::OutputResults>();
    results->notes = std::make_shared<NoteEventList>();
    results->isDrum = true;
    // The list holds no notes, and the save must write All.notes all the same.
    model.setResults ("All", results);
    model.saveAllPitchData (song.getFile());
    ASSERT_TRUE ((song / "pitch/All.notes").existsAsFile());

    ASSERT_TRUE (model.stemGenerationSucceeded (song.getFile()));
    // The test still holds the old result, whose file has been moved away, so it must no longer
    // count as saved.
    EXPECT_FALSE (results->notesSaved);
    EXPECT_TRUE ((song / "pitch.old/All.notes").existsAsFile()) << "moved, not deleted";
    EXPECT_EQ (model.getStoredResults ("All", song.getFile()), nullptr) << "the old stems' notes are not shown";
}

// Once the pitch folder exists, ShowNotes survives only with a .pitches file, and ShowMidi,
// PlayMidi and NotesEdited only with a .notes file. With no folder at all, nothing is cleared.
TEST (PitchDataModel, ARestoredGroupShowsOnlyTheLayersItsCacheFilesCanFill)
{
    struct Case
    {
        // The first three flags set up the disk; the last four are the values expected after the
        // restore.
        const char* name;
        bool pitchFolder, pitchesFile, notesFile;
        bool showNotes, showMidi, playMidi, notesEdited;
    };
    const Case cases[] = {
        { "no pitch folder: the flags stay", false, false, false, true, true, true, true },
        { "neither file", true, false, false, false, false, false, false },
        { "notes without pitches", true, false, true, false, true, true, true },
        { "pitches without notes", true, true, false, true, false, false, false },
        { "both files", true, true, true, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder song;
        if (c.pitchFolder)
        {
            ASSERT_TRUE ((song / "pitch").createDirectory().wasOk());
        }
        // The content is no valid cache, which is enough here: the restore goes by the presence of
        // the files.
        if (c.pitchesFile)
            song.write ("pitch/Bass.pitches", "x");
        if (c.notesFile)
            song.write ("pitch/Bass.notes", "x");

        PitchDataModel model;
        PitchDataModel::Connections connections;
        connections.songFolder = [&song] { return song.getFile(); };
        // The folder has to be connected before the restore, which receives only the tree and
        // could not look for the files otherwise.
        model.connectModels (connections);

        juce::ValueTree saved ("PitchViewer");
        auto group = groupNamed ("Bass");
        // All four flags are saved as true, so a false one afterwards was cleared by the restore.
        for (const auto* flag : { &IDs::ShowNotes, &IDs::ShowMidi, &IDs::PlayMidi, &IDs::NotesEdited })
            group.setProperty (*flag, true, nullptr);
        saved.appendChild (group, nullptr);
        model.restoreFromSong (saved);

        const auto restored = model.getState().getChild (0);
        EXPECT_EQ ((bool) restored[IDs::ShowNotes], c.showNotes);
        EXPECT_EQ ((bool) restored[IDs::ShowMidi], c.showMidi);
        EXPECT_EQ ((bool) restored[IDs::PlayMidi], c.playMidi);
        EXPECT_EQ ((bool) restored[IDs::NotesEdited], c.notesEdited);
        model.disconnectModels();
    }
}

// A saved threshold is kept only if the group was already saved with the "drums" algorithm. A
// group saved with "general" is switched to "drums", and its 0.7, chosen for another decoder,
// gives way to 0.5.
TEST (PitchDataModel, ARestoredDrumGroupDecodesWithItsSavedOnsetThresholdOrTheDrumDefault)
{
    struct Case
    {
        const char* algorithm;
        juce::var noteStart;
        double restored;
    };
    const Case cases[] = {
        { "drums", 0.7, 0.7 },
        { "drums", juce::var(), 0.5 },
        { "general", 0.7, 0.5 },
        { "general", juce::var(), 0.5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.algorithm) + " " + c.noteStart.toString());
        PitchDataModel model;
        juce::ValueTree saved ("PitchViewer");
        // The profile here is the default "other", so it is the name that makes this a drum group.
        auto group = groupNamed ("drums");
        group.setProperty (IDs::PitchAlgoName, c.algorithm, nullptr);
        if (!c.noteStart.isVoid())
            group.setProperty (IDs::NoteStart, c.noteStart, nullptr);
        saved.appendChild (group, nullptr);
        model.restoreFromSong (saved);
        EXPECT_EQ (model.getState().getChild (0)[IDs::PitchAlgoName].toString(), "drums");
        EXPECT_DOUBLE_EQ ((double) model.getState().getChild (0)[IDs::NoteStart], c.restored);
    }
}
