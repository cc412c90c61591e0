#include "analysis/sections/files/LabChordLabel.h"

#include "document/SplitAtDelimiter.h"

#include <cctype>
#include <vector>

LabLabelParts splitLabLabel (const std::string& label)
{
    LabLabelParts parts;
    if (label.empty() || label == "N")
        return parts;

    parts.bass = "1";
    auto text = label;
    std::vector<std::string> pieces;

    if (text.find ('/') != std::string::npos)
    {
        splitString (text, '/', pieces);
        if (!pieces.empty())
            text = pieces.front();
        if (pieces.size() == 2)
            parts.bass = pieces[1];
    }

    if (text.find ('~') != std::string::npos)
    {
        splitString (text, '~', pieces);
        if (pieces.size() == 2)
        {
            text = pieces[0];
            parts.annotation = pieces[1];
        }
    }

    const auto colon = text.find (':');
    if (colon == std::string::npos)
    {
        parts.root = text;
        return parts;
    }

    parts.root.clear();
    if (colon > 0)
    {
        parts.root = text.substr (0, 1);
        if (text.size() > 1 && (text[1] == 'b' || text[1] == '#'))
            parts.root += text[1];
    }

    parts.quality = text.substr (colon + 1);
    for (auto& c : parts.quality)
        c = (char) std::tolower ((unsigned char) c);
    return parts;
}

std::string toLabChordLabel (const std::string& label)
{
    if (label == "N")
        return label;

    const auto parts = splitLabLabel (label);
    auto quality = parts.quality;

    if (quality == "m")
        quality = "min";
    else if (quality.rfind ("mm", 0) == 0)
        quality = "minmaj" + quality.substr (2);
    else if (quality.size() >= 2 && quality[0] == 'm' && !std::isalpha ((unsigned char) quality[1]))
        quality = "min" + quality.substr (1);
    else if (quality == "6")
        quality = "maj6";

    auto converted = parts.root;
    if (!quality.empty())
        converted += ":" + quality;
    if (!parts.bass.empty() && parts.bass != "1")
        converted += "/" + parts.bass;
    return converted;
}

const char* labDegreeName (int from, int to)
{
    static const char* const names[] = { "1", "b2", "2", "b3", "3", "4", "b5", "5", "b6", "6", "b7", "7" };
    return names[(((to - from) % 12) + 12) % 12];
}
