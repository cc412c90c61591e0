#include "analysis/chords/vocabulary/ChordExtension.h"

#include <cctype>

namespace chord_extension_detail
{
/** Looks for the names from the last to the first; the first found is cut off the text. */
template<size_t n>
int cutLastListedName (std::string& text, const std::array<const char*, n>& names, std::string& found)
{
    for (int i = (int) n - 1; i >= 0; --i)
    {
        const auto at = text.find (names[(size_t) i]);

        if (at != std::string::npos)
        {
            found = names[(size_t) i];
            text.resize (at);
            return i;
        }
    }
    return -1;
}
} // namespace chord_extension_detail

std::pair<int, int> splitChordExtension (const std::string& quality, std::string& base, std::string& extension)
{
    using chord_extension_detail::cutLastListedName;

    base.clear();
    extension.clear();
    auto rest = quality;

    // The recogniser writes a minor-major chord as "mM7", which a label's lower-cased quality
    // carries as "mm7": both are the minor chord with the major extension.
    if (rest.size() > 2 && rest[0] == 'm' && (rest[1] == 'm' || rest[1] == 'M')
        && std::isdigit ((unsigned char) rest[2]))
        rest = "minmaj" + rest.substr (2);

    const auto extensionIndex = cutLastListedName (rest, chordExtendedFormNames, extension);
    auto baseIndex = cutLastListedName (rest, chordBaseNames, base);

    if (baseIndex < 0 && rest == "m")
    {
        base = "min";
        baseIndex = 1;
    }
    else if (baseIndex < 0 && rest.empty())
    {
        base = "maj";
        baseIndex = 0;
    }

    return { baseIndex, extensionIndex };
}

void extractChordAlterations (std::string& quality, std::vector<std::string>& alterations)
{
    constexpr const char* impliedExtensions[] { "7", "7", "9", "11" };

    for (size_t i = 0; i < chordAlterationNames.size(); ++i)
    {
        const auto at = quality.find (chordAlterationNames[i]);

        if (at != std::string::npos)
        {
            quality = quality.substr (0, at) + impliedExtensions[i];
            alterations.emplace_back (chordAlterationNames[i]);
            return;
        }
    }
}
