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

    if (quality == "m")
        quality = "min";
    else if (quality.rfind ("mm", 0) == 0)
        quality = "minmaj" + quality.substr (2);
    else if (quality.size() >= 2 && quality[0] == 'm' && !std::isalpha ((unsigned char) quality[1]))
        quality = "min" + quality.substr (1);
    else if (quality == "6")
        quality = "maj6";
    else if (quality == "#9" || quality == "b9" || quality == "#11" || quality == "b13")
        quality = "7(" + quality + ")"; // the altered dominants have no shorthand of their own there

    return joinChordLabel (root, quality, {}, bass);
}
