/*
 * Stores chord mixture sets as text, one file per set, with numbered files for a series of sets. A
 * file holds a title line, a word with the mixture count, then for each mixture a name word
 * followed by whatever the mixture's own text routines handle. Reading gives a null set when the
 * file can't be opened or parsed, but an empty set when the count is missing or not positive, so
 * callers must tell the two apart. Writing builds the whole text in memory before the file is
 * replaced.
 */
#include "analysis/chords/ChordModelFiles.h"

#include "analysis/chords/StreamBytes.h"
#include "analysis/sections/files/BoundedStreamReader.h"
#include "analysis/sections/files/FileReplacement.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <iostream>
#include <locale>
#include <sstream>

namespace gmm_text_detail
{
void reportUnreadable (const std::string& path)
{
    std::cout << "\nERROR: Model file not file: " << path << "\n\n";
}

void reportMalformed (const std::string& path)
{
    std::cout << "\nERROR: Model file is malformed: " << path << "\n\n";
}

// Keeps what follows the first colon, so "band0:maj" gives "maj", a word without a colon stays
// whole and "band0:" becomes "N".
std::string mixtureName (const std::string& word)
{
    const auto colon = word.find (':');
    auto name = colon == std::string::npos ? word : word.substr (colon + 1);
    return name.empty() ? std::string ("N") : name;
}
} // namespace gmm_text_detail

GmmModelSet readGmmText (const std::string& path)
{
    std::ifstream in (path);
    if (! in)
    {
        gmm_text_detail::reportUnreadable (path);
        return {};
    }

    // Fixes the decimal point as a dot whatever the program's global locale is; writeGmmText does
    // the same, so the two agree.
    in.imbue (std::locale::classic());
    auto set = std::make_shared<std::vector<std::unique_ptr<GaussianMixtureDiagonal>>>();

    std::string line, word;
    std::int32_t count = 0;
    std::getline (in, line);
    if (! (in >> word >> count) || count <= 0)
        return set;

    // The count is checked against the bytes left before the loop starts, so a damaged count fails
    // early.
    const auto remaining = BoundedStreamReader (in).getRemaining();
    if ((std::int64_t) count > maxTextNumbers (remaining))
    {
        gmm_text_detail::reportMalformed (path);
        return {};
    }

    for (int i = 0; i < count; ++i)
    {
        auto mixture = std::make_unique<GaussianMixtureDiagonal> (std::string(), 0);
        if (! (in >> word) || ! mixture->readText (in))
        {
            gmm_text_detail::reportMalformed (path);
            return {};
        }

        mixture->name = gmm_text_detail::mixtureName (word);
        set->push_back (std::move (mixture));
    }

    return set;
}

// Appends to sets, but one null set empties the whole vector, including entries from before the
// call.
bool readGmmTextModelSets (const std::string& prefix, int count, std::vector<GmmModelSet>& sets)
{
    for (int i = 0; i < count; ++i)
    {
        auto set = readGmmText (prefix + std::to_string (i) + ".gmmtext");
        if (set == nullptr)
        {
            sets.clear();
            return false;
        }

        sets.push_back (std::move (set));
    }

    return true;
}

bool writeGmmText (const std::string& path, const GmmModelSet& set, const std::string& namePrefix)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());

    // A null set is written with a count of 0 and so reads back as an empty set, not a null one.
    const auto count = set != nullptr ? set->size() : 0;
    out << "Gaussian mixture chord models, diagonal covariances\n" << "models " << count << '\n';

    if (set != nullptr)
    {
        for (const auto& mixture : *set)
        {
            out << namePrefix << ':' << mixture->name << '\n';
            mixture->writeText (out);
        }
    }

    if (replaceFileWithBytes (path, out.str()))
        return true;

    gmm_text_detail::reportUnreadable (path);
    return false;
}

bool writeGmmTextModelSets (const std::string& prefix, const std::vector<GmmModelSet>& sets)
{
    for (size_t i = 0; i < sets.size(); ++i)
        if (! writeGmmText (prefix + std::to_string (i) + ".gmmtext", sets[i], "band" + std::to_string (i)))
            return false;

    return true;
}
