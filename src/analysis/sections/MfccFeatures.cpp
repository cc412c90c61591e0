#include "MfccFeatures.h"

#include "analysis/dsp/ParallelTasks.h"
#include "analysis/dsp/RealFft.h"
#include "analysis/dsp/SignalHelpers.h"

#include <unsupported/Eigen/FFT>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace mfcc_detail
{
/** Index into a signal of n samples for a position before or after it, folded back and forth. */
int foldIndex (long long position, long long n, bool repeatEdge)
{
    if (n == 1)
        return 0;

    // "reflect" mirrors about the edge samples (period 2n - 2), "symmetric" about the edges
    // themselves (period 2n).
    const long long period = repeatEdge ? 2 * n : 2 * n - 2;
    long long p = position % period;
    if (p < 0)
        p += period;

    if (repeatEdge)
        return (int) (p < n ? p : period - 1 - p);
    return (int) (p < n ? p : period - p);
}

/** The sample at a position of the padded signal (negative before the signal, n and beyond after it). */
float paddedSample (const std::vector<float>& samples, long long position, const std::string& mode, float value)
{
    const auto n = (long long) samples.size();
    if (position >= 0 && position < n)
        return samples[(size_t) position];
    if (n == 0)
        return value;
    if (mode == "reflect")
        return samples[(size_t) foldIndex (position, n, false)];
    if (mode == "symmetric")
        return samples[(size_t) foldIndex (position, n, true)];
    if (mode == "edge")
        return samples[position < 0 ? 0 : (size_t) (n - 1)];
    return value;
}

/** The forward real FFT of one frame length, in double precision: the quiet bands that the
    decibel range keeps (down to 80 dB below the loudest) would otherwise carry the rounding noise of
    the loud ones. The program's transform serves lengths that are multiples of 4, Eigen's any other.
*/
class FrameTransform
{
public:
    explicit FrameTransform (int length) : nfft (length), input ((size_t) length)
    {
        const int half = length / 2;
        if (length % 4 == 0)
        {
            transform = std::make_unique<RealFft> (length);
            real.resize ((size_t) half + 1);
            imaginary.resize ((size_t) half + 1);
        }
        else
        {
            fallback.SetFlag (Eigen::FFT<double>::HalfSpectrum);
        }
    }

    /** Room for the nfft samples of the next frame. */
    double* getInput() { return input.data(); }

    /** Transforms the frame and calls bin (k, re, im) for k = 0 .. nfft / 2. */
    template<typename BinFunction>
    void forward (BinFunction&& bin)
    {
        const int half = nfft / 2;
        if (transform != nullptr)
        {
            transform->forward (input.data(), real.data(), imaginary.data());
            for (int k = 0; k <= half; ++k)
                bin (k, real[(size_t) k], k == 0 || k == half ? 0.0 : imaginary[(size_t) k]);
            return;
        }

        fallback.fwd (fallbackOutput, input);
        for (int k = 0; k <= half; ++k)
            bin (k, fallbackOutput[(size_t) k].real(), fallbackOutput[(size_t) k].imag());
    }

private:
    int nfft;
    std::vector<double> input, real, imaginary;
    std::unique_ptr<RealFft> transform;
    Eigen::FFT<double> fallback;
    std::vector<std::complex<double>> fallbackOutput;
};

std::vector<double> periodicHann (int length)
{
    std::vector<double> window ((size_t) length);
    for (int i = 0; i < length; ++i)
        window[(size_t) i] = 0.5 * (1.0 - std::cos (2.0 * std::numbers::pi * i / length));
    return window;
}

/** How many frames of nfft samples, hop apart, the (optionally centred) signal holds. */
int stftFrameCount (long long numSamples, int nfft, int hop, bool center)
{
    if (nfft <= 0 || hop <= 0)
        return 0;
    const long long length = numSamples + (center ? 2LL * (nfft / 2) : 0LL);
    return length < nfft ? 0 : (int) ((length - nfft) / hop + 1);
}

/** Pads, frames and windows the samples and hands the spectrum of each frame from firstFrame up to
    endFrame to perBin (frame, k, re, im).
*/
template<typename BinFunction>
void forEachStftFrame (const std::vector<float>& samples, int nfft, int hop, bool center, const std::string& padMode,
                       int firstFrame, int endFrame, BinFunction&& perBin)
{
    if (nfft <= 0 || hop <= 0 || firstFrame >= endFrame)
        return;

    // Frames are read from the samples themselves; only those reaching past an end read padding.
    const long long n = (long long) samples.size();
    const long long offset = center ? nfft / 2 : 0;
    const auto window = periodicHann (nfft);
    FrameTransform transform (nfft);

    for (int f = firstFrame; f < endFrame; ++f)
    {
        const long long first = (long long) f * hop - offset;
        double* input = transform.getInput();
        if (first >= 0 && first + nfft <= n)
        {
            const float* frame = samples.data() + first;
            for (int i = 0; i < nfft; ++i)
                input[i] = frame[i] * window[(size_t) i];
        }
        else
        {
            for (int i = 0; i < nfft; ++i)
                input[i] = paddedSample (samples, first + i, padMode, 0.0f) * window[(size_t) i];
        }

        transform.forward ([&] (int k, double re, double im) { perBin (f, k, re, im); });
    }
}

/** Frames handed to one thread at least: below this, starting a thread costs more than it saves. */
constexpr int minimumFramesPerThread = 512;
constexpr int minimumValuesPerThread = 32768;

/** The first and last bin with a non-zero weight in every band; bands without any get first > last. */
struct BandSpan
{
    int first = 0;
    int last = -1;
};

std::vector<BandSpan> bandSpans (const MfccMatrix& bank)
{
    std::vector<BandSpan> spans ((size_t) bank.rows());
    for (Eigen::Index m = 0; m < bank.rows(); ++m)
    {
        auto& span = spans[(size_t) m];
        span.first = (int) bank.cols();
        for (Eigen::Index k = 0; k < bank.cols(); ++k)
            if (bank (m, k) != 0.0f)
            {
                span.first = std::min (span.first, (int) k);
                span.last = (int) k;
            }
    }
    return spans;
}

/** frames x nMels: the filter bank applied to every frame's power spectrum. The triangles cover
    only a few bins each, so every band sums over its own bins (the other weights are zero).
*/
MfccMatrix melPowerFrames (const std::vector<float>& samples, double rate, int nfft, int hop, bool center,
                           const std::string& padMode, float power, int nMels, double fmin, double fmax)
{
    const auto bank = melFilterBank (rate, nfft, nMels, fmin, fmax);
    const auto spans = bandSpans (bank);
    const int bins = nfft / 2 + 1;

    const int frames = stftFrameCount ((long long) samples.size(), nfft, hop, center);
    MfccMatrix result (frames, std::max (nMels, 0));

    // Every frame is independent: runs of frames are transformed and summed on their own threads.
    forEachRunInParallel (frames, minimumFramesPerThread,
                          [&] (int firstFrame, int endFrame)
                          {
                              std::vector<double> spectrum ((size_t) std::max (bins, 0));
                              forEachStftFrame (samples, nfft, hop, center, padMode, firstFrame, endFrame,
                                                [&] (int frame, int k, double re, double im)
                                                {
                                                    const double squared = re * re + im * im;
                                                    spectrum[(size_t) k] = power == 2.0f ? squared
                                                                                         : std::pow (std::sqrt (squared), (double) power);
                                                    if (k + 1 < bins || nMels <= 0)
                                                        return;

                                                    float* row = &result (frame, 0);
                                                    for (int m = 0; m < nMels; ++m)
                                                    {
                                                        double sum = 0.0;
                                                        const auto& span = spans[(size_t) m];
                                                        for (int b = span.first; b <= span.last; ++b)
                                                            sum += bank (m, b) * spectrum[(size_t) b];
                                                        row[m] = (float) sum;
                                                    }
                                                });
                          });
    return result;
}

void powerToDbInPlace (MfccMatrix& values);

/** The first `rows` rows of the DCT-II matrix of length n, scaled as dctOrthonormal scales its outputs. */
MfccMatrix dctMatrix (int n, int rows, bool orthonormal)
{
    MfccMatrix basis (rows, n);
    for (int k = 0; k < rows; ++k)
    {
        float scale = 2.0f;
        if (orthonormal)
            scale *= (float) std::sqrt (k == 0 ? 1.0 / (4.0 * n) : 1.0 / (2.0 * n));

        for (int i = 0; i < n; ++i)
            basis (k, i) = scale * (float) std::cos (std::numbers::pi * k * (2.0 * i + 1.0) / (2.0 * n));
    }
    return basis;
}
} // namespace mfcc_detail

std::vector<float> padSignal (const std::vector<float>& samples, int before, int after, const std::string& mode,
                              float value)
{
    before = std::max (before, 0);
    after = std::max (after, 0);
    const auto n = (long long) samples.size();
    std::vector<float> out ((size_t) (before + n + after));
    for (long long i = 0; i < (long long) out.size(); ++i)
        out[(size_t) i] = mfcc_detail::paddedSample (samples, i - before, mode, value);
    return out;
}

ComplexSpectrogram computeStft (const std::vector<float>& samples, int nfft, int hop, const std::string&, bool center,
                                const std::string& padMode)
{
    std::vector<std::complex<float>> values;
    const int bins = nfft / 2 + 1;
    const int frames = mfcc_detail::stftFrameCount ((long long) samples.size(), nfft, hop, center);
    values.reserve ((size_t) frames * (size_t) bins);
    mfcc_detail::forEachStftFrame (samples, nfft, hop, center, padMode, 0, frames,
                                   [&] (int, int, double re, double im) { values.emplace_back ((float) re, (float) im); });

    ComplexSpectrogram result (frames, frames > 0 ? bins : 0);
    std::copy (values.begin(), values.end(), result.data());
    return result;
}

MfccMatrix melFilterBank (double rate, int nfft, int nMels, double fmin, double fmax)
{
    const int bins = nfft / 2 + 1;
    if (nMels <= 0 || bins <= 0)
        return MfccMatrix (std::max (nMels, 0), std::max (bins, 0));

    MfccMatrix bank = MfccMatrix::Zero (nMels, bins);

    const double lowMel = hz_to_mel (fmin, false);
    const double highMel = hz_to_mel (fmax, false);
    std::vector<double> edges ((size_t) nMels + 2);
    for (int i = 0; i < nMels + 2; ++i)
        edges[(size_t) i] = mel_to_hz (lowMel + (highMel - lowMel) * i / (nMels + 1), false);

    for (int m = 0; m < nMels; ++m)
    {
        const double left = edges[(size_t) m], centre = edges[(size_t) m + 1], right = edges[(size_t) m + 2];
        const double area = 2.0 / (right - left);
        for (int k = 0; k < bins; ++k)
        {
            const double frequency = k * rate / nfft;
            const double lower = (frequency - left) / (centre - left);
            const double upper = (right - frequency) / (right - centre);
            const double weight = std::max (0.0, std::min (lower, upper));
            bank (m, k) = (float) (weight * area);
        }
    }
    return bank;
}

MfccMatrix melSpectrogram (const std::vector<float>& samples, double rate, int nfft, int hop, const std::string&,
                           bool center, const std::string& padMode, float power, int nMels, double fmin, double fmax)
{
    return mfcc_detail::melPowerFrames (samples, rate, nfft, hop, center, padMode, power, nMels, fmin, fmax)
        .transpose();
}

MfccMatrix powerToDb (const MfccMatrix& matrix)
{
    MfccMatrix db = matrix;
    mfcc_detail::powerToDbInPlace (db);
    return db;
}

void mfcc_detail::powerToDbInPlace (MfccMatrix& db)
{
    const auto size = (int) std::min<Eigen::Index> (db.size(), std::numeric_limits<int>::max());
    float* values = db.data();

    // Decibels and each run's loudest value on their own threads, then the floor 80 dB below the loudest.
    const int runs = std::clamp (size / minimumValuesPerThread, 1, parallelTaskLimit());
    std::vector<float> tops ((size_t) runs, -std::numeric_limits<float>::infinity());
    runTasksInParallel (runs,
                        [&] (int run)
                        {
                            const auto end = (int) ((long long) size * (run + 1) / runs);
                            float top = -std::numeric_limits<float>::infinity();
                            for (auto i = (int) ((long long) size * run / runs); i < end; ++i)
                            {
                                const float v = values[i];
                                const float d = std::isnan (v) ? v : 10.0f * std::log10 (std::max (v, 1e-10f));
                                values[i] = d;
                                if (d > top)
                                    top = d;
                            }
                            tops[(size_t) run] = top;
                        });

    const float floor = *std::max_element (tops.begin(), tops.end()) - 80.0f;
    forEachRunInParallel (size, minimumValuesPerThread,
                          [&] (int begin, int end)
                          {
                              for (int i = begin; i < end; ++i)
                                  if (values[i] < floor)
                                      values[i] = floor;
                          });
}

MfccMatrix dctOrthonormal (const MfccMatrix& matrix, bool orthonormal)
{
    const int n = (int) matrix.cols();
    const auto basis = mfcc_detail::dctMatrix (n, n, orthonormal);
    return (matrix.cast<double>() * basis.cast<double>().transpose()).cast<float>();
}

std::vector<std::vector<float>> computeMfccFrames (const std::vector<float>& samples, double rate, int nfft, int hop,
                                                   const std::string&, bool center, const std::string& padMode,
                                                   float power, int nMels, double fmin, double fmax, int nMfcc,
                                                   bool orthonormal)
{
    auto db = mfcc_detail::melPowerFrames (samples, rate, nfft, hop, center, padMode, power, nMels, fmin, fmax);
    mfcc_detail::powerToDbInPlace (db);

    // Only the kept coefficients are computed: the first nMfcc rows of the transform.
    const int kept = std::clamp (nMfcc, 0, std::max (nMels, 0));
    // Summed in double precision: the first coefficient adds up every band's decibels, whose
    // single-precision running sum would drift by a few thousandths of a decibel.
    const int bands = (int) db.cols();
    const MfccMatrix basis = mfcc_detail::dctMatrix (bands, kept, orthonormal);
    std::vector<std::vector<float>> frames ((size_t) db.rows());
    forEachRunInParallel ((int) db.rows(), mfcc_detail::minimumFramesPerThread,
                          [&] (int begin, int end)
                          {
                              for (int f = begin; f < end; ++f)
                              {
                                  const float* x = db.row (f).data();
                                  auto& out = frames[(size_t) f];
                                  out.resize ((size_t) kept);
                                  for (int k = 0; k < kept; ++k)
                                  {
                                      const float* b = basis.row (k).data();
                                      double sum = 0.0;
                                      for (int i = 0; i < bands; ++i)
                                          sum += (double) x[i] * b[i];
                                      out[(size_t) k] = (float) sum;
                                  }
                              }
                          });
    return frames;
}

float midiToHz (double note, double reference)
{
    return (float) (reference * std::pow (2.0, (note - 69.0) / 12.0));
}
