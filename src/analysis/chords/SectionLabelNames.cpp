/*
 * Turns the group ids of a song's sections into display names and writes labelled segments as a
 * text file. One pass over the ids counts the groups and picks the two largest; a second pass
 * names each group when it first appears and reuses that name for its later sections. The names
 * given so far steer the next choice, so sections must come in time order. The file writer is
 * independent of the naming and takes finished labels.
 */
#include "analysis/chords/SectionLabelNames.h"

#include "analysis/sections/files/FileReplacement.h"

#include <algorithm>
#include <filesystem>
#include <iomanip>
#include <locale>
#include <map>
#include <set>
#include <sstream>

namespace section_names_detail
{
/** The ids of the two groups with the most sections; equal counts keep their first-seen order. */
std::vector<int> twoMostFrequent (const std::vector<int>& ids, std::map<int, int>& counts)
{
    std::vector<std::pair<int, int>> order; // id, count in first-seen order

    // The count is 0 just at an id's first appearance, which fixes the first-seen order; counts
    // must therefore arrive empty, and leaves filled for wordName.
    for (const auto id : ids)
        if (counts[id]++ == 0)
            order.emplace_back (id, 0);

    for (auto& entry : order)
        entry.second = counts[entry.first];

    std::stable_sort (order.begin(), order.end(), [] (const auto& a, const auto& b) { return a.second > b.second; });

    std::vector<int> top;
    for (size_t i = 0; i < order.size() && i < 2; ++i)
        top.push_back (order[i].first);
    return top;
}

// Picks a word for a group at its first section, or returns an empty string to ask for a letter.
// Ids 0 1 2 1 2 3 give Intro, Verse, Chorus, Verse, Chorus, Outro.
std::string wordName (int id, size_t index, size_t numSections, const std::map<int, int>& counts,
                      const std::vector<int>& mostFrequent, const std::set<std::string>& used)
{
    const auto unused = [&used] (const char* name) { return used.count (name) == 0; };

    if (counts.at (id) == 1)
    {
        // Tested before the last position, so a song of a single section is "Intro".
        if (index == 0)
            return "Intro";
        if (index == numSections - 1)
            return "Outro";
        if (unused ("Break") && !unused ("Chorus") && !unused ("Verse"))
            return "Break";
        return {};
    }

    if (std::find (mostFrequent.begin(), mostFrequent.end(), id) != mostFrequent.end())
    {
        if (unused ("Verse"))
            return "Verse";
        if (unused ("Chorus"))
            return "Chorus";
    }
    return {};
}

// The classic locale keeps the decimal point a dot and adds no digit grouping, whatever the global
// locale is.
std::string formatTime (float seconds)
{
    std::ostringstream text;
    text.imbue (std::locale::classic());
    text << std::fixed << std::setprecision (5) << seconds;
    return text.str();
}
} // namespace section_names_detail

std::vector<std::string> sectionLabelName (bool useNames, const std::vector<int>& groupIds)
{
    using namespace section_names_detail;

    std::map<int, int> counts;
    const auto mostFrequent = twoMostFrequent (groupIds, counts);

    std::map<int, std::string> names;
    std::set<std::string> used;
    std::vector<std::string> result;
    std::string prefix;
    int letter = 0;

    for (size_t k = 0; k < groupIds.size(); ++k)
    {
        const auto id = groupIds[k];
        auto found = names.find (id);

        if (found == names.end())
        {
            auto name = useNames ? wordName (id, k, groupIds.size(), counts, mostFrequent, used) : std::string();

            if (name.empty())
            {
                // The 26th letter name is "Z"; the prefix then grows by one "A" and the letters
                // restart, so the 27th is "AA".
                name = prefix + (char) ('A' + letter++);

                if (letter == 26)
                {
                    prefix += "A";
                    letter = 0;
                }
            }

            used.insert (name);
            found = names.emplace (id, name).first;
        }

        result.push_back (found->second);
    }
    return result;
}

void writeSegmentListFile (const std::string& path, const std::vector<SegmentListEntry>& segments)
{
    namespace fs = std::filesystem;

    const auto lastSeparator = path.find_last_of ("/\\");

    if (lastSeparator != std::string::npos)
    {
        // Drops a run of separators: "out//a.txt" gives "out". When nothing else precedes the
        // name, as in "/a.txt", the first separator itself is the folder.
        const auto folderEnd = path.find_last_not_of ("/\\", lastSeparator);
        const auto folder = folderEnd == std::string::npos ? path.substr (0, 1) : path.substr (0, folderEnd + 1);

        if (!folder.empty())
            fs::create_directories (fs::path (folder));
    }

    std::ostringstream text;

    for (const auto& segment : segments)
        text << section_names_detail::formatTime (segment.start) << ' '
             << section_names_detail::formatTime (segment.end) << ' ' << segment.label << '\n';

    // A file that cannot be written is skipped; the old one stays whole.
    replaceFileWithBytes (path, text.str());
}
