/*
 * Turns rows of cluster labels into timed segments and cleans them up level by level. Each level
 * is first relabelled after the one before it, so that an id means the same cluster throughout the
 * hierarchy; only then can short segments be merged by asking which id the lower levels show at
 * that place. Separate steps find boundaries that several levels share and move segment starts
 * onto them, and an entropy score picks one level from the raw labels.
 */
#include "SongSections_LSD.h"

#include "analysis/chords/SectionLabelNames.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <map>
#include <tuple>

namespace lsd_levels_detail
{
// Labels are decimal ids, so the text converts straight back; text without leading digits would
// give 0.
int idOf (const std::string& label)
{
    return (int) std::strtol (label.c_str(), nullptr, 10);
}
} // namespace lsd_levels_detail

void SongSections_LSD::writeLevelTexts (const std::string& pathPrefix, const Levels& levels)
{
    for (size_t i = 0; i < levels.size(); ++i)
    {
        std::vector<SegmentListEntry> entries;
        for (const auto& s : levels[i])
            entries.push_back ({ s.start, s.end, s.label });
        // File numbers start at 2: the level at index 0 goes to the file numbered 2.
        writeSegmentListFile (pathPrefix + std::to_string (i + 2) + ".sections", entries);
    }
}

// Makes one pass over the row and closes a segment at each label change. Labels 0 0 1 with beat
// times 0, 1, 2, 3 give a segment from 0 to 2 with id 0 and first beat 0, then one from 2 to 3
// with id 1 and first beat 2.
void segmentsFromLabels (int row, const Block2d<int32_t>& labels, const std::vector<double>& beatTimes,
                         std::vector<SongSections_LSD::Segment>& out)
{
    out.clear();
    const int n = labels.cols;
    if (row < 0 || row >= labels.rows || n == 0 || beatTimes.empty())
        return;

    // Interval l ends at beat time l + 1; a list that stops short ends at its last time.
    const auto timeAt = [&] (int index) { return beatTimes[(size_t) std::min (index, (int) beatTimes.size() - 1)]; };
    const int32_t* values = labels.getRow (row);

    SongSections_LSD::Segment current { 0.0f, 0.0f, std::to_string (values[0]), values[0], 0 };
    for (int l = 1; l < n; ++l)
    {
        if (values[l] == current.id)
            continue;
        current.end = (float) timeAt (l);
        out.push_back (current);
        current = { (float) timeAt (l), 0.0f, std::to_string (values[l]), values[l], l };
    }
    // The loop closes a segment only when a new label follows, so the last one is still open here.
    current.end = (float) beatTimes.back();
    out.push_back (current);
}

float segmentOverlap (const SongSections_LSD::Segment& a, const SongSections_LSD::Segment& b)
{
    // Segments that are apart give a negative difference, which is cut to 0; segments that merely
    // touch give 0 as well.
    return std::max (0.0f, std::min (a.end, b.end) - std::max (a.start, b.start));
}

int bestOverlapId (const SongSections_LSD::Segment& segment, const SongSections_LSD::Level& level)
{
    int best = -1;
    float bestOverlap = 0.0f;
    for (const auto& other : level)
    {
        const float overlap = segmentOverlap (segment, other);
        // The strict comparison against a start value of 0 keeps the first of equal overlaps and
        // leaves -1 when nothing overlaps.
        if (overlap > bestOverlap)
        {
            bestOverlap = overlap;
            best = other.id;
        }
    }
    return best;
}

std::pair<int, int> countBoundaryVotes (const SongSections_LSD::Levels& levels, int level,
                                        const SongSections_LSD::Segment& segment, float tolerance)
{
    int startVotes = 0, endVotes = 0;
    // The level is 1-based, so level - 2 is the index of the level directly below; for level 1 the
    // loop does not run and both counts stay 0.
    for (int index = std::min (level - 2, (int) levels.size() - 1); index >= 0; --index)
        for (const auto& other : levels[(size_t) index])
        {
            if (std::abs (other.start - segment.start) <= tolerance)
                ++startVotes;
            // The end is compared with starts too, because inside a level a segment ends where the
            // next one starts.
            if (std::abs (other.start - segment.end) <= tolerance)
                ++endVotes;
        }
    return { startVotes, endVotes };
}

bool hasSegmentWithId (const SongSections_LSD::Level& level, int id)
{
    return std::any_of (level.begin(), level.end(), [id] (const auto& s) { return s.id == id; });
}

SongSections_LSD::Level copyLevel (const SongSections_LSD::Levels& levels, int level)
{
    if (level < 1 || level > (int) levels.size())
        return {};
    return levels[(size_t) level - 1];
}

// Needs 0 <= first <= last < segments.size(). The result is built as a new list, so a caller may
// assign it to the very level it passed in.
SongSections_LSD::Level SongSections_LSD::mergeSegmentRange (const Level& segments, int first, int last, int id)
{
    Level result;
    for (int i = 0; i < first; ++i)
        result.push_back (segments[(size_t) i]);

    Segment merged = segments[(size_t) first];
    merged.end = segments[(size_t) last].end;
    merged.id = id;
    merged.label = std::to_string (id);
    result.push_back (merged);

    for (int i = last + 1; i < (int) segments.size(); ++i)
        result.push_back (segments[(size_t) i]);
    return result;
}

// Pairs clusters greedily by total overlap. If the previous level has 0 on 0-10 s and 1 on 10-20
// s, and the current one has 1 on 0-9 s and 0 on 9-20 s, the totals are 10 for current 0 with
// previous 1, and 9 for current 1 with previous 0, so the two labels swap.
void SongSections_LSD::matchLabelsToPrevious (const Level& previous, Level& current)
{
    using namespace lsd_levels_detail;

    std::map<std::pair<std::string, std::string>, double> totals;
    for (const auto& p : previous)
        for (const auto& c : current)
            totals[{ c.label, p.label }] += segmentOverlap (p, c);

    std::vector<std::tuple<double, std::string, std::string>> pairs;
    for (const auto& [key, total] : totals)
        pairs.emplace_back (total, key.first, key.second);
    // Labels are compared as text on equal totals, so "9" comes ahead of "10".
    std::sort (pairs.begin(), pairs.end(), [] (const auto& a, const auto& b) { return a > b; });

    std::map<std::string, std::string> mapping;
    std::vector<std::string> acceptedPrevious;
    for (const auto& [total, currentLabel, previousLabel] : pairs)
    {
        // Each label is used once on either side; a pair whose current or previous label is
        // already taken is passed over.
        if (mapping.count (currentLabel) != 0
            || std::find (acceptedPrevious.begin(), acceptedPrevious.end(), previousLabel) != acceptedPrevious.end())
            continue;
        mapping[currentLabel] = previousLabel;
        acceptedPrevious.push_back (previousLabel);
    }

    // Collected before the loop below rewrites the labels, since it needs the current level's
    // original ones.
    std::vector<std::string> fresh;
    for (const auto& c : current)
        if (std::none_of (previous.begin(), previous.end(), [&] (const auto& p) { return p.label == c.label; })
            && std::find (fresh.begin(), fresh.end(), c.label) == fresh.end())
            fresh.push_back (c.label);

    // The map is keyed by original labels and each segment is visited once, so swapped labels do
    // not get mapped twice.
    for (auto& segment : current)
    {
        const auto found = mapping.find (segment.label);
        if (found != mapping.end())
            segment.label = found->second;
        else if (!fresh.empty())
            segment.label = mapping[segment.label] = fresh.back();
        segment.id = idOf (segment.label);
    }
}

SongSections_LSD::Levels SongSections_LSD::reindexLevels (const Levels& levels)
{
    Levels result;
    for (size_t i = 0; i < levels.size(); ++i)
    {
        result.push_back (levels[i]);
        // Compares with the already relabelled level, not the input, so that a label is carried on
        // from level 0 upwards.
        if (i > 0)
            matchLabelsToPrevious (result[i - 1], result[i]);
    }
    return result;
}

// Works through the ids from the largest down and, within an id, absorbs its shortest segment
// until none is below minLength. Every pass either removes at least one segment or lowers the id,
// so the loop ends. The levels passed in stay unchanged and must share their labels, as
// reindexLevels arranges.
SongSections_LSD::Level SongSections_LSD::mergeShortSegments (const Levels& levels, float minLength, int level,
                                                              bool verbose)
{
    if (levels.empty())
        return {};
    if (level < 1)
        return levels.front();

    Level working = levels[(size_t) std::min (level, (int) levels.size()) - 1];
    int id = 0;
    for (const auto& s : working)
        id = std::max (id, s.id);

    while (id >= 0)
    {
        // A lone segment has no neighbour to join, so it stays even when it is too short.
        if (working.size() <= 1)
            break;
        if (!hasSegmentWithId (working, id))
        {
            --id;
            continue;
        }

        int u = -1;
        for (int i = 0; i < (int) working.size(); ++i)
        {
            const auto& s = working[(size_t) i];
            const float duration = s.end - s.start;
            // Of equally short segments the earliest is taken.
            if (s.id == id && duration < minLength && (u < 0 || duration < working[(size_t) u].end - working[(size_t) u].start))
                u = i;
        }
        if (u < 0)
        {
            --id;
            continue;
        }

        const int last = (int) working.size() - 1;
        if (u == 0)
        {
            if (verbose)
                std::cout << "merging first (level: " << level << " minSegIndex: " << 0 << std::endl;
            // The first segment has only a following neighbour and takes its id. The id under
            // inspection is not lowered after a merge, because other segments with it may still be
            // too short.
            working = mergeSegmentRange (working, 0, 1, working[1].id);
            continue;
        }
        if (u == last)
        {
            if (verbose)
                std::cout << "merging last (level: " << level << " minSegIndex: " << u << std::endl;
            working = mergeSegmentRange (working, u - 1, u, working[(size_t) u - 1].id);
            continue;
        }

        // Copied as values, because each merge replaces the list they are read from.
        const int before = working[(size_t) u - 1].id, after = working[(size_t) u + 1].id;
        if (before == after)
        {
            if (verbose)
                std::cout << "merging same before/after (level: " << level << " minSegIndex: " << u << std::endl;
            // All three become one: ids 2, 5, 2 turn into a single 2. Joining just one side would
            // leave two adjacent segments with the same id.
            working = mergeSegmentRange (working, u - 1, u + 1, before);
            continue;
        }

        // This refers into the working list and must not be read once a merge has replaced that
        // list.
        const auto& segment = working[(size_t) u];
        if (verbose)
            std::cout << "consulting lower levels (this level: " << level << " lower level : " << (level - 1)
                      << " minSegIndex : " << u << " id : " << segment.id << std::endl;

        bool merged = false;
        // Asks the nearest lower level first and goes down from there. Comparing its id with the
        // neighbours' ids makes sense only because the levels share their labels.
        for (int index = std::min (level - 2, (int) levels.size() - 1); index >= 0; --index)
        {
            const int down = bestOverlapId (segment, levels[(size_t) index]);
            if (verbose)
                std::cout << "---> this level: " << level << ", lower level : " << (index + 1) << ", id : " << segment.id
                          << ", downid : " << down << std::endl;
            if (down == before)
            {
                if (verbose)
                    std::cout << "------> found good downid: " << down << ", merging (prev)" << std::endl;
                working = mergeSegmentRange (working, u - 1, u, before);
                merged = true;
                break;
            }
            if (down == after)
                break;
        }
        if (merged)
            continue;

        if (verbose)
            std::cout << "------> NO good downid, looking at boundary overlap" << std::endl
                      << "minSegIndex: " << u << std::endl;

        // Reached when no lower level led to a merge with the previous segment. The side whose
        // boundary has more lower-level starts within one second keeps it: with 3 votes for the
        // start and 1 for the end, the start stays and the segment joins the next one. Equal votes
        // join it to the previous one.
        const auto [startVotes, endVotes] = countBoundaryVotes (levels, level, segment, 1.0f);
        if (startVotes > endVotes)
        {
            if (verbose)
                std::cout << "---------> Start wins (" << startVotes << "/" << endVotes << "), merging next" << std::endl;
            working = mergeSegmentRange (working, u, u + 1, after);
        }
        else
        {
            if (verbose)
                std::cout << "---------> End wins (" << startVotes << "/" << endVotes << "), merging prev" << std::endl;
            working = mergeSegmentRange (working, u - 1, u, before);
        }
    }

    if (verbose)
        std::cout << "Done cleaning segments." << std::endl;
    return working;
}

void SongSections_LSD::writeLevels (const Block2d<int32_t>& labelBlock, const std::vector<double>& times,
                                    Levels& merged, const std::vector<float>& minLengths,
                                    const std::string& debugFolder)
{
    using namespace lsd_levels_detail;

    merged.clear();
    Levels built ((size_t) labelBlock.rows);
    for (int row = 0; row < labelBlock.rows; ++row)
        segmentsFromLabels (row, labelBlock, times, built[(size_t) row]);

    const auto reindexed = reindexLevels (built);
    for (int number = 1; number <= (int) reindexed.size(); ++number)
    {
        // A level without a given length gets 0, and as no duration is below 0 it passes through
        // unmerged.
        const float minLength = number - 1 < (int) minLengths.size() ? minLengths[(size_t) number - 1] : 0.0f;
        // Merging consults the re-indexed levels, not the ones merged so far, so one level's
        // merges do not influence the next.
        merged.push_back (mergeShortSegments (reindexed, minLength, number, false));
    }

    if (!debugFolder.empty())
    {
        writeLevelTexts (debugFolder + "/orig_level", built);
        writeLevelTexts (debugFolder + "/reindex_level", reindexed);
        writeLevelTexts (debugFolder + "/fused_level", merged);
    }
}

// Counts starts per beat index and walks the beats in ascending order. With a minimum of 3 and
// counts of 5 at beat 0, 3 at beat 8, 4 at beat 10 and 3 at beat 18, beat 8 is added, beat 10
// replaces it as close by and at least as frequent, and beat 18 is added.
std::vector<float> SongSections_LSD::findStableBoundaries (const Levels& levels, int firstLevel, int minCount)
{
    std::map<int, int> counts;
    std::map<int, float> times;
    for (int index = std::max (firstLevel, 0); index < (int) levels.size(); ++index)
        for (const auto& s : levels[(size_t) index])
        {
            ++counts[s.firstBeat];
            times.emplace (s.firstBeat, s.start);
        }

    std::vector<float> result { 0.0f };
    int previous = 0, seen = 0;
    for (const auto& [beat, count] : counts)
    {
        if (count < minCount)
            continue;

        if (beat - previous >= 6)
            result.push_back (times[beat]);
        else if (seen > 0 && count >= counts[previous])
            result.back() = times[beat];

        // The gap is measured from the last beat that reached minCount, even when that beat was
        // not kept.
        previous = beat;
        ++seen;
    }
    return result;
}

void SongSections_LSD::alignToStableBoundaries (Levels& levels, int firstLevel, int minCount, int tolerance)
{
    const auto boundaries = findStableBoundaries (levels, firstLevel, minCount);
    if (boundaries.empty())
        return;

    for (int index = std::max (firstLevel, 0); index < (int) levels.size(); ++index)
    {
        auto& level = levels[(size_t) index];
        // The first and the last segment keep their starts.
        for (int i = 1; i + 1 < (int) level.size(); ++i)
        {
            const float start = level[(size_t) i].start;
            auto it = std::lower_bound (boundaries.begin(), boundaries.end(), start);
            float nearest;
            if (it == boundaries.end())
                nearest = boundaries.back();
            else if (it == boundaries.begin())
                nearest = *it;
            else
                nearest = (start - *(it - 1) < *it - start) ? *(it - 1) : *it;

            // The strict comparisons keep the starts ascending, so no segment can collapse onto
            // its neighbour.
            if (std::abs (nearest - start) <= (float) tolerance && nearest > level[(size_t) i - 1].start
                && nearest < level[(size_t) i + 1].start)
                level[(size_t) i].start = nearest;
        }
    }
}

// Two clusters with half of the beats each give ln 2, about 0.69; a 90 to 10 split gives about
// 0.33. Row k - minLevel is read, so the member minLevel must be the one the label block was built
// with.
double SongSections_LSD::labelEntropy (int k) const
{
    if (labels == nullptr || k - minLevel < 0 || k - minLevel >= labels->rows || labels->cols == 0)
        return std::nan ("");

    std::vector<int> counts ((size_t) std::max (k, 0), 0);
    const int32_t* row = labels->getRow (k - minLevel);
    for (int i = 0; i < labels->cols; ++i)
        if (row[i] >= 0 && row[i] < k)
            ++counts[(size_t) row[i]];

    double entropy = 0.0;
    for (const int count : counts)
    {
        const double p = (double) count / labels->cols;
        // An empty cluster makes this 0 times minus infinity, which is not a number and turns the
        // whole sum into one.
        entropy -= p * std::log (p);
    }
    return entropy;
}

int SongSections_LSD::chooseBestLevel() const
{
    // Fewer than three expected sections still ask for more than two segments.
    int threshold = 2;
    if (settings.expectedSectionSeconds > 0)
        threshold = std::max (2, (int) std::floor ((float) durationSeconds / (float) settings.expectedSectionSeconds));
    if (threshold < 3)
        threshold = 2;

    int accepted = -1;
    double bestScore = -std::numeric_limits<double>::infinity();
    for (int k = minLevel; k <= maxLevel; ++k)
    {
        const double score = labelEntropy (k) / std::log ((double) k);
        // Written as a negation so that a score that is not a number is rejected too, as for an
        // empty cluster or for k = 1, where ln k is 0. Equal scores keep the smaller k.
        if (!(score > bestScore))
            continue;

        std::vector<Segment> segments;
        // The label block exists here, because labelEntropy gives no usable score without one.
        segmentsFromLabels (k - minLevel, *labels, beatTimes, segments);
        if ((int) segments.size() > threshold)
        {
            bestScore = score;
            accepted = k;
        }
    }
    return accepted < 0 ? maxLevel - minLevel : accepted - minLevel;
}

void SongSections_LSD::getLevelSegments (int level, std::vector<Segment>& out) const
{
    out.clear();
    if (labels != nullptr)
        segmentsFromLabels (level, *labels, beatTimes, out);
}

SongSections_LSD::Level SongSections_LSD::getMergedLevel (int level) const
{
    // A negative level becomes a huge index in the cast and therefore throws as well.
    return mergedLevels.at ((size_t) level);
}
