/*
 * Describes the built-in instruments as tables of sample zones and answers which table and which
 * notes belong to an instrument name. Both tables are made from the embedded data by one row
 * builder, on first use, and then live until the program ends, so the references handed out stay
 * valid. The note range is worked out from whichever table the name selects.
 */
#include "audio/SynthSamples.h"

#include "SampleData.h"

namespace detail::synthsamples
{
// Attack and file path keep their defaults, so the sound starts without a fade-in. The size must
// be above zero, or the row would count as a file row.
SynthSampleRow embeddedRow (const char* name, const char* data, int dataSize, int root, int lowest, int highest,
                            float release)
{
    SynthSampleRow row;
    row.name = name;
    row.data = data;
    row.dataSize = (size_t) dataSize;
    row.rootNote = root;
    row.lowestNote = lowest;
    row.highestNote = highest;
    row.releaseSeconds = release;
    return row;
}

// Root, lowest and highest are the same note, so a drum is never transposed, and its release time
// is zero.
SynthSampleRow drumRow (const char* name, const char* data, int dataSize, int note)
{
    return embeddedRow (name, data, dataSize, note, note, note, 0.0f);
}
} // namespace detail::synthsamples

const SynthSampleTable& SynthSamples::getPianoTable()
{
    using detail::synthsamples::embeddedRow;
    // The zones meet without gap or overlap from 21 to 121. The lower three reach down from their
    // root, so note 60 uses F#4 (root 66) six semitones down; only the top zone also plays above
    // its root, 78.
    static const SynthSampleTable table {
        embeddedRow ("F#5", SampleData::piano_fs5_flac, SampleData::piano_fs5_flacSize, 78, 67, 121, 0.08f),
        embeddedRow ("F#4", SampleData::piano_fs4_flac, SampleData::piano_fs4_flacSize, 66, 55, 66, 0.08f),
        embeddedRow ("F#3", SampleData::piano_fs3_flac, SampleData::piano_fs3_flacSize, 54, 43, 54, 0.08f),
        embeddedRow ("F#2", SampleData::piano_fs2_flac, SampleData::piano_fs2_flacSize, 42, 21, 42, 0.08f),
    };
    return table;
}

const SynthSampleTable& SynthSamples::getDrumTable()
{
    using detail::synthsamples::drumRow;
    static const SynthSampleTable table {
        drumRow ("kick", SampleData::drum_kick_flac, SampleData::drum_kick_flacSize, 36),
        drumRow ("snare", SampleData::drum_snare_flac, SampleData::drum_snare_flacSize, 38),
        drumRow ("c_hh", SampleData::drum_c_hh_flac, SampleData::drum_c_hh_flacSize, 42),
        drumRow ("o_hh", SampleData::drum_o_hh_flac, SampleData::drum_o_hh_flacSize, 46),
        drumRow ("ltom", SampleData::drum_ltom_flac, SampleData::drum_ltom_flacSize, 43),
        drumRow ("mtom", SampleData::drum_mtom_flac, SampleData::drum_mtom_flacSize, 47),
        drumRow ("htom", SampleData::drum_htom_flac, SampleData::drum_htom_flacSize, 50),
        drumRow ("crash", SampleData::drum_crash_flac, SampleData::drum_crash_flacSize, 49),
        drumRow ("ride", SampleData::drum_ride_flac, SampleData::drum_ride_flacSize, 51),
    };
    return table;
}

bool SynthSamples::isDrumInstrument (const juce::String& instrumentName)
{
    return instrumentName.equalsIgnoreCase ("drums");
}

const SynthSampleTable& SynthSamples::getTableForInstrument (const juce::String& instrumentName)
{
    return isDrumInstrument (instrumentName) ? getDrumTable() : getPianoTable();
}

juce::Range<int> SynthSamples::getInstrumentRange (const juce::String& instrumentName)
{
    return getNoteRange (getTableForInstrument (instrumentName));
}

juce::Range<int> SynthSamples::getNoteRange (const SynthSampleTable& table)
{
    if (table.empty())
        return {};

    // Starting from the first row instead of fixed limits keeps the result within the notes the
    // table really has.
    auto lowest = table.front().lowestNote;
    auto highest = table.front().highestNote;
    for (const auto& row : table)
    {
        lowest = juce::jmin (lowest, row.lowestNote);
        highest = juce::jmax (highest, row.highestNote);
    }
    // The end of a range is exclusive, hence the added one: the drums span 36 to 51 and give 36 to
    // 52, the piano gives 21 to 122.
    return { lowest, highest + 1 };
}
