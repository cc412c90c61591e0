// The chord model files: the "ChordModels" file from disk and from memory, a lone "GMM Models" block,
// a lone "GMM" record and the ".gmmtext" text form.
#include "FuzzInput.h"
#include "analysis/chords/ChordModelFiles.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const std::string bytes (reinterpret_cast<const char*> (data), size);

    std::vector<GmmModelSet> sets;
    ChordFeatureParams params;
    ReadChordModelsFromMemory (data, size, sets, params);

    const auto file = lyrevale::fuzz::asFile (data, size, ".bin");
    ReadChordModelsFromBinaryFile (file.getFullPathName().toStdString(), sets, params);
    ReadGmmModelsFromBinaryFile (file.getFullPathName().toStdString());

    {
        std::istringstream in (bytes);
        LoadBinaryModels (in);
    }
    {
        std::istringstream in (bytes);
        GaussianMixtureDiagonal mixture ("fuzz", 0);
        parseGmm (in, mixture);
    }

    // readGmmTextModelSets reads prefix + "0.gmmtext"; asFile names its file "input" + extension.
    const auto textFile = lyrevale::fuzz::asFile (data, size, "0.gmmtext");
    readGmmText (textFile.getFullPathName().toStdString());
    std::vector<GmmModelSet> textSets;
    readGmmTextModelSets (textFile.getParentDirectory().getChildFile ("input").getFullPathName().toStdString(), 1, textSets);
    return 0;
}
