/*
 * Swaps the extension of an audio or model path for that of a feature file and loads the chroma
 * stored there through the readers of TaggedFeatureFiles. A reader that returns false becomes an
 * exception here, so a normal return means that the features were read. Both model set loaders
 * share loadModelSet and differ only in the kind of file they ask for.
 */
#include "analysis/sections/files/ChromaFeatureCache.h"

#include "analysis/sections/files/TaggedFeatureFiles.h"

#include <filesystem>
#include <stdexcept>

namespace chroma_cache_detail
{
std::runtime_error missingModelFile (const std::string& name)
{
    return std::runtime_error ("Failed to find model file: " + name);
}

std::vector<std::unique_ptr<Chromagram>> loadModelSet (const std::string& modelPath, int count, bool beatSynchronous)
{
    const std::filesystem::path model (modelPath);
    const auto stem = model.stem().string();
    const auto base = (model.parent_path() / stem).string();

    std::vector<std::unique_ptr<Chromagram>> set;
    for (int i = 0; i < count; ++i)
    {
        auto chroma = std::make_unique<Chromagram>();
        const auto name = base + "_" + std::to_string (i);
        // The beat reader fills frameTimes and the plain one framePeriod; the other field keeps
        // the value it had in the new Chromagram.
        const bool read = beatSynchronous ? ReadBeatSyncChroma (name + ".beatchroma", chroma->values, chroma->frameTimes)
                                          : ReadChroma (name + ".chroma", chroma->values, chroma->framePeriod);
        if (!read)
            throw missingModelFile (stem);

        set.push_back (std::move (chroma));
    }
    return set;
}
} // namespace chroma_cache_detail

bool loadChromaFeatureCache (const std::string& audioPath, Chromagram& features, bool beatSynchronous)
{
    const std::filesystem::path audio (audioPath);
    const auto stem = audio.stem().string();
    const auto beatPath = (audio.parent_path() / stem).string() + ".beatchroma";

    if (beatSynchronous && std::filesystem::exists (beatPath))
    {
        // A beat file that exists but is refused ends in an error, with no fallback to the plain
        // chroma.
        if (!ReadBeatSyncChroma (beatPath, features.values, features.frameTimes))
            throw chroma_cache_detail::missingModelFile (stem);
        return true;
    }

    // Only the last extension is swapped, so dots in the stem survive: "take.1.wav" gives
    // "take.1.beatchroma" and then "take.1.chroma".
    const auto chromaPath = std::filesystem::path (beatPath).replace_extension (".chroma").string();
    if (!ReadChroma (chromaPath, features.values, features.framePeriod))
        throw chroma_cache_detail::missingModelFile (chromaPath);
    return true;
}

std::vector<std::unique_ptr<Chromagram>> loadChromaModelSet (const std::string& modelPath, int count)
{
    return chroma_cache_detail::loadModelSet (modelPath, count, false);
}

std::vector<std::unique_ptr<Chromagram>> loadBeatChromaModelSet (const std::string& modelPath, int count)
{
    return chroma_cache_detail::loadModelSet (modelPath, count, true);
}
