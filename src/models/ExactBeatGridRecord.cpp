/*
 * Packs an exact grid into a little-endian binary record stored as Base64 text, and rebuilds it
 * only if the record agrees with the document around it. The record holds five 32-bit header
 * values, then the beat times, the bar line indices and three values for each bar. Parsing checks
 * the size first, then the values, and lets ExactBeatGrid::create check the index rules. The
 * result is finally compared with the bar children and time signatures, and any mismatch returns
 * an empty pointer instead of a partial result.
 */
#include "models/ExactBeatGridRecord.h"

#include "document/Identifiers.h"

#include <cmath>

namespace ExactBeatGridRecordDetail
{
// Five 4-byte values: version, beat count, line count and the two analysed indices.
constexpr size_t headerSize = 20;

uint32_t readUint32 (const uint8_t* data) noexcept
{
    return juce::ByteOrder::littleEndianInt (data);
}

// Goes through an integer so the byte order is settled first, then copies the bits, as reading the
// integer through a double pointer would be undefined behaviour.
double readDouble (const uint8_t* data) noexcept
{
    const auto bits = juce::ByteOrder::littleEndianInt64 (data);
    double value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}
} // namespace ExactBeatGridRecordDetail

juce::String serializeExactBeatGrid (const ExactBeatGrid& grid)
{
    const auto& times = grid.getTimes();
    // The counts are written as signed 32-bit values, and parsing refuses a negative one.
    jassert (times.size() < (size_t (1) << 31));

    // The total is 20 + 8n + 4m + 12(m - 1) bytes for n beats and m lines, which reduces to 8 + 8n
    // + 16m because there is one bar fewer than lines.
    juce::MemoryOutputStream record (8 + 8 * times.size() + 16 * grid.getNumBarLines());
    record.writeInt (ExactBeatGridRecord::formatVersion);
    record.writeInt ((int) times.size());
    record.writeInt ((int) grid.getNumBarLines());
    record.writeInt ((int) (uint32_t) grid.beatTimes->firstAnalysedIndex);
    record.writeInt ((int) (uint32_t) grid.beatTimes->endAnalysedIndex);

    for (auto time : times)
        record.writeDouble (time);

    for (auto index : grid.barFirstBeat)
        record.writeInt ((int) index);

    for (const auto& info : grid.barInfos)
    {
        record.writeInt ((int) info.numerator);
        record.writeInt ((int) info.beatUnit);
        record.writeInt ((int) info.firstBeatOffset);
    }

    return juce::Base64::toBase64 (record.getData(), record.getDataSize());
}

BeatTimings::Ptr parseExactBeatGrid (const juce::String& text, const juce::ValueTree& beatTimingsTree,
                                     const std::vector<TimeSignature>& timeSignatures)
{
    using namespace ExactBeatGridRecordDetail;

    juce::MemoryOutputStream decoded;

    if (text.isEmpty() || !juce::Base64::convertFromBase64 (decoded, text))
        return {};

    const auto size = (uint64_t) decoded.getDataSize();
    const auto* data = static_cast<const uint8_t*> (decoded.getData());

    // The size test must come first, since readUint32 does no bounds checking of its own.
    if (size < headerSize || (int32_t) readUint32 (data) != ExactBeatGridRecord::formatVersion)
        return {};

    // The counts are signed in the record; a negative one could only point outside it.
    const auto n = (int32_t) readUint32 (data + 4);
    const auto m = (int32_t) readUint32 (data + 8);
    const auto firstAnalysed = (uint64_t) readUint32 (data + 12);
    const auto endAnalysed = (uint64_t) readUint32 (data + 16);

    // The sign tests precede the unsigned casts, and the exact size match keeps all later reads
    // inside the buffer. For 9 beats and 3 lines the size must be 8 + 72 + 48 = 128.
    if (n <= 0 || m <= 1 || m != beatTimingsTree.getNumChildren() || size != 8 + 8 * (uint64_t) n + 16 * (uint64_t) m)
        return {};

    const auto numBeats = (size_t) n;
    const auto numLines = (size_t) m;
    const auto* timeData = data + headerSize;
    const auto* lineData = timeData + 8 * numBeats;
    const auto* infoData = lineData + 4 * numLines;

    std::vector<BarInfo> infos (numLines - 1);

    for (size_t i = 0; i < infos.size(); ++i)
    {
        auto& info = infos[i];
        info.numerator = readUint32 (infoData + 12 * i);
        info.beatUnit = readUint32 (infoData + 12 * i + 4);
        info.firstBeatOffset = readUint32 (infoData + 12 * i + 8);

        // Stricter than create, which accepts any non-zero numerator and beat unit. A zero
        // numerator passes here and is refused there.
        if (info.numerator > 16 ||
            !(info.beatUnit == 2 || info.beatUnit == 4 || info.beatUnit == 8 || info.beatUnit == 16))
            return {};
    }

    // The end index is exclusive, so it may equal the beat count.
    if (firstAnalysed > endAnalysed || endAnalysed > (uint64_t) numBeats)
        return {};

    std::vector<double> times (numBeats);

    for (size_t i = 0; i < numBeats; ++i)
    {
        times[i] = readDouble (timeData + 8 * i);

        // Infinity and NaN are refused, as are equal or falling times; the order matters because
        // barIndexAt uses a binary search.
        if (!std::isfinite (times[i]) || (i > 0 && !(times[i] > times[i - 1])))
            return {};
    }

    // The times are already known to rise, so testing the first and last covers the rest.
    if (!(times.front() > -ExactBeatGridRecord::timeLimit && times.back() < ExactBeatGridRecord::timeLimit))
        return {};

    std::vector<uint32_t> lines (numLines);

    for (size_t i = 0; i < numLines; ++i)
        lines[i] = readUint32 (lineData + 4 * i);

    // The line indices are passed on unchecked because create tests their order and range.
    auto beatTimes = ExactBeatTimes::create (std::move (times), (size_t) firstAnalysed, (size_t) endAnalysed);
    auto timings =
        makeBeatTimingsFromGrid (ExactBeatGrid::create (std::move (beatTimes), std::move (lines), std::move (infos)));

    if (timings == nullptr)
        return {};

    for (int i = 0; i < m; ++i)
    {
        const auto child = beatTimingsTree.getChild (i);

        if (!child.hasType (IDs::BarBeat) || !child.hasProperty (IDs::time) || !child.hasProperty (IDs::bar) ||
            !child.hasProperty (IDs::beat))
            return {};

        // Child i must describe beat 1 of bar i, counted from zero. The time is compared in single
        // precision, because an exact double would rarely equal its rounded copy.
        if ((float) child[IDs::time] != timings->bars[(size_t) i].time || (int) child[IDs::bar] != i ||
            (int) child[IDs::beat] != 1)
            return {};
    }

    // Requiring a signature at bar 0 means that each bar has one in force in the final loop.
    if (timeSignatures.empty() || timeSignatures.front().barNumber != 0)
        return {};

    const auto& grid = *timings->exactGrid;

    for (size_t k = 0; k < timeSignatures.size(); ++k)
    {
        const auto& ts = timeSignatures[k];

        // There are m - 1 bars, so a signature on the closing line is refused. Rising bar numbers
        // are what the single forward pass below depends on.
        if (ts.barNumber < 0 || ts.barNumber >= m - 1 || (k > 0 && ts.barNumber <= timeSignatures[k - 1].barNumber))
            return {};

        if ((float) ts.startTime != timings->bars[(size_t) ts.barNumber].time)
            return {};
    }

    size_t inForce = 0;

    for (size_t bar = 0; bar < grid.getNumBars(); ++bar)
    {
        // Advances to the last signature at or before this bar. With signatures at bars 0 and 4,
        // bars 0 to 3 are compared with the first and bar 4 onwards with the second.
        while (inForce + 1 < timeSignatures.size() && (size_t) timeSignatures[inForce + 1].barNumber <= bar)
            ++inForce;

        const auto& ts = timeSignatures[inForce];

        // Widening to 64 bits keeps a large unsigned value from matching a negative signed one.
        if ((int64_t) grid.barInfos[bar].numerator != ts.numerator ||
            (int64_t) grid.barInfos[bar].beatUnit != ts.denominator)
            return {};
    }

    return timings;
}
