/*
 * Turns a track's drum hits into one MusicXML percussion part. writeDrumPart first has
 * collectDrumMeasures sort the hits into bars and snap them to a straight or triplet grid, then
 * has buildDrumVoice cut each written measure into notes and rests, once per voice, and prints the
 * result with its beams. Positions and lengths are integer divisions, 768 to a quarter note and
 * 3072 to a whole note. Hits must be collected before anything is written, because the part header
 * declares an instrument for each key in use and the notes refer to it by id.
 */
#include "songsheet/musicxml/MusicXmlDrums.h"

#include "analysis/chords/vocabulary/NoteNaming.h"

#include <algorithm>
#include <array>
#include <cmath>

using namespace MusicXmlDurations;
using namespace MusicXmlText;

namespace MusicXmlDrums
{
namespace
{
// A loop range counts only when its end lies more than this beyond its start.
constexpr double eps = 1e-6;

// The number of beams a group needs: 1 for an eighth, 2 for a 16th and so on. Rests and longer
// values give 0, which is how writeBeams sees that a beam has to break.
int beamLevel (const DrumNoteGroup& g)
{
    if (g.events.empty())
        return 0;
    static const char* types[] = { "eighth", "16th", "32nd", "64th", "128th", "256th", "512th", "1024th" };
    for (int i = 0; i < 8; ++i)
        if (g.piece.type == types[i])
            return i + 1;
    return 0;
}

// A half-open stretch [start, end) of one voice in divisions. Its events all sound at start; with
// no events it is a rest.
struct Slot
{
    int start, end;
    std::vector<DrumEvent> events;
};
} // namespace

// The row index is the key minus 35, so the order of the 47 rows matters: key 38 takes row 3, C5
// with a normal head in voice 1. The table is static, so the returned pointer stays valid.
const DrumKeyInfo* drumKeyInfo (int key)
{
    static const DrumKeyInfo table[] = {
        { "F", 4, "normal", 2 },   { "F", 4, "normal", 2 },   { "C", 5, "cross", 1 },    { "C", 5, "normal", 1 },
        { "C", 5, "triangle", 1 }, { "C", 5, "normal", 1 },   { "G", 4, "normal", 1 },   { "G", 5, "x", 1 },
        { "A", 4, "normal", 1 },   { "D", 4, "x", 2 },        { "B", 4, "normal", 1 },   { "G", 5, "circle-x", 1 },
        { "D", 5, "normal", 1 },   { "E", 5, "normal", 1 },   { "A", 5, "x", 1 },        { "E", 5, "normal", 1 },
        { "F", 5, "x", 1 },        { "B", 5, "circle-x", 1 }, { "F", 5, "diamond", 1 },  { "C", 6, "x", 1 },
        { "B", 5, "x", 1 },        { "C", 6, "triangle", 1 }, { "A", 5, "circle-x", 1 }, { "C", 6, "circle-x", 1 },
        { "F", 5, "circle-x", 1 }, { "C", 4, "normal", 1 },   { "B", 3, "normal", 1 },   { "C", 4, "x", 1 },
        { "B", 3, "x", 1 },        { "A", 3, "x", 1 },        { "C", 4, "triangle", 1 }, { "B", 3, "triangle", 1 },
        { "C", 4, "diamond", 1 },  { "B", 3, "diamond", 1 },  { "C", 4, "square", 1 },   { "B", 3, "square", 1 },
        { "C", 4, "circle-x", 1 }, { "B", 3, "circle-x", 1 }, { "A", 3, "normal", 1 },   { "G", 3, "normal", 1 },
        { "A", 3, "triangle", 1 }, { "A", 3, "diamond", 1 },  { "G", 3, "diamond", 1 },  { "A", 3, "square", 1 },
        { "G", 3, "square", 1 },   { "A", 3, "circle-x", 1 }, { "G", 3, "circle-x", 1 },
    };
    return key >= 35 && key <= 81 ? &table[key - 35] : nullptr;
}

// 4/4 gives 3072 / 4 = 768 and 6/8 gives 384 * 3 = 1152, while 3/8 keeps 384 because its numerator
// is not above 3. Denominators below 2 count as 1, and the result is at least 1 because callers
// divide by it.
int beatLength (int numerator, int denominator)
{
    const int den = denominator < 2 ? 1 : denominator;
    int beat = 3072 / den;
    if (den == 8 && numerator > 3 && numerator % 3 == 0)
        beat *= 3;
    return std::max (1, beat);
}

// MusicXML states dynamics as a percentage of a forte velocity of 90, hence the factor 100 / 90. A
// velocity of 0.5 rounds to 64 and gives 71.11; zero is raised to 1 and gives 1.11.
juce::String dynamicsText (float velocity)
{
    const int v = std::clamp ((int) std::round (velocity * 127.0), 1, 127);
    return juce::String (v * 1.1111111111111112, 2);
}

// Works in two passes: the first assigns hits to bars and finds the loop window of each, the
// second picks a grid per quarter note and snaps. S is the straight grid step and T the triplet
// step, in divisions. Problems are added to warnings and do not stop the run.
std::vector<DrumMeasure> collectDrumMeasures (const NoteEventList* list, const std::vector<SongSheetBar>& bars,
                                              double loopStart, double loopEnd, int S, int T, DrumWarnings& warnings)
{
    std::vector<DrumMeasure> measures;
    // The last bar entry serves only as the end time of the one before it, so a single entry makes
    // no measure.
    if (bars.size() < 2)
        return measures;
    const bool loop = loopEnd > loopStart + eps;

    struct Hit
    {
        double onset;
        int key;
        float velocity;
    };
    std::vector<Hit> hits;
    if (list != nullptr)
    {
        // The lock covers just the copying into hits; sorting and snapping then work on the copy.
        const juce::SpinLock::ScopedLockType hold (list->lock);
        for (const auto& e : list->events)
        {
            // This test has to come first: a NaN onset would pass both range checks below, since
            // comparisons with NaN are false, and would then upset the sort.
            if (e == nullptr || !std::isfinite (e->startTime))
            {
                ++warnings.invalidOnsets;
                continue;
            }
            const double onset = e->startTime;
            // Ranges include their start and exclude their end, so a hit exactly at the closing
            // time is left out. Hits outside the time range are dropped before their key is looked
            // at and cause no key warning.
            if (onset < bars.front().time || onset >= bars.back().time)
                continue;
            if (loop && (onset < loopStart || onset >= loopEnd))
                continue;
            // The same range as in drumKeyInfo, which is why writeDrumPart can use the looked-up
            // row without a null check.
            if (e->pitch < 35 || e->pitch > 81)
            {
                warnings.unsupportedKeys.insert (e->pitch);
                continue;
            }
            // NaN, infinite and negative velocities become 0, and values above 1 become 1; the hit
            // itself is kept.
            const float v = std::isfinite (e->velocity) && e->velocity >= 0.0f ? std::min (e->velocity, 1.0f) : 0.0f;
            hits.push_back ({ onset, e->pitch, v });
        }
    }
    std::stable_sort (hits.begin(), hits.end(), [] (const Hit& a, const Hit& b) { return a.onset < b.onset; });

    // One cursor runs through the sorted hits for all bars, so each bar must use up its hits
    // before the next one starts.
    size_t next = 0;
    for (size_t i = 0; i + 1 < bars.size(); ++i)
    {
        const auto& bar = bars[i];
        DrumMeasure m;
        const int den = bar.denominator < 2 ? 1 : (int) bar.denominator;
        // For example, 3/4 gives 3072 / 4 * 3 = 2304 divisions.
        m.length = std::max (1, (int) std::round (3072.0 / den * bar.numerator));
        m.windowStart = 0;
        m.windowEnd = m.length;
        const double duration = MusicXmlWriter::barDuration (bars, i);
        const double nextTime = bars[i + 1].time;
        if (std::isfinite (duration) && duration > 0.0)
        {
            MusicXmlBarTiming timing { &bar, (int) i, duration };
            if (loop)
            {
                // Both loop ends round up, so a loop start at 768.3 opens the window at 769. The
                // clamp keeps the ends within the measure, and a bar lying outside the loop gets
                // two equal ends, an empty window.
                auto division = [&] (double t)
                { return (int) std::ceil (std::clamp (timing.fraction (t) * m.length, 0.0, (double) m.length)); };
                m.windowStart = division (loopStart);
                m.windowEnd = division (loopEnd);
            }
            for (; next < hits.size() && hits[next].onset < nextTime; ++next)
            {
                // A hit just before the bar line can round to m.length itself, one past the last
                // valid division. The snapping pass deals with that case.
                const int p = std::clamp (roundEven (timing.fraction (hits[next].onset) * m.length), 0, m.length);
                m.events.push_back ({ p, hits[next].key, hits[next].velocity });
            }
        }
        else
        {
            // A bar without a usable duration cannot place its hits, so they are skipped to keep
            // the cursor in step. The measure is still added, empty, so that measures and bars
            // share their indices.
            warnings.invalidMeasures.insert (bar.barNumber + 1);
            while (next < hits.size() && hits[next].onset < nextTime)
                ++next;
        }
        measures.push_back (std::move (m));
    }

    // Measures must be handled in ascending order, because a hit snapped to the end of one is
    // handed to the next before that one is snapped.
    for (size_t i = 0; i < measures.size(); ++i)
    {
        auto& m = measures[i];
        const int M = m.length;
        // Rounds up so that a partial quarter has its own window: 5/8 is 1920 divisions and gets
        // 3.
        const int count = std::max (1, (M + 767) / 768);
        m.triplet.assign ((size_t) count, false);
        // Nothing of this bar lies in the loop. The triplet flags are already sized, so
        // buildDrumVoice can still read them.
        if (m.windowStart >= m.windowEnd)
        {
            m.events.clear();
            continue;
        }
        // Each quarter-note window adds up how far its hits would move on either grid. Sums of 128
        // straight against 0 triplet choose triplets; equal sums stay straight.
        std::vector<long long> straightError ((size_t) count, 0), tripletError ((size_t) count, 0);
        for (const auto& e : m.events)
        {
            // The minimum puts a hit at the very end of the measure into the last window: position
            // 3072 in 4/4 would otherwise index window 4 of 4.
            const auto w = (size_t) std::min (count - 1, e.position / 768);
            straightError[w] += std::abs (e.position - snapTo (e.position, std::max (1, S), M));
            tripletError[w] += std::abs (e.position - snapTo (e.position, std::max (1, T), M));
        }
        for (size_t w = 0; w < (size_t) count; ++w)
            m.triplet[w] = straightError[w] > tripletError[w];

        std::vector<DrumEvent> kept;
        for (auto e : m.events)
        {
            const auto w = (size_t) std::min (count - 1, e.position / 768);
            const int G = std::max (1, m.triplet[w] ? T : S);
            const int q = snapTo (e.position, G, M);
            // A hit that snaps to the bar line becomes the first hit of the next measure, provided
            // that measure's window includes its start. At the end of the loop or song it stays
            // here and is pulled back to an earlier grid place below.
            if (q == M && i + 1 < measures.size() && measures[i + 1].windowStart == 0 && measures[i + 1].windowEnd >= 1)
            {
                measures[i + 1].events.push_back ({ 0, e.key, e.velocity });
                continue;
            }
            // U is the first grid place in the window and E the last. With a window of 100 to 1000
            // and G = 192 they are 192 and 960.
            const int U = ((m.windowStart + G - 1) / G) * G;
            const int E = ((m.windowEnd - 1) / G) * G;
            int position;
            // A window too narrow to contain a grid place lets the hit land outside it, but no
            // later than the last grid place of the measure.
            if (E < U)
                position = std::min (q, ((M - 1) / G) * G);
            else
                position = q >= U ? std::min (E, q) : U;
            // The window grows to include such a hit, and the following hits in this measure are
            // limited by the wider window.
            m.windowStart = std::min (m.windowStart, position);
            m.windowEnd = std::max (m.windowEnd, position + 1);
            e.position = position;
            kept.push_back (e);
        }
        // Louder hits come first among equal positions and keys, so the duplicate check below
        // keeps the loudest: of two hits on key 38 at 768 with 0.4 and 0.9, the 0.9 survives.
        std::sort (kept.begin(), kept.end(),
                   [] (const DrumEvent& a, const DrumEvent& b)
                   {
                       if (a.position != b.position)
                           return a.position < b.position;
                       if (a.key != b.key)
                           return a.key < b.key;
                       return a.velocity > b.velocity;
                   });
        m.events.clear();
        for (const auto& e : kept)
            if (m.events.empty() || m.events.back().position != e.position || m.events.back().key != e.key)
                m.events.push_back (e);
    }
    return measures;
}

// Cuts the measure into slots, joins slots into triplets where they fit, and splits the others
// into writable note values. The groups cover the whole measure from 0 without gaps, which the
// backup between voices relies on. measure.events must be sorted by position, since chords are
// found by comparing with the previous hit.
std::vector<DrumNoteGroup> buildDrumVoice (const DrumMeasure& measure, const SongSheetBar& bar, int voice, int T)
{
    std::vector<DrumNoteGroup> groups;
    std::vector<std::pair<int, std::vector<DrumEvent>>> hits;
    for (const auto& e : measure.events)
    {
        const auto* info = drumKeyInfo (e.key);
        if (info == nullptr || info->voice != voice)
            continue;
        if (hits.empty() || hits.back().first != e.position)
            hits.push_back ({ e.position, {} });
        hits.back().second.push_back (e);
    }
    if (hits.empty())
        return groups;
    for (auto& h : hits)
        std::stable_sort (h.second.begin(), h.second.end(), [] (const DrumEvent& a, const DrumEvent& b) { return a.key < b.key; });

    const int M = measure.length;
    const int L = beatLength (bar.numerator, bar.denominator);
    std::vector<Slot> slots;
    size_t h = 0;
    // A slot ends at the nearest of the next quarter line, beat line, hit or measure end. In 4/4,
    // hits at 0 and 576 give slots 0 to 576 and 576 to 768, then rests. A hit therefore never
    // lasts longer than a quarter; what follows becomes a separate rest.
    for (int W = 0; W < M;)
    {
        while (h < hits.size() && hits[h].first < W)
            ++h;
        int end = std::min ({ (W / 768 + 1) * 768, (W / L + 1) * L, M });
        Slot slot { W, end, {} };
        if (h < hits.size() && hits[h].first == W)
        {
            slot.events = hits[h].second;
            if (h + 1 < hits.size())
                slot.end = std::min (slot.end, hits[h + 1].first);
        }
        else if (h < hits.size())
            slot.end = std::min (slot.end, hits[h].first);
        slots.push_back (slot);
        W = slot.end;
    }

    const int count = (int) measure.triplet.size();
    for (size_t i = 0; i < slots.size();)
    {
        // A triplet group over the next slots?
        bool grouped = false;
        // Bases are tried in list order and the first that fits wins. Those shorter than the
        // triplet grid step are passed over.
        for (const auto& base : tripletBases())
        {
            const int c = base.length;
            if (c < T)
                continue;
            const int d = slots[i].start, e = d + 3 * c;
            // A group has to start on a multiple of its own span, or on a quarter line if the span
            // is longer. A base of 128 may start at 0 or 384, a base of 512 at any quarter line.
            if (e > M || d % std::min (3 * c, 768) != 0)
                continue;
            size_t j = i;
            bool offThree = false, fits = true;
            for (; j < slots.size() && slots[j].start < e; ++j)
            {
                const int s = slots[j].start, clipped = std::min (e, slots[j].end);
                // Slot borders must fall on the thirds of the span; a slot running past the end is
                // judged as if cut there.
                if ((s - d) % c != 0 || (clipped - d) % c != 0)
                {
                    fits = false;
                    break;
                }
                // Straight values down to 3 divisions are multiples of 3, since 768 is 3 * 256,
                // while a triplet border such as 256 is not. Without such a border the rhythm can
                // be written with plain notes.
                offThree = offThree || s % 3 != 0 || clipped % 3 != 0;
                if (slots[j].end >= e)
                {
                    ++j;
                    break;
                }
            }
            if (!fits || j - i < 2 || !offThree || slots[j - 1].end < e)
                continue;
            // The last slot reaches past the group, so its remainder becomes a rest slot for a
            // later round. Hits at 0, 128 and 256 with base 128 end the group at 384 and leave 384
            // to 768 as a rest.
            if (slots[j - 1].end > e)
            {
                slots.insert (slots.begin() + (long) j, { e, slots[j - 1].end, {} });
                slots[j - 1].end = e;
            }
            for (size_t k = i; k < j; ++k)
            {
                DrumNoteGroup g;
                g.position = slots[k].start;
                g.piece = tripletPiece (slots[k].end - slots[k].start, base);
                g.piece.tupletStart = k == i;
                g.piece.tupletStop = k + 1 == j;
                g.events = slots[k].events;
                groups.push_back (g);
            }
            i = j;
            grouped = true;
            break;
        }
        if (grouped)
            continue;

        auto& slot = slots[i];
        // No group fits here, yet the quarter uses the triplet grid. Cutting at the next multiple
        // of 3 * T gives the remainder a start where a triplet group may begin: with T = 128, a
        // slot from 0 to 768 is cut at 384.
        if (T > 0 && count > 0 && measure.triplet[(size_t) std::clamp (slot.start / 768, 0, count - 1)])
        {
            const int X = 3 * T * (slot.start / (3 * T) + 1);
            if (X < slot.end)
            {
                const int oldEnd = slot.end;
                slot.end = X;
                slots.insert (slots.begin() + (long) i + 1, { X, oldEnd, {} });
            }
        }
        // Looked up again because the insert above may have moved the slots in memory, which would
        // leave the earlier reference invalid.
        const auto& s = slots[i];
        const int length = s.end - s.start;
        MusicXmlPieces pieces;
        // A length with a single note value stays whole when it starts on a beat; otherwise it is
        // split according to its place in the measure.
        if (s.start % L == 0 && simpleDuration (length) != nullptr)
            pieces = { *simpleDuration (length) };
        else
            pieces = piecesForSpan (s.start, length, M);
        int position = s.start;
        for (size_t p = 0; p < pieces.size(); ++p)
        {
            DrumNoteGroup g;
            g.position = position;
            g.piece = pieces[p];
            // Only the first piece carries the hits. The others stay empty and are written as
            // rests, so a split hit is not struck again.
            if (p == 0)
                g.events = s.events;
            groups.push_back (g);
            position += pieces[p].duration;
        }
        ++i;
    }
    return groups;
}

// Looks at the direct neighbours within the same beat, where a rest counts as level 0. A dotted
// eighth and a 16th give "begin" on the first, then "end" at level 1 and "backward hook" at level
// 2 on the second. A note with no beamable neighbour writes nothing.
void writeBeams (const std::vector<DrumNoteGroup>& groups, size_t i, int beat, MusicXmlLines& out)
{
    const int n = beamLevel (groups[i]);
    const int beatOf = groups[i].position / beat;
    const int b = i > 0 && groups[i - 1].position / beat == beatOf ? beamLevel (groups[i - 1]) : 0;
    const int c = i + 1 < groups.size() && groups[i + 1].position / beat == beatOf ? beamLevel (groups[i + 1]) : 0;
    if (n < 1 || (b == 0 && c == 0))
        return;
    for (int level = 1; level <= n; ++level)
    {
        const char* value;
        if (b >= level && c >= level)
            value = "continue";
        else if (b >= level)
            value = "end";
        else if (c >= level)
            value = "begin";
        else
            value = c > 0 ? "forward hook" : "backward hook";
        out.begin (8) << "<beam number=\"" << level << "\">" << value << "</beam>" << MusicXmlLines::endOfLine;
    }
}
} // namespace MusicXmlDrums

// Writes to two places: the part's declaration goes to scoreParts, its measures to out. The
// instrument ids are built the same way in both, part id plus "-D" plus key, and must stay equal.
void MusicXmlWriter::writeDrumPart (MusicXmlLines& scoreParts, MusicXmlLines& out, const PartEntry& part)
{
    using namespace MusicXmlDrums;
    const auto& bars = model.getBars();
    DrumWarnings warnings;
    const auto measures =
        collectDrumMeasures (part.track->notes.get(), bars, loopStart, loopEnd, straightGrid, tripletGrid, warnings);
    // Warnings are merged by part name, so tracks with the same name share one entry.
    if (!warnings.unsupportedKeys.empty())
        unsupportedDrumKeys[part.name].insert (warnings.unsupportedKeys.begin(), warnings.unsupportedKeys.end());
    if (warnings.invalidOnsets > 0)
        invalidDrumOnsets[part.name] += warnings.invalidOnsets;
    if (!warnings.invalidMeasures.empty())
        invalidDrumMeasures[part.name].insert (warnings.invalidMeasures.begin(), warnings.invalidMeasures.end());

    std::set<int> keys;
    for (const auto& m : measures)
        for (const auto& e : m.events)
            keys.insert (e.key);

    scoreParts.begin (4) << "<score-part id=\"" << part.id << "\">" << MusicXmlLines::endOfLine;
    scoreParts.begin (6) << "<part-name>" << escapeXml (part.name) << "</part-name>" << MusicXmlLines::endOfLine;
    for (auto k : keys)
    {
        scoreParts.begin (6) << "<score-instrument id=\"" << part.id << "-D" << k << "\">" << MusicXmlLines::endOfLine;
        scoreParts.begin (8) << "<instrument-name>" << juce::String (percussionKeyName (k)) << "</instrument-name>" << MusicXmlLines::endOfLine;
        scoreParts.add (6, "</score-instrument>");
    }
    // A second loop is needed because MusicXML wants all score-instrument elements ahead of the
    // midi-instrument elements.
    for (auto k : keys)
    {
        scoreParts.begin (6) << "<midi-instrument id=\"" << part.id << "-D" << k << "\">" << MusicXmlLines::endOfLine;
        scoreParts.add (8, "<midi-channel>10</midi-channel>");
        // MusicXML counts unpitched MIDI keys from 1, so key 38 is written as 39.
        scoreParts.begin (8) << "<midi-unpitched>" << k + 1 << "</midi-unpitched>" << MusicXmlLines::endOfLine;
        scoreParts.add (6, "</midi-instrument>");
    }
    scoreParts.add (4, "</score-part>");

    // These members carry over from earlier output, so they are reset to make the first measure
    // write its divisions, clef and time signature.
    attributesWritten = false;
    lastBeats = lastBeatType = 0;
    out.begin (2) << "<part id=\"" << part.id << "\">" << MusicXmlLines::endOfLine;
    std::vector<juce::String> rehearsal;
    const auto written = writtenBars (rehearsal);
    juce::String previousLabel;
    for (size_t k = 0; k < written.size(); ++k)
    {
        const auto& timing = written[k];
        const auto& bar = *timing.bar;
        // k counts written bars, while timing.index points into bars and therefore into measures.
        const auto& measure = measures[(size_t) timing.index];
        const int M = measure.length;

        out.begin (4) << timing.measureTag() << MusicXmlLines::endOfLine;
        const bool timeChanged = bar.numerator != lastBeats || bar.denominator != lastBeatType;
        if (!attributesWritten || timeChanged)
        {
            out.add (6, "<attributes>");
            if (!attributesWritten)
                out.add (8, "<divisions>768</divisions>");
            if (timeChanged)
                writeTime (bar.numerator, bar.denominator, out);
            if (!attributesWritten)
            {
                out.add (8, "<clef>");
                out.add (10, "<sign>percussion</sign>");
                out.add (8, "</clef>");
                out.add (8, "<staff-details><staff-lines>5</staff-lines></staff-details>");
            }
            out.add (6, "</attributes>");
            attributesWritten = true;
            lastBeats = bar.numerator;
            lastBeatType = bar.denominator;
        }
        if (part.carriesDirections)
        {
            writeDirections (rehearsal[k], k == 0, bar.denominator, out);
            for (const auto& [offset, label] : MusicXmlNotes::chordOffsetsInBar (timing, M, loopStart, loopEnd))
            {
                // "%" repeats the previous label, across bar lines too. "N" writes no harmony but
                // is remembered, so a "%" after it is silent as well; an empty label leaves the
                // memory unchanged.
                const auto resolved = label == "%" ? previousLabel : label;
                if (resolved.isNotEmpty() && resolved != "N")
                    writeHarmony (resolved, out, offset, 0);
                if (resolved.isNotEmpty())
                    previousLabel = resolved;
            }
        }

        const int beat = beatLength (bar.numerator, bar.denominator);
        bool anyGroups = false, voiceOneWrote = false;
        for (int v = 1; v <= 2; ++v)
        {
            const auto groups = buildDrumVoice (measure, bar, v, tripletGrid);
            if (groups.empty())
                continue;
            // Voice 1 has moved the write position to the end of the measure, so voice 2 must step
            // back by M. If voice 1 wrote nothing, the position is still at the start.
            if (v == 2 && voiceOneWrote)
                writeBackup (M, out);
            anyGroups = true;
            voiceOneWrote = voiceOneWrote || v == 1;
            for (size_t i = 0; i < groups.size(); ++i)
            {
                const auto& g = groups[i];
                if (g.events.empty())
                {
                    writeRestPiece (g.piece, v, 0, out);
                    continue;
                }
                for (size_t e = 0; e < g.events.size(); ++e)
                {
                    const auto& ev = g.events[e];
                    const auto* info = drumKeyInfo (ev.key);
                    // The child elements below follow the order that the MusicXML schema demands,
                    // so new ones must be inserted at their proper place.
                    out.begin (6) << "<note dynamics=\"" << dynamicsText (ev.velocity) << "\">" << MusicXmlLines::endOfLine;
                    // Marks this note as sounding with the one before; without it the hit would
                    // start after that note's duration.
                    if (e > 0)
                        out.add (8, "<chord/>");
                    out.add (8, "<unpitched>");
                    out.begin (10) << "<display-step>" << info->step << "</display-step>" << MusicXmlLines::endOfLine;
                    out.begin (10) << "<display-octave>" << info->octave << "</display-octave>" << MusicXmlLines::endOfLine;
                    out.add (8, "</unpitched>");
                    out.begin (8) << "<duration>" << g.piece.duration << "</duration>" << MusicXmlLines::endOfLine;
                    out.begin (8) << "<instrument id=\"" << part.id << "-D" << ev.key << "\"/>" << MusicXmlLines::endOfLine;
                    out.begin (8) << "<voice>" << v << "</voice>" << MusicXmlLines::endOfLine;
                    out.begin (8) << "<type>" << g.piece.type << "</type>" << MusicXmlLines::endOfLine;
                    for (int d = 0; d < g.piece.dots; ++d)
                        out.add (8, "<dot/>");
                    if (g.piece.isTuplet)
                    {
                        out.add (8, "<time-modification>");
                        out.begin (10) << "<actual-notes>" << g.piece.actualNotes << "</actual-notes>" << MusicXmlLines::endOfLine;
                        out.begin (10) << "<normal-notes>" << g.piece.normalNotes << "</normal-notes>" << MusicXmlLines::endOfLine;
                        out.begin (10) << "<normal-type>" << g.piece.normalType << "</normal-type>" << MusicXmlLines::endOfLine;
                        out.add (8, "</time-modification>");
                    }
                    out.begin (8) << "<stem>" << (v == 1 ? "up" : "down") << "</stem>" << MusicXmlLines::endOfLine;
                    out.begin (8) << "<notehead>" << info->notehead << "</notehead>" << MusicXmlLines::endOfLine;
                    // Beams and tuplet brackets belong to the chord as a whole and go on its first
                    // note, while the time modification above is repeated on each note.
                    if (e == 0)
                    {
                        writeBeams (groups, i, beat, out);
                        if (g.piece.tupletStart || g.piece.tupletStop)
                        {
                            out.add (8, "<notations>");
                            if (g.piece.tupletStart)
                                out.add (10, "<tuplet type=\"start\" number=\"1\"/>");
                            if (g.piece.tupletStop)
                                out.add (10, "<tuplet type=\"stop\" number=\"1\"/>");
                            out.add (8, "</notations>");
                        }
                    }
                    out.add (6, "</note>");
                }
            }
        }
        // With no hits in either voice, a single full-measure rest in voice 1 keeps the measure
        // filled.
        if (!anyGroups)
            writeMeasureRest (M, 1, 0, out);
        out.add (4, "</measure>");
    }
    out.add (2, "</part>");
}
