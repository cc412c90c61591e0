// The chord-model trainer's inputs: sparse data-set text files (with whole and real labels) and
// mixture model text files.
#include "FuzzInput.h"
#include "analysis/chords/training/GMM.h"
#include "analysis/chords/training/SparseDatasetFile.h"

#include <sstream>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const std::string text (reinterpret_cast<const char*> (data), size);

    {
        std::istringstream in (text);
        SparseDataset dataset;
        std::vector<int32_t> labels;
        readSparseDataset (in, dataset, labels);
    }
    {
        std::istringstream in (text);
        SparseDataset dataset;
        std::vector<double> labels;
        readSparseDataset (in, dataset, labels);
    }

    std::istringstream in (text);
    GMM model (1, COVTYPE_DIAGONAL);
    try
    {
        model.read (in);
    }
    catch (const std::runtime_error&) // a malformed model, or a covariance type that is not supported
    {
    }
    return 0;
}
