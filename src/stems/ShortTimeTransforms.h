#pragma once

#include <complex>
#include <string>
#include <vector>

/*  Spectral building blocks of the separation code: analysis windows and a short-time Fourier
    transform with centring and mirrored padding, and its inverse with overlap-add. All are pure
    functions, safe on any thread.
*/

/** A window of N floats: "hann" (periodic), "hamming", "bartlett" or "rectangle"; any other name
    gives all zeros, and N of 0 or less an empty window.
*/
std::vector<float> makeWindow (int N, const std::string& name);

/** A short-time spectrum: numFrames frames of numBins (N / 2) complex values each. Element 0 of a
    frame holds bin 0 as its real part and bin N / 2 as its imaginary part (both real); element k
    holds bin k. This is the ordered layout of the program's real FFT.
*/
struct Stft
{
    int numFrames = 0;
    int numBins = 0;
    std::vector<std::complex<float>> values;
};

/** The periodic-Hann short-time spectrum of the signal, unscaled.

    The signal is padded by N / 2 on both sides when center is set, plus extraLeft and extraRight.
    With padMode "reflect" the margins mirror the signal including its edge sample, folding back and
    forth over it when they are wider than the signal; any other mode pads with zeros. A padded
    signal shorter than N gives no frames. Throws std::invalid_argument when the program's FFT does
    not serve N (a multiple of 32 whose quarter has no prime factor above 5) or hop is not positive.
*/
Stft stft (const float* signal, int length, int N, int hop, bool center, const std::string& padMode, int extraLeft,
           int extraRight);

/** The overlap-add inverse of stft(): each frame is transformed back, weighted by the Hann window
    times 0.666667 / N and added at its hop. The margins of the forward transform (extraLeft and
    extraRight, and N / 2 each with center) are cut off; length, unless -1, cuts or zero-extends the
    result. windowName is not interpreted: the window is always "hann". Frames reaching past the
    output (an uncentred call with margins below N) lose their tail. Throws like stft().
*/
std::vector<float> istft (const Stft& spectrum, int N, int hop, bool center, const std::string& windowName, int length,
                          int extraLeft, int extraRight);
