/*
 * Saves and restores a transcription's visible and hidden notes, threshold and drum flag as a
 * compact binary record. Writing builds the whole record in memory and then hands it over to
 * replace the file. Reading checks tag and version, then readBody parses both lists into a staging
 * record, and store copies that into the caller's results as the last step, so a failed read
 * leaves them as they were. Of the two entry points that read a record, one starts at the file
 * header and the other at the ':' separator.
 */
#include "transcription/NoteEventsCacheFile.h"

#include "transcription/NoteCacheStreams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace note_cache_detail
{
// Used for the tag on writing and for the check in openCacheFile on reading. The accepted range 1
// to 3 in readNoteEventsFile is spelled out separately, so a new version needs both places
// changed.
constexpr int16_t writtenVersion = 3;
constexpr uint8_t listMarker = '9';
constexpr uint8_t separator = ':';
// Four floats and one pitch byte: 4 * 4 + 1 = 17. The writes in writeNoteEventList and the offsets
// in readNoteEvents must change together with it.
constexpr int64_t eventBytes = 17;

// Both pointers are null until readBody sets them. It sets both before it returns true, so store
// never hands out a null list.
struct NoteRecord
{
    NoteEventList::Ptr notes;
    NoteEventList::Ptr hiddenNotes;
    float amplitudeThreshold = 0.0f;
    bool isDrum = false;
};

bool invalidNoteData()
{
    juce::Logger::writeToLog ("Error: readNoteEvents invalid note data.");
    return false;
}

// Copies the bytes rather than casting the pointer, because fields start at unaligned offsets such
// as 9 and 13.
float floatAt (const uint8_t* bytes)
{
    float value = 0.0f;
    std::memcpy (&value, bytes, sizeof (value));
    return juce::ByteOrder::swapIfBigEndian (value);
}

// Reads the record from the ':' on. `record` holds the threshold and drum flag to keep when the
// file does not store them.
bool readBody (juce::InputStream& stream, int version, NoteRecord& record)
{
    if (readStreamByte (stream) != separator)
    {
        juce::Logger::writeToLog ("Error: ReadAllNoteEvents invalid note file.");
        return false;
    }

    record.notes = std::make_shared<NoteEventList>();
    if (!readNoteEvents (stream, *record.notes))
        return false;

    record.hiddenNotes = std::make_shared<NoteEventList>();
    if (version == 2)
    {
        // Four threshold bytes, then the drum flag at index 4. In this version a record that is
        // cut short here fails as a whole.
        uint8_t tail[5] {};
        if (!readNoteEvents (stream, *record.hiddenNotes))
            return false;
        if (!readExactly (stream, tail, 5))
            return invalidNoteData();
        record.amplitudeThreshold = floatAt (tail);
        record.isDrum = tail[4] != 0;
        return true;
    }

    // Versions 1 and 3 may end after the visible notes. Those are the notes the user sees and may
    // have edited: a hidden list that is missing, cut short or damaged is taken as empty, with the
    // threshold kept, rather than losing them.
    if (bytesLeftInStream (stream) == 0)
        return true;
    // Read into a separate list: when the list is whole but the threshold after it is missing,
    // record.hiddenNotes stays the empty list made above.
    auto hidden = std::make_shared<NoteEventList>();
    uint8_t threshold[4] {};
    if (!readNoteEvents (stream, *hidden) || !readExactly (stream, threshold, 4))
    {
        juce::Logger::writeToLog ("Error: ReadAllNoteEvents damaged hidden notes; the visible notes are kept.");
        return true;
    }
    record.hiddenNotes = std::move (hidden);
    record.amplitudeThreshold = floatAt (threshold);
    return true;
}

void store (const NoteRecord& record, AAudioToPitch::OutputResults& results)
{
    results.notes = record.notes;
    results.hiddenNotes = record.hiddenNotes;
    results.amplitudeThreshold = record.amplitudeThreshold;
    results.isDrum = record.isDrum;
}
} // namespace note_cache_detail

bool writeNoteEventList (juce::OutputStream& stream, const NoteEventList* list)
{
    stream.writeByte ((char) note_cache_detail::listMarker);
    if (list == nullptr)
        return stream.writeInt64 (0);

    if (!stream.writeInt64 ((juce::int64) list->events.size()))
        return false;

    for (const auto& event : list->events)
    {
        // Puts the fields at offsets 0, 4, 8, 9 and 13 of the event, where readNoteEvents looks
        // for them. The mask keeps the low eight bits of the pitch: 60 stays 60, while 300 would
        // come back as 44.
        if (!stream.writeFloat (event->startTime) || !stream.writeFloat (event->endTime)
            || !stream.writeByte ((char) (event->pitch & 0xff)) || !stream.writeFloat (event->velocity)
            || !stream.writeFloat (event->onsetProbability))
            return false;
    }
    return true;
}

bool writeAllNoteEvents (juce::OutputStream& stream, const AAudioToPitch::OutputResults& results)
{
    stream.writeByte ((char) note_cache_detail::separator);
    const bool notesWritten = writeNoteEventList (stream, results.notes.get());
    const bool hiddenWritten = writeNoteEventList (stream, results.hiddenNotes.get());
    return notesWritten && hiddenWritten && stream.writeFloat (results.amplitudeThreshold);
}

bool WriteAllNoteEventsToFile (const juce::File& file, const AAudioToPitch::OutputResults& results)
{
    juce::MemoryOutputStream record;
    if (!writeStreamFileTag (record, "anot", note_cache_detail::writtenVersion)
        || !record.writeByte (results.isDrum ? 1 : 0) || !writeAllNoteEvents (record, results))
        return false;

    return replaceCacheFile (file, record, "WriteNoteEvents");
}

bool readNoteEvents (juce::InputStream& stream, NoteEventList& list)
{
    if (readStreamByte (stream) != note_cache_detail::listMarker)
        return note_cache_detail::invalidNoteData();

    uint8_t countBytes[8] {};
    if (!readExactly (stream, countBytes, 8))
        return note_cache_detail::invalidNoteData();

    const auto count = (int64_t) juce::ByteOrder::littleEndianInt64 (countBytes);
    // Dividing the bytes left avoids the overflow that count * 17 could have with a damaged count,
    // and it bounds the allocation below. With 40 bytes left, 40 / 17 gives 2, so a count of 3 is
    // refused.
    if (count < 0 || count > bytesLeftInStream (stream) / note_cache_detail::eventBytes)
        return note_cache_detail::invalidNoteData();

    std::vector<uint8_t> bytes ((size_t) (count * note_cache_detail::eventBytes));
    if (!readExactly (stream, bytes.data(), (int64_t) bytes.size()))
        return note_cache_detail::invalidNoteData();

    // Events are collected here first, so a bad one halfway returns without touching the list, and
    // the lock is held only for the final append.
    std::vector<std::unique_ptr<NoteEvent>> events;
    events.reserve ((size_t) count);
    for (int64_t i = 0; i < count; ++i)
    {
        const uint8_t* fields = bytes.data() + i * note_cache_detail::eventBytes;
        auto event = std::make_unique<NoteEvent>();
        event->startTime = note_cache_detail::floatAt (fields);
        event->endTime = note_cache_detail::floatAt (fields + 4);
        event->pitch = fields[8];
        event->velocity = note_cache_detail::floatAt (fields + 9);
        event->onsetProbability = note_cache_detail::floatAt (fields + 13);

        // A time that is no number has no place in either order of the list: the record is damaged.
        if (!std::isfinite (event->startTime) || !std::isfinite (event->endTime))
            return note_cache_detail::invalidNoteData();

        // A note never ends before it starts (as NoteEventList::addEvent keeps it): one that did would
        // be released before it is struck, and sound on in playback and in a MIDI export.
        event->endTime = std::max (event->startTime, event->endTime);
        events.push_back (std::move (event));
    }

    const juce::SpinLock::ScopedLockType scopedLock (list.lock);
    list.events.reserve (list.events.size() + events.size());
    for (auto& event : events)
        list.events.push_back (std::move (event));
    return true;
}

// The stream must stand at the ':', so for version 3 the caller has already consumed the drum flag
// before it.
bool ReadAllNoteEvents (juce::InputStream& stream, AAudioToPitch::OutputResults& results, int version)
{
    note_cache_detail::NoteRecord record;
    record.amplitudeThreshold = results.amplitudeThreshold;
    record.isDrum = results.isDrum;
    if (!note_cache_detail::readBody (stream, version, record))
        return false;

    note_cache_detail::store (record, results);
    return true;
}

bool readNoteEventsFile (const juce::File& file, AAudioToPitch::OutputResults& results, bool* newerVersion)
{
    int16_t version = 0;
    const auto opened = openCacheFile (file, "anot", "ReadNoteEvents", note_cache_detail::writtenVersion, version,
                                       newerVersion);
    if (opened == nullptr || version < 1 || version > 3)
        return false;

    auto& stream = *opened;

    // Only the threshold is seeded from the results. The drum flag comes from the next byte in
    // version 3 and from the tail in version 2; a version 1 file yields false.
    note_cache_detail::NoteRecord record;
    record.amplitudeThreshold = results.amplitudeThreshold;
    if (version >= 3)
    {
        uint8_t flag = 0;
        if (!readExactly (stream, &flag, 1))
            return note_cache_detail::invalidNoteData();
        record.isDrum = flag != 0;
    }

    if (!note_cache_detail::readBody (stream, version, record))
        return false;

    note_cache_detail::store (record, results);
    return true;
}
