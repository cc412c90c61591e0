/*
 * Turns note lengths in divisions into notated symbols and spells MIDI pitches. A span enters at
 * piecesForSpan or splitAtBeatBoundaries, splitFrom cuts it recursively at metric boundaries, and
 * durationToPieces turns each cut into one symbol, a shortest sum of symbols, or such a sum plus a
 * tiny tuplet for the remainder. These steps share one static symbol table and a shortest-sum
 * cache filled from it on first use, so the order and divisibility of its rows matter to the rest.
 * Triplet pieces are built separately from their own table of unit lengths.
 */
#include "songsheet/musicxml/MusicXmlDurations.h"

#include "analysis/chords/vocabulary/NoteNaming.h"

#include <algorithm>
#include <array>

namespace MusicXmlDurations
{
namespace
{
// Rows must run from longest to shortest: fewestPieces takes the front row as the breve, and
// FewestTable settles ties in favour of the row it meets first.
const std::vector<MusicXmlDurationPiece>& simpleTable()
{
    static const std::vector<MusicXmlDurationPiece> table = []
    {
        struct Row
        {
            int d;
            const char* type;
            int dots;
        };
        const Row rows[] = { { 6144, "breve", 0 }, { 4608, "whole", 1 }, { 3072, "whole", 0 }, { 2304, "half", 1 },
                             { 1536, "half", 0 },  { 1152, "quarter", 1 }, { 768, "quarter", 0 }, { 576, "eighth", 1 },
                             { 384, "eighth", 0 }, { 288, "16th", 1 },   { 192, "16th", 0 },     { 144, "32nd", 1 },
                             { 96, "32nd", 0 },    { 72, "64th", 1 },    { 48, "64th", 0 },      { 36, "128th", 1 },
                             { 24, "128th", 0 },   { 18, "256th", 1 },   { 12, "256th", 0 },     { 9, "512th", 1 },
                             { 6, "512th", 0 },    { 3, "1024th", 0 } };
        std::vector<MusicXmlDurationPiece> t;
        for (const auto& r : rows)
        {
            MusicXmlDurationPiece p;
            p.duration = r.d;
            p.type = r.type;
            p.dots = r.dots;
            t.push_back (p);
        }
        return t;
    }();
    return table;
}

constexpr int cachedAmounts = 6144;

/** For every amount up to 6144: the table row chosen last and the number of pieces (0 unreachable),
    worked out once. */
struct FewestTable
{
    // Index into simpleTable, or -1 where no sum exists. The narrow type holds as long as the
    // table has at most 128 rows.
    std::vector<int8_t> row;
    std::vector<int16_t> count;

    FewestTable()
        : row (cachedAmounts + 1, -1),
          count (cachedAmounts + 1, 0)
    {
        const auto& table = simpleTable();
        // Amounts are solved upwards so that the best count of each smaller remainder is already
        // known. 960 is reached as 768 plus 192, two pieces; 576 plus 384 also gives two but is
        // tried later and does not replace it.
        for (int i = 1; i <= cachedAmounts; ++i)
        {
            int best = 0;
            for (size_t r = 0; r < table.size(); ++r)
            {
                const int e = table[r].duration;
                if (e > i)
                    continue;
                const int rest = i - e;
                // A count of 0 means unreachable, except for remainder 0, where the row fits
                // exactly. Since the row lengths are multiples of 3, other amounts stay at 0.
                if (rest != 0 && count[(size_t) rest] == 0)
                    continue;
                const int pieces = (rest == 0 ? 0 : count[(size_t) rest]) + 1;
                if (best == 0 || pieces < best)
                {
                    best = pieces;
                    row[(size_t) i] = (int8_t) r;
                }
            }
            count[(size_t) i] = (int16_t) best;
        }
    }
};

const FewestTable& fewestTable()
{
    static const FewestTable table;
    return table;
}

const char* longerType (const juce::String& type)
{
    static const std::array<std::pair<const char*, const char*>, 8> steps { {
        { "128th", "64th" }, { "64th", "32nd" }, { "32nd", "16th" }, { "16th", "eighth" },
        { "eighth", "quarter" }, { "quarter", "half" }, { "half", "whole" }, { "whole", "breve" } } };
    for (const auto& s : steps)
        if (type == s.first)
            return s.second;
    return nullptr;
}

// The levels descend so that the first match in the callers is the strongest. A level of 2304
// gives 3072, 1536, 768 and so on down to 12.
std::vector<int> boundaryLevels (int level)
{
    int top = divisionsPerQuarter;
    while (top < level)
        top *= 2;
    std::vector<int> levels;
    for (int l = top; l >= 12; l /= 2)
        levels.push_back (l);
    return levels;
}

// Position 0 has the top strength; a position off the 12-division grid has 1.
int strengthOf (int position, const std::vector<int>& levels)
{
    for (auto l : levels)
        if (position % l == 0)
            return l;
    return 1;
}

// The result lies strictly after a, so 768 at level 768 gives 1536. The second modulo keeps
// negative positions right: -100 gives 0.
int nextBoundary (int a, int level)
{
    const int mod = ((a % level) + level) % level;
    return a + level - mod;
}

void splitFrom (int a, int b, const std::vector<int>& levels, MusicXmlPieces& out)
{
    auto append = [&out] (int d)
    {
        auto pieces = durationToPieces (d);
        out.insert (out.end(), pieces.begin(), pieces.end());
    };

    while (b > 0)
    {
        if (simpleDuration (b) != nullptr)
        {
            int crossed = 0;
            bool found = false;
            for (auto level : levels)
            {
                const int boundary = nextBoundary (a, level);
                if (boundary < a + b)
                {
                    crossed = boundary;
                    found = true;
                    break;
                }
            }
            // One symbol may cross a boundary if it starts at a position at least twice as strong.
            // A dotted half at 0 crosses 1536 from strength 3072 and stays whole; a quarter at 384
            // crosses 768 from strength 384 and becomes two eighths.
            if (!found || crossed < 0 || strengthOf (a, levels) >= 2 * strengthOf (crossed, levels))
            {
                append (b);
                return;
            }
        }

        int l = 0;
        bool found = false;
        for (auto level : levels)
        {
            const int boundary = nextBoundary (a, level);
            if (boundary < a + b)
            {
                l = boundary;
                found = true;
                break;
            }
        }
        if (!found || l < 0)
        {
            append (b);
            return;
        }
        // The part before the boundary can still cross finer levels, so it is split recursively
        // while the loop carries on with the rest. The boundary lies strictly inside the span, so
        // both parts are shorter than it and the splitting ends.
        splitFrom (a, l - a, levels, out);
        b -= l - a;
        a = l;
    }
}
} // namespace

// The pointer refers to the static table and stays valid; callers copy the row.
const MusicXmlDurationPiece* simpleDuration (int d)
{
    for (const auto& p : simpleTable())
        if (p.duration == d)
            return &p;
    return nullptr;
}

MusicXmlPieces fewestPieces (int d)
{
    MusicXmlPieces pieces;
    if (d <= 0)
        return pieces;

    const auto& table = simpleTable();
    // Beyond the cached amounts the breve is what the programme would choose for the whole amount.
    int breves = 0;
    while (d > cachedAmounts)
    {
        d -= 6144;
        ++breves;
    }

    const auto& cache = fewestTable();
    if (cache.count[(size_t) d] == 0)
        return {};
    // Walking back yields the longest symbol first, and the reversal puts it last: 960 becomes a
    // 16th, then a quarter. Whole breves follow at the end.
    for (int i = d; i > 0;)
    {
        const auto& row = table[(size_t) cache.row[(size_t) i]];
        pieces.push_back (row);
        i -= row.duration;
    }
    std::reverse (pieces.begin(), pieces.end());
    for (int i = 0; i < breves; ++i)
        pieces.push_back (table.front());
    return pieces;
}

MusicXmlPieces durationToPieces (int d)
{
    if (d <= 0)
        return {};
    if (const auto* row = simpleDuration (d))
        return { *row };
    auto pieces = fewestPieces (d);
    if (!pieces.empty())
        return pieces;

    // Only lengths that are not multiples of 3 get here. 770 becomes a quarter plus 2 divisions,
    // written as a 512th at 3:1, since 6 / 3 = 2; a remainder of 1 is a 1024th, 3 / 3.
    const int whole = d - d % 3;
    if (whole >= 3)
        pieces = fewestPieces (whole);
    MusicXmlDurationPiece rest;
    rest.duration = d % 3;
    rest.type = rest.duration == 1 ? "1024th" : "512th";
    rest.isTuplet = true;
    rest.actualNotes = 3;
    rest.normalNotes = 1;
    rest.normalType = rest.type;
    pieces.push_back (rest);
    return pieces;
}

void splitAtBeatBoundaries (int start, int length, int level, MusicXmlPieces& out)
{
    splitFrom (start, length, boundaryLevels (level), out);
}

MusicXmlPieces piecesForSpan (int start, int length, int level)
{
    if (length <= 0)
        return {};
    MusicXmlPieces out;
    splitAtBeatBoundaries (start, length, level, out);
    if (out.empty())
        out = durationToPieces (length);
    return out;
}

const std::vector<TripletBase>& tripletBases()
{
    // Each length is two thirds of its straight symbol, such as 512 of 768.
    static const std::vector<TripletBase> bases { { 512, "quarter" }, { 256, "eighth" }, { 128, "16th" },
                                                  { 64, "32nd" },     { 32, "64th" },    { 16, "128th" } };
    return bases;
}

const TripletBase* tripletBaseOfLength (int length)
{
    for (const auto& b : tripletBases())
        if (b.length == length)
            return &b;
    return nullptr;
}

MusicXmlDurationPiece tripletPiece (int d, const TripletBase& base)
{
    MusicXmlDurationPiece p;
    p.duration = d;
    p.type = base.type;
    // With the eighth unit of 256, a length of 512 is a quarter at 3:2. The normal type is set
    // afterwards so that it follows the longer symbol.
    if (d == 2 * base.length)
        if (const auto* longer = longerType (p.type))
            p.type = longer;
    p.isTuplet = true;
    p.actualNotes = 3;
    p.normalNotes = 2;
    p.normalType = p.type;
    return p;
}

SpelledPitch spellPitch (int pitch, bool flats)
{
    const juce::String name (midiNoteName (std::clamp (pitch, 0, 127), flats));
    SpelledPitch s;
    s.step = name.substring (0, 1);
    // The accidental, if there is one, is the second character; otherwise the octave number starts
    // there.
    const auto second = name[1];
    if (second == '#' || second == 'b')
    {
        s.hasAlter = true;
        s.alter = second == '#' ? 1 : -1;
        s.octave = name.substring (2).getIntValue();
    }
    else
    {
        s.octave = name.substring (1).getIntValue();
    }
    return s;
}
} // namespace MusicXmlDurations
