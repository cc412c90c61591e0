// Compiled with floating-point contraction off (see src/CMakeLists.txt): the table's digest is
// fixed, so every product and sum here must round as written, with no fused multiply-add.
#include "stems/StemDspCoefficients.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cfloat>
#include <cmath>

namespace detail::stemdsp
{
/** The periodic Hann window of 4096 points in single precision, in one of two faithful roundings:
    the cosine form for "p1" and the squared-sine form for "p2", each computed in double precision.
*/
std::vector<float> storedAnalysisWindow (bool profile2)
{
    constexpr int n = 4096;
    std::vector<float> window (n);
    for (int i = 0; i < n; ++i)
    {
        if (profile2)
        {
            const double s = std::sin (3.141592653589793 * i / n);
            window[(size_t) i] = (float) (s * s);
        }
        else
        {
            window[(size_t) i] = (float) (0.5 * (1.0 - std::cos (6.283185307179586 * i / n)));
        }
    }
    return window;
}
} // namespace detail::stemdsp

std::vector<float> generateCoefficientTable (bool profile2)
{
    using namespace stemdsp;
    std::vector<float> table ((size_t) coefficientCount, 0.0f);

    const auto window = detail::stemdsp::storedAnalysisWindow (profile2);
    std::copy (window.begin(), window.end(), table.begin() + featureWindowOffset);

    constexpr float synthesisScale = 1.22070305e-4f;
    std::vector<float> squared (2048);
    for (size_t k = 0; k < 2048; ++k)
    {
        const float w = window[2 * k];
        table[(size_t) maskWindowOffset + k] = w;
        table[(size_t) synthesisWindowOffset + k] = w * synthesisScale;
        squared[k] = w * w;
    }

    float* envelope = table.data() + envelopeOffset;
    for (int frame = 689; frame >= 0; --frame)
        for (size_t k = 0; k < 2048; ++k)
            envelope[(size_t) frame * 512 + k] += squared[k];

    for (int i = 0; i < envelopeLength; ++i)
    {
        volatile float v = envelope[i];
        if (v <= FLT_MIN)
            v = 1.0f;
        if (profile2)
        {
            volatile float reciprocal = 1.0f / v;
            v = 1.0f / reciprocal;
        }
        envelope[i] = v;
    }
    return table;
}

std::string coefficientTableDigest (const std::vector<float>& table)
{
    static_assert (sizeof (float) == 4);
    // The table is hashed as little-endian bytes; every platform the program builds for is.
    static_assert (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    return juce::SHA256 (table.data(), table.size() * sizeof (float)).toHexString().toLowerCase().toStdString();
}

std::string expectedCoefficientDigest (bool profile2)
{
    return profile2 ? "33f77a1b27c10e022f5b6d8da79a5730216a307428920bff125fe8547dd033e9"
                    : "fd4cf7f88db0b535440a8410accfaff9564e373e169f5049a21558c6db036eec";
}
