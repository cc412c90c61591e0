#include "GaussianKernel.h"

#include <algorithm>
#include <cmath>

void GaussianKernel::build (GaussianKernel& kernel, float spread)
{
    if (kernel.length < 1)
        return;

    kernel.taps.resize ((size_t) kernel.length, 0.0f);
    const int half = kernel.length / 2;
    kernel.taps[(size_t) half] = 1.0f;

    for (int i = 1; i <= half; ++i)
    {
        const double x = (double) i * (double) spread / (double) half;
        const auto tap = (float) std::exp (-0.5 * x * x);
        kernel.taps[(size_t) (half - i)] = tap;
        if (half + i < kernel.length)
            kernel.taps[(size_t) (half + i)] = tap;
    }

    double sum = 0.0;
    for (const auto tap : kernel.taps)
        sum += tap;

    for (auto& tap : kernel.taps)
        tap = (float) (tap / sum);
}

void convolveRowsMirrored (Block2d<float>& block, const GaussianKernel& kernel)
{
    const int width = std::min (kernel.length, (int) kernel.taps.size());
    const int columns = block.cols;
    if (width < 1 || columns < 1)
        return;

    const int half = width / 2;
    std::vector<float> padded ((size_t) (columns + 2 * half));

    for (int r = 0; r < block.rows; ++r)
    {
        float* row = block.getRow (r);

        // A short row mirrors as far as it reaches; beyond that its outermost value repeats.
        for (int i = 0; i < half; ++i)
        {
            padded[(size_t) i] = row[std::min (half - 1 - i, columns - 1)];
            padded[(size_t) (half + columns + i)] = row[std::max (columns - 1 - i, 0)];
        }
        std::copy (row, row + columns, padded.begin() + half);

        for (int j = 0; j < columns; ++j)
        {
            float sum = 0.0f;
            for (int k = 0; k < width; ++k)
                sum += kernel.taps[(size_t) k] * padded[(size_t) (j + k)];
            row[j] = sum;
        }
    }
}
