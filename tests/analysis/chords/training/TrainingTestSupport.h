#pragma once

#include "analysis/chords/training/SparseData.h"
#include "analysis/chords/training/TrainingLog.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace training_test
{
/** Sends the training package's progress lines into a temporary file while it exists, for reading back. */
class CapturedTrainingLog
{
public:
    CapturedTrainingLog()
        : file (std::tmpfile())
        , previous (training_log::getOutput())
    {
        training_log::setOutput (file);
    }

    ~CapturedTrainingLog()
    {
        training_log::setOutput (previous);
        std::fclose (file);
    }

    std::string getText() const
    {
        std::fflush (file);
        std::rewind (file);
        std::string text;
        char buffer[4096];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), file)) > 0;)
            text.append (buffer, n);
        std::fseek (file, 0, SEEK_END);
        return text;
    }

private:
    std::FILE* file;
    std::FILE* previous;
};

/** Silences the training package's progress lines while it exists. */
class QuietTrainingLog
{
public:
    QuietTrainingLog() : previous (training_log::getOutput()) { training_log::setOutput (nullptr); }
    ~QuietTrainingLog() { training_log::setOutput (previous); }

private:
    std::FILE* previous;
};

/** `perCentre` normal points (deviation `sigma`) around each centre, centres taken in turn. */
inline CentroidMatrix pointsAround (const CentroidMatrix& centres, int perCentre, double sigma, unsigned seed)
{
    std::mt19937 engine (seed);
    std::normal_distribution<double> normal (0.0, sigma);
    CentroidMatrix rows;
    for (int i = 0; i < perCentre; ++i)
        for (const auto& centre : centres)
        {
            auto row = centre;
            for (auto& value : row)
                value += normal (engine);
            rows.push_back (row);
        }
    return rows;
}

inline SparseDataset sparseOf (const CentroidMatrix& rows)
{
    SparseDataset points;
    toSparseFull (rows, points);
    return points;
}
} // namespace training_test
