#pragma once

#include <cstddef>
#include <memory>

/** Kinds and directions of the single-precision FFT. */
constexpr int fftKindReal = 0;
constexpr int fftKindComplex = 1;
constexpr int fftForward = 0;
constexpr int fftBackward = 1;

/** The plan of one single-precision FFT length and kind, built for 4-float SIMD vectors.

    The N-point transform runs as four interleaved length-N/4 transforms, one per vector lane,
    followed by a radix-4 step that combines the four lane spectra. A setup is immutable once
    made, so any number of threads may transform with it at once, each with its own buffers.

    Spectra are exchanged in natural order:
    - complex (2N floats): point k at floats 2k (real) and 2k + 1 (imaginary);
    - real (N floats): float 0 = X[0], float 1 = X[N/2] (both real), floats 2k and 2k + 1 = X[k]
      for k = 1 .. N/2 - 1.
    Forward uses exp(-2 pi i k n / N), backward exp(+2 pi i k n / N); neither scales, so a forward
    then backward transform returns N times the input.
*/
struct FftSetup
{
    int n = 0;           // transform length: real samples or complex points
    int vectorCount = 0; // (N / 2) / 4 for real, N / 4 for complex
    int factors[15] {};  // [0] = N / 4, [1] = factor count f, [2 .. f + 1] = radices in pass order
    int kind = fftKindReal;
    float* data = nullptr;             // one aligned block holding both twiddle tables
    float* finalizeTwiddles = nullptr; // 6 floats per vector index: cos and sin vectors for j = 1, 2, 3
    float* passTwiddles = nullptr;     // per-pass twiddles of the length-N/4 transforms
};

/** A new setup for N points of the given kind, or nullptr when N is not supported: a real
    transform needs a positive multiple of 32, a complex one a positive multiple of 16, and N / 4
    must have no prime factor above 5. Also nullptr when memory runs out.
*/
FftSetup* newFftSetup (int N, int kind);

/** Frees a setup made by newFftSetup; nullptr is ignored. */
void destroyFftSetup (FftSetup* setup);

/** Transforms input into output in natural order (direction fftForward or fftBackward).

    Buffers hold N floats (real) or 2N floats (complex) and are 16-byte aligned. Input and output
    may be the same buffer; the input is otherwise left as it was. work, when given, is a distinct
    buffer of the same size; without it short transforms use scratch on the stack and long ones
    take scratch from the heap for the call, so callers that transform long blocks repeatedly
    should pass a work area.
*/
void fftTransformOrdered (const FftSetup* setup, const float* input, float* output, float* work, int direction);

/** A block of at least the given size whose address is a multiple of 64, or nullptr when the
    allocator fails. Release it with alignedFree, never with free.
*/
void* alignedMalloc (size_t bytes);

/** Releases a block from alignedMalloc; nullptr is ignored. */
void alignedFree (void* p);

/** Owning handle of a setup, for C++ callers. */
struct FftSetupDeleter
{
    void operator() (FftSetup* setup) const noexcept { destroyFftSetup (setup); }
};
using FftSetupPtr = std::unique_ptr<FftSetup, FftSetupDeleter>;

/** Owning handle of an alignedMalloc block. */
struct AlignedFreeDeleter
{
    void operator() (void* p) const noexcept { alignedFree (p); }
};
using AlignedFloatBuffer = std::unique_ptr<float[], AlignedFreeDeleter>;

/** A 64-byte aligned buffer of count floats, all zero; empty when memory runs out. */
AlignedFloatBuffer makeAlignedFloatBuffer (size_t count);
