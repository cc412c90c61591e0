/*
 * Checks the presets that give an instrument its staff, octave shift and place in the score. The
 * cases follow the data from the defaults through the lookup by track name, the merging of chosen
 * rows and the stored XML text, up to applyPresets, which puts the values on tracks and sorts
 * them. The braced InstrumentExportInfo values hold the name, staffLayout, octaveTranspose and
 * sortOrder, in that order.
 */
#include "songsheet/InstrumentExportPresets.h"
#include "songsheet/SongSheetMusicXmlExport.h"

#include <gtest/gtest.h>

namespace
{
juce::String presetFor (const std::vector<InstrumentExportInfo>& presets, const char* trackName)
{
    return InstrumentExportPresets::find (presets, trackName).instrumentName;
}
} // namespace

TEST (InstrumentExportPresets, DefaultsHoldEachInstrumentsStaffShiftAndOrder)
{
    // The vectors are compared element by element, so position matters as well as content. "All"
    // and "Vocals" share sort order 0, so a sort order does not identify a preset.
    const std::vector<InstrumentExportInfo> expected { { "All", 2, 0, 0 },   { "Vocals", 0, 0, 0 },
                                                       { "Piano", 2, 0, 1 }, { "Guitar", 0, 1, 2 },
                                                       { "Bass", 1, 1, 3 },  { "the rest", 2, 0, 4 },
                                                       { "Drums", 3, 0, 5 } };
    EXPECT_EQ (InstrumentExportPresets::defaults(), expected);
    // The fallback for unmatched names is not a member of the defaults, though its numbers equal
    // those of "the rest".
    EXPECT_EQ (InstrumentExportPresets::unknown(), (InstrumentExportInfo { "Unknown", 2, 0, 4 }));
    // Nothing stored, blank, not XML or another tree: the defaults.
    for (const auto* text :
         { "", "  \n", "<not xml", "<Other><InstrumentExportInfo instrumentName=\"Piano\" staffLayout=\"0\"/></Other>",
           "<!DOCTYPE x [<!ENTITY a \"b\">]><MusicXmlExport/>" })
        EXPECT_EQ (InstrumentExportPresets::fromText (text), expected) << text;
}

TEST (InstrumentExportPresets, ATrackTakesTheMostSpecificPresetItsNameContains)
{
    const auto presets = InstrumentExportPresets::defaults();
    // "Ballad Guitar" and "Small Bass" both contain "all", and "All" comes first in the list. A
    // lookup that took the first name contained in the track would therefore give "All" for both.
    const struct
    {
        const char* track;
        const char* preset;
    } cases[] { { "Lead Vocals", "Vocals" },
                { "VOCALS", "Vocals" },
                { "Ballad Guitar", "Guitar" },
                { "all", "All" },
                { "Small Bass", "Bass" },
                { "the rest", "the rest" },
                { "Drums", "Drums" },
                { "Synth", "Unknown" },
                { "", "Unknown" } };
    for (const auto& c : cases)
        EXPECT_EQ (presetFor (presets, c.track), c.preset) << c.track;
}

TEST (InstrumentExportPresets, ChoicesMergeIntoTheMatchingPresetAndSurviveTheirStoredForm)
{
    auto presets = InstrumentExportPresets::defaults();
    // A row for "Lead Vocals" changes the "Vocals" preset; an unmatched name becomes a preset of its own.
    InstrumentExportPresets::merge (presets, { { "Lead Vocals", 1, -1, 6 }, { "Synth Pad", 0, 2, 7 } });
    // Seven defaults plus "Synth Pad". The "Lead Vocals" row adds nothing: its numbers go into
    // index 1, which keeps the name "Vocals".
    ASSERT_EQ (presets.size(), 8u);
    EXPECT_EQ (presets[1], (InstrumentExportInfo { "Vocals", 1, -1, 6 }));
    EXPECT_EQ (presets[7], (InstrumentExportInfo { "Synth Pad", 0, 2, 7 }));
    EXPECT_EQ (InstrumentExportPresets::find (presets, "Backing vocals"), presets[1]);

    const auto text = InstrumentExportPresets::toText (presets);
    EXPECT_TRUE (text.startsWith ("<MusicXmlExport><InstrumentExportInfo instrumentName=\"All\" staffLayout=\"2\" "
                                  "octaveTranspose=\"0\" sortOrder=\"0\"/>"))
        << text;
    EXPECT_EQ (InstrumentExportPresets::fromText (text), presets);

    // Stored children without a name are skipped; a staff out of range is clamped, missing numbers
    // take their defaults.
    const auto read = InstrumentExportPresets::fromText (
        "<MusicXmlExport><InstrumentExportInfo instrumentName=\"  \" staffLayout=\"1\"/>"
        "<InstrumentExportInfo instrumentName=\" Bass \" staffLayout=\"9\"/>"
        "<InstrumentExportInfo instrumentName=\"Harp\" staffLayout=\"-4\" octaveTranspose=\"1\"/></MusicXmlExport>");
    ASSERT_EQ (read.size(), 8u);
    // " Bass " is trimmed and merged into the default at index 4. Staff 9 is clamped to 3, the
    // absent octave shift reads as 0 and replaces the default's 1, and the absent sort order
    // becomes 99.
    EXPECT_EQ (read[4], (InstrumentExportInfo { "Bass", 3, 0, 99 }));
    EXPECT_EQ (read[7], (InstrumentExportInfo { "Harp", 0, 1, 99 }));
}

TEST (InstrumentExportPresets, TracksGetTheirPresetDrumsADrumStaffAndComeInPresetOrder)
{
    std::vector<MusicXmlExportTrackInfo> tracks (4);
    const char* names[] { "Drums", "Bass Line", "Lead Vocals", "Rhythm Guitar" };
    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i].instrumentName = names[i];
    // The name still matches "Bass" and so keeps sort order 3, but the flag wins over that
    // preset's staff 1 and shift 1, giving 3 and 0.
    tracks[1].drumTrack = true; // a drum group whatever its name says

    SongSheetMusicXmlExport::applyPresets (tracks, InstrumentExportPresets::defaults());
    // The tracks went in with orders 5, 3, 0, 2 and come out ascending. The preset's numbers stay
    // on them and are not renumbered to 0 to 3.
    const struct
    {
        const char* name;
        int staff, shift, order;
    } expected[] {
        { "Lead Vocals", 0, 0, 0 }, { "Rhythm Guitar", 0, 1, 2 }, { "Bass Line", 3, 0, 3 }, { "Drums", 3, 0, 5 }
    };
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        EXPECT_EQ (tracks[i].instrumentName, expected[i].name) << i;
        EXPECT_EQ (tracks[i].staffLayout, expected[i].staff) << i;
        EXPECT_EQ (tracks[i].octaveTranspose, expected[i].shift) << i;
        EXPECT_EQ (tracks[i].sortOrder, expected[i].order) << i;
    }
}
