/*
 * Checks the binary record files of the feature analysis: it writes them into a temporary folder,
 * compares the bytes with sequences assembled by hand, and reads them back through the matching
 * readers. Each record starts with a four-character tag and a 16-bit version, and a type byte
 * stands ahead of its arrays: 50 for floats, 51 for doubles, 57 for note events. A shared matrix
 * and one helper that appends its expected encoding keep the block layout spelled out in a single
 * place. The later tests cover input the readers refuse, which must leave the caller's outputs
 * untouched, and paths that cannot be written.
 */
#include "analysis/sections/files/TaggedFeatureFiles.h"
#include "transcription/NoteEventList.h"

#include "support/RecordFileBytes.h"
#include "support/StandardStreamCapture.h"
#include "support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using lyrevale::test::ExpectedBytes;
using lyrevale::test::readFileBytes;
using lyrevale::test::StandardStreamCapture;
using lyrevale::test::TemporaryFolder;
using lyrevale::test::pathOf;
using lyrevale::test::writeFileBytes;

namespace
{
// The two dimensions differ, so swapped rows and columns would show in the bytes. The values lie
// row by row and are exact in binary floating point, which lets the tests compare them with plain
// equality.
Block2d<float> twoByThree()
{
    Block2d<float> block (2, 3);
    block.data = { 0.0f, 0.5f, 1.0f, -1.0f, 2.5f, 3.0f };
    return block;
}

// Appends to the caller's bytes and returns the same object, so a record's own header can be
// chained in front and str() behind. The column count goes out twice: the 2 by 3 block becomes 50,
// 2, 3, 3 and six floats, 1 + 12 + 24 = 37 bytes.
ExpectedBytes& floatBody (ExpectedBytes& bytes, const Block2d<float>& block)
{
    bytes.u8 (50).i32 (block.rows).i32 (block.cols).i32 (block.cols);
    for (float v : block.data)
        bytes.f32 (v);
    return bytes;
}

} // namespace

// Holds the layout on disk itself. A change made to a writer and its reader together would still
// pass a round trip, but fails here.
TEST (TaggedFeatureFiles, RecordsAreWrittenByteForByte)
{
    TemporaryFolder folder;
    const auto block = twoByThree();

    WriteVector (pathOf (folder / "v.vect"), { 1.5f, -2.0f });
    WriteVector (pathOf (folder / "empty.vect"), {});
    EXPECT_EQ (readFileBytes (folder / "v.vect"), ExpectedBytes().text ("vect").u16 (1).u8 (50).i32 (2).f32 (1.5f).f32 (-2.0f).str());
    EXPECT_EQ (readFileBytes (folder / "empty.vect"), ExpectedBytes().text ("vect").u16 (1).u8 (50).i32 (0).str());
    // Four bytes of tag, two of version, one type byte and a four-byte count of zero: 4 + 2 + 1 +
    // 4 = 11.
    EXPECT_EQ (readFileBytes (folder / "empty.vect").size(), 11u);

    writeBlockMatrixFile (pathOf (folder / "f.blok"), block);
    ExpectedBytes blok;
    EXPECT_EQ (readFileBytes (folder / "f.blok"), floatBody (blok.text ("blok").u16 (1), block).str());

    // Integer labels go out as their bit patterns under the float type byte.
    Block2d<int32_t> labels (1, 2);
    // The bits of -1 are four bytes of 0xff, which is a NaN when read as a float, so the expected
    // bytes use i32 and not f32.
    labels.data = { 7, -1 };
    writeBlockMatrixFile (pathOf (folder / "i.blok"), labels);
    EXPECT_EQ (readFileBytes (folder / "i.blok"),
               ExpectedBytes().text ("blok").u16 (1).u8 (50).i32 (1).i32 (2).i32 (2).i32 (7).i32 (-1).str());

    // Eigen's comma initialiser fills a matrix row by row, so this holds the same values as the
    // block. Equal files then show that both writers put out whole rows in turn.
    RowMajorMatrixXf matrix (2, 3);
    matrix << 0.0f, 0.5f, 1.0f, -1.0f, 2.5f, 3.0f;
    writeEigenMatrixFile (pathOf (folder / "e.blok"), matrix);
    EXPECT_EQ (readFileBytes (folder / "e.blok"), readFileBytes (folder / "f.blok"));

    WritePitchSpectrum (pathOf (folder / "s.pspc"), block, 0.01f, 27.5f, 4186.0f, 36);
    ExpectedBytes spectrum;
    // The four parameters stand between version and block in the order of the arguments, so the
    // block starts at byte 4 + 2 + 12 + 4 = 22.
    spectrum.text ("pspc").u16 (1).f32 (0.01f).f32 (27.5f).f32 (4186.0f).i32 (36);
    EXPECT_EQ (readFileBytes (folder / "s.pspc"), floatBody (spectrum, block).str());

    WriteChroma (pathOf (folder / "c.chroma"), block, 0.1f);
    ExpectedBytes chroma;
    EXPECT_EQ (readFileBytes (folder / "c.chroma"), floatBody (chroma.text ("pspc").u16 (1).f32 (0.1f), block).str());

    WriteBeatChroma (pathOf (folder / "b.beatchroma"), block, { 0.5, 1.25 });
    ExpectedBytes beat;
    // The beat times form an array of their own, with type byte 51 and a count, and the block
    // after them brings its own type byte 50.
    beat.text ("bchr").u16 (1).u8 (51).i32 (2).f64 (0.5).f64 (1.25);
    EXPECT_EQ (readFileBytes (folder / "b.beatchroma"), floatBody (beat, block).str());

    NoteEventList list;
    auto& first = list.addEvent (60, 0.75f, 0.0f, 1.0f);
    first.startFrame = 10;
    first.endFrame = 20;
    first.pitchBends = { 1, -2, 3 };
    // A pitch of 300 does not fit in one byte, so it shows the full 32-bit field. This event has
    // no pitch bends and ends with a bend count of zero.
    auto& second = list.addEvent (300, 0.5f, 0.0f, 1.0f);
    second.startFrame = 30;
    second.endFrame = 31;
    WriteNoteEvents (pathOf (folder / "n.noet"), list);
    // An event is written as start frame, end frame, pitch, velocity, bend count and one signed
    // byte per bend, so -2 becomes 0xfe. The first event takes 20 + 3 = 23 bytes, the second 20.
    // Times in seconds are not part of the record.
    EXPECT_EQ (readFileBytes (folder / "n.noet"), ExpectedBytes()
                                                      .text ("noet").u16 (1).u8 (57).i32 (2)
                                                      .i32 (10).i32 (20).i32 (60).f32 (0.75f).u32 (3).u8 (1).u8 (0xfe).u8 (3)
                                                      .i32 (30).i32 (31).i32 (300).f32 (0.5f).u32 (0)
                                                      .str());
}

TEST (TaggedFeatureFiles, RecordsReadBackWhatWasWritten)
{
    TemporaryFolder folder;
    const auto block = twoByThree();

    WritePitchSpectrum (pathOf (folder / "s.pspc"), block, 0.01f, 27.5f, 252.0f, 3);
    Block2d<float> spectrum;
    float period = 0, lowest = 0, third = 0;
    int32_t resolution = 0;
    ASSERT_TRUE (ReadPitchSpectrum (pathOf (folder / "s.pspc"), spectrum, period, lowest, third, resolution));
    EXPECT_EQ (spectrum.rows, 2);
    EXPECT_EQ (spectrum.cols, 3);
    EXPECT_EQ (spectrum.data, block.data);
    EXPECT_EQ (period, 0.01f);
    EXPECT_EQ (lowest, 27.5f);
    EXPECT_EQ (third, 252.0f);
    EXPECT_EQ (resolution, 3);

    // Chroma files carry the pitch-spectrum tag: only the reader tells them apart.
    WriteChroma (pathOf (folder / "c.chroma"), block, 0.1f);
    Block2d<float> chroma;
    float chromaPeriod = 0;
    ASSERT_TRUE (ReadChroma (pathOf (folder / "c.chroma"), chroma, chromaPeriod));
    EXPECT_EQ (chroma.data, block.data);
    EXPECT_EQ (chromaPeriod, 0.1f);

    WriteBeatChroma (pathOf (folder / "b.beatchroma"), block, { 0.5, 1.25 });
    Block2d<float> beat;
    // Three stale times against two in the file: the reader has to replace the vector, not append
    // to it or overwrite its front.
    std::vector<double> times { 9.0, 9.0, 9.0 };
    ASSERT_TRUE (ReadBeatSyncChroma (pathOf (folder / "b.beatchroma"), beat, times));
    EXPECT_EQ (beat.data, block.data);
    EXPECT_EQ (times, (std::vector<double> { 0.5, 1.25 }));

    // An empty block has rows 0, cols 0, cols 0 and no data, and reads back empty.
    WriteChroma (pathOf (folder / "empty.chroma"), Block2d<float>(), 0.2f);
    // Six bytes of tag and version, four of period, then the 13-byte block head: a type byte and
    // three 32-bit sizes.
    EXPECT_EQ (readFileBytes (folder / "empty.chroma").size(), 6u + 4u + 13u);
    // The block still holds the 2 by 3 matrix from the earlier read, so this also shows that an
    // empty record clears old content.
    ASSERT_TRUE (ReadChroma (pathOf (folder / "empty.chroma"), chroma, chromaPeriod));
    EXPECT_TRUE (chroma.isEmpty());
    EXPECT_EQ (chroma.rows, 0);

    // A block body read from an open stream, as the debug matrices are.
    writeBlockMatrixFile (pathOf (folder / "f.blok"), block);
    std::ifstream stream (pathOf (folder / "f.blok"), std::ios::binary);
    uint16_t version = 0;
    // Reading the tag moves the stream on to the type byte, where readBlockBody has to start, so
    // the two calls must come in this order.
    ASSERT_TRUE (readFileTag (stream, "blok", version));
    EXPECT_EQ (version, 1);
    Block2d<float> body;
    ASSERT_TRUE (readBlockBody (stream, body));
    EXPECT_EQ (body.data, block.data);
}

TEST (TaggedFeatureFiles, NoteEventsGetTimesFromTheirFramesAndReplaceTheList)
{
    TemporaryFolder folder;
    NoteEventList written;
    auto& note = written.addEvent (64, 0.25f, 0.0f, 0.0f);
    note.startFrame = 861;
    note.endFrame = 1722;
    note.pitchBends = { 5, 6 };
    note.onsetProbability = 0.3f;
    // Added after the note at frame 861 but starting before it, so file order and time order
    // differ.
    written.addEvent (65, 0.5f, 0.0f, 0.0f).startFrame = 2;
    WriteNoteEvents (pathOf (folder / "n.noet"), written);

    NoteEventList list;
    // More events than the file holds, so any that survived the read would show in the size.
    for (int i = 0; i < 4; ++i)
        list.addEvent (40 + i, 1.0f, 0.0f, 1.0f);
    list.refreshSnapshot();

    ASSERT_TRUE (ReadNoteEvents (pathOf (folder / "n.noet"), list));
    ASSERT_EQ (list.size(), 2);

    // Version 1 files are sorted after reading: the note at frame 2 comes first.
    const auto& first = *list.events[0];
    const auto& second = *list.events[1];
    EXPECT_EQ (first.pitch, 65);
    EXPECT_EQ (second.pitch, 64);
    // Both times were 0 when written, so these come from the frames: 861 * 256 / 22050 is about
    // 9.996 s, and 1722 gives about 19.992 s.
    EXPECT_FLOAT_EQ (second.startTime, (float) (861 * 256.0 / 22050.0));
    EXPECT_FLOAT_EQ (second.endTime, (float) (1722 * 256.0 / 22050.0));
    EXPECT_EQ (second.velocity, 0.25f);
    EXPECT_EQ (second.pitchBends, (std::vector<int8_t> { 5, 6 }));
    EXPECT_TRUE (first.pitchBends.empty());
    // The record has no field for this probability: the 0.3 set before writing is lost and the
    // note comes back with 1.
    EXPECT_EQ (second.onsetProbability, 1.0f);
    EXPECT_EQ (second.editFlags, (std::array<bool, 3> {}));
    ASSERT_EQ (list.eventsByEnd.size(), 2u);
    // This list holds plain pointers to the objects that events owns, so a read that replaces the
    // events must rebuild it too.
    EXPECT_EQ (list.eventsByEnd[0], list.events[0].get());

    // A record of no events empties the list.
    WriteNoteEvents (pathOf (folder / "none.noet"), NoteEventList());
    ASSERT_TRUE (ReadNoteEvents (pathOf (folder / "none.noet"), list));
    EXPECT_EQ (list.size(), 0);
    EXPECT_TRUE (list.eventsByEnd.empty());
}

TEST (TaggedFeatureFiles, WrongTagsTypesAndMissingFilesLeaveTheOutputsAlone)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    const auto block = twoByThree();
    WriteBeatChroma (pathOf (folder / "b.beatchroma"), block, { 0.5, 1.25 });

    // Recognisable starting values, a single 0 and a period of 7, so any write by a refused read
    // would show.
    Block2d<float> chroma (1, 1);
    float period = 7.0f;
    EXPECT_FALSE (ReadChroma (pathOf (folder / "b.beatchroma"), chroma, period));
    EXPECT_EQ (chroma.data, std::vector<float> { 0.0f });
    EXPECT_EQ (period, 7.0f);
    EXPECT_EQ (streams.getError(), "") << "a wrong tag is not reported";

    EXPECT_FALSE (ReadChroma (pathOf (folder / "missing.chroma"), chroma, period));
    EXPECT_EQ (streams.getError(), "ERROR: ReadChroma failed to read file: " + pathOf (folder / "missing.chroma") + "\n");

    // A float block whose type byte says doubles.
    writeFileBytes (folder / "typed.chroma",
                    ExpectedBytes().text ("pspc").u16 (1).f32 (0.1f).u8 (51).i32 (1).i32 (1).i32 (1).f64 (1.0).str());
    try
    {
        ReadChroma (pathOf (folder / "typed.chroma"), chroma, period);
        FAIL() << "expected an error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "data in file is not same as for block!");
    }
    // In the file the period 0.1 comes before the type byte that is refused. The 7 remains because
    // the reader hands nothing over until the block has been accepted.
    EXPECT_EQ (period, 7.0f);

    // Type byte 50 stands where note events need 57. The count is zero, so only the type byte can
    // cause the refusal.
    writeFileBytes (folder / "typed.noet", ExpectedBytes().text ("noet").u16 (1).u8 (50).i32 (0).str());
    NoteEventList list;
    list.addEvent (60, 1.0f, 0.0f, 1.0f);
    try
    {
        ReadNoteEvents (pathOf (folder / "typed.noet"), list);
        FAIL() << "expected an error";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ (error.what(), "data in file is not float!");
    }
    // The type is checked before the old events are dropped, so the list keeps its one event.
    EXPECT_EQ (list.size(), 1);
}

TEST (TaggedFeatureFiles, WritersMakeFoldersAndReplaceOldFilesWhole)
{
    TemporaryFolder folder;
    StandardStreamCapture streams;
    const auto nested = folder / "a/b/c.vect";
    // The first file has 11 + 4000 bytes and its successor 15, so an old tail left in place would
    // fail the comparison.
    WriteVector (pathOf (nested), std::vector<float> (1000, 1.0f));
    WriteVector (pathOf (nested), { 2.0f });
    EXPECT_EQ (readFileBytes (nested), ExpectedBytes().text ("vect").u16 (1).u8 (50).i32 (1).f32 (2.0f).str());
    EXPECT_EQ (folder.getFile().getChildFile ("a/b").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1)
        << "no temporary file is left beside it";

    // A file where a folder should be: the folder cannot be made and nothing is written.
    folder.write ("blocked", "x");
    // A folder that cannot be made ends in an exception, while a file that cannot be written is
    // only reported on standard error, so a caller has to expect both.
    EXPECT_THROW (WriteVector (pathOf (folder / "blocked/v.vect"), { 1.0f }), std::filesystem::filesystem_error);

    // A folder where the file should be: reported, the folder kept.
    folder.makeFolder ("taken.vect");
    WriteVector (pathOf (folder / "taken.vect"), { 1.0f });
    EXPECT_EQ (streams.getError(), "ERROR: WriteVector failed to write file: " + pathOf (folder / "taken.vect") + "\n");
    EXPECT_TRUE ((folder / "taken.vect").isDirectory());

    // The debug block writers make no folders and say nothing.
    writeBlockMatrixFile (pathOf (folder / "nowhere/m.blok"), twoByThree());
    EXPECT_FALSE ((folder / "nowhere").exists());
}
