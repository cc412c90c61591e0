/*
 * Reduces chord labels to a smaller vocabulary and turns them into MIDI notes. Both paths read a
 * label alike: splitChordLabel separates the parts, extractChordAlterations moves an alteration
 * into the tone list, and splitChordExtension divides the remaining quality into triad and
 * extension. That order matters, since splitting "7b9" first would find the extension "9" and lose
 * the flat. SimplifyChords then maps the parts through tables and joins them again, while
 * chordMidiNotes merges them into one interval set, which tone tokens edit before it becomes
 * notes.
 */
#include "analysis/chords/vocabulary/ChordSimplification.h"

#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/ChordLabel.h"
#include "analysis/chords/vocabulary/DegreeNaming.h"
#include "analysis/chords/vocabulary/NoteNaming.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace chord_simplification_detail
{
using TextMap = std::map<std::string, std::string>;

/** Triad part to the quality of a major-or-minor chord. */
const TextMap& majorMinorTriads()
{
    // A diminished triad counts as minor because of its minor third; augmented and suspended
    // triads and the bare "1" and "5" count as major.
    static const TextMap table { { "1", "" },   { "5", "" },    { "", "" },     { "maj", "" }, { "min", "m" },
                                 { "aug", "" }, { "dim", "m" }, { "sus2", "" }, { "sus4", "" } };
    return table;
}

/** Triad part to the quality of a chord that keeps its triad kind. */
const TextMap& keptTriads()
{
    static const TextMap table { { "1", "" },      { "5", "" },        { "", "" },
                                 { "maj", "" },    { "min", "m" },     { "aug", "aug" },
                                 { "dim", "dim" }, { "sus2", "sus2" }, { "sus4", "sus4" } };
    return table;
}

/** Extension part to the sixth or seventh that the sevenths level keeps of it. */
const TextMap& keptSevenths()
{
    // Ninths, elevenths and thirteenths fall back to the seventh they are built on, minor or
    // major; the other forms keep their names.
    static const TextMap table { { "6", "6" },        { "7", "7" },       { "9", "7" },       { "11", "7" },
                                 { "13", "7" },       { "maj7", "maj7" }, { "maj9", "maj7" }, { "maj11", "maj7" },
                                 { "maj13", "maj7" }, { "69", "69" },     { "7b5", "7b5" },   { "alt7", "alt7" } };
    return table;
}

std::string valueOr (const TextMap& table, const std::string& key, const std::string& fallback)
{
    const auto found = table.find (key);
    return found != table.end() ? found->second : fallback;
}

/** The simplified label of one chord. */
std::string simplifiedLabel (const std::string& label, int level, bool showBass)
{
    std::string root, quality, annotation, bass, triad, extension;
    std::vector<std::string> tones;

    // Labels that are all root, such as "N", "X" and "%", need no special case: their empty
    // quality maps to empty text and they come out unchanged.
    splitChordLabel (label, root, quality, annotation, bass, &tones);
    extractChordAlterations (quality, tones);
    splitChordExtension (quality, triad, extension);

    if (!showBass)
        bass.clear();

    if (level == Chords::unchanged)
        return joinChordLabel (root, quality, annotation, bass, &tones);

    // A quality without a known base, such as "add9", has an empty triad, which the tables treat
    // as major.
    auto simplified = valueOr (level == Chords::majorMinor ? majorMinorTriads() : keptTriads(), triad, "");

    if (level == Chords::sevenths)
    {
        // "min9" becomes "m" plus "7", so "m7". With the tones "b9" and "b5", the first is 13
        // semitones and goes, the second is 6 and stays.
        simplified += valueOr (keptSevenths(), extension, "");

        // Tensions above the octave go; other tokens (the fifths, anything unreadable) stay.
        tones.erase (std::remove_if (tones.begin(), tones.end(),
                                     [] (const std::string& t) { return degreeSemitones (t.c_str(), true) >= 12; }),
                     tones.end());
    }
    else
    {
        // An emptied list makes joinChordLabel leave out the parentheses, and for a major chord
        // the ":" as well.
        tones.clear();
    }

    return joinChordLabel (root, simplified, annotation, bass, &tones);
}

/** Reads a tone token at a position: its "b"/"#" signs and its digits, and where it ends. */
bool readToneToken (const std::string& text, size_t position, std::string& token, size_t& end)
{
    token.clear();

    // Characters other than "b" and "#" before the digits are skipped, so "(b9" reads as "b9".
    // Text without digits runs to its end and leaves a token with no number.
    for (end = position; end < text.size() && !std::isdigit ((unsigned char) text[end]); ++end)
        if (text[end] == 'b' || text[end] == '#')
            token += text[end];

    const auto digitsStart = end;

    while (end < text.size() && std::isdigit ((unsigned char) text[end]))
        ++end;

    token += text.substr (digitsStart, end - digitsStart);
    return degreeSemitones (token.c_str(), true) >= 0;
}
} // namespace chord_simplification_detail

void SimplifyChords (std::vector<ChordClassifier::LabeledSegment>& segments, int level, bool showBass)
{
    // The casts give std::clamp three arguments of one type, which it needs to deduce its template
    // parameter.
    level = std::clamp (level, (int) Chords::majorMinor, (int) Chords::unchanged);

    if ((level == Chords::unchanged && showBass) || segments.empty())
        return;

    std::vector<ChordClassifier::LabeledSegment> simplified;
    simplified.reserve (segments.size());

    // A placeholder with an empty label. The first segment normally replaces it, and the i > 0
    // test below keeps it out of the result.
    ChordClassifier::LabeledSegment run { segments.front().start, segments.front().start, {} };

    for (size_t i = 0; i < segments.size(); ++i)
    {
        const auto& segment = segments[i];
        auto label = chord_simplification_detail::simplifiedLabel (segment.label, level, showBass);

        if (label == run.label)
        {
            // Extending the end also covers a gap between the two segments. "C" 0-1, "C:maj" 1-2
            // and "G" 2-3 become "C" 0-2 and "G" 2-3.
            run.end = segment.end;
            continue;
        }

        if (i > 0)
            simplified.push_back (run);

        run = { segment.start, segment.end, std::move (label) };
    }

    // The last run is still open after the loop and is added here, unless it starts at the same
    // time as the run before it.
    if (simplified.empty() || simplified.back().start != run.start)
        simplified.push_back (std::move (run));

    segments = std::move (simplified);
}

void chordMidiNotes (std::string label, std::vector<int>& notes)
{
    notes.clear();

    if (label == "N" || label == "%")
        return;

    std::string root, quality, annotation, bass, triad, extension;
    std::vector<std::string> tones;
    splitChordLabel (std::move (label), root, quality, annotation, bass, &tones);
    // Appends to the tones that splitChordLabel found in parentheses, so both sources are applied
    // alike below.
    parseAnnotationTones (annotation, tones);

    // An alteration in the quality ("b9", "#11", "7b9") sounds as itself: it moves into the tones
    // and leaves the extension it implies, as simplification reads it.
    extractChordAlterations (quality, tones);
    splitChordExtension (quality, triad, extension);

    auto intervals = orIntervalSets (triadIntervals (triad), extensionIntervals (extension));
    // The root sounds even when neither the triad nor the extension is known.
    intervals[0] = true;

    // The seventh of a diminished seventh chord is the diminished one; the half-diminished
    // ("hdim7") keeps the minor seventh of the extension.
    if (triad == "dim" && extension == "7" && quality.find ("hdim") == std::string::npos)
    {
        intervals[10] = false;
        intervals[9] = true;
    }

    // Tokens come after the triad, the extension and the diminished seventh, so they override all
    // three; a later token overrides an earlier one.
    for (const auto& token : tones)
        applyToneToken (token, intervals);

    auto rootNote = noteNameToMidi (root + "3");

    if (rootNote < 0)
        return;

    // Keeps the root at E3 or higher: C3 (48) moves up to 60, while G3 (55) stays.
    if (rootNote < noteNameToMidi ("E3"))
        rootNote += 12;

    // The default bass is the root an octave lower; it also stands when the bass degree cannot be
    // read.
    auto bassNote = rootNote - 12;

    if (!bass.empty() && bass != "1")
    {
        const auto semitones = degreeSemitones (bass.c_str());

        if (semitones != -1)
        {
            const auto rootPitchClass = rootNote % 12;
            const auto* rootName = spelledNoteName (rootPitchClass, rootPitchClass);
            const auto bassName = spelledNoteAbove (rootName, semitones, !isMajorQuality (quality.c_str()));
            const auto spelledBass = noteNameToMidi (std::string (bassName) + "3");

            // A bass less than nine semitones below the root drops an octave. For A:min/b3, C3
            // (48) is below 57 - 8 = 49 and stays; for C/3, E3 (52) is not below 60 - 8 = 52 and
            // becomes 40.
            if (spelledBass >= 0)
                bassNote = spelledBass < rootNote - 8 ? spelledBass : spelledBass - 12;
        }
    }

    notes.push_back (bassNote);

    // A flat fifth replaces the fifth, and so does a sharp fifth beside it.
    if (intervals[6])
        intervals[7] = false;
    else if (intervals[7] && intervals[8])
        intervals[7] = false;

    // Comes after the fifths are settled, so the flat fifth set here does not itself clear the
    // plain fifth.
    if (extension == "alt7")
    {
        intervals[(size_t) degreeSemitones ("b5")] = true;
        intervals[(size_t) degreeSemitones ("b11")] = true;
    }

    // Each index is a distance in semitones above the root, so walking the set upwards gives the
    // notes in rising order.
    for (size_t i = 0; i < intervals.size(); ++i)
        if (intervals[i])
            notes.push_back (rootNote + (int) i);
}

void parseAnnotationTones (const std::string& annotation, std::vector<std::string>& tones)
{
    size_t position = 0;

    while (position < annotation.size())
    {
        if (annotation[position] == ',')
        {
            ++position;
            continue;
        }

        bool omit = false;

        // compare shortens its range at the end of the text, so testing near the end is harmless.
        // A token with none of these prefixes is read as an added tone.
        if (annotation.compare (position, 3, "add") == 0)
        {
            position += 3;
        }
        else if (annotation.compare (position, 4, "omit") == 0)
        {
            position += 4;
            omit = true;
        }
        else if (annotation[position] == '*')
        {
            ++position;
            omit = true;
        }

        std::string token;
        size_t end = position;

        // Tokens read before the unreadable text stay in the list.
        if (!chord_simplification_detail::readToneToken (annotation, position, token, end))
            return;

        // The "*" mark is what applyToneToken reads as an instruction to clear: "omitb13" is
        // stored as "*b13".
        tones.push_back ((omit ? "*" : "") + token);
        position = end;
    }
}

void applyToneToken (const std::string& token, ChordIntervalSet& intervals)
{
    const auto clear = !token.empty() && token[0] == '*';
    const auto semitones = degreeSemitones (token.c_str() + (clear ? 1 : 0), true);

    // Rejects unreadable tokens, which are negative, and tones beyond the end of the set before
    // the value is used as an index.
    if (semitones >= 0 && semitones < (int) intervals.size())
        intervals[(size_t) semitones] = !clear;
}

ChordIntervalSet orIntervalSets (const ChordIntervalSet& a, const ChordIntervalSet& b)
{
    auto result = a;
    orIntervalSetsInto (result, b);
    return result;
}

void orIntervalSetsInto (ChordIntervalSet& into, const ChordIntervalSet& other)
{
    for (size_t i = 0; i < into.size(); ++i)
        into[i] = into[i] || other[i];
}
