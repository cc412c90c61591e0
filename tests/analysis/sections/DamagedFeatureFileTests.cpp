/*
 * Damages valid feature files and checks that their readers refuse them without changing the
 * caller's outputs. recordReaders writes one valid file per format, keeps its bytes, and pairs
 * them with a function that reads a path into sentinel values. The first test cuts those bytes
 * short, and the second overwrites single size fields and also limits how much a reader may
 * allocate. Both write the damaged bytes to one shared path that the read functions then open.
 */
#include "analysis/chords/ScoreMatrixFile.h"
#include "analysis/sections/files/TaggedFeatureFiles.h"
#include "transcription/NoteEventList.h"

#include "support/DamagedFiles.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

using namespace lyrevale::test;

namespace
{

// One reader of a tagged record: its valid file, and a read into outputs that start as sentinels
// and must be left as they were whenever the reader refuses the file.
struct RecordReader
{
    // Serves as the trace label and as the key by which the corruption table finds its reader, so
    // the two spellings must match.
    const char* name;
    std::string validBytes;
    // Returns the reader's own verdict. The sentinels are compared only after a refusal, since a
    // successful read is meant to replace them.
    std::function<bool (const std::string& path)> readKeepingSentinels;
};

// One cell of 42 differs in both shape and content from the 3 by 2 block in the valid files, so a
// partial write shows up.
Block2d<float> sentinelBlock()
{
    Block2d<float> block (1, 1);
    block.data = { 42.0f };
    return block;
}

bool isSentinel (const Block2d<float>& block)
{
    return block.rows == 1 && block.cols == 1 && block.data == std::vector<float> { 42.0f };
}

std::vector<RecordReader> recordReaders (const TemporaryFolder& folder)
{
    Block2d<float> block (3, 2);
    block.data = { 1, 2, 3, 4, 5, 6 };
    Block2d<double> scores (2, 2);
    scores.data = { 0.5, 0.25, 0.125, 1.0 };
    NoteEventList notes;
    // This event carries pitch bends and the next one none, so the record holds both a filled and
    // an empty data part. The first event's data size is one of the fields damaged later.
    notes.addEvent (60, 0.5f, 0.0f, 1.0f).pitchBends = { 1, 2, 3 };
    notes.addEvent (62, 0.5f, 0.0f, 1.0f);

    WritePitchSpectrum (pathOf (folder / "valid.pspc"), block, 0.1f, 27.5f, 252.0f, 36);
    WriteChroma (pathOf (folder / "valid.chroma"), block, 0.1f);
    WriteBeatChroma (pathOf (folder / "valid.bchr"), block, { 0.5, 1.0, 1.5 });
    WriteNoteEvents (pathOf (folder / "valid.noet"), notes);
    writeScoreMatrix (pathOf (folder / "valid.scoremat"), scores);

    // The read functions capture nothing and the bytes are copies, so the list stays usable after
    // this function's locals are gone.
    return {
        { "pitch spectrum", readFileBytes (folder / "valid.pspc"),
          [] (const std::string& path)
          {
              auto spectrum = sentinelBlock();
              float a = 9, b = 9, c = 9;
              int32_t d = 9;
              const bool read = ReadPitchSpectrum (path, spectrum, a, b, c, d);
              if (!read)
              {
                  // The four numbers are checked along with the block, so a reader that stores its
                  // header values before finding the damage fails here.
                  EXPECT_TRUE (isSentinel (spectrum) && a == 9 && b == 9 && c == 9 && d == 9);
              }
              return read;
          } },
        { "chroma", readFileBytes (folder / "valid.chroma"),
          [] (const std::string& path)
          {
              auto chroma = sentinelBlock();
              float period = 9;
              const bool read = ReadChroma (path, chroma, period);
              if (!read)
              {
                  EXPECT_TRUE (isSentinel (chroma) && period == 9);
              }
              return read;
          } },
        { "beat chroma", readFileBytes (folder / "valid.bchr"),
          [] (const std::string& path)
          {
              auto chroma = sentinelBlock();
              std::vector<double> times { 9.0 };
              const bool read = ReadBeatSyncChroma (path, chroma, times);
              if (!read)
              {
                  EXPECT_TRUE (isSentinel (chroma) && times == std::vector<double> { 9.0 });
              }
              return read;
          } },
        { "note events", readFileBytes (folder / "valid.noet"),
          [] (const std::string& path)
          {
              NoteEventList list;
              // Pitch 99 does not occur in the valid file, which holds 60 and 62, so clearing the
              // list or adding to it before a refusal is noticed.
              list.addEvent (99, 1.0f, 0.0f, 1.0f);
              const bool read = ReadNoteEvents (path, list);
              if (!read)
              {
                  EXPECT_TRUE (list.size() == 1 && list.events[0]->pitch == 99);
              }
              return read;
          } },
        { "score matrix", readFileBytes (folder / "valid.scoremat"),
          [] (const std::string& path)
          {
              Block2d<double> matrix (1, 1);
              matrix.data = { 42.0 };
              const bool read = readScoreMatrix (path, matrix);
              if (!read)
              {
                  EXPECT_TRUE (matrix.rows == 1 && matrix.data == std::vector<double> { 42.0 });
              }
              return read;
          } },
    };
}
} // namespace

TEST (DamagedFeatureFiles, EveryCutShortFileIsRefusedWithTheOutputsUntouched)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    const auto file = folder / "damaged";
    for (const auto& reader : recordReaders (folder))
    {
        SCOPED_TRACE (reader.name);
        const auto accepted = acceptedPrefixes (file, reader.validBytes,
                                                [&] { return reader.readKeepingSentinels (pathOf (file)); });
        // gtest evaluates the streamed message only when the check fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE (accepted.empty()) << "accepted a prefix of " << accepted.front() << " bytes";

        // The control case: without it, a reader that refused everything would pass the check
        // above.
        writeFileBytes (file, reader.validBytes);
        EXPECT_TRUE (reader.readKeepingSentinels (pathOf (file))) << "the whole file reads";
    }

    // A file cut inside its data is reported as such (one that ends inside its tag reads as one of
    // another kind and is refused silently only when its tag differs).
    EXPECT_NE (streams.getError().find ("ERROR: ReadChroma found a truncated or corrupt file: "), std::string::npos);
}

TEST (DamagedFeatureFiles, StoredSizesBeyondTheFileAreRefusedBeforeAnythingIsAllocated)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    const auto file = folder / "damaged";
    // Kept in a local for the whole test because readerNamed returns references into it.
    const auto readers = recordReaders (folder);
    auto readerNamed = [&] (const std::string& name) -> const RecordReader&
    {
        // The result is dereferenced directly, so a name in the corruption table has to exist in
        // the list.
        return *std::find_if (readers.begin(), readers.end(), [&] (const auto& r) { return r.name == name; });
    };

    // The largest int32 makes size arithmetic overflow if it is done in 32 bits: 2147483647 times
    // 2 no longer fits.
    constexpr int32_t huge = std::numeric_limits<int32_t>::max();
    constexpr int32_t negative = -3;
    // One size field to overwrite. For the beat chroma's block, 6 + 1 + 4 + 24 + 1 = 36 skips the
    // header, the type byte, the count, three doubles and the block's own type byte; the block's
    // second size follows 4 bytes later.
    struct Corruption
    {
        const char* reader;
        size_t offset; // of the int32 size field in the valid file
        // Besides the extremes, the table uses moderate sizes that cause no overflow yet exceed
        // the file: 65536 in the chroma asks for at least 65536 * 2 * 4 = 524288 bytes of floats.
        int32_t value;
    };
    // Offsets: header 6 bytes; the pitch spectrum's four values (16) precede its block body; the
    // chroma's period (4); the beat chroma's type byte and its count of 3 doubles (24 bytes);
    // the note record's type byte before its count, and its first event's data size at 6+1+4+16.
    const Corruption corruptions[] = {
        { "pitch spectrum", 6 + 16 + 1, huge },     { "pitch spectrum", 6 + 16 + 1 + 4, huge },
        { "pitch spectrum", 6 + 16 + 1, negative }, { "pitch spectrum", 6 + 16 + 5, 1 << 20 },
        { "chroma", 6 + 4 + 1, huge },              { "chroma", 6 + 4 + 5, negative },
        { "chroma", 6 + 4 + 1, 65536 },             { "beat chroma", 6 + 1, huge },
        { "beat chroma", 6 + 1, negative },         { "beat chroma", 6 + 1 + 4 + 24 + 1, huge },
        { "note events", 6 + 1, huge },             { "note events", 6 + 1, negative },
        { "note events", 6 + 1 + 4 + 16, huge },    { "note events", 6 + 1 + 4 + 16, 1 << 24 },
        { "score matrix", 6 + 1, huge },            { "score matrix", 6 + 1 + 4, negative },
        { "score matrix", 6 + 1, 1 << 16 },
    };

    for (const auto& corruption : corruptions)
    {
        SCOPED_TRACE (std::string (corruption.reader) + " at " + std::to_string (corruption.offset) + " = "
                      + std::to_string (corruption.value));
        const auto& reader = readerNamed (corruption.reader);
        // The valid bytes are const here, so each case starts from an undamaged record and has a
        // single wrong field.
        const auto bytes = withValueAt (reader.validBytes, corruption.offset, corruption.value);
        const auto [accepted, largest] = readDamaged (file, bytes, [&] { return reader.readKeepingSentinels (pathOf (file)); });
        EXPECT_FALSE (accepted);
        // Refusing is not enough: a reader that first allocated what the field asks for and then
        // failed to fill it would exceed this limit. The size has to be compared with the file's
        // length beforehand.
        EXPECT_LE (largest, bytes.size() + readerOverheadBytes);
    }
}
