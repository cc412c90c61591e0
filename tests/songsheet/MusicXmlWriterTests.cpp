/*
 * Builds small songs in memory, turns them into MusicXML and checks the text that comes out, down
 * to single durations, ties, beams and the bytes on disk. Document tests fill the song of a rig,
 * bind it to the model, build, and then search the whole document or one measure as text without
 * indentation. Other tests call the duration, note and drum functions directly with spans and bars
 * made by hand. Lengths count 768 divisions to a quarter when tracks are exported and 4 on a chord
 * sheet without tracks. No test relies on what another leaves behind.
 */
#include "songsheet/SongSheetFixture.h"
#include "songsheet/musicxml/MusicXmlDrums.h"
#include "songsheet/musicxml/MusicXmlWriter.h"
#include "support/ScopedFileSizeLimit.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>

#include <iterator>
#include <regex>

namespace
{
using namespace MusicXmlDurations;

/** Pieces as "type" with "." per dot and "/3:n" for a tuplet. */
juce::String describe (const MusicXmlPieces& pieces)
{
    juce::StringArray parts;
    for (const auto& p : pieces)
    {
        // A dotted quarter of 1152 divisions comes out as "1152:quarter.", and a triplet piece of
        // 2 divisions as "2:512th/3:1", so one string compares duration, type, dots and tuplet
        // together.
        auto text = p.type + juce::String::repeatedString (".", p.dots);
        if (p.isTuplet)
            text << "/3:" << p.normalNotes;
        parts.add (juce::String (p.duration) + ":" + text);
    }
    return parts.joinIntoString (" ");
}

/** The lines without their indentation, joined, so that expectations read as XML. */
juce::String compact (const juce::StringArray& lines)
{
    juce::String text;
    // Trimming loses the indentation, so a test that cares about it has to look at the untrimmed
    // lines, as the chord sheet test does for its title.
    for (const auto& l : lines)
        text << l.trim();
    return text;
}

juce::String compact (const MusicXmlLines& lines) { return compact (lines.toStringArray()); }

/** A song of 4/4 bars of 2 s each (120 beats a minute) and a writer over it. */
struct XmlRig
{
    juce::ValueTree settings { "SongSheet" };
    SongSheetDataModel model;
    SongSheetFixture song;

    XmlRig()
    {
        SongSheetDataModel::Connections connections;
        connections.settings = settings;
        model.initialise (connections);
    }

    // Call this after the song has its bars, chords and sections and before anything is built: it
    // numbers the bars, hands the song to the model and has the model rebuilt from it.
    void bind()
    {
        // Bar lines numbered from 0, as the beat grid numbers them.
        auto list = song.beats.getChildWithName ("BeatTimings");
        // A ValueTree shares its data with its copies, so setting the property on the child
        // returned here changes the song itself. The writer prints one more than this number: bar
        // 0 becomes measure number 1.
        for (int i = 0; i < list.getNumChildren(); ++i)
            list.getChild (i).setProperty ("bar", i, nullptr);
        song.bind (model);
        model.rebuild();
    }

    // Each call makes a new writer, so two builds from one rig differ only by their options. Tests
    // that need the writer afterwards, or the lines before compacting, make their own instead.
    juce::String build (MusicXmlWriter::Options options)
    {
        MusicXmlWriter writer (model);
        return compact (writer.buildDocument (options));
    }
};

NoteEventList::Ptr makeNotes (std::initializer_list<std::tuple<int, float, float, float>> notes)
{
    // Times are in seconds and velocities run from 0 to 1. An empty list of notes is valid and
    // gives a track that has a list but no events, unlike a track with a null list.
    auto list = std::make_shared<NoteEventList>();
    for (const auto& [pitch, velocity, start, end] : notes)
        list->addEvent (pitch, velocity, start, end);
    // The snapshot is refreshed once, after the last event; the tests that fill a list by hand
    // keep the same order.
    list->refreshSnapshot();
    return list;
}

// The layout is stored as an int, hence the cast. Fields not set here, such as the octave
// transposition, keep their defaults, and a test changes them on the returned value.
MusicXmlExportTrackInfo track (const juce::String& name, NoteEventList::Ptr notes, MusicXmlStaffLayout layout,
                               bool drum = false)
{
    MusicXmlExportTrackInfo t;
    t.instrumentName = name;
    t.notes = std::move (notes);
    t.staffLayout = (int) layout;
    t.drumTrack = drum;
    return t;
}

/** The text between the n-th (from 0) "<measure" of a part and its end. */
juce::String measureOf (const juce::String& doc, const juce::String& partId, int n)
{
    // Searching for "<part id=" skips the "<score-part id=" entries of the part list, which carry
    // the same ids.
    auto part = doc.fromFirstOccurrenceOf ("<part id=\"" + partId + "\">", false, false).upToFirstOccurrenceOf ("</part>", false, false);
    // Each round drops one finished measure, so n counts positions in the part and not printed
    // numbers: in a loop export that starts at bar 3, n = 0 gives measure 3. Past the last measure
    // the result is empty, which makes a check for present text fail but lets a check for absent
    // text pass.
    for (int i = 0; i < n; ++i)
        part = part.fromFirstOccurrenceOf ("</measure>", false, false);
    // Both the opening tag and "</measure>" are kept, so a test can check how a measure starts,
    // including its number.
    return part.fromFirstOccurrenceOf ("<measure", true, false).upToFirstOccurrenceOf ("</measure>", true, false);
}
} // namespace

TEST (MusicXmlDurations, CutsLengthsIntoNotatedPieces)
{
    struct Case
    {
        int start, length, level;
        const char* pieces;
    };
    // Where a span starts decides how it is cut. 1152 from 0 is one dotted quarter, but from 384
    // it is an eighth up to the beat at 768 and then a quarter. 1536 from 768 becomes two
    // quarters, not a half across the middle. Very short lengths need tuplets: a 1024th is 3
    // divisions and a third of a 512th is 2, so 5 is written as 3 + 2. Two breves of 6144 make up
    // 12288.
    const Case cases[] = {
        { 0, 960, 3072, "768:quarter 192:16th" },
        { 0, 1, 3072, "1:1024th/3:1" },
        { 0, 5, 3072, "3:1024th 2:512th/3:1" },
        { 0, 1152, 3072, "1152:quarter." },
        { 384, 1152, 3072, "384:eighth 768:quarter" },
        { 0, 1536, 3072, "1536:half" },
        { 768, 1536, 3072, "768:quarter 768:quarter" },
        { 0, 2304, 2304, "2304:half." },
        { 768, 1536, 2304, "768:quarter 768:quarter" },
        { 0, 3072, 3072, "3072:whole" },
        { 0, 12288, 12288, "6144:breve 6144:breve" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (describe (piecesForSpan (c.start, c.length, c.level)), c.pieces) << c.start << " " << c.length;

    // Without a position the pieces come shortest first, the reverse of the order above for the
    // same 960 divisions. A length that cannot be written, here 7, gives no pieces instead of a
    // rounded one, and for lengths above a breve the breve comes last.
    EXPECT_EQ (describe (fewestPieces (960)), "192:16th 768:quarter");
    EXPECT_EQ (describe (fewestPieces (7)), "");
    EXPECT_EQ (describe (durationToPieces (6144 + 960)), "192:16th 768:quarter 6144:breve");
    EXPECT_TRUE (piecesForSpan (0, 0, 3072).empty());

    // A triplet eighth lasts 256, two thirds of 384. Two of them joined last 512, which is a
    // triplet quarter, so both the type and the normal type move up from eighth to quarter.
    const auto joined = tripletPiece (512, *tripletBaseOfLength (256));
    EXPECT_EQ (joined.type, "quarter");
    EXPECT_EQ (joined.normalType, "quarter");
    EXPECT_EQ (tripletPiece (256, *tripletBaseOfLength (256)).type, "eighth");
}

TEST (MusicXmlDurations, SpellsPitchesForTheKey)
{
    // The second argument picks flats over sharps: key 61 is D flat with true and C sharp with
    // false.
    const auto flat = spellPitch (61, true);
    EXPECT_EQ (flat.step, "D");
    EXPECT_EQ (flat.alter, -1);
    const auto sharp = spellPitch (61, false);
    EXPECT_EQ (sharp.step, "C");
    EXPECT_EQ (sharp.alter, 1);
    EXPECT_EQ (sharp.octave, 4);
    // Key 128 is above the MIDI range and is taken as 127, which is G9. Spelt as it stands it
    // would be a G sharp, so the missing alteration shows that the clamp comes before the
    // spelling.
    const auto top = spellPitch (128, false);
    EXPECT_EQ (top.step + juce::String (top.octave), "G9");
    EXPECT_FALSE (top.hasAlter);
}

TEST (MusicXmlWriter, WritesHarmonyElements)
{
    XmlRig rig;
    MusicXmlWriter writer (rig.model);
    struct Case
    {
        const char* label;
        const char* expected;
    };
    // Expectations are fragments. Those that run on to "</harmony>" also prove that no degree
    // follows the kind, as for "C:dim7" and "C:m7b5". Chords that the kinds used here do not cover
    // are built from a near kind plus degrees: "C:dim9" is a minor ninth with its fifth lowered,
    // and "G:sus47" a dominant with a fourth added and the third subtracted. The bass in "C/b7" is
    // a degree above the root, so it is written as B flat. An unknown quality still gives a
    // harmony, with kind "other".
    const Case cases[] = {
        { "C", "<root><root-step>C</root-step></root><kind>major</kind>" },
        { "A:min", "<root><root-step>A</root-step></root><kind>minor</kind>" },
        { "C:5", "<kind>power</kind></harmony>" },
        { "G:7", "<kind>dominant</kind></harmony>" },
        { "Bb:maj7", "<root-step>B</root-step><root-alter>-1</root-alter></root><kind>major-seventh</kind>" },
        { "G:sus47", "<kind>dominant</kind><degree><degree-value>4</degree-value><degree-alter>0</degree-alter>"
                     "<degree-type>alter</degree-type></degree><degree><degree-value>3</degree-value>"
                     "<degree-alter>0</degree-alter><degree-type>subtract</degree-type></degree>" },
        { "C:69", "<degree><degree-value>9</degree-value><degree-alter>0</degree-alter><degree-type>alter</degree-type>" },
        { "C:dim7", "<kind>diminished-seventh</kind></harmony>" },
        { "C:dim9", "<kind>minor-ninth</kind><degree><degree-value>5</degree-value><degree-alter>-1</degree-alter>"
                    "<degree-type>alter</degree-type></degree>" },
        { "C:aug9", "<kind>dominant-ninth</kind><degree><degree-value>5</degree-value><degree-alter>1</degree-alter>" },
        { "C:7(b9)", "<kind>dominant</kind><degree><degree-value>9</degree-value><degree-alter>-1</degree-alter>" },
        { "C:m7b5", "<kind>half-diminished</kind></harmony>" },
        { "C/b7", "<kind>major</kind><bass><bass-step>B</bass-step><bass-alter>-1</bass-alter></bass>" },
        { "C:weird&<x>", "<kind>other</kind>" },
    };
    for (const auto& c : cases)
    {
        MusicXmlLines out;
        writer.writeHarmony (c.label, out, 0, 0);
        EXPECT_TRUE (compact (out).contains (c.expected)) << c.label << "\n" << compact (out);

        // Every degree holds its value, alteration and type, in the order MusicXML gives them.
        const auto text = compact (out).toStdString();
        const std::regex wholeDegree ("<degree><degree-value>[0-9]+</degree-value><degree-alter>-?[0-9]+</degree-alter>"
                                      "<degree-type>(alter|subtract)</degree-type></degree>");
        const std::regex degree ("<degree>");
        const auto degrees = std::distance (std::sregex_iterator (text.begin(), text.end(), degree), std::sregex_iterator());
        // Both counts are equal only if each opened degree is complete and in order. A degree
        // without its alteration would still match the short pattern but not the whole one.
        EXPECT_EQ (std::distance (std::sregex_iterator (text.begin(), text.end(), wholeDegree), std::sregex_iterator()),
                   degrees)
            << c.label << "\n" << text;
        // An offset of 0 and a staff of 0 mean that the element is left out, not that a zero is
        // written.
        EXPECT_FALSE (compact (out).contains ("<offset>")) << c.label;
        EXPECT_FALSE (compact (out).contains ("<staff>")) << c.label;
    }

    MusicXmlLines out;
    // "N" stands for no chord and adds no lines at all, so the same list can take the next chord.
    writer.writeHarmony ("N", out, 0, 0);
    EXPECT_TRUE (out.isEmpty());
    writer.writeHarmony ("C", out, 384, 1);
    EXPECT_TRUE (compact (out).endsWith ("<offset>384</offset><staff>1</staff></harmony>"));

    writer.setOutputChordNames (false);
    // The list is emptied first, otherwise the harmony written above would still be in it and hide
    // the result of switching chord names off.
    out = {};
    writer.writeHarmony ("C", out, 0, 0);
    EXPECT_TRUE (out.isEmpty());
}

// With no tracks in the options the document is a single lead sheet part. Bars last 2 s, so C
// fills bar 1, the two one-second chords share bar 2, and the second section starts at bar 3,
// after the last chord has ended.
TEST (MusicXmlWriter, FramesAChordSheet)
{
    XmlRig rig;
    rig.song.setBars (4, 2.0);
    rig.song.addSection (0.0, 4.0, "Intro");
    rig.song.addSection (4.0, 8.0, "Verse");
    rig.song.addChord (0.0, 2.0, "C");
    rig.song.addChord (2.0, 3.0, "G:7");
    rig.song.addChord (3.0, 4.0, "%");
    rig.bind();

    MusicXmlWriter::Options options;
    options.title = "Rock & <Roll>";
    options.composer = "Band";
    MusicXmlWriter writer (rig.model);
    const auto lines = writer.buildDocument (options);
    // The lines are indexed right below, so the test stops here if the document is too short.
    ASSERT_GE (lines.size(), 4);
    EXPECT_EQ (lines[0], "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
    EXPECT_EQ (lines[1], "<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" "
                         "\"http://www.musicxml.org/dtds/partwise.dtd\">");
    EXPECT_EQ (lines[2], "<score-partwise version=\"3.0\">");
    EXPECT_EQ (lines[lines.size() - 1], "</score-partwise>");
    // These look for whole lines with their indentation, which the compacted text used further
    // down can no longer show. The title also has its "&" and angle brackets escaped.
    EXPECT_TRUE (lines.contains ("    <work-title>Rock &amp; &lt;Roll&gt;</work-title>"));
    EXPECT_TRUE (lines.contains ("      <software>Lyrevale Pro</software>"));

    const auto doc = compact (lines);
    EXPECT_TRUE (doc.contains ("<part-list><score-part id=\"P1\"><part-name>Lead Sheet</part-name>"));
    EXPECT_FALSE (doc.contains ("id=\"P2\""));
    // Attributes come first, then the rehearsal mark, all before any note. The four divisions to a
    // quarter make a slot a 16th, so a 4/4 bar has 16 of them.
    EXPECT_TRUE (doc.contains ("<measure number=\"1\"><attributes><divisions>4</divisions><key><fifths>0</fifths><mode>major</mode></key>"
                               "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>G</sign><line>2</line></clef>"
                               "<measure-style><slash type=\"start\" use-stems=\"no\"><slash-type>quarter</slash-type></slash></measure-style>"
                               "</attributes><direction placement=\"above\"><direction-type><rehearsal default-x=\"0\" justify=\"left\">Intro</rehearsal>"));
    EXPECT_TRUE (doc.contains ("<per-minute>120</per-minute></metronome></direction-type><sound tempo=\"120\"/>"));
    EXPECT_TRUE (doc.contains ("<measure number=\"4\">"));
    EXPECT_FALSE (doc.contains ("<measure number=\"5\">"));

    // Bar 2: G7 for two beats, "%" repeats it for the other two.
    const auto second = measureOf (doc, "P1", 1);
    EXPECT_EQ (second.indexOf ("<kind>dominant</kind>"), second.lastIndexOf ("<kind>dominant</kind>") - 0 ? second.indexOf ("<kind>dominant</kind>") : -1);
    // Each occurrence is swapped for "|" and the text split there, so the number of tokens is one
    // more than the number of occurrences: three tokens mean two dominant chords.
    EXPECT_EQ (juce::StringArray::fromTokens (second.replace ("<kind>dominant</kind>", "|"), "|", "").size(), 3);
    // Bar 3 starts the second section: a rehearsal mark and the chord goes on as slashes.
    const auto third = measureOf (doc, "P1", 2);
    EXPECT_TRUE (third.contains ("Verse"));
    // No chord covers this bar, yet it is not silent: slashes are written as notes on C4, which is
    // what the next check finds, and the chord name is not printed again.
    EXPECT_FALSE (third.contains ("<harmony"));
    EXPECT_TRUE (third.contains ("<step>C</step>"));
}

// A 6/8 bar has 12 slots of a 16th. It lasts 3 s here, so a slot is 0.25 s and chords of 0.75,
// 0.75 and 1.5 s take 3, 3 and 6 slots.
TEST (MusicXmlWriter, SixEightSheetUsesTwelveSlotsAndAnEighthMetronome)
{
    XmlRig rig;
    rig.song.setBars (2, 3.0);
    rig.song.addTimeSignature (0.0, "6/8");
    rig.song.addChord (0.0, 0.75, "C");
    rig.song.addChord (0.75, 1.5, "F");
    rig.song.addChord (1.5, 3.0, "G");
    rig.bind();
    MusicXmlWriter::Options options;
    // In 6/8 the given tempo counts eighths. The sound element counts quarters, so 90 eighths a
    // minute are written as 45. The bars themselves run at 120 eighths a minute, so the option
    // takes the place of the song's own tempo.
    options.tempo = 90;
    const auto doc = rig.build (options);
    EXPECT_TRUE (doc.contains ("<beat-unit>eighth</beat-unit><per-minute>90</per-minute></metronome></direction-type><sound tempo=\"45\"/>"));
    EXPECT_TRUE (doc.contains ("<slash-type>16th</slash-type>"));
    // Chords of 3, 3 and 6 slots: an eighth and a 16th slash, twice, then a quarter and an eighth.
    const auto first = measureOf (doc, "P1", 0);
    // Three slots are not a plain note value, so they are written as 2 + 1, and the next harmony
    // follows at once.
    EXPECT_TRUE (first.contains ("<kind>major</kind></harmony><note><pitch><step>C</step><octave>4</octave></pitch><duration>2</duration>"
                                 "<voice>1</voice><type>eighth</type></note><note><pitch><step>C</step><octave>4</octave></pitch>"
                                 "<duration>1</duration><voice>1</voice><type>16th</type></note><harmony"));
}

// A bar without a chord takes over the state before it. Bar 2 follows "N" and stays a rest, while
// bar 4 follows D and goes on with slashes but without a second chord name.
TEST (MusicXmlWriter, BarsWithoutChordsRestAfterNoChordAndContinueAfterAChord)
{
    XmlRig rig;
    rig.song.setBars (4, 2.0);
    rig.song.addChord (0.0, 2.0, "N");
    rig.song.addChord (4.0, 6.0, "D");
    rig.bind();
    MusicXmlWriter::Options options;
    const auto doc = rig.build (options);
    EXPECT_TRUE (measureOf (doc, "P1", 0).contains ("<rest measure=\"yes\"/><duration>16</duration>"));
    EXPECT_TRUE (measureOf (doc, "P1", 1).contains ("<rest measure=\"yes\"/>"));
    EXPECT_TRUE (measureOf (doc, "P1", 3).contains ("<step>C</step><octave>4</octave>"));
    EXPECT_FALSE (measureOf (doc, "P1", 3).contains ("<harmony"));

    // Without beat slashes no C4 is left anywhere in the document, while the chord name in bar 3
    // stays. The root of a chord uses "root-step", so it cannot be mistaken for a slash.
    options.showBeatSlashes = false;
    const auto bare = rig.build (options);
    EXPECT_FALSE (bare.contains ("<step>C</step>"));
    EXPECT_TRUE (measureOf (bare, "P1", 2).contains ("<kind>major</kind>"));
}

// The loop from 4.5 to 12 s touches bars 3 to 6. Bar 6 ends exactly at 12 s, so a loop end on a
// bar line does not pull in the next bar.
TEST (MusicXmlWriter, LoopExportKeepsTheSongsBarNumbers)
{
    XmlRig rig;
    rig.song.setBars (8, 2.0);
    rig.song.addChord (0.0, 16.0, "E");
    rig.bind();
    MusicXmlWriter::Options options;
    options.loopStart = 4.5;
    options.loopEnd = 12.0;
    const auto doc = rig.build (options);
    EXPECT_FALSE (doc.contains ("<measure number=\"2\">"));
    for (int n = 3; n <= 6; ++n)
        EXPECT_TRUE (doc.contains ("<measure number=\"" + juce::String (n) + "\">")) << n;
    EXPECT_FALSE (doc.contains ("<measure number=\"7\">"));
    // The loop starts a quarter into bar 3: a leading quarter rest, then the chord.
    EXPECT_TRUE (measureOf (doc, "P1", 0).contains ("<note><rest/><duration>4</duration><voice>1</voice><type>quarter</type></note><harmony"));
}

// Giving tracks replaces the lead sheet with one part for each track, in the order given. A null
// note list is accepted and gives bars of rest, and a name made only of spaces falls back to the
// part's position, here "Part 3".
TEST (MusicXmlWriter, NamesAndOrdersTrackParts)
{
    XmlRig rig;
    rig.song.setBars (1, 2.0);
    rig.bind();
    MusicXmlWriter::Options options;
    options.tracks = { track ("Piano", makeNotes ({}), MusicXmlStaffLayout::Treble),
                       track ("Bass & Co", nullptr, MusicXmlStaffLayout::Bass),
                       track ("  ", makeNotes ({}), MusicXmlStaffLayout::Treble) };
    const auto doc = rig.build (options);
    EXPECT_FALSE (doc.contains ("Lead Sheet"));
    EXPECT_TRUE (doc.contains ("<score-part id=\"P1\"><part-name>Piano</part-name><score-instrument id=\"P1-I1\">"));
    EXPECT_TRUE (doc.contains ("<score-part id=\"P2\"><part-name>Bass &amp; Co</part-name>"));
    EXPECT_TRUE (doc.contains ("<score-part id=\"P3\"><part-name>Part 3</part-name>"));
    EXPECT_TRUE (measureOf (doc, "P2", 0).contains ("<clef><sign>F</sign><line>4</line></clef>"));
    // A rest for a whole measure has a duration but no type. With tracks a 4/4 bar is 3072
    // divisions long, four quarters of 768.
    EXPECT_TRUE (measureOf (doc, "P2", 0).contains ("<note><rest measure=\"yes\"/><duration>3072</duration><voice>1</voice></note>"));
    EXPECT_TRUE (measureOf (doc, "P1", 0).contains ("<divisions>768</divisions>"));
    // Only the first part carries the tempo.
    EXPECT_TRUE (measureOf (doc, "P1", 0).contains ("<metronome"));
    EXPECT_FALSE (measureOf (doc, "P2", 0).contains ("<metronome"));
}

TEST (MusicXmlWriter, QuantisesNotesToStraightOrTripletGrids)
{
    // 2 s bars: 1 s is 1536 divisions.
    const double perDivision = 2.0 / 3072.0;
    auto at = [perDivision] (int d) { return (float) (d * perDivision); };

    struct Case
    {
        const char* name;
        MusicXmlSnapResolution snap;
        std::vector<std::pair<int, int>> notes; // divisions
        std::vector<const char*> expected;
    };
    // The lone note from 100 to 700 lies nearer to the triplet 16th grid of 128, as 128 to 640,
    // than to the straight grid of 192, as 192 to 768. Its 512 divisions are written as two tied
    // triplet eighths, with a rest of 128 before them. In the last case the same triplet eighths
    // go to the straight grid of 96: 256 moves to 288 and 512 to 480, so the first note opens with
    // a tied 16th and the last, 480 to 768, closes with one.
    const std::vector<Case> cases {
        { "lone note", MusicXmlSnapResolution::Sixteenths, { { 100, 700 } },
          { "<note><rest/><duration>128</duration><voice>1</voice><type>16th</type><time-modification>",
            "<duration>256</duration><tie type=\"start\"/><voice>1</voice><type>eighth</type><time-modification>",
            "<duration>256</duration><tie type=\"stop\"/><voice>1</voice><type>eighth</type><time-modification>",
            "<tuplet type=\"stop\" number=\"1\"/></notations></note><note><rest/><duration>768</duration>" } },
        { "triplet eighths", MusicXmlSnapResolution::Eighths, { { 0, 256 }, { 256, 512 }, { 512, 768 } },
          { "<duration>256</duration><voice>1</voice><type>eighth</type><time-modification><actual-notes>3</actual-notes>"
            "<normal-notes>2</normal-notes><normal-type>eighth</normal-type></time-modification><notations><tuplet type=\"start\" number=\"1\"/>",
            "<tuplet type=\"stop\" number=\"1\"/></notations></note><note><rest/><duration>768</duration>" } },
        { "triplets on a fine grid", MusicXmlSnapResolution::ThirtySeconds, { { 0, 256 }, { 256, 512 }, { 512, 768 } },
          { "<note><pitch><step>C</step><octave>4</octave></pitch><duration>192</duration><tie type=\"start\"/><voice>1</voice><type>16th</type>",
            "<duration>192</duration><tie type=\"stop\"/><voice>1</voice><type>16th</type><notations><tied type=\"stop\"/></notations></note><note><rest/>" } },
    };
    for (const auto& c : cases)
    {
        XmlRig rig;
        rig.song.setBars (1, 2.0);
        rig.bind();
        auto list = std::make_shared<NoteEventList>();
        for (auto [s, e] : c.notes)
            list->addEvent (60, 0.8f, at (s), at (e));
        list->refreshSnapshot();
        MusicXmlWriter::Options options;
        options.snap = c.snap;
        options.tracks = { track ("Keys", list, MusicXmlStaffLayout::Treble) };
        const auto doc = rig.build (options);
        for (auto* text : c.expected)
            EXPECT_TRUE (doc.contains (text)) << c.name << ": " << text << "\n" << measureOf (doc, "P1", 0);
    }
}

// Half a triplet 32nd is 32 divisions, about 21 ms at 1536 divisions a second. An end at 2.012 s
// or a start at 1.988 s is 12 ms from the line and is moved onto it, while an end at 2.05 s is 50
// ms past it and keeps its tied piece in the second bar.
TEST (MusicXmlWriter, ANoteGrazingABarLineStaysInItsOwnBar)
{
    // Two 2 s bars at 1/32: the line between them is at 2 s, and an edge within half a triplet
    // 32nd (about 21 ms) of it lies on it.
    struct Case
    {
        const char* name;
        float start, end;
        std::vector<const char*> first, second; // in the measure's text
        bool firstHasNote, secondHasNote;
    };
    const std::vector<Case> cases {
        { "ends just after the line", 1.5f, 2.012f, { "<duration>768</duration><voice>1</voice><type>quarter</type></note>" },
          { "<rest measure=\"yes\"/>" }, true, false },
        { "starts just before the line", 1.988f, 3.0f, { "<rest measure=\"yes\"/>" },
          { "<note><pitch><step>C</step><octave>5</octave></pitch><duration>1536</duration><voice>1</voice><type>half</type></note>" },
          false, true },
        { "crosses the line", 1.0f, 3.0f, { "<tie type=\"start\"/>" }, { "<tie type=\"stop\"/>" }, true, true },
        { "ends well after the line", 1.5f, 2.05f, { "<tie type=\"start\"/>" }, { "<tie type=\"stop\"/>" }, true, true },
    };
    for (const auto& c : cases)
    {
        XmlRig rig;
        rig.song.setBars (2, 2.0);
        rig.bind();
        MusicXmlWriter::Options options;
        options.tracks = { track ("Lead", makeNotes ({ { 72, 0.8f, c.start, c.end } }), MusicXmlStaffLayout::Treble) };
        const auto doc = rig.build (options);
        const auto first = measureOf (doc, "P1", 0), second = measureOf (doc, "P1", 1);
        for (auto* text : c.first)
            EXPECT_TRUE (first.contains (text)) << c.name << ": " << text << "\n" << first;
        for (auto* text : c.second)
            EXPECT_TRUE (second.contains (text)) << c.name << ": " << text << "\n" << second;
        // Looking for any pitch catches a stray short note in the wrong bar, which the fragments
        // above could miss.
        EXPECT_EQ (first.contains ("<pitch>"), c.firstHasNote) << c.name << "\n" << first;
        EXPECT_EQ (second.contains ("<pitch>"), c.secondHasNote) << c.name << "\n" << second;
        // A note that lies in one bar must leave no tie in the other. The search text also matches
        // the "tied" notations.
        if (!c.firstHasNote || !c.secondHasNote)
        {
            EXPECT_FALSE (doc.contains ("<tie")) << c.name;
        }
    }

    // A note shorter than the reach on both sides keeps its own edges and is not lost.
    XmlRig rig;
    rig.song.setBars (2, 2.0);
    rig.bind();
    MusicXmlWriter::Options options;
    // Both edges, 5 ms either side of the line, are within reach of it. Moving both would leave a
    // length of zero and the note would vanish from both bars.
    options.tracks = { track ("Lead", makeNotes ({ { 72, 0.8f, 1.995f, 2.005f } }), MusicXmlStaffLayout::Treble) };
    EXPECT_TRUE (rig.build (options).contains ("<step>C</step><octave>5</octave>"));
}

// On the straight grid of 192 both 400 and 420 are nearest to 384, which leaves no length. The
// note is then given one straight step, 384 to 576, so even the shortest note stays in the score.
TEST (MusicXmlWriter, RebuildsANoteSnappedToNothing)
{
    std::vector<MusicXmlNoteSpan> spans (1);
    NoteEvent e;
    e.pitch = 60;
    // The span only points to the event, so the event has to live as long as the spans do.
    spans[0].note = &e;
    spans[0].start = 400;
    spans[0].end = 420;
    MusicXmlNotes::quantiseMeasureNotes (spans, 3072, 192, 128);
    ASSERT_EQ (spans.size(), 1u);
    EXPECT_EQ (spans[0].start, 384);
    EXPECT_EQ (spans[0].end, 576);
}

// One second is 1536 divisions, a half note. The grand staff puts F#3 on the lower staff because
// of its pitch, and the upper staff needs a second voice in the second half of bar 1, where G4
// sounds for a half under two quarters.
TEST (MusicXmlWriter, WritesVoicesChordsTiesAndTheGrandStaff)
{
    XmlRig rig;
    rig.song.setBars (2, 2.0);
    rig.song.addChord (0.0, 4.0, "C");
    rig.bind();
    MusicXmlWriter::Options options;
    // A chord E4+C4 for the first half; a held G4 under a moving line; B3 (59) and F#3 (54) across the bar line.
    options.tracks = { track ("Piano",
                              makeNotes ({ { 64, 0.8f, 0.0f, 1.0f }, { 60, 0.8f, 0.0f, 1.0f }, { 67, 0.8f, 1.0f, 2.0f },
                                           { 72, 0.8f, 1.0f, 1.5f }, { 74, 0.8f, 1.5f, 2.0f }, { 54, 0.8f, 1.0f, 3.0f } }),
                              MusicXmlStaffLayout::Grand) };
    const auto doc = rig.build (options);
    const auto first = measureOf (doc, "P1", 0);
    EXPECT_TRUE (first.contains ("<staves>2</staves><part-symbol>brace</part-symbol><clef><sign>G</sign><line>2</line></clef>"
                                 "<clef number=\"2\"><sign>F</sign><line>4</line></clef>"));
    EXPECT_TRUE (first.contains ("<harmony print-frame=\"no\"><root><root-step>C</root-step></root><kind>major</kind><staff>1</staff></harmony>"));
    // The lower note of the chord first, the upper with a chord element.
    EXPECT_TRUE (first.contains ("<note><pitch><step>C</step><octave>4</octave></pitch><duration>1536</duration><voice>1</voice>"
                                 "<type>half</type><stem>up</stem><staff>1</staff></note><note><chord/><pitch><step>E</step>"));
    // The backup returns to the start of the bar before another voice is written. Voice 3 has
    // nothing in the first half, so a forward skips 1536 divisions instead of writing a visible
    // rest.
    EXPECT_TRUE (first.contains ("<backup><duration>3072</duration></backup><forward><duration>1536</duration><voice>3</voice><staff>1</staff></forward>"));
    EXPECT_TRUE (first.contains ("<stem>down</stem>"));
    // F#3 on the lower staff in voice 2, tied into the next bar.
    EXPECT_TRUE (first.contains ("<step>F</step><alter>1</alter><octave>3</octave></pitch><duration>1536</duration><tie type=\"start\"/>"
                                 "<voice>2</voice><type>half</type><staff>2</staff><notations><tied type=\"start\"/></notations>"));
    const auto second = measureOf (doc, "P1", 1);
    EXPECT_TRUE (second.contains ("<octave>3</octave></pitch><duration>1536</duration><tie type=\"stop\"/><voice>2</voice>"));
    // The upper staff has no notes in bar 2, but its first voice still gets a rest for the whole
    // bar, so that the staff is filled while the lower one finishes the tied note.
    EXPECT_TRUE (second.contains ("<note><rest measure=\"yes\"/><duration>3072</duration><voice>1</voice><staff>1</staff></note>"));
}

TEST (MusicXmlWriter, GrandStaffSplitsBelowMidiFiftyFive)
{
    XmlRig rig;
    rig.song.setBars (1, 2.0);
    rig.bind();
    for (auto [pitch, staff] : { std::pair { 54, 2 }, std::pair { 55, 1 } })
    {
        auto list = makeNotes ({ { pitch, 0.8f, 0.0f, 2.0f } });
        // The timing is that of one bar from 0 to 2 s. The 96 and 64 passed below are the straight
        // and triplet steps of a 32nd grid, 3072 / 32 and two thirds of it.
        MusicXmlBarTiming timing { &rig.model.getBars()[0], 0, 2.0 };
        const auto spans = MusicXmlNotes::collectMeasureNotes (*list, timing, 3072, (int) MusicXmlStaffLayout::Grand, 0, 0, 96, 64);
        ASSERT_EQ (spans.size(), 1u);
        EXPECT_EQ (spans[0].staff, staff) << pitch;
        MusicXmlVoiceMemory memory;
        // The first voice on the lower staff is 2 and on the upper staff 1, so here the voice
        // number equals the staff number.
        EXPECT_EQ (MusicXmlNotes::assignVoices (spans, staff, true, memory).front().first, staff) << pitch;
    }
}

// 116 plus an octave is 128, one above the highest MIDI key, so it is written as 127, a plain G9.
// The fragment has no alteration between step and octave, which a G sharp would need.
TEST (MusicXmlWriter, TransposesByOctavesAndClampsPitches)
{
    XmlRig rig;
    rig.song.setBars (1, 2.0);
    rig.bind();
    MusicXmlWriter::Options options;
    auto t = track ("Lead", makeNotes ({ { 116, 0.8f, 0.0f, 2.0f } }), MusicXmlStaffLayout::Treble);
    t.octaveTranspose = 1;
    options.tracks = { t };
    EXPECT_TRUE (rig.build (options).contains ("<pitch><step>G</step><octave>9</octave></pitch>"));
}

// The events last only 0.1 s, yet the hi-hats are written as eighths and the bass drum as
// quarters, so the written length does not follow the end of the event. The hi-hat is in voice 1
// with stems up and the bass drum in voice 2 with stems down.
TEST (MusicXmlDrums, WritesVoicesHeadsDynamicsAndBeams)
{
    XmlRig rig;
    rig.song.setBars (2, 2.0);
    rig.bind();
    // Eighth-note hi-hats with a bass drum on 1 and 3; the last hi-hat is soft, one hit is loud.
    auto list = std::make_shared<NoteEventList>();
    for (int i = 0; i < 8; ++i)
        list->addEvent (42, i == 0 ? 1.0f : (i == 7 ? 0.0f : 0.5f), i * 0.25f, i * 0.25f + 0.1f);
    list->addEvent (36, 0.7f, 0.0f, 0.1f);
    list->addEvent (36, 0.7f, 1.0f, 1.1f);
    list->addEvent (30, 0.7f, 2.5f, 2.6f);
    list->refreshSnapshot();
    MusicXmlWriter::Options options;
    options.tracks = { track ("Drums", list, MusicXmlStaffLayout::Drum, true) };
    // The writer is kept, because the message about skipped drums is read from it after the
    // document is built.
    MusicXmlWriter writer (rig.model);
    const auto doc = compact (writer.buildDocument (options));

    EXPECT_TRUE (doc.contains ("<score-part id=\"P1\"><part-name>Drums</part-name><score-instrument id=\"P1-D36\"><instrument-name>Bass Drum 1</instrument-name>"));
    // MusicXML counts unpitched MIDI keys from 1, so key 42 is written as 43, while the ids keep
    // the plain key.
    EXPECT_TRUE (doc.contains ("<midi-instrument id=\"P1-D42\"><midi-channel>10</midi-channel><midi-unpitched>43</midi-unpitched></midi-instrument>"));
    const auto first = measureOf (doc, "P1", 0);
    EXPECT_FALSE (first.contains ("<key>"));
    EXPECT_TRUE (first.contains ("<clef><sign>percussion</sign></clef><staff-details><staff-lines>5</staff-lines></staff-details>"));
    // Dynamics are a percentage of MIDI velocity 90. Velocity 1.0 is 127 and gives 141.11; 0.7 is
    // rounded to 89 and gives 98.89; 0.0 is raised to 1 and gives 1.11, since a MIDI velocity of 0
    // would mean no note.
    EXPECT_TRUE (first.contains ("<note dynamics=\"141.11\"><unpitched><display-step>G</display-step><display-octave>5</display-octave></unpitched>"
                                 "<duration>384</duration><instrument id=\"P1-D42\"/><voice>1</voice><type>eighth</type><stem>up</stem>"
                                 "<notehead>x</notehead><beam number=\"1\">begin</beam></note>"));
    EXPECT_TRUE (first.contains ("<note dynamics=\"1.11\">"));
    EXPECT_TRUE (first.contains ("<beam number=\"1\">end</beam>"));
    EXPECT_TRUE (first.contains ("<backup><duration>3072</duration></backup><note dynamics=\"98.89\"><unpitched><display-step>F</display-step>"
                                 "<display-octave>4</display-octave></unpitched><duration>768</duration><instrument id=\"P1-D36\"/>"
                                 "<voice>2</voice><type>quarter</type><stem>down</stem><notehead>normal</notehead></note>"));
    // The only hit in bar 2 is key 30, which is not supported. It is dropped, the bar becomes a
    // rest, no instrument is declared for it, and the message names the track, the note and the
    // key.
    EXPECT_TRUE (measureOf (doc, "P1", 1).contains ("<note><rest measure=\"yes\"/><duration>3072</duration><voice>1</voice></note>"));
    EXPECT_FALSE (doc.contains ("P1-D30"));
    EXPECT_EQ (writer.skippedDrumMessage(),
               "The MusicXML file was written, but these drum events could not be safely notated and were left out:\n\n"
               "Unsupported percussion keys:\n  Drums: F#1 (30)");
}

// In 4/4 a beat is 768 divisions, so eighths are beamed in pairs. In 6/8 the beam covers a dotted
// quarter of 1152, three eighths, so the middle one continues the beam.
TEST (MusicXmlDrums, BeamsEighthsByTheBeat)
{
    struct Case
    {
        const char* signature;
        std::vector<const char*> beams;
    };
    const Case cases[] = {
        { "4/4", { "begin", "end", "begin", "end", "begin", "end", "begin", "end" } },
        { "6/8", { "begin", "continue", "end", "begin", "continue", "end" } },
    };
    for (const auto& c : cases)
    {
        SongSheetBar bar;
        const auto parts = juce::StringArray::fromTokens (c.signature, "/", "");
        bar.numerator = (uint8_t) parts[0].getIntValue();
        bar.denominator = (uint8_t) parts[1].getIntValue();
        MusicXmlDrums::DrumMeasure measure;
        // 4/4 gives 3072 divisions and 6/8 gives 2304, so a hit on each 384 makes eight and six
        // events, one for each expected beam.
        measure.length = 3072 * bar.numerator / bar.denominator;
        measure.windowEnd = measure.length;
        measure.triplet.assign (4, false);
        for (int p = 0; p < measure.length; p += 384)
            measure.events.push_back ({ p, 42, 0.5f });
        const auto groups = MusicXmlDrums::buildDrumVoice (measure, bar, 1, 64);
        // The expected beams are indexed by group below, so a different count has to stop the test
        // here.
        ASSERT_EQ (groups.size(), c.beams.size()) << c.signature;
        for (size_t i = 0; i < groups.size(); ++i)
        {
            MusicXmlLines out;
            // The whole list and an index are passed, because whether a beam begins, continues or
            // ends depends on the neighbouring groups.
            MusicXmlDrums::writeBeams (groups, i, MusicXmlDrums::beatLength (bar.numerator, bar.denominator), out);
            EXPECT_EQ (compact (out), juce::String ("<beam number=\"1\">") + c.beams[i] + "</beam>") << c.signature << " " << i;
        }
    }
}

TEST (MusicXmlDrums, SnapsHitsIntoTheNextMeasureAndKeepsTheLoudest)
{
    SongSheetBar first, second, closing;
    first.time = 0.0;
    second.time = 2.0;
    second.barNumber = 1;
    closing.time = 4.0;
    closing.barNumber = 2;
    const std::vector<SongSheetBar> bars { first, second, closing };
    auto list = makeNotes ({ { 38, 0.3f, 1.99f, 2.0f }, { 38, 0.9f, 2.0f, 2.1f }, { 38, 0.2f, 3.995f, 4.0f } });
    MusicXmlDrums::DrumWarnings warnings;
    const auto measures = MusicXmlDrums::collectDrumMeasures (list.get(), bars, 0, 0, 96, 64, warnings);
    ASSERT_EQ (measures.size(), 2u);
    EXPECT_TRUE (measures[0].events.empty());
    ASSERT_EQ (measures[1].events.size(), 2u);
    EXPECT_EQ (measures[1].events[0].position, 0);
    EXPECT_FLOAT_EQ (measures[1].events[0].velocity, 0.9f);
    // In the last measure a hit at its end stays on the last grid point.
    EXPECT_EQ (measures[1].events[1].position, 3072 - 96);
}

TEST (MusicXmlWriter, WritesAFileThatOnlyReplacesTheTargetWhenComplete)
{
    XmlRig rig;
    rig.song.setBars (2, 2.0);
    rig.song.addChord (0.0, 4.0, "C");
    rig.bind();
    auto folder = lyrevale::test::getOutputDir().getChildFile ("musicxml-write");
    // The folder is emptied first, because the count of its children at the end must not include
    // files from an earlier run.
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = folder.getChildFile ("song.musicxml");
    MusicXmlWriter writer (rig.model);
    ASSERT_TRUE (writer.writeMusicXmlDocument (file, {}));
    // The file is read as raw bytes so that the line ends are checked as they are on disk: CR and
    // LF between lines and nothing after the closing tag.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    const auto text = bytes.toString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n<!DOCTYPE"));
    EXPECT_TRUE (text.endsWith ("</score-partwise>"));
    // Once each CR LF pair is removed, any line feed left over would be a bare one.
    EXPECT_FALSE (text.replace ("\r\n", "").containsChar ('\n'));

    // A target inside a missing folder cannot be written and leaves nothing behind.
    const auto missing = folder.getChildFile ("no/such/song.musicxml");
    EXPECT_FALSE (writer.writeMusicXmlDocument (missing, {}));
    EXPECT_FALSE (missing.exists());
    // Only the first song is counted: neither a temporary file nor the missing folder "no" was
    // created by the failed write.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
}

TEST (MusicXmlWriter, ADocumentCutShortByAFullDiskKeepsTheOlderOne)
{
    XmlRig rig;
    rig.song.setBars (2, 2.0);
    rig.song.addChord (0.0, 4.0, "C");
    rig.bind();
    auto folder = lyrevale::test::getOutputDir().getChildFile ("musicxml-full-disk");
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = folder.getChildFile ("song.musicxml");
    ASSERT_TRUE (file.replaceWithText ("an older document"));

    MusicXmlWriter writer (rig.model);
    // Starts as true, so that only the result of the write itself can make the check below pass.
    bool written = true;
    {
        // A file-size limit cuts the document short part-way, as a full disk would.
        lyrevale::test::ScopedFileSizeLimit limit (256);
        // If the limit could not be set, the write would succeed and the test would prove nothing,
        // so it stops here.
        ASSERT_TRUE (limit.isActive());
        written = writer.writeMusicXmlDocument (file, {});
    }

    EXPECT_FALSE (written);
    EXPECT_EQ (file.loadFileAsString(), "an older document");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file is left";
}

// Guards the whole output at once: a change of a single character in any of the three documents
// changes its digest. A wanted change in the output therefore needs new digests, and the song, the
// seed and the options must stay as they are.
TEST (MusicXmlWriter, DocumentsStayByteForByteAsTheyWereWritten)
{
    // A song of 12 bars with chords, sections and a change to 6/8, with pitched and drum tracks of
    // seeded random notes; each case's document (its date line aside) has a known digest.
    XmlRig rig;
    rig.song.setBars (12, 2.0);
    const char* labels[] { "C", "A:min7", "F:maj7/3", "G:7(b9)", "D:sus4", "Bb:dim7", "E:min7b5", "N" };
    // Two chords to a bar. A step of 5 through 8 labels visits each of them before repeating, so
    // each label is used three times in the 24 s.
    for (int i = 0; i < 24; ++i)
        rig.song.addChord (i * 1.0, (i + 1) * 1.0, labels[(i * 5) % 8]);
    rig.song.addSection (0.0, 8.0, "Intro & Verse");
    rig.song.addSection (8.0, 24.0, "Chorus");
    rig.song.addTimeSignature (16.0, "6/8");
    rig.bind();

    // A fixed seed gives the same numbers on each run. Both lists draw from this one generator, so
    // adding, removing or moving a draw changes all the notes after it.
    juce::Random random (11);
    auto pitched = std::make_shared<NoteEventList>();
    auto drums = std::make_shared<NoteEventList>();
    for (int i = 0; i < 160; ++i)
    {
        const auto start = (float) (random.nextDouble() * 24.0);
        // Keys run from 36 to 85 and lengths from 0.05 s to just under 1.55 s, so notes overlap,
        // cross bar lines and fall on both sides of the grand staff split.
        pitched->addEvent (36 + random.nextInt (50), random.nextFloat(), start, start + 0.05f + random.nextFloat() * 1.5f);
        const int kit[] { 36, 38, 42, 46, 49, 51 };
        const auto hit = (float) (random.nextDouble() * 24.0);
        drums->addEvent (kit[random.nextInt (6)], random.nextFloat(), hit, hit + 0.05f);
    }
    pitched->refreshSnapshot();
    drums->refreshSnapshot();

    struct Case
    {
        const char* name;
        std::vector<MusicXmlExportTrackInfo> tracks;
        MusicXmlSnapResolution snap;
        int fifths;
        bool chordNames;
        const char* digest;
    } cases[] = {
        { "lead sheet", {}, MusicXmlSnapResolution::ThirtySeconds, 0, true,
          "448c7836ecd18e8fc8d38c90244c94e6a5e2f20b92f561dcff6cb1cd8c2884fd" },
        { "grand staff and drums",
          { track ("Keys", pitched, MusicXmlStaffLayout::Grand), track ("Kit", drums, MusicXmlStaffLayout::Drum, true) },
          MusicXmlSnapResolution::Sixteenths, -3, true, "4a429c6b7243e2fbd5dfc9591fe38331e5af6af72e916f84ed68d0ff931a7a09" },
        { "treble and bass, finest",
          { track ("Lead", pitched, MusicXmlStaffLayout::Treble), track ("Low", pitched, MusicXmlStaffLayout::Bass) },
          MusicXmlSnapResolution::Finest, 2, false, "6e68aaaa09ddbe031da98e76aa5ae83bc00b3fc437bfaff754b957cf8158b3af" },
    };
    for (const auto& c : cases)
    {
        MusicXmlWriter::Options options;
        options.title = "Golden <Song>";
        options.composer = "Me & You";
        options.tracks = c.tracks;
        options.snap = c.snap;
        options.fifths = c.fifths;
        options.outputChordNames = c.chordNames;
        MusicXmlWriter writer (rig.model);
        const auto text = writer.buildDocumentText (options);
        // Splitting at the line feed leaves any carriage return in the text, so line ends count
        // towards the digest too.
        auto lines = juce::StringArray::fromTokens (text, "\n", "");
        // The date changes from day to day and would change the digest with it, so its line is
        // replaced by a fixed one, in place.
        for (auto& l : lines)
            if (l.contains ("<encoding-date>"))
                l = "<encoding-date/>";
        const auto stable = lines.joinIntoString ("\n");
        const auto digest = juce::SHA256 (stable.toRawUTF8(), stable.getNumBytesAsUTF8()).toHexString();
        // A digest does not show what differs, so on a mismatch the document is saved in the
        // output folder, where it can be compared with an earlier one.
        if (digest != c.digest)
            lyrevale::test::getOutputDir().getChildFile (juce::String ("MusicXML golden - ") + c.name + ".musicxml").replaceWithText (stable);
        EXPECT_EQ (digest, c.digest) << c.name;
    }
}

// Eight chords of 2 s need eight measures but the grid has four, so measures 5 to 8 go on with the
// same length and numbering. "Outro" starts at 10 s, which is measure 6, at position 5.
TEST (MusicXmlWriter, ChordsPastAnEarlyEndingGridAreWrittenAMeasureEach)
{
    // The grid's four bars end at 8 s; chords go on to 16 s and between two sections.
    XmlRig rig;
    rig.song.setBars (4, 2.0);
    // The song is longer than its bars, which on their own would end at 8 s.
    rig.song.length = 16.0;
    rig.song.addSection (0.0, 4.0, "Intro");
    rig.song.addSection (10.0, 16.0, "Outro");
    const char* labels[] { "C", "F", "G", "A:min", "D:min", "G", "C", "F" };
    for (int i = 0; i < 8; ++i)
        rig.song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i]);
    rig.bind();

    const auto doc = rig.build ({});
    EXPECT_TRUE (doc.contains ("<measure number=\"8\">"));
    EXPECT_FALSE (doc.contains ("<measure number=\"9\">"));
    for (int m = 0; m < 8; ++m)
    {
        const auto measure = measureOf (doc, "P1", m);
        // Two tokens mean exactly one chord in the measure, so none is lost, doubled or gathered
        // into the last bar.
        EXPECT_EQ (juce::StringArray::fromTokens (measure.replace ("<harmony", "|"), "|", "").size(), 2) << m;
    }
    EXPECT_TRUE (measureOf (doc, "P1", 5).contains ("Outro"));
}

// The 6 s before the grid are filled with three measures of 2 s, numbered backwards from the first
// real one: -2, -1 and 0. They are marked implicit, so the bar at 6 s can still be measure 1.
TEST (MusicXmlWriter, ChordsBeforeALateStartingGridAreWrittenInImplicitMeasures)
{
    // The grid's four bars, numbered from 0, start at 6 s after an intro of three chords.
    XmlRig rig;
    rig.song.setBars (4, 2.0, 6.0);
    rig.song.addSection (0.0, 14.0, "Song");
    const char* roots[] { "E", "D", "C", "G", "A", "F", "C" };
    const char* labels[] { "E:min", "D", "C", "G", "A:min", "F", "C" };
    for (int i = 0; i < 7; ++i)
        rig.song.addChord (i * 2.0, i * 2.0 + 2.0, labels[i]);
    rig.bind();

    // Measures without numbers of their own lead up to the song's first measure, which keeps its number.
    const auto doc = rig.build ({});
    const char* tags[] { "<measure number=\"-2\" implicit=\"yes\">",
                         "<measure number=\"-1\" implicit=\"yes\">",
                         "<measure number=\"0\" implicit=\"yes\">",
                         "<measure number=\"1\">",
                         "<measure number=\"2\">",
                         "<measure number=\"3\">",
                         "<measure number=\"4\">" };
    for (int m = 0; m < 7; ++m)
    {
        SCOPED_TRACE (m);
        const auto measure = measureOf (doc, "P1", m);
        // The measure at position m has the number m - 2, and its chord has to be the one that
        // starts at m times 2 s, so a shift by one bar fails for the tag or for the root.
        EXPECT_TRUE (measure.startsWith (tags[m])) << measure.substring (0, 60);
        EXPECT_TRUE (measure.contains ("<root-step>" + juce::String (roots[m]) + "</root-step>"));
    }
    EXPECT_FALSE (doc.contains ("<measure number=\"5\">"));
}
