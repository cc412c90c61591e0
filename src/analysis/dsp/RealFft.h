#pragma once

#include <memory>
#include <vector>

/** Double-precision real-to-complex Fourier transform of one length (FFmpeg's transform kit underneath).

    forward() uses the convention X[k] = sum x[n] e^(-2 pi i k n / length) and writes the real and imaginary
    parts of bins 0 … length / 2. One object per thread: the work buffers are members.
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

private:
    struct Context;

    int length;
    std::unique_ptr<Context> context;
};
