/*
 * Turns rows of 16-bit HDR RGB into 8-bit BGRA. The constructor computes the costly curves once
 * into two tables, one from code value to linear light and one from linear light to display code.
 * For each pixel, mapRow then looks up linear light, converts the primaries, compresses the range
 * and encodes, without changing the tables.
 */
#include "video/HdrToneMapper.h"

#include <algorithm>
#include <cmath>

namespace video
{
double HdrToneMapper::pqToNits (double code)
{
    constexpr double m1 = 2610.0 / 16384.0, m2 = 2523.0 / 4096.0 * 128.0;
    constexpr double c1 = 3424.0 / 4096.0, c2 = 2413.0 / 4096.0 * 32.0, c3 = 2392.0 / 4096.0 * 32.0;
    const auto p = std::pow (std::clamp (code, 0.0, 1.0), 1.0 / m2);
    // The lower bound of 0 keeps a negative base out of the power for the darkest codes. Code 0
    // gives 0 and code 1 gives 10,000 nits.
    return 10000.0 * std::pow (std::max (p - c1, 0.0) / (c2 - c3 * p), 1.0 / m1);
}

double HdrToneMapper::hlgToNits (double code)
{
    constexpr double a = 0.17883277, b = 0.28466892, c = 0.55991073;
    const auto e = std::clamp (code, 0.0, 1.0);
    // Both branches meet at 1/12 for a code of 0.5, and a code of 1 gives a scene value of 1,
    // hence peakNits.
    const auto scene = e <= 0.5 ? e * e / 3.0 : (std::exp ((e - c) / a) + b) / 12.0;
    // The system gamma of a 1000 cd/m² display, applied per channel.
    return peakNits * std::pow (scene, 1.2);
}

HdrToneMapper::HdrToneMapper (Transfer transfer)
    : linear (4096)
{
    for (size_t i = 0; i < linear.size(); ++i)
    {
        const auto code = (double) i / (double) (linear.size() - 1);
        const auto nits = transfer == Transfer::pq ? pqToNits (code) : hlgToNits (code);
        // Scaled so that reference white is 1.0; brighter light lies above it.
        linear[i] = (float) (nits / referenceWhiteNits);
    }
    for (size_t i = 0; i < encode.size(); ++i)
        encode[i] =
            (std::uint8_t) std::lround (255.0 * std::pow ((double) i / (double) (encode.size() - 1), 1.0 / 2.2));
}

void HdrToneMapper::mapRow (const std::uint16_t* rgb48, int width, std::uint8_t* bgra) const
{
    constexpr float white = (float) (peakNits / referenceWhiteNits);
    constexpr float whiteSquared = white * white;
    auto toneMap = [] (float x)
    {
        x = std::max (x, 0.0f);
        // An input equal to white maps to exactly 1, and brighter ones are cut there. With
        // negative values from the matrix raised to 0, the index into encode stays in range.
        return std::min (1.0f, x * (1.0f + x / whiteSquared) / (1.0f + x));
    };
    auto encodeLinear = [this] (float x) { return encode[(size_t) (x * (float) (encode.size() - 1) + 0.5f)]; };

    for (int x = 0; x < width; ++x, rgb48 += 3, bgra += 4)
    {
        // Dropping four bits fits the 4096 entries: 65535 becomes 4095, the last one.
        const auto r = linear[rgb48[0] >> 4], g = linear[rgb48[1] >> 4], b = linear[rgb48[2] >> 4];
        // BT.2020 to BT.709 primaries, in linear light.
        const auto r709 = 1.6605f * r - 0.5876f * g - 0.0728f * b;
        const auto g709 = -0.1246f * r + 1.1329f * g - 0.0083f * b;
        const auto b709 = -0.0182f * r - 0.1006f * g + 1.1187f * b;
        bgra[0] = encodeLinear (toneMap (b709));
        bgra[1] = encodeLinear (toneMap (g709));
        bgra[2] = encodeLinear (toneMap (r709));
        bgra[3] = 255;
    }
}
} // namespace video
