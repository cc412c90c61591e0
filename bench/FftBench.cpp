// The project's FFT against FFmpeg's av_tx, forward transforms of N = 512 ... 65536, real and complex.
#include "analysis/dsp/FftSetup.h"

#include <benchmark/benchmark.h>

// FFmpeg's headers are plain C without guards of their own; without this block the linker would
// look for C++ mangled names.
extern "C"
{
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

#include <cmath>

namespace fftbench_detail
{
void fillSignal (float* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        data[i] = (float) std::sin (0.01 * (double) i) + 0.25f * (float) std::cos (0.37 * (double) i);
}

void runOwn (benchmark::State& state, int kind)
{
    const int n = (int) state.range (0);
    FftSetupPtr setup (newFftSetup (n, kind));
    // A complex value takes two floats, so n = 512 needs 512 floats for a real transform and 1024
    // for a complex one.
    const size_t floats = kind == fftKindReal ? (size_t) n : 2 * (size_t) n;
    auto in = makeAlignedFloatBuffer (floats), out = makeAlignedFloatBuffer (floats),
         work = makeAlignedFloatBuffer (floats);
    fillSignal (in.get(), floats);

    for (auto _ : state)
    {
        fftTransformOrdered (setup.get(), in.get(), out.get(), work.get(), fftForward);
        benchmark::DoNotOptimize (out.get());
    }
    state.SetItemsProcessed (state.iterations());
}

void runAvTx (benchmark::State& state, AVTXType type)
{
    const int n = (int) state.range (0);
    AVTXContext* context = nullptr;
    av_tx_fn function = nullptr;
    const float scale = 1.0f;
    // The 0 after the type selects the forward direction. Nothing has been allocated yet, so the
    // error path can simply return.
    if (av_tx_init (&context, &function, type, 0, n, &scale, 0) < 0)
    {
        state.SkipWithError ("av_tx_init failed");
        return;
    }

    const bool isReal = type == AV_TX_FLOAT_RDFT;
    const size_t inFloats = isReal ? (size_t) n : 2 * (size_t) n;
    // av_malloc provides the alignment that av_tx expects when no unaligned flag is given.
    auto* in = static_cast<float*> (av_malloc (inFloats * sizeof (float)));
    // Room for either kind: a real transform yields n / 2 + 1 complex values, n + 2 floats, and a
    // complex one 2n floats.
    auto* out = static_cast<float*> (av_malloc ((2 * (size_t) n + 2) * sizeof (float)));
    fillSignal (in, inFloats);

    for (auto _ : state)
    {
        // The stride is in bytes and describes one input element: a float for real input, a pair
        // for complex input.
        function (context, out, in, isReal ? (ptrdiff_t) sizeof (float) : (ptrdiff_t) sizeof (AVComplexFloat));
        benchmark::DoNotOptimize (out);
    }
    // One item is one transform, as in runOwn, so the two rates compare directly.
    state.SetItemsProcessed (state.iterations());

    av_free (in);
    av_free (out);
    av_tx_uninit (&context);
}
} // namespace fftbench_detail

static void BM_FftRealOwn (benchmark::State& state)
{
    fftbench_detail::runOwn (state, fftKindReal);
}

static void BM_FftRealAvTx (benchmark::State& state)
{
    fftbench_detail::runAvTx (state, AV_TX_FLOAT_RDFT);
}

static void BM_FftComplexOwn (benchmark::State& state)
{
    fftbench_detail::runOwn (state, fftKindComplex);
}

static void BM_FftComplexAvTx (benchmark::State& state)
{
    fftbench_detail::runAvTx (state, AV_TX_FLOAT_FFT);
}

// Doubling gives eight sizes, 512 to 65536; all four benchmarks must use the same range for their
// rows to pair up.
BENCHMARK (BM_FftRealOwn)->RangeMultiplier (2)->Range (512, 65536);
BENCHMARK (BM_FftRealAvTx)->RangeMultiplier (2)->Range (512, 65536);
BENCHMARK (BM_FftComplexOwn)->RangeMultiplier (2)->Range (512, 65536);
BENCHMARK (BM_FftComplexAvTx)->RangeMultiplier (2)->Range (512, 65536);
