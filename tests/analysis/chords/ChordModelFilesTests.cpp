/*
 * Checks the binary and text forms of chord model files, both by writing and reading back and by
 * parsing damaged images. Bytes builds such images field by field, parse runs one through the
 * reader with its messages captured, and expectSameMixture compares mixtures value by value. A
 * ChordModels image nests three levels: a file head with optional feature settings, a block per
 * model set, and a record per mixture. Refused files are expected to leave no sets, unchanged
 * parameters and a fixed message.
 */
#include "analysis/chords/ChordModelFiles.h"
#include "analysis/chords/ChordModelFixtures.h"
#include "analysis/chords/memstream.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>

namespace
{
/** Little-endian bytes of a model file, put together field by field. */
struct Bytes
{
    // Grows at the end with each call. The methods return the object itself, so a whole image can
    // be written as one chain in file order.
    std::string data;

    // The size is passed separately because fields hold NUL bytes. For the magic "ChordModels" a
    // size of 12 takes in the closing NUL of the literal, which is part of the magic.
    Bytes& text (const char* s, size_t size)
    {
        data.append (s, size);
        return *this;
    }
    // Puts the low byte first. Negative numbers keep their two's complement bits, so -1 becomes ff
    // ff, which the cases with negative counts depend on.
    Bytes& int16 (int v)
    {
        data += (char) (v & 0xff);
        data += (char) ((v >> 8) & 0xff);
        return *this;
    }
    // Copies the bytes as the machine holds them, so the image is little-endian on a little-endian
    // machine.
    Bytes& doubles (std::initializer_list<double> values)
    {
        for (double v : values)
            data.append (reinterpret_cast<const char*> (&v), 8);
        return *this;
    }
    Bytes& raw (const std::string& more)
    {
        data += more;
        return *this;
    }
};

// A failed write is recorded against the calling test, which then goes on with the bytes written
// so far.
std::string writtenRecord (const GaussianMixtureDiagonal& mixture)
{
    std::ostringstream out (std::ios::binary);
    EXPECT_TRUE (writeGmm (out, mixture));
    return out.str();
}

std::string writtenBlock (const GmmModelSet& set)
{
    std::ostringstream out (std::ios::binary);
    EXPECT_TRUE (writeGmmModels (out, set));
    return out.str();
}

/** A version-2 "ChordModels" image of the given sets with a default header that counts them. */
std::string chordModelsImage (const std::vector<GmmModelSet>& sets)
{
    ChordFeatureParams params;
    // In version 2 the reader takes the number of sets from this field, so it has to match the
    // blocks appended below.
    params.numSubBands = (std::int32_t) sets.size();
    const auto header = params.toBytes();

    Bytes b;
    b.text ("ChordModels", 12).int16 (2).int16 (192).text (reinterpret_cast<const char*> (header.data()), 192);
    for (const auto& set : sets)
        b.raw (writtenBlock (set));
    return b.data;
}

struct ParseResult
{
    bool ok;
    std::vector<GmmModelSet> sets;
    ChordFeatureParams params;
    std::string output;
};

// The starting parameters are taken by value and parsed in the result. A caller keeps its own copy
// and can compare the bytes to see whether a refused file changed anything.
ParseResult parse (const std::string& image, ChordFeatureParams params = {})
{
    // Has to exist before the parser runs, or its messages would not reach the output field.
    lyrevale::test::StandardStreamCapture capture;
    ParseResult result { false, {}, params, {} };
    memstream in (image.data(), image.size());
    result.ok = parseChordModels (in, result.params, result.sets);
    result.output = capture.getOutput();
    return result;
}

// The values are compared exactly. componentFactors, inverseVariance and normalizer have no place
// in a binary record, so comparing them shows that a reader derives them again from the weights,
// means and variances it has read.
void expectSameMixture (const GaussianMixtureDiagonal& read, const GaussianMixtureDiagonal& written)
{
    EXPECT_EQ (read.name, written.name);
    EXPECT_EQ (read.numComponents, written.numComponents);
    EXPECT_EQ (read.weights, written.weights);
    EXPECT_EQ (read.componentFactors, written.componentFactors);
    ASSERT_EQ (read.components.size(), written.components.size());
    for (size_t k = 0; k < read.components.size(); ++k)
    {
        EXPECT_EQ (read.components[k].dimension, written.components[k].dimension);
        EXPECT_EQ (read.components[k].mean, written.components[k].mean);
        EXPECT_EQ (read.components[k].variance, written.components[k].variance);
        EXPECT_EQ (read.components[k].inverseVariance, written.components[k].inverseVariance);
        EXPECT_EQ (read.components[k].normalizer, written.components[k].normalizer);
    }
}
} // namespace

TEST (ChordModelFiles, RecordsHaveTheirFixedLayout)
{
    const auto mixture = chord_model_fixtures::makeMixture ("maj13", 3, 12, 1);
    const auto record = writtenRecord (*mixture);

    // The 23 bytes are 4 of magic, 15 of name and two 16-bit numbers. A component of 12 dimensions
    // takes 8 for its weight, 2 for the dimension and 2 * 12 * 8 = 192 for means and variances,
    // together 202. Three components make 629 bytes.
    EXPECT_EQ (record.size(), 23u + 202u * 3u);
    EXPECT_EQ (record.substr (0, 4), std::string ("GMM\0", 4));
    EXPECT_EQ (record.substr (4, 15), std::string ("maj13\0\0\0\0\0\0\0\0\0\0", 15));
    // The component count 3, low byte first, followed by a second 16-bit number that is 1.
    EXPECT_EQ (record.substr (19, 4), std::string ("\3\0\1\0", 4));

    double firstWeight = 0.0;
    std::memcpy (&firstWeight, record.data() + 23, 8);
    EXPECT_EQ (firstWeight, mixture->weights[0]);
    // The weights of all three components stand together in 24 bytes, so the first component
    // starts at byte 47 with its dimension, 12.
    EXPECT_EQ (record.substr (23 + 24, 2), std::string ("\x0c\0", 2));

    // Twenty letters are cut to fifteen. They fill the field completely, so no closing NUL is
    // stored.
    auto longName = chord_model_fixtures::makeMixture ("abcdefghijklmnopqrst", 1, 12, 2);
    EXPECT_EQ (writtenRecord (*longName).substr (4, 15), "abcdefghijklmno");

    const auto block = writtenBlock (chord_model_fixtures::makeModelSet ({ "maj", "min" }, 2, 3));
    EXPECT_EQ (block.substr (0, 15), std::string ("GMM Models\0\1\0\2\0", 15));
    // The block head takes 11 bytes of magic with its NUL, 2 of version and 2 of record count. Two
    // records of 23 + 404 = 427 bytes bring the block to 869.
    EXPECT_EQ (block.size(), 15u + 2u * (23u + 202u * 2u));
}

TEST (ChordModelFiles, ChordModelsFileHasItsHeadAndReadsBack)
{
    lyrevale::test::TemporaryFolder folder;
    const auto path = (folder / "models.bin").getFullPathName().toStdString();
    // The sets share their names but use different seeds, so sets read back in the wrong order
    // would be noticed.
    const std::vector<GmmModelSet> sets { chord_model_fixtures::makeModelSet ({ "7", "maj/3", "min" }, 4, 10),
                                          chord_model_fixtures::makeModelSet ({ "7", "maj/3", "min" }, 4, 20) };
    ChordFeatureParams params;
    params.numSubBands = 2;
    params.cq_maxFreq = 4186.009f;

    ASSERT_TRUE (WriteChordModelsToBinaryFile (path, sets, params.toBytes()));

    juce::MemoryBlock file;
    ASSERT_TRUE ((folder / "models.bin").loadFileAsData (file));
    const std::string bytes (static_cast<const char*> (file.getData()), file.getSize());
    const auto header = params.toBytes();
    // The byte 0xc0 is 192, the header size. With 12 bytes of magic and two 16-bit numbers before
    // it the header starts at byte 16, and the first block follows at 16 + 192 = 208.
    EXPECT_EQ (bytes.substr (0, 16), std::string ("ChordModels\0\2\0\xc0\0", 16));
    EXPECT_EQ (bytes.substr (16, 192), std::string (reinterpret_cast<const char*> (header.data()), 192));
    EXPECT_EQ (bytes.substr (208), writtenBlock (sets[0]) + writtenBlock (sets[1]));

    std::vector<GmmModelSet> read;
    ChordFeatureParams readParams;
    ASSERT_TRUE (ReadChordModelsFromBinaryFile (path, read, readParams));
    // Comparing the serialised form covers the whole stored record of settings at once, including
    // any field this test does not set.
    EXPECT_EQ (readParams.toBytes(), params.toBytes());
    ASSERT_EQ (read.size(), 2u);
    for (size_t s = 0; s < 2; ++s)
    {
        ASSERT_EQ (read[s]->size(), 3u);
        for (size_t m = 0; m < 3; ++m)
            expectSameMixture (*(*read[s])[m], *(*sets[s])[m]);
    }
}

TEST (ChordModelFiles, ModelSetFileReadsBack)
{
    lyrevale::test::TemporaryFolder folder;
    const auto path = (folder / "set.gmm").getFullPathName().toStdString();
    const auto set = chord_model_fixtures::makeModelSet ({ "sus4", "hdim7" }, 6, 5);

    ASSERT_TRUE (WriteGmmModelsToBinaryFile (path, set));
    const auto read = ReadGmmModelsFromBinaryFile (path);
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->size(), 2u);
    // The second record is compared because it is found correctly only if the first one was read
    // to its exact end.
    expectSameMixture (*(*read)[1], *(*set)[1]);
}

TEST (ChordModelFiles, MissingFilesAreReported)
{
    lyrevale::test::TemporaryFolder folder;
    const auto path = (folder / "absent.bin").getFullPathName().toStdString();
    // One capture spans the three calls, so the expected text below also fixes the order and the
    // blank lines of the messages.
    lyrevale::test::StandardStreamCapture capture;

    std::vector<GmmModelSet> sets;
    ChordFeatureParams params;
    EXPECT_FALSE (ReadChordModelsFromBinaryFile (path, sets, params));
    EXPECT_EQ (ReadGmmModelsFromBinaryFile (path), nullptr);
    EXPECT_EQ (readGmmText (path), nullptr);

    EXPECT_EQ (capture.getOutput(), "\nERROR: ReadChordModelsFromBinaryFile file not found: " + path + "\n\n"
                                        + "\nERROR: ReadGmmModelsFromBinaryFile file not found: " + path + "\n\n"
                                        + "\nERROR: Model file not file: " + path + "\n\n");
}

TEST (ChordModelFiles, BadMagicsAndVersionsAreRefusedWithTheirMessages)
{
    const auto record = writtenRecord (*chord_model_fixtures::makeMixture ("maj", 1, 12, 1));
    // Both heads keep their closing NUL, since the readers compare it too: a different twelfth
    // byte is refused like a wrong magic.
    const auto head = std::string ("ChordModels\0", 12);
    const auto blockHead = std::string ("GMM Models\0", 11);
    const char* const notChordModels = "ERROR: File is not a Chord Model file\n";
    const char* const unrecognised = "ERROR: Chord Model file has unrecognized file format\n";
    const char* const notGmm = "ERROR: File is not a GMM file\n";
    const char* const badSetVersion = "ERROR: GMM Model file has unrecognized file format\n";
    const char* const readingGmm = "\nERROR: LoadBinaryModels reading Gmm\n\n";

    struct Case
    {
        const char* what;
        std::string image;
        std::string output;
    };
    // The number after the version is the set count in version 1 and the header size in version 2.
    // So 11 is refused as a count in one case, and 193 in another as one byte more than the
    // 192-byte record. The last case prints two messages, first the one about the record itself
    // and then the one from LoadBinaryModels.
    const Case cases[] = {
        { "another magic", Bytes().text ("ChordModelz\0", 12).int16 (1).int16 (0).data, notChordModels },
        { "magic without its NUL", Bytes().text ("ChordModelsX", 12).int16 (1).int16 (0).data, notChordModels },
        { "empty file", "", notChordModels },
        { "version 3", Bytes().raw (head).int16 (3).int16 (0).data, unrecognised },
        { "version 0", Bytes().raw (head).int16 (0).int16 (0).data, unrecognised },
        { "version -1", Bytes().raw (head).int16 (-1).data, unrecognised },
        { "header larger than the record", Bytes().raw (head).int16 (2).int16 (193).raw (std::string (193, '\0')).data,
          unrecognised },
        { "negative header size", Bytes().raw (head).int16 (2).int16 (-4).data, unrecognised },
        { "more sets than weights", Bytes().raw (head).int16 (1).int16 (11).raw (std::string (11 * 15, '\0')).data,
          unrecognised },
        { "block magic", Bytes().raw (head).int16 (1).int16 (1).text ("GMM Model\0\0", 11).int16 (1).int16 (0).data,
          notGmm },
        { "block version 2", Bytes().raw (head).int16 (1).int16 (1).raw (blockHead).int16 (2).int16 (0).data,
          badSetVersion },
        { "negative record count", Bytes().raw (head).int16 (1).int16 (1).raw (blockHead).int16 (1).int16 (-1).data,
          badSetVersion },
        { "record magic",
          Bytes().raw (head).int16 (1).int16 (1).raw (blockHead).int16 (1).int16 (1).text ("GMX\0", 4).raw (record.substr (4)).data,
          std::string (notGmm) + readingGmm },
    };

    for (const auto& c : cases)
    {
        // Starts from settings with a band count of 4, so the comparison at the end of the loop
        // shows whether a refused file wrote into the caller's parameters.
        ChordFeatureParams before;
        before.numSubBands = 4;
        const auto result = parse (c.image, before);
        EXPECT_FALSE (result.ok) << c.what;
        EXPECT_EQ (result.output, c.output) << c.what;
        EXPECT_TRUE (result.sets.empty()) << c.what;
        EXPECT_EQ (result.params.toBytes(), before.toBytes()) << c.what;
    }
}

TEST (ChordModelFiles, EmptyAndCountlessFilesParseWithoutSets)
{
    ChordFeatureParams before;
    before.sampleRate = 8000;

    // Version 1 carries a set count and no settings, so the parameters come back exactly as they
    // went in.
    const auto version1 = parse (Bytes().text ("ChordModels", 12).int16 (1).int16 (0).data, before);
    EXPECT_TRUE (version1.ok);
    EXPECT_TRUE (version1.sets.empty());
    EXPECT_EQ (version1.params.toBytes(), before.toBytes());

    // A count of 0 or less reads no set and is not an error in version 2. The settings of the
    // header are taken over all the same, which the verbose flag shows.
    for (int count : { 0, -3 })
    {
        ChordFeatureParams header;
        header.numSubBands = count;
        header.verbose = false;
        const auto bytes = header.toBytes();
        const auto result = parse (Bytes().text ("ChordModels", 12).int16 (2).int16 (192)
                                       .text (reinterpret_cast<const char*> (bytes.data()), 192).data, before);
        EXPECT_TRUE (result.ok) << count;
        EXPECT_TRUE (result.sets.empty()) << count;
        EXPECT_FALSE (result.params.verbose) << count;
    }
}

TEST (ChordModelFiles, ShortHeaderKeepsTheRestOfTheRecordAndItsSetCount)
{
    const auto set = chord_model_fixtures::makeModelSet ({ "maj" }, 1, 4);
    ChordFeatureParams header;
    header.sampleRate = 22050;
    const auto bytes = header.toBytes();

    ChordFeatureParams before;
    before.numSubBands = 1; // the count a 40-byte header does not reach
    before.verbose = false;
    // The 40 bytes replace the start of the record, the sample rate among them. Fields beyond them
    // keep what the caller passed in, so the set count of 1 comes from before and exactly one
    // block is read.
    const auto result = parse (Bytes().text ("ChordModels", 12).int16 (2).int16 (40)
                                   .text (reinterpret_cast<const char*> (bytes.data()), 40).raw (writtenBlock (set)).data,
                               before);

    ASSERT_TRUE (result.ok) << result.output;
    EXPECT_EQ (result.sets.size(), 1u);
    EXPECT_EQ (result.params.sampleRate, 22050);
    EXPECT_FALSE (result.params.verbose);
}

TEST (ChordModelFiles, HeadersWithFeatureSettingsNoAnalysisCanUseAreRefused)
{
    // Such settings ran the chord analysis out of memory, kept it busy for good or gave chords at
    // times that are no numbers.
    const auto set = chord_model_fixtures::makeModelSet ({ "maj" }, 1, 4);
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* what;
        // Changes one setting of an otherwise usable header, so the outcome of a case can be
        // traced to that setting.
        std::function<void (ChordFeatureParams&)> damage;
        bool refused;
    };
    const Case cases[] = {
        { "lowest frequency no number", [nan] (ChordFeatureParams& p) { p.cq_minFreq = nan; }, true },
        { "highest frequency infinite", [] (ChordFeatureParams& p) { p.cq_maxFreq = HUGE_VALF; }, true },
        { "background threshold no number", [nan] (ChordFeatureParams& p) { p.subtractBgMinThreshold = nan; }, true },
        { "band weight no number", [] (ChordFeatureParams& p) { p.bandScoreWeights[0] = std::nan (""); }, true },
        { "beat neighbourhood no number", [nan] (ChordFeatureParams& p) { p.beatsync_neighborhood = nan; }, true },
        { "tuning band no number", [] (ChordFeatureParams& p) { p.tuningMaxFreq = std::nan (""); }, true },
        { "sample rate 0", [] (ChordFeatureParams& p) { p.sampleRate = 0; }, true },
        { "negative sample rate", [] (ChordFeatureParams& p) { p.sampleRate = -5; }, true },
        { "hop of 2^30 samples", [] (ChordFeatureParams& p) { p.cq_nhop = 1 << 30; }, true },
        { "100000 bins per octave", [] (ChordFeatureParams& p) { p.cq_bpo = 100000; }, true },
        // The set count is the low half of the band count; the analysis takes the whole of it, and
        // then had no band for some sets and found no chord at all, which it reported as done.
        { "band count 0x10001", [] (ChordFeatureParams& p) { p.numSubBands = 0x10001; }, true },
        { "band count -65535", [] (ChordFeatureParams& p) { p.numSubBands = -65535; }, true },
        // Left for the analysis to fill in with its own values.
        { "hop 0", [] (ChordFeatureParams& p) { p.cq_nhop = 0; }, false },
        { "bins per octave 0", [] (ChordFeatureParams& p) { p.cq_bpo = 0; }, false },
        { "lowest frequency 0", [] (ChordFeatureParams& p) { p.cq_minFreq = 0.0f; }, false },
        { "sample rate 22050", [] (ChordFeatureParams& p) { p.sampleRate = 22050; }, false },
    };

    for (const auto& c : cases)
    {
        ChordFeatureParams header;
        // Set before the damage so that the band count cases can replace it. Both 0x10001 and
        // -65535 have a low half of 1, which matches the single block in the image, so a check of
        // that half alone would accept them.
        header.numSubBands = 1;
        c.damage (header);
        const auto bytes = header.toBytes();
        const auto image = Bytes().text ("ChordModels", 12).int16 (2).int16 (192)
                               .text (reinterpret_cast<const char*> (bytes.data()), 192).raw (writtenBlock (set)).data;

        ChordFeatureParams before;
        before.verbose = false;
        const auto result = parse (image, before);
        if (c.refused)
        {
            // The image holds a complete block, so the refusal is due to the settings and not to
            // missing data.
            EXPECT_FALSE (result.ok) << c.what;
            EXPECT_TRUE (result.sets.empty()) << c.what;
            EXPECT_EQ (result.params.toBytes(), before.toBytes()) << c.what;
            // Compared as a whole, so one message is expected and no further ones from reading the
            // sets.
            EXPECT_EQ (result.output, "ERROR: Chord Model file has invalid feature settings\n") << c.what;
        }
        else
        {
            EXPECT_TRUE (result.ok) << c.what << ": " << result.output;
            EXPECT_EQ (result.sets.size(), 1u) << c.what;
        }
    }
}

TEST (ChordModelFiles, RecordNamesComeFromTheFifteenByteField)
{
    // Byte 19 is the first one after the magic and the name field. What follows is a valid rest of
    // a record that can be put behind any name.
    const auto body = writtenRecord (*chord_model_fixtures::makeMixture ("x", 1, 12, 1)).substr (19);
    struct Case
    {
        std::string field;
        std::string name;
    };
    // The name ends at the first NUL or after fifteen bytes, so a full field needs no NUL and
    // whatever stands behind one is dropped. An empty name is read as N. The explicit length of 15
    // keeps the bytes after the NUL in the test string.
    const Case cases[] = {
        { "fifteen_chars_x", "fifteen_chars_x" },
        { std::string (15, '\0'), "N" },
        { std::string ("min/b3\0garbage!", 15), "min/b3" },
    };

    for (const auto& c : cases)
    {
        const auto block = Bytes().text ("GMM Models", 11).int16 (1).int16 (1).text ("GMM", 4).raw (c.field).raw (body).data;
        memstream in (block.data(), block.size());
        const auto set = LoadBinaryModels (in);
        ASSERT_NE (set, nullptr);
        EXPECT_EQ (set->front()->name, c.name);
    }
}

TEST (ChordModelFiles, RecordsWithImpossibleSizesOrValuesAreRefused)
{
    // Block head for one record, then the magic and name of that record. The cases continue with
    // the component count, the second number, the weights and, for each component, its dimension,
    // means and variances.
    const auto head = Bytes().text ("GMM Models", 11).int16 (1).int16 (1).text ("GMM", 4).text ("maj\0\0\0\0\0\0\0\0\0\0\0\0", 15).data;
    struct Case
    {
        const char* what;
        std::string block;
        const char* message;
    };
    // Negative sizes and components of different dimension are invalid in themselves. A count of
    // 30000 or a dimension of 32000 is possible as a number but needs more bytes than are left:
    // 30000 weights take 240000 bytes and 8 are there. Weights, means and variances must be
    // finite, and a variance must also be above 0, because its inverse is used.
    const Case cases[] = {
        { "negative K", Bytes().raw (head).int16 (-2).int16 (1).data, "ERROR: GMM record has invalid sizes\n" },
        { "negative dimension", Bytes().raw (head).int16 (1).int16 (1).doubles ({ 1.0 }).int16 (-1).data,
          "ERROR: GMM record has invalid sizes\n" },
        { "dimensions differ",
          Bytes().raw (head).int16 (2).int16 (1).doubles ({ 0.5, 0.5 }).int16 (1).doubles ({ 0.0, 1.0 }).int16 (2)
              .doubles ({ 0.0, 0.0, 1.0, 1.0 }).data,
          "ERROR: GMM record has invalid sizes\n" },
        { "K beyond the file", Bytes().raw (head).int16 (30000).int16 (1).doubles ({ 1.0 }).data,
          "ERROR: GMM file is truncated\n" },
        { "dimension beyond the file", Bytes().raw (head).int16 (1).int16 (1).doubles ({ 1.0 }).int16 (32000).doubles ({ 0.0 }).data,
          "ERROR: GMM file is truncated\n" },
        { "zero variance", Bytes().raw (head).int16 (1).int16 (1).doubles ({ 1.0 }).int16 (2).doubles ({ 0.0, 0.0, 1.0, 0.0 }).data,
          "ERROR: GMM record has invalid values\n" },
        { "negative variance", Bytes().raw (head).int16 (1).int16 (1).doubles ({ 1.0 }).int16 (1).doubles ({ 0.0, -0.5 }).data,
          "ERROR: GMM record has invalid values\n" },
        { "variance no number", Bytes().raw (head).int16 (1).int16 (1).doubles ({ 1.0 }).int16 (1).doubles ({ 0.0, std::nan ("") }).data,
          "ERROR: GMM record has invalid values\n" },
        { "infinite mean", Bytes().raw (head).int16 (1).int16 (1).doubles ({ 1.0 }).int16 (1).doubles ({ HUGE_VAL, 1.0 }).data,
          "ERROR: GMM record has invalid values\n" },
        { "weight no number", Bytes().raw (head).int16 (1).int16 (1).doubles ({ std::nan ("") }).int16 (1).doubles ({ 0.0, 1.0 }).data,
          "ERROR: GMM record has invalid values\n" },
    };

    for (const auto& c : cases)
    {
        // A new capture per case keeps the messages of earlier cases out of the comparison.
        lyrevale::test::StandardStreamCapture capture;
        memstream in (c.block.data(), c.block.size());
        EXPECT_EQ (LoadBinaryModels (in), nullptr) << c.what;
        EXPECT_EQ (capture.getOutput(), std::string (c.message) + "\nERROR: LoadBinaryModels reading Gmm\n\n") << c.what;
    }
}

TEST (ChordModelFiles, EveryTruncationIsAnErrorAndLeavesNothingLoaded)
{
    const auto image = chordModelsImage ({ chord_model_fixtures::makeModelSet ({ "maj", "min" }, 2, 7),
                                           chord_model_fixtures::makeModelSet ({ "maj", "min" }, 2, 9) });
    // The complete image has to parse first, otherwise the failures below could have a cause other
    // than the cut.
    ASSERT_TRUE (parse (image).ok);

    // The image has 208 + 2 * 869 = 1946 bytes, and each shorter length is tried, 0 included. From
    // 1077 bytes on the first set is complete, yet it must not be handed out when the second one
    // is cut short.
    for (size_t size = 0; size < image.size(); ++size)
    {
        ChordFeatureParams before;
        before.verbose = false;
        const auto result = parse (image.substr (0, size), before);

        EXPECT_FALSE (result.ok) << size;
        EXPECT_TRUE (result.sets.empty()) << size;
        EXPECT_EQ (result.params.toBytes(), before.toBytes()) << size;
        // Searches for the common start of the messages, since the text depends on the field in
        // which the cut falls.
        EXPECT_NE (result.output.find ("ERROR: "), std::string::npos) << size;
    }
}

TEST (ChordModelFiles, TextSetsNameTheirMixturesAfterTheColon)
{
    lyrevale::test::TemporaryFolder folder;
    // The second word of the second line is the number of mixtures. A mixture line gives the name,
    // the component count, the weights and, for each component, the dimension, a further number,
    // the means and the variances. So min7 has one component of weight 1.0 with the means 0.5 and
    // 0.25.
    const auto file = folder.write ("names.gmmtext",
                                    "any first line, skipped\nmodels 3\n"
                                    "band0:min7 1 1.0 2 1 0.5 0.25 0.01 0.02\n"
                                    "maj 1 1.0 2 1 0 0 1 1\n"
                                    "band2: 0 \n");
    const auto set = readGmmText (file.getFullPathName().toStdString());

    ASSERT_NE (set, nullptr);
    ASSERT_EQ (set->size(), 3u);
    EXPECT_EQ ((*set)[0]->name, "min7");
    EXPECT_EQ ((*set)[0]->components[0].mean, (std::vector<double> { 0.5, 0.25 }));
    EXPECT_EQ ((*set)[0]->components[0].variance, (std::vector<double> { 0.01, 0.02 }));
    // Without a colon the whole word is the name. With nothing behind the colon the name becomes
    // N, and a component count of 0 is accepted and leaves the mixture without components.
    EXPECT_EQ ((*set)[1]->name, "maj");
    EXPECT_EQ ((*set)[2]->name, "N");
    EXPECT_TRUE ((*set)[2]->components.empty());
}

TEST (ChordModelFiles, TextSetsWithoutACountAreEmptyAndBrokenOnesFail)
{
    lyrevale::test::TemporaryFolder folder;
    struct Case
    {
        const char* text;
        bool readable;
    };
    // Without a readable count the text is an empty set and not an error. Once a count has been
    // read, that many complete mixtures must follow, so a count of 99999999 with one mixture
    // behind it fails like a missing variance does.
    const Case cases[] = {
        { "", true },
        { "first line only\n", true },
        { "line\nword\n", true },
        { "line\nword none\n", true },
        { "line\nword 2\nband0:maj 1 1.0 1 1 0 1\n", false }, // the second mixture is missing
        { "line\nword 1\nband0:maj 1 1.0 1 1 0\n", false },  // its variance is missing
        { "line\nword 99999999\nband0:maj 0\n", false },
        // A variance not above 0 scored every frame as no number.
        { "line\nword 1\nband0:maj 1 1.0 1 1 0 0\n", false },
        { "line\nword 1\nband0:maj 1 1.0 2 1 0 0 1 -0.5\n", false },
    };

    for (const auto& c : cases)
    {
        const auto file = folder.write ("t.gmmtext", c.text);
        lyrevale::test::StandardStreamCapture capture;
        const auto set = readGmmText (file.getFullPathName().toStdString());
        if (c.readable)
        {
            // A null result stands for failure and an empty set for a file without mixtures, so
            // callers have to keep the two apart.
            ASSERT_NE (set, nullptr) << c.text;
            EXPECT_TRUE (set->empty()) << c.text;
        }
        else
        {
            EXPECT_EQ (set, nullptr) << c.text;
            EXPECT_NE (capture.getOutput().find ("ERROR: Model file is malformed: "), std::string::npos) << c.text;
        }
    }
}

TEST (ChordModelFiles, TextModelSetsReadBackAndAFailureEmptiesTheList)
{
    lyrevale::test::TemporaryFolder folder;
    const auto prefix = (folder / "band").getFullPathName().toStdString();
    const std::vector<GmmModelSet> sets { chord_model_fixtures::makeModelSet ({ "maj", "min/b3", "N" }, 3, 1),
                                          chord_model_fixtures::makeModelSet ({ "maj", "min/b3", "N" }, 3, 2) };
    // Writes one file per set, named by the prefix, the index from 0 and the extension. Inside,
    // the names carry the same band and index before a colon, which the reader strips again:
    // band1:min/b3 comes back as min/b3.
    ASSERT_TRUE (writeGmmTextModelSets (prefix, sets));
    EXPECT_TRUE ((folder / "band1.gmmtext").loadFileAsString().contains ("band1:min/b3"));

    std::vector<GmmModelSet> read;
    ASSERT_TRUE (readGmmTextModelSets (prefix, 2, read));
    ASSERT_EQ (read.size(), 2u);
    // The comparison is exact, so the text must hold enough digits for each double to come back
    // unchanged.
    for (size_t s = 0; s < 2; ++s)
        for (size_t m = 0; m < 3; ++m)
            expectSameMixture (*(*read[s])[m], *(*sets[s])[m]);

    lyrevale::test::StandardStreamCapture capture;
    // The third file, band2.gmmtext, does not exist. The list still holds the two sets of the call
    // above, and a failure has to empty it rather than leave old or partial sets for the caller.
    EXPECT_FALSE (readGmmTextModelSets (prefix, 3, read));
    EXPECT_TRUE (read.empty());
}
