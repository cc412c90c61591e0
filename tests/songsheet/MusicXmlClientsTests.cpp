/*
 * Writes songs out as MusicXML and has outside programs judge the files: xmllint for well-formed
 * XML and, where it is installed, MuseScore for a score that can be engraved to PDF. Songs are
 * built as fixture trees, bound to a SongSheetDataModel and rebuilt before a MusicXmlWriter reads
 * the model. One test varies tracks, loop and snapping over a single song, the other varies the
 * song itself. Both make a ScoreReaders first, because that empties the output folder they write
 * into.
 */
#include "songsheet/SongSheetFixture.h"
#include "songsheet/musicxml/MusicXmlWriter.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace
{
/** Runs a program; its exit code, or -1 when it could not start or did not finish. */
int run (const juce::StringArray& command, juce::String* output = nullptr)
{
    juce::ChildProcess process;
    // Both streams are captured, so the text shown with a failed expectation includes what the
    // program wrote to its error stream.
    if (!process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return -1;
    // The output is read to its end before the wait. A program that filled the pipe while nobody
    // read it would stall and never exit.
    const auto text = process.readAllProcessOutput();
    if (output != nullptr)
        *output = text;
    return process.waitForProcessToFinish (180000) ? (int) process.getExitCode() : -1;
}

/** A song of eight bars: a 6/8 bar in the middle, sections, chords with alterations and basses. */
struct ScoreSong
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;

    ScoreSong()
    {
        // The order matters: the model gets its connections, the fixture trees are filled and
        // their bar lines numbered, and only then is the song bound and the model rebuilt from it.
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        // Eight bars of 2 seconds make 16 seconds. The 6/8 signature at 8.0 covers just the fifth
        // bar, which also lasts 2 seconds, so its beats differ in length from those around it.
        song.setBars (8, 2.0);
        song.tonal.setProperty ("Key", "F", nullptr);
        song.addTimeSignature (0.0, "4/4");
        song.addTimeSignature (8.0, "6/8");
        song.addTimeSignature (10.0, "4/4");
        song.addSection (0.0, 8.0, "Verse");
        song.addSection (8.0, 16.0, "Chorus & Coda");
        const char* chords[] = { "F", "D:min7", "Bb:maj7", "C:7(b9)", "G:sus4(7)", "C/3", "F:dim7", "N" };
        // One chord fills each bar except the fourth, where C:7(b9) stops after one second, at
        // 7.0, and leaves room for the A:aug added below.
        for (int i = 0; i < 8; ++i)
            song.addChord (i * 2.0, i * 2.0 + (i == 3 ? 1.0 : 2.0), chords[i]);
        song.addChord (7.0, 8.0, "A:aug");
        auto list = song.beats.getChildWithName ("BeatTimings");
        for (int i = 0; i < list.getNumChildren(); ++i)
            list.getChild (i).setProperty ("bar", i, nullptr);
        song.bind (model);
        model.rebuild();
    }
};

// Eight bars with several voices sounding at once. In the first bar the bass lasts from 0.0 to
// 2.0, while 72 runs from 0.75 to 1.75 and so overlaps the triplet that starts at 1.5. The writer
// has to split such notes into voices and ties.
NoteEventList::Ptr pianoNotes()
{
    auto list = std::make_shared<NoteEventList>();
    const double q = 0.5; // a quarter note at 120 beats a minute
    for (int bar = 0; bar < 8; ++bar)
    {
        const double t = bar * 2.0;
        list->addEvent (41 + bar % 3, 0.7f, (float) t, (float) (t + 4 * q));             // held bass note
        list->addEvent (65, 0.7f, (float) t, (float) (t + q));                            // melody
        list->addEvent (69, 0.7f, (float) (t + q), (float) (t + 1.5 * q));
        list->addEvent (72, 0.7f, (float) (t + 1.5 * q), (float) (t + 3.5 * q));           // across beat 3
        // A quarter of 0.5 seconds is cut in three, so in the first bar the notes start at 1.5,
        // about 1.667 and about 1.833, which lie off a plain eighth grid.
        for (int k = 0; k < 3; ++k)                                                       // triplet eighths
            list->addEvent (74 + k, 0.7f, (float) (t + 3 * q + k * q / 3), (float) (t + 3 * q + (k + 1) * q / 3));
    }
    list->addEvent (60, 0.7f, 15.5f, 17.0f); // past the song's end
    list->refreshSnapshot();
    return list;
}

NoteEventList::Ptr drumNotes()
{
    auto list = std::make_shared<NoteEventList>();
    for (int i = 0; i < 64; ++i)
    {
        const float t = i * 0.25f;
        list->addEvent (42, 0.3f + 0.01f * (float) (i % 8), t, t + 0.05f);
        if (i % 4 == 0)
            list->addEvent (36, 0.9f, t, t + 0.05f);
        // Remainder 4 also satisfies the test for 36 above, so on the third beat of a 4/4 bar 42,
        // 36 and 38 sound together.
        if (i % 8 == 4)
            list->addEvent (38, 0.8f, t, t + 0.05f);
    }
    // Starts at 3.5, about 3.667 and about 3.833, while the steady 42 also sounds at 3.5 and 3.75.
    // Straight and triplet eighths thus share one beat.
    for (int k = 0; k < 3; ++k) // a triplet fill at the end of bar 2
        list->addEvent (45, 0.8f, 3.5f + k * 0.5f / 3, 3.5f + k * 0.5f / 3 + 0.05f);
    list->addEvent (30, 0.5f, 1.0f, 1.1f); // not notated
    list->refreshSnapshot();
    return list;
}

// The octave shift, sort order and remaining fields keep their defaults. The notes may be null:
// the unnamed last track of the band is made that way.
MusicXmlExportTrackInfo trackOf (const juce::String& name, NoteEventList::Ptr notes, MusicXmlStaffLayout layout, bool drum)
{
    MusicXmlExportTrackInfo t;
    t.instrumentName = name;
    t.notes = std::move (notes);
    t.staffLayout = (int) layout;
    t.drumTrack = drum;
    return t;
}

/** A song sheet over fixture trees that a case fills in; bar lines numbered from 0. */
struct CaseSong
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;

    // The callback runs before the numbering loop, which can only number bar lines that are
    // already in the tree.
    explicit CaseSong (const std::function<void (SongSheetFixture&)>& make)
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
        make (song);
        auto list = song.beats.getChildWithName ("BeatTimings");
        for (int i = 0; i < list.getNumChildren(); ++i)
            list.getChild (i).setProperty ("bar", i, nullptr);
        song.bind (model);
        model.rebuild();
    }
};

// A juce::String made straight from a char pointer expects plain ASCII, so the bytes are marked as
// UTF-8 here.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

/** The programs that read the exports: xmllint, and MuseScore 3 with a private home, each writing
    into a fresh output folder of the given name. */
struct ScoreReaders
{
    juce::File folder, home;
    // Only MuseScore is optional. Without xmllint, run returns -1 and the expectation on its exit
    // code fails.
    bool haveMuseScore = juce::File ("/usr/bin/mscore3").existsAsFile();

    explicit ScoreReaders (const juce::String& name)
        : folder (lyrevale::test::getOutputDir().getChildFile (name))
    {
        // Clearing the folder also removes PDFs of an earlier run, which could otherwise satisfy
        // the size check in expectOpens although nothing new was engraved.
        folder.deleteRecursively();
        folder.createDirectory();
        home = folder.getChildFile ("home");
        for (auto* sub : { "config", "data", "cache", "runtime" })
            home.getChildFile (sub).createDirectory();
        home.getChildFile ("runtime").setExecutePermission (true);
    }

    /** xmllint reads the file as well-formed XML, and MuseScore engraves it into a PDF beside it. */
    void expectOpens (const juce::File& file, const juce::String& name) const
    {
        juce::String lint;
        // --noout drops the echoed document so that the log holds only messages, and --nonet keeps
        // the parser from fetching a DTD over the network.
        EXPECT_EQ (run ({ "xmllint", "--noout", "--nonet", file.getFullPathName() }, &lint), 0) << name << "\n" << lint;

        if (!haveMuseScore)
            return;
        const auto pdf = file.withFileExtension ("pdf");
        juce::String log;
        // The variables are set through env for this one process, so the user's own MuseScore
        // settings are neither read nor changed. The offscreen platform lets Qt start without a
        // display.
        const int code = run ({ "env", "HOME=" + home.getFullPathName(),
                                "XDG_CONFIG_HOME=" + home.getChildFile ("config").getFullPathName(),
                                "XDG_DATA_HOME=" + home.getChildFile ("data").getFullPathName(),
                                "XDG_CACHE_HOME=" + home.getChildFile ("cache").getFullPathName(),
                                "XDG_RUNTIME_DIR=" + home.getChildFile ("runtime").getFullPathName(),
                                "QT_QPA_PLATFORM=offscreen", "mscore3", "-o", pdf.getFullPathName(), file.getFullPathName() },
                              &log);
        EXPECT_EQ (code, 0) << name << "\n" << log;
        // A zero exit code alone does not show that a PDF was written. A missing file has size 0
        // and fails here.
        EXPECT_GT (pdf.getSize(), 1000) << name << "\n" << log;
    }
};
} // namespace

TEST (MusicXmlClients, ExportsAreWellFormedAndOpenInMuseScore)
{
    ScoreSong song;
    // The loop times and the snapping have defaults, so a row states them only where it differs.
    // "piano-eighths" spells out 0, 0 just to reach the snapping behind them.
    struct Fixture
    {
        const char* name;
        std::vector<MusicXmlExportTrackInfo> tracks;
        double loopStart = 0, loopEnd = 0;
        MusicXmlSnapResolution snap = MusicXmlSnapResolution::ThirtySeconds;
    };
    // The loops cut into bars on purpose: 3.0 lies in the middle of the second bar, 9.0 in the
    // middle of the 6/8 bar, and 2.5 one beat into the second bar, while 12.0 is a bar line. The
    // band's last track has neither a name nor notes.
    const std::vector<Fixture> fixtures {
        { "chord-chart", {} },
        { "chord-chart-loop", {}, 3.0, 9.0 },
        { "piano", { trackOf ("Piano", pianoNotes(), MusicXmlStaffLayout::Grand, false) } },
        { "piano-eighths", { trackOf ("Piano", pianoNotes(), MusicXmlStaffLayout::Grand, false) }, 0, 0, MusicXmlSnapResolution::Eighths },
        { "band",
          { trackOf ("Lead", pianoNotes(), MusicXmlStaffLayout::Treble, false),
            trackOf ("Bass", pianoNotes(), MusicXmlStaffLayout::Bass, false),
            trackOf ("Drums", drumNotes(), MusicXmlStaffLayout::Drum, true),
            trackOf ("", nullptr, MusicXmlStaffLayout::Treble, false) } },
        { "drums-first", { trackOf ("Drums", drumNotes(), MusicXmlStaffLayout::Drum, true) }, 2.5, 12.0, MusicXmlSnapResolution::Sixteenths },
    };

    const ScoreReaders readers ("musicxml-clients");

    for (const auto& f : fixtures)
    {
        MusicXmlWriter::Options options;
        // 120 beats a minute fits the fixture, where a 4/4 bar takes 2 seconds. One flat, as
        // fifths -1, is the signature of F major, the key set in ScoreSong.
        options.tempo = 120;
        options.keyIndex = 5;
        options.fifths = -1;
        options.title = juce::String ("Test \"") + f.name + "\" <&>";
        options.composer = "Lyrevale";
        options.tracks = f.tracks;
        options.loopStart = f.loopStart;
        options.loopEnd = f.loopEnd;
        options.snap = f.snap;
        const auto file = readers.folder.getChildFile (juce::String (f.name) + ".musicxml");
        MusicXmlWriter writer (song.model);
        // An assertion rather than an expectation, since without a file the readers would have
        // nothing to open.
        ASSERT_TRUE (writer.writeMusicXmlDocument (file, options)) << f.name;
        readers.expectOpens (file, f.name);
    }
    // The skip comes after the loop, so the files have been written and passed through xmllint by
    // then. It reports that the MuseScore half did not run.
    if (!readers.haveMuseScore)
        GTEST_SKIP() << "mscore3 is not installed";
}

TEST (MusicXmlClients, UnusualSongsAreWellFormedAndOpenInMuseScore)
{
    // Names come from tags and typing: some need escaping, some are not ASCII, and a tag may hold
    // control characters that XML cannot carry at all.
    const auto awkward = utf8 ("Caf\xc3\xa9 & <Co> \"Q\" 'A' \xe6\x99\xa8\x01\x1b\xef\xbf\xbf end");
    // 400 repeats of seven characters give a name 2800 characters long.
    const auto longName = juce::String::repeatedString (utf8 ("W\xc3\xb6rter "), 400);
    // The track name is used only for the export with notes. The first six cases leave it at
    // "Piano".
    struct Case
    {
        const char* name;
        std::function<void (SongSheetFixture&)> make;
        juce::String trackName = "Piano";
    };
    const std::vector<Case> cases {
        { "one-bar",
          [] (SongSheetFixture& s)
          {
              s.setBars (1, 2.0);
              s.addChord (0.0, 2.0, "C");
              s.addSection (0.0, 2.0, "Only");
          } },
        { "pickup",
          [] (SongSheetFixture& s)
          {
              // The bar lines start at -1.0, 1.0, 3.0 and 5.0, so time 0.0 falls in the middle of
              // the first bar and the last bar ends at 7.0.
              s.setBars (4, 2.0, -1.0); // the first bar line lies before the audio starts
              s.addChord (-1.0, 0.0, "N");
              s.addChord (0.0, 7.0, "D");
              s.addSection (-1.0, 7.0, "Intro");
          } },
        { "late-grid",
          [] (SongSheetFixture& s)
          {
              s.setBars (3, 2.0, 5.0); // an intro without beats whose chords end before the first bar line
              s.addChord (0.0, 3.0, "E:min");
              s.addChord (3.0, 5.0, "D");
              s.addChord (5.0, 11.0, "C");
              s.addSection (0.0, 11.0, "Song");
          } },
        { "no-chords",
          [] (SongSheetFixture& s)
          {
              s.setBars (3, 2.0);
              s.addSection (0.0, 6.0, "Verse");
          } },
        { "signature-changes",
          [] (SongSheetFixture& s)
          {
              // Every bar stays 2 seconds long whatever its signature, so the beat length changes
              // from bar to bar: a quarter lasts 0.5 seconds in 4/4 but 0.4 in 5/4.
              s.setBars (6, 2.0);
              const char* signatures[] { "4/4", "3/4", "7/8", "5/4", "12/8", "2/2" };
              const char* chords[] { "C", "A:min", "F:maj7", "G:7", "E:min7", "C" };
              for (int i = 0; i < 6; ++i)
              {
                  s.addTimeSignature (i * 2.0, signatures[i]);
                  s.addChord (i * 2.0, i * 2.0 + 2.0, chords[i]);
              }
              s.addSection (0.0, 12.0, "Verse");
          } },
        { "chord-on-the-last-beat",
          [] (SongSheetFixture& s)
          {
              // The second bar spans 2.0 to 4.0 and a beat lasts 0.5, so G:7 starts exactly on the
              // fourth beat, where C must end inside the bar.
              s.setBars (2, 2.0);
              s.addChord (0.0, 3.5, "C");
              s.addChord (3.5, 4.0, "G:7");
              s.addSection (0.0, 4.0, "Tag");
          } },
        { "awkward-names",
          [awkward] (SongSheetFixture& s)
          {
              // The same text goes in as title, artist, section and track name, so each place
              // where the writer puts out a name has to cope with it.
              s.root.setProperty ("songName", awkward, nullptr);
              s.root.setProperty ("artistNameMeta", awkward, nullptr);
              s.setBars (2, 2.0);
              s.addChord (0.0, 4.0, "C");
              s.addSection (0.0, 4.0, awkward);
          },
          awkward },
        { "long-names",
          [longName] (SongSheetFixture& s)
          {
              s.root.setProperty ("songName", longName, nullptr);
              s.setBars (2, 2.0);
              s.addChord (0.0, 4.0, "C");
              s.addSection (0.0, 4.0, longName);
          },
          longName },
    };

    const ScoreReaders readers ("musicxml-clients-unusual");
    for (const auto& c : cases)
    {
        CaseSong song (c.make);
        // The last note is placed from the model's own length, so it ends with the song in cases
        // of different lengths.
        const auto end = (float) song.model.getSongLength();
        auto notes = std::make_shared<NoteEventList>();
        notes->addEvent (60, 0.7f, 0.0f, 0.5f);
        notes->addEvent (64, 0.7f, 0.5f, 1.75f);
        notes->addEvent (67, 0.7f, end - 0.5f, end); // on the song's last beat
        notes->refreshSnapshot();

        // Each case is exported twice, as a bare sheet and with a grand staff track. The name
        // suffix keeps the second file from overwriting the first.
        for (const bool withTrack : { false, true })
        {
            MusicXmlWriter::Options options;
            options.title = song.model.getSongTitle();
            options.composer = song.model.getArtist();
            if (withTrack)
                options.tracks = { trackOf (c.trackName, notes, MusicXmlStaffLayout::Grand, false) };
            const auto name = juce::String (c.name) + (withTrack ? "-notes" : "-sheet");
            const auto file = readers.folder.getChildFile (name + ".musicxml");
            MusicXmlWriter writer (song.model);
            ASSERT_TRUE (writer.writeMusicXmlDocument (file, options)) << name;
            readers.expectOpens (file, name);
        }
    }
    if (!readers.haveMuseScore)
        GTEST_SKIP() << "mscore3 is not installed";
}
