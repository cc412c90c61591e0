// Score-matrix files, and the chord HMM's transition matrix that the same record carries.
#include "FuzzInput.h"
#include "analysis/chords/ChordHmm.h"
#include "analysis/chords/ScoreMatrixFile.h"

#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    lyrevale::fuzz::silenceLogs();
    const auto path = lyrevale::fuzz::asFile (data, size, ".scoremat").getFullPathName().toStdString();

    Block2d<double> matrix;
    try
    {
        readScoreMatrix (path, matrix);
    }
    catch (const std::runtime_error&) // a record of other than float64 elements
    {
    }

    // A model of two states, and one of the matrix's own size when that is square and small.
    const auto ownSize = matrix.rows == matrix.cols && matrix.rows > 0 && matrix.rows <= 64 ? matrix.rows : 3;
    for (const auto states : { 2, ownSize })
    {
        ChordHmm hmm;
        hmm.setUniform (states, 0.9);
        try
        {
            hmm.readTransitionMatrix (path);
        }
        catch (const std::runtime_error&)
        {
        }
    }
    return 0;
}
