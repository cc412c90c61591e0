#include "analysis/sections/files/LabChordLabel.h"

#include "analysis/chords/vocabulary/ChordLabel.h"

#include <cctype>
#include <vector>

std::string toLabChordLabel (const std::string& label)
{
    if (label == "N")
        return label;

    std::string root, quality, annotation, bass;
    splitChordLabel (label, root, quality, annotation, bass);

    if (quality == "#9" || quality == "b9" || quality == "#11" || quality == "b13")
        quality = "7(" + quality + ")"; // the altered dominants have no shorthand of their own there
    else
        quality = toLabChordQuality (quality);

    return joinChordLabel (root, quality, {}, bass);
}

std::string toLabChordQuality (const std::string& quality)
{
    if (quality == "m")
        return "min";
    // The chord editor and the sevenths simplification spell the minor-major chord "mmaj7"; the
    // recogniser's "mM7" arrives lower-cased as "mm7".
    if (quality.rfind ("mmaj", 0) == 0)
        return "minmaj" + quality.substr (4);
    if (quality.rfind ("mm", 0) == 0)
        return "minmaj" + quality.substr (2);
    if (quality.size() >= 2 && quality[0] == 'm' && !std::isalpha ((unsigned char) quality[1]))
        return "min" + quality.substr (1);
    if (quality == "6")
        return "maj6";
    return quality;
}
