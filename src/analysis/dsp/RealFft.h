#pragma once

#include <memory>
#include <vector>

/** Double-precision real-to-complex Fourier transform of one length (FFmpeg's transform kit underneath).

    forward() uses the convention X[k] = sum x[n] e^(-2 pi i k n / length) and writes the real and imaginary
    parts of bins 0 … length / 2; backward() is its unscaled inverse, so backward after forward gives length
    times the input. One object per thread: the work buffers are members.
*/
class RealFft
{
public:
    /** length must be a positive multiple of 4 (std::invalid_argument otherwise). */
    explicit RealFft (int length);
    ~RealFft();

    RealFft (const RealFft&) = delete;
    RealFft& operator= (const RealFft&) = delete;

    int getLength() const noexcept { return length; }

    /** input: length values; real and imaginary: room for length / 2 + 1 values each. */
    void forward (const double* input, double* real, double* imaginary);

    /** real and imaginary: bins 0 … length / 2 of a Hermitian spectrum (the imaginary parts of bins 0 and
        length / 2 are ignored); output: length values, sum over k of X[k] e^(+2 pi i k n / length). */
    void backward (const double* real, const double* imaginary, double* output);

private:
    struct Context;

    int length;
    std::unique_ptr<Context> context;
};
