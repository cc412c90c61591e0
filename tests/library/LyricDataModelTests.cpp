/*
 * Exercises the song's lyric model together with the other application models: imports, undo, the
 * current line, export and downloads. LyricRig binds the model to a lyric tree and records its
 * listener calls, and DownloadRig adds a job pool and a local HTTP server. A download runs as a
 * job in the pool and its answer comes back as a message, so a test has to run the message loop
 * before it looks at the lines, the recorded dialogs or the counters. Attaching a song and
 * importing both notify listeners, which is why tests reset the recorded calls just before the
 * step they measure.
 */
#include "document/Identifiers.h"
#include "document/SongDocument.h"
#include "document/MarkerLabelSets.h"
#include "jobs/ProgressMonitoredThreadPool.h"
#include "library/LrcText.h"
#include "library/LyricDataModel.h"
#include "support/ApplicationModels.h"
#include "support/LocalHttpServer.h"
#include "support/RecordingSongServices.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace lyrevale::test;

namespace
{
/** The application's models with the lyric model registered and bound to a song's "Lyric" tree. */
struct LyricRig : private LyricDataModel::Listener
{
    // The listener is added before the song is attached, so the attachment itself is already
    // recorded in the counters. The transport gets a song length of 300 seconds, longer than the
    // playhead times used in these tests.
    LyricRig()
    {
        context.store.add (lyrics);
        labelSets.createLabelSets (MarkerLabelSets::getBuiltInDefaults());
        context.markerLabelSets = &labelSets;
        lyrics.initialise();
        lyrics.addListener (this);
        lyrics.setSongData (songLyrics, &undo);
        lengthTree.setProperty ("length", 300.0, nullptr);
        length.referTo (lengthTree, "length", nullptr);
        models.transport.setSongLengthSource (&length);
    }

    // The model keeps a pointer to the rig as its listener, so the rig takes itself off while both
    // still exist.
    ~LyricRig() override { lyrics.removeListener (this); }

    // Keeps the undo manager that was passed on, which lets a test tell an undoable import from an
    // attachment made without one.
    void lyricsReplaced (LyricDataModel&, juce::ValueTree&, juce::UndoManager* u) override
    {
        ++replaced;
        replacedUndo = u;
    }
    void currentLyricChanged (int index) override { currentChanges.push_back (index); }

    juce::StringArray texts() const
    {
        juce::StringArray result;
        for (const auto& line : songLyrics)
            result.add (line.getProperty (IDs::markerText).toString());
        return result;
    }

    // Has to stay ahead of models, which is built from it: members are created in this order and
    // destroyed in reverse.
    TestAppContext context;
    ApplicationModels models { context };
    MarkerLabelSets labelSets;
    LyricDataModel lyrics;
    juce::UndoManager undo;
    juce::ValueTree songLyrics { IDs::Lyric };
    juce::ValueTree lengthTree { "L" };
    juce::CachedValue<double> length;
    int replaced = 0;
    juce::UndoManager* replacedUndo = nullptr;
    std::vector<int> currentChanges;
};

// Runs the message loop in slices of 10 ms until the condition holds or the time is up. It does
// not report a time-out, so callers have to check the outcome themselves afterwards.
void pumpUntil (const std::function<bool()>& done, int timeoutMs = 20000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (!done() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
}
} // namespace

TEST (LyricDataModel, AnImportReplacesTheLinesAsOneUndoStep)
{
    LyricRig rig;
    // The old line and title are set without an undo manager, so the import is the one step in the
    // history.
    rig.songLyrics.appendChild (LrcText::makeLine (0.0, "old"), nullptr);
    rig.songLyrics.setProperty (IDs::Title, "Old Title", nullptr);
    const auto before = rig.songLyrics.createCopy();
    rig.replaced = 0;

    EXPECT_TRUE (rig.lyrics.parseLrc ("[ti:Song]\n[ar:Band]\n[00:05.00]One\n[00:10.00]\n[00:20.50]Two", 60.0));
    // The first "..." fills the time before 5 seconds; the second comes from the time tag without
    // text.
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "One", "...", "Two" }));
    EXPECT_EQ (rig.songLyrics.getProperty (IDs::Title).toString(), "Song");
    EXPECT_EQ (rig.songLyrics.getProperty (IDs::Artist).toString(), "Band");
    EXPECT_EQ (rig.replaced, 1);
    EXPECT_EQ (rig.replacedUndo, &rig.undo);
    EXPECT_FALSE (rig.songLyrics.getChild (1).getProperty (IDs::markerColor).toString().isEmpty());
    const auto imported = rig.songLyrics.createCopy();

    // One step back brings the old lines and the old tags; one step forward the imported ones.
    EXPECT_EQ (rig.undo.getUndoDescription(), "Import Lyrics");
    ASSERT_TRUE (rig.undo.undo());
    EXPECT_TRUE (rig.songLyrics.isEquivalentTo (before)) << rig.songLyrics.toXmlString();
    // Nothing is left to undo, so lines, tags and colours were all recorded in the same
    // transaction.
    EXPECT_FALSE (rig.undo.canUndo());

    ASSERT_TRUE (rig.undo.redo());
    EXPECT_TRUE (rig.songLyrics.isEquivalentTo (imported)) << rig.songLyrics.toXmlString();
    EXPECT_FALSE (rig.undo.canRedo());
}

TEST (LyricDataModel, AFailedLrcTextKeepsTheSongsLines)
{
    LyricRig rig;
    ASSERT_TRUE (rig.lyrics.parseLrc ("[ti:Kept]\n[ar:Kept Artist]\n[by:Kept Editor]\n[00:01.00]keep me", 60.0));
    const auto before = rig.songLyrics.createCopy();
    rig.replaced = 0;

    // The fourth bad line ends the import as a failure, although the song still has its lines: the
    // tags read before it change nothing either.
    EXPECT_FALSE (rig.lyrics.parseLrc ("[ti:New]\n[ar:New Artist]\n[by:New Editor]\n[offset:250]\n"
                                       "a\nb\nc\nd\n[00:01.00]x",
                                       60.0));
    EXPECT_TRUE (rig.songLyrics.isEquivalentTo (before)) << rig.songLyrics.toXmlString();
    // The creator is also asked of the model itself, so a [by:] tag taken over before the failure
    // would show here.
    EXPECT_EQ (rig.lyrics.getLrcCreator(), "Kept Editor");
    EXPECT_EQ (rig.replaced, 0);

    // Three bad lines are passed over.
    EXPECT_TRUE (rig.lyrics.parseLrc ("a\nb\nc\n[00:01.00]x", 60.0));
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "x" }));

    // An import of nothing empties the lyrics.
    EXPECT_FALSE (rig.lyrics.importPlainText ("  \n", 60.0));
    // The false returned above does not mean that nothing changed. Unlike a failed parseLrc,
    // importPlainText has removed the old lines.
    EXPECT_EQ (rig.lyrics.getNumLines(), 0);
}

TEST (LyricDataModel, AnLrcFileWithoutATimedLineKeepsTheSongsLyricsAndTags)
{
    LyricRig rig;
    ASSERT_TRUE (rig.lyrics.parseLrc ("[ti:Kept]\n[ar:Kept Artist]\n[00:01.00]keep me", 60.0));
    const auto before = rig.songLyrics.createCopy();
    // The list of steps is compared later because an empty import that opened a step of its own
    // would leave the tree looking the same.
    const auto undoSteps = rig.undo.getUndoDescriptions();
    rig.replaced = 0;

    // The TemporaryFile only supplies an unused path; the folder is created at that path.
    const juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory().wasOk());
    // None of these reaches the four bad lines at which parsing fails, so the import has to refuse
    // them for having no timed line. Times with extra colons do not count: parseTimeTag gives -1
    // for 00:12:34.
    const std::pair<const char*, const char*> files[] = {
        { "tags only", "[ti:New]\n[ar:New Artist]\n" },
        { "unreadable times", "[ti:New]\n[00:12:34]x\n[1:2:3:4]y\n" },
        { "empty", "" },
    };
    for (const auto& [what, text] : files)
    {
        SCOPED_TRACE (what);
        const auto file = folder.getFile().getChildFile ("words.lrc");
        ASSERT_TRUE (file.replaceWithText (text));
        EXPECT_FALSE (rig.lyrics.importLrcFile (file, 60.0));
        EXPECT_TRUE (rig.songLyrics.isEquivalentTo (before)) << rig.songLyrics.toXmlString();
        EXPECT_EQ (rig.replaced, 0);
        EXPECT_EQ (rig.undo.getUndoDescriptions(), undoSteps) << "no undo step of its own";
    }

    // A file with one timed line is imported.
    const auto good = folder.getFile().getChildFile ("good.lrc");
    ASSERT_TRUE (good.replaceWithText ("[ti:New]\n[00:02.00]new line\n"));
    EXPECT_TRUE (rig.lyrics.importLrcFile (good, 60.0));
    EXPECT_TRUE (rig.texts().contains ("new line"));
}

TEST (LyricDataModel, TheCurrentLineFollowsThePlayhead)
{
    LyricRig rig;
    rig.lyrics.parseLrc ("[00:00.00]A\n[00:10.00]B\n[00:20.00]C", 30.0);
    // The import may have reported a current line already, and the list below must hold the
    // playhead moves alone.
    rig.currentChanges.clear();

    rig.models.transport.setPlayheadTime (12.0, nullptr, false);
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 1);
    rig.models.transport.setPlayheadTime (25.0, nullptr, false);
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 2);
    rig.models.transport.setPlayheadTime (29.0, nullptr, false);
    rig.models.transport.setPlayheadTime (1.0, nullptr, false);
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 0);
    // Four moves give three reports: going from 25 to 29 stays within C, and a move within the
    // same line is not announced.
    EXPECT_EQ (rig.currentChanges, (std::vector<int> { 1, 2, 0 }));

    // Moving a line's start re-reads the line at the last playhead time.
    rig.songLyrics.getChild (0).setProperty (IDs::endTime, "0.5", nullptr);
    rig.songLyrics.getChild (1).setProperty (IDs::startTime, "0.5", nullptr);
    // The playhead has not moved since it was set to 1.0. That time now lies in B, which starts at
    // 0.5, so the edit alone has to bring about the change.
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 1);

    // A time before every line is the first line.
    EXPECT_EQ (rig.lyrics.findLineIndex (-5.0, 2), 0);
}

TEST (LyricDataModel, TheLineAtThePlayheadStaysCurrentWhenLinesAreAddedOrRemoved)
{
    LyricRig rig;
    rig.lyrics.parseLrc ("[00:00.00]A\n[00:10.00]B\n[00:20.00]C\n[00:30.00]D", 40.0);
    rig.models.transport.setPlayheadTime (25.0, nullptr, false);
    ASSERT_EQ (rig.lyrics.getCurrentLineIndex(), 2);

    const auto currentText = [&rig]
    { return rig.songLyrics.getChild (rig.lyrics.getCurrentLineIndex()).getProperty (IDs::markerText).toString(); };
    // The index may be corrected some time after the tree changes, so the message loop runs for up
    // to 5 seconds before the checks. The text is compared as well, since an index alone would not
    // show that it still points at the same line.
    const auto expectCurrent = [&] (const juce::String& text, int index)
    {
        pumpUntil ([&] { return rig.lyrics.getCurrentLineIndex() == index; }, 5000);
        EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), index);
        EXPECT_EQ (currentText(), text);
        ASSERT_FALSE (rig.currentChanges.empty());
        EXPECT_EQ (rig.currentChanges.back(), index);
    };

    // As the lyric lane removes a line: the one before it takes its time, then it goes.
    rig.undo.beginNewTransaction();
    // A now covers 0 to 20 and B goes, so C moves from index 2 to 1 although the playhead stays at
    // 25.
    rig.songLyrics.getChild (0).setProperty (IDs::endTime, "20", &rig.undo);
    rig.songLyrics.removeChild (1, &rig.undo);
    expectCurrent ("C", 1);

    rig.undo.beginNewTransaction();
    // B comes back in front of C, which has to return to index 2.
    ASSERT_TRUE (rig.undo.undo());
    expectCurrent ("C", 2);

    // A line added before the current one, splitting the first.
    rig.undo.beginNewTransaction();
    rig.songLyrics.getChild (0).setProperty (IDs::endTime, "5", &rig.undo);
    auto added = LrcText::makeLine (5.0, "new");
    // The line is not in the song's tree yet, so its end time needs no undo record; adding the
    // line below is the undoable change.
    added.setProperty (IDs::endTime, "10", nullptr);
    rig.songLyrics.addChild (added, 1, &rig.undo);
    expectCurrent ("C", 3);

    // The current line itself removed: the line before it takes its time and becomes current.
    rig.undo.beginNewTransaction();
    // The lines are now A, new, B, C and D. B is extended to 30 and C is removed, so the playhead
    // at 25 falls into B at index 2.
    rig.songLyrics.getChild (2).setProperty (IDs::endTime, "30", &rig.undo);
    rig.songLyrics.removeChild (3, &rig.undo);
    expectCurrent ("B", 2);

    // A line made current by a click while stopped stays current when a line before it goes.
    rig.lyrics.updateCurrentLine (35.0);
    // The playhead is still at 25, inside B. Once the first line is gone, looking the line up by
    // playhead time would select B, so the model has to keep to D itself, which moves from index 3
    // to 2.
    ASSERT_EQ (currentText(), "D");
    rig.songLyrics.removeChild (0, &rig.undo);
    expectCurrent ("D", 2);
}

TEST (LyricDataModel, AttachingASongStartsAtTheFirstLine)
{
    LyricRig rig;
    rig.lyrics.parseLrc ("[00:00.00]A\n[00:10.00]B", 30.0);
    // Leaves the first line, so that the return to index 0 below is a real change that has to be
    // reported.
    rig.lyrics.updateCurrentLine (15.0);
    ASSERT_EQ (rig.lyrics.getCurrentLineIndex(), 1);

    juce::ValueTree other (IDs::Lyric);
    rig.replaced = 0;
    rig.currentChanges.clear();
    rig.lyrics.setSongData (other, nullptr);
    EXPECT_EQ (rig.lyrics.getCurrentLineIndex(), 0);
    // Index 0 is reported although the attached tree has no lines, so a listener has to cope with
    // an index that has no line behind it.
    EXPECT_EQ (rig.currentChanges, (std::vector<int> { 0 }));
    EXPECT_EQ (rig.replaced, 1);
    // Attaching passes on the undo manager it was given, here none.
    EXPECT_EQ (rig.replacedUndo, nullptr);
}

TEST (LyricDataModel, WritesLrcThatReadsBackAndTextWithSectionHeadings)
{
    LyricRig rig;
    EXPECT_EQ (rig.lyrics.exportLrc(), "[re:Lyrevale]\n");

    rig.lyrics.parseLrc ("[ar:Band]\n[ti:Song]\n[00:05.00]l1\n[00:15.00]l2\n[00:32.00]l3\n[00:40.00]l4", 60.0);
    const auto lrc = rig.lyrics.exportLrc();
    // Tags are written in a fixed order, title before artist, although the source had them the
    // other way round. Gap lines are written out as "...", which keeps their times in the file.
    EXPECT_EQ (lrc, "[ti:Song]\n[ar:Band]\n[re:Lyrevale]\n[00:00.00] ...\n[00:05.00] l1\n[00:15.00] l2\n"
                    "[00:32.00] l3\n[00:40.00] l4\n");

    const auto first = rig.songLyrics.createCopy();
    rig.lyrics.parseLrc (lrc, 60.0);
    // The written file starts with a line at 0, so reading it adds no second opening gap, and the
    // blank after each tag is trimmed again. Without both, the tree would differ after the round
    // trip.
    EXPECT_TRUE (rig.songLyrics.isEquivalentTo (first));

    rig.lyrics.parseLrc ("[00:05.00]l1\n[00:15.00]l2\n[00:32.00]l3\n[00:40.00]l4", 60.0);
    // Takes away the opening gap line, so that l1 is the first line.
    rig.songLyrics.removeChild (0, nullptr);
    juce::ValueTree sectionsTree (IDs::Sections), timings (IDs::SectionTimings);
    // Two sections, 0 to 30 and 30 to 60. The lines at 5 and 15 fall into Intro, those at 32 and
    // 40 into Verse.
    for (const auto& [start, name] : { std::pair<float, const char*> { 0.0f, "Intro" }, { 30.0f, "Verse" } })
    {
        juce::ValueTree section (IDs::Marker);
        section.setProperty (IDs::startTime, start, nullptr);
        section.setProperty (IDs::endTime, start + 30.0f, nullptr);
        section.setProperty (IDs::markerText, name, nullptr);
        timings.appendChild (section, nullptr);
    }
    sectionsTree.appendChild (timings, nullptr);
    rig.models.sections.setTree (sectionsTree, nullptr);
    ASSERT_EQ (rig.models.sections.getSectionTimings().getNumChildren(), 2);
    // A heading stands before the first line of its section, and an empty line separates one
    // section from the next.
    EXPECT_EQ (rig.lyrics.getLyricText (true), "[Intro]\nl1\nl2\n\n[Verse]\nl3\nl4");
    EXPECT_EQ (rig.lyrics.getLyricText (false), "l1\nl2\nl3\nl4");
}

//==============================================================================
namespace
{
/** The rig with a job pool and a lyrics service on the loopback address. */
struct DownloadRig : LyricRig
{
    // The pool and the server belong to this struct, so they are destroyed before the model and
    // the context in the base; the context keeps just a pointer to the pool.
    explicit DownloadRig (LocalHttpServer::Handler handler) : server (std::move (handler))
    {
        context.jobPool = &pool;
        LrcLibDownloader::Service service;
        service.address = server.getBaseUrl();
        service.retryDelayMs = 50;
        service.rateLimit = std::make_shared<LrcLibDownloader::RateLimit>();
        lyrics.setService (service);
        lyrics.onShowLyricLane = [this] { ++laneShown; };
    }

    // Waits up to 20 seconds for running jobs to end, because a job may still be talking to the
    // server or hold on to the model when these members are destroyed.
    ~DownloadRig() override { pool.getThreadPool().removeAllJobs (true, 20000); }

    // Returns whether the lines were replaced, so it is false for a failure, for nothing found,
    // and while a question about plain lyrics is still open. The false in the call means that the
    // user is not asked for track information first.
    bool download (bool interactive)
    {
        const auto before = replaced;
        const auto requests = server.getNumRequests();
        lyrics.FetchAndImportLyrics ("T", "Al", "Ar", 60.0f, false, interactive);
        // An empty pool is not enough by itself, as it could also mean that no job has started
        // yet; a new request has to have arrived as well. The loop then runs for another 100 ms,
        // since the answer is a message that may still be queued when the job ends.
        pumpUntil ([this, requests] { return server.getNumRequests() > requests && pool.getThreadPool().getNumJobs() == 0; });
        juce::MessageManager::getInstance()->runDispatchLoopUntil (100);
        return replaced > before;
    }

    // With a single thread, downloads that overlap wait in the queue and run one after the other.
    ProgressMonitoredThreadPool pool { 1 };
    LocalHttpServer server;
    int laneShown = 0;
};

// The status keeps its default, which the downloader accepts as a successful reply.
LocalHttpServer::Response jsonReply (const juce::String& body)
{
    LocalHttpServer::Response response;
    response.body = body;
    return response;
}
} // namespace

TEST (LyricDataModel, LinesAndTagsWithLineBreaksAreWrittenAsOneLrcLineEach)
{
    // A line pasted from a text note may hold rows of its own.
    LyricRig rig;
    rig.lyrics.parseLrc ("[00:00.00]A\n[00:10.00]B\n[00:20.00]C\n[00:30.00]D\n[00:40.00]E", 60.0);
    // Covers \n, \r\n, a lone \r and a doubled \n, with a line that needs no change at the end.
    const char* const texts[] { "first row\nsecond row", "x\r\ny", "one\rtwo", "a\n\nb\nc\nd", "plain" };
    for (int i = 0; i < 5; ++i)
        rig.songLyrics.getChild (i).setProperty (IDs::markerText, texts[i], nullptr);
    rig.songLyrics.setProperty (IDs::Title, "Song\r\n(Live)", nullptr);

    // If the breaks were written as they are, "second row", "y", "two", "b", "c", "d" and "(Live)"
    // would each become a line without a bracket. That is seven bad lines, more than the three
    // parseLrc passes over.
    const auto parsed = LrcText::parseLrc (rig.lyrics.exportLrc(), 60.0);
    EXPECT_TRUE (parsed.errors.isEmpty()) << parsed.errors.joinIntoString (", ");
    ASSERT_FALSE (parsed.failed);

    juce::StringArray read;
    for (const auto& line : parsed.lyric)
        read.add (line.getProperty (IDs::markerText).toString());
    // Each break becomes one blank, with \r\n counted as one break, so "x\r\ny" has a single blank
    // and "a\n\nb" keeps two.
    EXPECT_EQ (read, juce::StringArray ({ "first row second row", "x y", "one two", "a  b c d", "plain" }));
    ASSERT_FALSE (parsed.tags.empty());
    EXPECT_EQ (parsed.tags.front().second, "Song (Live)");
}

TEST (LyricDataModel, ADownloadImportsSynchronisedLyricsAndShowsTheLane)
{
    // In the raw string \n stays a backslash and an n. It is the JSON escape, which the downloader
    // turns into a real line break.
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     { return jsonReply (R"({"trackName":"T","syncedLyrics":"[00:01.00]Hello\n[00:03.00]World"})"); });

    EXPECT_TRUE (rig.download (false));
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "Hello", "World" }));
    EXPECT_EQ (rig.laneShown, 1);
    EXPECT_TRUE (rig.context.dialogs.shown.empty());
}

TEST (LyricDataModel, TheSilentDownloadNeitherAsksNorPausesForPlainLyrics)
{
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     { return jsonReply (R"({"trackName":"T","plainLyrics":"one\ntwo"})"); });
    rig.lyrics.importPlainText ("mine", 60.0);
    rig.models.transport.setPlayState ((int) PlayState::playing);
    // The state is read back instead of being taken as playing; what matters below is that the
    // download leaves it as it was.
    const auto state = (int) rig.models.transport.playState.get();

    EXPECT_FALSE (rig.download (false));
    EXPECT_TRUE (rig.context.dialogs.shown.empty());
    EXPECT_EQ ((int) rig.models.transport.playState.get(), state);
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "mine", "..." }));

    // A failure of the silent download says nothing either.
    rig.lyrics.onDownloadFinished (LrcLibDownloader::failure, {}, "Failed attempting to download lyric.");
    EXPECT_TRUE (rig.context.dialogs.shown.empty());
}

TEST (LyricDataModel, EachDownloadIsReportedAsItWasAskedForWhenTwoOverlap)
{
    // The automatic download of a song that opened finds plain lyrics; the user's own, started
    // before that one ended, finds nothing.
    DownloadRig rig (
        [] (const LocalHttpServer::Request& request)
        {
            if (request.query.contains ("track_name=Auto"))
                return jsonReply (R"({"trackName":"Auto","plainLyrics":"one\ntwo"})");
            LocalHttpServer::Response notFound;
            notFound.status = 404;
            return notFound;
        });

    // Both downloads are asked for before either answer can be delivered. If the model kept one
    // setting for whether to speak, the second call would overwrite it, and the plain lyrics of
    // the first would bring up a question.
    rig.lyrics.FetchAndImportLyrics ("Auto", "Al", "Ar", 60.0f, false, false);
    rig.lyrics.FetchAndImportLyrics ("Asked", "Al", "Ar", 60.0f, false, true);
    // Three requests are expected: one for the automatic download and two for the other, whose 404
    // is tried once more. The notice arrives as a message after the jobs have ended, hence the
    // second wait.
    pumpUntil ([&rig] { return rig.server.getNumRequests() >= 3 && rig.pool.getThreadPool().getNumJobs() == 0; });
    pumpUntil ([&rig] { return !rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).empty(); });

    // The automatic one asks nothing; the user's says that nothing was found, once.
    EXPECT_TRUE (rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::asyncQuestion).empty());
    const auto notices = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices.front().message, "Unable to find lyrics for this song.");
}

TEST (LyricDataModel, AskedForLyricsPlainOnesAreOfferedWhilePlaybackWaits)
{
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     { return jsonReply (R"({"trackName":"T","plainLyrics":"one\ntwo"})"); });
    rig.models.transport.setPlayState ((int) PlayState::playing);
    // The transport may not have taken up playing. The checks on pausing and resuming apply only
    // if it did.
    const auto playing = (int) rig.models.transport.playState.get() == (int) PlayState::playing;

    rig.download (true);
    const auto questions = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::asyncQuestion);
    ASSERT_EQ (questions.size(), 1u);
    EXPECT_EQ (questions.front().title, "Lyric Download");
    if (playing)
    {
        // Playback is held while the question is open and resumes after the answer below.
        EXPECT_EQ ((int) rig.models.transport.playState.get(), (int) PlayState::stopped);
    }

    // The lines are there as soon as the answer has been given; no further run of the message loop
    // is needed.
    ASSERT_TRUE (rig.context.dialogs.answerPending (true));
    EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "one", "two", "..." }));
    EXPECT_EQ (rig.laneShown, 1);
    if (playing)
    {
        EXPECT_EQ ((int) rig.models.transport.playState.get(), (int) PlayState::playing);
    }
}

TEST (LyricDataModel, AskedForLyricsEveryOutcomeIsReported)
{
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     {
                         LocalHttpServer::Response response;
                         response.status = 404;
                         return response;
                     });

    rig.download (true);
    const auto notices = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices.front().message, "Unable to find lyrics for this song.");
    // The second try happens inside the same download, so two requests still lead to a single
    // notice.
    EXPECT_EQ (rig.server.getNumRequests(), 2);
}

TEST (LyricDataModel, ARepliedLyricWithoutTextKeepsTheSongsLinesAndFindsNothing)
{
    // Blank lyrics have to be sorted out before the import: importPlainText empties the song on a
    // text without lines, so taking " \n " as found would lose "mine".
    for (const auto* reply : { R"({"trackName":"T","syncedLyrics":""})", R"({"trackName":"T","plainLyrics":" \n "})",
                               R"({"trackName":"T","syncedLyrics":"","plainLyrics":""})" })
    {
        SCOPED_TRACE (reply);
        DownloadRig rig ([reply] (const LocalHttpServer::Request&) { return jsonReply (reply); });
        rig.lyrics.importPlainText ("mine", 60.0);

        EXPECT_FALSE (rig.download (true));
        EXPECT_EQ (rig.texts(), juce::StringArray ({ "...", "mine", "..." }));
        const auto notices = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices.front().message, "Unable to find lyrics for this song.");
        EXPECT_TRUE (rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::asyncQuestion).empty());
    }
}

// Synchronised lyrics that hold no line the program can read end the download as a failure: asked
// for, it says so as other failures do; the song keeps its lines and tags, and the track information
// entered for the search is not taken as the song's.
TEST (LyricDataModel, DownloadedSynchronisedLyricsThatCannotBeReadEndAsAFailedDownload)
{
    // Two ways of being unreadable: four bad lines before the timed one, which makes parsing fail,
    // and tags without any timed line, which parses but leaves nothing to show.
    for (const auto* reply : { R"({"trackName":"T","syncedLyrics":"one\ntwo\nthree\nfour\n[00:01.00]five"})",
                               R"({"trackName":"T","syncedLyrics":"[ti:Only Tags]\n[ar:Nobody]"})" })
    {
        SCOPED_TRACE (reply);
        DownloadRig rig ([reply] (const LocalHttpServer::Request&) { return jsonReply (reply); });
        RecordingSongServices services;
        rig.context.songDocumentServices = &services;
        SongDocument song (rig.models.audio);
        rig.context.shownSong = &song;
        rig.lyrics.parseLrc ("[ti:Mine]\n[00:01.00]mine", 60.0);
        const auto before = rig.songLyrics.createCopy();
        rig.replaced = 0;
        // The answer has to be queued before the download is asked for. The first value is the
        // button, 1 to confirm and 0 to cancel; then come title, album, artist and whether to send
        // the duration.
        rig.context.dialogs.lyricTrackInfoAnswers.push_back ({ 1, "Entered Title", "", "Entered Artist", true });

        // The first true asks for the track information before the look-up, the second makes the
        // download report its outcome.
        rig.lyrics.FetchAndImportLyrics ("", "", "", 60.0f, true, true);
        const auto noticed = [&rig]
        { return !rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice).empty(); };
        pumpUntil (noticed);

        const auto notices = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
        ASSERT_EQ (notices.size(), 1u);
        EXPECT_EQ (notices.front().title, "Lyric Download");
        EXPECT_EQ (notices.front().message, "The lyrics found for this song could not be read. The song's lyrics "
                                            "were kept.");
        EXPECT_TRUE (rig.songLyrics.isEquivalentTo (before)) << rig.songLyrics.toXmlString();
        EXPECT_EQ (rig.replaced, 0);
        // The title and artist typed into the dialog must not reach the song when its lyrics could
        // not be used.
        EXPECT_TRUE (services.songInfo.isEmpty()) << services.songInfo.joinIntoString (", ");
        EXPECT_EQ (rig.laneShown, 1) << "the song's own lines are shown, as after other failures";
        // The song and the services are destroyed before the rig, which was declared first, so the
        // context must not keep pointing at them.
        rig.context.shownSong = nullptr;
        rig.context.songDocumentServices = nullptr;
    }

    // The silent download says nothing and keeps the song's lines as well.
    LyricRig rig;
    rig.lyrics.parseLrc ("[00:01.00]mine", 60.0);
    const auto before = rig.songLyrics.createCopy();
    rig.lyrics.FetchAndImportLyrics ("T", "Al", "Ar", 60.0f, false, false);
    ASSERT_FALSE (rig.lyrics.isShowingMessages());
    // The result is handed over directly, as this rig sets up neither a server nor a job pool. The
    // call above serves to put the model into its silent mode.
    rig.lyrics.onDownloadFinished (LrcLibDownloader::synced, "[ti:Only Tags]", {});
    EXPECT_TRUE (rig.songLyrics.isEquivalentTo (before)) << rig.songLyrics.toXmlString();
    EXPECT_TRUE (rig.context.dialogs.shown.empty());
}

TEST (LyricDataModel, LyricsOfASongClosedMeanwhileAreDropped)
{
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     { return jsonReply (R"({"trackName":"T","syncedLyrics":"[00:01.00]Late"})"); });

    rig.lyrics.FetchAndImportLyrics ("T", "Al", "Ar", 60.0f, false, false);
    juce::ValueTree nextSong (IDs::Lyric);
    // The message loop has not run since the download was asked for, so the song is certain to
    // change before an answer can be delivered.
    rig.lyrics.setSongData (nextSong, nullptr);
    pumpUntil ([&rig] { return rig.server.getNumRequests() > 0 && rig.pool.getThreadPool().getNumJobs() == 0; });
    // Gives the late answer time to arrive; without this the checks could pass just because it had
    // not been handled yet.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    EXPECT_EQ (nextSong.getNumChildren(), 0);
    EXPECT_EQ (rig.songLyrics.getNumChildren(), 0);
}

// Playlist playback moves on to the next song when one ends, also while "Info for Lyrics" is open:
// the texts typed for one song look up no lyrics for the next, and the user hears why nothing came.
TEST (LyricDataModel, TrackInfoConfirmedAfterTheSongChangedLooksNothingUpAndSaysSo)
{
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     { return jsonReply (R"({"trackName":"T","syncedLyrics":"[00:01.00]Late"})"); });
    juce::ValueTree nextSong (IDs::Lyric);
    rig.context.dialogs.lyricTrackInfoAnswers.push_back ({ 1, "Title", "", "Artist", true });
    // Runs while the dialog is open, so the song has already changed when the confirmed answer
    // comes back.
    rig.context.dialogs.whileDialogOpen = [&] { rig.lyrics.setSongData (nextSong, nullptr); };

    rig.lyrics.FetchAndImportLyrics ("T", "", "", 60.0f, true, true);

    // Can be checked at once: the dialog is answered within the call, so a download would have
    // been queued by now.
    EXPECT_EQ (rig.pool.getThreadPool().getNumJobs(), 0) << "no download is started";
    const auto notices = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::notice);
    ASSERT_EQ (notices.size(), 1u);
    EXPECT_EQ (notices.front().title, "Lyric Download");
    EXPECT_EQ (notices.front().message,
               "The song shown changed while its track information was being entered; no lyrics were looked up.");
    EXPECT_EQ (nextSong.getNumChildren(), 0);
}

TEST (LyricDataModel, AskedForTrackInfoTheDownloadSendsTheSongsDurationOnlyWhenTheUserKeepsIt)
{
    for (const auto useDuration : { true, false })
    {
        SCOPED_TRACE (useDuration ? "with the duration" : "without the duration");
        DownloadRig rig ([] (const LocalHttpServer::Request&)
                         { return jsonReply (R"({"trackName":"T","syncedLyrics":"[00:01.00]Hello"})"); });
        rig.context.dialogs.lyricTrackInfoAnswers.push_back ({ 1, "Title", "", "Artist", useDuration });

        rig.lyrics.FetchAndImportLyrics ("T", "", "", 60.0f, true, true);
        pumpUntil ([&rig] { return rig.server.getNumRequests() > 0 && rig.pool.getThreadPool().getNumJobs() == 0; });

        const auto shown = rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::lyricTrackInfo);
        ASSERT_EQ (shown.size(), 1u);
        EXPECT_EQ (shown.front().title, "Enter track info for lyrics");
        const auto requests = rig.server.getRequests();
        ASSERT_FALSE (requests.empty());
        // The texts from the dialog are sent, not the "T" passed in. The empty album is left out,
        // and 60.0f is written as 60 without a fraction.
        EXPECT_EQ (requests.front().query, useDuration ? "track_name=Title&artist_name=Artist&duration=60"
                                                       : "track_name=Title&artist_name=Artist");
    }

    // Cancelling the dialog looks nothing up.
    DownloadRig rig ([] (const LocalHttpServer::Request&) { return jsonReply ("{}"); });
    // The button value 0 cancels, so the texts that come with it must be ignored.
    rig.context.dialogs.lyricTrackInfoAnswers.push_back ({ 0, "Title", "", "Artist", true });
    rig.lyrics.FetchAndImportLyrics ("T", "", "", 60.0f, true, true);
    EXPECT_EQ (rig.pool.getThreadPool().getNumJobs(), 0);
    EXPECT_EQ (rig.context.dialogs.shownOfKind (ScriptedUserDialogs::Kind::lyricTrackInfo).size(), 1u);
}

// A drag records its moves into one undo step that stays open until the mouse is released. Lyrics
// downloaded meanwhile, and the track information that comes with them, wait for the release: one
// undo then takes back the song information, the next the lyrics, the next the whole drag.
TEST (LyricDataModel, DownloadedLyricsThatComeDuringADragWaitForItsEndSoTheDragStaysOneStep)
{
    DownloadRig rig ([] (const LocalHttpServer::Request&)
                     { return jsonReply (R"({"trackName":"T","syncedLyrics":"[00:01.00]Hello\n[00:03.00]World"})"); });
    RecordingSongServices services;
    rig.context.songDocumentServices = &services;
    SongDocument song (rig.models.audio);
    song.normaliseSongTree();
    rig.context.shownSong = &song;
    auto& undo = song.getUndoManager();
    auto songLyrics = song.getOrCreateSongChild (IDs::Lyric);
    // Binds the lyrics to the song's own undo manager, so that the drag, the import and the song
    // information share one history.
    rig.lyrics.setSongData (songLyrics, &undo);
    rig.lyrics.parseLrc ("[00:01.00]mine", 60.0);
    const auto ownLyrics = songLyrics.createCopy();
    auto edge = song.getOrCreateSongChild (IDs::Sections);
    edge.setProperty (IDs::startTime, 30.0, nullptr);
    // Clears what the set-up recorded, so the history below consists of the three steps under
    // test.
    undo.clearUndoHistory();
    const auto edgeTime = [&edge] { return (double) edge[IDs::startTime]; };

    // The mouse is pressed on the edge and moved; the lyrics are asked for and arrive meanwhile.
    rig.context.userDragging = true;
    // Opens the step that both moves of the drag, from 30 to 26 and on to 22, have to share.
    undo.beginNewTransaction();
    edge.setProperty (IDs::startTime, 26.0, &undo);
    rig.context.dialogs.lyricTrackInfoAnswers.push_back (
        { 1, "Entered Title", "Entered Album", "Entered Artist", true });
    rig.lyrics.FetchAndImportLyrics ("", "", "", 60.0f, true, true);
    ASSERT_TRUE (pumpMessagesUntil (
        [&rig] { return rig.server.getNumRequests() > 0 && rig.pool.getThreadPool().getNumJobs() == 0; }, 20000));
    // The job posted its answer before it left the pool: a message posted now comes after it.
    bool answerDelivered = false;
    // Messages are delivered in the order they were posted, so once this one has run, the
    // download's answer has been handled too and the check below is not merely early.
    juce::MessageManager::callAsync ([&answerDelivered] { answerDelivered = true; });
    ASSERT_TRUE (pumpMessagesUntil ([&answerDelivered] { return answerDelivered; }, 20000));
    EXPECT_TRUE (songLyrics.isEquivalentTo (ownLyrics)) << "nothing goes in while the drag goes on";
    EXPECT_TRUE (services.songInfo.isEmpty());

    // This move has to join the step opened before the download. Had an import begun its own step
    // in between, the 22 would be recorded apart from the 26, and one undo would no longer take
    // back the whole drag.
    edge.setProperty (IDs::startTime, 22.0, &undo);
    // The drag's step is closed before the flag is cleared, so the waiting import cannot end up
    // inside it.
    undo.beginNewTransaction();
    rig.context.userDragging = false;

    ASSERT_TRUE (pumpMessagesUntil ([&services] { return !services.songInfo.isEmpty(); }, 20000));
    // The opening gap and the two downloaded lines.
    EXPECT_EQ (songLyrics.getNumChildren(), 3) << songLyrics.toXmlString();
    EXPECT_EQ (song.getSongName(), "Entered Title");
    // The drag's step was begun without a name, so the joined list ends in a separator with
    // nothing after it.
    EXPECT_EQ (undo.getUndoDescriptions().joinIntoString (" | "), "Change Song Information | Import Lyrics | ")
        << "latest first, the drag's step last";

    // The first undo takes back the song information, the second the lyrics.
    ASSERT_TRUE (undo.undo());
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (songLyrics.isEquivalentTo (ownLyrics)) << songLyrics.toXmlString();
    EXPECT_DOUBLE_EQ (edgeTime(), 22.0) << "undoing the lyrics leaves the whole drag";
    ASSERT_TRUE (undo.undo());
    EXPECT_DOUBLE_EQ (edgeTime(), 30.0) << "one undo takes back the whole drag";

    rig.context.shownSong = nullptr;
    rig.context.songDocumentServices = nullptr;
}
