/*
 * Takes chord label text apart, puts it together again and answers questions about its parts.
 * splitChordLabel is the one parser: formatChordLabel and analyseChordLabel go through it, while
 * transposeChordLabel edits the root in place. joinChordLabel writes the parts in the order that
 * the parser relies on: root, quality, tone list, annotation, bass. Pitch classes and intervals
 * come from shared tables, and no function keeps state between calls.
 */
#include "analysis/chords/vocabulary/ChordLabel.h"

#include "analysis/chords/vocabulary/DegreeNaming.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "document/SplitAtDelimiter.h"
#include "jobs/SongNameNormaliser.h"

#include <algorithm>
#include <cctype>

namespace chord_label_detail
{
bool contains (const std::string& text, char c)
{
    return text.find (c) != std::string::npos;
}

std::string lowerCase (std::string text)
{
    // The cast to unsigned char matters: std::tolower is undefined for negative values other than
    // EOF, which a plain char above 127 may be.
    std::transform (text.begin(), text.end(), text.begin(),
                    [] (char c) { return (char) std::tolower ((unsigned char) c); });
    return text;
}

/** The interval set of a table row, or the empty set for a name the table does not hold. */
const ChordIntervalSet& rowOrEmpty (const std::map<std::string, ChordIntervalSet>& table, const std::string& name)
{
    // Uses find because the table is const; the result refers to the table's own row and is not a
    // copy.
    const auto found = table.find (name);
    return found != table.end() ? found->second : emptyChordIntervalSet();
}

/** Semitones of a root letter above A, as transposition counts them. */
int semitonesAboveA (char letter)
{
    constexpr int fromA[] { 0, 2, 3, 5, 7, 8, 10 }; // A B C D E F G
    // The letter must be 'A' to 'G', as it indexes the array directly; transposeChordLabel checks
    // this before calling.
    return fromA[letter - 'A'];
}

/** A bass part that names a note of its own, not the root: anything but the empty text and "1". */
bool hasBass (const std::string& bass)
{
    return !bass.empty() && bass != "1";
}
} // namespace chord_label_detail

void splitChordLabel (std::string label, std::string& root, std::string& quality, std::string& annotation,
                      std::string& bass, std::vector<std::string>* toneList)
{
    using namespace chord_label_detail;

    // The outputs get their "no chord" values first, so the early return below leaves nothing over
    // from an earlier call.
    root = "N";
    quality.clear();
    annotation.clear();
    bass.clear();

    if (toneList != nullptr)
        toneList->clear();

    if (label.empty() || label == "N")
        return;

    bass = "1";
    std::vector<std::string> pieces;

    if (contains (label, '/'))
    {
        splitString (label, '/', pieces);

        // Exactly two pieces give a bass. For "C/3/5" the bass stays "1", yet the label is still
        // cut to its first piece.
        if (pieces.size() == 2)
            bass = pieces[1];

        if (!pieces.empty())
            label = pieces.front();
    }

    // The tone list stands before the annotation, as joinChordLabel writes them: parentheses in
    // the annotation's free text are the annotation's own.
    const auto annotationStart = std::min (label.find ('~'), label.size());
    const auto open = label.find ('(');

    // Without a "(" the position is npos, the largest value, so this comparison also rules out
    // that case.
    if (toneList != nullptr && open < annotationStart)
    {
        // For "C:7(b9,#11)~x", open is 3 and annotationStart is 11, so seven characters from index
        // 4 are taken: "b9,#11)". Cutting at the ")" leaves "b9,#11".
        auto tones = label.substr (open + 1, annotationStart - open - 1);
        // The last ")" ends the list, so inner parentheses stay in the tokens. Without one,
        // everything up to the annotation is the list.
        const auto close = tones.rfind (')');
        std::string afterList;

        // What follows the list before the annotation stays in the label.
        if (close != std::string::npos)
        {
            afterList = tones.substr (close + 1);
            tones.resize (close);
        }

        label = label.substr (0, open) + afterList + label.substr (annotationStart);
        splitString (tones, ',', *toneList);

        for (auto& token : *toneList)
            token = trimWhitespace (token);
    }

    if (contains (label, '~'))
    {
        splitString (label, '~', pieces);

        // With more than one "~" the label stays whole, and the annotation text ends up in the
        // quality or the root.
        if (pieces.size() == 2)
        {
            label = pieces[0];
            annotation = pieces[1];
        }
    }

    const auto colon = label.find (':');

    if (colon == std::string::npos)
    {
        root = label;
        return;
    }

    root.clear();

    // Just the first character and one following sign form the root: "Cbb:7" gives "Cb". A label
    // that begins with ":" gives an empty root, not "N".
    if (colon > 0)
    {
        root = label.substr (0, 1);

        if (label.size() > 1 && (label[1] == 'b' || label[1] == '#'))
            root += label[1];
    }

    // Lower-casing turns "mM7" into "mm7", a form that splitChordExtension knows how to read.
    quality = lowerCase (label.substr (colon + 1));
}

std::string joinChordLabel (const std::string& root, const std::string& quality, const std::string& annotation,
                            const std::string& bass, const std::vector<std::string>* toneList)
{
    auto label = root;
    const auto tones = toneList != nullptr ? chordToneList (*toneList) : std::string();

    // A tone list needs the ":" even without a quality: "C(b5)" would read as a root "C(b5)".
    if (!quality.empty() || !tones.empty())
        label += ":" + quality;

    label += tones;

    // The annotation must follow the tone list, because splitChordLabel looks for the list only
    // before the "~".
    if (!annotation.empty())
        label += "~" + annotation;

    if (chord_label_detail::hasBass (bass))
        label += "/" + bass;

    return label;
}

std::string chordToneList (const std::vector<std::string>& toneList)
{
    if (toneList.empty())
        return {};

    std::string text = "(";

    for (size_t i = 0; i < toneList.size(); ++i)
        text += (i > 0 ? "," : "") + toneList[i];

    return text + ")";
}

bool isMajorQuality (const char* quality)
{
    if (quality == nullptr || quality[0] == '\0')
        return true;

    // For "m" alone, quality[1] is the terminating zero, so the read stays inside the text and the
    // answer is false.
    if (quality[0] == 'm')
        return quality[1] == 'a';

    return !(quality[0] == 'd' && quality[1] == 'i');
}

void qualityDisplayName (std::string& quality)
{
    // Tested before the general replacement, which would turn "minmaj7" into "mmaj7".
    if (quality == "minmaj7")
        quality = "mM7";
    else if (quality == "maj")
        quality.clear();
    else if (quality == "maj6")
        quality = "6";
    else
        for (auto at = quality.find ("min"); at != std::string::npos; at = quality.find ("min", at + 1))
            quality.replace (at, 3, "m");
}

std::string formatChordLabel (std::string label, bool useDisplayQuality, int spellingRow)
{
    std::string root, quality, annotation, bass;
    // No list is passed for the tones, so a part such as "(b9)" stays in the quality and reaches
    // the result with it.
    splitChordLabel (std::move (label), root, quality, annotation, bass);

    const auto rootPitchClass = chordRootIndex (root.c_str());

    if (root == "N" || rootPitchClass < 0)
        return {};

    if (spellingRow < 0 || spellingRow > 23)
        spellingRow = 0;

    if (useDisplayQuality)
        qualityDisplayName (quality);

    auto text = std::string (spelledNoteName (rootPitchClass, spellingRow)) + ":" + quality;

    if (!annotation.empty())
        text += "~" + annotation;

    if (chord_label_detail::hasBass (bass))
    {
        // The editor's bass is a note name; a label that already carries a degree keeps it. Notes
        // are read strictly, so that a degree such as "b3" is not taken for the note B.
        const auto bassPitchClass = chordRootIndex (bass.c_str(), true, true);
        // For "A:min/C" this is (0 - 9 + 12) % 12 = 3, which is written as "b3". Adding 12 keeps
        // the difference from going negative when the bass lies below the root.
        const auto degree =
            bassPitchClass >= 0 ? (bassPitchClass - rootPitchClass + 12) % 12 : degreeSemitones (bass.c_str());
        // Zero is the root itself and a negative value is an unreadable bass; neither is written.
        if (degree > 0)
            text += std::string ("/") + degreeName (degree);
    }

    return text;
}

std::string transposeChordLabel (std::string label, int semitones)
{
    // A shift of 0 returns before any renaming, so "C#" keeps its spelling here, while a shift by
    // 12 would rename it "Db".
    if (semitones == 0 || label.empty() || label[0] < 'A' || label[0] > 'G')
        return label;

    auto pitch = chord_label_detail::semitonesAboveA (label[0]);
    size_t rootLength = 1;

    if (label.size() > 1 && (label[1] == 'b' || label[1] == '#'))
    {
        pitch += label[1] == 'b' ? -1 : 1;
        rootLength = 2;
    }

    // The remainder of a negative number is negative in C++, hence the second step. C down five
    // semitones: 3 - 5 = -2, plus 12 is 10, which is G counted from A.
    const auto index = ((semitones + pitch) % 12 + 12) % 12;
    return spelledNoteName (index, 39) + label.substr (rootLength);
}

void analyseChordLabel (const std::string& label, int& rootPitchClass, std::string& quality, int& bassSemitones,
                        PitchClassSet& pitchClasses)
{
    std::string root, annotation, bass;
    // The bass comes back as "1" when the label names none, so an ordinary chord reads as a bass
    // on the root.
    splitChordLabel (label, root, quality, annotation, bass);

    if (root == "N")
    {
        rootPitchClass = -1;
        bassSemitones = -1;
    }
    else
    {
        rootPitchClass = chordRootIndex (root.c_str());
        bassSemitones = degreeSemitones (bass.c_str());
    }

    pitchClasses = qualityPitchClasses (quality, rootPitchClass);
}

PitchClassSet qualityPitchClasses (const std::string& quality, int rootPitchClass)
{
    const auto& table = chordToneTemplates();
    auto found = table.find (quality);

    // An unknown quality falls back to the row "1". The table must hold that row, since the
    // iterator is dereferenced without another check.
    if (found == table.end())
        found = table.find ("1");

    const auto& intervals = found->second;

    if (rootPitchClass < 1 || rootPitchClass > 11)
        return intervals;

    PitchClassSet placed {};

    // Rotates the intervals onto the root: on G (7), the major intervals 0, 4 and 7 land on 7, 11
    // and 2, the notes G, B and D.
    for (size_t i = 0; i < intervals.size(); ++i)
        placed[(i + (size_t) rootPitchClass) % 12] = intervals[i];

    return placed;
}

const ChordIntervalSet& triadIntervals (const std::string& triad)
{
    return chord_label_detail::rowOrEmpty (chordTriadIntervals(), triad);
}

const ChordIntervalSet& extensionIntervals (const std::string& extension)
{
    if (extension.empty())
        return emptyChordIntervalSet();

    // Labels and the extension table write this name the other way round, so it is translated
    // before the lookup.
    return chord_label_detail::rowOrEmpty (chordExtensionIntervals(), extension == "alt7" ? "7alt" : extension);
}

bool isLoneOneAt (const std::string& text, std::size_t start)
{
    if (start >= text.size() || text[start] != '1')
        return false;

    const auto end = std::min (text.find ('(', start), text.size());
    int following = 0;

    // Reads the number after the "1": "13" gives 3 and "10" gives 0. The limit of 1000 keeps a
    // long row of digits from overflowing the int; the value cannot pass 9999.
    for (auto i = start + 1; i < end && std::isdigit ((unsigned char) text[i]) && following < 1000; ++i)
        following = following * 10 + (text[i] - '0');

    return following != 1 && following != 3;
}

int compareNoCase (const char* a, const char* b)
{
    a = a != nullptr ? a : "";
    b = b != nullptr ? b : "";

    for (;; ++a, ++b)
    {
        const auto difference = std::tolower ((unsigned char) *a) - std::tolower ((unsigned char) *b);

        // An equal pair with a zero in a means that both texts end here. If one text is shorter,
        // its zero already differs from the other's character, so neither is read past its end.
        if (difference != 0 || *a == '\0')
            return difference;
    }
}
