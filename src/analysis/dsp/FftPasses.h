#pragma once

/** The vector passes behind fftTransformOrdered (FftSetup.h).

    Every pass works on whole 4-float vectors: lane m carries the length-L transform of the samples
    with index 4q + m, so one pass advances four transforms at once. Passes read one buffer and
    write another (never the same one).

    Layouts between passes:
    - complex: element e is 8 floats, a vector of four real parts and a vector of four imaginary
      parts; a pass may instead read or write elements as four interleaved (re, im) points.
    - real: per lane, a half-complex spectrum of length K per sub-transform: value 0 is the real DC
      term, values 2k - 1 and 2k the real and imaginary part of bin k, and for even K value K - 1
      the real term of bin K / 2.
*/
class FftPasses
{
public:
    /** Floats of pass twiddles that one complex pass of the given radix needs after ns points. */
    static int complexTwiddleCount (int radix, int ns);

    /** Floats of pass twiddles that one real pass of the given radix needs after k points. */
    static int realTwiddleCount (int radix, int k);

    /** Fills the twiddles of one complex pass (cos, sin of -2 pi r k / (ns radix)). */
    static void makeComplexTwiddles (int radix, int ns, float* out);

    /** Fills the twiddles of one real pass (cos, sin of -2 pi r k / (k radix) for 0 < k < K / 2). */
    static void makeRealTwiddles (int radix, int k, float* out);

    /** Fills the finalize table of an N-point transform with vectorCount vector indices. */
    static void makeFinalizeTwiddles (int n, int vectorCount, float* out);

    /** One radix pass of the length-L complex transform: combines sub-transforms of ns points into
        sub-transforms of ns x radix points (sign -1 forward, +1 backward).
    */
    static void complexPass (int radix, int length, int ns, const float* in, float* out, const float* twiddles,
                             int sign, bool interleavedIn, bool interleavedOut);

    /** One forward radix pass of the length-L real transform (half-complex of k points to k x radix). */
    static void realForwardPass (int radix, int length, int k, const float* in, float* out, const float* twiddles);

    /** The inverse of realForwardPass, unscaled (splits half-complex of k x radix points into k). */
    static void realBackwardPass (int radix, int length, int k, const float* in, float* out, const float* twiddles);

    /** Combines the four lane spectra of a complex transform into natural order. */
    static void complexFinalize (int length, const float* in, float* out, const float* finalizeTwiddles);

    /** The inverse of complexFinalize, unscaled (natural order to four lane spectra). */
    static void complexPreprocess (int length, const float* in, float* out, const float* finalizeTwiddles);

    /** Combines the four half-complex lane spectra of a real transform into natural order. */
    static void realFinalize (int length, const float* in, float* out, const float* finalizeTwiddles);

    /** The inverse of realFinalize, unscaled. */
    static void realPreprocess (int length, const float* in, float* out, const float* finalizeTwiddles);
};
