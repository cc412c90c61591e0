/*
 * Checks how drum mappings become JSON text and are read back, and how a preset name becomes a
 * file name. The first helpers build and read a bare preset object; later tests wrap that object
 * in an envelope with schemaVersion and preset, then pass it to readPresetFileText or
 * readImportText. Refusals are compared by their exact wording, so rewording a message in the
 * reader means changing the tables here. The last test takes its texts from fixture files on disk,
 * and no test depends on state left by another.
 */
#include "drummidi/DrumMappingJson.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace DrumMidi;

namespace
{
// A preset object text with the given members spliced in after the identity.
juce::String presetWith (const juce::String& members,
                         const juce::String& notes = R"("kick":36,"snare":38,"closed_hi_hat":42,"open_hi_hat":46,)"
                                                     R"("low_tom":43,"mid_tom":47,"high_tom":50,"crash":49,"ride":51)")
{
    // The members land between the name and the notes, so a non-empty text must end in a comma or
    // the object no longer parses. The blanks around Kit let a test see that names are trimmed.
    return R"({"id":"user.a","name":" Kit ",)" + members + R"("notes":{)" + notes + "}}";
}

juce::Result readMapping (const juce::String& json, Mapping& m)
{
    juce::var value;
    const auto parsed = juce::JSON::parse (json, value);
    // A syntax error comes back with the parser's own message, so a badly written table row cannot
    // pass for a fault found by MappingFromVar.
    if (parsed.failed())
        return parsed;
    return MappingFromVar (value, m);
}
} // namespace

TEST (DrumMappingJson, ReadsAPresetObjectOrNamesTheFirstFault)
{
    const juce::String nineNotes = R"("kick":36,"snare":38,"closed_hi_hat":42,"open_hi_hat":46,)"
                                   R"("low_tom":43,"mid_tom":47,"high_tom":50,"crash":49,"ride":51)";
    struct Case
    {
        const char* what;
        juce::String json;
        juce::String error; // empty: reads
    };
    // The rows pin the order of the checks: identity, revision, metadata, number of notes, then
    // each note. The row without a name also has no notes, yet reports the identity. Dropping the
    // text after the last comma removes ride and leaves eight notes; swapping crash for china
    // keeps nine, so the count passes and the absent crash is reported instead.
    const Case cases[] = {
        { "complete", presetWith (R"("revision":3,"description":"d","sourcePresetId":"builtin.bfd3",)"), {} },
        { "not an object", "[1,2]", "Invalid mapping identity." },
        { "id not a string", R"({"id":5,"name":"x","revision":1})", "Invalid mapping identity." },
        { "name missing", R"({"id":"user.a","revision":1})", "Invalid mapping identity." },
        { "revision missing", presetWith (""), "Invalid mapping revision." },
        { "revision a fraction", presetWith (R"("revision":1.5,)"), "Invalid mapping revision." },
        { "revision a string", presetWith (R"("revision":"2",)"), "Invalid mapping revision." },
        { "revision zero", presetWith (R"("revision":0,)"), "Invalid mapping revision." },
        { "revision past the limit", presetWith (R"("revision":2147483648,)"), "Invalid mapping revision." },
        { "revision at the limit", presetWith (R"("revision":2147483647,)"), {} },
        { "description a number", presetWith (R"("revision":1,"description":4,)"), "Invalid mapping metadata." },
        { "source id null", presetWith (R"("revision":1,"sourcePresetId":null,)"), "Invalid mapping metadata." },
        { "ten notes", presetWith (R"("revision":1,)", nineNotes + R"(,"extra":1)"),
          "A mapping must contain exactly nine drum classes." },
        { "eight notes", presetWith (R"("revision":1,)", nineNotes.upToLastOccurrenceOf (",", false, false)),
          "A mapping must contain exactly nine drum classes." },
        { "notes an array", R"({"id":"user.a","name":"K","revision":1,"notes":[1,2,3,4,5,6,7,8,9]})",
          "A mapping must contain exactly nine drum classes." },
        { "note 128", presetWith (R"("revision":1,)", nineNotes.replace ("\"ride\":51", "\"ride\":128")),
          "Invalid MIDI note for ride" },
        { "note -1", presetWith (R"("revision":1,)", nineNotes.replace ("\"kick\":36", "\"kick\":-1")),
          "Invalid MIDI note for kick" },
        { "a key taken by another", presetWith (R"("revision":1,)", nineNotes.replace ("\"crash\"", "\"china\"")),
          "Invalid MIDI note for crash" },
        { "name only blanks", R"({"id":"user.a","name":"  ","revision":1,"notes":{)" + nineNotes + "}}",
          "A mapping name is required." },
    };

    for (const auto& c : cases)
    {
        Mapping m;
        const auto result = readMapping (c.json, m);
        // A successful result has an empty error message, so one comparison serves both the rows
        // that read and those that fail.
        EXPECT_EQ (result.getErrorMessage(), c.error) << c.what;
    }

    Mapping m;
    // Relies on the complete preset staying the first row of the table.
    ASSERT_TRUE (readMapping (cases[0].json, m).wasOk());
    EXPECT_EQ (m.name, "Kit") << "names are kept trimmed";
    EXPECT_EQ (m.revision, 3);
    EXPECT_EQ (m.sourcePresetId, "builtin.bfd3");
    EXPECT_FALSE (m.builtIn);
}

TEST (DrumMappingJson, WritesPresetObjectsInKeyOrderAndReadsThemBack)
{
    Mapping m;
    m.id = "user.0123";
    m.name = "Kit \xe2\x80\x93 \"Live\"";
    // Nine different values, so two notes swapped on the way out or back would show; 127 is the
    // highest note accepted.
    m.notes = { 1, 2, 3, 4, 5, 6, 7, 8, 127 };
    m.revision = 7;
    // The line break has to be written as an escape: a raw one would leave a lone LF in the file
    // text and fail the line-ending check below.
    m.description = "Line one\nline two";

    const auto text = singleLineText (MappingToVar (m));
    EXPECT_TRUE (text.startsWith (R"({"id": "user.0123", "name": )")) << text;
    EXPECT_FALSE (text.contains ("sourcePresetId")) << "empty texts are left out";
    EXPECT_TRUE (text.contains (R"("notes": {"kick": 1, "snare": 2, "closed_hi_hat": 3, "open_hi_hat": 4, )"
                                R"("low_tom": 5, "mid_tom": 6, "high_tom": 7, "crash": 8, "ride": 127})"))
        << text;

    const auto file = multiLineText (PresetFileToVar (m));
    EXPECT_TRUE (file.contains ("\r\n"));
    EXPECT_FALSE (file.replace ("\r\n", "").containsChar ('\n')) << "every line ends in CR LF";

    Mapping back;
    // Starts at the opposite of the expected value, so the check below passes only if the reader
    // sets it.
    auto content = PresetFileContent::ignored;
    ASSERT_TRUE (readPresetFileText (file, back, content).wasOk());
    EXPECT_EQ (content, PresetFileContent::preset);
    EXPECT_TRUE (equalInContent (m, back));
}

// The clef is U+1D11E. Less 0x10000 that leaves 0xD11E, whose upper bits give the half d834 and
// whose lower ten bits give dd1e, the pair used in the import text below.
TEST (DrumMappingJson, NamesWithCharactersBeyondTheBasicPlaneReadBackAsWritten)
{
    // A G clef and a drum, outside the 16-bit range: JSON writes each as an escaped pair of halves.
    const auto clef = juce::String::fromUTF8 ("Kit \xf0\x9d\x84\x9e");
    const auto drum = juce::String::fromUTF8 ("\xf0\x9f\xa5\x81 Live");

    Mapping m;
    m.id = "user.0123";
    m.name = toStd (clef);
    m.description = toStd (drum);

    Mapping back;
    auto content = PresetFileContent::ignored;
    ASSERT_TRUE (readPresetFileText (multiLineText (PresetFileToVar (m)), back, content).wasOk());
    EXPECT_EQ (toJuce (back.name), clef);
    EXPECT_EQ (toJuce (back.description), drum);
    EXPECT_TRUE (equalInContent (m, back));

    // An import text written by another program; an escaped backslash before "u" is no escape, and a
    // half without its partner reads as the replacement character.
    std::vector<Mapping> presets;
    // In a raw literal the backslashes reach the JSON unchanged. The description therefore holds
    // an escaped backslash followed by plain ud834, then a low half alone, then a high half
    // followed by x. The replace swaps the quoted name for one ending in a complete pair.
    const auto import = presetWith (R"("revision":1,"description":"\\ud834 \udd1e \ud834x",)")
                            .replace ("\" Kit \"", R"("Kit \ud834\udd1e")");
    ASSERT_TRUE (readImportText (R"({"schemaVersion":1,"preset":)" + import + "}", presets).wasOk());
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (toJuce (presets[0].name), clef);
    EXPECT_EQ (toJuce (presets[0].description), juce::String::fromUTF8 ("\\ud834 \xef\xbf\xbd \xef\xbf\xbdx"));
}

TEST (DrumMappingJson, PresetFilesOfOtherSchemasOrLayoutsAreRefusedOrSkipped)
{
    struct Case
    {
        juce::String text;
        juce::String error;
        PresetFileContent content;
    };
    // Only a userPresets text whose activeByProduct is an object is skipped without error; with an
    // array there it is read as a preset and refused. Number limits sit on both sides of a
    // boundary: eighteen digits and a nine-digit exponent get as far as the revision check, while
    // twenty digits and a ten-digit exponent are refused earlier. Names holding 1e4294967301 or -x
    // show that quoted text is exempt. The 145 is 0xC1, or 193, less 48 for the character 0.
    const Case cases[] = {
        { R"({"schemaVersion":2,"preset":{}})", "Unsupported mapping schema.", PresetFileContent::preset },
        { R"({"schemaVersion":"1","preset":{}})", "Unsupported mapping schema.", PresetFileContent::preset },
        { R"({"preset":{}})", "Unsupported mapping schema.", PresetFileContent::preset },
        { R"({"schemaVersion":1,"userPresets":[],"activeByProduct":{}})", {}, PresetFileContent::ignored },
        { R"({"schemaVersion":1,"userPresets":[],"activeByProduct":[]})", "Invalid mapping identity.",
          PresetFileContent::preset },
        { juce::String::repeatedString ("[", 100000), "The mapping text is nested too deeply.",
          PresetFileContent::preset },
        // 2^64 + 5 would wrap around to a revision of 5 in the parser.
        { R"({"schemaVersion":1,"preset":{"id":"user.a","name":"K","revision":18446744073709551621}})",
          "The mapping text holds a number too long to read.", PresetFileContent::preset },
        { R"({"schemaVersion":1,"preset":{"id":"user.a","name":"K [x] {y}","revision":123456789012345678}})",
          "Invalid mapping revision.", PresetFileContent::preset },
        // The parser reads an exponent into 32 bits, where ten digits overflow.
        { R"({"schemaVersion":1,"preset":{"id":"user.a","name":"K","revision":1e+4294967301}})",
          "The mapping text holds a number too long to read.", PresetFileContent::preset },
        { R"({"schemaVersion":1,"preset":{"id":"user.a","name":"K 1e4294967301","revision":1E-123456789}})",
          "Invalid mapping revision.", PresetFileContent::preset },
        // After a minus sign the parser takes any character for a digit: "-\u00c1" would start at 145.
        { juce::String::fromUTF8 ("[-\xc3\x81" "533333333333333333]"), "The mapping text holds a minus sign that is not a number's.",
          PresetFileContent::preset },
        { R"({"schemaVersion":1,"preset":{"id":"user.a","name":"K -x","revision":-5}})", "Invalid mapping revision.",
          PresetFileContent::preset },
    };
    for (const auto& c : cases)
    {
        Mapping m;
        auto content = PresetFileContent::preset;
        // The excerpt keeps the row of 100000 brackets from flooding a failure message.
        EXPECT_EQ (readPresetFileText (c.text, m, content).getErrorMessage(), c.error) << c.text.substring (0, 60);
        EXPECT_EQ (content, c.content) << c.text.substring (0, 60);
    }
}

TEST (DrumMappingJson, FileNamesDropReservedCharactersAndKeepTo128Characters)
{
    const auto longName = juce::String::repeatedString ("a", 200);
    // 153 characters with the last dot near the end: the tail .v2 is kept and the b's are cut to
    // 125, making 128 again.
    const auto dotted = juce::String::repeatedString ("b", 150) + ".v2";
    // Also 153 characters, but the last dot is 53 from the end, so the name is simply cut at 128,
    // leaving 25 of the d's.
    const auto dottedEarly = juce::String::repeatedString ("c", 100) + ".v2" + juce::String::repeatedString ("d", 50);
    struct Case
    {
        juce::String name, file;
    };
    // The limit of 128 applies before .json is added. Reserved characters vanish without a
    // substitute, and a name made up only of them falls back to Drum mapping. The dash literals
    // are split because a hex escape would otherwise swallow the digits 80 after it.
    const Case cases[] = {
        { "Kit: Live", "Kit Live.json" },
        { "\"#@,;:<>*^|?\\/", "Drum mapping.json" },
        { juce::String::fromUTF8 ("Abbey Road 50s\xe2\x80\x93" "80s"),
          juce::String::fromUTF8 ("Abbey Road 50s\xe2\x80\x93" "80s.json") },
        { longName, juce::String::repeatedString ("a", 128) + ".json" },
        { dotted, juce::String::repeatedString ("b", 125) + ".v2.json" },
        { dottedEarly, dottedEarly.substring (0, 128) + ".json" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (fileNameForPresetName (c.name), c.file) << c.name;
}

TEST (DrumMappingJson, FuzzFindingsAreRefusedWithAReason)
{
    struct Case
    {
        const char* file;
        juce::String error;
    };
    for (const auto& c : { Case { "drum_mapping-long-integer-wraps.json", "The mapping text holds a number too long to read." },
                           Case { "drum_mapping-exponent-overflows.json", "The mapping text holds a number too long to read." },
                           Case { "drum_mapping-minus-before-a-letter.json", "The mapping text holds a minus sign that is not a number's." } })
    {
        const auto text = lyrevale::test::getFixtureDir().getChildFile ("fuzz-regressions").getChildFile (c.file).loadFileAsString();
        // loadFileAsString gives an empty string for a file it cannot open, so a missing fixture
        // stops here under its own name.
        ASSERT_TRUE (text.isNotEmpty()) << c.file;
        Mapping m;
        auto content = PresetFileContent::preset;
        EXPECT_EQ (readPresetFileText (text, m, content).getErrorMessage(), c.error) << c.file;
        std::vector<Mapping> presets;
        // Both entry points must refuse the text with the same reason, so a check on the raw text
        // has to cover imports as well as preset files.
        EXPECT_EQ (readImportText (text, presets).getErrorMessage(), c.error) << c.file;
    }
}
