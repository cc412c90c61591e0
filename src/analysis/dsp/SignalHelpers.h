#pragma once

/** Frequency-scale conversions and short-time transforms shared by the analyses.

    Plain functions on caller-owned buffers of doubles; they keep no state and may run on any
    thread at once. Array forms map count inputs to count outputs and return true.
*/

/** Octaves above 27.5 Hz (A0): log2 (f / 27.5). */
double hz_to_octaves (double hz);
bool hz_to_octaves (const double* hz, double* octaves, int count);

/** Octaves above the A0 of the given A4 frequency: log2 (16 f / a4). */
double hz_to_octaves (double hz, double a4);
bool hz_to_octaves (const double* hz, double* octaves, int count, double a4);

/** 27.5 x 2^octaves. */
double octaves_to_hz (double octaves);
bool octaves_to_hz (const double* octaves, double* hz, int count);

/** 2^octaves x a4 / 16. */
double octaves_to_hz (double octaves, double a4);
bool octaves_to_hz (const double* octaves, double* hz, int count, double a4);

/** Mel value of a frequency: the HTK formula (htk true) or the scale that is linear below
    1000 Hz and logarithmic above (htk false).
*/
double hz_to_mel (double hz, bool htk);
bool hz_to_mel (const double* hz, double* mel, int count, bool htk);

/** The inverse of hz_to_mel. */
double mel_to_hz (double mel, bool htk);
bool mel_to_hz (const double* mel, double* hz, int count, bool htk);

/** Power spectrogram, frame-major: out[frame * binCount + k] = |X_frame[k]|^2.

    Frames of fftLength samples start at 0, hop, 2 hop ... while they fit into the signal; each is
    weighted by a Hann window of windowLength samples centred in the frame (windowLength 0: no
    window) and transformed. out holds frameCount x binCount values and is zeroed first; frames
    beyond frameCount and bins beyond fftLength / 2 + 1 are not written. False when a size is not
    positive or fftLength is not a multiple of 4 (the lengths the double-precision transform serves).
*/
bool stft_power (const double* signal, int length, int fftLength, int windowLength, int hop, double* out,
                 int frameCount, int binCount);

/** Cross-correlation for lags -maxLag .. +maxLag: out[maxLag + m] = sum over n of x[n + m] y[n]
    (2 maxLag + 1 values), through zero-padded transforms of a power-of-two length M of at least
    xLength + yLength - 1 (and at least 4). Lags with -yLength < m < xLength are exact. False when
    maxLag is negative or not below M, or a length is not positive.
*/
bool fft_xcorr (const double* x, int xLength, const double* y, int yLength, double* out, int maxLag);
