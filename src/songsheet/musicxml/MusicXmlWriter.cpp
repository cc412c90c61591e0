/*
 * Turns the bars, sections, chords and note lists of a song sheet model into a MusicXML document.
 * An entry point hands its options to buildParts, which stores them in members and fills two
 * buffers side by side, one with the head and its part list, the other with the part bodies; the
 * bodies must be appended after the head. Each body walks the list from writtenBars. A lead sheet
 * places chords in sixteenth slots, while a note part collects and snaps notes, spreads them over
 * voices and cuts each voice into segments with written durations. The last written key, time and
 * slash style are members, reset at the start of a part, so attributes appear just where something
 * changes.
 */
#include "songsheet/musicxml/MusicXmlWriter.h"

#include "analysis/sections/files/FileReplacement.h"
#include "analysis/chords/vocabulary/ChordExtension.h"
#include "analysis/chords/vocabulary/NoteNaming.h"
#include "transcription/NoteGroupMidiExport.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>

using namespace MusicXmlDurations;
using namespace MusicXmlText;

namespace
{
// Slack for comparing times. A loop counts as set only when its end lies more than this beyond its
// start, so equal values mean that the whole song is written.
constexpr double eps = 1e-6;

// Halves go away from zero here, unlike roundEven: 2.5 gives 3, where roundEven gives 2. Used for
// bar lengths, not for snapping.
int roundAway (double v) { return (int) std::round (v); }

// The length of a bar at 768 divisions a quarter, the number writeNotePart declares; the two must
// change together. 4/4 gives 3072 and 6/8 gives 2304. A denominator of 0 counts as 1, and the
// result is at least 1, so callers can divide by it.
int measureDivisions (int numerator, int denominator)
{
    return std::max (1, roundAway (numerator * 3072.0 / std::max (1, denominator)));
}

// Maps a chord quality in short form to a MusicXML kind. Several qualities share a kind because
// the kind says less than the quality: "7b9" and "7#9" are both "dominant", and writeHarmony adds
// the altered ninth as a degree.
const std::map<juce::String, juce::String>& kindTable()
{
    static const std::map<juce::String, juce::String> table = []
    {
        const std::vector<std::pair<const char*, std::vector<const char*>>> groups {
            { "major", { "", "1" } },
            { "minor", { "m" } },
            { "power", { "5" } },
            { "suspended-second", { "sus2" } },
            { "suspended-fourth", { "sus4" } },
            { "dominant", { "7", "7b5", "alt7", "7b9", "7#9", "7b11", "b9", "#9" } },
            { "dominant-ninth", { "9", "b11", "#11" } },
            { "dominant-11th", { "11", "b13", "#13" } },
            { "dominant-13th", { "13" } },
            { "major-seventh", { "maj7", "augmaj7", "augmaj9", "augmaj11", "augmaj13" } },
            { "major-ninth", { "maj9" } },
            { "major-11th", { "maj11" } },
            { "major-13th", { "maj13" } },
            { "major-sixth", { "6", "69", "aug6", "aug69", "aug7b5", "augalt7" } },
            { "minor-seventh", { "m7", "malt7", "mb9", "m#9" } },
            { "minor-ninth", { "m9", "mb11", "m#11", "dim9" } },
            { "minor-11th", { "m11", "mb13", "m#13", "dim11" } },
            { "minor-13th", { "m13", "dim13" } },
            { "major-minor",
              { "mmaj7", "mmaj9", "mmaj11", "mmaj13", "dimmaj7", "dimmaj9", "dimmaj11", "dimmaj13", "dim69", "dim7b5" } },
            { "minor-sixth", { "m6", "m69", "dim6" } },
            { "half-diminished", { "m7b5", "hdim7" } },
            { "diminished", { "dim", "dimb9", "dim#9", "dimb11", "dim#11", "dimb13", "dim#13" } },
            { "diminished-seventh", { "dim7", "dimalt7" } },
            { "augmented", { "aug" } },
            { "augmented-seventh",
              { "aug7", "aug9", "aug11", "aug13", "augb9", "aug#9", "augb11", "aug#11", "augb13", "aug#13" } },
            { "other", { "N" } },
        };
        std::map<juce::String, juce::String> t;
        // The groups are listed by kind for reading and turned round here, so that a lookup goes
        // from the quality to its kind.
        for (const auto& [kind, qualities] : groups)
            for (auto* q : qualities)
                t[q] = kind;
        return t;
    }();
    return table;
}

// Drops the marks in front of a degree, so that "b9" and "#9" both compare as "9" when
// writeHarmony sorts its degrees.
juce::String stripPrefix (const juce::String& token)
{
    int i = 0;
    while (i < token.length() && (token[i] == 'b' || token[i] == '#' || token[i] == '*'))
        ++i;
    return token.substring (i);
}

// One helper for root-alter, bass-alter and degree-alter, which differ in the tag's first word
// only. The value counts semitones: -1 for a flat, 1 for a sharp.
juce::String alterLine (const char* word, int value)
{
    return ind (10) + "<" + word + "-alter>" + juce::String (value) + "</" + word + "-alter>";
}

bool isNoteLetter (juce::juce_wchar c) { return c >= 'A' && c <= 'G'; }
} // namespace

//==============================================================================
std::pair<int, int> musicXmlSnapGrids (MusicXmlSnapResolution snap)
{
    // Each pair is the straight step and the triplet step in divisions of 768 a quarter.
    // Sixteenths are 768 / 4 = 192, and their triplets 768 / 6 = 128. Finest has the triplet step
    // of SixtyFourths, but a straight step four times finer.
    switch (snap)
    {
        case MusicXmlSnapResolution::Eighths: return { 384, 256 };
        case MusicXmlSnapResolution::Sixteenths: return { 192, 128 };
        case MusicXmlSnapResolution::ThirtySeconds: return { 96, 64 };
        case MusicXmlSnapResolution::SixtyFourths: return { 48, 32 };
        case MusicXmlSnapResolution::Finest: return { 12, 32 };
    }
    // Reached only by a value outside the enumerators, which is treated as ThirtySeconds.
    return { 96, 64 };
}

// Gives the place of a time in the bar, 0 at its start and 1 at its end. With an exact grid it
// counts in beats, so a tempo change inside the bar does not shift the notes. With beats at 0,
// 0.5, 1.1, 1.6 and 2.1 seconds, 0.8 lies halfway through the second beat: 1.5 / 4 = 0.375, where
// plain seconds would give 0.381.
double MusicXmlBarTiming::fraction (double time) const
{
    if (bar == nullptr)
        return 0.0;
    const auto& grid = bar->beatTimings != nullptr ? bar->beatTimings->exactGrid : nullptr;
    // The cast turns a negative gridBar into a huge number, so a bar without a place in the grid
    // fails this test and falls through to the linear formula below.
    if (grid != nullptr && (size_t) bar->gridBar < grid->getNumBars())
    {
        const auto beats = std::max (1, (int) bar->numerator);
        auto previous = grid->timeAt ((size_t) bar->gridBar, 0.0);
        double p = 0.0;
        if (time > previous)
        {
            // Stands when no beat ends after the time, so a time at or past the last beat gives
            // exactly 1, as one at or before the start gives 0. The linear formula has no such
            // limits and can leave 0..1, so callers clamp.
            p = beats;
            for (int k = 1; k <= beats; ++k)
            {
                const auto next = grid->timeAt ((size_t) bar->gridBar, (double) k);
                if (time < next)
                {
                    p = (k - 1) + (next > previous ? (time - previous) / (next - previous) : 0.0);
                    break;
                }
                previous = next;
            }
        }
        return p / beats;
    }
    return duration > 0.0 ? (time - bar->time) / duration : 0.0;
}

juce::String MusicXmlBarTiming::measureTag() const
{
    // The number is barNumber plus one. A bar before the grid is marked implicit, which tells
    // readers not to show its number.
    const auto number = bar != nullptr ? bar->barNumber + 1 : 0;
    const auto implicit = bar != nullptr && bar->beforeGrid;
    return "<measure number=\"" + juce::String (number) + (implicit ? "\" implicit=\"yes\">" : "\">");
}

//==============================================================================
namespace MusicXmlNotes
{
// Finds the notes that sound in the bar and the loop, and turns their edges into divisions from 0
// to M. The events must be in start order, and firstIndex must not lie beyond a note that still
// sounds here. Spans point at the list's own notes, so those must outlive the spans. No duration,
// no length or no bar gives an empty result.
std::vector<MusicXmlNoteSpan> collectMeasureNotes (const NoteEventList& list, const MusicXmlBarTiming& bar, int M,
                                                   int staffLayout, double loopStart, double loopEnd,
                                                   int straightGrid, int tripletGrid, size_t firstIndex)
{
    std::vector<MusicXmlNoteSpan> spans;
    const double x = bar.duration;
    if (x <= 0.0 || M <= 0 || bar.bar == nullptr)
        return spans;

    // f and g are the bar's start and end; V and W are the same after the loop has cut them. Ties
    // and positions are measured from f and g, while V and W decide which notes take part.
    const double f = bar.bar->time, g = f + x;
    const bool loop = loopEnd > loopStart + eps;
    const double W = loop ? std::min (loopEnd, g) : g;
    const double V = loop ? std::max (loopStart, f) : f;
    if (!(W > V + eps))
        return spans;

    const bool grand = staffLayout == (int) MusicXmlStaffLayout::Grand;
    for (size_t i = firstIndex; i < list.events.size(); ++i)
    {
        const auto* n = list.events[i].get();
        if (n == nullptr)
            continue;
        double start = n->startTime, end = n->endTime;
        // The list is in start order, so no later note can begin before W either and the search
        // can stop here.
        if (start >= W - eps)
            break;

        // Edges as near a bar line as a snap would take them lie on it; a note too short to keep
        // any length that way keeps its own edges.
        const auto onLine = [&] (double t)
        {
            if (std::abs (t - f) <= bar.startTolerance)
                return f;
            return std::abs (t - g) <= bar.endTolerance ? g : t;
        };
        if (const double s = onLine (start), e = onLine (end); e > s)
        {
            start = s;
            end = e;
        }
        // Tested again because onLine may have moved an edge. A note that begins just before g now
        // begins on it and is left to the next bar, whose startTolerance draws it onto the same
        // line; without this it could appear in both.
        if (start >= W - eps || end <= V + eps)
            continue;
        // Cutting at the loop comes before the tie flags are set, so a note held into the loop
        // starts afresh there instead of being tied to a bar that is not written.
        if (loop)
        {
            end = std::min (end, loopEnd);
            start = std::max (start, loopStart);
        }

        const double s = std::max (start, f), e = std::min (end, g);
        const double A = bar.fraction (s) * M, B = bar.fraction (e) * M;
        // E and F are the multiples of 256, a third of a quarter, nearest to the two edges.
        const double E = 256.0 * std::nearbyint (A / 256.0), F = 256.0 * std::nearbyint (B / 256.0);
        int a, b;
        // Both edges and the length must be within 5 divisions of such multiples. Edges at 253.2
        // and 513.6 become 256 and 512, since the length 260.4 is 4.4 away from 256. Otherwise
        // each edge is rounded to a whole division by itself.
        if (std::abs (A - E) <= 5 && std::abs (B - F) <= 5 && F - E > 0 && std::abs ((B - A) - (F - E)) <= 5)
        {
            a = (int) E;
            b = (int) F;
        }
        else
        {
            a = roundEven (A);
            b = roundEven (B);
        }
        // An edge within 8 divisions of a bar line is put on it: 7 becomes 0, and in a bar of 3072
        // an end at 3066 becomes 3072. This avoids tiny rests beside the line.
        if (std::abs (a) <= 8)
            a = 0;
        if (std::abs (b - M) <= 8)
            b = M;
        a = std::clamp (a, 0, M);
        b = std::clamp (b, 0, M);
        // A note without any length left in whole divisions is dropped. The rescue in
        // quantiseMeasureNotes is for notes that still have a length here and lose it by snapping.
        if (a >= b)
            continue;

        MusicXmlNoteSpan span;
        span.note = n;
        // On a grand staff pitches below 55 go to the lower staff, and 55 itself stays on the
        // upper one. With other layouts all notes are on staff 1.
        span.staff = grand && n->pitch < 55 ? 2 : 1;
        span.start = a;
        span.end = b;
        span.tiedIn = start < f - eps;
        span.tiedOut = end > g + eps;
        spans.push_back (span);
    }

    // Snapping must come before the sort, as it moves the edges that the sort compares.
    quantiseMeasureNotes (spans, M, straightGrid, tripletGrid);
    std::sort (spans.begin(), spans.end(),
               [] (const MusicXmlNoteSpan& p, const MusicXmlNoteSpan& q)
               {
                   return std::make_tuple (p.staff, p.start, p.end, p.note->pitch)
                        < std::make_tuple (q.staff, q.start, q.end, q.note->pitch);
               });
    return spans;
}

// Snaps note edges to a straight grid of S or a triplet grid of T divisions, chosen anew for each
// quarter of the bar. Edges that lie close together are gathered first and moved as one, so the
// notes of a chord stay together and a note that ends where another begins still meets it. Steps
// below 1 fall back to 12 and 32.
void quantiseMeasureNotes (std::vector<MusicXmlNoteSpan>& spans, int M, int S, int T)
{
    if (S < 1)
        S = 12;
    if (T < 1)
        T = 32;
    if (spans.empty() || M <= 0)
        return;

    // The edges as they came in, kept for notes that snapping leaves without length.
    std::vector<std::pair<int, int>> source;
    source.reserve (spans.size());
    struct Edge
    {
        int position;
        size_t span;
        bool isEnd;
    };
    std::vector<Edge> edges;
    edges.reserve (spans.size() * 2);
    for (size_t i = 0; i < spans.size(); ++i)
    {
        source.emplace_back (spans[i].start, spans[i].end);
        edges.push_back ({ spans[i].start, i, false });
        edges.push_back ({ spans[i].end, i, true });
    }
    std::stable_sort (edges.begin(), edges.end(), [] (const Edge& a, const Edge& b) { return a.position < b.position; });

    struct Cluster
    {
        size_t first, count;
        int position;
    };
    std::vector<Cluster> clusters;
    for (size_t i = 0; i < edges.size();)
    {
        long long sum = edges[i].position;
        size_t n = 1;
        // A cluster takes the next edge while it lies within 8 divisions of the cluster's running
        // mean, not of the last edge, so a chain of close edges cannot grow without end. Of 100,
        // 106 and 112 the first two join with mean 103; 112 is 9 away and starts a new cluster.
        while (i + n < edges.size() && std::abs (edges[i + n].position - roundEven ((double) sum / (double) n)) <= 8)
        {
            sum += edges[i + n].position;
            ++n;
        }
        clusters.push_back ({ i, n, roundEven ((double) sum / (double) n) });
        i += n;
    }

    // One window for each quarter of the bar, a part of a quarter counting as one: 3072 gives 4
    // and 1344 gives 2.
    const int count = std::max (1, (M + 767) / 768);
    std::vector<long long> straightError ((size_t) count, 0), tripletError ((size_t) count, 0);
    for (const auto& c : clusters)
    {
        // Edges on the bar lines fit either grid and say nothing about the choice.
        if (c.position <= 0 || c.position >= M)
            continue;
        const auto w = (size_t) std::min (count - 1, c.position / 768);
        // The distance to the grid is weighted by the number of edges in the cluster. With steps
        // 192 and 128, a cluster at 250 is 58 from the straight line at 192 but 6 from the triplet
        // line at 256, so it speaks for triplets.
        straightError[w] += (long long) std::abs (c.position - snapTo (c.position, S, M)) * (long long) c.count;
        tripletError[w] += (long long) std::abs (c.position - snapTo (c.position, T, M)) * (long long) c.count;
    }
    std::vector<bool> triplet ((size_t) count);
    // The triplet grid has to be strictly better. An edge at 384 lies on both the 192 and the 128
    // grid, and such a tie stays straight.
    for (size_t w = 0; w < (size_t) count; ++w)
        triplet[w] = straightError[w] > tripletError[w];
    auto gridAt = [&] (int p) { return triplet[(size_t) std::clamp (p / 768, 0, count - 1)] ? T : S; };

    for (const auto& c : clusters)
    {
        int target;
        // Edges within 8 of a bar line go to the line whatever the grid says. With a step of 12,
        // position 8 would otherwise snap to 12 and leave a sliver of rest before it.
        if (c.position <= 8)
            target = 0;
        else if (c.position >= M - 8)
            target = M;
        else
            target = snapTo (c.position, gridAt (c.position), M);
        for (size_t k = c.first; k < c.first + c.count; ++k)
        {
            auto& span = spans[edges[k].span];
            (edges[k].isEnd ? span.end : span.start) = target;
        }
    }

    // A note whose two edges snapped to one place is given one grid step around its old middle.
    // With step 192, a note from 200 to 240 has both edges at 192; its middle 220 gives round((220
    // - 96) / 192) = 1, so it becomes 192 to 384.
    for (size_t i = 0; i < spans.size(); ++i)
    {
        auto& span = spans[i];
        if (span.start < span.end)
            continue;
        const auto [ss, se] = source[i];
        const int c = (ss + se) / 2;
        const int window = std::clamp ((ss + se) / 1536, 0, count - 1);
        // The step is limited to the bar's length, and the start below to M - K, so the widened
        // note cannot cross the bar's end. A bar shorter than one step gives the note the whole
        // bar.
        const int K = std::clamp (triplet[(size_t) window] ? T : S, 1, M);
        span.start = std::clamp (K * roundEven ((c - K / 2.0) / K), 0, std::max (0, M - K));
        span.end = span.start + K;
    }
    spans.erase (std::remove_if (spans.begin(), spans.end(), [] (const MusicXmlNoteSpan& s) { return s.start >= s.end; }),
                 spans.end());
}

namespace
{
// A chord's text with the time it is to be written at, which may be the loop's start instead of
// the chord's own time.
struct TimedLabel
{
    double time;
    juce::String label;
};

// Lists the bar's chords that fall in the loop. The last chord before the loop is still sounding
// when it starts, so it is put in front: for a loop from 10.0 and chords at 9.0 and 11.0, the
// first label comes back at 10.0 and the second at 11.0. Without a loop all chords are returned
// unchanged.
std::vector<TimedLabel> chordsInLoop (const SongSheetBar& bar, double loopStart, double loopEnd)
{
    std::vector<TimedLabel> chords;
    const bool loop = loopEnd > loopStart + eps;
    if (!loop)
    {
        for (const auto& c : bar.chords)
            chords.push_back ({ c.time, c.text });
        return chords;
    }
    const SongSheetChord* lastBefore = nullptr;
    for (const auto& c : bar.chords)
    {
        if (c.time < loopStart - eps)
            lastBefore = &c;
        else if (c.time < loopEnd - eps)
            chords.push_back ({ c.time, c.text });
    }
    if (lastBefore != nullptr)
    {
        // When another chord begins right at the loop's start, the earlier one keeps its own time,
        // so that the two do not claim the same moment.
        const bool startsThere = std::any_of (chords.begin(), chords.end(),
                                              [&] (const TimedLabel& c) { return c.time <= loopStart + eps; });
        chords.insert (chords.begin(), { startsThere ? lastBefore->time : loopStart, lastBefore->text });
    }
    return chords;
}
} // namespace

// Gives chord positions in whole divisions from the bar's start, in rising order. They are rounded
// but not snapped to the note grid, as MusicXML places a harmony by its offset and needs no note
// there.
std::vector<std::pair<int, juce::String>> chordOffsetsInBar (const MusicXmlBarTiming& bar, int M, double loopStart,
                                                             double loopEnd)
{
    std::vector<std::pair<int, juce::String>> result;
    if (bar.bar == nullptr || bar.duration <= 0.0 || M <= 0)
        return result;
    for (const auto& c : chordsInLoop (*bar.bar, loopStart, loopEnd))
    {
        // The upper limit is M - 1, so a chord at the very end of the bar still lies inside it.
        const int offset = M == 1 ? 0 : std::clamp (roundEven (bar.fraction (c.time) * M), 0, M - 1);
        auto at = std::find_if (result.begin(), result.end(), [offset] (const auto& p) { return p.first == offset; });
        // Two chords at the same offset leave one entry, with the label of the later one.
        if (at != result.end())
            at->second = c.label;
        else
            result.emplace_back (offset, c.label);
    }
    std::stable_sort (result.begin(), result.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return result;
}

// Spreads one staff's notes over voices in which no two chords overlap. Notes with equal start and
// end form a chord and stay together. The memory lasts for the whole part and is keyed by note, so
// a note tied over a bar line keeps its voice number. The result is ordered by voice number, which
// writeStaffNotes uses to choose stem directions.
std::vector<std::pair<int, std::vector<MusicXmlNoteSpan>>> assignVoices (const std::vector<MusicXmlNoteSpan>& spans,
                                                                       int staff, bool grand,
                                                                       MusicXmlVoiceMemory& memory)
{
    struct Cluster
    {
        std::vector<MusicXmlNoteSpan> spans;
        double meanPitch = 0.0;
        bool remembered = false;
    };
    std::vector<Cluster> clusters;
    for (const auto& s : spans)
    {
        auto at = std::find_if (clusters.begin(), clusters.end(),
                                [&] (const Cluster& c)
                                { return c.spans.front().start == s.start && c.spans.front().end == s.end; });
        if (at == clusters.end())
        {
            clusters.push_back ({});
            at = clusters.end() - 1;
        }
        at->spans.push_back (s);
    }
    for (auto& c : clusters)
    {
        double sum = 0.0;
        for (const auto& s : c.spans)
        {
            sum += s.note->pitch;
            // One known note is enough: the chord then counts as continued from an earlier bar.
            c.remembered = c.remembered || memory.count (s.note) > 0;
        }
        c.meanPitch = sum / (double) c.spans.size();
    }
    // Among chords that start together the higher one comes first, then the longer, then the one
    // with more notes. The higher chord therefore tends to get the lower voice number, and with it
    // the upward stem.
    std::sort (clusters.begin(), clusters.end(),
               [] (const Cluster& a, const Cluster& b)
               {
                   if (a.spans.front().start != b.spans.front().start)
                       return a.spans.front().start < b.spans.front().start;
                   if (a.meanPitch != b.meanPitch)
                       return a.meanPitch > b.meanPitch;
                   if (a.spans.front().end != b.spans.front().end)
                       return a.spans.front().end > b.spans.front().end;
                   return a.spans.size() > b.spans.size();
               });
    // Chords continued from an earlier bar choose before new ones, even if they start later, so a
    // new chord cannot take their voice. The partition is stable and keeps the order above within
    // both groups.
    std::stable_partition (clusters.begin(), clusters.end(), [] (const Cluster& c) { return c.remembered; });

    // Numbers held by continued notes. A newly opened voice avoids them, including those whose
    // voice has not been opened in this bar yet.
    std::set<int> claimed;
    for (const auto& c : clusters)
        for (const auto& s : c.spans)
            if (auto it = memory.find (s.note); it != memory.end())
                claimed.insert (it->second);

    std::vector<std::pair<int, std::vector<MusicXmlNoteSpan>>> voices;
    auto overlaps = [] (const std::vector<MusicXmlNoteSpan>& voice, const std::vector<MusicXmlNoteSpan>& cluster)
    {
        // Intervals are half open: a chord ending at 768 and one starting at 768 do not overlap
        // and can share a voice.
        for (const auto& v : voice)
            for (const auto& c : cluster)
                if (v.start < c.end && c.start < v.end)
                    return true;
        return false;
    };

    for (auto& c : clusters)
    {
        std::vector<MusicXmlNoteSpan>* chosen = nullptr;
        int chosenNumber = 0;
        // First choice is a voice one of the chord's notes had before, opened now if this bar
        // lacks it. If the chord overlaps what is already in that voice, the next note's voice is
        // tried, then any open voice with room, then a new one.
        for (const auto& s : c.spans)
        {
            auto it = memory.find (s.note);
            if (it == memory.end())
                continue;
            auto v = std::find_if (voices.begin(), voices.end(), [&] (const auto& p) { return p.first == it->second; });
            if (v == voices.end())
            {
                voices.push_back ({ it->second, {} });
                v = voices.end() - 1;
            }
            if (!overlaps (v->second, c.spans))
            {
                chosenNumber = v->first;
                break;
            }
        }
        if (chosenNumber == 0)
            for (auto& v : voices)
                if (!overlaps (v.second, c.spans))
                {
                    chosenNumber = v.first;
                    break;
                }
        if (chosenNumber == 0)
        {
            // On a grand staff the upper staff takes 1, 3, 5 and the lower 2, 4, 6, so the two
            // never share a number within the part. Other layouts count 1, 2, 3.
            for (int candidate = grand ? staff : 1;; candidate += grand ? 2 : 1)
            {
                const bool used = std::any_of (voices.begin(), voices.end(), [&] (const auto& p) { return p.first == candidate; });
                if (!used && claimed.count (candidate) == 0)
                {
                    chosenNumber = candidate;
                    voices.push_back ({ candidate, {} });
                    break;
                }
            }
        }
        // The voice is looked up by number only now, because adding to voices can move its
        // elements and would leave an earlier pointer dangling.
        for (auto& v : voices)
            if (v.first == chosenNumber)
                chosen = &v.second;
        for (const auto& s : c.spans)
        {
            chosen->push_back (s);
            memory[s.note] = chosenNumber;
        }
    }
    std::sort (voices.begin(), voices.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    return voices;
}
} // namespace MusicXmlNotes

//==============================================================================
MusicXmlWriter::MusicXmlWriter (SongSheetDataModel& m)
    : model (m)
{
    // Builds the table at construction, so that the first chord written does not have to.
    kindTable();
}

juce::String MusicXmlWriter::escapeXml (const juce::String& text)
{
    // XML 1.0 cannot hold the other control characters, U+FFFE or U+FFFF, not even as references,
    // and a reader refuses the whole document for one of them: they are left out of the names
    // (tags and typed text may hold them).
    const auto allowed = [] (juce::juce_wchar c)
    { return (c >= 0x20 || c == '\t' || c == '\n' || c == '\r') && c != 0xfffe && c != 0xffff; };

    juce::String kept;
    kept.preallocateBytes (text.getNumBytesAsUTF8());
    for (const auto c : text)
        if (allowed (c))
            kept += c;

    // The ampersand is replaced first. Later, it would also hit the ones just inserted, and "<"
    // would end up as "&amp;lt;".
    return kept.replace ("&", "&amp;")
        .replace ("<", "&lt;")
        .replace (">", "&gt;")
        .replace ("\"", "&quot;")
        .replace ("'", "&apos;");
}

// The match is exact and expects the short forms, "m7" and not "min7"; writeHarmony shortens the
// quality before calling. A quality missing from the table becomes "other".
juce::String MusicXmlWriter::harmonyKind (const juce::String& quality)
{
    const auto& table = kindTable();
    auto it = table.find (quality);
    return it != table.end() ? it->second : juce::String ("other");
}

// The time from one bar to the next. The final entry of bars only marks the end and has no
// duration. The last real bar can be cut short where the song stops, so it is compared with the
// bar before: after a bar of 2.0 seconds in the same meter, 1.2 is below 1.5 and counts as 2.0,
// while 1.6 is kept.
double MusicXmlWriter::barDuration (const std::vector<SongSheetBar>& bars, size_t i)
{
    if (i + 1 >= bars.size())
        return 0.0;
    const double measured = bars[i + 1].time - bars[i].time;
    if (i + 2 != bars.size())
        return measured;

    auto quarters = [] (const SongSheetBar& b)
    { return b.numerator * 4.0 / std::max (1, b.denominator < 2 ? 1 : (int) b.denominator); };
    // Walks back to the nearest bar with a usable duration, which alone decides. Its tempo is
    // scaled to this bar's meter: 2.0 seconds of 4/4 make 1.5 expected for 3/4.
    for (size_t k = i; k-- > 0;)
    {
        const double d = bars[k + 1].time - bars[k].time;
        const double q = quarters (bars[k]);
        if (d > eps && q > 0.0)
        {
            const double expected = d * quarters (bars[i]) / q;
            if (expected > eps && measured < 0.75 * expected)
                return expected;
            break;
        }
    }
    return measured;
}

// Lists the bars to write with their durations and edge tolerances, and fills rehearsal with one
// name for each, empty where no section starts; callers index both together. The grids must be set
// before this is called, because the tolerances are derived from them.
std::vector<MusicXmlBarTiming> MusicXmlWriter::writtenBars (std::vector<juce::String>& rehearsal) const
{
    const auto& bars = model.getBars();
    const auto& sections = model.getSections();
    std::vector<MusicXmlBarTiming> result;
    rehearsal.clear();
    const bool loop = loopEnd > loopStart + eps;

    // Half the finer grid step, measured in the narrower of the two bars beside a line, so that both
    // bars agree on which side of the line a note edge lies.
    const int finerGrid = std::min (straightGrid > 0 ? straightGrid : 12, tripletGrid > 0 ? tripletGrid : 32);
    const auto secondsPerDivision = [&bars] (size_t j)
    {
        if (j + 1 >= bars.size())
            return 0.0;
        return barDuration (bars, j) / measureDivisions (bars[j].numerator, bars[j].denominator);
    };
    const auto lineTolerance = [finerGrid] (double before, double after)
    {
        // At the start or end of the song one side has no duration, and the other decides alone.
        // With a finer step of 64 and bars of 2 seconds and 3072 divisions, the tolerance is 32 *
        // 2 / 3072, about 0.021 seconds.
        const double narrower = before > 0.0 && after > 0.0 ? std::min (before, after) : std::max (before, after);
        return std::max (0.0, 0.5 * finerGrid * narrower);
    };

    size_t next = 0;
    for (size_t j = 0; j + 1 < bars.size(); ++j)
    {
        juce::String name;
        // Moves past each section that has started by this bar, taking its name only if it starts
        // exactly here; of two starting together the later wins. This runs before the loop test
        // below, so a section that began in a bar left out does not give its name to a later one.
        // It relies on sections being in start order.
        while (next < sections.size() && (sections[next].endBar == 0 || sections[next].startBar <= (int) j))
        {
            if (sections[next].endBar != 0 && sections[next].startBar == (int) j)
                name = sections[next].name;
            ++next;
        }

        MusicXmlBarTiming timing;
        timing.bar = &bars[j];
        timing.index = (int) j;
        timing.duration = barDuration (bars, j);
        timing.startTolerance = lineTolerance (j > 0 ? secondsPerDivision (j - 1) : 0.0, secondsPerDivision (j));
        timing.endTolerance = lineTolerance (secondsPerDivision (j), secondsPerDivision (j + 1));
        // A bar that merely touches the loop at one end is left out. The slack keeps rounding in
        // the times from letting it in.
        if (loop && !(bars[j].time + timing.duration > loopStart + eps && bars[j].time < loopEnd - eps))
            continue;
        result.push_back (timing);
        rehearsal.push_back (name);
    }
    return result;
}

//==============================================================================
void MusicXmlWriter::writeKey (MusicXmlLines& out)
{
    out.add (8, "<key>");
    out.element (10, "fifths", fifths);
    out.element (10, "mode", minor ? "minor" : "major");
    out.add (8, "</key>");
    // Callers compare with these to write the key again only after a change. A part starts with
    // lastFifths at -99, which no real key matches, so its first measure gets one.
    lastFifths = fifths;
    lastMinor = minor;
}

void MusicXmlWriter::writeTime (int beats, int beatType, MusicXmlLines& out)
{
    out.add (8, "<time>");
    out.element (10, "beats", beats);
    out.element (10, "beat-type", beatType);
    out.add (8, "</time>");
}

void MusicXmlWriter::writeClef (int number, bool bass, bool percussion, MusicXmlLines& out)
{
    out.add (number < 2 ? ind (8) + "<clef>" : ind (8) + "<clef number=\"" + juce::String (number) + "\">");
    out.element (10, "sign", percussion ? "percussion" : bass ? "F" : "G");
    if (!percussion)
        out.element (10, "line", bass ? "4" : "2");
    out.add (8, "</clef>");
}

void MusicXmlWriter::writeRehearsal (const juce::String& text, MusicXmlLines& out)
{
    // Takes the name as typed and escapes it here, so callers must not escape it first.
    out.add (6, "<direction placement=\"above\">");
    out.add (8, "<direction-type>");
    out.begin (10) << "<rehearsal default-x=\"0\" justify=\"left\">" << escapeXml (text) << "</rehearsal>" << MusicXmlLines::endOfLine;
    out.add (8, "</direction-type>");
    out.add (6, "</direction>");
}

// Writes the tempo twice: as the mark to show, in beats of beatType, and as the playback tempo,
// which MusicXML counts in quarters. 120 beats of an eighth give a sound tempo of 120 * 4 / 8 =
// 60.
void MusicXmlWriter::writeMetronome (int bpm, int beatType, MusicXmlLines& out)
{
    const char* unit = "quarter";
    switch (beatType)
    {
        case 1: unit = "whole"; break;
        case 2: unit = "half"; break;
        case 8: unit = "eighth"; break;
        case 16: unit = "16th"; break;
        case 32: unit = "32nd"; break;
        case 64: unit = "64th"; break;
        default: break;
    }
    const double quarterTempo = std::max (bpm, 0) * 4.0 / (beatType < 2 ? 1 : beatType);
    auto text = juce::String (quarterTempo, 3);
    // Strips the zeros after the decimal point: "60.500" becomes "60.5" and "100.000" becomes
    // "100.". The loop stops at the point, which protects the zeros of 100, and the point itself
    // goes next.
    while (text.containsChar ('.') && text.endsWithChar ('0'))
        text = text.dropLastCharacters (1);
    if (text.endsWithChar ('.'))
        text = text.dropLastCharacters (1);

    out.add (6, "<direction placement=\"above\">");
    out.add (8, "<direction-type>");
    out.add (10, "<metronome parentheses=\"no\">");
    out.element (12, "beat-unit", unit);
    out.element (12, "per-minute", bpm);
    out.add (10, "</metronome>");
    out.add (8, "</direction-type>");
    out.begin (8) << "<sound tempo=\"" << text << "\"/>" << MusicXmlLines::endOfLine;
    out.add (6, "</direction>");
}

// Moves the reader's position back by d divisions, so that the next voice or staff starts at the
// beginning of the bar again.
void MusicXmlWriter::writeBackup (int d, MusicXmlLines& out)
{
    if (d <= 0)
        return;
    out.add (6, "<backup>");
    out.element (8, "duration", d);
    out.add (6, "</backup>");
}

// Moves the position on without showing a rest. A voice or staff of 0 means that the element is
// left out.
void MusicXmlWriter::writeForward (int d, int voice, int staff, MusicXmlLines& out)
{
    if (d <= 0)
        return;
    out.add (6, "<forward>");
    out.element (8, "duration", d);
    if (voice > 0)
        out.element (8, "voice", voice);
    if (staff > 0)
        out.element (8, "staff", staff);
    out.add (6, "</forward>");
}

// A rest for the whole measure has no note type, since its length follows from the measure. It
// still needs the duration, so that the position reaches the bar's end.
void MusicXmlWriter::writeMeasureRest (int d, int voice, int staff, MusicXmlLines& out)
{
    out.add (6, "<note>");
    out.add (8, "<rest measure=\"yes\"/>");
    out.element (8, "duration", d);
    out.element (8, "voice", voice);
    if (staff > 0)
        out.element (8, "staff", staff);
    out.add (6, "</note>");
}

void MusicXmlWriter::writeDirections (const juce::String& rehearsal, bool firstMeasure, int beatType,
                                      MusicXmlLines& out) const
{
    // A section name can stand at any measure, but the tempo only at the first one written, which
    // with a loop need not be the song's first bar.
    if (rehearsal.isNotEmpty())
        writeRehearsal (rehearsal, out);
    if (firstMeasure)
        writeMetronome (tempo, beatType, out);
}

//==============================================================================
void MusicXmlWriter::writeHarmony (const juce::String& label, MusicXmlLines& out, int offset, int staff) const
{
    // Writes a chord symbol as root, kind, bass and degrees. What the kind cannot express is
    // gathered as tokens in degrees, made of optional marks and a number: "b9" lowers, "#5"
    // raises, and "*3" takes the third away. An offset or staff of 0 is left out.
    if (!outputChordNames || label == "N")
        return;

    const auto parts = formatChordForExport (label, keyIndex, 0);
    if (parts.root == "N")
        return;
    std::vector<juce::String> degrees;
    for (const auto& a : parts.alterations)
        degrees.push_back (juce::String (a));

    // The chord track spells its qualities in full ("min", "maj"); the kinds are looked up in the
    // short forms of lead sheets.
    auto quality = parts.quality;
    // A plain "maj" is the empty quality in the table, and "min7" becomes "m7". "maj7" stays,
    // because the table lists it in that form.
    if (quality == "maj")
        quality = {};
    else if (quality.startsWith ("min"))
        quality = "m" + quality.substring (3);
    quality = quality.replace ("omit", "*");

    if (quality.isNotEmpty())
    {
        std::string base, extension;
        splitChordExtension (quality.toStdString(), base, extension);
        const juce::String ext (extension);
        // A base that has an extension is rewritten as the extension's kind plus degrees. Base
        // "sus4" with extension "7" becomes the quality "7", a dominant, with the third removed
        // and a fourth put in. Without an extension the table has "5", "sus2" and "sus4" as they
        // are.
        if (base == "5" && ext.isNotEmpty())
        {
            quality = {};
            degrees.push_back ("*3");
        }
        else if (base == "1" && ext.isNotEmpty())
        {
            quality = {};
            degrees.push_back ("*3");
            degrees.push_back ("*5");
        }
        else if (base == "sus4" && ext.isNotEmpty())
        {
            quality = ext;
            degrees.push_back ("*3");
            degrees.push_back ("4");
        }
        else if (base == "sus2" && ext.isNotEmpty())
        {
            quality = ext;
            degrees.push_back ("*3");
            degrees.push_back ("2");
        }
        else if (base == "dim" && ext.isNotEmpty() && ext != "7")
        {
            quality = "m" + ext;
            degrees.push_back ("b5");
        }
        else if (base == "aug" && ext.isNotEmpty() && ext != "7")
        {
            quality = ext;
            degrees.push_back ("#5");
        }
        else if (ext == "69")
        {
            degrees.push_back ("9");
        }
    }

    out.add (6, "<harmony print-frame=\"no\">");
    out.add (8, "<root>");
    out.element (10, "root-step", parts.root.substring (0, 1));
    if (parts.root.length() >= 2 && (parts.root[1] == 'b' || parts.root[1] == '#'))
        out.add (alterLine ("root", parts.root[1] == 'b' ? -1 : 1));
    out.add (8, "</root>");
    out.element (8, "kind", harmonyKind (quality));

    // A bass that does not begin with a letter from A to G is left out, so bass-step never gets
    // another value.
    if (parts.bass.isNotEmpty() && isNoteLetter (parts.bass[0]))
    {
        out.add (8, "<bass>");
        out.element (10, "bass-step", parts.bass.substring (0, 1));
        if (parts.bass.length() >= 2 && (parts.bass[1] == 'b' || parts.bass[1] == '#'))
            out.add (alterLine ("bass", parts.bass[1] == 'b' ? -1 : 1));
        out.add (8, "</bass>");
    }

    {
        // Collects an alteration still spelled in the quality: "7b9" yields "b9", from the first
        // flat, or the first sharp if there is no flat, to the end. "m7b5" is skipped because its
        // kind, half-diminished, includes the lowered fifth.
        auto scan = quality;
        if (scan.startsWith ("m7b5"))
            scan = scan.substring (4);
        auto at = scan.indexOfChar ('b');
        if (at < 0)
            at = scan.indexOfChar ('#');
        if (at >= 0)
            degrees.push_back (scan.substring (at));
    }

    // Numbers are compared as text, highest first: 9 comes before 5, and 13 after 3. Equal numbers
    // keep the order in which they were added.
    std::stable_sort (degrees.begin(), degrees.end(),
                      [] (const juce::String& a, const juce::String& b)
                      { return stripPrefix (a).toStdString() > stripPrefix (b).toStdString(); });

    for (const auto& token : degrees)
    {
        int alter = 0;
        bool subtract = false;
        int i = 0;
        // Reads the marks up to the first digit; each flat or sharp counts one semitone, so "bb7"
        // gives -2. A token without a number writes no degree.
        while (i < token.length() && !juce::CharacterFunctions::isDigit (token[i]))
        {
            if (token[i] == 'b')
                --alter;
            else if (token[i] == '#')
                ++alter;
            else if (token[i] == '*')
                subtract = true;
            ++i;
        }
        // Only the degree number itself is written.
        int j = i;
        while (j < token.length() && juce::CharacterFunctions::isDigit (token[j]))
            ++j;
        const auto value = token.substring (i, j);
        if (value.isEmpty())
            continue;
        // MusicXML asks for the alteration of every degree, 0 where the degree is not raised or lowered.
        out.add (8, "<degree>");
        out.element (10, "degree-value", value);
        out.add (alterLine ("degree", alter));
        out.element (10, "degree-type", subtract ? "subtract" : "alter");
        out.add (8, "</degree>");
    }

    if (offset != 0)
        out.element (8, "offset", offset);
    if (staff > 0)
        out.element (8, "staff", staff);
    out.add (6, "</harmony>");
}

//==============================================================================
void MusicXmlWriter::writeSlashNotes (int n, bool rests, MusicXmlLines& out) const
{
    // Fills n sixteenths with quarters first, then at most one eighth and one 16th: 7 becomes 4 +
    // 2 + 1. The durations rely on the 4 divisions a quarter of the lead sheet. The C4 pitch only
    // carries the rhythm, as the measure's slash style decides how it looks. With the slashes
    // turned off nothing is written.
    if (!showBeatSlashes || n <= 0)
        return;
    auto add = [&] (int count, int d, const char* type)
    {
        for (int i = 0; i < count; ++i)
        {
            out.add (6, "<note>");
            if (rests)
            {
                out.add (8, "<rest/>");
            }
            else
            {
                out.add (8, "<pitch>");
                out.add (10, "<step>C</step>");
                out.add (10, "<octave>4</octave>");
                out.add (8, "</pitch>");
            }
            out.element (8, "duration", d);
            out.add (8, "<voice>1</voice>");
            out.element (8, "type", type);
            out.add (6, "</note>");
        }
    };
    add (n / 4, 4, "quarter");
    add ((n % 4) / 2, 2, "eighth");
    add (n % 2, 1, "16th");
}

// Writes the chord chart in bars of 16th slots. Each bar is divided into slots before the loop,
// slots up to the first chord, the chords' own lengths and slots after the loop. Those lengths are
// worked out before anything is written, because the slash style in the measure's attributes
// depends on them.
void MusicXmlWriter::writeLeadSheetPart (const PartEntry& part, MusicXmlLines& out)
{
    divisions = 4;
    attributesWritten = false;
    lastBeats = lastBeatType = 0;
    // Values no bar can match, so that the first measure writes its key, time and slash style;
    // slashStyle 0 also means that there is no earlier style to stop.
    lastFifths = -99;
    slashStyle = 0;
    lastChord = "N";
    out.begin (2) << "<part id=\"" << part.id << "\">" << MusicXmlLines::endOfLine;

    std::vector<juce::String> rehearsal;
    const auto bars = writtenBars (rehearsal);
    const bool loop = loopEnd > loopStart + eps;
    for (size_t k = 0; k < bars.size(); ++k)
    {
        const auto& timing = bars[k];
        const auto& bar = *timing.bar;
        const int den = bar.denominator < 2 ? 1 : (int) bar.denominator;
        // The bar's length in 16ths: 16 for 4/4, 12 for 3/4 and 6/8, and never less than one, so
        // the slot indices below stay valid.
        const int u = std::max (1, roundAway (bar.numerator * 16.0 / den));
        const double x = timing.duration;

        // The loop covers the slots from g up to but not including f; outside it the bar is filled
        // with rests. In a steady 4/4 bar of 2 seconds, a loop that starts 0.5 seconds in gives g
        // = 4.
        int g = 0, f = u;
        if (loop && x > eps)
        {
            auto slotOf = [&] (double t) { return roundEven (timing.fraction (t) * u); };
            g = std::clamp (slotOf (std::max (loopStart, bar.time)), 0, u);
            f = std::min (u, slotOf (std::min (bar.time + x, loopEnd)));
            if (f <= g)
                f = g;
        }

        // Chords into 16th slots.
        std::vector<std::pair<double, juce::String>> chords;
        for (const auto& c : MusicXmlNotes::chordsInLoop (bar, loopStart, loopEnd))
            chords.emplace_back (c.time, c.label);

        // Each slot holds the index of the chord that starts there, or -1.
        std::vector<int> slots ((size_t) u, -1);
        for (int c = 0; c < (int) chords.size(); ++c)
        {
            const double p = x > 0.0 ? timing.fraction (chords[(size_t) c].first) * u : 0.0;
            const int index = std::clamp (roundEven (p), 0, u - 1);
            // Two chords can round to the same slot. Those at 3.8 and 4.2 both round to 4: the
            // second lies past the slot's line, so the first moves back to 3 if that is free. At
            // 3.6 and 3.9 the second moves on to 5 instead. A chord that finds no slot keeps
            // length 0.
            if (slots[(size_t) index] < 0)
                slots[(size_t) index] = c;
            else if (p - std::floor (p) <= 0.5 && index > g && slots[(size_t) index - 1] < 0)
            {
                slots[(size_t) index - 1] = slots[(size_t) index];
                slots[(size_t) index] = c;
            }
            else if (index < f - 1)
                slots[(size_t) index + 1] = c;
        }
        std::vector<int> lengths (chords.size(), 0);
        int firstOccupied = -1;
        for (int i = 0; i < u; ++i)
        {
            const int c = slots[(size_t) i];
            if (c < 0)
                continue;
            if (firstOccupied < 0)
                firstOccupied = i;
            int length = 1;
            // A chord lasts until the next occupied slot or the end of the loop.
            for (int j = i + 1; j < f && slots[(size_t) j] < 0; ++j)
                ++length;
            lengths[(size_t) c] = length;
        }
        int gap = 0;
        for (int i = g; i < f && slots[(size_t) i] < 0; ++i)
            ++gap;

        // The style is the coarsest note value that fits each stretch to be written: 1 for
        // quarters, 2 for eighths, 3 for 16ths. Lengths 4 and 6 give 2; a single odd length gives
        // 3, and later ones cannot lower it.
        int style = 1;
        auto consider = [&style] (int v)
        {
            if (v <= 0)
                return;
            if (v % 2 == 1)
                style = 3;
            else if (v % 4 != 0 && style != 3)
                style = 2;
        };
        consider (g);
        consider (f - g);
        consider (u - f);
        consider (gap);
        for (auto l : lengths)
            consider (l);

        out.begin (4) << timing.measureTag() << MusicXmlLines::endOfLine;
        const bool timeChanged = bar.numerator != lastBeats || bar.denominator != lastBeatType;
        if (!attributesWritten || timeChanged || style != slashStyle)
        {
            out.add (6, "<attributes>");
            if (!attributesWritten)
                out.element (8, "divisions", divisions);
            if (fifths != lastFifths || minor != lastMinor)
                writeKey (out);
            if (timeChanged)
                writeTime (bar.numerator, bar.denominator, out);
            if (!attributesWritten)
                writeClef (1, false, false, out);
            if (style != slashStyle)
            {
                // A running style is stopped before the new one starts; at the first measure there
                // is none.
                if (slashStyle != 0)
                {
                    out.add (8, "<measure-style>");
                    out.add (10, "<slash type=\"stop\"/>");
                    out.add (8, "</measure-style>");
                }
                out.add (8, "<measure-style>");
                out.begin (10) << "<slash type=\"start\" use-stems=\"" << (style == 1 ? "no" : "yes") << "\">" << MusicXmlLines::endOfLine;
                out.element (12, "slash-type", style == 1 ? "quarter" : style == 2 ? "eighth" : "16th");
                out.add (10, "</slash>");
                out.add (8, "</measure-style>");
                slashStyle = style;
            }
            out.add (6, "</attributes>");
            attributesWritten = true;
            lastBeats = bar.numerator;
            lastBeatType = bar.denominator;
        }
        if (part.carriesDirections)
            writeDirections (rehearsal[k], k == 0, bar.denominator, out);

        writeSlashNotes (g, true, out);
        // Silence: either no chord has sounded so far and none starts here, or the bar's single
        // chord is "N". A bar wholly inside the loop gets a measure rest, a cut one only the rests
        // for its slots.
        if ((chords.empty() && lastChord == "N") || (chords.size() == 1 && chords.front().second == "N"))
        {
            if (f - g == u)
                writeMeasureRest (u, 1, 0, out);
            else
                writeSlashNotes (f - g, true, out);
            lastChord = "N";
        }
        else if (chords.empty())
        {
            // An earlier chord still sounds, so the slashes go on without a new symbol.
            writeSlashNotes (f - g, false, out);
        }
        else
        {
            writeSlashNotes (gap, false, out);
            for (size_t c = 0; c < chords.size(); ++c)
            {
                // "%" repeats the chord before it, which may come from an earlier bar.
                const auto label = chords[c].second == "%" ? lastChord : chords[c].second;
                if (lengths[c] > 0)
                {
                    if (label == "N")
                        writeSlashNotes (lengths[c], true, out);
                    else
                    {
                        writeHarmony (label, out, 0, 0);
                        writeSlashNotes (lengths[c], false, out);
                    }
                }
                // Kept even for a chord without a slot, so that a following "%" repeats what the
                // song has there.
                lastChord = label;
            }
        }
        writeSlashNotes (u - f, true, out);
        out.add (4, "</measure>");
    }
    out.add (2, "</part>");
}

//==============================================================================
void MusicXmlWriter::writeNote (int pitch, const MusicXmlDurationPiece& piece, int voice, int staff, bool chord,
                                bool tieStop, bool tieStart, bool writeTupletMarks, const juce::String& stem,
                                MusicXmlLines& out) const
{
    // Writes one note of a chord for one duration piece. MusicXML fixes the order of a note's
    // children, so new elements must go in their proper place and not at the end. The pitch
    // arrives transposed and is clamped to 0..127; keys with flats spell it with flats.
    const auto spelled = spellPitch (std::clamp (pitch, 0, 127), fifths < 0);
    out.add (6, "<note>");
    // Marks a note that starts together with the one before it and does not move the position on.
    // The first note of a chord must not have it.
    if (chord)
        out.add (8, "<chord/>");
    out.add (8, "<pitch>");
    out.element (10, "step", spelled.step);
    if (spelled.hasAlter)
        out.element (10, "alter", spelled.alter);
    out.element (10, "octave", spelled.octave);
    out.add (8, "</pitch>");
    out.element (8, "duration", piece.duration);
    if (tieStop)
        out.add (8, "<tie type=\"stop\"/>");
    if (tieStart)
        out.add (8, "<tie type=\"start\"/>");
    out.element (8, "voice", voice);
    if (piece.type.isNotEmpty())
    {
        out.element (8, "type", piece.type);
        for (int i = 0; i < piece.dots; ++i)
            out.add (8, "<dot/>");
    }
    if (piece.isTuplet)
    {
        out.add (8, "<time-modification>");
        out.element (10, "actual-notes", piece.actualNotes);
        out.element (10, "normal-notes", piece.normalNotes);
        out.element (10, "normal-type", piece.normalType);
        out.add (8, "</time-modification>");
    }
    if (stem.isNotEmpty() && piece.type.isNotEmpty())
        out.element (8, "stem", stem);
    if (staff > 0)
        out.element (8, "staff", staff);
    // The tuplet bracket belongs to the whole chord, so the caller lets only its first note write
    // the marks.
    const bool tStart = writeTupletMarks && piece.tupletStart, tStop = writeTupletMarks && piece.tupletStop;
    if (tieStop || tieStart || tStart || tStop)
    {
        out.add (8, "<notations>");
        // Ties are given twice in MusicXML: the tie elements above concern the sound, these tied
        // elements the drawn curve.
        if (tieStop)
            out.add (10, "<tied type=\"stop\"/>");
        if (tieStart)
            out.add (10, "<tied type=\"start\"/>");
        if (tStart)
            out.add (10, "<tuplet type=\"start\" number=\"1\"/>");
        if (tStop)
            out.add (10, "<tuplet type=\"stop\" number=\"1\"/>");
        out.add (8, "</notations>");
    }
    out.add (6, "</note>");
}

// The counterpart of writeNote for silence. It can carry tuplet marks too, because a triplet group
// may begin or end with a rest.
void MusicXmlWriter::writeRestPiece (const MusicXmlDurationPiece& piece, int voice, int staff, MusicXmlLines& out)
{
    out.add (6, "<note>");
    out.add (8, "<rest/>");
    out.element (8, "duration", piece.duration);
    out.element (8, "voice", voice);
    if (piece.type.isNotEmpty())
    {
        out.element (8, "type", piece.type);
        for (int i = 0; i < piece.dots; ++i)
            out.add (8, "<dot/>");
    }
    if (piece.isTuplet)
    {
        out.add (8, "<time-modification>");
        out.element (10, "actual-notes", piece.actualNotes);
        out.element (10, "normal-notes", piece.normalNotes);
        out.element (10, "normal-type", piece.normalType);
        out.add (8, "</time-modification>");
    }
    if (staff > 0)
        out.element (8, "staff", staff);
    if (piece.tupletStart || piece.tupletStop)
    {
        out.add (8, "<notations>");
        if (piece.tupletStart)
            out.add (10, "<tuplet type=\"start\" number=\"1\"/>");
        if (piece.tupletStop)
            out.add (10, "<tuplet type=\"stop\" number=\"1\"/>");
        out.add (8, "</notations>");
    }
    out.add (6, "</note>");
}

namespace
{
// A stretch of one voice in which the same notes sound. The spans are indices into that voice's
// notes, and none means a rest. The pieces stay empty until the final edges are known.
struct Segment
{
    int start = 0, end = 0;
    std::vector<size_t> spans;
    MusicXmlPieces pieces;
    int length() const { return end - start; }
};

// Puts the segments in order and makes them cover 0..M without gaps or overlaps. With M = 3072, a
// lone note from 768 to 1536 gets a rest on either side. It must run before pieces are assigned,
// as joining two segments changes a length and leaves the pieces as they were.
void normalise (std::vector<Segment>& segs, int M)
{
    std::stable_sort (segs.begin(), segs.end(),
                      [] (const Segment& a, const Segment& b)
                      { return a.start != b.start ? a.start < b.start : a.end < b.end; });
    std::vector<Segment> out;
    int previousEnd = 0;
    for (auto s : segs)
    {
        s.start = std::clamp (s.start, 0, M);
        s.end = std::clamp (s.end, 0, M);
        // Where two segments overlap, the earlier one keeps its length and the later one starts
        // after it. If nothing remains of the later one, it is dropped.
        if (s.start < previousEnd)
            s.start = previousEnd;
        if (s.end <= s.start)
            continue;
        if (s.start > previousEnd)
            out.push_back ({ previousEnd, s.start, {}, {} });
        out.push_back (s);
        previousEnd = s.end;
    }
    if (previousEnd < M)
        out.push_back ({ previousEnd, M, {}, {} });

    segs.clear();
    for (auto& s : out)
    {
        // Neighbours with the same notes are joined into one longer segment, and so are two rests
        // in a row.
        if (!segs.empty() && segs.back().end == s.start && segs.back().spans == s.spans)
            segs.back().end = s.end;
        else
            segs.push_back (std::move (s));
    }
}

int nearest256 (double v) { return 256 * roundEven (v / 256.0); }

// Removes rests of up to 8 divisions where a neighbouring note, stretched over the rest, gets a
// length that is a multiple of 256. Other short rests are left to writeStaffNotes. Each removal
// shifts the indices, so the search starts again; it ends because each round removes a segment.
void absorbShortRests (std::vector<Segment>& segs)
{
    for (bool changed = true; changed;)
    {
        changed = false;
        for (size_t i = 0; i < segs.size() && !changed; ++i)
        {
            auto& rest = segs[i];
            if (!rest.spans.empty() || rest.length() < 1 || rest.length() > 8)
                continue;
            auto* prev = i > 0 ? &segs[i - 1] : nullptr;
            auto* next = i + 1 < segs.size() ? &segs[i + 1] : nullptr;
            if (prev != nullptr && next != nullptr)
            {
                // Both neighbours may meet at a multiple of 256 inside the gap. With notes at
                // 0..252 and 260..512, the rest's middle gives h = 256, and they become 0..256 and
                // 256..512. This is tried first, since giving the whole rest to one of them would
                // leave both lengths uneven.
                const int h = nearest256 ((rest.start + rest.end) / 2.0);
                if (!prev->spans.empty() && !next->spans.empty() && prev->start < h && h < next->end
                    && std::abs (h - prev->end) <= 8 && std::abs (h - next->start) <= 8 && h - prev->start > 0
                    && (h - prev->start) % 256 == 0 && next->end - h > 0 && (next->end - h) % 256 == 0)
                {
                    prev->end = h;
                    next->start = h;
                    segs.erase (segs.begin() + (long) i);
                    changed = true;
                    continue;
                }
            }
            if (prev != nullptr && !prev->spans.empty())
            {
                const int total = prev->length() + rest.length();
                if (total > 0 && total % 256 == 0)
                {
                    prev->end = rest.end;
                    segs.erase (segs.begin() + (long) i);
                    changed = true;
                    continue;
                }
            }
            if (next != nullptr && !next->spans.empty())
            {
                const int total = next->length() + rest.length();
                if (total > 0 && total % 256 == 0)
                {
                    next->start = rest.start;
                    segs.erase (segs.begin() + (long) i);
                    changed = true;
                }
            }
        }
    }
}

// Tests whether the segments from i on fill a group of three equal triplet units exactly and, if
// so, gives each its piece and marks the group's two ends. On failure nothing is changed, and the
// caller splits the segment in the ordinary way.
bool findTupletGroup (std::vector<Segment>& segs, size_t i, int T, int M)
{
    const auto* base = tripletBaseOfLength (T);
    if (base == nullptr)
        return false;
    const int b = base->length;
    const int c = segs[i].start, d = c + 3 * b;
    // The group must fit in the bar and start at a multiple of its own length, or of a quarter
    // when it is longer than one. With a unit of 128 it may start at 0, 384 or 768.
    if (d > M || c % std::min (3 * b, 768) != 0)
        return false;
    size_t j = i;
    bool anySpans = false, offThree = false;
    for (; j < segs.size() && segs[j].start < d; ++j)
    {
        const auto& s = segs[j];
        if (s.end > d || (s.start - c) % b != 0 || (s.end - c) % b != 0)
            return false;
        if (!s.spans.empty())
        {
            anySpans = true;
            // A quarter is 768 = 3 * 256 divisions, so straight positions such as 384 or 192
            // divide by 3, while triplet ones such as 256 or 128 do not. A group without such an
            // edge can be written with plain values and needs no bracket.
            offThree = offThree || s.start % 3 != 0 || s.end % 3 != 0;
        }
    }
    if (!anySpans || !offThree || j - i < 2 || segs[j - 1].end != d)
        return false;
    for (size_t k = i; k < j; ++k)
        segs[k].pieces = { tripletPiece (segs[k].length(), *base) };
    segs[i].pieces.front().tupletStart = true;
    segs[j - 1].pieces.front().tupletStop = true;
    return true;
}
} // namespace

// Writes one staff of a measure, voice after voice. Each voice's note edges become cut points, the
// stretches between them are tidied, cut at triplet groups and given durations, then written.
// Every voice fills exactly M divisions, which is why a backup of M returns to the bar's start. A
// staff without notes gets a measure rest.
void MusicXmlWriter::writeStaffNotes (const std::vector<MusicXmlNoteSpan>& allSpans, int a, bool grand, int M,
                                      int transposition, MusicXmlVoiceMemory& memory, MusicXmlLines& out) const
{
    const int staffNumber = grand ? a : 0;
    std::vector<MusicXmlNoteSpan> spans;
    for (const auto& s : allSpans)
        if (s.staff == a)
            spans.push_back (s);
    if (spans.empty())
    {
        writeMeasureRest (M, grand ? a : 1, staffNumber, out);
        return;
    }

    const auto voices = MusicXmlNotes::assignVoices (spans, a, grand, memory);
    const int T = tripletGrid;
    for (size_t v = 0; v < voices.size(); ++v)
    {
        const int voiceNumber = voices[v].first;
        const auto& vs = voices[v].second;
        // One voice leaves the stems to the reader; with more they alternate, the lowest number
        // pointing up.
        const juce::String stem = voices.size() >= 2 ? (v % 2 == 0 ? "up" : "down") : "";
        if (v > 0)
            writeBackup (M, out);

        std::vector<int> points { 0, M };
        for (const auto& s : vs)
        {
            points.push_back (s.start);
            points.push_back (s.end);
        }
        std::sort (points.begin(), points.end());
        points.erase (std::unique (points.begin(), points.end()), points.end());

        std::vector<Segment> segs;
        for (size_t p = 0; p + 1 < points.size(); ++p)
        {
            Segment seg { points[p], points[p + 1], {}, {} };
            // Comparing with the segment's start is enough: every note edge is a cut point, so a
            // note sounding there sounds through the whole segment.
            for (size_t k = 0; k < vs.size(); ++k)
                if (vs[k].start <= seg.start && vs[k].end > seg.start)
                    seg.spans.push_back (k);
            segs.push_back (seg);
        }
        normalise (segs, M);
        absorbShortRests (segs);
        normalise (segs, M);
        if (segs.size() >= 2)
        {
            // A rest of up to 8 divisions at either end of the bar goes to the note beside it,
            // whatever length that gives.
            if (segs.front().spans.empty() && segs.front().length() <= 8)
            {
                segs.erase (segs.begin());
                segs.front().start = 0;
            }
            // The size is checked again, because the step above may have left a single segment,
            // which must not be removed.
            if (segs.size() >= 2 && segs.back().spans.empty() && segs.back().end == M && segs.back().length() <= 8)
            {
                segs.pop_back();
                segs.back().end = M;
            }
        }
        normalise (segs, M);
        for (size_t i = 0; i < segs.size();)
        {
            // A short rest still left is given to the segment before it, or to the one after it at
            // the start of the bar, since it has no sensible note value.
            if (segs[i].spans.empty() && segs[i].length() <= 8 && segs.size() > 1)
            {
                if (i > 0)
                    segs[i - 1].end = segs[i].end;
                else
                    segs[i + 1].start = segs[i].start;
                segs.erase (segs.begin() + (long) i);
                continue;
            }
            ++i;
        }
        normalise (segs, M);

        // Cut at the edges of the triplet groups that notes off the straight grid fall into.
        if (T > 0)
        {
            std::set<int> cuts;
            const int group = 3 * T;
            for (const auto& s : segs)
                if (!s.spans.empty())
                    for (int p : { s.start, s.end })
                        if (p % 3 != 0)
                            for (int q : { (p / group) * group, (p / group) * group + group })
                                if (q > 0 && q < M)
                                    cuts.insert (q);
            if (!cuts.empty())
            {
                std::vector<Segment> cut;
                for (const auto& s : segs)
                {
                    int from = s.start;
                    for (auto q = cuts.upper_bound (s.start); q != cuts.end() && *q < s.end; ++q)
                    {
                        cut.push_back ({ from, *q, s.spans, {} });
                        from = *q;
                    }
                    cut.push_back ({ from, s.end, s.spans, {} });
                }
                // Do not normalise after this: neighbouring parts of a cut note have the same
                // spans and would be joined again.
                segs = std::move (cut);
            }
        }

        for (size_t i = 0; i < segs.size();)
        {
            if (findTupletGroup (segs, i, T, M))
            {
                // The pieces of the whole group are set already, so the index moves past its last
                // segment.
                const int end = segs[i].start + 3 * T;
                while (i < segs.size() && segs[i].start < end)
                    ++i;
                continue;
            }
            segs[i].pieces = piecesForSpan (segs[i].start, segs[i].length(), M);
            ++i;
        }

        int depth = 0;
        for (const auto& seg : segs)
        {
            const bool starts = std::any_of (seg.pieces.begin(), seg.pieces.end(), [] (const auto& p) { return p.tupletStart; });
            const bool stops = std::any_of (seg.pieces.begin(), seg.pieces.end(), [] (const auto& p) { return p.tupletStop; });
            const bool inside = depth > 0 || starts;
            if (seg.spans.empty())
            {
                depth += (starts ? 1 : 0) - (stops ? 1 : 0);
                // In later voices silence is skipped instead of drawn, so rests do not pile up on
                // the staff. Inside a triplet group it has to be a real rest, or the bracket would
                // lack a member.
                if (v > 0 && !inside && !stops)
                    writeForward (seg.length(), voiceNumber, staffNumber, out);
                else
                    for (const auto& piece : seg.pieces)
                        writeRestPiece (piece, voiceNumber, staffNumber, out);
                continue;
            }

            auto sounding = seg.spans;
            std::sort (sounding.begin(), sounding.end(),
                       [&] (size_t p, size_t q)
                       {
                           const auto* x = vs[p].note;
                           const auto* y = vs[q].note;
                           // Unisons keep the order of the voice's notes, so that the same song always
                           // writes the same file.
                           return x->pitch != y->pitch ? x->pitch < y->pitch : p < q;
                       });
            // A length needing several pieces repeats the whole chord for each, so the pieces form
            // the outer loop.
            for (size_t j = 0; j < seg.pieces.size(); ++j)
                for (size_t k = 0; k < sounding.size(); ++k)
                {
                    const auto& span = vs[sounding[k]];
                    writeNote (span.note->pitch + transposition, seg.pieces[j], voiceNumber, staffNumber, k > 0,
                               span.start < seg.start || span.tiedIn || j > 0,
                               span.end > seg.end || span.tiedOut || j + 1 < seg.pieces.size(), k == 0, stem, out);
                }
            depth += (starts ? 1 : 0) - (stops ? 1 : 0);
        }
    }
}

// Writes one pitched track at 768 divisions a quarter. The voice memory is made here and handed to
// each measure, so a note tied across bars stays in its voice. The list is locked only while it is
// read, not while the text is written.
void MusicXmlWriter::writeNotePart (const PartEntry& part, MusicXmlLines& out)
{
    const auto& track = *part.track;
    const bool grand = track.staffLayout == (int) MusicXmlStaffLayout::Grand;
    const int transposition = track.octaveTranspose * 12;
    attributesWritten = false;
    lastBeats = lastBeatType = 0;
    lastFifths = -99;
    lastChord = "N";
    MusicXmlVoiceMemory memory;
    out.begin (2) << "<part id=\"" << part.id << "\">" << MusicXmlLines::endOfLine;

    auto* list = track.notes.get();
    // The longest note tells how far before a bar the search has to start. For a bar at 60 seconds
    // and a longest note of 4 seconds it begins just before 56, instead of at the song's first
    // note.
    float longest = 0.0f;
    if (list != nullptr)
    {
        const juce::SpinLock::ScopedLockType hold (list->lock);
        for (const auto& e : list->events)
            if (e != nullptr)
                longest = std::max (longest, e->endTime - e->startTime);
    }

    std::vector<juce::String> rehearsal;
    const auto bars = writtenBars (rehearsal);
    juce::String previousLabel;
    for (size_t k = 0; k < bars.size(); ++k)
    {
        const auto& timing = bars[k];
        const auto& bar = *timing.bar;
        const int M = measureDivisions (bar.numerator, bar.denominator);

        std::vector<MusicXmlNoteSpan> spans;
        if (list != nullptr)
        {
            const juce::SpinLock::ScopedLockType hold (list->lock);
            // Notes are in start order: none that starts before this can still sound in the bar.
            const double from = std::max (bar.time, loopEnd > loopStart + eps ? loopStart : bar.time) - longest - 1e-3;
            auto first = std::lower_bound (list->events.begin(), list->events.end(), from,
                                           [] (const std::unique_ptr<NoteEvent>& e, double t)
                                           { return e == nullptr || e->startTime < t; });
            spans = MusicXmlNotes::collectMeasureNotes (*list, timing, M, track.staffLayout, loopStart, loopEnd,
                                                        straightGrid, tripletGrid,
                                                        (size_t) (first - list->events.begin()));
        }
        const auto chords = part.carriesDirections ? MusicXmlNotes::chordOffsetsInBar (timing, M, loopStart, loopEnd)
                                                   : std::vector<std::pair<int, juce::String>>();

        out.begin (4) << timing.measureTag() << MusicXmlLines::endOfLine;
        const bool timeChanged = bar.numerator != lastBeats || bar.denominator != lastBeatType;
        if (!attributesWritten || timeChanged)
        {
            out.add (6, "<attributes>");
            // Has to agree with measureDivisions; with another number here, every duration in the
            // part would have the wrong length.
            if (!attributesWritten)
                out.element (8, "divisions", "768");
            if (fifths != lastFifths || minor != lastMinor)
                writeKey (out);
            if (timeChanged)
                writeTime (bar.numerator, bar.denominator, out);
            if (!attributesWritten)
            {
                if (grand)
                {
                    out.element (8, "staves", "2");
                    out.element (8, "part-symbol", "brace");
                    writeClef (1, false, false, out);
                    writeClef (2, true, false, out);
                }
                else
                {
                    // Tracks flagged as drums go to writeDrumPart, so this layout matters for a
                    // track that has it without the flag: it gets the percussion clef, but its
                    // notes are written as pitches.
                    const bool drum = track.staffLayout == (int) MusicXmlStaffLayout::Drum;
                    writeClef (1, track.staffLayout == (int) MusicXmlStaffLayout::Bass, drum, out);
                    if (drum)
                    {
                        out.add (8, "<staff-details>");
                        out.add (10, "<staff-lines>5</staff-lines>");
                        out.add (8, "</staff-details>");
                    }
                }
            }
            out.add (6, "</attributes>");
            attributesWritten = true;
            lastBeats = bar.numerator;
            lastBeatType = bar.denominator;
        }
        if (part.carriesDirections)
        {
            // Directions and chords come before the notes, while the position is still at the
            // bar's start, so a chord's offset counts from there.
            writeDirections (rehearsal[k], k == 0, bar.denominator, out);
            for (const auto& [offset, label] : chords)
            {
                // "%" stands for the label before it. "N" writes nothing but is remembered, so a
                // "%" after it stays silent as well.
                const auto resolved = label == "%" ? previousLabel : label;
                if (resolved.isNotEmpty() && resolved != "N")
                    writeHarmony (resolved, out, offset, grand ? 1 : 0);
                if (resolved.isNotEmpty())
                    previousLabel = resolved;
            }
        }

        writeStaffNotes (spans, 1, grand, M, transposition, memory, out);
        if (grand)
        {
            // The upper staff has filled the bar, so the position goes back before the lower one
            // is written.
            writeBackup (M, out);
            writeStaffNotes (spans, 2, grand, M, transposition, memory, out);
        }
        out.add (4, "</measure>");
    }
    out.add (2, "</part>");
}

//==============================================================================
void MusicXmlWriter::buildParts (const Options& o, MusicXmlLines& lines, MusicXmlLines& bodies)
{
    // Sets the members the writing methods read, then writes the head and the bodies in one pass,
    // because a part appears in both. The closing tag goes to the bodies, which makes them the end
    // of the document. Throws when there is no bar to write.
    tempo = o.tempo;
    keyIndex = std::max (0, o.keyIndex);
    fifths = o.fifths;
    minor = o.minor;
    showBeatSlashes = o.showBeatSlashes;
    outputChordNames = o.outputChordNames;
    loopStart = o.loopStart;
    loopEnd = o.loopEnd;
    // Cleared for each document, so that the message about skipped drum notes does not repeat
    // those of an earlier one.
    unsupportedDrumKeys.clear();
    invalidDrumOnsets.clear();
    invalidDrumMeasures.clear();
    // Must come before writtenBars is called, which uses the grids for its tolerances.
    std::tie (straightGrid, tripletGrid) = musicXmlSnapGrids (o.snap);

    // Every part needs a measure: readers refuse a score without any.
    std::vector<juce::String> rehearsal;
    if (writtenBars (rehearsal).empty())
        throw std::runtime_error ("There are no bars to write: the song has no beats yet, or the loop holds none "
                                  "of its bars. Nothing was written.");

    std::vector<PartEntry> parts;
    // Without tracks the document is a lead sheet with a single part. Otherwise each track is a
    // part, and the first one alone carries section names, tempo and chords, so they appear once
    // in the score.
    if (o.tracks.empty())
        parts.push_back ({ "P1", "Lead Sheet", true, true, nullptr });
    for (size_t i = 0; i < o.tracks.size(); ++i)
    {
        // A blank name is replaced by the track's place in the list, "Part 2" for the second.
        auto name = o.tracks[i].instrumentName.trim();
        if (name.isEmpty())
            name = "Part " + juce::String ((int) i + 1);
        parts.push_back ({ "P" + juce::String ((int) i + 1), name, false, i == 0, &o.tracks[i] });
    }

    // Room for the bodies' lines up front: a long song's score has well over a million of them.
    int expected = 0;
    // A rough guess of 80 lines a note and 60 a bar in each part, at 24 bytes a line. A wrong
    // guess costs only memory or a later growth of the buffer.
    for (const auto& t : o.tracks)
        expected += (t.notes != nullptr ? t.notes->size() * 80 : 0);
    expected += (int) model.getBars().size() * (int) std::max<size_t> (1, o.tracks.size()) * 60;
    bodies.reserve ((size_t) expected * 24);

    lines.add ("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>");
    lines.add ("<!DOCTYPE score-partwise PUBLIC \"-//Recordare//DTD MusicXML 3.0 Partwise//EN\" "
               "\"http://www.musicxml.org/dtds/partwise.dtd\">");
    lines.add ("<score-partwise version=\"3.0\">");
    lines.add (2, "<work>");
    lines.element (4, "work-title", escapeXml (o.title));
    lines.add (2, "</work>");
    lines.add (2, "<identification>");
    lines.begin (4) << "<creator type=\"composer\">" << escapeXml (o.composer) << "</creator>" << MusicXmlLines::endOfLine;
    lines.add (4, "<encoding>");
    lines.add (6, "<software>Lyrevale Pro</software>");
    lines.element (6, "encoding-date", juce::Time::getCurrentTime().formatted ("%Y-%m-%d"));
    lines.add (4, "</encoding>");
    lines.add (2, "</identification>");
    lines.add (2, "<part-list>");

    for (const auto& part : parts)
    {
        // A drum part gets both buffers, as it writes its own entry in the part list as well as
        // its body.
        if (part.track != nullptr && part.track->drumTrack)
        {
            writeDrumPart (lines, bodies, part);
            continue;
        }
        lines.begin (4) << "<score-part id=\"" << part.id << "\">" << MusicXmlLines::endOfLine;
        lines.element (6, "part-name", escapeXml (part.name));
        lines.begin (6) << "<score-instrument id=\"" << part.id << "-I1\">" << MusicXmlLines::endOfLine;
        lines.element (8, "instrument-name", escapeXml (part.name));
        lines.add (6, "</score-instrument>");
        lines.add (4, "</score-part>");
        if (part.isLeadSheet)
            writeLeadSheetPart (part, bodies);
        else
            writeNotePart (part, bodies);
    }
    lines.add (2, "</part-list>");
    bodies.add ("</score-partwise>");
}

// The same document as buildDocumentText, but as separate lines. Both take it from buildParts and
// put the bodies after the head.
juce::StringArray MusicXmlWriter::buildDocument (const Options& o)
{
    MusicXmlLines lines, bodies;
    buildParts (o, lines, bodies);
    lines.add (bodies);
    return lines.toStringArray();
}

juce::String MusicXmlWriter::buildDocumentText (const Options& o)
{
    MusicXmlLines head, bodies;
    buildParts (o, head, bodies);

    // The lines joined by line feeds (the last one goes without its own), copied once into the
    // text's own storage: the buffers hold valid UTF-8 already.
    const auto& first = head.getText();
    const auto& rest = bodies.getText();
    auto size = first.size() + rest.size();
    if (size > 0)
        --size;
    juce::String text;
    text.preallocateBytes (size + 1);
    auto* dest = text.getCharPointer().getAddress();
    // Limits the copy to the final size, which is one byte less than both buffers together, so
    // neither copy can run past the space reserved above.
    const auto fromFirst = std::min (size, first.size());
    std::memcpy (dest, first.data(), fromFirst);
    std::memcpy (dest + fromFirst, rest.data(), size - fromFirst);
    // The string was filled through its raw storage, so its end has to be marked by hand; the
    // extra byte reserved above is for this.
    dest[size] = 0;
    return text;
}

// Returns true only when the file has been replaced. The text is built completely first, so an
// error while building leaves an existing file untouched. Errors from building are reported
// through onNotice and end in false; a failed replacement returns false without a notice from
// here.
bool MusicXmlWriter::writeMusicXmlDocument (const juce::File& file, const Options& options)
{
    juce::String text;
    try
    {
        text = buildDocumentText (options);
    }
    catch (const std::runtime_error& e)
    {
        // The exception's own text is shown to the user, as with the message about a song without
        // bars, so such texts must be fit to read.
        if (onNotice)
            onNotice ("Conversion Failed", e.what());
        return false;
    }
    catch (...)
    {
        if (onNotice)
            onNotice ("Conversion Failed", "We failed to convert the song to MusicXml for some reason.");
        return false;
    }

    // Written beside the target and moved over it only when complete.
    if (!replaceFileWithText (file, text, "\r\n"))
        return false;

    // Reached only after the file is in place: skipped drum notes are reported but do not make the
    // export fail.
    const auto message = skippedDrumMessage();
    if (message.isNotEmpty() && onNotice)
        onNotice ("Some Drum Notes Were Skipped", message);
    return true;
}

// Lists what the drum parts left out, in up to three groups with the part names. The result is
// empty when nothing was skipped, which the caller takes as having nothing to report.
juce::String MusicXmlWriter::skippedDrumMessage() const
{
    juce::StringArray lines;
    if (!unsupportedDrumKeys.empty())
    {
        lines.add ("Unsupported percussion keys:");
        for (const auto& [part, keys] : unsupportedDrumKeys)
        {
            juce::StringArray names;
            for (auto key : keys)
                names.add (juce::String (midiNoteName (key, false)) + " (" + juce::String (key) + ")");
            lines.add ("  " + part + ": " + names.joinIntoString (", "));
        }
    }
    if (!invalidDrumOnsets.empty())
    {
        // An empty line parts this group from the one before, and is left out when it comes first.
        if (!lines.isEmpty())
            lines.add ({});
        lines.add ("Notes with invalid onset times:");
        for (const auto& [part, count] : invalidDrumOnsets)
            lines.add ("  " + part + ": " + juce::String (count));
    }
    if (!invalidDrumMeasures.empty())
    {
        if (!lines.isEmpty())
            lines.add ({});
        lines.add ("Measures with invalid timing:");
        for (const auto& [part, measures] : invalidDrumMeasures)
        {
            juce::StringArray numbers;
            for (auto m : measures)
                numbers.add (juce::String (m));
            lines.add ("  " + part + ": " + numbers.joinIntoString (", "));
        }
    }
    if (lines.isEmpty())
        return {};
    return "The MusicXML file was written, but these drum events could not be safely notated and were left out:\n\n"
         + lines.joinIntoString ("\n");
}
