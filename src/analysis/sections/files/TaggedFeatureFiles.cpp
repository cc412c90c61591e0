/*
 * Saves and loads binary analysis records: a four-byte tag, a 16-bit version, then plain numbers
 * and arrays that follow an element-type byte. The writers that take a path build the whole record
 * in memory and pass it to replaceFileWithBytes, so a failed save keeps the old file. The readers
 * that take a path fill local variables first and hand them over only after the last byte was
 * read, so a false return or an exception leaves the caller's data as it was. Writer and reader of
 * a record must name the same fields in the same order, since nothing in the file describes them.
 */
#include "analysis/sections/files/TaggedFeatureFiles.h"

#include "analysis/sections/files/BoundedStreamReader.h"
#include "analysis/sections/files/FileReplacement.h"
#include "analysis/sections/files/RecordBytes.h"
#include "analysis/sections/files/TaggedBlockBody.h"
#include "transcription/NoteEventList.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>

namespace tagged_detail
{
// The readers accept whatever version they find. openRecord drops the number, so only
// ReadNoteEvents and callers of readFileTag can act on it.
constexpr uint16_t writtenVersion = 1;

// Seconds of one "noet" frame: 256 samples at 22050 Hz.
constexpr double secondsPerNoteFrame = 256.0 / 22050.0;

// Copies exactly four characters without a terminator, so a record starts with 4 + 2 = 6 bytes
// before its own fields.
void appendTag (RecordBytes& out, const char* tag, uint16_t version)
{
    out.putRaw (tag, 4);
    out.put (version);
}

void reportError (const char* message, const std::string& path)
{
    std::cerr << message << path << '\n';
    std::cerr.flush();
}

// Creates the folders on the way to the file; a folder that cannot be made throws the standard
// file-system error, before anything is written.
void createParentFolders (const std::string& path)
{
    const auto parent = std::filesystem::path (path).parent_path();
    // A bare file name has an empty parent path; it belongs in the current folder, and there is
    // nothing to create.
    if (!parent.empty())
        std::filesystem::create_directories (parent);
}

void writeRecord (const std::string& path, const RecordBytes& record, const char* failureMessage)
{
    // The folders must come first, because replaceFileWithBytes creates none and gives false when
    // the parent folder is missing.
    createParentFolders (path);
    if (!replaceFileWithBytes (path, record.bytes))
        reportError (failureMessage, path);
}

// Keeps a file of another kind apart from a damaged one: callers refuse the first silently and
// print a message for the second.
enum class TagRead
{
    ok,
    otherTag,
    truncated
};

TagRead readTag (BoundedStreamReader& in, const char* expectedTag, uint16_t& version)
{
    char tag[4] {};
    // A file of fewer than four bytes counts as truncated, not as one with another tag.
    if (!in.readBytes (tag, 4))
        return TagRead::truncated;
    if (std::memcmp (tag, expectedTag, 4) != 0)
        return TagRead::otherTag;
    if (!in.read (version))
        return TagRead::truncated;
    return TagRead::ok;
}

// Opens a record for reading and checks its tag. Returns false (after any message) when the
// caller is to return false.
bool openRecord (std::ifstream& stream, const std::string& path, const char* expectedTag, const char* readerName,
                 std::unique_ptr<BoundedStreamReader>& reader)
{
    stream.open (path, std::ios::binary);
    if (!stream.is_open())
    {
        std::cerr << "ERROR: " << readerName << " failed to read file: " << path << '\n';
        std::cerr.flush();
        return false;
    }

    // The reader goes on drawing from the caller's stream after this function returns, so the
    // stream has to outlive it. Callers declare the stream before the reader, which makes the
    // reader go first on destruction.
    reader = std::make_unique<BoundedStreamReader> (stream);
    uint16_t version = 0;
    switch (readTag (*reader, expectedTag, version))
    {
        case TagRead::ok:
            return true;
        case TagRead::otherTag:
            return false;
        case TagRead::truncated:
            break;
    }

    std::cerr << "ERROR: " << readerName << " found a truncated or corrupt file: " << path << '\n';
    std::cerr.flush();
    return false;
}

// Gives false in every case, so that a reader can report and leave in a single return statement.
bool reportCorrupt (const char* readerName, const std::string& path)
{
    std::cerr << "ERROR: " << readerName << " found a truncated or corrupt file: " << path << '\n';
    std::cerr.flush();
    return false;
}

template<typename T>
void writeBlockRecord (const std::string& path, uint8_t elementType, int32_t rows, int32_t cols, const T* elements)
{
    // The callers declare their elements as 32-bit floats, integers included, so another element
    // size would contradict the type byte. A 2 × 3 block makes 6 + 1 + 12 + 24 = 43 bytes: tag and
    // version, type, three sizes, elements.
    static_assert (sizeof (T) == 4);
    RecordBytes record;
    appendTag (record, "blok", writtenVersion);
    appendBlockBody (record, elementType, rows, cols, elements);

    // These debug dumps make no folders and report nothing: a path that cannot be written gives no file.
    replaceFileWithBytes (path, record.bytes);
}
} // namespace tagged_detail

// Gives the same six bytes as appendTag, for callers that write to a stream of their own; the
// version goes out in the machine's byte order.
void writeFileTag (std::ostream& stream, const char* tag, uint16_t version)
{
    stream.write (tag, 4);
    stream.write (reinterpret_cast<const char*> (&version), sizeof (version));
}

// On false, version keeps its value, but the bytes read up to then stay consumed; a caller that
// wants to try another tag must move the stream back itself.
bool readFileTag (std::istream& stream, const char* expectedTag, uint16_t& version)
{
    char tag[4] {};
    stream.read (tag, 4);
    if (stream.gcount() != 4 || std::memcmp (tag, expectedTag, 4) != 0)
        return false;

    uint16_t read = 0;
    stream.read (reinterpret_cast<char*> (&read), sizeof (read));
    if (stream.gcount() != (std::streamsize) sizeof (read))
        return false;

    version = read;
    return true;
}

// Expects the stream to stand at the element-type byte, after the tag and any fields before the
// block. Besides returning false for a short body, it throws std::runtime_error when the type is
// not that of floats.
bool readBlockBody (std::istream& stream, Block2d<float>& block)
{
    BoundedStreamReader in (stream);
    return readBlockBodyOf (in, TaggedElementType::floats, block);
}

void WriteVector (const std::string& path, const std::vector<float>& values)
{
    RecordBytes record;
    tagged_detail::appendTag (record, "vect", tagged_detail::writtenVersion);
    record.put (TaggedElementType::floats);
    // A vector stores its length once, without the rows and columns of a block: three values make
    // 6 + 1 + 4 + 12 = 23 bytes.
    record.put ((int32_t) values.size());
    record.putRaw (values.data(), values.size() * sizeof (float));
    tagged_detail::writeRecord (path, record, "ERROR: WriteVector failed to write file: ");
}

void writeBlockMatrixFile (const std::string& path, const Block2d<float>& block)
{
    tagged_detail::writeBlockRecord (path, TaggedElementType::floats, block.rows, block.cols, block.data.data());
}

// The integers keep their own bit patterns under the type byte of floats. That byte cannot tell
// them from real floats, so whoever reads the file has to know which it holds.
void writeBlockMatrixFile (const std::string& path, const Block2d<int32_t>& block)
{
    tagged_detail::writeBlockRecord (path, TaggedElementType::floats, block.rows, block.cols, block.data.data());
}

void writeEigenMatrixFile (const std::string& path, const RowMajorMatrixXf& matrix)
{
    // The elements are copied in memory order, which matches the row-by-row block body only
    // because the matrix is stored by rows.
    tagged_detail::writeBlockRecord (path, TaggedElementType::floats, (int32_t) matrix.rows(), (int32_t) matrix.cols(),
                                     matrix.data());
}

void WritePitchSpectrum (const std::string& path, const Block2d<float>& spectrum, float framePeriod,
                         float lowestFrequency, float thirdValue, int32_t binResolution)
{
    RecordBytes record;
    tagged_detail::appendTag (record, "pspc", tagged_detail::writtenVersion);
    // These four numbers take 16 bytes between the version and the block; ReadPitchSpectrum takes
    // them back in this order.
    record.put (framePeriod);
    record.put (lowestFrequency);
    record.put (thirdValue);
    record.put (binResolution);
    appendBlockBody (record, TaggedElementType::floats, spectrum.rows, spectrum.cols, spectrum.data.data());
    tagged_detail::writeRecord (path, record, "ERROR: WritePitchSpectrum failed to write file: ");
}

bool ReadPitchSpectrum (const std::string& path, Block2d<float>& spectrum, float& framePeriod,
                        float& lowestFrequency, float& thirdValue, int32_t& binResolution)
{
    constexpr auto name = "ReadPitchSpectrum";
    std::ifstream stream;
    std::unique_ptr<BoundedStreamReader> in;
    if (!tagged_detail::openRecord (stream, path, "pspc", name, in))
        return false;

    float period = 0.0f, lowest = 0.0f, third = 0.0f;
    int32_t resolution = 0;
    Block2d<float> block;
    // The short-circuit keeps the file order and stops at the first field that fails. A wrong
    // element type does not end here: it leaves readBlockBodyOf as an exception.
    if (!in->read (period) || !in->read (lowest) || !in->read (third) || !in->read (resolution)
        || !readBlockBodyOf (*in, TaggedElementType::floats, block))
        return tagged_detail::reportCorrupt (name, path);

    spectrum = std::move (block);
    framePeriod = period;
    lowestFrequency = lowest;
    thirdValue = third;
    binResolution = resolution;
    return true;
}

void WriteChroma (const std::string& path, const Block2d<float>& chroma, float framePeriod)
{
    RecordBytes record;
    // The tag is the one WritePitchSpectrum uses, but a single number precedes the block here
    // instead of four. The tag check passes both kinds, so the caller must choose the reader that
    // fits the file.
    tagged_detail::appendTag (record, "pspc", tagged_detail::writtenVersion);
    record.put (framePeriod);
    appendBlockBody (record, TaggedElementType::floats, chroma.rows, chroma.cols, chroma.data.data());
    tagged_detail::writeRecord (path, record, "ERROR: WriteChroma failed to write file: ");
}

bool ReadChroma (const std::string& path, Block2d<float>& chroma, float& framePeriod)
{
    constexpr auto name = "ReadChroma";
    std::ifstream stream;
    std::unique_ptr<BoundedStreamReader> in;
    if (!tagged_detail::openRecord (stream, path, "pspc", name, in))
        return false;

    float period = 0.0f;
    Block2d<float> block;
    if (!in->read (period) || !readBlockBodyOf (*in, TaggedElementType::floats, block))
        return tagged_detail::reportCorrupt (name, path);

    chroma = std::move (block);
    framePeriod = period;
    return true;
}

void WriteBeatChroma (const std::string& path, const Block2d<float>& chroma, const std::vector<double>& rowTimes)
{
    RecordBytes record;
    tagged_detail::appendTag (record, "bchr", tagged_detail::writtenVersion);
    // The row times form an array of their own before the block, with its own type byte and count,
    // as 64-bit doubles while the chroma stays 32-bit.
    record.put (TaggedElementType::doubles);
    record.put ((int32_t) rowTimes.size());
    record.putRaw (rowTimes.data(), rowTimes.size() * sizeof (double));
    appendBlockBody (record, TaggedElementType::floats, chroma.rows, chroma.cols, chroma.data.data());
    tagged_detail::writeRecord (path, record, "ERROR: WriteChroma failed to write file: ");
}

bool ReadBeatSyncChroma (const std::string& path, Block2d<float>& chroma, std::vector<double>& rowTimes)
{
    constexpr auto name = "ReadBeatSyncChroma";
    std::ifstream stream;
    std::unique_ptr<BoundedStreamReader> in;
    if (!tagged_detail::openRecord (stream, path, "bchr", name, in))
        return false;

    uint8_t elementType = 0; // stored, not checked
    int32_t count = 0;
    // The count is held against the bytes left before the vector is sized, so a damaged count
    // cannot ask for a huge allocation.
    if (!in->read (elementType) || !in->read (count) || !in->canHold (count, (int64_t) sizeof (double)))
        return tagged_detail::reportCorrupt (name, path);

    std::vector<double> times ((size_t) count);
    Block2d<float> block;
    if (!in->readBytes (times.data(), (int64_t) count * (int64_t) sizeof (double))
        || !readBlockBodyOf (*in, TaggedElementType::floats, block))
        return tagged_detail::reportCorrupt (name, path);

    chroma = std::move (block);
    rowTimes = std::move (times);
    return true;
}

void WriteNoteEvents (const std::string& path, const NoteEventList& list)
{
    RecordBytes record;
    tagged_detail::appendTag (record, "noet", tagged_detail::writtenVersion);
    record.put (TaggedElementType::noteEvents);
    record.put ((int32_t) list.events.size());
    // An event takes 20 bytes of fixed fields plus one byte per pitch bend entry, so 23 bytes with
    // three entries. Start and end times are not stored; ReadNoteEvents works them out from the
    // frames.
    for (const auto& event : list.events)
    {
        record.put (event->startFrame);
        record.put (event->endFrame);
        record.put (event->pitch);
        record.put (event->velocity);
        record.put ((uint32_t) event->pitchBends.size());
        record.putRaw (event->pitchBends.data(), event->pitchBends.size());
    }
    tagged_detail::writeRecord (path, record, "ERROR: WriteNoteEvents failed to write file: ");
}

bool ReadNoteEvents (const std::string& path, NoteEventList& list)
{
    constexpr auto name = "ReadNoteEvents";
    // Opens the file itself instead of through openRecord, because the version is needed at the
    // end.
    std::ifstream stream (path, std::ios::binary);
    if (!stream.is_open())
    {
        tagged_detail::reportError ("ERROR: ReadNoteEvents failed to read file: ", path);
        return false;
    }

    BoundedStreamReader in (stream);
    uint16_t version = 0;
    switch (tagged_detail::readTag (in, "noet", version))
    {
        case tagged_detail::TagRead::ok:
            break;
        case tagged_detail::TagRead::otherTag:
            return false;
        case tagged_detail::TagRead::truncated:
            return tagged_detail::reportCorrupt (name, path);
    }

    uint8_t elementType = 0;
    int32_t count = 0;
    if (!in.read (elementType) || !in.read (count))
        return tagged_detail::reportCorrupt (name, path);

    // Throws instead of returning false, as readBlockBodyOf does for a wrong type, so callers have
    // to be ready for both.
    if (elementType != TaggedElementType::noteEvents)
        throw std::runtime_error ("data in file is not float!");

    // Every event takes at least its five fixed fields.
    constexpr int64_t fixedEventBytes = 20;
    // A count of 1000, for example, needs at least 20000 more bytes; testing this first bounds the
    // reserve below.
    if (!in.canHold (count, fixedEventBytes))
        return tagged_detail::reportCorrupt (name, path);

    std::vector<std::unique_ptr<NoteEvent>> events;
    events.reserve ((size_t) count);
    for (int32_t i = 0; i < count; ++i)
    {
        auto event = std::make_unique<NoteEvent>();
        uint32_t dataSize = 0;
        // dataSize is checked against the remaining bytes before it sizes the pitch bends.
        if (!in.read (event->startFrame) || !in.read (event->endFrame) || !in.read (event->pitch)
            || !in.read (event->velocity) || !in.read (dataSize) || !in.canHold ((int64_t) dataSize, 1))
            return tagged_detail::reportCorrupt (name, path);

        event->pitchBends.resize (dataSize);
        if (!in.readBytes (event->pitchBends.data(), (int64_t) dataSize))
            return tagged_detail::reportCorrupt (name, path);

        // The product is formed in double and narrowed only at the end: frame 86 lies at 86 × 256
        // / 22050, about 0.998 seconds.
        event->startTime = (float) (event->startFrame * tagged_detail::secondsPerNoteFrame);
        event->endTime = (float) (event->endFrame * tagged_detail::secondsPerNoteFrame);
        events.push_back (std::move (event));
    }

    {
        // The end order still points at the old events: it is emptied with them, so that the next
        // refresh rebuilds it from the new ones.
        const juce::SpinLock::ScopedLockType scopedLock (list.lock);
        // The swap keeps the time under the spin lock short. The old events move into the local
        // vector and are freed when the function returns, after the lock has been released.
        list.events.swap (events);
        list.eventsByEnd.clear();
    }

    // Records written here carry version 1 and are refreshed at once. After one of version 2 or
    // later, eventsByEnd is still empty on return.
    if (version < 2)
        list.refreshSnapshot();
    return true;
}
