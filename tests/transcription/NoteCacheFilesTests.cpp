/*
 * Checks how note lists and pitch spectra are stored in cache files, by comparing them byte for
 * byte and field for field with records built by hand. Small builders in the unnamed namespace lay
 * out each file version, and the tests then cut a record short or overwrite bytes at computed
 * offsets. Two sentinel readers fill the results with marker values before a read and check that a
 * refused file left them alone. Because the offsets are sums of field sizes, a change to a record
 * builder must be carried through to them.
 */
#include "transcription/NoteEventsCacheFile.h"
#include "transcription/PitchSpectrumCacheFile.h"

#include "support/DamagedFiles.h"
#include "support/LogCapture.h"
#include "support/PipeFiles.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace lyrevale::test;

namespace
{
// The tuples follow the order of a stored note, start and end first, while addEvent takes pitch
// and velocity first. Pitch stays an int here so that a test can pass one that doesn't fit in a
// byte. The onset is set through the reference addEvent returns.
NoteEventList::Ptr listOf (std::initializer_list<std::tuple<float, float, int, float, float>> notes)
{
    auto list = std::make_shared<NoteEventList>();
    for (const auto& [start, end, pitch, velocity, onset] : notes)
        list->addEvent (pitch, velocity, start, end).onsetProbability = onset;
    return list;
}

// Appends one stored note of 4 + 4 + 1 + 4 + 4 = 17 bytes. Start sits at offset 0 and end at
// offset 4, which the tests rely on when they overwrite a time.
ExpectedBytes& event (ExpectedBytes& bytes, float start, float end, uint8_t pitch, float velocity, float onset)
{
    return bytes.f32 (start).f32 (end).u8 (pitch).f32 (velocity).f32 (onset);
}

// Hand-made note records of each version: visible notes (1 event), hidden notes (none, or one at
// 3 s), threshold 0.3.
std::string noteRecord (int version, bool isDrum, bool withHiddenNote = false)
{
    ExpectedBytes bytes;
    bytes.text ("anot").u16 ((uint16_t) version);
    // The drum flag moves between versions: version 3 has it here, ahead of the separator, version
    // 2 as the last byte of the file, and version 1 has none, so isDrum changes nothing there.
    if (version == 3)
        bytes.u8 (isDrum ? 1 : 0);
    bytes.u8 (':').u8 ('9').i64 (1);
    event (bytes, 1.0f, 2.0f, 64, 0.5f, 0.75f);
    // The marker and count of the hidden list are written even when it is empty, so the list takes
    // 9 bytes without a note and 26 with one.
    bytes.u8 ('9').i64 (withHiddenNote ? 1 : 0);
    if (withHiddenNote)
        event (bytes, 3.0f, 4.0f, 65, 0.5f, 0.25f);
    bytes.f32 (0.3f);
    // A drum is marked with 7 rather than 1, so a reader that compared the flag with 1 would fail
    // the version 2 cases.
    if (version == 2)
        bytes.u8 (isDrum ? 7 : 0);
    return bytes.str();
}

// Adds up the identifier (4), version (2), drum flag (version 3 only), separator (1), marker with
// count (9) and one note (17). That makes 33 for versions 1 and 2 and 34 for version 3, which is
// also the offset of the hidden list's marker. It holds only for records with exactly one visible
// note.
constexpr size_t endOfVisibleNotes (int version)
{
    return 4 + 2 + (version == 3 ? 1 : 0) + 1 + 9 + 17;
}

// The values run row by row. Their number must equal rows times cols, since assign sets the size
// of data without looking at the two dimensions.
Block2d<float> spectrumOf (int rows, int cols, std::initializer_list<float> values)
{
    Block2d<float> block (rows, cols);
    block.data.assign (values);
    return block;
}

// A version 1 record with four float values. The shared header takes 22 bytes, so the type byte is
// at 22, the rows at 23, the columns at 27 and the values start at 35; the tests overwrite some of
// these by number.
std::string floatSpectrumRecord()
{
    ExpectedBytes bytes;
    bytes.text ("pspc").u16 (1).f32 (0.024f).f32 (27.5f).f32 (4186.0f).i32 (12).u8 (50).i32 (2).i32 (2).i32 (2);
    bytes.f32 (0.25f).f32 (0.5f).f32 (0.75f).f32 (1.0f);
    return bytes.str();
}

// Pairs a valid record with the function that reads it, so that one test body can run over both
// kinds of file. completePrefixes holds the lengths at which a shortened record still counts as
// readable; it stays empty where a shortened file must be refused.
struct CacheReader
{
    const char* name;
    std::string validBytes;
    std::set<size_t> completePrefixes;
    std::function<bool (const juce::File&)> readKeepingSentinels;
};

// Reads into results that already hold marker values. After a refusal the list must be the same
// object, which the pointer comparison shows, and must still have one note, which shows that
// nothing was appended to it in place. After a successful read nothing is checked here, so callers
// look at the values themselves.
bool readNotesKeepingSentinels (const juce::File& file)
{
    AAudioToPitch::OutputResults results;
    const auto sentinel = listOf ({ { 0.0f, 1.0f, 99, 1.0f, 1.0f } });
    results.notes = sentinel;
    results.amplitudeThreshold = 0.9f;
    const bool read = readNoteEventsFile (file, results);
    if (!read)
    {
        EXPECT_TRUE (results.notes == sentinel && results.hiddenNotes == nullptr && results.amplitudeThreshold == 0.9f
                     && !results.isDrum && sentinel->size() == 1);
    }
    return read;
}

// The spectrum counterpart: one value of 42 and four nines must survive a refused read. A reader
// that stored header fields before finding the damage further on would fail here.
bool readSpectrumKeepingSentinels (const juce::File& file)
{
    auto spectrum = spectrumOf (1, 1, { 42.0f });
    float a = 9, b = 9, c = 9;
    int32_t d = 9;
    const bool read = readPitchSpectrumCache (file, spectrum, a, b, c, d);
    if (!read)
    {
        EXPECT_TRUE (spectrum.data == std::vector<float> { 42.0f } && a == 9 && b == 9 && c == 9 && d == 9);
    }
    return read;
}

// Takes the bytes from the writer itself, leaving valid.pitches behind in the folder. The 2 x 3
// spectrum gives 22 + 10 + 8 + 6 = 46 bytes, with the rows at offset 32 and the columns at 36.
std::string writtenSpectrumRecord (const TemporaryFolder& folder)
{
    writePitchSpectrumCache (folder / "valid.pitches", spectrumOf (2, 3, { 0, 0.5f, 1, 0.25f, 0.75f, 0.1f }), 0.024f,
                             27.5f, 4186.0f, 12);
    return readFileBytes (folder / "valid.pitches");
}

// Every prefix from the end of the visible notes on: versions 1 and 3 keep those notes without the rest.
std::set<size_t> prefixesWithVisibleNotes (int version)
{
    std::set<size_t> lengths;
    for (auto length = endOfVisibleNotes (version); length < noteRecord (version, true).size(); ++length)
        lengths.insert (length);
    return lengths;
}

// Version 2 notes get no accepted prefixes: their hidden list is required and the drum flag is the
// very last byte, so even a cut of one byte must be refused.
std::vector<CacheReader> cacheReaders (const TemporaryFolder& folder)
{
    return {
        { "notes version 1", noteRecord (1, false), prefixesWithVisibleNotes (1), readNotesKeepingSentinels },
        { "notes version 2", noteRecord (2, true), {}, readNotesKeepingSentinels },
        { "notes version 3", noteRecord (3, true), prefixesWithVisibleNotes (3), readNotesKeepingSentinels },
        { "pitches version 1", floatSpectrumRecord(), {}, readSpectrumKeepingSentinels },
        { "pitches version 2", writtenSpectrumRecord (folder), {}, readSpectrumKeepingSentinels },
    };
}
} // namespace

TEST (PitchSpectrumCacheFile, SpectraAreStoredAtOneBytePerValue)
{
    TemporaryFolder folder;
    // The test doesn't create the pitch folder, so the writer has to.
    const auto file = folder / "pitch/Piano.pitches";
    const auto spectrum = spectrumOf (2, 3, { 0.5f, 1.7f, -0.2f, 1.0f, NAN, 0.0f });
    writePitchSpectrumCache (file, spectrum, 0.024f, 27.5f, 4186.0f, 12);

    ExpectedBytes expected;
    expected.text ("pspc").u16 (2).f32 (0.024f).f32 (27.5f).f32 (4186.0f).i32 (12).zeroTerminated ("SPECBYTES");
    // Values are limited to 0..1, scaled by 255 and cut down, not rounded: 0.5 gives 127.5 and is
    // stored as 127, 1.7 becomes 255 and -0.2 becomes 0. NAN is stored as 255.
    expected.i32 (2).i32 (3).u8 (127).u8 (255).u8 (0).u8 (255).u8 (255).u8 (0);
    EXPECT_EQ (readFileBytes (file), expected.str());

    Block2d<float> read;
    float secondsPerFrame = 0, lowest = 0, highest = 0;
    int32_t binsPerOctave = 0;
    // Starts as true so that the check below proves the reader clears it for a version it knows.
    bool newer = true;
    ASSERT_TRUE (readPitchSpectrumCache (file, read, secondsPerFrame, lowest, highest, binsPerOctave, &newer));
    EXPECT_FALSE (newer);
    EXPECT_EQ (read.rows, 2);
    EXPECT_EQ (read.cols, 3);
    // Storing loses precision: the 0.5 written above comes back as 127/255, about 0.498. The
    // header fields are floats and return exactly.
    EXPECT_FLOAT_EQ (read.at (0, 0), 127.0f / 255.0f);
    EXPECT_EQ (read.at (0, 1), 1.0f);
    EXPECT_EQ (read.at (0, 2), 0.0f);
    EXPECT_EQ (secondsPerFrame, 0.024f);
    EXPECT_EQ (lowest, 27.5f);
    EXPECT_EQ (highest, 4186.0f);
    EXPECT_EQ (binsPerOctave, 12);

    // A spectrum of no rows keeps its width and reads back empty.
    writePitchSpectrumCache (file, Block2d<float> (0, 88), 0, 0, 0, 0);
    // Header of 22 bytes, the zero-terminated tag of 10 and two sizes of 4 bytes each, with no
    // values after them.
    EXPECT_EQ (readFileBytes (file).size(), 22u + 10u + 8u);
    ASSERT_TRUE (readPitchSpectrumCache (file, read, secondsPerFrame, lowest, highest, binsPerOctave));
    EXPECT_TRUE (read.isEmpty());

    // Version 1 files of float values are still read.
    writeFileBytes (file, floatSpectrumRecord());
    ASSERT_TRUE (readPitchSpectrumCache (file, read, secondsPerFrame, lowest, highest, binsPerOctave));
    EXPECT_EQ (read.data, (std::vector<float> { 0.25f, 0.5f, 0.75f, 1.0f }));
}

// Refusals take different forms. A newer version or another kind of file returns false silently, a
// missing or shortened file returns false and logs, and an unexpected type byte in a version 1
// file throws, so a caller must be ready for the exception too.
TEST (PitchSpectrumCacheFile, OtherVersionsAndKindsAreRefused)
{
    TemporaryFolder folder;
    LogCapture log;
    const auto file = folder / "x.pitches";
    Block2d<float> read;
    float a = 0, b = 0, c = 0;
    int32_t d = 0;
    bool newer = false;

    writeFileBytes (file, ExpectedBytes().text ("pspc").u16 (3).str());
    EXPECT_FALSE (readPitchSpectrumCache (file, read, a, b, c, d, &newer));
    EXPECT_TRUE (newer);

    writeFileBytes (file, ExpectedBytes().text ("anot").u16 (2).str());
    EXPECT_FALSE (readPitchSpectrumCache (file, read, a, b, c, d, &newer));
    // The flag was left true by the read before, so this shows that each call sets it afresh. A
    // note file isn't a newer spectrum file.
    EXPECT_FALSE (newer);
    // Has to come before the missing file is read, because that read adds a line to the same log.
    EXPECT_TRUE (log.getLines().isEmpty()) << "wrong kinds and versions are not logged";

    EXPECT_FALSE (readPitchSpectrumCache (folder / "missing.pitches", read, a, b, c, d));
    EXPECT_TRUE (log.contains ("Error: ReadPitchSpectrum failed to read file: " + (folder / "missing.pitches").getFullPathName()));

    auto wrongType = floatSpectrumRecord();
    // Byte 22 is the type byte right after the header, where a valid record has 50.
    wrongType[22] = 51;
    writeFileBytes (file, wrongType);
    EXPECT_THROW (readPitchSpectrumCache (file, read, a, b, c, d), std::runtime_error);

    // Cut inside its rows.
    const auto written = writtenSpectrumRecord (folder);
    // Leaves four of the six values: the first row whole and one value of the second.
    writeFileBytes (file, written.substr (0, written.size() - 2));
    EXPECT_FALSE (readPitchSpectrumCache (file, read, a, b, c, d));
    EXPECT_TRUE (log.contains ("ERROR Reading ARA saved pitch data!"));
}

TEST (NoteEventsCacheFile, NoteFilesAreWrittenAsVersionThree)
{
    TemporaryFolder folder;
    const auto file = folder / "pitch/Vocals.notes";
    AAudioToPitch::OutputResults results;
    results.notes = listOf ({ { 1.0f, 2.0f, 64, 0.5f, 0.75f }, { 2.5f, 3.0f, 300, 1.0f, 1.0f } });
    results.amplitudeThreshold = 0.3f;
    results.isDrum = true;
    ASSERT_TRUE (WriteAllNoteEventsToFile (file, results));

    ExpectedBytes expected;
    expected.text ("anot").u16 (3).u8 (1).u8 (':').u8 ('9').i64 (2);
    event (expected, 1.0f, 2.0f, 64, 0.5f, 0.75f);
    // 300 - 256 = 44. The writer neither refuses nor limits a pitch that needs more than one byte.
    event (expected, 2.5f, 3.0f, 44, 1.0f, 1.0f); // pitch 300 keeps its low byte
    expected.u8 ('9').i64 (0).f32 (0.3f);
    EXPECT_EQ (readFileBytes (file), expected.str());

    AAudioToPitch::OutputResults read;
    bool newer = true;
    ASSERT_TRUE (readNoteEventsFile (file, read, &newer));
    EXPECT_FALSE (newer);
    EXPECT_TRUE (read.isDrum);
    EXPECT_EQ (read.amplitudeThreshold, 0.3f);
    ASSERT_NE (read.hiddenNotes, nullptr);
    EXPECT_EQ (read.hiddenNotes->size(), 0);
    ASSERT_EQ (read.notes->size(), 2);
    const auto& second = *read.notes->events[1];
    EXPECT_EQ (second.pitch, 44);
    EXPECT_EQ (second.startTime, 2.5f);
    EXPECT_EQ (second.onsetProbability, 1.0f);
    // Frames and pitch bends have no place in the record, so a note that was read back has a zero
    // frame and no bends.
    EXPECT_EQ (second.startFrame, 0);
    EXPECT_TRUE (second.pitchBends.empty());
}

TEST (NoteEventsCacheFile, EveryVersionReadsItsOwnLayout)
{
    TemporaryFolder folder;
    const auto file = folder / "old.notes";
    struct Case
    {
        const char* name;
        std::string bytes;
        bool isDrum;
        float threshold;
    };
    const Case cases[] = {
        { "version 1", noteRecord (1, false), false, 0.3f },
        { "version 1, visible notes only", noteRecord (1, false).substr (0, endOfVisibleNotes (1)), false, 0.9f },
        { "version 2", noteRecord (2, true), true, 0.3f },
        { "version 3", noteRecord (3, true), true, 0.3f },
        { "version 3, visible notes only", noteRecord (3, true).substr (0, endOfVisibleNotes (3)), true, 0.9f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFileBytes (file, c.bytes);
        AAudioToPitch::OutputResults results;
        results.amplitudeThreshold = 0.9f;
        // Version 1 stores no flag, so starting from true shows that the reader resets it to false
        // and doesn't just leave it.
        results.isDrum = true;
        ASSERT_TRUE (readNoteEventsFile (file, results));
        EXPECT_EQ (results.isDrum, c.isDrum);
        EXPECT_EQ (results.amplitudeThreshold, c.threshold);
        ASSERT_EQ (results.notes->size(), 1);
        EXPECT_EQ (results.notes->events[0]->pitch, 64);
        EXPECT_EQ (results.notes->events[0]->velocity, 0.5f);
        // A file without a hidden list gives an empty list, not a null pointer.
        ASSERT_NE (results.hiddenNotes, nullptr);
        EXPECT_EQ (results.hiddenNotes->size(), 0);
    }
}

TEST (NoteEventsCacheFile, ADamagedHiddenListKeepsTheVisibleNotesOfVersionsOneAndThree)
{
    // The visible notes are what the user sees and may have edited; only version 2 stores its
    // hidden list as a part it cannot do without.
    TemporaryFolder folder;
    LogCapture log;
    const auto file = folder / "damaged.notes";
    const auto nan = std::numeric_limits<float>::quiet_NaN();

    for (const int version : { 1, 2, 3 })
    {
        const auto whole = noteRecord (version, true, true);
        const auto hidden = endOfVisibleNotes (version);
        const std::pair<const char*, std::string> damages[] = {
            { "cut inside the hidden notes", whole.substr (0, hidden + 9 + 5) },
            { "cut before the threshold", whole.substr (0, hidden + 9 + 17) },
            { "another list marker", withValueAt (whole, hidden, (uint8_t) '8') },
            { "a hidden count beyond the file", withValueAt (whole, hidden + 1, (int64_t) 1 << 40) },
            { "a hidden start that is no number", withValueAt (whole, hidden + 9, nan) },
        };
        for (const auto& [what, bytes] : damages)
        {
            SCOPED_TRACE ("version " + std::to_string (version) + ", " + what);
            writeFileBytes (file, bytes);
            if (version == 2)
            {
                // For version 2 the same damage refuses the whole file, and the helper also checks
                // that the earlier results stay in place.
                EXPECT_FALSE (readNotesKeepingSentinels (file));
                continue;
            }
            AAudioToPitch::OutputResults results;
            results.amplitudeThreshold = 0.9f;
            ASSERT_TRUE (readNoteEventsFile (file, results));
            ASSERT_NE (results.notes, nullptr);
            ASSERT_EQ (results.notes->size(), 1);
            EXPECT_EQ (results.notes->events[0]->pitch, 64);
            ASSERT_NE (results.hiddenNotes, nullptr);
            EXPECT_EQ (results.hiddenNotes->size(), 0);
            EXPECT_EQ (results.amplitudeThreshold, 0.9f) << "the threshold after the hidden notes is not trusted";
            EXPECT_EQ (results.isDrum, version == 3);
        }

        // The undamaged record must deliver its hidden note and threshold, otherwise the cases
        // above would also pass with a reader that always ignored them.
        SCOPED_TRACE ("version " + std::to_string (version) + ", whole");
        writeFileBytes (file, whole);
        AAudioToPitch::OutputResults results;
        ASSERT_TRUE (readNoteEventsFile (file, results));
        ASSERT_NE (results.hiddenNotes, nullptr);
        EXPECT_EQ (results.hiddenNotes->size(), 1);
        EXPECT_EQ (results.amplitudeThreshold, 0.3f);
    }
}

TEST (NoteEventsCacheFile, RefusedFilesSayWhyAndKeepTheResults)
{
    TemporaryFolder folder;
    LogCapture log;
    const auto file = folder / "x.notes";
    bool newer = false;

    auto version4 = noteRecord (3, false);
    // The version number starts at byte 4, right after the four identifier characters.
    version4[4] = 4;
    writeFileBytes (file, version4);
    EXPECT_FALSE (readNotesKeepingSentinels (file));
    // A second read is needed because the sentinel helper doesn't pass the newer flag on.
    AAudioToPitch::OutputResults results;
    EXPECT_FALSE (readNoteEventsFile (file, results, &newer));
    EXPECT_TRUE (newer);

    // Version 2 needs its hidden list.
    writeFileBytes (file, noteRecord (2, false).substr (0, endOfVisibleNotes (2)));
    EXPECT_FALSE (readNotesKeepingSentinels (file));

    auto noSeparator = noteRecord (3, false);
    // In version 3 the drum flag is byte 6, which puts the separator at 7 and the marker of the
    // visible list at 8. In versions 1 and 2 both sit one byte earlier.
    noSeparator[7] = ';';
    writeFileBytes (file, noSeparator);
    EXPECT_FALSE (readNotesKeepingSentinels (file));
    EXPECT_TRUE (log.contains ("Error: ReadAllNoteEvents invalid note file."));

    auto noMarker = noteRecord (3, false);
    noMarker[8] = '8';
    writeFileBytes (file, noMarker);
    EXPECT_FALSE (readNotesKeepingSentinels (file));
    EXPECT_TRUE (log.contains ("Error: readNoteEvents invalid note data."));

    EXPECT_FALSE (readNotesKeepingSentinels (folder / "missing.notes"));
    EXPECT_TRUE (log.contains ("Error: ReadNoteEvents failed to read file: " + (folder / "missing.notes").getFullPathName()));

    // A file where the folder should be.
    folder.write ("blocked", "x");
    AAudioToPitch::OutputResults empty;
    EXPECT_FALSE (WriteAllNoteEventsToFile (folder / "blocked/pitch/a.notes", empty));
    EXPECT_TRUE (log.contains ("Error creating directory: " + (folder / "blocked/pitch/a.notes").getFullPathName()));
}

TEST (NoteCacheFiles, EveryCutShortFileIsRefusedWithTheResultsUntouched)
{
    TemporaryFolder folder;
    LogCapture log;
    const auto file = folder / "damaged";
    for (const auto& reader : cacheReaders (folder))
    {
        SCOPED_TRACE (reader.name);
        const auto accepted = acceptedPrefixes (file, reader.validBytes, [&] { return reader.readKeepingSentinels (file); },
                                                reader.completePrefixes);
        // The message is evaluated only when the check fails, so front() is never called on an
        // empty result.
        EXPECT_TRUE (accepted.empty()) << "accepted a prefix of " << accepted.front() << " bytes";

        // Reading the whole record guards against a reader that passes the loop above by refusing
        // everything.
        writeFileBytes (file, reader.validBytes);
        EXPECT_TRUE (reader.readKeepingSentinels (file));
    }
}

// Opening a pipe for reading normally blocks until some process opens it for writing, and here
// none does.
TEST (NoteCacheFiles, ACacheFileThatIsAPipeIsRefusedWithoutWaitingForAWriter)
{
    // The caches in a song's folder are read when the song opens: a pipe named like one must not
    // hold the program.
    TemporaryFolder folder;
    LogCapture log;
    const auto pipe = folder / "pipe";
    ASSERT_TRUE (lyrevale::test::makePipe (pipe));
    for (const auto& reader : cacheReaders (folder))
    {
        SCOPED_TRACE (reader.name);
        auto read = lyrevale::test::readWithoutWaitingOn (pipe, [&reader, &pipe]
                                                          { return reader.readKeepingSentinels (pipe); });
        EXPECT_FALSE (read);
    }
}

TEST (NoteCacheFiles, StoredSizesBeyondTheFileAreRefusedBeforeAnythingIsAllocated)
{
    TemporaryFolder folder;
    LogCapture log;
    const auto file = folder / "damaged";
    const auto notes = noteRecord (3, false);
    const auto spectrum = writtenSpectrumRecord (folder);
    const auto floats = floatSpectrumRecord();

    struct Corruption
    {
        const char* name;
        std::string bytes;
        bool notes;
    };
    // Offset 9, just past the marker of the visible list in a version 3 record.
    const size_t firstCount = 4 + 2 + 1 + 1 + 1;
    // The hidden count is damaged in a version 2 record because versions 1 and 3 would accept the
    // file and drop only the hidden list.
    const size_t secondCount = endOfVisibleNotes (2) + 1;
    const Corruption corruptions[] = {
        { "huge visible count", withValueAt (notes, firstCount, std::numeric_limits<int64_t>::max()), true },
        { "negative visible count", withValueAt (notes, firstCount, (int64_t) -1), true },
        { "visible count one too many", withValueAt (notes, firstCount, (int64_t) 3), true },
        { "huge hidden count", withValueAt (noteRecord (2, false), secondCount, (int64_t) 1 << 40), true },
        { "huge rows", withValueAt (spectrum, 32, std::numeric_limits<int32_t>::max()), false },
        { "negative cols", withValueAt (spectrum, 36, (int32_t) -5), false },
        { "rows times cols overflowing", withValueAt (withValueAt (spectrum, 32, 1 << 20), 36, 1 << 20), false },
        { "huge float rows", withValueAt (floats, 23, 1 << 28), false },
        { "negative float cols", withValueAt (floats, 27, (int32_t) -1), false },
    };

    for (const auto& corruption : corruptions)
    {
        SCOPED_TRACE (corruption.name);
        const auto [accepted, largest] = readDamaged (file, corruption.bytes, [&]
                                                      { return corruption.notes ? readNotesKeepingSentinels (file)
                                                                                : readSpectrumKeepingSentinels (file); });
        EXPECT_FALSE (accepted);
        // The bound grows with the real file and not with the stated sizes, so a buffer reserved
        // from a damaged count would exceed it.
        EXPECT_LE (largest, corruption.bytes.size() + readerOverheadBytes);
    }
}

TEST (NoteEventsCacheFile, NoteTimesThatAreNoNumbersMakeTheFileCorrupt)
{
    // Such a note sorts nowhere: the list would lose its order and a MIDI export its timing.
    TemporaryFolder folder;
    LogCapture log;
    const auto file = folder / "damaged.notes";
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto infinity = std::numeric_limits<float>::infinity();
    // The start time of the one visible note, 34 - 17 = 17. Versions 1 and 2 have no flag before
    // the separator, hence the - 1 in their cases.
    const size_t visibleStart = endOfVisibleNotes (3) - 17;

    // Version 2 again, since a bad hidden time in version 1 or 3 wouldn't refuse the file.
    const auto twoLists = noteRecord (2, false, true);
    const size_t hiddenStart = endOfVisibleNotes (2) + 9;

    struct Corruption
    {
        const char* name;
        std::string bytes;
    };
    const Corruption corruptions[] = {
        { "visible start not a number", withValueAt (noteRecord (3, false), visibleStart, nan) },
        { "visible end not a number", withValueAt (noteRecord (3, false), visibleStart + 4, nan) },
        { "visible start infinite", withValueAt (noteRecord (1, false), visibleStart - 1, -infinity) },
        { "visible end infinite", withValueAt (noteRecord (2, false), visibleStart - 1 + 4, infinity) },
        { "hidden start not a number", withValueAt (twoLists, hiddenStart, nan) },
        { "hidden end infinite", withValueAt (twoLists, hiddenStart + 4, infinity) },
    };
    for (const auto& corruption : corruptions)
    {
        SCOPED_TRACE (corruption.name);
        writeFileBytes (file, corruption.bytes);
        EXPECT_FALSE (readNotesKeepingSentinels (file));
    }
    EXPECT_TRUE (log.contains ("Error: readNoteEvents invalid note data."));

    writeFileBytes (file, twoLists);
    EXPECT_TRUE (readNotesKeepingSentinels (file)) << "the undamaged file reads";
}

// Times in the wrong order are repaired, unlike times that are no finite numbers, which count as
// damage. The visible note from 1 to 2 s gets the end 0.5 and must read as 1 to 1; the hidden one
// from 3 to 4 s gets -1 and must read as 3 to 3. The hidden list still holding its note shows that
// the repair doesn't discard it.
TEST (NoteEventsCacheFile, ANoteThatEndsBeforeItStartsIsReadEndingWhereItStarts)
{
    // As a new note is kept: released before it was struck, the note would sound on in playback.
    TemporaryFolder folder;
    const auto file = folder / "damaged.notes";
    const size_t visibleEnd = endOfVisibleNotes (3) - 17 + 4;
    const size_t hiddenEnd = endOfVisibleNotes (3) + 9 + 4;
    writeFileBytes (file, withValueAt (withValueAt (noteRecord (3, false, true), visibleEnd, 0.5f), hiddenEnd, -1.0f));

    AAudioToPitch::OutputResults results;
    ASSERT_TRUE (readNoteEventsFile (file, results));
    ASSERT_EQ (results.notes->size(), 1);
    ASSERT_EQ (results.hiddenNotes->size(), 1);
    const std::pair<const NoteEvent*, float> notes[] = { { results.notes->events[0].get(), 1.0f },
                                                         { results.hiddenNotes->events[0].get(), 3.0f } };
    for (const auto& [note, start] : notes)
    {
        EXPECT_EQ (note->startTime, start);
        EXPECT_EQ (note->endTime, start);
    }
    EXPECT_EQ (results.notes->events[0]->pitch, 64) << "the rest of the note is kept";
}

// Found by fuzzing: a spectrum without rows or without columns holds no bytes, whatever the other
// size says. It is read at once: neither a pass per row (two thousand million rows took minutes)
// nor a row buffer of the stated width (gigabytes for a spectrum of no rows) is spent on it.
TEST (PitchSpectrumCacheFile, EmptySpectraOfAnyStatedSizeAreReadAtOnce)
{
    TemporaryFolder folder;
    const auto file = folder / "a.pitches";
    constexpr auto most = std::numeric_limits<int32_t>::max();
    const std::pair<int32_t, int32_t> sizes[] = { { most, 0 }, { 0, most }, { 0, 0 } };
    for (const auto& [rows, cols] : sizes)
    {
        SCOPED_TRACE (std::to_string (rows) + " x " + std::to_string (cols));
        ExpectedBytes part;
        part.zeroTerminated ("SPECBYTES").i32 (rows).i32 (cols);

        juce::MemoryInputStream stream (part.str().data(), part.str().size(), false);
        Block2d<float> spectrum;
        ASSERT_TRUE (readSpectrumBytes (stream, spectrum));
        // The stated sizes are kept even though there are no values, so a caller can't take a
        // large row count as proof that data exists.
        EXPECT_EQ (spectrum.rows, rows);
        EXPECT_EQ (spectrum.cols, cols);
        EXPECT_TRUE (spectrum.data.empty());

        ExpectedBytes header;
        header.text ("pspc").u16 (2).f32 (0.024f).f32 (27.5f).f32 (4186.0f).i32 (12);
        // The same part behind a full header, 22 + 18 = 40 bytes, checks that the file reader
        // accepts these sizes too and reserves no more than the file justifies.
        const auto bytes = header.str() + part.str();
        const auto [accepted, largest] = readDamaged (file, bytes, [&] { return readSpectrumKeepingSentinels (file); });
        EXPECT_TRUE (accepted);
        EXPECT_LE (largest, bytes.size() + readerOverheadBytes);
    }
}
