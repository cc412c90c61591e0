#pragma once

#include <string>
#include <vector>

/*  The coefficient table of the stem engine's processor DSP (QuillonCpuDsp), 363,008 floats:
      [0, 4096)       the analysis window W of the 4096-point feature transform;
      [4096, 6144)    the analysis window of the 2048-point mask transform, W[2k];
      [6144, 8192)    the synthesis window, W[2k] times the largest float below 1 / 8192;
      [8192, 363008)  the overlap-add envelope over the 354,816 accumulation positions (no zero).
    Profile "p2" differs from "p1" in the rounding of W and stores the envelope as 1 / (1 / v).
*/
namespace stemdsp
{
constexpr int coefficientCount = 363008;
constexpr int featureWindowOffset = 0;
constexpr int maskWindowOffset = 4096;
constexpr int synthesisWindowOffset = 6144;
constexpr int envelopeOffset = 8192;
constexpr int envelopeLength = 354816;
} // namespace stemdsp

/** The table of profile "p2" (profile2 true) or "p1". */
std::vector<float> generateCoefficientTable (bool profile2);

/** The SHA-256 digest of the table's bytes (the floats in memory order, little-endian) as 64
    lower-case hexadecimal characters.
*/
std::string coefficientTableDigest (const std::vector<float>& table);

/** The digest the DSP expects of the generated table of a profile. A build whose floating-point
    arithmetic gives another table is refused at model load rather than separating with it.
*/
std::string expectedCoefficientDigest (bool profile2);
