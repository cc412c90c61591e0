/*
 * Wraps FFmpeg's real transform in both directions for one fixed length. The constructor prepares
 * both transforms and two aligned buffers, one for real samples and one for complex bins. Each
 * call copies the caller's data into one buffer, transforms it into the other and copies the
 * result out. Both directions share these buffers, so calls on one object must not overlap.
 */
#include "analysis/dsp/RealFft.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <stdexcept>

extern "C"
{
#include <libavutil/mem.h>
#include <libavutil/tx.h>
}

// Owns the FFmpeg handles and buffers. They start as null, which the release functions accept, so
// if the constructor throws halfway, destroying this member frees whatever had been obtained by
// then.
struct RealFft::Context
{
    AVTXContext* transform = nullptr;
    av_tx_fn run = nullptr;
    AVTXContext* inverseTransform = nullptr;
    av_tx_fn runInverse = nullptr;
    double* input = nullptr;
    AVComplexDouble* output = nullptr;

    ~Context()
    {
        av_tx_uninit (&transform);
        av_tx_uninit (&inverseTransform);
        av_freep (&input);
        av_freep (&output);
    }
};

RealFft::RealFft (int lengthToUse)
    : length (lengthToUse)
    , context (std::make_unique<Context>())
{
    // The kit's real transform gives wrong bins for lengths whose half is odd (2, 30, …).
    if (length < 4 || length % 4 != 0)
        throw std::invalid_argument ("The Fourier transform length must be a multiple of 4, not " +
                                     std::to_string (length));

    // Passed by untyped pointer, so it must be a double to match the double-precision transform.
    // The value 1 leaves both directions unscaled.
    double scale = 1.0;
    if (av_tx_init (&context->transform, &context->run, AV_TX_DOUBLE_RDFT, 0, length, &scale, 0) < 0 ||
        av_tx_init (&context->inverseTransform, &context->runInverse, AV_TX_DOUBLE_RDFT, 1, length, &scale, 0) < 0)
        throw std::runtime_error ("The Fourier transform could not be set up for length " + std::to_string (length));

    // The kit wants buffers aligned for its vector code, which av_malloc guarantees.
    context->input = static_cast<double*> (av_malloc (sizeof (double) * (size_t) length));
    // Real input has a mirrored conjugate spectrum, so length / 2 + 1 bins suffice: 5 for length
    // 8.
    context->output = static_cast<AVComplexDouble*> (av_malloc (sizeof (AVComplexDouble) * (size_t) (length / 2 + 1)));

    if (context->input == nullptr || context->output == nullptr)
        throw std::bad_alloc();
}

// Defined here because deleting the context needs the complete Context type, which the header only
// declares.
RealFft::~RealFft() = default;

void RealFft::forward (const double* input, double* real, double* imaginary)
{
    // Copying into the aligned buffer means the caller's array needs no special alignment.
    std::copy (input, input + length, context->input);
    context->run (context->transform, context->output, context->input, sizeof (double));

    for (int k = 0; k <= length / 2; ++k)
    {
        real[k] = context->output[k].re;
        imaginary[k] = context->output[k].im;
    }

    // The kit leaves the imaginary parts of the two purely real bins unwritten.
    imaginary[0] = 0.0;
    imaginary[length / 2] = 0.0;
}

void RealFft::backward (const double* real, const double* imaginary, double* output)
{
    for (int k = 0; k <= length / 2; ++k)
    {
        context->output[k].re = real[k];
        context->output[k].im = imaginary[k];
    }
    // Must follow the loop, which copies whatever imaginary parts the caller passed for these two
    // bins.
    context->output[0].im = 0.0;
    context->output[length / 2].im = 0.0;

    // The inverse overwrites its input, which is this object's own bin buffer.
    context->runInverse (context->inverseTransform, context->input, context->output, sizeof (AVComplexDouble));
    // No division by the length happens here: 1, 0, 0, 0 sent forward and back at length 4 returns
    // as 4, 0, 0, 0.
    std::copy (context->input, context->input + length, output);
}
