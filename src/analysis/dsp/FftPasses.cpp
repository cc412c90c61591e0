/*
 * Computes the building blocks of a mixed-radix FFT that runs four interleaved sub-transforms, one
 * per SIMD lane. Going forward, radix passes grow the lane transforms step by step to L points,
 * then a finalize step merges the lanes into one ordered spectrum of 4L points; going backward, a
 * preprocess step splits the spectrum into lanes before the passes run. Each step reads one buffer
 * and writes another, which must not overlap, and takes its cosine and sine table from the
 * matching make function. Nothing is normalised: forward then backward scales by the transform
 * size.
 */
#include "analysis/dsp/FftPasses.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

// GCC's generic vectors compile to SSE2 on x86-64 and to plain scalar code elsewhere, so one
// source serves both; four lanes are fixed by the transform's layout.
#if defined(__clang__)
#define LYREVALE_FFT_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shufflevector (a, b, i0, i1, i2, i3)
#else
#define LYREVALE_FFT_SHUFFLE(a, b, i0, i1, i2, i3) __builtin_shuffle (a, b, fftpasses_detail::IVec { i0, i1, i2, i3 })
#endif

// The radix loops must be unrolled so that their vectors stay in registers.
#define LYREVALE_FFT_UNROLL _Pragma ("GCC unroll 8")
#define LYREVALE_FFT_INLINE inline __attribute__ ((always_inline))

namespace fftpasses_detail
{
typedef float Vec __attribute__ ((vector_size (16)));
typedef int IVec __attribute__ ((vector_size (16)));

// memcpy allows any float address, which the mirrored accesses of the real finalize need: with L =
// 8 and i = 0 one of them starts at float 10.
LYREVALE_FFT_INLINE Vec load (const float* p)
{
    Vec v;
    std::memcpy (&v, p, sizeof (Vec));
    return v;
}

LYREVALE_FFT_INLINE void store (float* p, Vec v)
{
    std::memcpy (p, &v, sizeof (Vec));
}

LYREVALE_FFT_INLINE Vec splat (float x)
{
    return Vec { x, x, x, x };
}

LYREVALE_FFT_INLINE Vec reversed (Vec v)
{
    return LYREVALE_FFT_SHUFFLE (v, v, 3, 2, 1, 0);
}

// Afterwards lane c of row m holds the former lane m of row c. The finalize steps use this to put
// consecutive bins, instead of sub-transforms, into the lanes.
LYREVALE_FFT_INLINE void transpose (Vec (&v)[4])
{
    const Vec t0 = LYREVALE_FFT_SHUFFLE (v[0], v[1], 0, 4, 1, 5);
    const Vec t1 = LYREVALE_FFT_SHUFFLE (v[0], v[1], 2, 6, 3, 7);
    const Vec t2 = LYREVALE_FFT_SHUFFLE (v[2], v[3], 0, 4, 1, 5);
    const Vec t3 = LYREVALE_FFT_SHUFFLE (v[2], v[3], 2, 6, 3, 7);
    v[0] = LYREVALE_FFT_SHUFFLE (t0, t2, 0, 1, 4, 5);
    v[1] = LYREVALE_FFT_SHUFFLE (t0, t2, 2, 3, 6, 7);
    v[2] = LYREVALE_FFT_SHUFFLE (t1, t3, 0, 1, 4, 5);
    v[3] = LYREVALE_FFT_SHUFFLE (t1, t3, 2, 3, 6, 7);
}

/** Reads four (re, im) points from 8 floats into a real and an imaginary vector. */
LYREVALE_FFT_INLINE void loadInterleaved (const float* p, Vec& re, Vec& im)
{
    const Vec lo = load (p), hi = load (p + 4);
    re = LYREVALE_FFT_SHUFFLE (lo, hi, 0, 2, 4, 6);
    im = LYREVALE_FFT_SHUFFLE (lo, hi, 1, 3, 5, 7);
}

LYREVALE_FFT_INLINE void storeInterleaved (float* p, Vec re, Vec im)
{
    store (p, LYREVALE_FFT_SHUFFLE (re, im, 0, 4, 1, 5));
    store (p + 4, LYREVALE_FFT_SHUFFLE (re, im, 2, 6, 3, 7));
}

// Chooses at compile time between (re, im) pairs and the split layout of four reals followed by
// four imaginaries. An element takes 8 floats either way, so the passes index both alike.
template<bool Interleaved>
LYREVALE_FFT_INLINE void loadElement (const float* p, Vec& re, Vec& im)
{
    if constexpr (Interleaved)
    {
        loadInterleaved (p, re, im);
    }
    else
    {
        re = load (p);
        im = load (p + 4);
    }
}

template<bool Interleaved>
LYREVALE_FFT_INLINE void storeElement (float* p, Vec re, Vec im)
{
    if constexpr (Interleaved)
    {
        storeInterleaved (p, re, im);
    }
    else
    {
        store (p, re);
        store (p + 4, im);
    }
}

/** (re, im) times (c, s) in place. */
LYREVALE_FFT_INLINE void rotate (Vec& re, Vec& im, Vec c, Vec s)
{
    const Vec r = re * c - im * s;
    im = re * s + im * c;
    re = r;
}

/** In-place DFT of P complex vectors with the root exp(Sign 2 pi i / P). */
template<int P, int Sign>
LYREVALE_FFT_INLINE void dft (Vec* re, Vec* im)
{
    if constexpr (P == 2)
    {
        const Vec r = re[0] - re[1], i = im[0] - im[1];
        re[0] += re[1];
        im[0] += im[1];
        re[1] = r;
        im[1] = i;
    }
    else if constexpr (P == 3)
    {
        const Vec half = splat (0.5f), s = splat ((float) Sign * 0.866025403784438647f);
        const Vec ar = re[1] + re[2], ai = im[1] + im[2];
        const Vec br = s * (re[1] - re[2]), bi = s * (im[1] - im[2]);
        const Vec tr = re[0] - half * ar, ti = im[0] - half * ai;
        re[0] += ar;
        im[0] += ai;
        re[1] = tr - bi;
        im[1] = ti + br;
        re[2] = tr + bi;
        im[2] = ti - br;
    }
    else if constexpr (P == 4)
    {
        const Vec ar = re[0] + re[2], ai = im[0] + im[2];
        const Vec br = re[0] - re[2], bi = im[0] - im[2];
        const Vec cr = re[1] + re[3], ci = im[1] + im[3];
        const Vec dr = re[1] - re[3], di = im[1] - im[3];
        re[0] = ar + cr;
        im[0] = ai + ci;
        re[2] = ar - cr;
        im[2] = ai - ci;
        // Output 1 is b + Sign i d and output 3 is b - Sign i d. Multiplying by i only swaps the
        // parts and negates one: -i (dr + i di) = di - i dr.
        if constexpr (Sign < 0)
        {
            re[1] = br + di;
            im[1] = bi - dr;
            re[3] = br - di;
            im[3] = bi + dr;
        }
        else
        {
            re[1] = br - di;
            im[1] = bi + dr;
            re[3] = br + di;
            im[3] = bi - dr;
        }
    }
    else
    {
        static_assert (P == 5);
        // Cosines and sines of 72 and 144 degrees, the sines carrying the direction. Inputs 1 and
        // 4, like 2 and 3, have conjugate roots, so their sums need only the cosines and their
        // differences only the sines.
        const Vec c1 = splat (0.309016994374947424f), c2 = splat (-0.809016994374947424f);
        const Vec s1 = splat ((float) Sign * 0.951056516295153572f), s2 = splat ((float) Sign * 0.587785252292473129f);
        const Vec a1r = re[1] + re[4], a1i = im[1] + im[4], b1r = re[1] - re[4], b1i = im[1] - im[4];
        const Vec a2r = re[2] + re[3], a2i = im[2] + im[3], b2r = re[2] - re[3], b2i = im[2] - im[3];
        const Vec m1r = re[0] + c1 * a1r + c2 * a2r, m1i = im[0] + c1 * a1i + c2 * a2i;
        const Vec m2r = re[0] + c2 * a1r + c1 * a2r, m2i = im[0] + c2 * a1i + c1 * a2i;
        const Vec n1r = s1 * b1r + s2 * b2r, n1i = s1 * b1i + s2 * b2i;
        const Vec n2r = s2 * b1r - s1 * b2r, n2i = s2 * b1i - s1 * b2i;
        re[0] += a1r + a2r;
        im[0] += a1i + a2i;
        re[1] = m1r - n1i;
        im[1] = m1i + n1r;
        re[4] = m1r + n1i;
        im[4] = m1i - n1r;
        re[2] = m2r - n2i;
        im[2] = m2i + n2r;
        re[3] = m2r + n2i;
        im[3] = m2i - n2r;
    }
}

/** cos and sin of -pi r / P for r = 0 .. P - 1: the twiddles of the middle bin of a real pass. */
template<int P>
struct HalfTurnTwiddles
{
    float c[P], s[P];

    HalfTurnTwiddles()
    {
        for (int r = 0; r < P; ++r)
        {
            c[r] = (float) std::cos (-std::numbers::pi * r / P);
            s[r] = (float) std::sin (-std::numbers::pi * r / P);
        }
    }
};

template<int P>
const HalfTurnTwiddles<P>& halfTurnTwiddles()
{
    // Built on the first call for a radix and shared afterwards; C++ runs this initialisation once
    // even when several threads arrive together.
    static const HalfTurnTwiddles<P> table;
    return table;
}

// One Stockham pass: joins P transforms of ns points, whose elements lie stride apart, into one of
// ns x P points, written in order so that no reordering step is needed. With length 8, P = 4 and
// ns = 1, block 1 reads elements 1, 3, 5, 7 and writes 4 to 7. length must be a multiple of ns x
// P.
template<int P, int Sign, bool InterleavedIn, bool InterleavedOut>
void complexPassImpl (int length, int ns, const float* in, float* out, const float* twiddles)
{
    const int blocks = length / (ns * P);
    const int stride = length / P;
    for (int b = 0; b < blocks; ++b)
    {
        for (int k = 0; k < ns; ++k)
        {
            Vec re[P], im[P];
            LYREVALE_FFT_UNROLL
            for (int r = 0; r < P; ++r)
                loadElement<InterleavedIn> (in + 8 * (b * ns + k + r * stride), re[r], im[r]);

            // For k = 0 all twiddles are 1 and the rotation is skipped; the table still holds
            // them, which keeps the offset a plain multiple of k. The sines are stored for the
            // forward direction and negated for the backward one.
            if (k != 0)
            {
                const float* w = twiddles + 2 * (P - 1) * k;
                LYREVALE_FFT_UNROLL
                for (int r = 1; r < P; ++r)
                    rotate (re[r], im[r], splat (w[2 * r - 2]), splat (Sign < 0 ? w[2 * r - 1] : -w[2 * r - 1]));
            }

            dft<P, Sign> (re, im);
            LYREVALE_FFT_UNROLL
            for (int q = 0; q < P; ++q)
                storeElement<InterleavedOut> (out + 8 * (b * ns * P + q * ns + k), re[q], im[q]);
        }
    }
}

/** Calls function with the radix as a compile-time constant (a std::integral_constant). */
template<typename Function>
void withRadix (int radix, Function&& function)
{
    switch (radix)
    {
        case 2:
            function (std::integral_constant<int, 2>());
            break;
        case 3:
            function (std::integral_constant<int, 3>());
            break;
        case 4:
            function (std::integral_constant<int, 4>());
            break;
        case 5:
            function (std::integral_constant<int, 5>());
            break;
        default:
            jassertfalse; // setups hold no other radix
            break;
    }
}

template<int Sign, bool InterleavedIn, bool InterleavedOut>
void complexPassForRadix (int radix, int length, int ns, const float* in, float* out, const float* twiddles)
{
    withRadix (radix,
               [&] (auto p)
               {
                   constexpr int P = decltype (p)::value;
                   complexPassImpl<P, Sign, InterleavedIn, InterleavedOut> (length, ns, in, out, twiddles);
               });
}

// Real passes: one sub-transform of K points per lane and block lives at vector index block * K,
// its half-complex value i at + i. A forward pass combines the P sub-transforms whose blocks lie
// length / P apart into one of M = K P points; bin k0 + K q of the result comes from bin k0 of
// every input, and bins past M / 2 are stored as the conjugate of their mirror M - k.
template<int P>
void realForwardImpl (int length, int K, const float* in, float* out, const float* twiddles)
{
    const int M = K * P;
    const int blocks = length / M;
    const int stride = length / P;
    const auto& half = halfTurnTwiddles<P>();
    const Vec zero = splat (0.0f);

    for (int b = 0; b < blocks; ++b)
    {
        const float* src[P];
        LYREVALE_FFT_UNROLL
        for (int r = 0; r < P; ++r)
            src[r] = in + 4 * (b * K + r * stride);
        // Half-complex order for M = 8: value 0 is bin 0, values 1 and 2 are the real and
        // imaginary part of bin 1, and so on to bin 3, and value 7 is the real bin 4.
        float* dst = out + 4 * b * M;
        Vec re[P], im[P];

        // Bin 0 of each input is real, so outputs q and P - q are conjugates and only q up to P /
        // 2 is stored, as bin K q. For an even radix q = P / 2 is the real bin M / 2 in the last
        // slot.
        LYREVALE_FFT_UNROLL
        for (int r = 0; r < P; ++r)
        {
            re[r] = load (src[r]);
            im[r] = zero;
        }
        dft<P, -1> (re, im);
        store (dst, re[0]);
        LYREVALE_FFT_UNROLL
        for (int q = 1; 2 * q < P; ++q)
        {
            store (dst + 4 * (2 * K * q - 1), re[q]);
            store (dst + 4 * (2 * K * q), im[q]);
        }
        if constexpr (P % 2 == 0)
            store (dst + 4 * (M - 1), re[P / 2]);

        // Bins strictly between 0 and K / 2, so nothing for K = 1 or 2; the table starts at k0 =
        // 1. For K = 4 and P = 4, k0 = 1 yields bins 1, 5, 9 and 13 of 16, and the last two are
        // stored as bins 7 and 3 with negated imaginary parts.
        for (int k0 = 1; 2 * k0 < K; ++k0)
        {
            const float* w = twiddles + 2 * (P - 1) * (k0 - 1);
            re[0] = load (src[0] + 4 * (2 * k0 - 1));
            im[0] = load (src[0] + 4 * (2 * k0));
            LYREVALE_FFT_UNROLL
            for (int r = 1; r < P; ++r)
            {
                re[r] = load (src[r] + 4 * (2 * k0 - 1));
                im[r] = load (src[r] + 4 * (2 * k0));
                rotate (re[r], im[r], splat (w[2 * r - 2]), splat (w[2 * r - 1]));
            }
            dft<P, -1> (re, im);
            LYREVALE_FFT_UNROLL
            for (int q = 0; q < P; ++q)
            {
                const int k = k0 + K * q;
                // 2k cannot equal M here, because k0 is not a multiple of K / 2.
                if (2 * k < M)
                {
                    store (dst + 4 * (2 * k - 1), re[q]);
                    store (dst + 4 * (2 * k), im[q]);
                }
                else
                {
                    const int mirror = M - k;
                    store (dst + 4 * (2 * mirror - 1), re[q]);
                    store (dst + 4 * (2 * mirror), -im[q]);
                }
            }
        }

        // An even K leaves the real bin K / 2, whose twiddles exp(-pi i r / P) do not depend on K.
        // The outputs not stored are conjugates of the stored ones. With K = 2 and P = 3, q = 0
        // gives bin 1 and q = 1 gives bin 3 = M / 2, a single real value.
        if (K % 2 == 0)
        {
            LYREVALE_FFT_UNROLL
            for (int r = 0; r < P; ++r)
            {
                const Vec y = load (src[r] + 4 * (K - 1));
                re[r] = y * splat (half.c[r]);
                im[r] = y * splat (half.s[r]);
            }
            dft<P, -1> (re, im);
            LYREVALE_FFT_UNROLL
            for (int q = 0; 2 * q < P; ++q)
            {
                const int k = K / 2 + K * q;
                if (2 * k < M)
                {
                    store (dst + 4 * (2 * k - 1), re[q]);
                    store (dst + 4 * (2 * k), im[q]);
                }
                else if (2 * k == M)
                {
                    store (dst + 4 * (M - 1), re[q]);
                }
            }
        }
    }
}

/** Reads bin k of a half-complex spectrum of M points (any k in 0 .. M - 1). */
LYREVALE_FFT_INLINE void loadHalfComplexBin (const float* h, int M, int k, Vec& re, Vec& im)
{
    if (k == 0)
    {
        re = load (h);
        im = splat (0.0f);
    }
    else if (2 * k < M)
    {
        re = load (h + 4 * (2 * k - 1));
        im = load (h + 4 * (2 * k));
    }
    else if (2 * k == M)
    {
        re = load (h + 4 * (M - 1));
        im = splat (0.0f);
    }
    else
    {
        const int mirror = M - k;
        re = load (h + 4 * (2 * mirror - 1));
        im = -load (h + 4 * (2 * mirror));
    }
}

// Undoes realForwardImpl with the same table, leaving the values multiplied by P. The forward pass
// rotates and then transforms, so this one transforms with the opposite root and then rotates by
// the conjugate twiddles. It splits M points into P parts of K, so the passes must run in the
// reverse of the forward order.
template<int P>
void realBackwardImpl (int length, int K, const float* in, float* out, const float* twiddles)
{
    const int M = K * P;
    const int blocks = length / M;
    const int stride = length / P;
    const auto& half = halfTurnTwiddles<P>();

    for (int b = 0; b < blocks; ++b)
    {
        const float* src = in + 4 * b * M;
        float* dst[P];
        LYREVALE_FFT_UNROLL
        for (int r = 0; r < P; ++r)
            dst[r] = out + 4 * (b * K + r * stride);
        Vec re[P], im[P];

        LYREVALE_FFT_UNROLL
        for (int q = 0; q < P; ++q)
            loadHalfComplexBin (src, M, K * q, re[q], im[q]);
        dft<P, 1> (re, im);
        // The bins K q form a conjugate-symmetric set, so the results are real and im is dropped.
        LYREVALE_FFT_UNROLL
        for (int r = 0; r < P; ++r)
            store (dst[r], re[r]);

        for (int k0 = 1; 2 * k0 < K; ++k0)
        {
            const float* w = twiddles + 2 * (P - 1) * (k0 - 1);
            LYREVALE_FFT_UNROLL
            for (int q = 0; q < P; ++q)
                loadHalfComplexBin (src, M, k0 + K * q, re[q], im[q]);
            dft<P, 1> (re, im);
            store (dst[0] + 4 * (2 * k0 - 1), re[0]);
            store (dst[0] + 4 * (2 * k0), im[0]);
            LYREVALE_FFT_UNROLL
            for (int r = 1; r < P; ++r)
            {
                rotate (re[r], im[r], splat (w[2 * r - 2]), splat (-w[2 * r - 1]));
                store (dst[r] + 4 * (2 * k0 - 1), re[r]);
                store (dst[r] + 4 * (2 * k0), im[r]);
            }
        }

        if (K % 2 == 0)
        {
            LYREVALE_FFT_UNROLL
            for (int q = 0; q < P; ++q)
                loadHalfComplexBin (src, M, K / 2 + K * q, re[q], im[q]);
            dft<P, 1> (re, im);
            // (re + i im)(c - i s) has the real part re c + im s; the imaginary part is zero, as
            // the middle bin of a real sub-transform is real.
            LYREVALE_FFT_UNROLL
            for (int r = 0; r < P; ++r)
                store (dst[r] + 4 * (K - 1), re[r] * splat (half.c[r]) + im[r] * splat (half.s[r]));
        }
    }
}

// Here the lanes hold different bins and need different twiddles, so c and s are loaded as whole
// vectors instead of being splatted. Row 0 has the factor 1 and no table entry.
template<int Sign>
LYREVALE_FFT_INLINE void applyFinalizeTwiddles (Vec (&re)[4], Vec (&im)[4], const float* w)
{
    LYREVALE_FFT_UNROLL
    for (int m = 1; m < 4; ++m)
    {
        const Vec c = load (w + 8 * (m - 1)), s = load (w + 8 * (m - 1) + 4);
        rotate (re[m], im[m], c, Sign < 0 ? s : -s);
    }
}
} // namespace fftpasses_detail

int FftPasses::complexTwiddleCount (int radix, int ns)
{
    return 2 * (radix - 1) * ns;
}

// (k - 1) / 2 is the number of k0 with 0 < 2 k0 < k: 2 for k = 5, 1 for k = 4, 0 for k = 1 or 2.
int FftPasses::realTwiddleCount (int radix, int k)
{
    return 2 * (radix - 1) * ((k - 1) / 2);
}

// The order must match complexPassImpl, which looks for the pairs of k at float 2 (radix - 1) k:
// for radix 4 and ns = 4, k = 1 starts at float 6 with the angle -2 pi / 16.
void FftPasses::makeComplexTwiddles (int radix, int ns, float* out)
{
    for (int k = 0; k < ns; ++k)
    {
        for (int r = 1; r < radix; ++r)
        {
            const double angle = -2.0 * std::numbers::pi * (double) r * (double) k / ((double) ns * radix);
            *out++ = (float) std::cos (angle);
            *out++ = (float) std::sin (angle);
        }
    }
}

// Ordered like the complex table but without k0 = 0 and k / 2, which the real passes treat
// separately.
void FftPasses::makeRealTwiddles (int radix, int k, float* out)
{
    for (int k0 = 1; 2 * k0 < k; ++k0)
    {
        for (int r = 1; r < radix; ++r)
        {
            const double angle = -2.0 * std::numbers::pi * (double) r * (double) k0 / ((double) k * radix);
            *out++ = (float) std::cos (angle);
            *out++ = (float) std::sin (angle);
        }
    }
}

// Each group of four bins takes 24 floats: for j = 1 to 3, four cosines and then four sines. Bin 6
// with j = 2 has its cosine at float 34 and its sine at 38. vectorCount must cover the bins
// visited: length for the complex finalize, length / 2 for the real one.
void FftPasses::makeFinalizeTwiddles (int n, int vectorCount, float* out)
{
    // Angles in double precision: single-precision angles lose accuracy for long transforms.
    for (int k = 0; k < vectorCount; ++k)
    {
        const int i = k / 4, m = k % 4;
        for (int j = 1; j <= 3; ++j)
        {
            const double angle = -2.0 * std::numbers::pi * (double) j * (double) k / (double) n;
            out[(3 * i + j - 1) * 8 + m] = (float) std::cos (angle);
            out[(3 * i + j - 1) * 8 + 4 + m] = (float) std::sin (angle);
        }
    }
}

void FftPasses::complexPass (int radix, int length, int ns, const float* in, float* out, const float* twiddles,
                             int sign, bool interleavedIn, bool interleavedOut)
{
    using namespace fftpasses_detail;
    // Only the signal side can be interleaved: interleavedOut has no effect forward and
    // interleavedIn none backward. The spectrum side stays in the split layout that
    // complexFinalize reads and complexPreprocess writes.
    if (sign < 0)
    {
        if (interleavedIn)
            complexPassForRadix<-1, true, false> (radix, length, ns, in, out, twiddles);
        else
            complexPassForRadix<-1, false, false> (radix, length, ns, in, out, twiddles);
    }
    else
    {
        if (interleavedOut)
            complexPassForRadix<1, false, true> (radix, length, ns, in, out, twiddles);
        else
            complexPassForRadix<1, false, false> (radix, length, ns, in, out, twiddles);
    }
}

// k is the sub-transform length reached before this pass: 1 at first, then the product of the
// radices already done.
void FftPasses::realForwardPass (int radix, int length, int k, const float* in, float* out, const float* twiddles)
{
    using namespace fftpasses_detail;
    withRadix (radix, [&] (auto p) { realForwardImpl<decltype (p)::value> (length, k, in, out, twiddles); });
}

void FftPasses::realBackwardPass (int radix, int length, int k, const float* in, float* out, const float* twiddles)
{
    using namespace fftpasses_detail;
    withRadix (radix, [&] (auto p) { realBackwardImpl<decltype (p)::value> (length, k, in, out, twiddles); });
}

// Finalize: lane m of element k' holds bin k' of the m-th interleaved sub-transform Y_m. With
// N = 4L, X[k' + pL] = sum over m of exp(-2 pi i m k' / N) Y_m[k'] exp(-2 pi i m p / 4): a
// transpose puts four consecutive k' into the lanes, then a twiddled radix-4 step across m.
void FftPasses::complexFinalize (int length, const float* in, float* out, const float* finalizeTwiddles)
{
    using namespace fftpasses_detail;
    // Each round handles four bins, so length must be a multiple of 4. With length 8, round 1
    // writes bins 4 to 7, 12 to 15, 20 to 23 and 28 to 31.
    for (int i = 0; i < length / 4; ++i)
    {
        Vec re[4], im[4];
        LYREVALE_FFT_UNROLL
        for (int c = 0; c < 4; ++c)
        {
            re[c] = load (in + 8 * (4 * i + c));
            im[c] = load (in + 8 * (4 * i + c) + 4);
        }
        transpose (re);
        transpose (im);
        applyFinalizeTwiddles<-1> (re, im, finalizeTwiddles + 24 * i);
        dft<4, -1> (re, im);
        LYREVALE_FFT_UNROLL
        for (int p = 0; p < 4; ++p)
            storeInterleaved (out + 2 * (p * length + 4 * i), re[p], im[p]);
    }
}

// Undoes complexFinalize in the opposite order: butterfly across the quarters, conjugate twiddles,
// transpose back into lanes. The values come out four times as large.
void FftPasses::complexPreprocess (int length, const float* in, float* out, const float* finalizeTwiddles)
{
    using namespace fftpasses_detail;
    for (int i = 0; i < length / 4; ++i)
    {
        Vec re[4], im[4];
        LYREVALE_FFT_UNROLL
        for (int p = 0; p < 4; ++p)
            loadInterleaved (in + 2 * (p * length + 4 * i), re[p], im[p]);
        dft<4, 1> (re, im);
        applyFinalizeTwiddles<1> (re, im, finalizeTwiddles + 24 * i);
        transpose (re);
        transpose (im);
        LYREVALE_FFT_UNROLL
        for (int c = 0; c < 4; ++c)
        {
            store (out + 8 * (4 * i + c), re[c]);
            store (out + 8 * (4 * i + c) + 4, im[c]);
        }
    }
}

// The real finalize works like the complex one on bins k' = 0 .. L/2 - 1 of the half-complex
// lane spectra. Of the four results X[k' + pL] the last two lie above N/2 and are stored as the
// conjugates of X[2L - k'] and X[L - k'], which fills the upper half of each quarter backwards.
// Bin L/2 of the lane spectra (real) gives X[L/2] and X[3L/2] through its own small butterfly.
void FftPasses::realFinalize (int length, const float* in, float* out, const float* finalizeTwiddles)
{
    using namespace fftpasses_detail;
    const int L = length;
    // L must be a multiple of 8. For L = 8 the single round writes bins 0 to 3, 8 to 11, 5 to 8
    // and 13 to 16; bin 8 is written twice with the same value, and bins 4 and 12 are left for the
    // code after the loop.
    for (int i = 0; i < L / 8; ++i)
    {
        Vec re[4], im[4];
        LYREVALE_FFT_UNROLL
        for (int c = 0; c < 4; ++c)
        {
            const int k = 4 * i + c;
            if (k == 0)
            {
                re[c] = load (in);
                im[c] = splat (0.0f);
            }
            else
            {
                re[c] = load (in + 4 * (2 * k - 1));
                im[c] = load (in + 4 * (2 * k));
            }
        }
        transpose (re);
        transpose (im);
        applyFinalizeTwiddles<-1> (re, im, finalizeTwiddles + 24 * i);
        dft<4, -1> (re, im);

        storeInterleaved (out + 8 * i, re[0], im[0]);
        storeInterleaved (out + 2 * L + 8 * i, re[1], im[1]);
        // Result 3 gives bins L - k' in falling order, hence the reversal; the lowest of the four,
        // L - 4i - 3, starts at float 2L - 8i - 6.
        storeInterleaved (out + 2 * L - 8 * i - 6, reversed (re[3]), reversed (-im[3]));
        if (i > 0)
        {
            storeInterleaved (out + 4 * L - 8 * i - 6, reversed (re[2]), reversed (-im[2]));
        }
        else
        {
            // X[2L] is the Nyquist term, which the layout keeps in float 1.
            alignas (16) float upper[8];
            // Stored directly, the fourth pair would land two floats past the 4L floats of the
            // spectrum, so only three pairs are copied.
            storeInterleaved (upper, reversed (re[2]), reversed (-im[2]));
            std::memcpy (out + 4 * L - 6, upper, 6 * sizeof (float));
            // Must come after the store of result 0, which put the zero imaginary part of X[0]
            // into this float.
            out[1] = re[2][0];
        }
    }

    // The four lane values are real here and their twiddles are multiples of -45 degrees, whose
    // cosine is w. Results 2 and 3 would only be the conjugates of these two.
    const Vec y = load (in + 4 * (L - 1));
    const float w = 0.707106781186547524f;
    const float y0 = y[0], y1 = y[1], y2 = y[2], y3 = y[3];
    out[L] = y0 + w * (y1 - y3);
    out[L + 1] = -w * (y1 + y3) - y2;
    out[3 * L] = y0 - w * (y1 - y3);
    out[3 * L + 1] = -w * (y1 + y3) + y2;
}

// Undoes realFinalize, with values four times as large: it rebuilds the four results from the
// stored half spectrum, reversing and conjugating the mirrored ones, then applies the butterfly
// before the conjugate twiddles.
void FftPasses::realPreprocess (int length, const float* in, float* out, const float* finalizeTwiddles)
{
    using namespace fftpasses_detail;
    const int L = length;
    for (int i = 0; i < L / 8; ++i)
    {
        Vec re[4], im[4];
        loadInterleaved (in + 8 * i, re[0], im[0]);
        loadInterleaved (in + 2 * L + 8 * i, re[1], im[1]);
        loadInterleaved (in + 2 * L - 8 * i - 6, re[3], im[3]);
        if (i > 0)
        {
            loadInterleaved (in + 4 * L - 8 * i - 6, re[2], im[2]);
        }
        else
        {
            alignas (16) float upper[8];
            std::memcpy (upper, in + 4 * L - 6, 6 * sizeof (float));
            upper[6] = in[1];
            upper[7] = 0.0f;
            loadInterleaved (upper, re[2], im[2]);
            im[0][0] = 0.0f; // float 1 holds the Nyquist term, not an imaginary part of X[0]
        }
        re[2] = reversed (re[2]);
        im[2] = -reversed (im[2]);
        re[3] = reversed (re[3]);
        im[3] = -reversed (im[3]);

        dft<4, 1> (re, im);
        applyFinalizeTwiddles<1> (re, im, finalizeTwiddles + 24 * i);
        transpose (re);
        transpose (im);
        LYREVALE_FFT_UNROLL
        for (int c = 0; c < 4; ++c)
        {
            const int k = 4 * i + c;
            if (k == 0)
            {
                // Bin 0 of a lane spectrum is real, so its imaginary vector has no slot.
                store (out, re[c]);
            }
            else
            {
                store (out + 4 * (2 * k - 1), re[c]);
                store (out + 4 * (2 * k), im[c]);
            }
        }
    }

    const float ar = in[L], ai = in[L + 1], br = in[3 * L], bi = in[3 * L + 1];
    const float w2 = 2.0f * 0.707106781186547524f;
    // Each lane sums two bins and their conjugates, which doubles the real parts. Lane 1 turns the
    // bins by 45 and 135 degrees, giving w2 (ar - ai - br - bi).
    const Vec y { 2.0f * (ar + br), w2 * (ar - ai - br - bi), 2.0f * (bi - ai), -w2 * (ar + ai + bi - br) };
    store (out + 4 * (L - 1), y);
}

#undef LYREVALE_FFT_SHUFFLE
#undef LYREVALE_FFT_UNROLL
#undef LYREVALE_FFT_INLINE
