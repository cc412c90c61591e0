/*
 * Pins down the playlist text format and the behaviour of the object that loads, edits and saves
 * it, using real files in temporary folders. The PlaylistFile tests go straight to format, write,
 * parse and read: exact output, lenient input, encodings, refused files and writes that fail
 * part-way. The Playlist tests load a file first, then work on the object and look at the disk
 * again. Several checks compare content taken before an operation with content after it, since a
 * failed write must leave the old file whole.
 */
#include "library/Playlist.h"
#include "library/PlaylistFile.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TemporaryFolder.h"
#include "support/TestAppContext.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using lyrevale::test::TemporaryFolder;

namespace
{
// A file that cannot be loaded gives an empty block, the same as an empty file does.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

// Converts the raw bytes, so line ends reach the comparison just as they are on disk.
juce::String textOf (const juce::File& file)
{
    const auto bytes = bytesOf (file);
    return juce::String::fromUTF8 ((const char*) bytes.getData(), (int) bytes.getSize());
}

/** The playlist "Gig" of one song, written to the file; false when it could not be. */
bool writeGig (const juce::File& file, PlaylistFile::Contents& gig)
{
    // Starts from empty contents, so nothing the caller held in gig reaches the file.
    gig = {};
    gig.name = "Gig";
    gig.rows.add ("Band/Song.song");
    return PlaylistFile::write (file, gig);
}
} // namespace

TEST (PlaylistFile, WritesTheExactLinesWithCrLfAfterEveryLine)
{
    TemporaryFolder folder;
    PlaylistFile::Contents gig;
    gig.name = "Gig";
    gig.duration = "3 mins 20 secs";
    gig.rows.add ("Band\\Song.song");

    const auto file = folder / "Gig.lvpl";
    ASSERT_TRUE (PlaylistFile::write (file, gig));
    // The backslash in the row is written as a slash, the empty description still gets its line,
    // and a playlist that is no bundle has no IsBundled line.
    EXPECT_EQ (textOf (file), "# Lyrevale Playlist v1.00\r\n# Name=Gig\r\n# Description=\r\n"
                              "# Duration=3 mins 20 secs\r\nBand/Song.song\r\n");

    gig.isBundled = true;
    gig.name = "Two\r\nlines";
    gig.rows.add ("#1 Hit.song");
    ASSERT_TRUE (PlaylistFile::write (file, gig));
    // CR and LF in the name each become a space, hence two of them, because a line break would
    // split the header. The row starting with # gets "./" in front, or it would be read back as a
    // comment.
    EXPECT_EQ (textOf (file), "# Lyrevale Playlist v1.00\r\n# Name=Two  lines\r\n# Description=\r\n"
                              "# Duration=3 mins 20 secs\r\n# IsBundled=1 \r\nBand/Song.song\r\n./#1 Hit.song\r\n");

    // Nothing beside the target is left behind by the temporary file.
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1);
}

TEST (PlaylistFile, AWriteCutShortKeepsTheOldFileAndSaysSo)
{
    TemporaryFolder folder;
    const auto file = folder / "Gig.lvpl";
    PlaylistFile::Contents old;
    ASSERT_TRUE (writeGig (file, old));
    const auto before = textOf (file);

    auto longer = old;
    for (int i = 0; i < 100; ++i)
        longer.rows.add ("Band/Song " + juce::String (i) + ".song");
    // The text must be longer than the limit set below, or the write would succeed and prove
    // nothing.
    ASSERT_GT (PlaylistFile::format (longer).getNumBytesAsUTF8(), (size_t) 512);

    // Starts as true, so the check after the block passes only if write itself reported the
    // failure.
    bool written = true;
    {
        // A file-size limit cuts the text short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (512);
        ASSERT_TRUE (limit.isActive());
        written = PlaylistFile::write (file, longer);
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (textOf (file), before);
    EXPECT_EQ (folder.getFile().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "the temporary file is removed";
}

TEST (PlaylistFile, ReadsLenientlyAndRejectsFilesWithoutTheHeader)
{
    struct Case
    {
        const char* text;
        bool loads;
        const char* name;
        bool bundled;
        juce::StringArray rows;
    };
    // The header's case matters and a line break must end it, but its version number may differ.
    // Keys match in any case with spaces around them, unknown # lines and blank lines are skipped,
    // and rows without the .song extension are dropped. CR, LF and CR LF all end a line. A
    // repeated key takes its last value, "b=c" shows that only the first = splits, and "12abc"
    // counts as true through its leading number.
    const Case cases[] = {
        { "# lyrevale playlist v1.00\r\n# Name=Gig\r\n", false, "", false, {} },
        { "# Lyrevale Playlist v1.00", false, "", false, {} },
        { "", false, "", false, {} },
        { "# Lyrevale Playlist v7\r\n# Name=Seven", true, "Seven", false, {} },
        { "# Lyrevale Playlist v1.00\r\n#NAME = Gig \r\n#Comment\r\n# Colour=red\r\n\r\n  \r\nA.mp3\r\nB.song\r\n",
          true,
          "Gig",
          false,
          { "B.song" } },
        { "# Lyrevale Playlist v1.00\n# isbundled = 0\nDir\\Sub\\C.SONG\n", true, "", false, { "Dir/Sub/C.SONG" } },
        { "# Lyrevale Playlist v1.00\rA.song\r# IsBundled=12abc\r# Name=a\r# Name=b=c\r",
          true,
          "b=c",
          true,
          { "A.song" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const auto parsed = PlaylistFile::parse (juce::String::fromUTF8 (c.text));
        ASSERT_EQ (parsed.has_value(), c.loads);
        // A refused text has no contents to look into.
        if (!c.loads)
            continue;
        EXPECT_EQ (parsed->name, c.name);
        EXPECT_EQ (parsed->isBundled, c.bundled);
        EXPECT_EQ (parsed->rows, c.rows);
    }
}

TEST (PlaylistFile, DecodesByteOrderMarksAndUtf16)
{
    const juce::String text =
        juce::String::fromUTF8 ("# Lyrevale Playlist v1.00\r\n# Name=Caf\xc3\xa9\r\nS\xc3\xa9.song\r\n");

    // The UTF-8 byte order mark comes first; left in the text, it would stand before the # and the
    // header would not match.
    juce::MemoryOutputStream utf8;
    utf8.writeByte ((char) 0xef);
    utf8.writeByte ((char) 0xbb);
    utf8.writeByte ((char) 0xbf);
    utf8 << text;

    // FF FE marks little-endian UTF-16, the byte order writeShort uses. One short per character is
    // enough because this text has no character beyond 16 bits.
    juce::MemoryOutputStream utf16;
    utf16.writeByte ((char) 0xff);
    utf16.writeByte ((char) 0xfe);
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        utf16.writeShort ((short) *p);

    for (const auto* stream : { &utf8, &utf16 })
    {
        const auto parsed = PlaylistFile::parse (stream->getData(), stream->getDataSize());
        ASSERT_TRUE (parsed.has_value());
        EXPECT_EQ (parsed->name, juce::String::fromUTF8 ("Caf\xc3\xa9"));
        EXPECT_EQ (parsed->rows, juce::StringArray (juce::String::fromUTF8 ("S\xc3\xa9.song")));
    }
}

TEST (PlaylistFile, RefusesFoldersPipesAndOversizedFiles)
{
    TemporaryFolder folder;
    const auto pipe = folder / "pipe.lvpl";
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (PlaylistFile::read (pipe).has_value()); // returns instead of waiting for a writer

    const auto dir = folder.makeFolder ("dir.lvpl");
    EXPECT_FALSE (PlaylistFile::read (dir).has_value());
    EXPECT_FALSE (PlaylistFile::write (dir, {}));

    const auto big = folder / "big.lvpl";
    juce::String text = "# Lyrevale Playlist v1.00\r\n";
    // One row is 8 bytes with its line end, so this many rows pass the limit even without the
    // header.
    text += juce::String::repeatedString ("a.song\r\n", (int) (PlaylistFile::maxFileBytes / 8) + 1);
    big.replaceWithText (text);
    EXPECT_FALSE (PlaylistFile::read (big).has_value());

    // A playlist too long to be read back is not written: the file keeps the playlist it held.
    const auto list = folder / "list.lvpl";
    PlaylistFile::Contents gig;
    ASSERT_TRUE (writeGig (list, gig));
    const auto before = bytesOf (list);
    const auto row = juce::String::repeatedString ("x", 99993) + ".song"; // 100000 bytes with its line end
    const auto head = (int) PlaylistFile::format (gig).getNumBytesAsUTF8();
    // Adds the smallest number of rows that passes the limit. With 250000 bytes of room, for
    // example, i runs from 0 to 2 and the three rows take 300000, while two would still fit.
    for (int i = 0; i <= ((int) PlaylistFile::maxFileBytes - head) / 100000; ++i)
        gig.rows.add (row);
    ASSERT_GT (PlaylistFile::format (gig).getNumBytesAsUTF8(), (size_t) PlaylistFile::maxFileBytes);
    EXPECT_FALSE (PlaylistFile::write (list, gig));
    EXPECT_TRUE (bytesOf (list) == before);
    // One row fewer brings the text back within the limit, so the refusal above came from the size
    // and not from the long row.
    gig.rows.remove (gig.rows.size() - 1);
    ASSERT_TRUE (PlaylistFile::write (list, gig));
    EXPECT_EQ (PlaylistFile::read (list)->rows.size(), gig.rows.size());
}

TEST (Playlist, RoundTripsAFileByteForByte)
{
    lyrevale::test::TestAppContext context;
    TemporaryFolder folder;
    const auto songs = folder.makeFolder ("Songs");
    songs.getChildFile ("Band").createDirectory();
    songs.getChildFile ("Band/Song.song").create();

    PlaylistFile::Contents contents;
    contents.name = "Gig";
    contents.description = juce::String::fromUTF8 ("Friday \xe2\x80\x93 the long set");
    contents.duration = "1 hrs 5 mins";
    // Missing songs, a path outside the song folder and a repeated row must survive unchanged:
    // loading may not drop, resolve or merge them.
    contents.rows = { "Band/Song.song", "Missing/Gone.song", "../Elsewhere/Far.song", "Band/Song.song" };

    const auto file = folder / "Gig.lvpl";
    ASSERT_TRUE (PlaylistFile::write (file, contents));
    const auto written = bytesOf (file);

    auto playlist = std::make_shared<Playlist> (nullptr, songs);
    ASSERT_TRUE (playlist->load (file));
    EXPECT_EQ (playlist->getNumSongs(), 4);
    ASSERT_TRUE (playlist->save());
    // The duration text also has to come back as it was, although the one song that exists is an
    // empty file.
    EXPECT_EQ (bytesOf (file), written);

    contents.isBundled = true;
    contents.rows = { "Song.lvsong/Song.song", "Sub/B.song" };
    ASSERT_TRUE (PlaylistFile::write (file, contents));
    const auto bundle = bytesOf (file);
    auto bundled = std::make_shared<Playlist> (nullptr, songs);
    ASSERT_TRUE (bundled->load (file));
    ASSERT_TRUE (bundled->save());
    EXPECT_EQ (bytesOf (file), bundle);
}

TEST (Playlist, AnEditThatCannotBeSavedIsToldOnceAndTheFileKept)
{
    lyrevale::test::TestAppContext context;
    TemporaryFolder folder;
    const auto songs = folder.makeFolder ("Songs");
    const auto file = folder / "Gig.lvpl";
    PlaylistFile::Contents old;
    ASSERT_TRUE (writeGig (file, old));
    const auto before = textOf (file);

    auto playlist = std::make_shared<Playlist> (nullptr, songs);
    ASSERT_TRUE (playlist->load (file));
    // With false as the last argument these additions stay in memory: the file is later compared
    // with the text taken before them.
    for (int i = 0; i < 100; ++i)
        ASSERT_TRUE (playlist->addSong ("Band/Song " + juce::String (i) + ".song", -1, false));

    // Asks the dialogs afresh on each call, so the count covers failures up to that moment.
    const auto notices = [&context]
    { return context.dialogs.shownOfKind (lyrevale::test::ScriptedUserDialogs::Kind::notice); };
    const auto saveOnAFullDisk = [&playlist]
    {
        // A file-size limit cuts the text short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (512);
        // ASSERT_TRUE would not compile here, since it returns void and this lambda returns a
        // bool.
        EXPECT_TRUE (limit.isActive());
        return playlist->save();
    };

    // Every edit saves; the user hears of the first failure, not of each one after it.
    EXPECT_FALSE (saveOnAFullDisk());
    EXPECT_FALSE (saveOnAFullDisk());
    EXPECT_EQ (textOf (file), before);
    // Stops the test on a wrong count, because the lines below index the first notice.
    ASSERT_EQ (notices().size(), 1u);
    EXPECT_EQ (notices()[0].title, "Playlist not saved");
    EXPECT_TRUE (notices()[0].message.contains (file.getFullPathName())) << notices()[0].message;
    EXPECT_TRUE (notices()[0].message.contains ("\"Gig\"")) << notices()[0].message;

    // Once a save has worked, a new failure is told again.
    EXPECT_TRUE (playlist->save());
    // The song from the file plus the 100 added: the failed saves lost none of the edits held in
    // memory.
    EXPECT_EQ (PlaylistFile::read (file)->rows.size(), 101);
    EXPECT_FALSE (saveOnAFullDisk());
    EXPECT_EQ (notices().size(), 2u);
}

TEST (Playlist, StoresRowsRelativeAndKeepsBundlesInsideTheirFolder)
{
    lyrevale::test::TestAppContext context;
    TemporaryFolder folder;
    const auto songs = folder.makeFolder ("Songs");
    folder.write ("Songs/Band/A.song", "x");
    folder.makeFolder ("Songs/Live.lvsong");
    folder.write ("Songs/Live.lvsong/Live.song", "x");
    const auto list = folder.write ("Songs/List.lvpl", "# Lyrevale Playlist v1.00\r\n");

    auto playlist = std::make_shared<Playlist> (nullptr, songs);
    ASSERT_TRUE (playlist->load (list));

    struct Case
    {
        juce::String path;
        bool ordinaryTakes, bundleTakes;
        const char* stored;
    };
    // "Live.song" is found inside the folder Live.lvsong and stored with it. "Band/../../B.song"
    // goes down one level and up two, so it leaves the folder and a bundle refuses it. The drive
    // path has no leading slash, so here it counts as relative and just gets its backslashes
    // turned. The last two fail for both kinds: a wrong extension, and an extension with no name
    // before it.
    const Case cases[] = {
        { songs.getChildFile ("Band/A.song").getFullPathName(), true, true, "Band/A.song" },
        { "Band\\A.song", true, true, "Band/A.song" },
        { "Live.song", true, true, "Live.lvsong/Live.song" },
        { folder.getFile().getChildFile ("Outside/B.song").getFullPathName(), true, false, "../Outside/B.song" },
        { "../Outside/B.song", true, false, "../Outside/B.song" },
        { "Band/../../B.song", true, false, "Band/../../B.song" },
        { "C:\\Music\\D.song", true, true, "C:/Music/D.song" },
        { "song.mp3", false, false, "" },
        { ".song", false, false, "" },
    };

    for (const bool bundled : { false, true })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.path + (bundled ? " (bundle)" : ""));
            // The test's playlist lies in the song folder, so both kinds share one base folder.
            PlaylistFile::Contents contents;
            contents.isBundled = bundled;
            // Rewriting the list without rows for each run makes the added song row 0, the one
            // checked below.
            ASSERT_TRUE (PlaylistFile::write (list, contents));
            auto fresh = std::make_shared<Playlist> (nullptr, songs);
            ASSERT_TRUE (fresh->load (list));

            const bool takes = bundled ? c.bundleTakes : c.ordinaryTakes;
            EXPECT_EQ (fresh->addSong (c.path, -1, false), takes);
            if (takes)
            {
                EXPECT_EQ (fresh->getStoredPath (0), c.stored);
            }
        }

    // A bundle's rows never resolve outside its folder, whatever its file says.
    folder.write (
        "Songs/Bundle.lvpl",
        "# Lyrevale Playlist v1.00\r\n# IsBundled=1 \r\n../Outside/B.song\r\n/etc/passwd.song\r\nIn.song\r\n");
    auto bundle = std::make_shared<Playlist> (nullptr, songs);
    ASSERT_TRUE (bundle->load (songs.getChildFile ("Bundle.lvpl")));
    // The climbing row and the absolute one are dropped on loading, so In.song moves up to index
    // 0.
    ASSERT_EQ (bundle->getNumSongs(), 1);
    EXPECT_EQ (bundle->getSongFile (0), songs.getChildFile ("In.song"));
    // An index past the last row gives an empty File.
    EXPECT_EQ (bundle->getSongFile (1), juce::File());
}

TEST (Playlist, RenamesItsFileToAFreeNameMadeFromTheName)
{
    lyrevale::test::TestAppContext context;
    TemporaryFolder folder;
    folder.write ("Gig.lvpl", "taken");

    // 135 letters and ".abcd" make 140 characters. The file name is cut to 128 before ".lvpl" is
    // added, taking letters from the middle so that the ending stays: 123 + 5.
    const juce::String longName = juce::String::repeatedString ("n", 135) + ".abcd";
    struct Case
    {
        juce::String name, fileName;
    };
    // Characters not allowed in a file name are removed, and a name already taken gets a number.
    // "///" leaves nothing to make a file name from, so the file stays where it is.
    const Case cases[] = {
        { "a:b*c", "abc.lvpl" },
        { "Gig", "Gig2.lvpl" },
        { longName, juce::String::repeatedString ("n", 123) + ".abcd.lvpl" },
        { "///", "start.lvpl" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto start = folder / "start.lvpl";
        ASSERT_TRUE (PlaylistFile::write (start, {}));
        auto playlist = std::make_shared<Playlist> (nullptr, folder.getFile());
        ASSERT_TRUE (playlist->load (start));
        playlist->setName (c.name);

        EXPECT_EQ (playlist->getFile().getFileName(), c.fileName);
        const auto reread = PlaylistFile::read (playlist->getFile());
        ASSERT_TRUE (reread.has_value());
        // The file holds the full name as given, including what its file name had to leave out or
        // cut.
        EXPECT_EQ (reread->name, c.name);
        if (playlist->getFile() != start)
        {
            EXPECT_FALSE (start.exists());
        }
        // Frees the name for the next case, which starts again from start.lvpl.
        playlist->getFile().deleteFile();
    }
    EXPECT_EQ (textOf (folder / "Gig.lvpl"), "taken");
}

// A new name whose file name is the one the playlist already has keeps that file, not a numbered copy.
TEST (Playlist, ANewNameThatMakesTheSameFileNameKeepsTheFile)
{
    lyrevale::test::TestAppContext context;
    TemporaryFolder folder;

    // The trailing space and the colon drop out of the file name, so each of these leads to
    // Gig.lvpl again.
    for (const juce::String newName : { "Gig", "Gig ", "G:ig" })
    {
        SCOPED_TRACE (newName);
        // The stored name "Gig?" differs from each new name, so setName has a real change to save.
        // Writing the file again also undoes the previous round.
        const auto gig = folder.write ("Gig.lvpl", "# Lyrevale Playlist v1.00\r\n# Name=Gig?\r\nA.song\r\n");
        auto playlist = std::make_shared<Playlist> (nullptr, folder.getFile());
        ASSERT_TRUE (playlist->load (gig));
        playlist->setName (newName);

        EXPECT_EQ (playlist->getFile().getFullPathName(), gig.getFullPathName());
        EXPECT_FALSE ((folder / "Gig2.lvpl").exists());
        const auto reread = PlaylistFile::read (gig);
        ASSERT_TRUE (reread.has_value());
        // The name inside the file loses its outer spaces but keeps the colon.
        EXPECT_EQ (reread->name, newName.trim());
        EXPECT_EQ (reread->rows, juce::StringArray ("A.song"));
        (folder / "Gig2.lvpl").deleteFile();
    }
}

TEST (Playlist, NeverReplacesAPictureItDidNotWrite)
{
    lyrevale::test::TestAppContext context;
    TemporaryFolder folder;
    const auto list = folder.write ("Gig.lvpl", "# Lyrevale Playlist v1.00\r\n");
    // It has the playlist's own base name, where a thumbnail could be looked for, but its text
    // cannot be decoded as an image. Loading the list and asking for the thumbnail must leave it
    // untouched.
    const auto userPicture = folder.write ("Gig.png", "not a picture, but the user's");

    auto playlist = std::make_shared<Playlist> (nullptr, folder.getFile());
    ASSERT_TRUE (playlist->load (list));
    EXPECT_FALSE (playlist->getThumbnail().isValid());
    EXPECT_EQ (textOf (userPicture), "not a picture, but the user's");
}
