/*
 * Turns matrices into grey PNG or PGM pictures for inspection. Each value passes through
 * matrixGreyLevel, the picture is put together in memory, and replaceFileWithBytes then writes it
 * in one piece. The result of that write is dropped, so callers cannot tell whether a file was
 * made.
 */
#include "analysis/sections/files/MatrixImageDumps.h"

#include "analysis/sections/files/FileReplacement.h"

#include <stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace image_dumps_detail
{
// Appending keeps the PNG whole even if the encoder hands it over in several calls; context must
// point to a std::string.
void collectBytes (void* context, void* data, int size)
{
    auto& bytes = *static_cast<std::string*> (context);
    bytes.append (static_cast<const char*> (data), (size_t) size);
}

std::string pgmHeader (int width, int height)
{
    return "P5\n" + std::to_string (width) + " " + std::to_string (height) + "\n255\n";
}

void writeFile (const char* path, const std::string& bytes)
{
    if (path != nullptr)
        replaceFileWithBytes (std::string (path), bytes);
}
} // namespace image_dumps_detail

uint8_t matrixGreyLevel (float value)
{
    constexpr float threshold = 1.0f / 65536.0f;
    // The negated test also catches NaN, whose cast to uint8_t would be undefined.
    if (!(value >= threshold))
        return 0;
    return (uint8_t) (std::sqrt (std::min (value, 1.0f)) * 255.0f);
}

void writeMatrixPng (const Block2d<float>& block, const std::string& path)
{
    // The encoder's answer for a 0 × 0 image is nothing to rely on; an empty matrix has no picture.
    if (block.rows <= 0 || block.cols <= 0)
        return;

    std::vector<uint8_t> grey (block.data.size());
    std::transform (block.data.begin(), block.data.end(), grey.begin(), matrixGreyLevel);

    std::string png;
    // One byte per pixel and no row padding make the stride equal to cols.
    if (stbi_write_png_to_func (image_dumps_detail::collectBytes, &png, block.cols, block.rows, 1, grey.data(),
                                block.cols)
            != 0
        && !png.empty())
        replaceFileWithBytes (path, png);
}

void writeMatrixPgm (const char* path, const Block2d<float>& block)
{
    auto bytes = image_dumps_detail::pgmHeader (block.cols, block.rows);
    for (float value : block.data)
        bytes.push_back ((char) matrixGreyLevel (value));
    image_dumps_detail::writeFile (path, bytes);
}

bool writeDoublesPgm (const char* path, const double* values, int width, int height)
{
    auto bytes = image_dumps_detail::pgmHeader (width, height);
    // Widening before the multiplication keeps a large picture from overflowing int; a negative
    // size counts as no pixels.
    const auto count = (size_t) std::max (0, width) * (size_t) std::max (0, height);
    for (size_t i = 0; i < count; ++i)
        bytes.push_back ((char) matrixGreyLevel ((float) (values[i] * 15.0)));
    image_dumps_detail::writeFile (path, bytes);
    return true;
}
