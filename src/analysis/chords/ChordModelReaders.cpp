#include "analysis/chords/ChordModelFiles.h"

#include "analysis/chords/memstream.h"
#include "analysis/sections/files/BoundedStreamReader.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>

namespace chord_model_reader_detail
{
constexpr char chordModelsMagic[] = "ChordModels";
constexpr char modelSetMagic[] = "GMM Models";
constexpr char recordMagic[] = "GMM";
constexpr int nameFieldSize = 15;

// The smallest block and record: their heads with no records, no components.
constexpr std::int64_t minBlockSize = (std::int64_t) sizeof (modelSetMagic) + 4;
constexpr std::int64_t minRecordSize = (std::int64_t) sizeof (recordMagic) + nameFieldSize + 4;

void report (const char* message)
{
    std::cout << message << '\n';
}

/** Reads little-endian fields from a stream and keeps count of the bytes left in it, so that no
    count is used before it is known to fit. */
class ModelByteReader
{
public:
    explicit ModelByteReader (std::istream& s) : reader (s) {}

    bool fits (std::int64_t bytes) const noexcept { return reader.canHold (bytes, 1); }

    bool read (void* destination, std::int64_t bytes) { return reader.readBytes (destination, bytes); }

    bool readInt16 (std::int16_t& value)
    {
        std::uint8_t bytes[2];
        if (! read (bytes, 2))
            return false;

        value = (std::int16_t) juce::ByteOrder::littleEndianShort (bytes);
        return true;
    }

    bool readDoubles (std::vector<double>& values)
    {
        if (! read (values.data(), (std::int64_t) values.size() * 8))
            return false;

        if constexpr (std::endian::native == std::endian::big)
            for (auto& v : values)
                v = juce::ByteOrder::swap (v);

        return true;
    }

    /** Reads `size` bytes and tells whether they hold `magic` as a NUL-terminated text. */
    bool readMagic (const char* magic, std::size_t size)
    {
        char bytes[16] = {};
        jassert (size < sizeof (bytes));
        return read (bytes, (std::int64_t) size) && std::strcmp (bytes, magic) == 0;
    }

private:
    BoundedStreamReader reader;
};

bool allFinite (const std::vector<double>& values)
{
    return std::all_of (values.begin(), values.end(), [] (double v) { return std::isfinite (v); });
}

bool readRecord (ModelByteReader& reader, GaussianMixtureDiagonal& mixture)
{
    if (! reader.readMagic (recordMagic, sizeof (recordMagic)))
    {
        report ("ERROR: File is not a GMM file");
        return false;
    }

    char nameField[nameFieldSize + 1] = {};
    std::int16_t count = 0, reserved = 0;
    if (! reader.read (nameField, nameFieldSize) || ! reader.readInt16 (count) || ! reader.readInt16 (reserved))
    {
        report ("ERROR: GMM file is truncated");
        return false;
    }

    if (count < 0)
    {
        report ("ERROR: GMM record has invalid sizes");
        return false;
    }

    // Every component takes at least its two-byte dimension besides its weight.
    if (! reader.fits ((std::int64_t) count * (8 + 2)))
    {
        report ("ERROR: GMM file is truncated");
        return false;
    }

    mixture.name = nameField;
    mixture.numComponents = count;
    mixture.weights.assign ((size_t) count, 0.0);
    mixture.components.clear();
    mixture.components.reserve ((size_t) count);
    reader.readDoubles (mixture.weights);

    for (int k = 0; k < count; ++k)
    {
        std::int16_t dimension = 0;
        if (! reader.readInt16 (dimension))
        {
            report ("ERROR: GMM file is truncated");
            return false;
        }

        if (dimension < 0 || (k > 0 && dimension != mixture.components.front().dimension))
        {
            report ("ERROR: GMM record has invalid sizes");
            return false;
        }

        if (! reader.fits ((std::int64_t) dimension * 16))
        {
            report ("ERROR: GMM file is truncated");
            return false;
        }

        Gaussian_Distribution component (dimension);
        if (! reader.readDoubles (component.mean) || ! reader.readDoubles (component.variance))
        {
            report ("ERROR: GMM file is truncated");
            return false;
        }

        // A variance that is not above 0 (or any value that is no number) makes every score of the
        // mixture no number, which would silently spoil every chord the models are asked about.
        if (! allFinite (component.mean)
            || ! std::all_of (component.variance.begin(), component.variance.end(),
                              [] (double v) { return std::isfinite (v) && v > 0.0; }))
        {
            report ("ERROR: GMM record has invalid values");
            return false;
        }

        component.precompute();
        mixture.components.push_back (std::move (component));
    }

    if (! allFinite (mixture.weights))
    {
        report ("ERROR: GMM record has invalid values");
        return false;
    }

    mixture.computeComponentFactors();
    return true;
}

GmmModelSet readBlock (ModelByteReader& reader)
{
    if (! reader.readMagic (modelSetMagic, sizeof (modelSetMagic)))
    {
        report ("ERROR: File is not a GMM file");
        return {};
    }

    std::int16_t version = 0, count = 0;
    if (! reader.readInt16 (version) || (version == 1 && ! reader.readInt16 (count)))
    {
        report ("ERROR: GMM file is truncated");
        return {};
    }

    if (version != 1 || count < 0)
    {
        report ("ERROR: GMM Model file has unrecognized file format");
        return {};
    }

    if (! reader.fits ((std::int64_t) count * minRecordSize))
    {
        report ("ERROR: GMM file is truncated");
        return {};
    }

    auto set = std::make_shared<std::vector<std::unique_ptr<GaussianMixtureDiagonal>>>();
    set->reserve ((size_t) count);

    for (int i = 0; i < count; ++i)
    {
        auto mixture = std::make_unique<GaussianMixtureDiagonal> (std::string(), 0);
        if (! readRecord (reader, *mixture))
        {
            std::cout << "\nERROR: LoadBinaryModels reading Gmm\n\n";
            return {};
        }

        if (mixture->name.empty())
            mixture->name = "N";

        set->push_back (std::move (mixture));
    }

    return set;
}

/** False for feature settings that no analysis can run on: a value that is no number, a sample
    rate not above 0, or a hop or a resolution so large that the spectrogram cannot be held. Values
    of 0 and below for the hop, the resolution and the frequencies are left to the recogniser,
    which puts its own in their place. */
bool usableFeatureSettings (const ChordFeatureParams& p)
{
    constexpr std::int32_t largestHop = 1 << 16;
    constexpr std::int32_t mostBinsPerOctave = 1200;

    const bool finite = std::isfinite (p.tuningMinFreq) && std::isfinite (p.tuningMaxFreq)
                        && std::isfinite (p.cq_minFreq) && std::isfinite (p.cq_maxFreq)
                        && std::isfinite (p.subtractBgMinThreshold) && std::isfinite (p.beatsync_neighborhood)
                        && std::all_of (p.bandScoreWeights.begin(), p.bandScoreWeights.end(),
                                        [] (double w) { return std::isfinite (w); });

    return finite && p.sampleRate > 0 && p.cq_nhop <= largestHop && p.cq_bpo <= mostBinsPerOctave;
}

void reportNotFound (const char* what, const std::string& path)
{
    std::cout << '\n' << what << path << "\n\n";
}
} // namespace chord_model_reader_detail

bool parseChordModels (std::istream& in, ChordFeatureParams& params, std::vector<GmmModelSet>& sets)
{
    using namespace chord_model_reader_detail;
    ModelByteReader reader (in);

    if (! reader.readMagic (chordModelsMagic, sizeof (chordModelsMagic)))
    {
        report ("ERROR: File is not a Chord Model file");
        return false;
    }

    std::int16_t version = 0;
    if (! reader.readInt16 (version))
    {
        report ("ERROR: Chord Model file is truncated");
        return false;
    }

    if (version != 1 && version != 2)
    {
        report ("ERROR: Chord Model file has unrecognized file format");
        return false;
    }

    auto newParams = params;
    std::int16_t count = 0;

    if (version == 1)
    {
        if (! reader.readInt16 (count))
        {
            report ("ERROR: Chord Model file is truncated");
            return false;
        }
    }
    else
    {
        std::int16_t headerSize = 0;
        if (! reader.readInt16 (headerSize))
        {
            report ("ERROR: Chord Model file is truncated");
            return false;
        }

        if (headerSize < 0 || headerSize > ChordFeatureParams::storedSize)
        {
            report ("ERROR: Chord Model file has unrecognized file format");
            return false;
        }

        std::uint8_t header[ChordFeatureParams::storedSize];
        if (! reader.read (header, headerSize))
        {
            report ("ERROR: Chord Model file is truncated");
            return false;
        }

        // A short header changes only the fields it covers; the set count is the low half of
        // numSubBands, whether the header held it or not.
        newParams.readBytes (header, (size_t) headerSize);
        if (! usableFeatureSettings (newParams))
        {
            report ("ERROR: Chord Model file has invalid feature settings");
            return false;
        }

        const auto stored = newParams.toBytes();
        count = (std::int16_t) juce::ByteOrder::littleEndianShort (stored.data() + ChordFeatureParams::numSubBandsOffset);

        // The analysis makes as many bands as the whole band count says: sets it would have no
        // band for (a count with its high half set) leave it without a chord.
        if (count > 0 && newParams.numSubBands != count)
        {
            report ("ERROR: Chord Model file has invalid feature settings");
            return false;
        }
    }

    if (count > ChordFeatureParams::maxSubBands)
    {
        report ("ERROR: Chord Model file has unrecognized file format");
        return false;
    }

    if (! reader.fits ((std::int64_t) std::max<std::int16_t> (count, 0) * minBlockSize))
    {
        report ("ERROR: Chord Model file is truncated");
        return false;
    }

    std::vector<GmmModelSet> newSets;
    for (int i = 0; i < count; ++i)
    {
        auto set = readBlock (reader);
        if (set == nullptr)
            return false;

        newSets.push_back (std::move (set));
    }

    params = newParams;
    sets.insert (sets.end(), newSets.begin(), newSets.end());
    return true;
}

bool ReadChordModelsFromBinaryFile (const std::string& path, std::vector<GmmModelSet>& sets,
                                    ChordFeatureParams& params)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        chord_model_reader_detail::reportNotFound ("ERROR: ReadChordModelsFromBinaryFile file not found: ", path);
        return false;
    }

    return parseChordModels (in, params, sets);
}

bool ReadChordModelsFromMemory (const void* data, std::size_t size, std::vector<GmmModelSet>& sets,
                                ChordFeatureParams& params)
{
    memstream in (data, size);
    return parseChordModels (in, params, sets);
}

GmmModelSet LoadBinaryModels (std::istream& in)
{
    chord_model_reader_detail::ModelByteReader reader (in);
    return chord_model_reader_detail::readBlock (reader);
}

GmmModelSet ReadGmmModelsFromBinaryFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
    {
        chord_model_reader_detail::reportNotFound ("ERROR: ReadGmmModelsFromBinaryFile file not found: ", path);
        return {};
    }

    return LoadBinaryModels (in);
}

bool parseGmm (std::istream& in, GaussianMixtureDiagonal& mixture)
{
    chord_model_reader_detail::ModelByteReader reader (in);
    return chord_model_reader_detail::readRecord (reader, mixture);
}
