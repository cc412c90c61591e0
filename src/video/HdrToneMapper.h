#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace video
{
/** Turns HDR pictures (PQ or HLG, BT.2020 primaries) into SDR BT.709 pixels for the frame image:
    the transfer function to linear light, with HDR reference white (203 cd/m²) as SDR white, the
    BT.2020 to BT.709 primaries in linear light, an extended Reinhard curve that rolls the highlights
    up to the content's peak (1000 cd/m²) off into white, and a 2.2 gamma.

    Stateless after construction; any thread.
*/
class HdrToneMapper
{
public:
    enum class Transfer
    {
        pq,
        hlg
    };

    explicit HdrToneMapper (Transfer transfer);

    /** Display light in cd/m² of a PQ (SMPTE ST 2084) code value from 0 to 1. */
    static double pqToNits (double code);
    /** Display light in cd/m² of an HLG code value from 0 to 1 on a 1000 cd/m² display. */
    static double hlgToNits (double code);

    /** One row: 16-bit RGB code values (full range, BT.2020) to 8-bit BGRA, alpha 255. */
    void mapRow (const std::uint16_t* rgb48, int width, std::uint8_t* bgra) const;

    static constexpr double referenceWhiteNits = 203.0;
    static constexpr double peakNits = 1000.0;

private:
    std::vector<float> linear;             // 4096 code steps to linear light, 1 = SDR white
    std::array<std::uint8_t, 4096> encode; // linear light 0 … 1 in 4096 steps to 8-bit gamma
};
} // namespace video
