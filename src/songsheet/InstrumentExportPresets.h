#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** How the MusicXML export writes the notes of one kind of instrument: its staff (a
    MusicXmlStaffLayout value: 0 treble, 1 bass, 2 grand staff, 3 drum staff), an octave shift and
    its place among the parts. A preset applies to every note track whose name contains its own. */
struct InstrumentExportInfo
{
    juce::String instrumentName;
    int staffLayout = 2;
    int octaveTranspose = 0;
    int sortOrder = 4;

    bool operator== (const InstrumentExportInfo& o) const noexcept
    {
        return instrumentName == o.instrumentName && staffLayout == o.staffLayout &&
               octaveTranspose == o.octaveTranspose && sortOrder == o.sortOrder;
    }
};

/** The remembered presets of the MusicXML export, as the settings entry "MusicXmlExport" keeps them:
    the XML text of a "MusicXmlExport" tree with one "InstrumentExportInfo" child per preset. */
namespace InstrumentExportPresets
{
/** "All", "Vocals", "Piano", "Guitar", "Bass", "the rest" and "Drums", in that order. */
std::vector<InstrumentExportInfo> defaults();

/** The preset for a track name with nothing stored for it: grand staff, no shift, order 4. */
InstrumentExportInfo unknown();

/** The preset whose name the track's name contains, ignoring case; of several, the most specific
    one (the longest name, the earlier one of two as long), so that "Ballad Guitar" is a guitar and
    not "All". unknown() when none matches. */
InstrumentExportInfo find (const std::vector<InstrumentExportInfo>& presets, const juce::String& trackName);

/** Each incoming preset updates the stored preset find() would give its name (staff, shift and
    order); one that matches none is appended under its own name. */
void merge (std::vector<InstrumentExportInfo>& presets, const std::vector<InstrumentExportInfo>& incoming);

/** The defaults with the stored text merged into them. Text that is empty, not XML or another tree
    leaves the defaults; children without a name are skipped; a staff out of 0..3 is clamped, missing
    numbers are staff 0, shift 0, order 99. */
std::vector<InstrumentExportInfo> fromText (const juce::String& text);

/** The stored text of the whole list, in list order. */
juce::String toText (const std::vector<InstrumentExportInfo>& presets);
} // namespace InstrumentExportPresets
