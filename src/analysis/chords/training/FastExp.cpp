/*
 * Replaces arrays of doubles by their exponentials, in place, with routines that trade accuracy
 * for speed. Apart from expExact, they split x into n times ln 2 plus a small rest r, approximate
 * e^r by a polynomial or a quotient, and multiply by 2^n built directly from bits. The variants
 * differ in the polynomial's degree and coefficients, in how n is rounded and in whether values
 * are handled in pairs. A benchmark runs a table of them on the same input and measures time and
 * error against the first entry, and a small reader loads test values from text.
 */
#include "analysis/chords/training/FastExp.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdlib>
#include <ctime>

#if defined(__SSE2__)
    #include <emmintrin.h>
#endif

namespace fast_exp_detail
{
// 1 / ln 2, which turns x into a count of doublings.
constexpr double log2e = 1.4426950408889634;
// ln 2 in two parts. The high part is 22713 / 32768, short enough that its product with any n in
// range is exact; the low part supplies the remaining digits.
constexpr double ln2High = 0.693145751953125;
constexpr double ln2Low = 1.4286068203094173e-6;
// Close to the logarithms of the largest double and the smallest normal double. The four-wide
// members clamp to these limits; the scalar ones do not.
constexpr double clampHigh = 709.782712893384;
constexpr double clampLow = -708.3964185322641;

// Coefficients, highest power first; the last is the constant term.
constexpr std::array<double, 6> F5 { 0.011852682313089894, 0.038741201135607035, 0.16775408658617866,
                                     0.49981934577169207,  1.0000109239645394,   0.9999998931108273 };
constexpr std::array<double, 8> F7 { 0.0002817703370188377, 0.0012890480764261416, 0.008393761738026546,
                                     0.04164663935136387,   0.16667025104576205,   0.4999996858821183,
                                     1.0000000104716902,    0.9999999999427523 };
constexpr std::array<double, 10> F9 { 3.909978792034616e-06, 2.299608440919943e-05, 0.00019993049840947406,
                                      0.0013881267455158643, 0.008333568840982958,  0.04166662250420108,
                                      0.16666667141432054,   0.49999999974109943,   1.000000000005473,
                                      0.9999999999999809 };
constexpr std::array<double, 12> F11 { 3.552462518547823e-08, 2.55353685193065e-07,   2.777505628012953e-06,
                                       2.4786889339319994e-05, 0.00019841921398563788, 0.0013888869684178658,
                                       0.008333333705200988,   0.04166666662108081,    0.1666666666699608,
                                       0.4999999999998771,     1.0000000000000018,     1.0 };
constexpr std::array<double, 14> F13 { 2.276293252915046e-10,  1.9336722447163635e-09, 2.5254392762981022e-08,
                                       2.7540144801860635e-07, 2.7558314705322056e-06, 2.4801546952196267e-05,
                                       0.00019841270990791457, 0.0013888888866101924,  0.008333333333639599,
                                       0.04166666666664002,    0.16666666666666805,    0.49999999999999994,
                                       1.0,                    1.0 };
// The R sets go with n rounded to nearest, where r lies within about -0.347..0.347; the F sets
// above go with n rounded down, where r runs from 0 to about 0.693. They are not interchangeable.
// The coefficients differ slightly from 1/k!, so expNearest5 turns 0 into 1.0000006833767805 and
// not exactly 1.
constexpr std::array<double, 6> R5 { 0.00843303738444731, 0.042190206834736635, 0.16665184176328485,
                                     0.4999508351349606,  1.0000005857101455,   1.0000006833767605 };
constexpr std::array<double, 8> R7 { 0.00020014161081891222, 0.0014013381151872482, 0.008332965469359405,
                                     0.04166471896964041,    0.16666669643969095,   0.5000000974462152,
                                     0.9999999993230679,     0.9999999992384301 };
constexpr std::array<double, 10> R9 { 2.774578837584018e-06, 2.4974359052778718e-05, 0.0001984074905386225,
                                      0.001388851055920788,  0.00833333397236418,    0.041666670046343175,
                                      0.1666666666340137,    0.49999999989435323,    1.0000000000004803,
                                      1.0000000000005282 };
constexpr std::array<double, 12> R11 { 2.5192986895855898e-08, 2.7714302972476473e-07, 2.755684083399312e-06,
                                       2.4801145402759947e-05, 0.00019841270628431356, 0.0013888889461967301,
                                       0.008333333332696062,   0.04166666666330793,    0.1666666666666891,
                                       0.5000000000000719,     0.9999999999999998,     0.9999999999999998 };
constexpr std::array<double, 14> R13 { 1.6135684899175739e-10, 2.0977350242972074e-09, 2.5051799797348735e-08,
                                       2.755697317790547e-07,  2.7557319860870868e-06, 2.480158789165693e-05,
                                       0.00019841269840560215, 0.0013888888888372464,  0.008333333333333743,
                                       0.041666666666668815,   0.16666666666666666,    0.49999999999999994,
                                       1.0,                    1.0 };

// The plain series coefficients 1/k!, stored highest power first as horner expects: degree 5 gives
// 1/120, 1/24, 1/6, 1/2, 1, 1.
template <size_t degree>
constexpr std::array<double, degree + 1> taylor()
{
    std::array<double, degree + 1> c {};
    double factorial = 1.0;
    for (size_t k = 0; k <= degree; ++k)
    {
        if (k > 0)
            factorial *= (double) k;
        c[degree - k] = 1.0 / factorial;
    }
    return c;
}

// Evaluates a polynomial of degree N - 1 from the highest power down, with one multiplication and
// one addition for each further coefficient.
template <size_t N>
inline double horner (const std::array<double, N>& c, double r)
{
    double p = c[0];
    for (size_t i = 1; i < N; ++i)
        p = p * r + c[i];
    return p;
}

/** n of the reduction: t truncated towards zero, minus 1 for a negative t. */
inline int reduce (double x, bool nearest)
{
    double t = x * log2e;
    // Adding one half before rounding down selects the nearest whole number, which centres r on
    // zero.
    if (nearest)
        t += 0.5;
    t = std::clamp (t, -2.0e9, 2.0e9); // keeps the conversion defined for inputs out of range
    int n = (int) t;
    // Truncation moves negative values up, so one is taken off to round down. For x = -1, t is
    // -1.4427, which truncates to -1 and becomes n = -2, leaving r = 0.3863.
    if (t < 0.0)
        --n;
    return n;
}

/** 2^n built in the exponent field (n + 1023 taken to 11 bits). */
inline double powerOfTwo (int n)
{
    // n must lie in -1022..1023 for a normal result. For n = -1 the field holds 1022, which is
    // 0.5.
    return std::bit_cast<double> ((uint64_t) ((n + 1023) & 0x7ff) << 52);
}

template <size_t N>
inline double approximate (double x, const std::array<double, N>& c, bool nearest)
{
    const int n = reduce (x, nearest);
    // The exact high product is subtracted first, so the cancellation loses no digits, and the low
    // part then corrects the rest. For x = 1 rounded down, n is 1 and r is 0.30685; e^r is
    // 1.35914, and doubling it gives 2.71828.
    const double r = x - n * ln2High - n * ln2Low;
    return horner (c, r) * powerOfTwo (n);
}

// Writes exactly count values, so unlike simdMember it needs no padding. Inputs are not clamped
// and must keep n within the range of powerOfTwo.
template <size_t N>
void scalarMember (double* values, int count, const std::array<double, N>& c, bool nearest)
{
    for (int i = 0; i < count; ++i)
        values[i] = approximate (values[i], c, nearest);
}

#if defined(__SSE2__)
// The same calculation as approximate with n rounded down, for two neighbouring values that need
// no alignment.
template <size_t N>
inline void simdPair (double* values, const std::array<double, N>& c)
{
    __m128d x = _mm_loadu_pd (values);
    // Clamping comes first because the conversion to 32-bit integers below needs t in range.
    x = _mm_max_pd (_mm_min_pd (x, _mm_set1_pd (clampHigh)), _mm_set1_pd (clampLow));

    const __m128d t = _mm_mul_pd (x, _mm_set1_pd (log2e));
    const __m128d truncated = _mm_cvtepi32_pd (_mm_cvttpd_epi32 (t));
    // The comparison yields a mask of all ones or all zeros; combined with 1.0 it subtracts 1 in
    // the negative lanes alone, which does the work of the branch in reduce.
    const __m128d negative = _mm_cmplt_pd (t, _mm_setzero_pd());
    const __m128d n = _mm_sub_pd (truncated, _mm_and_pd (negative, _mm_set1_pd (1.0)));

    const __m128d r = _mm_sub_pd (_mm_sub_pd (x, _mm_mul_pd (n, _mm_set1_pd (ln2High))),
                                  _mm_mul_pd (n, _mm_set1_pd (ln2Low)));
    __m128d p = _mm_set1_pd (c[0]);
    for (size_t i = 1; i < N; ++i)
        p = _mm_add_pd (_mm_mul_pd (p, r), _mm_set1_pd (c[i]));

    // n is already whole, so this conversion is exact. Clamping keeps the biased exponent from
    // going negative, so interleaving with zeros widens it to 64 bits correctly before the shift
    // into the exponent field.
    const __m128i biased = _mm_add_epi32 (_mm_cvttpd_epi32 (n), _mm_set1_epi32 (1023));
    const __m128i exponent = _mm_slli_epi64 (_mm_unpacklo_epi32 (biased, _mm_setzero_si128()), 52);
    _mm_storeu_pd (values, _mm_mul_pd (p, _mm_castsi128_pd (exponent)));
}

// Works in groups of four, so the array must have room up to the next multiple of four: a count of
// 5 reads and overwrites 8 values.
template <size_t N>
void simdMember (double* values, int count, const std::array<double, N>& c)
{
    for (int i = 0; i < count; i += 4)
    {
        simdPair (values + i, c);
        simdPair (values + i + 2, c);
    }
}
#else
template <size_t N>
void simdMember (double* values, int count, const std::array<double, N>& c)
{
    // Keeps the padding rule of the SSE2 version, so callers see the same writes on every
    // platform: (5 + 3) / 4 * 4 = 8.
    const int padded = (count + 3) / 4 * 4;
    for (int i = 0; i < padded; ++i)
        values[i] = approximate (std::clamp (values[i], clampLow, clampHigh), c, false);
}
#endif
} // namespace fast_exp_detail

using namespace fast_exp_detail;

// The number in a name is the polynomial's degree. These four need an array padded to a multiple
// of four.
void expSimd5 (double* v, int count) { simdMember (v, count, F5); }
void expSimd7 (double* v, int count) { simdMember (v, count, F7); }
void expSimd9 (double* v, int count) { simdMember (v, count, F9); }
void expSimd11 (double* v, int count) { simdMember (v, count, F11); }

// The same F coefficients one value at a time, without clamping or padding.
void expScalar5 (double* v, int count) { scalarMember (v, count, F5, false); }
void expScalar7 (double* v, int count) { scalarMember (v, count, F7, false); }
void expScalar9 (double* v, int count) { scalarMember (v, count, F9, false); }
void expScalar11 (double* v, int count) { scalarMember (v, count, F11, false); }
void expScalar13 (double* v, int count) { scalarMember (v, count, F13, false); }

// Rounding to nearest halves the largest magnitude of r, and these calls pair it with the R
// coefficients made for that interval.
void expNearest5 (double* v, int count) { scalarMember (v, count, R5, true); }
void expNearest7 (double* v, int count) { scalarMember (v, count, R7, true); }
void expNearest9 (double* v, int count) { scalarMember (v, count, R9, true); }
void expNearest11 (double* v, int count) { scalarMember (v, count, R11, true); }
void expNearest13 (double* v, int count) { scalarMember (v, count, R13, true); }

// The series is most accurate near zero, so it is used with the centred r as well.
void expTaylor5 (double* v, int count) { scalarMember (v, count, taylor<5>(), true); }
void expTaylor7 (double* v, int count) { scalarMember (v, count, taylor<7>(), true); }
void expTaylor9 (double* v, int count) { scalarMember (v, count, taylor<9>(), true); }
void expTaylor11 (double* v, int count) { scalarMember (v, count, taylor<11>(), true); }
void expTaylor13 (double* v, int count) { scalarMember (v, count, taylor<13>(), true); }

void expRational (double* values, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const double x = values[i];
        const int n = reduce (x, true);
        const double r = x - n * ln2High - n * ln2Low;
        const double z = r * r;
        // p is odd and q even in r, and the result below equals (q + p) / (q - p). Changing the
        // sign of r therefore gives the reciprocal, as e^-r requires; r = 0 gives p = 0, q = 2 and
        // exactly 1.
        const double p = r * ((0.00012617719307481058 * z + 0.030299440770744195) * z + 1.0);
        const double q = ((3.0019850513866446e-06 * z + 0.002524483403496841) * z + 0.22726554820815503) * z + 2.0;
        values[i] = (1.0 + 2.0 * p / (q - p)) * powerOfTwo (n);
    }
}

// The library function in the same signature, so it can stand in a benchmark table beside the
// approximations.
void expExact (double* values, int count)
{
    for (int i = 0; i < count; ++i)
        values[i] = std::exp (values[i]);
}

void benchmarkExpVariants (std::vector<ExpVariant>& table, const double* input, int count)
{
    // The table ends at its first entry without a function; that entry and those after it are left
    // untouched.
    const auto end = std::find_if (table.begin(), table.end(), [] (const ExpVariant& v) { return v.function == nullptr; });
    if (end == table.begin())
        return;

    // All buffers are filled before any timing starts, so allocation and copying do not count
    // towards the ticks.
    for (auto it = table.begin(); it != end; ++it)
    {
        // Padded to whole groups of four, which the four-wide members write.
        it->buffer.assign ((size_t) (count + 3) / 4 * 4, 0.0);
        std::copy (input, input + count, it->buffer.begin());
    }

    for (auto it = table.begin(); it != end; ++it)
    {
        const auto start = std::clock();
        it->function (it->buffer.data(), count);
        // Processor time in units of std::clock, so a short input may well measure 0.
        it->ticks = (int32_t) (std::clock() - start);
    }

    // The first entry's results are the reference for all, itself included, so the most exact
    // function belongs there. Every variant must have run before this loop.
    const auto& reference = table.front().buffer;
    for (auto it = table.begin(); it != end; ++it)
    {
        double sumOfSquares = 0.0;
        it->maxError = 0.0;
        for (int i = 0; i < count; ++i)
        {
            // Relative error; the division needs no absolute value because exponentials are not
            // negative.
            const double rel = std::abs (it->buffer[(size_t) i] - reference[(size_t) i]) / reference[(size_t) i];
            it->maxError = std::max (it->maxError, rel);
            sumOfSquares += rel * rel;
        }
        it->rmsError = count > 0 ? std::sqrt (sumOfSquares / count) : 0.0;
    }
}

// Takes one number from each line and sets count to match. A line without a leading number counts
// as 0, and a line longer than 1022 characters is read in pieces that each add a value. The result
// is not padded to a multiple of four, which the four-wide members need; benchmarkExpVariants
// copies it into padded buffers.
std::vector<double> readValues (std::FILE* stream, int& count)
{
    std::vector<double> values;
    char line[1024];
    while (std::fgets (line, 1023, stream) != nullptr)
        values.push_back (std::atof (line));
    count = (int) values.size();
    return values;
}
