#pragma once

#include <Eigen/Core>

#include <complex>
#include <string>
#include <vector>

/** Mel-frequency cepstral coefficients of mono samples: padded centred frames, a periodic Hann
    window, a real FFT, a power spectrum, a Slaney mel filter bank with equal-area bands, decibels
    with an 80 dB floor and an orthonormal DCT-II.

    Plain functions; every buffer is local, so they may run on any thread at once. Sizes whose
    element count cannot be allocated throw std::bad_alloc.
*/

using MfccMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
using ComplexSpectrogram = Eigen::Matrix<std::complex<float>, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

/** before + n + after samples: the signal in the middle and margins made by mode ("reflect":
    mirrored without repeating the edge sample, "symmetric": mirrored with it, "edge": the edge
    sample repeated; any other text keeps value). Margins wider than the signal fold back and
    forth over it; an empty signal leaves value in the margins.
*/
std::vector<float> padSignal (const std::vector<float>& samples, int before, int after, const std::string& mode,
                              float value = 0.0f);

/** One row per frame, nfft / 2 + 1 bins of the unscaled forward FFT of the windowed frame. With
    center the signal is first padded by nfft / 2 on both sides with padMode. The window is always
    the periodic Hann window; windowName is not interpreted. No frames when the (padded) signal is
    shorter than nfft or a size is not positive.
*/
ComplexSpectrogram computeStft (const std::vector<float>& samples, int nfft, int hop, const std::string& windowName,
                                bool center, const std::string& padMode);

/** nMels x (nfft / 2 + 1) weights of triangular bands evenly spaced on the Slaney mel scale
    between fmin and fmax, each scaled to an area of 1 (2 / band width in Hz).
*/
MfccMatrix melFilterBank (double rate, int nfft, int nMels, double fmin, double fmax);

/** nMels x frames: the filter bank applied to |STFT|^power of every frame. */
MfccMatrix melSpectrogram (const std::vector<float>& samples, double rate, int nfft, int hop,
                           const std::string& windowName, bool center, const std::string& padMode, float power,
                           int nMels, double fmin, double fmax);

/** 10 log10 (max (v, 1e-10)), then raised to no less than 80 dB below the largest value. Values
    that are not numbers stay so and take no part in finding the largest.
*/
MfccMatrix powerToDb (const MfccMatrix& matrix);

/** DCT-II along every row: y[k] = 2 sum x[n] cos (pi k (2n + 1) / 2N); with orthonormal y[0] is
    scaled by sqrt (1 / 4N) and the other outputs by sqrt (1 / 2N).
*/
MfccMatrix dctOrthonormal (const MfccMatrix& matrix, bool orthonormal);

/** One list of nMfcc coefficients per frame (nMfcc limited to nMels). */
std::vector<std::vector<float>> computeMfccFrames (const std::vector<float>& samples, double rate, int nfft, int hop,
                                                   const std::string& windowName, bool center,
                                                   const std::string& padMode, float power, int nMels, double fmin,
                                                   double fmax, int nMfcc, bool orthonormal);

/** reference x 2^((note - 69) / 12), computed in double precision. */
float midiToHz (double note, double reference);
