#include "document/SongDocumentFixture.h"
#include "document/SongFolderRules.h"
#include "support/LogCapture.h"

namespace
{
using SongDocumentTest = SongDocumentFixture;

// Returns a handle on the song's own node, so what a test writes through it lands in the song. A
// missing branch is added on the spot, and the null undo manager keeps that out of the undo
// history.
juce::ValueTree childOf (juce::ValueTree parent, const juce::Identifier& type)
{
    return parent.getOrCreateChildWithName (type, nullptr);
}

// The properties are set before the marker joins the list, so a listener on the list hears of one
// added child and no property changes. With the null undo manager the addition cannot be undone,
// which leaves the history to the edits a test makes on purpose.
juce::ValueTree addMarker (juce::ValueTree list, double start)
{
    juce::ValueTree marker (IDs::Marker);
    marker.setProperty (IDs::startTime, start, nullptr);
    marker.setProperty (IDs::markerText, "text", nullptr);
    list.appendChild (marker, nullptr);
    return marker;
}
} // namespace

TEST_F (SongDocumentTest, ViewStateAndTheCachedGridTextAreNoChangeOfTheSong)
{
    // Each row pairs a node with a property, because the name alone does not decide: ExactBeatGrid
    // is ignored on Beats but counts as a change on Tonal, and on Beats itself Snapping counts.
    struct Case
    {
        const char* what;
        std::function<juce::ValueTree (juce::ValueTree&)> tree;
        juce::Identifier property;
        bool changes;
    };
    const Case cases[] = {
        { "collapsed on a section marker",
          [] (juce::ValueTree& s) { return childOf (childOf (s, IDs::Sections), IDs::SectionTimings).getChild (0); },
          IDs::collapsed, false },
        { "AutoExpand on Sections", [] (juce::ValueTree& s) { return childOf (s, IDs::Sections); }, IDs::AutoExpand,
          false },
        { "RestoreCollapsed on Sections", [] (juce::ValueTree& s) { return childOf (s, IDs::Sections); },
          IDs::RestoreCollapsed, false },
        { "BottomPanelActiveTab on Workspace", [] (juce::ValueTree& s) { return childOf (s, IDs::Workspace); },
          IDs::BottomPanelActiveTab, false },
        { "MainViewerDisplaying on Workspace", [] (juce::ValueTree& s) { return childOf (s, IDs::Workspace); },
          IDs::MainViewerDisplaying, false },
        { "collapsed on the root", [] (juce::ValueTree& s) { return s; }, IDs::collapsed, false },
        { "ExactBeatGrid on Beats", [] (juce::ValueTree& s) { return childOf (s, IDs::Beats); }, IDs::ExactBeatGrid,
          false },
        { "ExactBeatGrid on Tonal", [] (juce::ValueTree& s) { return childOf (s, IDs::Tonal); }, IDs::ExactBeatGrid,
          true },
        { "Snapping on Beats", [] (juce::ValueTree& s) { return childOf (s, IDs::Beats); }, IDs::Snapping, true },
        { "markerText of a note", [] (juce::ValueTree& s) { return childOf (s, IDs::Markers).getChild (0); },
          IDs::markerText, true },
        { "a flag of Analyzers", [] (juce::ValueTree& s) { return childOf (s, IDs::Analyzers); }, IDs::computeKey,
          true },
    };

    auto song = makeNewSong();
    auto tree = song->getSongTree();
    // Two rows reach for getChild (0), which gives an invalid tree when the list is empty. These
    // markers go in before the loop so that the rows have a node to write to, and so that adding
    // them happens before the flag is cleared.
    addMarker (childOf (childOf (tree, IDs::Sections), IDs::SectionTimings), 1.0);
    addMarker (childOf (tree, IDs::Markers), 1.0);

    int value = 0;
    for (const auto& c : cases)
    {
        // Cleared for each row, so that a change counted for one row cannot pass for a change made
        // by the next.
        song->setChangedFlag (false);
        auto target = c.tree (tree);
        ASSERT_TRUE (target.isValid()) << c.what;
        // A ValueTree sends no change message when a property is set to the value it already has.
        // The counter gives each row a number of its own, 1 for the first and 11 for the last, so
        // the write is a real change and the result depends only on how the document judges it.
        target.setProperty (c.property, ++value, nullptr);
        EXPECT_EQ (song->hasChangedSinceSaved(), c.changes) << c.what;
    }
}

TEST_F (SongDocumentTest, EveryChangeOfStructureChangesTheSong)
{
    auto song = makeNewSong();
    auto notesTree = childOf (song->getSongTree(), IDs::Markers);

    // The edits build on each other and must run in this order. Two additions make sure there is
    // an index 1 to move; the move then brings the last two into a new order, and the removal has
    // a child to take. The null undo manager shows that the changed flag does not depend on undo.
    const std::pair<const char*, std::function<void()>> edits[] = {
        { "a child added", [&] { addMarker (notesTree, 2.0); } },
        { "a child added", [&] { addMarker (notesTree, 1.0); } },
        { "children reordered", [&] { notesTree.moveChild (1, 0, nullptr); } },
        { "a child removed", [&] { notesTree.removeChild (0, nullptr); } },
    };
    for (const auto& [what, edit] : edits)
    {
        song->setChangedFlag (false);
        edit();
        EXPECT_TRUE (song->hasChangedSinceSaved()) << what;
    }
}

TEST_F (SongDocumentTest, ANewSongIsNamedAfterItsAudioAndStoresItRelatively)
{
    lyrevale::test::LogCapture log;
    // Set before the song is made, because the new song takes its Snapping from this setting at
    // creation; the 4 is found again in the Beats branch below.
    context.settings->appSettings.setProperty (IDs::DefaultSnapSetting, 4, nullptr);

    auto song = makeNewSong ("Band/Album/Song.mp3");
    const auto& tree = song->getSongTree();

    // A new song already has a file path, mirrored from the audio's place below the audio folder,
    // although nothing is on disk yet. At this stage the path has no song folder in it; the first
    // save adds that level.
    EXPECT_EQ (song->getFile(), songDir().getChildFile ("Band/Album/Song.song"));
    EXPECT_TRUE (log.contains ("\nCreated Song file: '" + song->getFile().getFullPathName() + "'"));
    EXPECT_EQ (tree[IDs::audioFilename].toString(), "Band/Album/Song.mp3");
    // With true the stored relative name is resolved to a full path; with false, as later tests
    // use it, the call returns the text as stored.
    EXPECT_EQ (song->getPlaybackAudioFile (true), (audioDir().getChildFile ("Band/Album/Song.mp3")).getFullPathName());
    EXPECT_FALSE ((bool) tree[IDs::externalStem]);
    EXPECT_EQ ((int) tree.getChildWithName (IDs::Beats)[IDs::Snapping], 4);
    EXPECT_EQ (tree[IDs::uuid].toString().length(), 6);
    EXPECT_EQ (song->getSongName(), "Song");
    EXPECT_TRUE (song->isNewSong());
    EXPECT_TRUE (song->hasChangedSinceSaved());
    // All five flags start on, so a song that has never been analysed asks for everything. Later
    // tests rely on this when they look for a flag that has been cleared.
    for (auto* flag :
         { &song->computeTuning, &song->computeBeats, &song->computeChords, &song->computeSections, &song->computeKey })
        EXPECT_TRUE ((bool) flag->get());
}

TEST_F (SongDocumentTest, ANewSongSavesIntoItsSongFolderAndReopensAsItWas)
{
    // Declared outside the inner scope so that they outlive the first document. It is destroyed
    // before the file is reopened, so the comparisons further down can only be met by what reached
    // the disk.
    juce::String uuid, storedAudio;
    juce::File saved;
    {
        // Set before the song is made: the new song copies the current master volume into its
        // DspData branch.
        services.masterVolume = 0.75f;
        auto song = makeNewSong ("Band/Song.mp3");
        song->setArtistName ("Band", true);
        EXPECT_FLOAT_EQ ((float) song->getSongTree().getChildWithName (IDs::DspData)[IDs::masterVolume], 0.75f);

        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
        EXPECT_TRUE (dialogs.shown.empty()) << "a new song inside the songs folder takes its place without asking";
        saved = song->getFile();
        // The save puts a folder named after the song between the parent folder and the file:
        // Band/Song.song becomes Band/Song.lvsong/Song.song. The document follows to the new path,
        // and that path is the one entered in the recent files.
        EXPECT_EQ (saved, songDir().getChildFile ("Band/Song.lvsong/Song.song"));
        EXPECT_FALSE (song->isNewSong());
        EXPECT_FALSE (song->hasChangedSinceSaved());
        EXPECT_EQ (context.settings->recentFiles.getFile (0), saved);
        uuid = song->getSongTree()[IDs::uuid].toString();
        storedAudio = song->getSongTree()[IDs::audioFilename].toString();
    }

    juce::String name, album, artist, quickStoredAudio;
    // Starts as true, so that the false expected below shows that the call really wrote the
    // answer.
    bool isVideo = true;
    // Reads the details from the file without opening a document. The return value is the audio's
    // full path, while the other details come back through the pointers.
    EXPECT_EQ (SongDocument::readSongFileInfo (saved, &name, &album, &artist, &isVideo, &quickStoredAudio),
               (audioDir().getChildFile ("Band/Song.mp3")).getFullPathName());
    EXPECT_EQ (artist, "Band");
    EXPECT_FALSE (isVideo);

    auto reopened = openSong (saved);
    const auto& tree = reopened->getSongTree();
    EXPECT_EQ (tree[IDs::uuid].toString(), uuid);
    EXPECT_EQ (tree[IDs::audioFilename].toString(), storedAudio);
    EXPECT_EQ (tree[IDs::version].toString(), "5.2.00");
    EXPECT_EQ (tree[IDs::songFormatVersion].toString(), "1.0");
    EXPECT_FALSE (reopened->hasChangedSinceSaved());
    EXPECT_FALSE (reopened->isNewSong());
    EXPECT_EQ (reopened->getSongName(), "Song");
}

TEST_F (SongDocumentTest, ASharedSectionListIsSavedUnderTheMainSectionsName)
{
    auto song = makeNewSong ("Band/Song.mp3");
    auto sections = song->getSongTree().getChildWithName (IDs::Sections);
    ASSERT_TRUE (sections.isValid());
    // With both indexes at 2 the main and the sub sections are one and the same list, held here
    // under the sub sections' type. Saving has to write it as SectionTimings, and must not write a
    // second list under the other name.
    sections.setProperty (IDs::MainIndex, 2, nullptr);
    sections.setProperty (IDs::SubIndex, 2, nullptr);
    juce::ValueTree shared (IDs::SubSectionTimings);
    shared.appendChild (juce::ValueTree (IDs::Marker, { { IDs::startTime, 0.0 }, { IDs::markerText, "A" } }), nullptr);
    sections.appendChild (shared, nullptr);

    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    const auto xml = juce::parseXML (song->getFile());
    ASSERT_NE (xml, nullptr);
    const auto* savedSections = xml->getChildByName ("Sections");
    ASSERT_NE (savedSections, nullptr);
    EXPECT_NE (savedSections->getChildByName ("SectionTimings"), nullptr);
    EXPECT_EQ (savedSections->getChildByName ("SubSectionTimings"), nullptr);
    // The variable is a handle on the node inside the song, not a copy, so this checks the live
    // tree after the save. Renaming the node there would pull the list away from whatever is bound
    // to it by type.
    EXPECT_TRUE (shared.hasType (IDs::SubSectionTimings)) << "only the saved text is renamed";
}

TEST_F (SongDocumentTest, ACancelledSaveIsNeitherSavedNorReportedAsAFailure)
{
    auto song = makeNewSong();
    // The songs folder is moved after the song got its path, so the song now lies outside it and
    // the save has to ask for a place. No file is queued for the chooser, which therefore ends as
    // cancelled.
    context.settings->appSettings.setProperty (IDs::SongDir, (root / "Elsewhere").getFullPathName(), nullptr);

    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::userCancelledSave);
    EXPECT_EQ (dialogs.shownOfKind (Kind::saveChooser).size(), 1u);
    // A cancel is the user's own decision, so it has a result of its own and brings up no error
    // notice. The song stays new and changed, and not even the folder for it is created.
    EXPECT_TRUE (dialogs.shownOfKind (Kind::notice).empty());
    EXPECT_TRUE (song->hasChangedSinceSaved());
    EXPECT_TRUE (song->isNewSong());
    EXPECT_FALSE ((songDir().getChildFile ("Band")).exists());
}

TEST_F (SongDocumentTest, AFailedSaveIsShownAndKeepsTheSongChanged)
{
    // The song is opened from a good file and only then pointed at a place that cannot be written.
    // The path runs through a plain file named blocker, so the folder Song.lvsong cannot be
    // created beneath it.
    auto song = openSong (writeSongFile ("Songs/Song.lvsong/Song.song", "Song.mp3"));
    const auto blocked =
        root.write ("blocker", "a file where a folder would be").getChildFile ("Song.lvsong/Song.song");
    song->setFile (blocked);
    song->setSongName ("edited", true);

    lyrevale::test::LogCapture log;
    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::failedToWriteToFile);
    const auto notices = dialogs.shownOfKind (Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices[0].title, "Error writing to file...");
    // The notice calls the song "Song" even though its name was just changed to "edited", so the
    // edited name is not what identifies the document to the user here.
    EXPECT_EQ (notices[0].message, "An error occurred while trying to save \"Song\" to the file: \n" +
                                       blocked.getFullPathName() + "\n\n" + SongFile::cannotWriteMessage);
    EXPECT_TRUE (song->hasChangedSinceSaved());
    EXPECT_TRUE (log.contains ("Failed to save the song to '" + blocked.getFullPathName() +
                               "': " + SongFile::cannotWriteMessage));
}

// The copy of the audio that the settings ask for belongs to the save: a save that does not happen
// leaves none behind.
TEST_F (SongDocumentTest, ASaveThatDoesNotHappenLeavesNoCopyOfTheAudioBehind)
{
    context.settings->appSettings.setProperty (IDs::CopyAudioToSongFolder, true, nullptr);
    {
        SCOPED_TRACE ("the user cancels the chooser");
        auto song = makeNewSong ("Band/Song.mp3");
        // Moved after the song was made, as in the cancelled save above, so that the save needs
        // the chooser and finds no answer queued.
        context.settings->appSettings.setProperty (IDs::SongDir, (root / "Elsewhere").getFullPathName(), nullptr);

        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::userCancelledSave);
        // The audio copy would have gone into the song folder below Band. That Band does not exist
        // at all shows that the copy waits until the place is settled.
        EXPECT_FALSE ((songDir().getChildFile ("Band")).exists());
        // Puts the songs folder back for the next scope, where the save must go to its usual place
        // without a chooser and fail only when writing.
        context.putSongFoldersIn (root.getFile());
    }
    {
        SCOPED_TRACE ("the song file cannot be written");
        auto song = makeNewSong ("Band/Other.mp3");
        // A folder bearing the song file's exact name stands in the way of the write. The file put
        // inside it keeps it from being an empty folder that could simply be removed and replaced.
        const auto blocked = root.makeFolder ("Songs/Band/Other.lvsong/Other.song");
        root.write ("Songs/Band/Other.lvsong/Other.song/keep.txt", "keep");

        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::failedToWriteToFile);
        // The dialogs are not reset between the scopes, so this count covers both: the cancelled
        // save added no notice and the failed one added exactly one.
        EXPECT_EQ (dialogs.shownOfKind (Kind::notice).size(), 1u);
        EXPECT_FALSE (blocked.getSiblingFile ("Other.mp3").exists());
        EXPECT_TRUE (audioDir().getChildFile ("Band/Other.mp3").existsAsFile()) << "the audio itself stays";
    }
}

// Two audio files of one name share a song folder; the second song, saved elsewhere because the user
// keeps the first, copies its audio where it went, not beside the first song, which would then play it.
TEST_F (SongDocumentTest, ANewSongSavedElsewhereCopiesItsAudioWhereItWent)
{
    context.settings->appSettings.setProperty (IDs::CopyAudioToSongFolder, true, nullptr);
    const auto first = writeSongFile ("Songs/Band/Song.lvsong/Song.song", "Band/Song.mp3");
    const auto firstText = first.loadFileAsString();

    auto song = std::make_unique<SongDocument> (audio, juce::File());
    // The second audio has the same name but other text, so that the last check can tell which of
    // the two was copied. It lies outside the audio folder.
    ASSERT_TRUE (song->createNewSong (root.write ("Downloads/Band/Song.mp3", "other audio")).wasOk());
    // The new song's name leads to the file the first song already occupies. Without this clash
    // the save would ask nothing, and the queued answers below would go unused.
    ASSERT_EQ (song->getFile(), first);
    // The answers are used in the order of the dialogs: the question about replacing the first
    // song is declined, then the chooser supplies the other place.
    dialogs.answers.push_back (false); // "Cancel": the first song's file stays
    const auto chosen = root / "Elsewhere/Take.lvsong/Take.song";
    chosen.getParentDirectory().createDirectory();
    dialogs.files.push_back (chosen);

    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (song->getFile(), chosen);
    EXPECT_EQ (first.loadFileAsString(), firstText);
    EXPECT_FALSE (first.getSiblingFile ("Song.mp3").exists()) << "nothing lands beside the first song";
    // The first song is opened afresh to see what it would play now. A copy left beside it could
    // take the place of its stored audio, so the path must still lead into the audio folder.
    EXPECT_EQ (openSong (first)->getPlaybackAudioFile (true),
               audioDir().getChildFile ("Band/Song.mp3").getFullPathName());
    EXPECT_EQ (chosen.getSiblingFile ("Song.mp3").loadFileAsString(), "other audio");
}

// A save killed part-way leaves its temporary file beside the song; opening the song removes it, and
// nothing else in the folder.
TEST_F (SongDocumentTest, OpeningASongRemovesTheTemporaryFilesOfUnfinishedSaves)
{
    const auto songFile = writeSongFile ("Songs/Song.lvsong/Song.song", "Song.mp3");
    // The removed file is the song's name, _temp and a run of hex digits. The other file shares
    // the beginning, Song_temp, but goes on with a space and a word, so matching by that prefix
    // alone would delete something the user made.
    const auto stale = root.write ("Songs/Song.lvsong/Song_temp5f3a09c1.song", "<SongData songName=\"half");
    const auto other = root.write ("Songs/Song.lvsong/Song_temp notes.song", "the user's own");

    lyrevale::test::LogCapture log;
    auto song = openSong (songFile);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (other.existsAsFile());
    EXPECT_TRUE (songFile.existsAsFile());
    EXPECT_TRUE (log.contains ("Removed the temporary file of an unfinished save: '" + stale.getFullPathName() + "'"));
}

TEST_F (SongDocumentTest, ASavedCopyLeavesTheSongOnItsOwnFile)
{
    const auto own = writeSongFile ("Songs/Song.lvsong/Song.song", "Song.mp3");
    auto song = openSong (own);

    // A copy gets a song folder just as a save does: Copies/Take1.song ends up as
    // Copies/Take1.lvsong/Take1.song. The document's file and the newest recent entry stay with
    // the original.
    EXPECT_EQ (song->saveCopyAs (root / "Copies/Take1.song"), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE ((root / "Copies/Take1.lvsong/Take1.song").existsAsFile());
    EXPECT_EQ (song->getFile(), own);
    EXPECT_EQ (context.settings->recentFiles.getFile (0), own);
    // Nothing was edited in this test, yet the song counts as changed once the copy is written.
    // Taking the copy for a save would let the song close without asking, although its own file
    // was left untouched.
    EXPECT_TRUE (song->hasChangedSinceSaved()) << "the song's own file was not saved";

    // No answer is queued for the question about the existing file, so it counts as declined. The
    // result is a cancel, and the other file keeps its text.
    const auto existing = root.write ("Copies/Taken.song", "someone else's song");
    EXPECT_EQ (song->saveCopyAs (existing), juce::FileBasedDocument::userCancelledSave);
    EXPECT_EQ (dialogs.shownOfKind (Kind::question).back().title, "File already exists");
    EXPECT_EQ (existing.loadFileAsString(), "someone else's song");
}

// A song kept beside its audio (a pair brought from another computer, whose stored path names a place
// that is not here) finds the audio only because it lies beside it; a save elsewhere must not lose it.
TEST_F (SongDocumentTest, ASongThatFindsItsAudioBesideItFindsItWhereverItIsSaved)
{
    // Runs on the tree before the file is written, replacing the stored name with an absolute path
    // that leads nowhere. Only the audio lying beside the song can then be found.
    const auto storedElsewhere = [] (juce::ValueTree& s)
    { s.setProperty (IDs::audioFilename, "/gone/Music/Song.mp3", nullptr); };
    const auto loose = writeSongFile ("Shared/Song.song", "Unused.mp3", storedElsewhere);
    const auto audioFile = root.write ("Shared/Song.mp3", "audio");
    auto song = openSong (loose);
    ASSERT_EQ (song->getPlaybackAudioFile (true), audioFile.getFullPathName());

    // A copy in another folder plays the same audio; the song itself keeps what it stored.
    ASSERT_EQ (song->saveCopyAs (root / "Copies/Take1.song"), juce::FileBasedDocument::savedOk);
    // No audio lies beside the copy, so it can play only if the save wrote the found path into it.
    // The open song must not pick up that path, hence the check that its stored text is still the
    // dead one.
    EXPECT_EQ (openSong (root / "Copies/Take1.lvsong/Take1.song")->getPlaybackAudioFile (true),
               audioFile.getFullPathName());
    EXPECT_EQ (song->getPlaybackAudioFile (false), "/gone/Music/Song.mp3");

    // The save that moves the song into its song folder keeps it on its audio, now and when reopened.
    ASSERT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    // The song moves one level down, from Shared to Shared/Song.lvsong, while the audio stays in
    // Shared. The two are no longer neighbours, so from here on the song needs a stored path that
    // leads to the audio.
    ASSERT_EQ (song->getFile(), root / "Shared/Song.lvsong/Song.song");
    EXPECT_EQ (song->getPlaybackAudioFile (true), audioFile.getFullPathName());
    EXPECT_EQ (openSong (song->getFile())->getPlaybackAudioFile (true), audioFile.getFullPathName());
    EXPECT_TRUE (audioFile.existsAsFile());

    // A song whose stored path finds its audio everywhere keeps it, also when a copy of the audio lies
    // beside the song ("Copy audio to song folder").
    const auto kept = writeSongFile ("Songs/Kept.lvsong/Kept.song", "Band/Kept.mp3");
    root.write ("Songs/Kept.lvsong/Kept.mp3", "audio");
    // Here the stored name works from any folder, so the copy must carry it unchanged. Writing the
    // path of the neighbouring file instead would tie the copy to the first song's folder.
    ASSERT_EQ (openSong (kept)->saveCopyAs (root / "Copies/Take2.song"), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (openSong (root / "Copies/Take2.lvsong/Take2.song")->getPlaybackAudioFile (false), "Band/Kept.mp3");
}

// The user may agree to replace a file of the name given to the song; the song's own audio is never
// that file, neither written over nor deleted when the song moves into a song folder of that name.
TEST_F (SongDocumentTest, ASaveNeverReplacesTheAudioTheSongPlays)
{
    // Checks a refusal in full: the result, the audio's text, no song folder made for the audio's
    // name, and a notice that names the audio. It looks at the last notice because the scopes
    // share one dialog record.
    const auto expectRefused = [this] (juce::FileBasedDocument::SaveResult result, const juce::File& audioFile)
    {
        EXPECT_EQ (result, juce::FileBasedDocument::failedToWriteToFile);
        EXPECT_EQ (audioFile.loadFileAsString(), "audio");
        EXPECT_FALSE (SongFolderRules::getSongFolderFor (audioFile).exists());
        const auto notices = dialogs.shownOfKind (Kind::notice);
        ASSERT_FALSE (notices.empty());
        EXPECT_EQ (notices.back().title, "Error writing to file...");
        EXPECT_TRUE (notices.back().message.contains ("'" + audioFile.getFullPathName() + "' is what the song plays"))
            << notices.back().message;
    };
    {
        SCOPED_TRACE ("a copy given the audio's name");
        const auto own = writeSongFile ("Songs/Song.lvsong/Song.song", "Song.mp3");
        auto song = openSong (own);
        const auto audioFile = root / "Music/Song.mp3";
        // The user has agreed to the overwrite, so the refusal must come from the save itself and
        // not from the question.
        dialogs.answers.push_back (true); // "Overwrite"

        expectRefused (song->saveCopyAs (audioFile), audioFile);
        EXPECT_EQ (song->getFile(), own);
        // The refusal belongs to the chosen target and leaves nothing behind in the document: the
        // same song can be copied to another name right afterwards.
        EXPECT_TRUE (song->saveCopyAs (root / "Copies/Take1.song") == juce::FileBasedDocument::savedOk)
            << "another name is saved";
    }
    {
        SCOPED_TRACE ("the first save of a new song, the audio chosen in the chooser");
        auto song = makeNewSong ("Band/Take.mp3");
        const auto audioFile = root / "Music/Band/Take.mp3";
        // Takes the song out of the songs folder so that its first save opens the chooser, which
        // then hands back the audio file itself.
        context.settings->appSettings.setProperty (IDs::SongDir, (root / "Elsewhere").getFullPathName(), nullptr);
        dialogs.files.push_back (audioFile);
        dialogs.answers.push_back (true); // "Overwrite"

        expectRefused (song->saveSong(), audioFile);
        EXPECT_TRUE (song->isNewSong());
        EXPECT_TRUE (song->hasChangedSinceSaved());
    }
    {
        SCOPED_TRACE ("a damaged song naming its own file as its audio");
        // The stored audio name resolves to the song's own file. The rule against writing over the
        // audio must leave this case out, or such a song could never be saved again.
        const auto namesItself = [] (juce::ValueTree& s) { s.setProperty (IDs::audioFilename, "Odd.song", nullptr); };
        const auto own = writeSongFile ("Songs/Odd.lvsong/Odd.song", "Odd.mp3", namesItself);
        auto song = openSong (own);
        song->setSongName ("edited", true);
        EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    }
}

// A copy over the song's own file is the song saved: a loose song file moves into its song folder
// and the song follows it, instead of staying on the file the move deleted.
TEST_F (SongDocumentTest, ACopySavedOverTheSongsOwnFileSavesTheSong)
{
    const auto loose = writeSongFile ("Songs/Band/Song.song", "Song.mp3");
    auto song = openSong (loose);
    song->setSongName ("edited", true);
    dialogs.answers.push_back (true); // "Overwrite"

    // The target is the song's current file, so this call counts as a save in every respect: the
    // document follows the file into its song folder, the changed flag is cleared, and the recent
    // files hold the new path in place of the loose one.
    EXPECT_EQ (song->saveCopyAs (loose), juce::FileBasedDocument::savedOk);
    const auto moved = root / "Songs/Band/Song.lvsong/Song.song";
    EXPECT_EQ (song->getFile(), moved);
    EXPECT_TRUE (moved.existsAsFile());
    EXPECT_FALSE (song->hasChangedSinceSaved());
    EXPECT_EQ (context.settings->recentFiles.getFile (0), moved);
    EXPECT_FALSE (context.settings->recentFiles.getAllFilenames().contains (loose.getFullPathName()));
}

TEST_F (SongDocumentTest, ACopyOfANeverSavedSongLeavesItNewForItsOwnFirstSave)
{
    auto song = makeNewSong();
    const auto own = song->getFile();
    const auto copy = root / "Copies/Take1.lvsong/Take1.song";
    copy.getParentDirectory().createDirectory();
    dialogs.files.push_back (copy);

    // An empty file means that the place is not known yet, so the chooser asks for it. The queued
    // file is the single answer there is; a second chooser would find none.
    EXPECT_EQ (song->saveCopyAs ({}), juce::FileBasedDocument::savedOk);
    EXPECT_EQ (dialogs.shownOfKind (Kind::saveChooser).size(), 1u) << "the copy's place is asked for once";
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_TRUE (song->isNewSong()) << "the song itself has still never been saved";
    EXPECT_EQ (song->getFile(), own);
    EXPECT_FALSE (own.exists());
    EXPECT_EQ (context.settings->recentFiles.getFile (0), copy) << "no recent entry for a file that does not exist";

    // The song's own first save still places it: inside the songs folder, without a chooser.
    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    // Still one chooser in total, the one for the copy. Had the copy's place stuck to the song, or
    // had the copy ended its being new, this save would have gone somewhere else.
    EXPECT_EQ (dialogs.shownOfKind (Kind::saveChooser).size(), 1u);
    EXPECT_TRUE (song->getFile().existsAsFile());
    EXPECT_TRUE (song->getFile().isAChildOf (songDir()));
    EXPECT_FALSE (song->isNewSong());
}

TEST_F (SongDocumentTest, ClosingAChangedSongAsksUnlessTheUserSaidNotTo)
{
    struct Case
    {
        const char* what;
        bool promptToSave;
        bool changed;
        // The number of the button the user presses: 1 saves, 2 discards and 0 cancels. The rows
        // that expect no question carry 1, so an unwanted question would also show up as a written
        // file.
        int choice;
        juce::FileBasedDocument::SaveResult result;
        bool asked;
        bool written;
    };
    const Case cases[] = {
        { "prompting off", false, true, 1, juce::FileBasedDocument::savedOk, false, false },
        { "nothing changed", true, false, 1, juce::FileBasedDocument::savedOk, false, false },
        { "save", true, true, 1, juce::FileBasedDocument::savedOk, true, true },
        { "discard", true, true, 2, juce::FileBasedDocument::savedOk, true, false },
        { "cancel", true, true, 0, juce::FileBasedDocument::userCancelledSave, true, false },
    };

    for (const auto& c : cases)
    {
        // Clears the record of the previous row, since the number of dialogs is counted for each
        // row. The song file is written anew as well, because the "save" row leaves "edited" in
        // it.
        dialogs.reset();
        context.settings->appSettings.setProperty (IDs::PromptToSave, c.promptToSave, nullptr);
        const auto file = writeSongFile ("Songs/Song.lvsong/Song.song", "Song.mp3");
        auto song = openSong (file);
        if (c.changed)
            song->setSongName ("edited", true);
        dialogs.choices = { c.choice };

        EXPECT_EQ (song->saveIfNeededAndUserAgrees(), c.result) << c.what;
        EXPECT_EQ (dialogs.shown.size(), c.asked ? 1u : 0u) << c.what;
        EXPECT_EQ (file.loadFileAsString().contains ("edited"), c.written) << c.what;
        if (!c.promptToSave)
        {
            // With prompting off, the changes are neither written nor asked about, yet the result
            // is savedOk and the flag is cleared, so closing can go ahead.
            EXPECT_FALSE (song->hasChangedSinceSaved()) << "counts as saved";
        }
    }

    // Only the last row's question is left after the resets, the one that was cancelled. Its song
    // had been renamed to "edited", but the message still says "Song".
    const auto question = dialogs.shownOfKind (Kind::question).front();
    EXPECT_EQ (question.title, "Closing document...");
    EXPECT_EQ (question.message, "Do you want to save the changes to \"Song\"?");
    EXPECT_EQ (question.buttons, juce::StringArray ("Save", "Discard changes", "Cancel"));
}

TEST_F (SongDocumentTest, ANewSongWhoseAnalysesRanIsStillAskedAboutBeforeClosing)
{
    auto song = makeNewSong();
    // Activating the song, loading the audio and letting pending work finish brings the analysis
    // controller to life. The assertion matters: without a running controller this would only
    // repeat the plain closing test.
    song->Activate();
    audio.loadCompletely (100.0);
    settle();
    ASSERT_TRUE (song->hasActiveAlgoController());

    // The user's own work on top of the analysis results.
    addMarker (childOf (song->getSongTree(), IDs::Markers), 12.0);
    ASSERT_TRUE (song->hasChangedSinceSaved());

    // Cancel is chosen, so that the song must stay open with its changes still pending. Treating
    // the edits as mere analysis results would skip the question and lose the marker.
    dialogs.choices = { 0 };
    EXPECT_EQ (song->saveIfNeededAndUserAgrees(), juce::FileBasedDocument::userCancelledSave);
    EXPECT_EQ (dialogs.shownOfKind (Kind::question).size(), 1u);
    EXPECT_TRUE (song->hasChangedSinceSaved());
}

TEST_F (SongDocumentTest, ActivationRequestsTheAnalysesWhoseResultsAreMissing)
{
    struct Case
    {
        const char* what;
        int beatEntries, chords;
        juce::String key;
        bool hasSections;
        bool beats, chordsFlag, sections, keyFlag;
    };
    // Beats come first: with 0 beat entries all four flags go on, even when chords, key and
    // sections are stored. With beats present, each missing result turns on its own flag only, and
    // a key of "-" counts as missing.
    const Case cases[] = {
        { "nothing analysed", 0, 0, "", false, true, true, true, true },
        { "no beats, the rest stored", 0, 12, "C", true, true, true, true, true },
        { "no key", 100, 12, "-", true, false, false, false, true },
        { "no chords", 100, 0, "C", true, false, true, false, false },
        { "no sections", 100, 12, "C", false, false, false, true, false },
        { "everything there", 100, 12, "Am", true, false, false, false, false },
    };

    for (const auto& c : cases)
    {
        const auto file =
            writeSongFile ("Songs/Song.lvsong/Song.song", "Song.mp3",
                           [&c] (juce::ValueTree& s)
                           {
                               // An empty SectionTimings list is enough to count as stored
                               // sections; what matters here is that the branch is there.
                               if (c.hasSections)
                                   childOf (childOf (s, IDs::Sections), IDs::SectionTimings);
                               // All flags are written as off, so any flag found on afterwards was
                               // turned on by Activate. Tuning stays off even in the row where
                               // nothing is analysed.
                               for (auto flag : { IDs::computeBeats, IDs::computeChords, IDs::computeSections,
                                                  IDs::computeKey, IDs::computeTuning })
                                   childOf (s, IDs::Analyzers).setProperty (flag, false, nullptr);
                           });
        services.numBeatEntries = c.beatEntries;
        services.numChords = c.chords;
        services.key = c.key;
        auto song = openSong (file);
        song->Activate();

        EXPECT_EQ ((bool) song->computeBeats.get(), c.beats) << c.what;
        EXPECT_EQ ((bool) song->computeChords.get(), c.chordsFlag) << c.what;
        EXPECT_EQ ((bool) song->computeSections.get(), c.sections) << c.what;
        EXPECT_EQ ((bool) song->computeKey.get(), c.keyFlag) << c.what;
        EXPECT_FALSE ((bool) song->computeTuning.get()) << c.what << ": the tuning flag is kept";

        // Lets delayed work finish before looking, so that a late write would be noticed. Activate
        // has turned flags on in most rows, and a flag of Analyzers normally counts as a change,
        // so its own writes must stay out of both the changed flag and the undo history.
        settle();
        EXPECT_FALSE (song->hasChangedSinceSaved()) << c.what << ": binding is no edit";
        EXPECT_FALSE (song->getUndoManager().canUndo()) << c.what;
    }
}

TEST_F (SongDocumentTest, TheNotesModelWorksOnTheSongsOwnNotes)
{
    auto song = makeNewSong();
    auto songNotes = childOf (song->getSongTree(), IDs::Markers);
    const int notesIndex = song->getSongTree().indexOf (songNotes);
    song->Activate();
    // Comparing ValueTrees with == asks whether they are the same node, not whether they hold the
    // same data. The notes model must therefore work on the song's node itself, or its edits would
    // never reach the song.
    EXPECT_EQ (notes.getState(), songNotes);

    // The model's tree is replaced (say by an import): the song takes it, in the same place, undoably.
    juce::ValueTree imported (IDs::Markers);
    addMarker (imported, 3.0);
    song->beginNewTransaction ("Import notes");
    // The new tree goes in through the song's undo manager, inside the step begun above. Undo then
    // brings back the original node at its old index, not a copy with equal contents, so handles
    // on it stay good.
    notes.setSongData (imported, &song->getUndoManager());
    EXPECT_EQ (song->getSongTree().getChildWithName (IDs::Markers), imported);
    EXPECT_EQ (song->getSongTree().indexOf (imported), notesIndex);
    EXPECT_TRUE (song->hasChangedSinceSaved());

    ASSERT_TRUE (song->getUndoManager().undo());
    EXPECT_EQ (song->getSongTree().getChildWithName (IDs::Markers), songNotes);
    EXPECT_EQ (song->getSongTree().indexOf (songNotes), notesIndex);
}

TEST_F (SongDocumentTest, AnalysisResultsClearTheirFlags)
{
    juce::ValueTree empty (IDs::Chords), filled (IDs::Chords);
    addMarker (filled, 0.0);

    struct Case
    {
        const char* what;
        bool controllerRunning;
        std::function<void (SongDocument&)> notify;
        // A pointer to a member, so that a row can name the flag it watches while a fresh song is
        // made for each row.
        juce::ValueTreePropertyWithDefault SongDocument::*flag;
        bool cleared;
    };
    const Case cases[] = {
        { "sections found", false, [&] (SongDocument& d) { d.handleSectionsChanged (filled); },
          &SongDocument::computeSections, true },
        { "sections emptied", false, [&] (SongDocument& d) { d.handleSectionsChanged (empty); },
          &SongDocument::computeSections, false },
        { "chords found", false, [&] (SongDocument& d) { d.handleChordsChanged (filled); },
          &SongDocument::computeChords, true },
        { "key set by the user", false, [] (SongDocument& d) { d.handleKeyChanged(); }, &SongDocument::computeKey,
          false },
        { "key found", true, [] (SongDocument& d) { d.handleKeyChanged(); }, &SongDocument::computeKey, true },
        { "tuning set by the user", false, [] (SongDocument& d) { d.handleTuningChanged(); },
          &SongDocument::computeTuning, false },
        { "tuning found", true, [] (SongDocument& d) { d.handleTuningChanged(); }, &SongDocument::computeTuning, true },
        { "beats found", false, [] (SongDocument& d) { d.handleBeatTimingsChanged (8, false, false); },
          &SongDocument::computeBeats, true },
        { "a beat preview", false, [] (SongDocument& d) { d.handleBeatTimingsChanged (8, true, false); },
          &SongDocument::computeBeats, false },
        { "a beat refresh", false, [] (SongDocument& d) { d.handleBeatTimingsChanged (8, false, true); },
          &SongDocument::computeBeats, false },
        { "no beats", false, [] (SongDocument& d) { d.handleBeatTimingsChanged (0, false, false); },
          &SongDocument::computeBeats, false },
    };

    for (const auto& c : cases)
    {
        auto song = makeNewSong();
        if (c.controllerRunning)
            song->runAllAlgorithms (false);
        c.notify (*song);
        EXPECT_EQ (!(bool) ((*song).*c.flag).get(), c.cleared) << c.what;
    }
}

TEST_F (SongDocumentTest, TheLanesAndTheSongSheetFollowTheAnalyses)
{
    auto song = makeNewSong();
    services.numBeatEntries = 20;
    // Reporting 20 beats clears the beats flag and makes the grid ready, while the chords flag
    // stays on. The lanes can thus show the grid although other analyses are still to come.
    song->handleBeatTimingsChanged (20, false, false);
    ASSERT_FALSE (services.trackFlags.empty());
    const auto flags = services.trackFlags.back();
    EXPECT_TRUE (flags.gridReady);
    EXPECT_FALSE (flags.computeBeats);
    EXPECT_TRUE (flags.computeChords);
    EXPECT_EQ (services.songSheetStatuses.strings.getLast(),
               "Need to Analyze Beats, Sections, Chords, and Key before Song Sheet can be displayed...");

    song->runAllAlgorithms (false);
    EXPECT_FALSE (services.trackFlags.back().gridReady) << "lanes stay hidden while analyses run";
    EXPECT_EQ (services.songSheetStatuses.strings.getLast(), "Analyzing audio...");
}

TEST_F (SongDocumentTest, RunningAllAnalysesWithUndoIsOneUndoableStep)
{
    auto song = makeNewSong();
    // Each run writes a result through the undo manager it was given.
    services.onAnalysisStarted = [this, tonal = song->getOrCreateSongChild (IDs::Tonal)] (
                                     lyrevale::test::RecordingSongServices::AnalysisRun& run) mutable
    { tonal.setProperty (IDs::Key, (int) services.analysisRuns.size(), run.undoManager); };
    // Empties the history first, so that canUndo below speaks only of the analysis runs.
    song->resetUndoManager();

    song->runAllAlgorithms (false);
    ASSERT_EQ (services.analysisRuns.size(), 1u);
    // Without undo the run gets a null manager, and its result is written past the history. With
    // undo it gets the song's own manager, inside a step that the document has already named.
    EXPECT_EQ (services.analysisRuns[0]->undoManager, nullptr);
    EXPECT_FALSE (song->getUndoManager().canUndo());

    song->runAllAlgorithms (true);
    ASSERT_EQ (services.analysisRuns.size(), 2u);
    EXPECT_TRUE (services.analysisRuns[0]->deleted) << "a new run replaces the old one";
    EXPECT_TRUE (services.analysisRuns[0]->aborted) << "and stops it first";
    EXPECT_EQ (services.analysisRuns[1]->undoManager, &song->getUndoManager());
    const auto& request = services.analysisRuns[1]->request;
    EXPECT_TRUE (request.beats && request.chords && request.sections && request.key && request.tuning)
        << "every analysis runs again";
    EXPECT_EQ (song->getUndoManager().getUndoDescription(), "Run All Algorithms");
}

TEST_F (SongDocumentTest, SongInformationFillsOnlyWhatIsMissingWhenAsked)
{
    auto song = makeNewSong ("Band/Song.mp3");
    // The last argument asks to fill only what is missing. The song counts as named by its file,
    // so the title is passed over and the stored name stays empty, while the empty album is
    // filled. The service is still given all three texts as they came.
    song->fillSongInfo ("Title", "Album", "Artist", true);
    EXPECT_EQ (song->getSongName(), "Song") << "a song with a file has a name";
    EXPECT_EQ (song->getSongTree()[IDs::songName].toString(), "");
    EXPECT_EQ (song->getSongTree()[IDs::albumNameMeta].toString(), "Album");
    EXPECT_EQ (services.songInfo, juce::StringArray ("Title", "Album", "Artist"));

    // With false the texts replace what is there, and the stored title now wins over the name
    // taken from the file.
    song->fillSongInfo ("Title", "Other Album", "Other Artist", false);
    EXPECT_EQ (song->getSongName(), "Title");
    EXPECT_EQ (song->getSongTree()[IDs::artistNameMeta].toString(), "Other Artist");

    // Found in the audio's tags: only what the song lacks is taken, and the lyrics get what they lack.
    auto tagged = makeNewSong ("Band/Tagged.mp3");
    tagged->setArtistName ("Known Artist", false);
    // The arguments run title, artist, album here, but title, album, artist in fillSongInfo and in
    // what the services receive. The lyrics are given the song's resulting values, so the artist
    // already known is passed on and not the one from the tag.
    tagged->handleSongInfoChanged ("Tag Title", "Tag Artist", "Tag Album");
    EXPECT_EQ (tagged->getSongTree()[IDs::songName].toString(), "Tag Title");
    EXPECT_EQ (tagged->getSongTree()[IDs::artistNameMeta].toString(), "Known Artist");
    EXPECT_EQ (tagged->getSongTree()[IDs::albumNameMeta].toString(), "Tag Album");
    EXPECT_EQ (services.lyricSongInfo, juce::StringArray ("Tag Title", "Tag Album", "Known Artist"));
}

TEST_F (SongDocumentTest, UndoAndRedoOfSongInformationTellTheSongInformationPanels)
{
    auto song = makeNewSong ("Band/Song.mp3");
    auto& undo = song->getUndoManager();
    song->fillSongInfo ("Title", "Album", "Artist", false);
    // The title comes to 3200 characters, and the artist has quotes, angle brackets and an
    // ampersand. Undo and redo must hand such texts, and the empty album, to the panels unaltered.
    const auto longTitle = juce::String::repeatedString ("Very long title ", 200);
    song->fillSongInfo (longTitle, "", "The \"Quoted\" <Band> & Co", false);

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (services.songInfo, juce::StringArray ("Title", "Album", "Artist"));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (services.songInfo, juce::StringArray (longTitle, "", "The \"Quoted\" <Band> & Co"));

    // Back before the first edit: the song has no texts of its own again.
    ASSERT_TRUE (undo.undo());
    // Each call of fillSongInfo was a step of its own, so the second undo takes back the first
    // one. The stored texts are empty again, and the song's name falls back to that of its file.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (song->getSongName(), "Song");
    EXPECT_EQ (services.songInfo, juce::StringArray ("", "", ""));
}

TEST_F (SongDocumentTest, TheShownSongsStemsFollowItIntoItsSongFolderButACopyLeavesThem)
{
    const auto before = writeSongFile ("Songs/Band/Live.song", "Band/Live.mp3");
    auto song = openSong (before);
    // Marks the song as the one on show, whose stems have to follow it. The pointer is cleared at
    // the end because the context outlives the song.
    context.shownSong = song.get();

    EXPECT_EQ (song->saveCopyAs (root / "Copies/Take1.song"), juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (services.stemMovesIntoSongFolder.empty());

    EXPECT_EQ (song->saveSong(), juce::FileBasedDocument::savedOk);
    // One move is expected, from the old song file to the new song folder: the loose Live.song on
    // one side and Live.lvsong on the other. The copy made before it adds none.
    const std::vector<std::pair<juce::File, juce::File>> moves { { before, root / "Songs/Band/Live.lvsong" } };
    EXPECT_EQ (services.stemMovesIntoSongFolder, moves) << "told where the song came from and where it went";
    context.shownSong = nullptr;
}

TEST_F (SongDocumentTest, NewSongInformationIsOneUndoStepOfItsOwn)
{
    auto song = makeNewSong ("Band/Song.mp3");
    auto& undo = song->getUndoManager();
    auto notes = song->getOrCreateSongChild (IDs::Markers);
    song->fillSongInfo ("Title", "Album", "Artist", false);
    // Leaves the first texts in the song but out of the history, so that the list of steps below
    // holds only what follows.
    undo.clearUndoHistory();

    // An edit whose step is still open when the user changes the song's information.
    undo.beginNewTransaction ("Delete marker(s)");
    notes.setProperty ("edited", true, &undo);
    song->fillSongInfo ("New Title", "Album", "New Artist", false);
    notes.setProperty ("again", true, &undo);

    // The latest step comes first. The edit after the new information falls into an unnamed step,
    // so the joined text starts with an empty name: nothing, then the information step, then
    // "Delete marker(s)".
    EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "),
               juce::String (" | ") + SongDocument::songInfoStepName + " | Delete marker(s)")
        << "the edit after it is not part of it either";
    // The first undo takes back "again", the second the new information. The single redo that
    // follows brings back only the information, so "again" must still be missing.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (song->getSongName(), "Title");
    EXPECT_EQ (song->getSongTree()[IDs::artistNameMeta].toString(), "Artist");
    EXPECT_TRUE ((bool) notes["edited"]) << "the edit before it stays";
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (song->getSongName(), "New Title");
    EXPECT_EQ (song->getSongTree()[IDs::artistNameMeta].toString(), "New Artist");
    EXPECT_FALSE (notes.hasProperty ("again"));
}

// Tags are found in the audio (or by a lookup) whenever they come. What the song takes from them is an
// undo step of its own: not part of the edit whose step is still open, and never inside a drag, whose
// moves record into one step until the mouse is released.
TEST_F (SongDocumentTest, TagsTheSongTakesAreAnUndoStepOfTheirOwnAfterAnEditOrADrag)
{
    const auto tagSong = [this] (bool dragging)
    {
        SCOPED_TRACE (dragging ? "tags found during a drag" : "tags found after an edit");
        auto song = makeNewSong (dragging ? "Band/Dragged.mp3" : "Band/Edited.mp3");
        auto& undo = song->getUndoManager();
        const auto& tree = song->getSongTree();
        auto edge = song->getOrCreateSongChild (juce::Identifier ("Dragged"));
        // The starting time of 30 is set without undo, and the copy is taken after the history is
        // cleared. It is the state that two undos must reach again.
        edge.setProperty (IDs::startTime, 30.0, nullptr);
        undo.clearUndoHistory();
        const auto untagged = tree.createCopy();
        const auto edgeTime = [&edge] { return (double) edge[IDs::startTime]; };

        // Set before the tags arrive, because the document looks at it to decide whether to take
        // them now or wait.
        context.userDragging = dragging;
        undo.beginNewTransaction ("Move Marker");
        edge.setProperty (IDs::startTime, 26.0, &undo);
        song->handleSongInfoChanged ("Tag Title", "Tag Artist", "Tag Album");
        if (dragging)
        {
            EXPECT_EQ (tree[IDs::songName].toString(), "") << "nothing goes in while the drag goes on";
            // The second move of the drag, from 26 to 22, records into the step still open. Had
            // the tags begun a new step in between, the drag would fall into two steps and a
            // single undo would stop halfway.
            edge.setProperty (IDs::startTime, 22.0, &undo);
            context.userDragging = false;
            // The waiting tags go in through the message loop once the drag is over, so messages
            // have to be pumped until the title shows up.
            ASSERT_TRUE (lyrevale::test::pumpMessagesUntil (
                [&tree] { return tree[IDs::songName].toString().isNotEmpty(); }, 20000));
        }
        const double edited = dragging ? 22.0 : 26.0;
        const auto tagged = tree.createCopy();

        EXPECT_EQ (tree[IDs::artistNameMeta].toString(), "Tag Artist");
        EXPECT_EQ (tree[IDs::albumNameMeta].toString(), "Tag Album");
        EXPECT_EQ (services.lyricSongInfo, juce::StringArray ("Tag Title", "Tag Album", "Tag Artist"));
        EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "),
                   juce::String (SongDocument::songInfoStepName) + " | Move Marker")
            << "latest first";

        ASSERT_TRUE (undo.undo());
        EXPECT_EQ (tree[IDs::songName].toString(), "");
        EXPECT_EQ (tree[IDs::artistNameMeta].toString(), "");
        // Undoing the tags leaves the edge at 22 after a drag and at 26 after a plain edit. The
        // next undo takes it straight back to 30, both moves at once.
        EXPECT_DOUBLE_EQ (edgeTime(), edited) << "undoing the tags leaves the whole edit";
        ASSERT_TRUE (undo.undo());
        EXPECT_TRUE (tree.isEquivalentTo (untagged)) << "one undo takes back the whole edit";
        ASSERT_TRUE (undo.redo());
        ASSERT_TRUE (undo.redo());
        EXPECT_TRUE (tree.isEquivalentTo (tagged));
    };

    tagSong (false);
    tagSong (true);
}

TEST_F (SongDocumentTest, WhatTheSongTakesFromTheAnswerToNewInformationIsPartOfItsStep)
{
    auto song = makeNewSong ("Band/Song.mp3");
    auto& undo = song->getUndoManager();
    // The song-information model takes the texts and tells the song what it now holds.
    services.onSetSongInfo = [&song] (const juce::String& title, const juce::String& album, const juce::String& artist)
    { song->handleSongInfoChanged (title, artist, album); };
    undo.clearUndoHistory();
    const auto before = song->getSongTree().createCopy();

    // A lookup fills what the song lacks.
    song->fillSongInfo ("Found Title", "Found Album", "Found Artist", true);
    const auto after = song->getSongTree().createCopy();
    // One name in the list means that the texts written by fillSongInfo and those taken during the
    // callback share a step. A step begun inside the callback would show up as a second entry.
    EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "), juce::String (SongDocument::songInfoStepName));

    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (song->getSongTree().isEquivalentTo (before)) << "one undo takes all of it back";
    ASSERT_TRUE (undo.redo());
    EXPECT_TRUE (song->getSongTree().isEquivalentTo (after));
    // The callback holds a reference to the local song, so it is removed before the song goes
    // away.
    services.onSetSongInfo = nullptr;
}
