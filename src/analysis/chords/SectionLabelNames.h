#pragma once

#include <string>
#include <vector>

/** Names the sections of a segmentation from their group ids (one per section in time order;
    sections with the same id sound alike). With `useNames`, a group of one section is "Intro" as
    the first section, "Outro" as the last, or "Break" in the middle once "Verse" and "Chorus" are
    given; of the two groups with the most sections (the first seen among equals) the first to
    appear is "Verse" and the other "Chorus". Every other group, and every group without
    `useNames`, gets the next letter: "A" ... "Z", then "AA" ... "AZ", "AAA" ...
*/
std::vector<std::string> sectionLabelName (bool useNames, const std::vector<int>& groupIds);

/** One line of a segment list file: times in seconds and a label. */
struct SegmentListEntry
{
    float start = 0.0f;
    float end = 0.0f;
    std::string label;
};

/** Writes one line per segment, "start end label" with times in fixed notation with five
    decimals (12.5 is "12.50000"), creating the file's missing folders first. The text goes to a
    temporary file beside the target that replaces it only when complete; a file that cannot be
    written is skipped. Throws std::filesystem::filesystem_error when a folder cannot be created.
*/
void writeSegmentListFile (const std::string& path, const std::vector<SegmentListEntry>& segments);
