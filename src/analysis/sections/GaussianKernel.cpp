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

        // Tap by tap over the whole row: every output still adds its products in tap order, and the
        // inner loop runs over contiguous outputs, which the compiler can vectorise.
        std::fill_n (row, columns, 0.0f);
        for (int k = 0; k < width; ++k)
        {
            const float tap = kernel.taps[(size_t) k];
            const float* source = padded.data() + k;
            for (int j = 0; j < columns; ++j)
                row[j] += tap * source[j];
        }
    }
}
