/*
 * Turns the sheet model into chord chart lines and saves them as text. `write` calls `buildLines`,
 * which walks the sheet parts bar by bar, lets `placeInSlots` (through `slotPosition`) share out a
 * bar's beat slots among its chords and spells each label with `formatChord`. `lastChord` carries
 * the sounding chord from bar to bar, also across rows and sections, so bars have to be handled in
 * order. `formatChord` only reads it; `buildLines` clears it at the start and updates it after
 * each chord.
 */
#include "songsheet/text/ChordMarkTextWriter.h"

#include "analysis/sections/files/FileReplacement.h"
#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/DegreeNaming.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/LineBreaks.h"
#include "models/ExactBeatGrid.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>

//==============================================================================
namespace
{
/** "verse a" becomes "verseA", "Pre-Chorus 2" "PreChorus2": runs of spaces go and the character
    after each run is upper-cased; then every hyphen goes. */
juce::String headingName (const juce::String& name)
{
    juce::String out;
    bool afterSpace = false;
    for (auto c : name)
    {
        if (c == ' ')
        {
            afterSpace = true;
            continue;
        }
        out << juce::String::charToString (afterSpace ? juce::CharacterFunctions::toUpperCase (c) : c);
        afterSpace = false;
    }
    return out.removeCharacters ("-");
}

juce::String dots (int count)
{
    return juce::String::repeatedString (".", std::max (0, count));
}
} // namespace

ChordMarkTextWriter::ChordMarkTextWriter (SongSheetDataModel& m)
    : model (m)
{
}

// The result for "%" is `lastChord` as it stands, so a caller has to store each formatted chord
// there before it formats the next label. It is empty when no chord has come yet.
juce::String ChordMarkTextWriter::formatChord (const juce::String& label, int keyIndexToUse) const
{
    if (label == "%")
        return lastChord;
    if (label == "N")
        return "NC";

    std::string root, quality, annotation, bass;
    splitChordLabel (label.toStdString(), root, quality, annotation, bass);

    // A root that has no pitch class, or no spelling in this key, is written as it came.
    const auto pitchClass = chordRootIndex (root.c_str());
    const char* spelled = pitchClass >= 0 ? spelledNoteName (pitchClass, keyIndexToUse) : nullptr;
    const juce::String rootName = spelled != nullptr ? juce::String (spelled) : juce::String (root);

    // Taken before the branches below rewrite `quality`, because the bass spelling further down
    // still needs it.
    const bool minor = !isMajorQuality (quality.c_str());
    if (quality == "1")
        quality = "5";
    else if (std::find (chordAlterationNames.begin(), chordAlterationNames.end(), quality) != chordAlterationNames.end())
    {
        // An alteration alone ("b9") would read as part of the root ("Ab9"): it is written with
        // the seventh or ninth it implies, "A7(b9)".
        std::vector<std::string> alterations;
        extractChordAlterations (quality, alterations);
        quality += chordToneList (alterations);
    }
    else
    {
        qualityDisplayName (quality); // "min" is written "m", "maj" nothing

        // The minor-major seventh "mM7" comes lower-cased from the label.
        if (quality.size() > 2 && quality[0] == 'm' && quality[1] == 'm' && std::isdigit ((unsigned char) quality[2]))
            quality[1] = 'M';
    }
    juce::String text = rootName + juce::String (quality);
    // The bass is a degree counted from the root, so it is spelled as a note above the root's
    // written name; text that is no degree is written unchanged. A bass of "1" is the root itself
    // and adds nothing.
    if (!bass.empty() && bass != "1")
    {
        text << "/";
        if (degreeSemitones (bass.c_str()) >= 0)
            text << spelledNoteAbove (rootName.toRawUTF8(), degreeSemitones (bass.c_str()),
                                      minor);
        else
            text << juce::String (bass);
    }
    return text;
}

// Gives a time's place in the bar as a fractional slot number. With an exact grid the result stays
// within 0 to `slots`; the fallback below does not limit it, so `placeInSlots` clamps the rounded
// slot.
double ChordMarkTextWriter::slotPosition (int barIndex, double time, int slots) const
{
    const auto& bars = model.getBars();
    const auto& bar = bars[(size_t) barIndex];

    if (bar.beatTimings != nullptr && bar.beatTimings->exactGrid != nullptr
        && (size_t) bar.gridBar < bar.beatTimings->exactGrid->getNumBars())
    {
        // Beats counted from the bar's first beat, linear between neighbouring beats.
        const auto& grid = *bar.beatTimings->exactGrid;
        const auto beats = std::max (1, (int) bar.numerator);
        auto previous = grid.timeAt ((size_t) bar.gridBar, 0.0);
        double p = 0.0;
        if (time > previous)
        {
            // Stands when the loop finds no later beat, so a time at or after the bar's end lands
            // on `slots`. With beats at 10.0, 10.5 and 11.0, time 10.75 stops at k = 2 and gives 1
            // + 0.25 / 0.5 = 1.5 beats.
            p = beats;
            for (int k = 1; k <= beats; ++k)
            {
                const auto next = grid.timeAt ((size_t) bar.gridBar, (double) k);
                if (time < next)
                {
                    p = (k - 1) + (next > previous ? (time - previous) / (next - previous) : 0.0);
                    break;
                }
                previous = next;
            }
        }
        // Scales beats to slots, as the two counts may differ: beat 3 of 6 in a bar of 2 slots is
        // position 1.
        return p / beats * slots;
    }

    // Without a grid the bar is taken as evenly timed up to the next bar's start. The last entry
    // has no next bar, so its span is 0 and each time in it maps to position 0.
    const auto nextTime = (size_t) barIndex + 1 < bars.size() ? bars[(size_t) barIndex + 1].time : bar.time;
    const auto span = nextTime - bar.time;
    return span > 0.0 ? (time - bar.time) * slots / span : 0.0;
}

// Returns the bar's chords in model order, each with the number of slots it holds. Duration 0
// marks a chord without a slot of its own, which `buildLines` writes in brackets. `leadingEmpty`
// and the durations together add up to the bar's slots.
std::vector<ChordMarkTextWriter::SlotChord> ChordMarkTextWriter::placeInSlots (int barIndex, int& leadingEmpty) const
{
    const auto& bar = model.getBars()[(size_t) barIndex];
    const int slots = std::max (1, bar.beatSlots * slotsPerBeat);

    std::vector<SlotChord> placed;
    for (auto& c : bar.chords)
        placed.push_back ({ &c, 0 });

    // Holds for each slot the index of its chord in `placed`, or -1 for a free slot.
    std::vector<int> slotChord ((size_t) slots, -1);
    for (int j = 0; j < (int) placed.size(); ++j)
    {
        const auto p = slotPosition (barIndex, placed[(size_t) j].chord->time, slots);
        const auto slot = juce::jlimit (0, slots - 1, juce::roundToInt (p));
        const auto fraction = p - std::floor (p);

        // When two chords round to one slot, the earlier one moves back if the new chord lies at
        // or just after the slot and the slot before is free; otherwise the new chord goes one
        // slot on. Positions 1.8 and 2.2 both round to slot 2, so the first moves to slot 1 and
        // the second takes slot 2. In a bar of 4 slots that leaves 1 leading slot and durations 1
        // and 2. A chord that is overwritten, or finds no next slot, keeps duration 0.
        if (slotChord[(size_t) slot] < 0)
            slotChord[(size_t) slot] = j;
        else if (fraction <= 0.5 && slot > 0 && slotChord[(size_t) slot - 1] < 0)
        {
            slotChord[(size_t) slot - 1] = slotChord[(size_t) slot];
            slotChord[(size_t) slot] = j;
        }
        else if (slot + 1 < slots)
            slotChord[(size_t) slot + 1] = j;
    }

    leadingEmpty = 0;
    while (leadingEmpty < slots && slotChord[(size_t) leadingEmpty] < 0)
        ++leadingEmpty;

    for (int s = 0; s < slots; ++s)
    {
        if (slotChord[(size_t) s] < 0)
            continue;
        int duration = 1;
        while (s + duration < slots && slotChord[(size_t) (s + duration)] < 0)
            ++duration;
        placed[(size_t) slotChord[(size_t) s]].duration = duration;
    }
    return placed;
}

juce::StringArray ChordMarkTextWriter::buildLines (const SongSheetToChordMarkOptions& newOptions)
{
    options = newOptions;
    lastChord = {};

    const auto& bars = model.getBars();
    const auto& lyrics = model.getLyricLines();
    // Maps each bar to the lyric line that starts in it, or -1. Lines that are just "..." are left
    // out, and of several lines starting in one bar the last one counts.
    barLyric.assign (bars.size(), -1);
    for (int j = 0; j < (int) lyrics.size(); ++j)
        if (lyrics[(size_t) j].text != "...")
            if (const auto b = model.barIndexAt (lyrics[(size_t) j].time); juce::isPositiveAndBelow (b, (int) barLyric.size()))
                barLyric[(size_t) b] = j;

    juce::StringArray lines;
    if (model.getSections().empty() || bars.empty())
        return lines;

    lines.add ("key " + model.getKeyName());
    int numerator = bars.front().numerator, denominator = bars.front().denominator;
    lines.add (juce::String (numerator) + "/" + juce::String (denominator));

    const auto key = std::max (0, keyIndex (model.getKeyName().toStdString()));
    const auto lastBar = (int) bars.size() - 1; // the end marker is no bar of the chart

    // Bars that no section holds are written under a heading without a name, in their places.
    for (auto& section : model.getSheetParts())
    {
        // The line break inside this entry puts an empty line before the heading.
        lines.add ("\n#" + headingName (section.name));
        const auto start = juce::jlimit (0, lastBar, section.startBar);
        const auto end = juce::jlimit (start, lastBar, section.endBar);
        if (start == end)
            continue;

        // Counted wide: the dialog takes any whole number of bars per row.
        const auto capacity = (juce::int64) bars[(size_t) start].beatSlots * options.barsPerRow + 2;
        // Starting full makes the section's first written bar open a row.
        auto fill = capacity;
        juce::String chordLine, lyricLine;

        auto closeRow = [&]
        {
            if (chordLine.isNotEmpty())
                lines.add (chordLine);
            if (lyricLine.isNotEmpty())
                lines.add (lyricLine);
            chordLine = {};
            lyricLine = {};
        };

        for (int i = start; i < end; ++i)
        {
            const auto& bar = bars[(size_t) i];
            // Skipped bars write nothing but still pass on their last chord, so the first written
            // bar can repeat it if it opens without a chord of its own.
            if (i < options.skipBarsAtStart)
            {
                if (!bar.chords.empty())
                    lastChord = formatChord (bar.chords.back().text, key);
                continue;
            }

            if (fill + bar.beatSlots >= capacity)
            {
                closeRow();
                fill = 0;
            }

            // At the section's start no chord row is open yet, so the signature gets its own line;
            // a later change goes into the row, in front of its bar.
            if (bar.numerator != numerator || bar.denominator != denominator)
            {
                const auto signature = juce::String (bar.numerator) + "/" + juce::String (bar.denominator);
                if (i == section.startBar)
                    lines.add (signature);
                else
                    chordLine << (fill != 0 ? " " : "") << signature << " ";
                numerator = bar.numerator;
                denominator = bar.denominator;
            }

            const auto& chords = bar.chords;
            // Storing the label "N" here, not the written "NC", makes the empty bars that follow
            // take this branch again.
            if ((chords.empty() && lastChord == "N") || (chords.size() == 1 && chords.front().text == "N"))
            {
                chordLine << "NC ";
                lastChord = "N";
            }
            else if (chords.empty())
            {
                chordLine << (lastChord.isNotEmpty() ? lastChord : juce::String ("NC")) << " ";
            }
            else
            {
                int leading = 0;
                const auto placed = placeInSlots (i, leading);
                // The chord from the bar before sounds on until the first chord here, so it is
                // written again with one dot per slot: two free slots after "Am" give "Am..".
                if (leading > 0)
                    chordLine << (lastChord.isNotEmpty() ? lastChord : juce::String ("NC")) << dots (leading) << " ";

                for (size_t j = 0; j < placed.size(); ++j)
                {
                    const auto duration = placed[j].duration;
                    if (duration <= 0)
                        continue; // only written inside the brackets of the chord before it

                    const auto text = formatChord (placed[j].chord->text, key);
                    // A chord followed by one with its own slot, or by none, stands alone. Dots
                    // are left out when it fills the bar: C and G with 2 slots each give "C..
                    // G..", C with all 4 gives "C".
                    if (j + 1 >= placed.size() || placed[j + 1].duration > 0)
                    {
                        chordLine << text << (duration == bar.beatSlots ? juce::String() : dots (duration)) << " ";
                        lastChord = text;
                        continue;
                    }

                    // The chords without a slot share this chord's first slot, and the last of
                    // them holds the slots that remain. C with duration 3 followed by G with
                    // duration 0 gives "[C G] G..". `lastChord` is set before the loop so that a
                    // "%" inside the brackets repeats this chord.
                    lastChord = text;
                    juce::String token = "[" + text;
                    while (j + 1 < placed.size() && placed[j + 1].duration == 0)
                    {
                        ++j;
                        lastChord = formatChord (placed[j].chord->text, key);
                        token << " " << lastChord;
                    }
                    token << "]";
                    if (duration != 1)
                        token << " " << lastChord << dots (duration - 1);
                    chordLine << token << " ";
                }
            }

            // Each chord already ends in a space, so this second one sets bars apart from chords.
            chordLine << " ";
            if (options.includeLyrics && barLyric[(size_t) i] >= 0)
                lyricLine << LineBreaks::asSpaces (lyrics[(size_t) barLyric[(size_t) i]].text) << "   ";
            fill += bar.beatSlots;
        }
        // Writes out the unfinished row, so that no row runs on into the next section.
        closeRow();
    }
    return lines;
}

bool ChordMarkTextWriter::write (const juce::File& file, const SongSheetToChordMarkOptions& newOptions)
{
    errorText = {};
    try
    {
        const auto lines = buildLines (newOptions);
        auto text = lines.joinIntoString ("\n");
        if (lines.size() > 0)
            text << "\n";
        // Done after joining, because headings carry line breaks of their own that have to be
        // converted too.
        text = text.replace ("\n", "\r\n");

        // Written beside the target and moved over it only when complete.
        if (!replaceFileWithText (file, text, nullptr))
            throw std::runtime_error ("could not write the file");
        return true;
    }
    catch (...)
    {
        errorText = "Unknown exception writing chords to file";
        if (onFailure)
            onFailure ("Conversion Failed", "We failed to convert the song to text for some reason.");
        return false;
    }
}
